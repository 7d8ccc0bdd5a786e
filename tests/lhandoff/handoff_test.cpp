// The launcher handoff against a test double of the launcher window: runtime
// settings to launcher records and back with the runtime's clamps, the hotkey
// rows with and without the disk row, the user's rewind values, the answers,
// the descriptor and the BIOS check.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "cart/fds.h"
#include "frontend/launcher_handoff.h"
#include "frontend/window.h"
#include "runtime/files/file_access.h"
#include "runtime/run_stop.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/readiness.h"
#include "launcher/model/option_accessors.h"
#include "support/drawn_text.h"
#include "tests/lhost/launcher_frames.h"
#include "tests/support/readme_text.h"
#include "support/process_state_guard.h"

namespace {

// What the double does with the block while "the launcher runs".
std::function<int(LauncherSettings*, const LauncherDescriptor*, char*, size_t)> visit;
std::string window_title;
int host_sdl = -1;

int fake_window(const char* title, LauncherSettings* settings, const LauncherDescriptor* descriptor, const char*,
                const char*, char* chosen, size_t size) {
  window_title = title;
  return visit ? visit(settings, descriptor, chosen, size) : 1;
}

class Handoff : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_launcher_set_window(fake_window, [](int owned) { host_sdl = owned; });
    default_settings(&settings_);
    visit = nullptr;
  }
  // The session's preparation leaves the stop signals' handlers in place for
  // the window that follows; the run that called it restores them, as the
  // driver does, so that no later test in the process meets them.
  void TearDown() override {
    cyc_launcher_set_window(nullptr, nullptr);
    cyc_run_stop_restore_signals();
  }
  int run(bool needs_bios = false, const char* settings_path = "/opt/game/config.ini",
          const char* fds_bios = nullptr) {
    return run_launcher(&settings_, settings_path, nullptr, &game_, needs_bios, fds_bios);
  }
  CycSettings settings_;
  const char* game_ = "/games/Cinderfist.nes";
};

TEST_F(Handoff, RoundTripKeepsEverySetting) {
  CycSettings& s = settings_;
  s.window_scale = 5;
  s.fullscreen = 2;
  s.integer_scale = 1;
  s.linear_filter = 1;
  s.vsync = 0;
  s.volume = 35;
  s.rewind_enabled = 1;
  s.rewind_depth = 150;
  s.rewind_interval = 4;
  std::snprintf(s.player_name, sizeof s.player_name, "Ember");
  std::snprintf(s.hd_pack_dir, sizeof s.hd_pack_dir, "/packs/hd");
  // A BIOS path past the old fixed sizes comes back whole.
  std::snprintf(s.fds_bios, sizeof s.fds_bios, "/bios/%s.rom", std::string(594, 'd').c_str());
  s.zapper_mouse = 0;
  s.zapper_crosshair = 1;
  s.bindings.source[1] = CYC_SOURCE_CONTROLLER;
  s.bindings.deadzone[0] = 25;
  std::snprintf(s.bindings.device[1], sizeof s.bindings.device[1], "03000000de280000ff11000001000000");
  s.bindings.buttons[0][CYC_NES_START] = {40, 7};
  s.bindings.shortcuts[CYC_SHORTCUT_REWIND] = {21, 1005};
  s.bindings.game_buttons[0] = {10, 11, 12, 13};
  s.bindings.game_buttons[1] = {14, 15, 16, 17};
  CycSettings before = s;
  int visits = 0;
  visit = [&](LauncherSettings* b, const LauncherDescriptor*, char*, size_t) {
    ++visits;
    EXPECT_EQ(b->vsync_mode, 2);
    EXPECT_EQ(b->zapper_mouse, -1);
    EXPECT_EQ(b->zapper_crosshair, 1);
    EXPECT_EQ(b->key_binding[0][6], 40);  // launcher order: start is sixth
    EXPECT_EQ(b->pad_binding[0][6], 7);
    return 1;
  };
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
  EXPECT_EQ(host_sdl, 1);
}

struct ClampCase {
  const char* what;
  void (*edit)(LauncherSettings*);
  bool (*check)(const CycSettings&);
};

