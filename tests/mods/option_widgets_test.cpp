// The mod option widgets: number commits, binding captions and joins, the
// binding capture fed through the launcher loop's event hook, path options
// and resource picks answered through the built-in file browser.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "support/headless_imgui.h"
#include "launcher/model/launcher_model.h"
#include "launcher/mods/mod_option_widgets.h"
#include "launcher/mods/mod_pages.h"
#include "launcher/mods/provider_glue.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "mods_double.h"

namespace {

// A zeroed option with the type these number tests use and the given min, max and step.
HaldenLauncherCModOption number_option(int64_t min, int64_t max, int64_t step) {
  HaldenLauncherCModOption o{};
  o.type = 2;
  o.min = min;
  o.max = max;
  o.step = step;
  return o;
}

class OptionWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forces the built-in browser, so picks are answered in-process through
    // finish_builtin_browser.
    setenv("HALDEN_UI_BUILTIN_FILE_PICKER", "1", 1);
    start_headless_imgui(ImVec2(1000, 700));
    theme = vog_theme_make(kThemeNes);
    model = std::make_unique<LauncherModel>();
    vog_model_init(model.get(), nullptr, nullptr, nullptr);
    model->mod_provider = &d.table;
    std::snprintf(binding.key, sizeof binding.key, "keys");
    std::snprintf(binding.label, sizeof binding.label, "Camera left");
    // One bound entry, key:4, in the first slot, with key:80 as the default.
    std::snprintf(binding.value, sizeof binding.value, "key:4");
    std::snprintf(binding.default_value, sizeof binding.default_value, "key:80");
    binding.type = 4;
  }
  // The capture states are globals, so they are reset here to keep one test's capture from
  // reaching the next.
  void TearDown() override {
    ImGui::DestroyContext();
    mod_binding_capture() = LauncherBindingCapture{};
    vog_binding_button_capture() = LauncherBindingButtonCapture{};
    unsetenv("HALDEN_UI_BUILTIN_FILE_PICKER");
  }
  // One frame drawing the binding option (or nothing), answering the ImGui
  // identifier of its binding widget.
  ImGuiID frame(bool draw_option = true) {
    // The identifier is computed in the same window and under the same pushed key as the widget's
    // own, so it matches the widget that draw_mod_option creates.
    ImGui::NewFrame();
    ImGui::Begin("page");
    ImGui::PushID(binding.key);
    const ImGuiID id = ImGui::GetID("##binding");
    ImGui::PopID();
    if (draw_option) draw_mod_option(model.get(), "pk", "ft", binding, theme);
    ImGui::End();
    ImGui::Render();
    return id;
  }
  // Builds a key-down event and hands it to the loop's hook. The answer says whether the capture
  // consumed it.
  static bool key(SDL_Scancode code, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    return binding_button_capture_event(e);
  }
  ModDouble d;
  HaldenLauncherCModOption binding{};
  LauncherTheme theme;
  std::unique_ptr<LauncherModel> model;
};

}  // namespace

