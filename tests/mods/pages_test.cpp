// The Mods view in a headless ImGui context with provider doubles, plus the
// page logic that needs no frame: ordering, search, "Disable all", the file
// URI, the folder check and the lobby's missing mod files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "support/headless_imgui.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/mods/mod_pages.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "mods_double.h"
#include "launcher/model/rom_patch.h"
#include "support/drawn_text.h"

namespace {

// A fuller double: options, resources, issues and versions for every feature.
struct FullDouble : ModDouble {
  std::vector<HaldenLauncherCModOption> options;
  std::vector<HaldenLauncherCModResource> resources;
  // enable_calls counts only switch-offs and starts at 0, so the default of -1 never matches and
  // no call fails.
  int fail_enable_after = -1;  // set_feature_enabled(…, 0) fails on this call number
  // Raised only by set_feature_enabled with on == 0, because the `!on &&` test stops before the
  // increment for switch-ons.
  int enable_calls = 0;

  FullDouble() {
    // The package fields set after this line index packages[0], the HD Pack added here, whose
    // authors and two links the packages step expects as "by: Ana and Bo".
    add_package("hd", "HD Pack", true).removable = 1;
    std::snprintf(packages[0].authors, sizeof packages[0].authors, "Ana and Bo");
    std::snprintf(packages[0].links[0].name, 64, "Bo");
    std::snprintf(packages[0].links[0].url, 256, "https://example.org/bo");
    std::snprintf(packages[0].links[1].name, 64, "Ana");
    std::snprintf(packages[0].links[1].url, 256, "https://example.org/ana");
    packages[0].link_count = 2;
    add_package("fx", "Effects", false);
    // Textures carries every extra the mods view draws for a feature: a group ("Graphics"), three
    // options, maturity 1 (expected as "EXPERIMENTAL"), camera input ("3D camera controls") and a
    // problem with its summary.
    auto& a = add_feature("hd", "tex", "Textures", false, true);
    std::snprintf(a.group, sizeof a.group, "Graphics");
    a.option_count = 3;
    a.maturity = 1;
    a.camera_input = 1;
    a.has_problem = 1;
    std::snprintf(a.issue_summary, sizeof a.issue_summary, "Texture pack missing");
    add_feature("hd", "snd", "Sound", false, true);
    // CRT is the only quick feature, so the quick-mods steps expect it and not Sound or Textures.
    add_feature("fx", "crt", "CRT", false, false).quick = 1;
    // Only the middle option gets a group ("Audio"); the first and third stay ungrouped.
    const char* groups[] = {"", "Audio", ""};
    for (int i = 0; i < 3; ++i) {
      HaldenLauncherCModOption o{};
      std::snprintf(o.key, sizeof o.key, "k%d", i);
      std::snprintf(o.label, sizeof o.label, "Option %d", i);
      std::snprintf(o.group, sizeof o.group, "%s", groups[i]);
      // type follows the index, so the three options have types 0, 1 and 2; the first holds
      // "true", the other two hold "2".
      o.type = i;
      std::snprintf(o.value, sizeof o.value, i == 0 ? "true" : "2");
      o.max = 10;
      o.choice_count = 2;
      options.push_back(o);
    }
    // The first resource is required and has no path and no ready flag, which is what the Files
    // section shows as a file still to choose.
    HaldenLauncherCModResource r{};
    std::snprintf(r.key, sizeof r.key, "pack");
    std::snprintf(r.label, sizeof r.label, "Texture pack");
    std::snprintf(r.kind, sizeof r.kind, "folder");
    std::snprintf(r.filter_label, sizeof r.filter_label, "HD texture pack");
    r.required = 1;
    resources.push_back(r);
    // The second resource reuses r, so it keeps the folder kind and filter label and changes key
    // and label, becomes optional ("Extra sounds (optional)" in the view), gets a path and is
    // ready.
    r.required = 0;
    std::snprintf(r.key, sizeof r.key, "extra");
    std::snprintf(r.label, sizeof r.label, "Extra sounds");
    std::snprintf(r.path, sizeof r.path, "/data/sounds.bin");
    r.ready = 1;
    resources.push_back(r);

    table.get_feature_option = [](void* u, const char*, const char*, int i, HaldenLauncherCModOption* o) {
      auto* d = static_cast<FullDouble*>(u);
      // Any index outside the options vector returns 0, so the page's option listing stops after
      // three.
      if (i < 0 || i >= (int)d->options.size()) return 0;
      *o = d->options[(size_t)i];
      return 1;
    };
    table.get_package_option = [](void* u, const char*, int i, HaldenLauncherCModOption* o) {
      // Package options are the same three, served by calling the feature-option function through
      // the table.
      return static_cast<FullDouble*>(u)->table.get_feature_option(u, "", "", i, o);
    };
    table.get_feature_option_choice = [](void*, const char*, const char*, const char*, int i,
                                         HaldenLauncherCModChoice* c) {
      // Each choice succeeds; its value is the index plus one as text, and its label is empty for
      // index 0 and "Two" for every other index.
      std::snprintf(c->value, sizeof c->value, "%d", i + 1);
      std::snprintf(c->label, sizeof c->label, i ? "Two" : "");
      return 1;
    };
    table.resource_count = [](void* u, const char*, const char* f) {
      // Only feature "tex" has resources; strcmp returns non-zero for every other id, which yields
      // 0.
      return std::strcmp(f, "tex") ? 0 : (int)static_cast<FullDouble*>(u)->resources.size();
    };
    table.get_resource = [](void* u, const char*, const char*, int i, HaldenLauncherCModResource* r) {
      auto* d = static_cast<FullDouble*>(u);
      if (i < 0 || i >= (int)d->resources.size()) return 0;
      *r = d->resources[(size_t)i];
      return 1;
    };
    table.set_resource_path = [](void*, const char*, const char*, const char*, const char*) { return 1; };
    // One issue for "tex", none for the others; get_issue fills the same severity-2 message
    // whatever index it is asked for.
    table.issue_count = [](void*, const char*, const char* f) { return std::strcmp(f, "tex") ? 0 : 1; };
    table.get_issue = [](void*, const char*, const char*, int, HaldenLauncherCModIssue* is) {
      is->severity = 2;
      std::snprintf(is->message, sizeof is->message, "Folder has no textures");
      std::snprintf(is->other_item, sizeof is->other_item, "sprites");
      return 1;
    };
    // Every package reports two versions: index 0 is "0.9", index 1 is "1.0" and the current one.
    table.version_count = [](void*, const char*) { return 2; };
    table.get_version = [](void*, const char*, int i, HaldenLauncherCModVersion* v) {
      std::snprintf(v->version, sizeof v->version, i ? "1.0" : "0.9");
      v->current = i == 1;
      return 1;
    };
    table.select_version = [](void*, const char*, const HaldenLauncherCModVersion*) { return 1; };
    table.set_feature_quick = [](void*, const char*, const char*, int) { return 1; };
    // A switch-off whose call number equals fail_enable_after sets the error text and returns 0
    // before touching any feature or the log; every other call updates the matching feature and
    // logs "set_feature_enabled <id> <on>", the strings the tests compare.
    table.set_feature_enabled = [](void* u, const char* p, const char* f, int on) {
      auto* d = static_cast<FullDouble*>(u);
      if (!on && d->enable_calls++ == d->fail_enable_after) {
        d->error = "Feature is locked";
        return 0;
      }
      for (auto& feat : d->features)
        if (!std::strcmp(feat.package_id, p) && !std::strcmp(feat.id, f)) feat.enabled = on;
      d->log.push_back(std::string("set_feature_enabled ") + f + " " + std::to_string(on));
      return 1;
    };
  }
};

class ModPages : public ::testing::Test {
 protected:
  // Each test gets a new headless context, the NES theme and a fresh model with no providers.
  void SetUp() override {
    start_headless_imgui(ImVec2(1100, 880));
    theme = vog_theme_make(kThemeNes);
    model = std::make_unique<LauncherModel>();
    vog_model_init(model.get(), nullptr, nullptr, nullptr);
    // The search buffer is written by tests through mod_search_text(), so it is cleared here to
    // keep one test's search from filtering the next.
    mod_search_text()[0] = 0;
  }
  void TearDown() override { ImGui::DestroyContext(); }
  // A frame for click_drawn: the page alone in a window that fills the
  // display, with the mouse at `at` and button `held` down.
  auto page_frame(void (*draw)(LauncherModel*, const LauncherTheme&)) {
    return [this, draw](ImVec2 at, int held) {
      drawn_text_mouse(at, held);
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1100, 880));
      // The fixed position and size and the missing title bar give the same layout every frame, so
      // text found in one frame can be clicked in the next.
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
      draw(model.get(), theme);
      ImGui::End();
      ImGui::Render();
    };
  }
  void frames(int n, void (*draw)(LauncherModel*, const LauncherTheme&)) {
    for (int i = 0; i < n; ++i) {
      ImGui::NewFrame();
      ImGui::Begin("page");
      draw(model.get(), theme);
      ImGui::End();
      ImGui::Render();
    }
  }
  // Built from kThemeNes in SetUp and passed to every draw function.
  LauncherTheme theme;
  std::unique_ptr<LauncherModel> model;
};

}  // namespace