TEST_F(Handoff, ClampsOnTheWayBack) {
  const ClampCase kCases[] = {
      {"scale 0", [](LauncherSettings* b) { b->window_scale = 0; }, [](const CycSettings& s) { return s.window_scale == 1; }},
      {"scale 12", [](LauncherSettings* b) { b->window_scale = 12; },
       [](const CycSettings& s) { return s.window_scale == 8; }},
      {"volume 150", [](LauncherSettings* b) { b->volume = 150; }, [](const CycSettings& s) { return s.volume == 100; }},
      {"fullscreen 7", [](LauncherSettings* b) { b->fullscreen_mode = 7; },
       [](const CycSettings& s) { return s.fullscreen == 2; }},
      {"crosshair -1", [](LauncherSettings* b) { b->zapper_crosshair = -1; },
       [](const CycSettings& s) { return s.zapper_crosshair == 0; }},
      {"mouse 0", [](LauncherSettings* b) { b->zapper_mouse = 0; }, [](const CycSettings& s) { return s.zapper_mouse == 1; }},
      {"adaptive vsync", [](LauncherSettings* b) { b->vsync_mode = 3; }, [](const CycSettings& s) { return s.vsync == 1; }},
      {"VRR", [](LauncherSettings* b) { b->vsync_mode = 4; }, [](const CycSettings& s) { return s.vsync == 0; }},
      {"buffer 300", [](LauncherSettings* b) { b->rewind_buffer = 300; },
       [](const CycSettings& s) { return s.rewind_depth == 240; }},
      {"interval 0", [](LauncherSettings* b) { b->rewind_interval = 0; },
       [](const CycSettings& s) { return s.rewind_interval == 1; }},
      {"source 5", [](LauncherSettings* b) { b->input_source[1] = 5; },
       [](const CycSettings& s) { return s.bindings.source[1] == 2; }},
      {"deadzone 120", [](LauncherSettings* b) { b->stick_deadzone[0] = 120; },
       [](const CycSettings& s) { return s.bindings.deadzone[0] == 100; }},
      {"audio 5", [](LauncherSettings* b) { b->audio_enabled = 5; },
       [](const CycSettings& s) { return s.audio_enabled == 1; }},
  };
  for (const ClampCase& c : kCases) {
    SCOPED_TRACE(c.what);
    default_settings(&settings_);
    visit = [&](LauncherSettings* b, const LauncherDescriptor*, char*, size_t) {
      c.edit(b);
      return 1;
    };
    run();
    EXPECT_TRUE(c.check(settings_));
  }
}

// A BIOS chosen in the launcher whose name holds a line break cannot be kept
// in config.ini's one line: the file keeps the BIOS it named, and stderr says
// why the choice is not remembered.
TEST_F(Handoff, ABiosNameWithALineBreakIsNotTakenIntoTheSettings) {
  default_settings(&settings_);
  std::snprintf(settings_.fds_bios, sizeof settings_.fds_bios, "/bios/kept.bin");
  visit = [&](LauncherSettings* b, const LauncherDescriptor*, char*, size_t) {
    std::snprintf(b->bios_path, sizeof b->bios_path, "/bios/my\nbios.bin");
    return 1;
  };
  testing::internal::CaptureStderr();
  run();
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "cannot keep the FDS BIOS /bios/my\\nbios.bin in the settings file: the name holds a line break"),
            std::string::npos);
  EXPECT_STREQ(settings_.fds_bios, "/bios/kept.bin");
}