// Values are clamped to [min, max], then snapped down onto the grid min + k*step. For example,
// with min 0 and step 3, 8 gives 6, and with min -5 and step 4, 0 gives -1. The last case has an
// offset of 2^63 - 1 from min, whose remainder mod 10 is 7, so -1 stores -8.
TEST(OptionValues, NumberCommitClampsAndSnapsToTheStepGrid) {
  struct Case {
    int64_t min, max, step, entered, stored;
  } cases[] = {
      {0, 10, 3, 8, 6},
      {0, 10, 3, 11, 9},   // clamped to 10, then snapped down
      {0, 10, 0, 7, 7},    // a step below 1 counts as 1
      {-5, 20, 4, 0, -1},  // the grid starts at min
      {-5, 20, 4, -9, -5},
      {std::numeric_limits<int64_t>::min(), 0, 10, -1, -8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mod_number_commit(number_option(c.min, c.max, c.step), c.entered), c.stored) << c.entered;
  // Only these three scales are checked.
  EXPECT_EQ(mod_number_decimals(10), 1);
  EXPECT_EQ(mod_number_decimals(100), 2);
  EXPECT_EQ(mod_number_decimals(1000), 3);
}

// key:N shows the SDL scancode name, and none or empty shows Add... Mouse buttons, the wheel and
// anything malformed or out of range are shown as written.
TEST(OptionValues, BindingCaptionsAndJoins) {
  struct Case {
    const char* entry;
    std::string caption;
  } cases[] = {
      {"key:4", SDL_GetScancodeName(SDL_SCANCODE_A)},
      {"none", "Add..."},
      {"", "Add..."},
      {"mouse:3", "Right mouse"},
      {"mouse:5", "Mouse X2"},
      {"wheel:down", "Wheel down"},
      {"mouse:9", "mouse:9"},  // out of range: shown raw
      {"key:0", "key:0"},
      {"key:4x", "key:4x"},
      {"pad:a", "pad:a"},
  };
  for (const Case& c : cases) EXPECT_EQ(mod_binding_caption(c.entry), c.caption) << c.entry;
  // Three slots are joined with commas. Trailing none entries are dropped, while leading and inner
  // ones keep their places.
  const std::string middle_cleared[3] = {"key:4", "none", "key:5"};
  EXPECT_EQ(mod_binding_join(middle_cleared), "key:4,none,key:5");
  const std::string second_of_two_cleared[3] = {"key:4", "none", "none"};
  EXPECT_EQ(mod_binding_join(second_of_two_cleared), "key:4");
  const std::string only_third[3] = {"none", "none", "mouse:1"};
  EXPECT_EQ(mod_binding_join(only_third), "none,none,mouse:1");
}

TEST_F(OptionWidgets, CapturedKeyLandsInItsSlotAndIsWritten) {
  const ImGuiID id = frame();
  // Without a capture, the hook leaves events to the loop.
  EXPECT_FALSE(key(SDL_SCANCODE_B, SDLK_b)) << "no capture: the loop keeps its events";
  // Captures into slot 1. B (scancode 5) lands beside the existing key:4 in slot 0.
  mod_binding_capture_start((int32_t)id, 1, false);
  frame();
  EXPECT_TRUE(key(SDL_SCANCODE_B, SDLK_b));
  // The captured value is written when the widget is drawn again, so a frame follows the key.
  frame();
  EXPECT_EQ(d.log, (std::vector<std::string>{"set_feature_option pk ft keys key:4,key:5"}));
  EXPECT_EQ(mod_binding_capture().widget, 0) << "the consumed input ends the capture";
  EXPECT_FALSE(key(SDL_SCANCODE_C, SDLK_c));
}

TEST_F(OptionWidgets, CaptureEndsWithoutAWrite) {
  // Escape cancels.
  const ImGuiID id = frame();
  mod_binding_capture_start((int32_t)id, 0, false);
  frame();
  // Escape is consumed but nothing is written.
  EXPECT_TRUE(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
  frame();
  EXPECT_EQ(mod_binding_capture().widget, 0);
  // A frame in which the widget is not drawn cancels it on the next draw.
  mod_binding_capture_start((int32_t)id, 0, false);
  // Two frames without the widget, then one with it, end the capture in both the option and the
  // loop's button state.
  frame(false);
  frame(false);
  frame();
  EXPECT_EQ(mod_binding_capture().widget, 0);
  EXPECT_EQ(vog_binding_button_capture().active_id, 0) << "the loop stops capturing too";
  // The wheel only where the option allows it.
  mod_binding_capture_start((int32_t)id, 0, false);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  // With the third start argument false, a wheel event is left to the loop.
  EXPECT_FALSE(binding_button_capture_event(wheel));
  // A read-only option never reaches the provider, whatever was captured.
  binding.read_only = 1;
  frame();
  EXPECT_TRUE(key(SDL_SCANCODE_B, SDLK_b));
  frame();
  EXPECT_TRUE(d.log.empty());
}

TEST_F(OptionWidgets, PathOptionBrowseStoresAndPicks) {
  LauncherModPathSpec spec{};
  std::snprintf(spec.title, sizeof spec.title, "Palette files");
  spec.count = 2;
  std::snprintf(spec.patterns[0], 64, "*.pal");
  std::snprintf(spec.patterns[1], 64, "*.act");
  vog_mod_text_browse(&d.table, "pk", "ft", "palette", "Palette", model.get(), nullptr);
  // Browsing before the option is registered opens no browser.
  EXPECT_FALSE(vog_builtin_browser().open) << "unregistered options open nothing";
  ASSERT_EQ(vog_mod_register_path_option(&d.table, "pk", "ft", "palette", &spec), 1);
  // The typed text is written first as it stands. The pick that follows is written after it.
  vog_mod_text_browse(&d.table, "pk", "ft", "palette", "Palette", model.get(), "typed.pal");
  LauncherBuiltinBrowser& b = vog_builtin_browser();
  ASSERT_TRUE(b.open);
  EXPECT_STREQ(b.title, "Palette");
  EXPECT_EQ(b.filters, (std::vector<std::string>{"*.pal", "*.act"}));
  EXPECT_EQ(b.filter_label, "Palette files");
  finish_builtin_browser("/pals/warm.pal");
  EXPECT_EQ(d.log, (std::vector<std::string>{"set_feature_option pk ft palette typed.pal",
                                             "set_feature_option pk ft palette /pals/warm.pal"}));
  vog_mod_forget_provider(&d.table);
}

TEST_F(OptionWidgets, ImportableResourceGoesToTheImportJob) {
  std::vector<std::string> resource_paths;
  // The table's lambdas cannot capture, so they reach the local vector through this static
  // pointer.
  static std::vector<std::string>* seen;
  seen = &resource_paths;
  d.table.resource_count = [](void*, const char*, const char*) { return 1; };
  d.table.get_resource = [](void*, const char*, const char*, int, HaldenLauncherCModResource* r) {
    std::snprintf(r->key, sizeof r->key, "disc");
    std::snprintf(r->label, sizeof r->label, "Game disc");
    r->required = 1;
    r->importable = 1;
    return 1;
  };
  d.table.set_resource_path = [](void*, const char*, const char*, const char*, const char* path) {
    seen->push_back(path);
    return 1;
  };
  d.table.import_content = [](void*, const char*, const char*, const char*, const char*, const char*,
                              HaldenLauncherCModProgress, void*, char*, int) { return 1; };
  auto& f = d.add_feature("pk", "ft", "Remaster", false, false);
  // Enabling the feature reports a required, importable resource and opens the browser to ask for
  // its file.
  set_mod_feature_enabled(model.get(), f, true);
  ASSERT_TRUE(vog_builtin_browser().open) << "the missing file is asked for";
  finish_builtin_browser("/discs/game.iso");
  // With an import slot, the pick goes to the import job instead of set_resource_path. The model
  // was initialized without a game file, so the job refuses.
  EXPECT_TRUE(resource_paths.empty()) << "an imported file is not referenced";
  // No game file is chosen, so the import job refuses with its own message.
  EXPECT_STREQ(model->mods_message, "Select your game image before importing content.");
  EXPECT_FALSE(model->job_running);

  // Without the import slot the same pick is verified like any other.
  d.table.import_content = nullptr;
  set_mod_feature_enabled(model.get(), f, true);
  ASSERT_TRUE(vog_builtin_browser().open);
  finish_builtin_browser("/discs/game.iso");
  EXPECT_EQ(resource_paths, (std::vector<std::string>{"/discs/game.iso"}));
  EXPECT_STREQ(model->status_line, "Game disc verified. Changes apply on PLAY.");
}