// Each page in each provider state shows what that state holds (the steps
// build on each other), and drawing alone changes nothing.
TEST_F(ModPages, EveryPageShowsWhatItsProviderHolds) {
  using Draw = void (*)(LauncherModel*, const LauncherTheme&);
  // draw_quick_mods takes no theme, so this lambda wraps it into the Draw signature the steps
  // need.
  const Draw quick = [](LauncherModel* m, const LauncherTheme&) { draw_quick_mods(m); };
  // Declared before the steps so their change lambdas capture it by reference; each step changes
  // the double further and the next step sees those changes.
  FullDouble d;
  // Each step names a state, applies its change, draws one page, then lists text that must be
  // drawn and text that must not be.
  const DrawnStep<Draw> steps[] = {
      {"no provider", [] {}, draw_mods_view, {}, {"Features", "Installed packages"}},
      {"no provider, quick mods", [] {}, quick, {"Quick Mods"}, {"CRT"}},
      {"a provider", [&] { model->mod_provider = &d.table; }, draw_mods_view,
       {"Features", "Installed packages", "Graphics", "Textures", "Sound", "CRT", "EXPERIMENTAL", "3D camera controls",
        "Configuration", "Option 2", "Files", "Texture pack", "Extra sounds (optional)", "Validation",
        "Folder has no textures"},
       {}},
      {"its packages", [] {}, draw_mod_packages, {"HD Pack", "Effects", "by: Ana and Bo"}, {"Textures"}},
      {"its quick mods", [] {}, quick, {"Quick Mods", "CRT"}, {"Sound", "Textures"}},
      {"a search", [] { std::strcpy(mod_search_text(), "exp"); }, draw_mod_features, {"EXP"}, {"Sound", "CRT"}},
      {"a search matching nothing", [] { std::strcpy(mod_search_text(), "nothing-matches"); }, draw_mod_features,
       {"No matching features."}, {"Sound", "CRT"}},
      {"packages matching nothing", [] {}, draw_mod_packages, {"No matching packages."}, {"Effects"}},
      {"a packages-only provider",
       [&] {
         // Clears the search that the two previous steps left, so the packages-only view is not
         // filtered to nothing.
         mod_search_text()[0] = 0;
         // With no feature-option function the view shows only the package list with "[enabled]"
         // and "[disabled]" tags; "Features" must not appear.
         d.table.get_feature_option = nullptr;
       },
       draw_mods_view, {"HD Pack", "[enabled]", "Effects", "[disabled]"}, {"Features", "Sound"}},
      {"restricted features hidden",
       [&] {
         // Setting restricted on all three features while the provider hides restricted ones
         // leaves none of them drawn.
         d.table.hide_restricted = 1;
         for (auto& f : d.features) f.restricted = 1;
       },
       draw_mods_view, {}, {"Textures", "Sound", "CRT"}},
      {"the ROM patch and packages that failed to load",
       [&] {
         model->host.offers_rom_patch = 1;
         model->host.patch_aux = "Patches apply to a copy of the game file.";
         // %0200d pads 7 to 200 digits, so the path is far wider than the window; only the "7.ips"
         // end is expected and the leading "/very/long/folder" is not.
         std::snprintf(model->settings.patch_path, sizeof model->settings.patch_path, "/very/long/folder/%0200d.ips",
                       7);
         std::snprintf(model->patch_message, sizeof model->patch_message, "Select a patch file first.");
         // The count says two, but only index 0 returns 1: the header reads "2 mod packages could
         // not be loaded" while only broken0.quillmod is listed.
         d.table.load_failure_count = [](void*) { return 2; };
         d.table.get_load_failure = [](void*, int i, HaldenLauncherCModIssue* is) {
           std::snprintf(is->resource, sizeof is->resource, "broken%d.quillmod", i);
           return i == 0 ? 1 : 0;
         };
       },
       draw_mods_view,
       {"2 mod packages could not be loaded", "broken0.quillmod", "ROM PATCH", "7.ips",
        "Patches apply to a copy of the game file.", "Select a patch file first."},
       {"broken1.quillmod", "/very/long/folder"}},
      {"the ROM patch without a provider", [&] { model->mod_provider = nullptr; }, draw_mods_view, {"ROM PATCH"},
       {"could not be loaded"}},
  };
  for (const DrawnStep<Draw>& step : steps) {
    step.change();
    auto frame = page_frame(step.draw);
    // The mouse sits at (-100, -100), outside the window, with no button held (-1), so nothing is
    // hovered or clicked while the step draws.
    for (int i = 0; i < 3; ++i) frame(ImVec2(-100, -100), -1);
    expect_drawn_step(step);
  }
  EXPECT_TRUE(d.log.empty()) << "drawing alone changes nothing";
}