TEST_F(Handoff, HotkeyRowsWithAndWithoutTheDiskRow) {
  std::string labels[8];
  int32_t keys[8];
  visit = [&](LauncherSettings* b, const LauncherDescriptor* d, char*, size_t) {
    EXPECT_EQ(d->hotkey_count, 8);
    for (int i = 0; i < 8; ++i) {
      labels[i] = d->hotkey_rows[i];
      keys[i] = b->hotkey_key[i];
      b->hotkey_key[i] = 100 + i;  // the player rebinds every row
      b->hotkey_pad[i] = 200 + i;
    }
    return 0;
  };
  settings_.bindings.game_buttons[1] = {14, 15, 16, 17};
  run(false);
  EXPECT_EQ(labels[0], "Menu");
  EXPECT_EQ(labels[5], "Rewind");
  EXPECT_EQ(labels[6], "Player 1: Game L");
  EXPECT_EQ(labels[7], "Player 1: Game R");
  const CycBindings& b = settings_.bindings;
  EXPECT_EQ(b.shortcuts[CYC_SHORTCUT_MENU].key, 100);
  EXPECT_EQ(b.shortcuts[CYC_SHORTCUT_REWIND].key, 105);
  EXPECT_EQ(b.game_buttons[0].l_key, 106);
  EXPECT_EQ(b.game_buttons[0].r_pad, 207);
  EXPECT_EQ(b.game_buttons[1].l_key, 14);  // player 2 has no rows
  EXPECT_EQ(cyc_launcher_descriptor()->file_noun, std::string("ROM"));

  default_settings(&settings_);
  int32_t disk_key = settings_.bindings.shortcuts[CYC_SHORTCUT_DISK].key;
  int32_t r_key = settings_.bindings.game_buttons[0].r_key;
  run(true);
  EXPECT_EQ(labels[0], "Disk (show / swap side)");
  EXPECT_EQ(keys[0], disk_key);
  EXPECT_EQ(labels[6], "Rewind");
  EXPECT_EQ(labels[7], "Player 1: Game L");
  EXPECT_EQ(settings_.bindings.shortcuts[CYC_SHORTCUT_DISK].key, 100);
  EXPECT_EQ(settings_.bindings.shortcuts[CYC_SHORTCUT_REWIND].key, 106);
  EXPECT_EQ(settings_.bindings.game_buttons[0].l_key, 107);
  EXPECT_EQ(settings_.bindings.game_buttons[0].r_key, r_key);
  const LauncherDescriptor* d = cyc_launcher_descriptor();
  EXPECT_STREQ(d->console_name, "FAMICOM DISK SYSTEM");
  EXPECT_STREQ(d->file_noun, "Disk");
  EXPECT_EQ(d->game_file_filter_count, 2);
}

// The launcher's own model in the double: a visit that leaves rewind alone
// shows and keeps the user's Depth 240 and Interval 2; one that steps them
// applies them, even when the steps come round to the launcher's default.
TEST_F(Handoff, RewindValuesSurviveAnUntouchedVisit) {
  settings_.rewind_depth = 240;
  settings_.rewind_interval = 2;
  int steps = 0, interval_steps = 0;
  visit = [&](LauncherSettings* b, const LauncherDescriptor* d, char*, size_t) {
    auto m = std::make_unique<LauncherModel>();
    LauncherDescriptor copy = *d;
    copy.host_persists_selection = 1;
    vog_model_init(m.get(), b, &copy, nullptr);
    if (steps == 0) {
      EXPECT_STREQ(vog_settings_rewind_buffer_label(m.get()), "240");
      EXPECT_STREQ(vog_settings_rewind_interval_label(m.get()), "2");
    }
    for (int i = 0; i < steps; ++i) vog_settings_cycle_rewind_buffer(m.get());
    for (int i = 0; i < interval_steps; ++i) vog_settings_cycle_rewind_interval(m.get());
    vog_model_finish(m.get(), b);
    return 1;
  };
  run();
  EXPECT_EQ(settings_.rewind_depth, 240);
  EXPECT_EQ(settings_.rewind_interval, 2);
  steps = interval_steps = 1;
  run();
  EXPECT_EQ(settings_.rewind_depth, 100);
  EXPECT_EQ(settings_.rewind_interval, 30);
  // 240 -> 100 -> 150 -> 200 -> 50 and 2 -> 30 -> 1 -> 4 -> 8 -> 12 -> 15:
  // the launcher's defaults, chosen.
  settings_.rewind_depth = 240;
  settings_.rewind_interval = 2;
  steps = 4;
  interval_steps = 6;
  run();
  EXPECT_EQ(settings_.rewind_depth, 50);
  EXPECT_EQ(settings_.rewind_interval, 15);
}

