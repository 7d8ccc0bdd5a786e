// Building the model: profiles, clamps, settings normalisation, the file
// search order, and netplay staying off without a provider.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "lmodel_fixture.h"

namespace {

class ModelInit : public ScratchDir {};

TEST_F(ModelInit, WithoutDescriptorGivesDefaults) {
  auto m = new_model();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  EXPECT_STREQ(m->game_title, "Unknown Game");
  EXPECT_STREQ(m->file_noun, "ROM");
  ASSERT_NE(m->profile, nullptr);
  EXPECT_STREQ(m->profile->id, "snes");
  EXPECT_EQ(m->default_player_row, -1);
  EXPECT_EQ(m->settings.rewind_buffer, 50);
  EXPECT_EQ(m->settings.rewind_interval, 15);
  EXPECT_FALSE(m->file.selected);
  EXPECT_STREQ(m->file.file_name, "(none)");
  EXPECT_FALSE(m->netplay_available);
  EXPECT_FALSE(m->netplay_mode);
  EXPECT_EQ(m->disc_current, -1);
  EXPECT_EQ(m->job_progress, -1.0f);
  EXPECT_STREQ(m->key_labels[0][0], "Up");
  EXPECT_STREQ(m->key_labels[0][11], "RShift");
  EXPECT_STREQ(m->key_labels[1][0], "(unbound)");
}

struct ProfileCase {
  const char* console_name;
  int32_t max_players;
  const char* profile;
  int32_t limit;
};

TEST_F(ModelInit, ProfileAndPlayerLimit) {
  const ProfileCase kCases[] = {
      {"NINTENDO ENTERTAINMENT SYSTEM", 0, "nes", 2},
      {"NINTENDO ENTERTAINMENT SYSTEM", 12, "nes", 4},
      {"famicom disk system", 2, "nes", 2},
      {"PlayStation", 8, "psx", 8},
      {"GAME BOY", 4, "gb", 1},
      {"GAME BOY COLOR", 4, "gbc", 1},
      {"Genesis", 3, "genesis", 3},
      {"MASTER SYSTEM", 8, "smsgg", 2},
      {"NINTENDO", -5, "nes", 1},
      {"", 2, "snes", 2},
      {nullptr, 2, "snes", 2},
  };
  for (const ProfileCase& c : kCases) {
    SCOPED_TRACE(c.console_name ? c.console_name : "(null)");
    LauncherDescriptor d{};
    d.console_name = c.console_name;
    d.max_players = c.max_players;
    auto m = new_model();
    vog_model_init(m.get(), nullptr, &d, nullptr);
    EXPECT_STREQ(m->profile->id, c.profile);
    EXPECT_EQ(m->player_limit, c.limit);
  }
  // No name but a disc-console feature: the disc profile.
  LauncherDescriptor d{};
  d.uses_bios = 1;
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_STREQ(m->profile->id, "psx");
}

struct SettingsCase {
  int32_t rewind_buffer, rewind_interval;
  int32_t want_buffer, want_interval;
};

// A value off the launcher's steps is the one in effect and is kept; only no
// value (0 or less) takes the default.
TEST_F(ModelInit, RewindNormalisation) {
  const SettingsCase kCases[] = {
      {100, 30, 100, 30}, {75, 0, 75, 15}, {200, 20, 200, 20}, {240, 2, 240, 2}, {50, 1, 50, 1}, {-4, -1, 50, 15},
  };
  for (const SettingsCase& c : kCases) {
    LauncherSettings s{};
    s.rewind_buffer = c.rewind_buffer;
    s.rewind_interval = c.rewind_interval;
    auto m = new_model();
    vog_model_init(m.get(), &s, nullptr, nullptr);
    EXPECT_EQ(m->settings.rewind_buffer, c.want_buffer) << c.rewind_buffer;
    EXPECT_EQ(m->settings.rewind_interval, c.want_interval) << c.rewind_interval;
  }
}

TEST_F(ModelInit, DescriptorClampsAndDiscSet) {
  LauncherDiscEntry discs[] = {{0, nullptr, "a.cue"}, {0, nullptr, "b.cue"}, {0, nullptr, ""}, {0, nullptr, "d.cue"}};
  LauncherDescriptor d{};
  d.console_name = "PLAYSTATION";
  d.discs = discs;
  d.disc_count = 4;
  d.hotkey_count = 12;
  d.default_player_row = 3;
  d.ff_speed_min = -1;
  d.ff_speed_max = 1;
  d.ff_speed_unit = 5000;
  d.pak_count = 9;
  d.fixed_controller_type = 7;
  LauncherSettings s{};
  s.disc_number = 5;
  s.fast_forward_speed = 40;
  s.fast_forward_toggle = 9;
  auto m = new_model();
  vog_model_init(m.get(), &s, &d, nullptr);
  EXPECT_EQ(m->disc_count, 2);
  EXPECT_EQ(m->disc_current, 1);
  EXPECT_EQ(m->hotkey_count, 8);
  EXPECT_EQ(m->default_player_row, 2);
  EXPECT_EQ(m->ff_speed_min, 2);
  EXPECT_EQ(m->ff_speed_max, 2);
  EXPECT_EQ(m->ff_speed_unit, 1);
  EXPECT_EQ(m->pak_count, 4);
  EXPECT_EQ(m->fixed_controller_type, 2);
  EXPECT_EQ(m->settings.fast_forward_speed, 2);
  EXPECT_EQ(m->settings.fast_forward_toggle, 1);
  s.disc_number = 0;
  vog_model_init(m.get(), &s, &d, nullptr);
  EXPECT_EQ(m->disc_current, 0);
}

// The initial path (the game the command line names) is the selection; then
// the host's selection file, then rom.cfg, then disc.cfg; a selection naming a
// deleted file is skipped.
TEST_F(ModelInit, GameFileSearchOrder) {
  std::string a = write("a.nes", "AAAA"), b = write("b.nes", "BBBB"), c = write("c.nes", "CCCC");
  write("host.cfg", path("gone.nes") + "\n");
  write("rom.cfg", b + "\r\n");
  write("disc.cfg", c + "\n");
  LauncherDescriptor d{};
  d.selection_file_name = "host.cfg";
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, a.c_str());
  EXPECT_EQ(std::string(m->file.path), a);
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(std::string(m->file.path), b);
  std::remove("rom.cfg");
  vog_model_init(m.get(), nullptr, &d, "");
  EXPECT_EQ(std::string(m->file.path), c);
  // A named game that cannot be read stays the selection, never a remembered
  // one in its place: missing, a FIFO, a folder.
  ASSERT_EQ(mkfifo(path("pipe.nes").c_str(), 0600), 0);
  std::filesystem::create_directory(path("folder.nes"));
  for (const char* name : {"missing.nes", "pipe.nes", "folder.nes"}) {
    SCOPED_TRACE(name);
    vog_model_init(m.get(), nullptr, &d, path(name).c_str());
    EXPECT_EQ(std::string(m->file.path), path(name));
    EXPECT_EQ(m->file.verdict, LAUNCHER_VERDICT_UNREADABLE);
  }
  std::remove("disc.cfg");