// The installed-packages tab of a packages-only provider: the search filters
// the list by name and description, the version combo exists only for a
// package with more than one version, and Remove asks first, then moves the
// selection up (index 0 stays).
TEST_F(ModPages, PackagesSearchVersionsAndRemove) {
  ModDouble d;
  d.add_package("hd", "HD Pack", true).removable = 1;
  d.add_package("fx", "Effects", false);
  std::snprintf(d.packages[1].description, sizeof d.packages[1].description, "A CRT shader");
  d.add_package("snd", "Sound Bank", true).removable = 1;
  // Only "snd" has two versions; the other packages report one.
  d.table.version_count = [](void*, const char* id) { return std::strcmp(id, "snd") == 0 ? 2 : 1; };
  d.table.get_version = [](void*, const char*, int i, HaldenLauncherCModVersion* v) {
    std::snprintf(v->version, sizeof v->version, i ? "1.0" : "0.9");
    v->current = i == 1;
    return 1;
  };
  d.table.select_version = [](void* u, const char* id, const HaldenLauncherCModVersion* v) {
    ModDouble::self(u)->log.push_back(std::string("select_version ") + id + " " + v->version);
    return 1;
  };
  d.table.remove_package = [](void* u, const char* id, const char* version) {
    ModDouble::self(u)->log.push_back(std::string("remove ") + id + " " + version);
    return 1;
  };
  model->mod_provider = &d.table;
  auto frame = page_frame(draw_mod_packages);
  auto draw = [&](int n) {
    for (int i = 0; i < n; ++i) frame(ImVec2(-100, -100), -1);
  };
  // click_drawn looks for the text in the frames it draws and clicks it, returning false when the
  // text is never drawn.
  auto click = [&](const char* text) { return click_drawn(frame, text); };

  // Search: by name, then by description; the detail keeps the selection.
  mod_selected_package() = 0;
  // The lowercase "sound" matches "Sound Bank", so the name search ignores case.
  std::strcpy(mod_search_text(), "sound");
  draw(2);
  std::string text = drawn_text();
  EXPECT_TRUE(drew(text, "Sound Bank")) << text;
  EXPECT_FALSE(drew(text, "Effects")) << text;
  // "SHADER" appears only in the Effects description "A CRT shader", so the search also covers
  // descriptions, in any case.
  std::strcpy(mod_search_text(), "SHADER");
  draw(2);
  text = drawn_text();
  EXPECT_TRUE(drew(text, "Effects")) << text;
  EXPECT_FALSE(drew(text, "Sound Bank")) << text;
  std::strcpy(mod_search_text(), "nothing at all");
  draw(2);
  EXPECT_TRUE(drew(drawn_text(), "No matching packages."));
  mod_search_text()[0] = 0;

  // One version: the last "1.0" is the muted version text, which opens nothing.
  draw(2);
  ASSERT_TRUE(click("1.0"));
  EXPECT_FALSE(drew(drawn_text(), "0.9")) << "no version combo for one version";
  // Two versions: the combo's preview opens the list; a row selects it.
  ASSERT_TRUE(click("Sound Bank"));
  // The Sound Bank is the third package added, so selecting it gives index 2.
  EXPECT_EQ(mod_selected_package(), 2);
  // With two versions, the current "1.0" is the combo preview; clicking it opens the list that
  // shows "0.9".
  ASSERT_TRUE(click("1.0"));
  ASSERT_TRUE(drew(drawn_text(), "0.9")) << drawn_text();
  ASSERT_TRUE(click("0.9"));
  EXPECT_EQ(d.log, (std::vector<std::string>{"select_version snd 0.9"}));
  d.log.clear();

  // Remove asks; Cancel keeps the package, Remove removes it and moves up.
  ASSERT_TRUE(click("Remove"));
  // The double's get_version still marks "1.0" current after the select call, so the prompt names
  // 1.0.
  EXPECT_TRUE(drew(drawn_text(), "Remove Sound Bank 1.0 from this installation?")) << drawn_text();
  ASSERT_TRUE(click("Cancel"));
  EXPECT_TRUE(d.log.empty());
  EXPECT_FALSE(drew(drawn_text(), "from this installation?"));
  // The first Remove opens the prompt; the second clicks the prompt's own Remove button.
  ASSERT_TRUE(click("Remove"));
  ASSERT_TRUE(click("Remove"));
  EXPECT_EQ(d.log, (std::vector<std::string>{"remove snd 1.0"}));
  // Removing index 2 moves the selection to 1.
  EXPECT_EQ(mod_selected_package(), 1);
  mod_selected_package() = 0;
  // One frame draws the page with HD Pack selected before its Remove is clicked.
  draw(1);
  ASSERT_TRUE(click("Remove"));
  ASSERT_TRUE(click("Remove"));
  EXPECT_EQ(d.log.back(), "remove hd 1.0");
  // Removing the first package leaves the selection at 0, not -1.
  EXPECT_EQ(mod_selected_package(), 0);
}

