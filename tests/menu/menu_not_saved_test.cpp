// A menu change that the window cannot save says so on screen, with why: the
// window prepared over a config.ini it refused unread (past its size bound, a
// folder) keeps the file as it is, and the menu's word is "Not saved: ...",
// not "Saved". The window's own preparation and save run here, with the menu
// drawn on SDL's dummy driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/menu_items.h"
#include "frontend/window.h"
#include "frontend/window_changes.h"
#include "runtime/files/file_access.h"
#include "support/drawn_text.h"
#include "tests/menu/ui_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class MenuNotSaved : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    const char* base = std::getenv("TEST_TMPDIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/cyc_not_saved_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    cart = dir + "/quest.nes";
    std::ofstream(cart, std::ios::binary) << std::string("NES\x1A\x02\x01", 6)
                                          << std::string(10 + 0x8000 + 0x2000, '\0');
    const char* skip = std::getenv("BRASSLYRE_NO_LAUNCHER");
    had_skip = skip != nullptr;
    if (skip) skip_value = skip;
    setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
  }
  void TearDown() override {
    if (had_skip) setenv("BRASSLYRE_NO_LAUNCHER", skip_value.c_str(), 1);
    else unsetenv("BRASSLYRE_NO_LAUNCHER");
    UiFixture::TearDown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The window prepared over the settings file at path, and the menu over
  // the window's own settings record and save; what the preparation said.
  std::string prepare(const std::string& path) {
    cyc_win_parse_option("--config", path.c_str());
    cyc_fileset_clear();
    const char* game = cart.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(cyc_win_prepare_session(&game, nullptr), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    cyc_ui_shutdown();
    CycMenuHost host = make_ui_host();
    host.settings = cyc_win_settings();
    host.save_settings = [](char* reason, size_t size) { return cyc_win_save_settings(reason, size) ? 1 : 0; };
    EXPECT_TRUE(cyc_ui_init(window, renderer, &host));
    return said;
  }
  // As prepare, with the menu's changes taking the window's own route: handed
  // to the settings writer's thread.
  void prepare_on_window_route(const std::string& path) {
    prepare(path);
    cyc_ui_shutdown();
    CycMenuHost host = make_ui_host();
    host.settings = cyc_win_settings();
    host.save_settings = cyc_win_settings_changed;
    EXPECT_TRUE(cyc_ui_init(window, renderer, &host));
  }
  // One step left on Audio > Volume; the picture the window presents then.
  std::vector<uint32_t> step_volume() {
    CycMenuModel* m = cyc_ui_menu();
    menu_open(m);
    EXPECT_TRUE(menu_open_at_section(m, "Audio"));
    for (uint64_t i = 0; i < menu_row_count(m); ++i)
      if (const CycMenuItem* it = menu_row(m, i, nullptr, 0); it && std::string(it->id) == "audio.volume") m->cursor = i;
    cyc_ui_menu_input(CYC_MENU_INPUT_LEFT, false);
    return present();
  }
  // Pixels of the toast's colour (the theme's accent, the NES red) in the
  // menu's footer.
  int footer_accent(const std::vector<uint32_t>& px) {
    int n = 0;
    for (int y = height - 90; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t c = px[size_t(y) * width + x];
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        n += r > 180 && g < 110 && b < 110;
      }
    return n;
  }
  std::string dir, cart, skip_value;
  bool had_skip = false;
};

// "Saved" is said once the change is written, not when it is handed to the
// writer: while the writer is held (a slow disk) the menu's footer says
// nothing of the change; once the write is done, the next pass says it.
TEST_F(MenuNotSaved, SavedIsSaidOnlyOnceTheChangeIsWritten) {
  const std::string config = dir + "/slow/config.ini";
  fs::create_directories(dir + "/slow");
  std::ofstream(config, std::ios::binary) << "[Audio]\nVolume = 100\n";
  prepare_on_window_route(config);
  cyc_win_hold_settings_writer_for_tests(true);
  step_volume();
  cyc_win_show_settings_outcome();
  present();
  EXPECT_FALSE(drew(drawn_text(), "Saved")) << drawn_text();
  EXPECT_NE(slurp(config).find("Volume = 100\n"), std::string::npos) << slurp(config);
  cyc_win_hold_settings_writer_for_tests(false);
  ASSERT_TRUE(cyc_win_settings_written(60000));
  cyc_win_show_settings_outcome();
  present();
  EXPECT_TRUE(drew(drawn_text(), "Saved")) << drawn_text();
  EXPECT_NE(slurp(config).find("Volume = 95\n"), std::string::npos) << slurp(config);
}

// A file that can never be written (its folder does not exist) is told at
// start, and each change after, in a row, is told it is not kept, on the
// window's own route: never "Saved".
TEST_F(MenuNotSaved, EachChangeToAFileThatCannotBeWrittenIsToldNotKept) {
  const std::string config = dir + "/nodir/x.ini";
  const std::string said = prepare(config);
  EXPECT_NE(said.find("cannot write the settings file " + config + ": its folder does not exist"), std::string::npos)
      << said;
  prepare_on_window_route(config);
  for (int change = 0; change < 3; ++change) {
    SCOPED_TRACE(change);
    step_volume();
    ASSERT_TRUE(cyc_win_settings_written(60000));
    cyc_win_show_settings_outcome();
    present();
    const std::string text = drawn_text();
    EXPECT_TRUE(drew(text, "Not saved: x.ini cannot be written (its folder does not exist)")) << text;
    EXPECT_FALSE(drew(text, "Saved")) << text;
  }
  EXPECT_FALSE(fs::exists(dir + "/nodir"));
}

TEST_F(MenuNotSaved, AChangeOverARefusedSettingsFileSaysItIsNotSavedAndWhy) {
  // A config.ini past its size bound: told at start, kept, and every change says so.
  const std::string big = dir + "/big/config.ini";
  fs::create_directories(dir + "/big");
  std::string text = "[Audio]\nVolume = 100\n# ";
  text += std::string(1024 * 1024 + 1 - text.size() - 1, 'x') + "\n";
  std::ofstream(big, std::ios::binary) << text;
  EXPECT_NE(prepare(big).find("cannot read " + big +
                              ": larger than 1048576 bytes (using the default settings; the file is left as it is)"),
            std::string::npos);
  const std::vector<uint32_t> refused = step_volume();
  EXPECT_EQ(cyc_win_settings()->volume, 95) << "the change holds for this session";
  EXPECT_STREQ(cyc_ui_menu()->toast,
               "Not saved: config.ini was not read and is left as it is (larger than 1048576 bytes)");
  EXPECT_GT(cyc_ui_menu()->toast_frames, CYC_MENU_TOAST_SHORT_FRAMES) << "shown as long as a message";
  EXPECT_TRUE(slurp(big) == text) << "config.ini was replaced";

  // A folder where config.ini would be.
  const std::string folder = dir + "/folder/config.ini";
  fs::create_directories(folder);
  prepare(folder);
  step_volume();
  EXPECT_STREQ(cyc_ui_menu()->toast, "Not saved: config.ini was not read and is left as it is (is a directory)");
  EXPECT_TRUE(fs::is_directory(folder));

  // A file it reads: the change is saved, and says so.
  const std::string plain = dir + "/plain/config.ini";
  fs::create_directories(dir + "/plain");
  std::ofstream(plain, std::ios::binary) << "[Audio]\nVolume = 100\n";
  EXPECT_EQ(prepare(plain).find("config.ini"), std::string::npos);
  const std::vector<uint32_t> saved = step_volume();
  EXPECT_STREQ(cyc_ui_menu()->toast, "Saved");
  EXPECT_NE(slurp(plain).find("Volume = 95\n"), std::string::npos) << slurp(plain);
  // On screen: the long word takes many times the footer's red of "Saved".
  EXPECT_GT(footer_accent(saved), 0);
  EXPECT_GT(footer_accent(refused), 5 * footer_accent(saved));
}

// config.ini that becomes unwritable during play (a folder or a link to
// /dev/null put in its place, which stop root too): the change through the
// window's own route goes to the settings writer's thread, and the write that
// then fails is said on screen in the menu's words, not only on stderr.
TEST_F(MenuNotSaved, AWriteThatFailsDuringPlayIsShownOnScreen) {
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to /dev/null" : "a folder");
    const std::string where = dir + (link ? "/link" : "/dir");
    const std::string config = where + "/config.ini";
    fs::create_directories(where);
    std::ofstream(config, std::ios::binary) << "[Audio]\nVolume = 100\n";
    prepare_on_window_route(config);
    fs::remove(config);
    if (link) fs::create_symlink("/dev/null", config);
    else fs::create_directory(config);
    testing::internal::CaptureStderr();
    step_volume();
    ASSERT_TRUE(cyc_win_settings_written(60000));
    cyc_win_show_settings_outcome();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write the settings file " + config + ": "), std::string::npos) << err;
    const std::string toast = cyc_ui_menu()->toast;
    EXPECT_EQ(toast.rfind("Not saved: config.ini could not be written (it cannot be read (", 0), 0u) << toast;
    EXPECT_TRUE(link ? fs::is_symlink(config) : fs::is_directory(config));
  }
}