  // A fixed game file reads no selection file.
  write("rom.cfg", b + "\n");
  d.fixed_game_file = 1;
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_FALSE(m->file.selected);
  EXPECT_EQ(m->file.verdict, LAUNCHER_VERDICT_NONE);
  // The host's file is identified, and afterwards no other file is.
  vog_model_init(m.get(), nullptr, &d, a.c_str());
  EXPECT_EQ(std::string(m->file.path), a);
  EXPECT_EQ(m->file.verdict, LAUNCHER_VERDICT_NOT_VERIFIED);
  vog_file_identify(m.get(), c.c_str());
  EXPECT_EQ(std::string(m->file.path), a);
}

// A selection file in another folder that shares its name with rom.cfg or
// disc.cfg (the game's rom.cfg beside its config.ini) does not stand for the
// current folder's: that one is still read after it, and left as it is.
TEST_F(ModelInit, CurrentFolderFilesAreReadBesideASelectionFileOfTheSameName) {
  std::string a = write("a.nes", "AAAA"), b = write("b.nes", "BBBB"), c = write("c.nes", "CCCC");
  std::filesystem::create_directory(path("settings"));
  for (const char* name : {"rom.cfg", "ROM.CFG", "disc.cfg"}) {
    SCOPED_TRACE(name);
    const std::string selection = path("settings/") + name;
    LauncherDescriptor d{};
    d.selection_file_name = selection.c_str();
    auto m = new_model();
    // The selection file first, then rom.cfg, then disc.cfg here.
    write("rom.cfg", b + "\n");
    write("disc.cfg", c + "\n");
    write(std::string("settings/") + name, a + "\n");
    vog_model_init(m.get(), nullptr, &d, nullptr);
    EXPECT_EQ(std::string(m->file.path), a);
    std::remove(selection.c_str());
    vog_model_init(m.get(), nullptr, &d, nullptr);
    EXPECT_EQ(std::string(m->file.path), b);
    std::remove("rom.cfg");
    vog_model_init(m.get(), nullptr, &d, nullptr);
    EXPECT_EQ(std::string(m->file.path), c);
    EXPECT_EQ(read(path("disc.cfg")), c + "\n");
    std::remove("disc.cfg");
  }
  // A bare rom.cfg is the current folder's own, read once.
  write("rom.cfg", b + "\n");
  LauncherDescriptor d{};
  d.selection_file_name = "rom.cfg";
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(std::string(m->file.path), b);
}

TEST_F(ModelInit, ShortcutDefaultsFillUnsetRows) {
  LauncherDescriptor d{};
  d.hotkey_count = 2;
  for (int i = 0; i < 8; ++i) {
    d.default_hotkey_keys[i] = 10 + i;
    d.default_hotkey_pads[i] = 20 + i;
  }
  LauncherSettings s{};
  s.hotkey_key[0] = 99;
  s.hotkey_key[2] = 0;
  auto m = new_model();
  vog_model_init(m.get(), &s, &d, nullptr);
  EXPECT_EQ(m->settings.hotkey_key[0], 99);
  EXPECT_EQ(m->settings.hotkey_pad[0], 20);
  EXPECT_EQ(m->settings.hotkey_key[1], 11);
  EXPECT_EQ(m->settings.hotkey_key[2], 0);  // beyond the host's row count
}

TEST_F(ModelInit, FinishCopiesSettingsBack) {
  LauncherSettings s{};
  s.volume = 40;
  auto m = new_model();
  vog_model_init(m.get(), &s, nullptr, nullptr);
  m->settings.volume = 70;
  LauncherSettings out{};
  vog_model_finish(m.get(), &out);
  EXPECT_EQ(out.volume, 70);
  EXPECT_EQ(out.rewind_interval, 15);
}

}  // namespace