// The ROM PATCH section: ticking without a file is refused with a message;
// a chosen file ticks it, Clear unticks it.
TEST_F(ModPages, RomPatchRefusedWithoutAFile) {
  // The ROM PATCH section is drawn only when the host offers the patch.
  model->host.offers_rom_patch = 1;
  auto frame = page_frame(draw_rom_patch);
  frame(ImVec2(-100, -100), -1);
  EXPECT_TRUE(drew(drawn_text(), "No patch selected"));
  ASSERT_TRUE(click_drawn(frame, "Enable ROM patch"));
  // The tick is refused: patch_enabled stays 0 and the message below is drawn instead.
  EXPECT_EQ(model->settings.patch_enabled, 0);
  EXPECT_TRUE(drew(drawn_text(), "Select a patch file first.")) << drawn_text();
  vog_patch_set_file(model.get(), "/patches/fix.ips");
  frame(ImVec2(-100, -100), -1);
  // After vog_patch_set_file and one frame, patch_enabled reads 1 without a click.
  EXPECT_EQ(model->settings.patch_enabled, 1);
  EXPECT_TRUE(drew(drawn_text(), "/patches/fix.ips"));
  ASSERT_TRUE(click_drawn(frame, "Clear"));
  EXPECT_EQ(model->settings.patch_enabled, 0);
  EXPECT_TRUE(drew(drawn_text(), "No patch selected"));
}