// The cause mended after a failure was said (the folder in config.ini's
// place taken away): the next change's write works, and the word is taken
// back on screen rather than left saying a kept change was lost.
TEST_F(MenuNotSaved, AWriteThatWorksAgainTakesTheWordBack) {
  const std::string config = dir + "/again/config.ini";
  fs::create_directories(dir + "/again");
  std::ofstream(config, std::ios::binary) << "[Audio]\nVolume = 100\n";
  prepare_on_window_route(config);
  fs::remove(config);
  fs::create_directory(config);
  testing::internal::CaptureStderr();
  step_volume();
  ASSERT_TRUE(cyc_win_settings_written(60000));
  cyc_win_show_settings_outcome();
  EXPECT_EQ(std::string(cyc_ui_menu()->toast).rfind("Not saved: ", 0), 0u) << cyc_ui_menu()->toast;
  fs::remove(config);
  step_volume();
  ASSERT_TRUE(cyc_win_settings_written(60000));
  cyc_win_show_settings_outcome();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(slurp(config).find("Volume = 90\n"), std::string::npos) << slurp(config);
  EXPECT_STREQ(cyc_ui_menu()->toast, "Saved");
  // Nothing is said twice: the next pass shows nothing new.
  cyc_ui_menu()->toast[0] = 0;
  cyc_win_show_settings_outcome();
  EXPECT_STREQ(cyc_ui_menu()->toast, "");
}

// A settings file named as long as a name may be (255 bytes, here in a
// script of three-byte characters) is named whole in the menu's word, with
// why: neither the name nor the reason is cut.
TEST_F(MenuNotSaved, ALongSettingsFileNameIsSaidWhole) {
  std::string name;
  for (int i = 0; i < 83; ++i) name += "\xE8\xA8\xAD";  // 249 bytes
  name += ".ini";
  ASSERT_EQ(name.size(), 253u);
  const std::string folder = dir + "/" + name;
  fs::create_directories(folder);
  prepare(folder);
  step_volume();
  EXPECT_EQ(std::string(cyc_ui_menu()->toast),
            "Not saved: " + name + " was not read and is left as it is (is a directory)");
}

}  // namespace