TEST_F(Handoff, AnswersAndDescriptor) {
  visit = [](LauncherSettings* b, const LauncherDescriptor*, char* chosen, size_t size) {
    std::snprintf(chosen, size, "/games/picked.nes");
    b->volume = 12;
    return 0;
  };
  EXPECT_EQ(run(), 0);
  EXPECT_STREQ(game_, "/games/picked.nes");
  visit = [](LauncherSettings* b, const LauncherDescriptor*, char*, size_t) {
    b->volume = 77;
    return 3;
  };
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(settings_.volume, 77);  // copied back whatever the answer
  visit = [](LauncherSettings*, const LauncherDescriptor*, char*, size_t) { return 0; };
  EXPECT_EQ(run(), 0);
  EXPECT_STREQ(game_, "/games/picked.nes");  // an empty answer keeps the path

  const LauncherDescriptor* d = cyc_launcher_descriptor();
  EXPECT_STREQ(d->title, "picked");  // no program title: the game's file name
  EXPECT_EQ(window_title, "picked - Launcher");
  EXPECT_STREQ(d->console_id, "nes");
  // A program that verifies nothing keeps its own file beside config.ini.
  const std::string own = std::string(program_invocation_short_name) + "-rom.cfg";
  EXPECT_EQ(std::string(d->selection_file_name), "/opt/game/" + own);
  EXPECT_EQ(d->expected_sha256_count, 0u);  // the empty program declares no digest
  EXPECT_TRUE(d->offers_integer_scaling && d->offers_rewind && d->offers_vsync && d->uses_bios);
  EXPECT_TRUE(d->host_persists_selection && d->bindings_host_owned);
  ASSERT_NE(d->default_settings, nullptr);
  CycSettings defaults;
  default_settings(&defaults);
  EXPECT_EQ(d->default_settings->volume, defaults.volume);
  // A settings file without a folder is in the current one, and so is the
  // selection file: a bare name would stand for the place beside the program.
  run(false, nullptr);
  EXPECT_EQ(std::string(cyc_launcher_descriptor()->selection_file_name), "./" + own);
  game_ = nullptr;
  run();
  EXPECT_STREQ(cyc_launcher_descriptor()->title, "NES");
}