TEST_F(ModPages, FeatureOrderAndSearch) {
  auto entry = [](int i, const char* group, const char* title, const char* pkg, const char* id) {
    LauncherModFeatureEntry e{i, {}};
    std::strcpy(e.feature.group, group);
    std::strcpy(e.feature.title, title);
    std::strcpy(e.feature.package_id, pkg);
    std::strcpy(e.feature.id, id);
    return e;
  };
  std::vector<LauncherModFeatureEntry> v = {entry(0, "B", "t", "p", "x"), entry(1, "A", "t", "q", "x"),
                                            entry(2, "A", "t", "p", "y"), entry(3, "A", "t", "p", "y"),
                                            entry(4, "A", "s", "z", "z")};
  std::stable_sort(v.begin(), v.end(), mod_feature_less);
  std::vector<int> order;
  for (auto& e : v) order.push_back(e.index);
  // Group sorts first, so group A (1-4) comes before B (0); in A title "s" (4) comes before "t";
  // among "t" package "p" (2, 3) comes before "q" (1); 2 and 3 are equal and stable_sort keeps
  // them in input order.
  EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 1, 0}));
  HaldenLauncherCModFeature f{};
  std::strcpy(f.title, "Widescreen");
  f.maturity = 1;
  // With maturity 1, "EXP" matches the experimental label even though the title lacks it; "wIdE"
  // matches the title with mixed case.
  EXPECT_TRUE(mod_feature_matches("EXP", f));
  EXPECT_TRUE(mod_feature_matches("wIdE", f));
  f.maturity = 0;
  EXPECT_FALSE(mod_feature_matches("exp", f));
}

