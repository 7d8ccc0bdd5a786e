// The System page's BIOS row after a pick the check refuses, drawn headless:
// the row goes on showing what is chosen (or nothing), the refusal is drawn in
// the warning colour, and a line says what stays. The BIOS picker opens in the
// game's folder without offering the game as its answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/model/bios_check.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/sections/launcher_settings_pages.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"
#include "tests/support/headless_imgui.h"

namespace fs = std::filesystem;

namespace {

// A file whose name holds "good" is the BIOS; any other is refused by name.
int named_check(void*, const char* bios, const char*, LauncherBiosCheck* out) {
  const bool good = bios && std::strstr(bios, "good");
  out->ok = good;
  if (bios && *bios && !good)
    std::snprintf(out->message, sizeof out->message, "%s (chosen in the launcher) is not the FDS BIOS.", bios);
  else if (!good)
    std::snprintf(out->message, sizeof out->message, "No FDS BIOS selected");
  return 1;
}

// The FDS host's: any file may be the BIOS.
const char* const kFilters[] = {"*.rom", "*.bin", "*.*"};

class BiosRow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vog_bios_row_" + std::to_string(getpid()));
    fs::create_directories(dir / "games");
    vog_set_exe_dir(dir.c_str());
    for (const char* name : {"games/two.fds", "good.rom", "bad.rom"})
      std::ofstream(dir / name, std::ios::binary) << std::string(4096, '\x5a');
    theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
  }
  void TearDown() override {
    model.reset();
    ImGui::DestroyContext();
    vog_set_exe_dir(nullptr);
    fs::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  LauncherModel* open(const std::string& bios) {
    d = LauncherDescriptor{};
    d.title = "Game";
    d.uses_bios = 1;
    d.bios_noun = "FDS BIOS";
    d.bios_check = named_check;
    d.bios_file_filters = kFilters;
    d.bios_file_filter_count = 3;
    LauncherSettings settings{};
    vog_str_copy(settings.bios_path, sizeof settings.bios_path, bios.c_str());
    model = std::make_unique<LauncherModel>();
    vog_model_init(model.get(), &settings, &d, path("games/two.fds").c_str());
    return model.get();
  }
  void draw() {
    for (int f = 0; f < 3; ++f) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1100, 880));
      ImGui::Begin("system");
      draw_system_page(model.get(), theme);
      ImGui::End();
      ImGui::Render();
    }
  }
  // The colour the glyphs of text were drawn in; 0 when it was not drawn in one colour.
  ImU32 colour_of(const std::string& text) {
    std::string inked;
    std::vector<ImU32> colours;
    for (const DrawnGlyph& g : drawn_glyphs()) {
      drawn_text_append_utf8(inked, g.codepoint);
      while (colours.size() < inked.size()) colours.push_back(g.colour);
    }
    const std::string want = drawn_text_squeezed(text);
    const size_t at = inked.find(want);
    if (at == std::string::npos) return 0;
    for (size_t i = at; i < at + want.size(); ++i)
      if (colours[i] != colours[at]) return 0;
    return colours[at];
  }
  ImU32 u32(const LauncherColor& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

  fs::path dir;
  LauncherTheme theme;
  LauncherDescriptor d{};
  std::unique_ptr<LauncherModel> model;
};

}  // namespace

TEST_F(BiosRow, ARefusedPickShowsWhatIsChosenTheRefusalAsAWarningAndWhatStays) {
  const struct {
    const char* what;
    std::string before, shown, stays;
    bool clear;
  } cases[] = {
      {"none chosen before", "", "Not selected", "No BIOS is chosen.", false},
      {"a good BIOS chosen before", path("good.rom"), path("good.rom"), "The BIOS chosen before stays selected.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherModel* m = open(c.before);
    vog_bios_select(m, path("games/two.fds").c_str());
    EXPECT_TRUE(m->bios_rejected);
    EXPECT_EQ(std::string(m->settings.bios_path), c.before);
    EXPECT_EQ(std::string(vog_bios_shown_path(m)), c.before) << "the refused file is not the row's BIOS";
    draw();
    const std::string text = drawn_text();
    // The row's line: its label, then what is chosen.
    const size_t row = text.find("BIOS");
    ASSERT_NE(row, std::string::npos) << text;
    const std::string line = text.substr(row, text.find('\n', row) - row);
    EXPECT_NE(drawn_text_squeezed(line).find(drawn_text_squeezed(c.shown)), std::string::npos) << line;
    EXPECT_EQ(line.find("two.fds"), std::string::npos) << line;
    const std::string refusal = path("games/two.fds") + " (chosen in the launcher) is not the FDS BIOS.";
    EXPECT_EQ(colour_of(refusal), u32(theme.warn)) << text;
    EXPECT_NE(colour_of(c.stays), 0u) << text;
    EXPECT_EQ(drawn_text_squeezed(text).find("Clear") != std::string::npos, c.clear) << text;
  }
}

TEST_F(BiosRow, ThePickerOpensInTheGamesFolderWithoutOfferingTheGame) {
  setenv("HALDEN_UI_BUILTIN_FILE_PICKER", "yes", 1);
  LauncherModel* m = open("");
  request_bios_picker(m, "Select FDS BIOS", false);
  unsetenv("HALDEN_UI_BUILTIN_FILE_PICKER");
  const LauncherBuiltinBrowser& b = vog_builtin_browser();
  ASSERT_TRUE(b.open);
  EXPECT_EQ(fs::path(b.directory), dir / "games");
  EXPECT_STREQ(b.selected, "");
  reset_builtin_browser();
  // A BIOS chosen before is where the picker starts, offered again.
  m = open(path("good.rom"));
  setenv("HALDEN_UI_BUILTIN_FILE_PICKER", "yes", 1);
  request_bios_picker(m, "Select FDS BIOS", false);
  unsetenv("HALDEN_UI_BUILTIN_FILE_PICKER");
  EXPECT_EQ(std::string(vog_builtin_browser().selected), path("good.rom"));
  reset_builtin_browser();
}