// The game a skipped launcher starts: this program's own selection file,
// still pointing at a game file (nothing to verify for the empty program).
TEST_F(Handoff, RememberedGameIsThisProgramsOwnReadableFile) {
  char tmpl[] = "/tmp/cyc_remembered_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string config = dir + "/config.ini", game = dir + "/game.nes";
  const std::string own = dir + "/" + program_invocation_short_name + "-rom.cfg";
  std::string found, why;
  EXPECT_FALSE(cyc_launcher_remembered_game(config.c_str(), &found, &why)) << "nothing remembered";
  std::ofstream(game) << std::string("NES\x1a\x01\x00\x00\x00", 8) + std::string(8, '\0') + std::string(16383, '\0');
  std::ofstream(own) << game << "\n";
  EXPECT_FALSE(cyc_launcher_remembered_game(config.c_str(), &found, &why)) << "a file it cannot load";
  std::ifstream demo(std::string(CYC_BINARY_DIR) + "/demo/demo.nes", std::ios::binary);
  std::ofstream(game, std::ios::trunc) << demo.rdbuf();
  std::remove(own.c_str());
  std::ofstream(dir + "/rom.cfg") << game << "\n";
  EXPECT_FALSE(cyc_launcher_remembered_game(config.c_str(), &found, &why)) << "the game program's file";
  std::ofstream(own) << game << "\n";
  ASSERT_TRUE(cyc_launcher_remembered_game(config.c_str(), &found, &why));
  EXPECT_EQ(found, game);
  std::remove(game.c_str());
  // One that went away is named, with why it is not taken.
  EXPECT_FALSE(cyc_launcher_remembered_game(config.c_str(), &found, &why)) << "the file went away";
  EXPECT_EQ(found, game);
  EXPECT_EQ(why, "No such file or directory");
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The program's own check of a file: what the driver refuses to load, the
// launcher does not call playable, and it says why in the driver's words.
TEST_F(Handoff, GameCheckGivesTheDriversReasons) {
  const LauncherDescriptor* d = nullptr;
  visit = [&](LauncherSettings*, const LauncherDescriptor* descriptor, char*, size_t) {
    d = descriptor;
    return 1;
  };
  run();
  ASSERT_TRUE(d && d->game_check);
  struct Row {
    std::string bytes;
    int refused;
    const char* why;
  } rows[] = {
      {"plain text, no cartridge at all", 1, "not an iNES, NES 2.0 or disk image"},
      {std::string("NES\x1a\x01\x00\x00\x00", 8) + std::string(8, '\0') + std::string(16383, '\0'), 1,
       "it is 1 byte shorter than its iNES header says (a 16-byte header and PRG ROM 16 KiB make 16400 bytes)"},
      {std::string("NES\x1a\x01\x00\xF0\xF0", 8) + std::string(8, '\0') + std::string(16384, '\0'), 1,
       "mapper 255 is not supported"},
      {std::string("NES\x1a\x01\x00\x00\x00", 8) + std::string(8, '\0') + std::string(16384, '\0'), 0, ""},
      // A board the loader refuses by a field of its header, named as the driver names it.
      {std::string("NES\x1a\x01\x01\x00\x08\x10", 9) + std::string(7, '\0') + std::string(16384 + 8192, '\0'), 1,
       "its cartridge (mapper 0, as its header describes it) is not supported: submapper 1 (only 0)"},
      {std::string("FDS\x1a", 4) + std::string(12, '\0'), 1,
       "recognised as a disk image, but it has no whole side (its fwNES header says 0 sides)"},
      {std::string("\x01*NINTENDO-HVC*") + std::string(65000, '\0'), 1,
       "recognised as a disk image, but it has no whole side (65015 bytes; a side has 65500)"},
  };
  for (const Row& r : rows) {
    char why[256] = "unchanged";
    const int refused = d->game_check(d->game_check_user_data, "/games/x.nes",
                                      reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), why,
                                      sizeof why);
    EXPECT_EQ(refused, r.refused) << r.bytes.substr(0, 8);
    EXPECT_STREQ(why, r.why);
  }

  // In the launcher: not playable, not remembered, the reason shown.
  char tmpl[] = "/tmp/cyc_game_check_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string game = dir + "/broken.nes";
  std::ofstream(game) << std::string("NES\x1a\x01\x00\x00\x00", 8) + std::string(8, '\0') + std::string(16383, '\0');
  game_ = game.c_str();
  visit = [&](LauncherSettings* settings, const LauncherDescriptor* descriptor, char*, size_t) {
    auto model = std::make_unique<LauncherModel>();
    LauncherDescriptor copy = *descriptor;
    vog_model_init(model.get(), settings, &copy, game.c_str());
    EXPECT_EQ(model->file.verdict, LAUNCHER_VERDICT_NOT_RECOGNIZED);
    EXPECT_STREQ(model->file.message,
                 "This file does not start: it is 1 byte shorter than its iNES header says (a 16-byte header and PRG "
                 "ROM 16 KiB make 16400 bytes).");
    EXPECT_FALSE(vog_file_ready_to_play(model.get()));
    return 1;
  };
  run();
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(Handoff, BiosCheck) {
  LauncherBiosCheck r;
  EXPECT_EQ(cyc_launcher_bios_check(nullptr, "", "", &r), 0);
  CycFdsBiosSources sources{};
  // A cartridge game of a program without a BIOS CRC needs no BIOS at all.
  EXPECT_EQ(cyc_launcher_bios_check(&sources, "/nonexistent/bios.rom", "game.nes", &r), 1);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.not_required, 1);
  // A disk image (recognised by its contents): the selection decides;
  // --fds-bios names its source.
  const std::string disk = ::testing::TempDir() + "handoff_game.fds";
  std::string side(65500, '\0');
  side.replace(0, 15, "\x01*NINTENDO-HVC*");
  std::ofstream(disk, std::ios::binary) << side;
  sources.cli_path = "/bios/cli.rom";
  EXPECT_EQ(cyc_launcher_bios_check(&sources, nullptr, disk.c_str(), &r), 1);
  std::remove(disk.c_str());
  EXPECT_EQ(r.not_required, 0);
  EXPECT_EQ(std::string(r.message),
            "Cannot read the FDS BIOS /bios/cli.rom (--fds-bios, this run): No such file or directory.");
  EXPECT_TRUE(cyc_console_is_nes("NeS"));
  EXPECT_FALSE(cyc_console_is_nes("nes2"));
}