TEST_F(ModPages, DisableAllIsAllOrNothing) {
  FullDouble d;
  model->mod_provider = &d.table;
  d.add_feature("fx", "d4", "Four", false, true);
  d.add_feature("fx", "d5", "Five", false, true);
  // Together with tex, snd, d4 and d5, the five enabled features are tex, snd, crt, d4 and d5.
  d.features[2].enabled = 1;  // five enabled features
  d.fail_enable_after = 2;    // the third switch-off fails
  disable_all_mod_features(model.get());
  EXPECT_STREQ(model->status_line, "Feature is locked");
  // Walk: call 0 turns tex off, call 1 turns snd off, call 2 (crt) fails and logs nothing; the two
  // switched-off features are then turned back on in reverse order, snd then tex, and the status
  // line takes the provider's error.
  EXPECT_EQ(d.log, (std::vector<std::string>{"set_feature_enabled tex 0", "set_feature_enabled snd 0",
                                             "set_feature_enabled snd 1", "set_feature_enabled tex 1"}));
  for (auto& f : d.features) EXPECT_TRUE(f.enabled) << f.id;
  d.fail_enable_after = -1;
  d.log.clear();
  // With no failure set, every feature is switched off and the status line gives the success text.
  disable_all_mod_features(model.get());
  EXPECT_STREQ(model->status_line, "All mod features disabled. Changes apply on PLAY.");
  for (auto& f : d.features) EXPECT_FALSE(f.enabled) << f.id;
}

TEST_F(ModPages, FeatureSwitchRefusedWhileAJobRuns) {
  FullDouble d;
  model->mod_provider = &d.table;
  model->job_running = true;
  // While a job runs, the switch never reaches the provider and the status line shows the generic
  // failure.
  set_mod_feature_enabled(model.get(), d.features[1], false);
  EXPECT_TRUE(d.log.empty());
  EXPECT_STREQ(model->status_line, "The mod operation failed.");
  model->job_running = false;
  set_mod_feature_enabled(model.get(), d.features[1], false);
  EXPECT_EQ(d.log, (std::vector<std::string>{"set_feature_enabled snd 0"}));
}

TEST_F(ModPages, FileUriAndFolderCheck) {
  EXPECT_EQ(path_to_file_uri("/home/a b/x"), "file:///home/a%20b/x");
  EXPECT_EQ(path_to_file_uri("/a/./b/../c"), "file:///a/c");
  EXPECT_EQ(path_to_file_uri("C:/Games"), "file:///C:/Games");
  EXPECT_EQ(path_to_file_uri("rel/%"), "file:///rel/%25");
  std::string uri, err;
  // An empty path is refused with "No folder selected.".
  EXPECT_FALSE(validate_folder("", &uri, &err));
  EXPECT_EQ(err, "No folder selected.");
  auto tmp = std::filesystem::temp_directory_path();
  // An existing folder passes and its URI is the one path_to_file_uri gives.
  EXPECT_TRUE(validate_folder(tmp.c_str(), &uri, &err));
  EXPECT_EQ(uri, path_to_file_uri(tmp.string()));
  std::string file = (tmp / ("vog_mods_file_" + std::to_string(getpid()))).string();
  FILE* f = std::fopen(file.c_str(), "w");
  std::fclose(f);
  // A regular file is refused with the same message as a missing folder.
  EXPECT_FALSE(validate_folder(file.c_str(), &uri, &err));
  EXPECT_EQ(err, "The selected folder does not exist.");
  std::remove(file.c_str());
  // Empty entries from leading, doubled and trailing commas are dropped.
  EXPECT_EQ(split_mod_patterns(",*.png,,*.jpg,"), (std::vector<std::string>{"*.png", "*.jpg"}));
}

namespace {
// The lobby record that get_lobby_mod copies whole; features is a comma-separated list of feature
// ids.
struct LobbyMod {
  char package_id[128];
  char name[64];
  int32_t required;
  uint8_t host[296];
  char features[192];
};
// The netplay functions are plain function pointers that cannot capture, so the lobby lives in a
// global.
std::vector<LobbyMod> g_lobby;
}  // namespace

TEST_F(ModPages, LobbyMissingResources) {
  FullDouble d;
  model->mod_provider = &d.table;
  // Every feature has two resources except "none".
  d.table.resource_count = [](void*, const char*, const char* f) { return std::strcmp(f, "none") ? 2 : 0; };
  d.table.get_resource = [](void*, const char* p, const char* f, int i, HaldenLauncherCModResource* r) {
    // Index 0 is labelled "Shared pack" for every feature; index 1 is labelled package id plus
    // feature id, such as "af1".
    std::snprintf(r->label, sizeof r->label, "%s", i == 0 ? "Shared pack" : (std::string(p) + f).c_str());
    r->required = 1;
    // Only feature "ready" has ready resources; the others have a path set but are not ready, so
    // they still count as missing.
    r->ready = std::strcmp(f, "ready") == 0;
    std::snprintf(r->path, sizeof r->path, "/set/but/unverified");
    return 1;
  };
  LauncherNetplayProvider net{};
  net.lobby_mod_count = [](void*) { return (int)g_lobby.size(); };
  net.get_lobby_mod = [](void*, int i, void* out, int size) {
    if (size != 0) return 0;  // the record's size is the provider's; the launcher passes 0
    std::memcpy(out, &g_lobby[(size_t)i], sizeof(LobbyMod));
    return 1;
  };
  auto mod = [](const char* pkg, int required, const char* feats) {
    LobbyMod m{};
    std::strcpy(m.package_id, pkg);
    std::strcpy(m.name, pkg);
    m.required = required;
    std::strcpy(m.features, feats);
    return m;
  };
  // Walk: a's f1 yields "Shared pack" and "af1", its empty entry adds nothing and "ready" is
  // ready; b adds only "bf2" because "Shared pack" is already listed; c is not required; d lists
  // only commas; so three entries remain.
  g_lobby = {mod("a", 1, "f1,,ready"), mod("b", 1, "f2"), mod("c", 0, "f3"), mod("d", 1, ",,,")};
  auto missing = list_missing_lobby_mod_resources(model.get(), &net);
  std::vector<std::string> labels;
  for (auto& e : missing) labels.push_back(e.resource.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Shared pack", "af1", "bf2"}));
  // The shared resource keeps the package it was first found in, "a".
  EXPECT_EQ(missing[0].package_id, "a");
  EXPECT_EQ(missing[2].mod_name, "b");
  model->mod_provider = nullptr;
  // Without a mod provider no resources can be checked, so the list is empty.
  EXPECT_TRUE(list_missing_lobby_mod_resources(model.get(), &net).empty());
}

// Only http(s) links are drawn as links; any other address in a package's
// metadata is plain text in the muted colour.
TEST_F(ModPages, OnlyWebLinksAreDrawnAsLinks) {
  // Draws the author line with one link and collects the colour of every vertex in the last
  // frame's draw data.
  auto colours = [&](const char* url) {
    HaldenLauncherCModLink link{};
    std::snprintf(link.name, sizeof link.name, "Bo");
    std::snprintf(link.url, sizeof link.url, "%s", url);
    for (int frame = 0; frame < 2; ++frame) {  // a new window is drawn from its second frame
      ImGui::NewFrame();
      ImGui::Begin("page");
      draw_author_line("Bo", &link, 1, theme);
      ImGui::End();
      ImGui::Render();
    }
    std::vector<ImU32> seen;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int l = 0; l < dd->CmdListsCount; ++l)
      for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer) seen.push_back(v.col);
    return seen;
  };
  // The link colour is the theme's accent text packed the same way ImGui packs vertex colours, so
  // an exact match means a link was drawn.
  const ImU32 link_colour = ImGui::ColorConvertFloat4ToU32(
      ImVec4(theme.accent_text.r, theme.accent_text.g, theme.accent_text.b, theme.accent_text.a));
  auto has = [&](const std::vector<ImU32>& v) { return std::find(v.begin(), v.end(), link_colour) != v.end(); };
  EXPECT_TRUE(has(colours("https://example.org/bo")));
  EXPECT_TRUE(has(colours("http://example.org/bo")));
  // Other schemes and an "HTTPS" without its colon all draw without the link colour.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "steam://run/1", "HTTPS//x", "ftp://x"})
    EXPECT_FALSE(has(colours(url))) << url;
}