// A BIOS that cannot be read, or is not the BIOS, is told in the launcher as
// the driver tells it: the path, where it was named and why; "No FDS BIOS
// selected" only when none is. A line longer than the record keeps where and
// why, and the path's end.
TEST_F(Handoff, UnusableBiosIsToldWithWhereAndWhy) {
  char tmpl[] = "/tmp/cyc_handoff_bios_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string disk = dir + "/quest.fds", folder = dir + "/bios", picked = dir + "/picked";
  std::string side(65500, '\0');
  side.replace(0, 15, "\x01*NINTENDO-HVC*");
  std::ofstream(disk, std::ios::binary) << side;
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(picked.c_str(), 0700), 0);
  const std::string fifo = dir + "/bios.fifo";  // never waited on
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string deep = dir + "/" + std::string(200, 'd') + "/disksys.rom";
  // Files that are not the BIOS: too short, and too large to be read at all.
  const std::string wrong = dir + "/wrong.rom", huge = dir + "/huge.rom";
  std::ofstream(wrong, std::ios::binary) << std::string(16, '\0');
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, 2 << 20);
  const std::string wrong_found = " is not the FDS BIOS: 16 bytes, CRC32 ECBB4B55; expected 8192 bytes, CRC32 5E607DCF.";
  const std::string settings_path = dir + "/config.ini";
  game_ = disk.c_str();
  const struct {
    const char* what;
    std::string config_bios, cli, pick;
    std::string message;  // the whole message; for a long one, its start and end
    std::string tail;
  } rows[] = {
      {"[FDS] Bios names a folder", folder, "", "",
       "Cannot read the FDS BIOS " + folder + " ([FDS] Bios in " + settings_path + "): is a directory.", ""},
      {"[FDS] Bios names a missing file", dir + "/gone.rom", "", "",
       "Cannot read the FDS BIOS " + dir + "/gone.rom ([FDS] Bios in " + settings_path +
           "): No such file or directory.",
       ""},
      {"[FDS] Bios names a FIFO", fifo, "", "",
       "Cannot read the FDS BIOS " + fifo + " ([FDS] Bios in " + settings_path + "): is a FIFO.", ""},
      {"no BIOS named", "", "", "", "No FDS BIOS selected", ""},
      {"a folder picked in the launcher", "", "", picked,
       "Cannot read the FDS BIOS " + picked + " (chosen in the launcher): is a directory.", ""},
      {"--fds-bios names a missing file", "", dir + "/cli.rom", "",
       "Cannot read the FDS BIOS " + dir + "/cli.rom (--fds-bios, this run): No such file or directory.", ""},
      {"a missing file picked over --fds-bios", "", dir + "/cli.rom", dir + "/none.rom",
       "Cannot read the FDS BIOS " + dir + "/none.rom (chosen in the launcher): No such file or directory.", ""},
      {"a path too long for the record", deep, "", "", "Cannot read the FDS BIOS \xE2\x80\xA6",
       "/disksys.rom ([FDS] Bios in config.ini): No such file or directory."},
      {"[FDS] Bios names another file", wrong, "", "",
       wrong + " ([FDS] Bios in config.ini)" + wrong_found, ""},
      {"another file picked in the launcher", "", "", wrong, wrong + " (chosen in the launcher)" + wrong_found, ""},
      {"another file picked over --fds-bios", "", dir + "/cli.rom", wrong,
       wrong + " (chosen in the launcher)" + wrong_found, ""},
      {"--fds-bios names another file", "", wrong, "", wrong + " (--fds-bios, this run)" + wrong_found, ""},
      {"[FDS] Bios names a file too large to read", huge, "", "",
       huge + " ([FDS] Bios in config.ini) is not the FDS BIOS: 2097152 bytes, too large to be read; expected "
              "8192 bytes, CRC32 5E607DCF.",
       ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::snprintf(settings_.fds_bios, sizeof settings_.fds_bios, "%s", r.config_bios.c_str());
    std::string shown, shown_file;
    bool ok = true, rejected = false;
    visit = [&](LauncherSettings* settings, const LauncherDescriptor* descriptor, char*, size_t) {
      auto model = std::make_unique<LauncherModel>();
      LauncherDescriptor copy = *descriptor;
      vog_model_init(model.get(), settings, &copy, disk.c_str());
      if (!r.pick.empty()) vog_bios_select(model.get(), r.pick.c_str());
      shown = model->bios_message;
      shown_file = vog_bios_shown_path(model.get());
      ok = model->bios_ok;
      rejected = model->bios_rejected;
      return 1;
    };
    run(true, settings_path.c_str(), r.cli.empty() ? nullptr : r.cli.c_str());
    EXPECT_FALSE(ok);
    EXPECT_EQ(rejected, !r.pick.empty());
    // The page's BIOS row shows the file the message names, never "Not selected" beside it; after a
    // refused pick, what is chosen (a refused file is never shown as the BIOS).
    EXPECT_EQ(shown_file, !r.cli.empty() ? r.cli : r.config_bios);
    if (r.tail.empty()) {
      EXPECT_EQ(shown, r.message);
    } else {
      EXPECT_LE(shown.size(), sizeof(LauncherBiosCheck::message) - 1);
      EXPECT_EQ(shown.compare(0, r.message.size(), r.message), 0) << shown;
      ASSERT_GE(shown.size(), r.tail.size());
      EXPECT_EQ(shown.substr(shown.size() - r.tail.size()), r.tail) << shown;
    }
  }
  settings_.fds_bios[0] = 0;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The start-up preparation decides the BIOS need from the game file too: a
// disk image under a program that declares no BIOS is still a disk game to
// the launcher (its console, file types, filter and the disk shortcut row).
TEST_F(Handoff, PreparationTreatsADiskImageAsNeedingTheBios) {
  const std::string dir = ::testing::TempDir() + "handoff_prepare";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  const std::string disk = dir + "/quest.fds", cart = dir + "/quest.nes";
  std::string side(65500, '\0');
  side.replace(0, 15, "\x01*NINTENDO-HVC*");
  std::ofstream(disk, std::ios::binary) << side;
  std::ofstream(cart, std::ios::binary) << std::string("NES\x1A\x02\x01", 6) << std::string(10 + 0x8000 + 0x2000, '\0');
  cyc_win_parse_option("--config", (dir + "/config.ini").c_str());
  const char* saved = std::getenv("BRASSLYRE_NO_LAUNCHER");
  const std::string saved_value = saved ? saved : "";
  unsetenv("BRASSLYRE_NO_LAUNCHER");
  struct Seen {
    std::string console, noun, type_label, first_row;
    std::vector<std::string> filters;
  };
  auto prepare = [&](const std::string& game) {
    Seen seen;
    visit = [&](LauncherSettings*, const LauncherDescriptor* d, char*, size_t) {
      seen.console = d->console_name ? d->console_name : "";
      seen.noun = d->file_noun ? d->file_noun : "";
      seen.type_label = d->game_file_type_label ? d->game_file_type_label : "";
      for (int32_t i = 0; i < d->game_file_filter_count; ++i) seen.filters.push_back(d->game_file_filters[i]);
      seen.first_row = d->hotkey_rows[0];
      return 1;
    };
    // Each run starts with no files claimed, as the driver's does.
    cyc_fileset_clear();
    const char* path = game.c_str();
    EXPECT_EQ(cyc_win_prepare_session(&path, nullptr), 1) << "the double quits";
    return seen;
  };
  const Seen d = prepare(disk);
  EXPECT_EQ(d.console, "FAMICOM DISK SYSTEM");
  EXPECT_EQ(d.noun, "Disk");
  EXPECT_EQ(d.type_label, "Famicom Disk System image (.fds, .qd)");
  EXPECT_EQ(d.filters, (std::vector<std::string>{"*.fds", "*.qd"}));
  EXPECT_EQ(d.first_row, "Disk (show / swap side)");
  const Seen c = prepare(cart);
  EXPECT_EQ(c.console, "NINTENDO ENTERTAINMENT SYSTEM");
  EXPECT_EQ(c.first_row, "Menu");
  if (saved) setenv("BRASSLYRE_NO_LAUNCHER", saved_value.c_str(), 1);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// BRASSLYRE_NO_LAUNCHER skips the launcher when it is not empty and does not
// start with "0"; the off words (any case) show it too, never refused.
TEST_F(Handoff, TheSkipSwitchSkipsForAnyValueButZeroAndTheOffWords) {
  const std::string dir = ::testing::TempDir() + "handoff_switch";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  const std::string cart = dir + "/quest.nes";
  std::ofstream(cart, std::ios::binary) << std::string("NES\x1A\x02\x01", 6) << std::string(10 + 0x8000 + 0x2000, '\0');
  cyc_win_parse_option("--config", (dir + "/config.ini").c_str());
  const char* saved = std::getenv("BRASSLYRE_NO_LAUNCHER");
  const std::string saved_value = saved ? saved : "";
  const struct {
    const char* value;
    bool shown;
  } rows[] = {{"", true},   {"0", true},   {"0x", true},   {"false", true}, {"OFF", true}, {"No", true},
              {"1", false}, {"2", false},  {"on", false},  {"TRUE", false}, {"yes", false}, {"maybe", false}};
  for (const auto& r : rows) {
    setenv("BRASSLYRE_NO_LAUNCHER", r.value, 1);
    int visits = 0;
    visit = [&](LauncherSettings*, const LauncherDescriptor*, char*, size_t) {
      ++visits;
      return 1;
    };
    cyc_fileset_clear();
    const char* path = cart.c_str();
    EXPECT_EQ(cyc_win_prepare_session(&path, nullptr), r.shown ? 1 : 0) << r.value;
    EXPECT_EQ(visits, r.shown ? 1 : 0) << r.value;
  }
  if (saved) setenv("BRASSLYRE_NO_LAUNCHER", saved_value.c_str(), 1);
  else unsetenv("BRASSLYRE_NO_LAUNCHER");
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

// Where the documentation sends a player from one page to another, this game's
// launcher has it: the game menu's Controls rows ("Change bindings in the
// launcher's Controls page.") mean the HOST SHORTCUTS list that PLAYER 1 ->
// "Configure" opens on the dashboard (the settings page has no shortcut
// list), and the rewind panel's "Enable it in the launcher's settings." finds
// Rewind on the settings page. Each page is drawn from the descriptor this
// program hands the launcher.
TEST_F(Handoff, ThePagesTheManualPointsToHoldWhatItSays) {
  PageTestFolder folder;
  LauncherTheme theme;
  folder.enter("cyc_handoff_pages", &theme);
  Frames frames;
  frames.theme = theme;
  std::string controller, settings;
  bool configured = false;
  // A page's text from its top to its end: every region that scrolls,
  // scrolled down a frame at a time.
  auto page_end = [&](LauncherModel* m, int view) {
    std::string seen;
    for (int pass = 0; pass < 4; ++pass) {
      seen += frames.text(m, view) + "\n";
      for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && w->ScrollMax.y > 0.f) ImGui::SetScrollY(w, w->ScrollMax.y);
    }
    return seen;
  };
  visit = [&](LauncherSettings* b, const LauncherDescriptor* d, char*, size_t) {
    auto model = std::make_unique<LauncherModel>();
    vog_model_init(model.get(), b, d, (folder.dir / "game.nes").c_str());
    LauncherModel* m = model.get();
    frames.draw(m, LAUNCHER_VIEW_DASHBOARD);
    EXPECT_TRUE(frames.click(m, LAUNCHER_VIEW_DASHBOARD, "PLAYER 1")) << drawn_text();
    frames.draw(m, LAUNCHER_VIEW_DASHBOARD);
    // The button's own click, in frames that leave the view to the page.
    EXPECT_TRUE(click_drawn(
        [&](ImVec2 at, int held) {
          drawn_text_mouse(at, held);
          ImGui::NewFrame();
          draw_launcher_frame(m, theme, 2000);
          ImGui::Render();
        },
        "Configure"))
        << drawn_text();
    configured = m->view == LAUNCHER_VIEW_CONTROLLER;
    controller = page_end(m, LAUNCHER_VIEW_CONTROLLER);
    settings = page_end(m, LAUNCHER_VIEW_SETTINGS);
    return 1;
  };
  run();
  // The launcher's pages are described in docs/launcher.md, the menu's rows in docs/game-window.md.
  const std::string words = cyc_doc_words("docs/launcher.md") + " " + cyc_doc_words("docs/game-window.md");
  folder.leave();
  // "the settings page (display, audio and, for disk images, the BIOS)"
  for (const char* heading : {"DISPLAY", "AUDIO"}) EXPECT_TRUE(drew(settings, heading)) << heading << "\n" << settings;
  EXPECT_NE(words.find("the settings page (display, audio and, for disk images, the BIOS)"), std::string::npos);
  EXPECT_TRUE(configured) << "Configure opens the controller page";
  EXPECT_TRUE(drew(controller, "HOST SHORTCUTS")) << controller;
  for (const char* row : {"Menu", "Fast-forward (hold)", "Save-state menu", "Rewind"})
    EXPECT_TRUE(drew(controller, row)) << row << "\n" << controller;
  EXPECT_FALSE(drew(settings, "HOTKEYS")) << settings;
  EXPECT_TRUE(drew(settings, "Rewind")) << settings;
  const std::string sentence =
      "Each row's note, \"Change bindings in the launcher's Controls page.\", means the HOST SHORTCUTS list of the "
      "launcher's controller page, which PLAYER 1 then \"Configure\" opens on its dashboard.";
  EXPECT_NE(words.find(sentence), std::string::npos) << sentence;
  EXPECT_NE(words.find("\"Configure\" opens the controller page"), std::string::npos);
}
