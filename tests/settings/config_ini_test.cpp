// config.ini: the writer's exact layout, round trips of every field, the
// reader's tolerance and messages, and writes that fail without losing the file.
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

#include "frontend/config_ini.h"
#include "frontend/game_hooks.h"
#include "frontend/game_settings.h"
#include "runtime/state/state.h"
#include "settings_fixture.h"
#include "support/stream_text.h"
#include "support/testroms.h"
#include "support/process_state_guard.h"

namespace {

const char kDefaultFile[] =
    "# Brasslyre cycle-backend settings: the launcher, the in-game menu and the\n"
    "# window write this file. Keys are SDL key and controller names.\n"
    "[Display]\nWindowScale = 3\nFullscreen = 0\nIntegerScale = 1\nLinearFilter = 0\nVSync = 0\n"
    "HdPackEnabled = 1\nHdPackDir = \n"
    "[Audio]\nEnabled = 1\nVolume = 100\nSynthesis = legacy\n"
    "[Input]\nPlayer1Source = 1\nPlayer1Device = \nPlayer1Deadzone = 30\n"
    "Player2Source = 2\nPlayer2Device = \nPlayer2Deadzone = 30\n"
    "[Launcher]\nSkipLauncher = 0\n"
    "[Rewind]\nEnabled = 1\nDepth = 100\nInterval = 4\n"
    "[Netplay]\nPlayerName = \n"
    "[Zapper]\nMouse = 1\nCrosshair = 1\n"
    "[FDS]\n# on, off, or default (the game's own setting)\nAutoSwap = default\nFastLoad = default\n"
    "# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\nBios = \n"
    "[Keyboard.Player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\n"
    "right = Right\nl = None\nr = None\n"
    "[Gamepad.Player1]\na = a\nb = x\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\nl = none\nr = none\n"
    "[Keyboard.Player2]\na = None\nb = None\nselect = None\nstart = None\nup = None\ndown = None\nleft = None\n"
    "right = None\nl = None\nr = None\n"
    "[Gamepad.Player2]\na = a\nb = x\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\nl = none\nr = none\n"
    "[Keyboard.Shortcuts]\ndisk = D\nmenu = Escape\nfast_forward = Tab\nscreenshot = F12\nfullscreen = F11\n"
    "state_menu = F7\nrewind = F8\n"
    "[Gamepad.Shortcuts]\ndisk = leftshoulder\nmenu = rightshoulder\nfast_forward = righttrigger+\n"
    "screenshot = none\nfullscreen = none\nstate_menu = back+leftstick\nrewind = back+rightstick\n"
    "[Game]\nViewMode = 0\n";

CycSettings defaults() {
  CycSettings s;
  default_settings(&s);
  return s;
}

bool same(const CycSettings& a, const CycSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// A file read back sets the Zapper keys-seen bits, which are never written.
bool same_but_keys_seen(CycSettings a, const CycSettings& b) {
  EXPECT_EQ(a.zapper_keys_seen, CYC_ZAPPER_SEEN_MOUSE | CYC_ZAPPER_SEEN_CROSSHAIR);
  a.zapper_keys_seen = b.zapper_keys_seen;
  return same(a, b);
}

// A game module's [Game] keys, as the hook table would hand them on.
struct GameKeys {
  std::vector<std::pair<std::string, std::string>> read;
  static bool read_key(void* user, const char* key, const char* value) {
    static_cast<GameKeys*>(user)->read.emplace_back(key, value);
    return std::strcmp(value, "two") != 0;  // the module's own refusal
  }
  static void write_keys(void*, FILE* out) { std::fputs("OverscanTop = 8\nSmoothCamera = 2\n", out); }
};

class ConfigIni : public TempFolder {
 protected:
  // Reads text as a config.ini over the defaults; returns the error lines.
  std::string read_text(const std::string& text, CycSettings* s, const CycGameKeyHandler* game = nullptr) {
    write_file(path("config.ini"), text);
    default_settings(s);
    bool ok = false;
    std::string errors = cyc_stream_text([&](FILE* f) { ok = read_settings_file(s, path("config.ini").c_str(), f, game); });
    EXPECT_TRUE(ok);
    return errors;
  }
  std::string report(int line, const char* key, const char* value) {
    return path("config.ini") + ":" + std::to_string(line) + ": cannot read " + key + " = " + value +
           " (kept the default)\n";
  }
};

TEST_F(ConfigIni, DefaultsWriteTheFixedLayoutAndReadBackIdentically) {
  const CycSettings s = defaults();
  ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
  EXPECT_EQ(read_file(path("config.ini")), kDefaultFile);

  CycSettings back;
  default_settings(&back);
  back.window_scale = 7;  // proves the reader sets what the file says
  ASSERT_TRUE(read_settings_file(&back, path("config.ini").c_str(), stderr, nullptr));
  EXPECT_TRUE(same_but_keys_seen(back, s));
  ASSERT_TRUE(write_settings_file(&back, path("again.ini").c_str(), nullptr));
  EXPECT_EQ(read_file(path("again.ini")), kDefaultFile);
  EXPECT_EQ(entries().size(), 2u);  // no temporary file left behind
}

TEST_F(ConfigIni, EveryFieldRoundTrips) {
  const std::string long_path = "/media/games/" + std::string(400, 'p') + "/disksys.rom";
  const struct {
    const char* field;
    std::function<void(CycSettings&)> change;
  } cases[] = {
      {"window_scale", [](CycSettings& s) { s.window_scale = 8; }},
      {"fullscreen", [](CycSettings& s) { s.fullscreen = 2; }},
      {"integer_scale", [](CycSettings& s) { s.integer_scale = 0; }},
      {"linear_filter", [](CycSettings& s) { s.linear_filter = 1; }},
      {"vsync", [](CycSettings& s) { s.vsync = 1; }},
      {"audio_enabled", [](CycSettings& s) { s.audio_enabled = 0; }},
      {"volume", [](CycSettings& s) { s.volume = 0; }},
      {"skip_launcher", [](CycSettings& s) { s.skip_launcher = 1; }},
      {"rewind_enabled", [](CycSettings& s) { s.rewind_enabled = 0; }},
      {"rewind_depth", [](CycSettings& s) { s.rewind_depth = 240; }},
      {"rewind_interval", [](CycSettings& s) { s.rewind_interval = 1; }},
      {"player_name", [](CycSettings& s) { std::strcpy(s.player_name, "Ember = the second; #1"); }},
      {"view_mode", [](CycSettings& s) { s.view_mode = 2; }},
      {"zapper_mouse", [](CycSettings& s) { s.zapper_mouse = 0; }},
      {"zapper_crosshair", [](CycSettings& s) { s.zapper_crosshair = 0; }},
      {"hd_pack_enabled", [](CycSettings& s) { s.hd_pack_enabled = 0; }},
      {"hd_pack_dir", [&](CycSettings& s) { std::snprintf(s.hd_pack_dir, sizeof s.hd_pack_dir, "%s", long_path.c_str()); }},
      {"fds_auto_swap on", [](CycSettings& s) { s.fds_auto_swap = 1; }},
      {"fds_auto_swap off", [](CycSettings& s) { s.fds_auto_swap = 0; }},
      {"fds_fast_load", [](CycSettings& s) { s.fds_fast_load = 0; }},
      {"fds_bios", [&](CycSettings& s) { std::snprintf(s.fds_bios, sizeof s.fds_bios, "%s", long_path.c_str()); }},
      {"source", [](CycSettings& s) { s.bindings.source[0] = 0, s.bindings.source[1] = 1; }},
      {"device", [](CycSettings& s) { std::strcpy(s.bindings.device[1], "030000005e0400008e02000014010000"); }},
      {"deadzone", [](CycSettings& s) { s.bindings.deadzone[0] = 0, s.bindings.deadzone[1] = 100; }},
      {"player keys", [](CycSettings& s) { s.bindings.buttons[1][3].key = 44 /* Space */; }},
      {"player pads", [](CycSettings& s) { s.bindings.buttons[0][0].pad = 1000 + 0x1FFFFF; /* every button */ }},
      {"axis pad", [](CycSettings& s) { s.bindings.buttons[1][6].pad = 100; /* leftx- */ }},
      {"game buttons", [](CycSettings& s) { s.bindings.game_buttons[1] = {20, 110, 21, 109}; }},
      {"shortcuts", [](CycSettings& s) { s.bindings.shortcuts[3] = {0, 1065}; }},
      {"game_profile", [](CycSettings& s) { std::strcpy(s.game_profile, "cinderfist"); }},
      {"synthesis", [](CycSettings& s) { s.synthesis = 1; }},
  };
  CycSettings all = defaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    CycSettings s = defaults();
    c.change(s);
    c.change(all);
    ASSERT_FALSE(same(s, defaults()));
    ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
    CycSettings back = defaults();
    ASSERT_TRUE(read_settings_file(&back, path("config.ini").c_str(), stderr, nullptr));
    EXPECT_TRUE(same_but_keys_seen(back, s));
  }
  ASSERT_TRUE(write_settings_file(&all, path("config.ini").c_str(), nullptr));
  const std::string first = read_file(path("config.ini"));
  CycSettings back = defaults();
  ASSERT_TRUE(read_settings_file(&back, path("config.ini").c_str(), stderr, nullptr));
  EXPECT_TRUE(same_but_keys_seen(back, all));
  ASSERT_TRUE(write_settings_file(&back, path("config.ini").c_str(), nullptr));
  EXPECT_EQ(read_file(path("config.ini")), first);
}

TEST_F(ConfigIni, ReaderEdgeCases) {
  // The reader's lines, after "PATH:": a value it cannot read, and what it reads past.
  auto cannot = [](int line, const char* key, const char* value) {
    return std::to_string(line) + ": cannot read " + key + " = " + value + " (kept the default)";
  };
  auto unused = [](int line, const std::string& what) {
    return std::to_string(line) + ": " + what + " (kept as written, not used)";
  };
  const struct {
    const char* name;
    std::string text;
    std::function<void(CycSettings&)> expect;  // applied to the defaults
    std::vector<std::string> reports;
  } cases[] = {
      {"empty file", "", [](CycSettings&) {}, {}},
      {"comments only", "# one\n; two\n\n   \n", [](CycSettings&) {}, {}},
      {"keys and sections ignore case", "[display]\nwindowscale = 20\n", [](CycSettings& s) { s.window_scale = 8; }, {}},
      {"scale clamps up", "[Display]\nWindowScale = 0\n", [](CycSettings& s) { s.window_scale = 1; }, {}},
      {"not a number", "[Display]\n\nWindowScale = 2x\n", [](CycSettings&) {}, {cannot(3, "WindowScale", "2x")}},
      {"ranges",
       "[Audio]\nVolume = -5\n[Rewind]\nDepth = 2\nInterval = 90\n[Display]\nFullscreen = 7\nVSync = -3\n",
       [](CycSettings& s) { s.volume = 0, s.rewind_depth = 4, s.rewind_interval = 60, s.fullscreen = 2, s.vsync = 1; },
       {}},
      {"numbers with sign and blanks", "[Audio]\nVolume =   +50   \nEnabled = 0\n[Rewind]\nDepth = 1 2\n",
       [](CycSettings& s) { s.volume = 50, s.audio_enabled = 0; }, {cannot(5, "Depth", "1 2")}},
      {"numbers beyond 32 bits are not read", "[Display]\nWindowScale = 99999999999\n[Audio]\nVolume = -99999999999\n",
       [](CycSettings&) {}, {cannot(2, "WindowScale", "99999999999"), cannot(4, "Volume", "-99999999999")}},
      {"binding prefixes are case-sensitive",
       "[keyboard.player1]\na = Q\n[Keyboard.Player3]\na = Q\n[Keyboard.player1]\na = Q\n[Keyboard.SHORTCUTS]\ndisk = F1\n",
       [](CycSettings& s) { s.bindings.shortcuts[0].key = 58; },
       {unused(1, "unknown section [keyboard.player1]"), unused(2, "key in an unknown section: a"),
        unused(3, "unknown section [Keyboard.Player3]"), unused(4, "key in an unknown section: a"),
        unused(5, "unknown section [Keyboard.player1]"), unused(6, "key in an unknown section: a")}},
      {"binding sections",
       "[Gamepad.Player2]\nA = a+start\nleft = leftx-\nL = y\n[Keyboard.Player2]\nR = space\nstart = nonsense\n"
       "[Gamepad.Shortcuts]\nREWIND = none\nturbo = a\n",
       [](CycSettings& s) {
         s.bindings.buttons[1][0].pad = 1065, s.bindings.buttons[1][6].pad = 100;
         s.bindings.game_buttons[1].l_pad = 4, s.bindings.game_buttons[1].r_key = 44;
         s.bindings.shortcuts[6].pad = 0;
       },
       {cannot(7, "start", "nonsense"), unused(10, "unknown key turbo")}},
      // An unknown key is said once, whatever its value.
      {"zapper words",
       "[Zapper]\nMouse = off\nCrosshair = TRUE\nTrigger = maybe\nTrigger = 1\n",
       [](CycSettings& s) { s.zapper_mouse = 0, s.zapper_crosshair = 1, s.zapper_keys_seen = 3; },
       {unused(4, "unknown key Trigger"), unused(5, "unknown key Trigger")}},
      {"zapper word unread", "[Zapper]\nMouse =\n", [](CycSettings&) {}, {cannot(2, "Mouse", "")}},
      // Of a key given twice the last counts; each line before it is said
      // once and not read (an unreadable one is not said twice).
      {"a key given twice", "[Display]\nWindowScale = 2\nVSync = 0\nWindowScale = 5\n",
       [](CycSettings& s) { s.window_scale = 5, s.vsync = 0; },
       {unused(2, "key given again on line 4: WindowScale")}},
      {"a key given three times, the last unreadable",
       "[Zapper]\nMouse = off\nmouse = x\n[Display]\nVSync = 0\n[zapper]\nMOUSE = maybe\n",
       [](CycSettings& s) { s.vsync = 0; },
       {unused(2, "key given again on line 7: Mouse"), unused(3, "key given again on line 7: mouse"),
        cannot(7, "MOUSE", "maybe")}},
      {"zapper numbers", "[ZAPPER]\ncrosshair = 0\n",
       [](CycSettings& s) { s.zapper_crosshair = 0, s.zapper_keys_seen = CYC_ZAPPER_SEEN_CROSSHAIR; }, {}},
      {"fds words", "[FDS]\nAutoSwap = on\nFastLoad = yes\n[fds]\nfastload = 1\n",
       [](CycSettings& s) { s.fds_auto_swap = 1, s.fds_fast_load = 1; },
       {unused(3, "key given again on line 5: FastLoad")}},
      {"fds words unread", "[FDS]\nAutoSwap =\nFastLoad = yes\n[fds]\nautoswap = DEFAULT\n",
       [](CycSettings& s) { s.fds_auto_swap = -1; },
       {unused(2, "key given again on line 5: AutoSwap"), cannot(3, "FastLoad", "yes")}},
      {"fds off", "[FDS]\nAutoSwap = OFF\nFastLoad = 0\n", [](CycSettings& s) { s.fds_auto_swap = 0, s.fds_fast_load = 0; },
       {}},
      {"synthesis", "[Audio]\nSynthesis = Band-Limited\n", [](CycSettings& s) { s.synthesis = 1; }, {}},
      {"synthesis unread", "[Audio]\nSynthesis =\n[audio]\nSynthesis = sinc\n", [](CycSettings&) {},
       {unused(2, "key given again on line 4: Synthesis"), cannot(4, "Synthesis", "sinc")}},
      {"no equals sign, key before any section, unknown keys and sections: said, and not used",
       "WindowScale = 5\n[Display]\nWindowScale\nWindowScal = 4\n[Video]\nWindowScale = 6\n[Audio]\nVolume = 5\n",
       [](CycSettings& s) { s.volume = 5; },
       {unused(1, "key before the first section: WindowScale"),
        unused(3, "not a section or a key = value line: WindowScale"), unused(4, "unknown key WindowScal"),
        unused(5, "unknown section [Video]"), unused(6, "key in an unknown section: WindowScale")}},
      {"values keep their inner text", "[Display]\n  HdPackDir   =  /packs/a = b ; c  \nVSync = 1\n",
       [](CycSettings& s) { std::strcpy(s.hd_pack_dir, "/packs/a = b ; c"), s.vsync = 1; }, {}},
      // Its keys are no section's: neither the one it names nor the one before
      // it; each is said, as is every line the reader does not use.
      {"a section name left open is said, and its keys",
       "[Audio]\nVolume = 5\n[Display\nVSync = 1\n\nwindowscale = 5\nbig\n[Rewind]\nDepth = 50\n",
       [](CycSettings& s) { s.volume = 5, s.rewind_depth = 50; },
       {unused(3, "not a section or a key = value line: [Display"),
        unused(4, "key under a section line that is not read: VSync"),
        unused(6, "key under a section line that is not read: windowscale"),
        unused(7, "not a section or a key = value line: big")}},
      {"a section name left open first in the file", "[Game\nViewMode = 1\n[Display]\nVSync = 1\n",
       [](CycSettings& s) { s.vsync = 1; },
       {unused(1, "not a section or a key = value line: [Game"),
        unused(2, "key under a section line that is not read: ViewMode")}},
      {"line ends of old Mac editors", "[Display]\rWindowScale = 5\r\r[Audio]\rVolume = x\r",
       [](CycSettings& s) { s.window_scale = 5; }, {cannot(5, "Volume", "x")}},
      {"mixed line ends", "[Display]\r\nWindowScale = 5\n[Audio]\rVolume = 7\r\n",
       [](CycSettings& s) { s.window_scale = 5, s.volume = 7; }, {}},
      // "Player" keeps its letter case; the rest of the key does not.
      {"input keys",
       "[Input]\nGameProfile = cfd\nPlayer1Source = 9\nplayer1Source = 0\nPlayer2DEADZONE = 150\nPlayer2Source = x\n"
       "Player1Device = 0123456789012345678901234567890123456789ABC\nPlayer3Source = 0\nPLAYER1DEADZONE = 50\n",
       [](CycSettings& s) {
         std::strcpy(s.game_profile, "cfd"), s.bindings.source[0] = 2, s.bindings.deadzone[1] = 100;
         std::strcpy(s.bindings.device[0], "012345678901234567890123456789012345678");
       },
       {unused(4, "unknown key player1Source"), cannot(6, "Player2Source", "x"),
        unused(8, "unknown key Player3Source"), unused(9, "unknown key PLAYER1DEADZONE")}},
      {"[Game] keeps only ViewMode without a handler", "[Game]\nViewMode = 9\nOverscanTop = 8\n",
       [](CycSettings& s) { s.view_mode = 2; }, {}},
      {"a long line is one line", "#" + std::string(1500, '#') + "\n[Display]\nWindowScale = x\n",
       [](CycSettings&) {}, {cannot(3, "WindowScale", "x")}},
      // Read in pieces of 1,023 characters, the comment's tail was a key.
      {"the tail of a long comment is no key", "[Display]\n# " + std::string(1021, 'x') + "WindowScale = 7\n",
       [](CycSettings&) {}, {}},
      {"a long value is read whole", "[Netplay]\nPlayerName = " + std::string(1100, ' ') + "Ember\n",
       [](CycSettings& s) { std::strcpy(s.player_name, "Ember"); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycSettings s;
    const std::string errors = read_text(c.text, &s);
    CycSettings want = defaults();
    c.expect(want);
    EXPECT_TRUE(same(s, want));
    std::string reports;
    for (const std::string& r : c.reports) reports += path("config.ini") + ":" + r + "\n";
    EXPECT_EQ(errors, reports);
  }
}

TEST_F(ConfigIni, TextsKeepTheirOwnLimits) {
  // The BIOS is a file the run reads: its path is whole at any length a path may have.
  const std::string dir(600, 'd'), bios = "/roms/" + std::string(594, 'b') + ".rom", name(100, 'n');
  CycSettings s;
  read_text("[Display]\nHdPackDir = " + dir + "\n[FDS]\nBios = " + bios + "\n[Netplay]\nPlayerName = " + name + "\n",
            &s);
  EXPECT_EQ(std::string(s.hd_pack_dir), dir.substr(0, 511));
  EXPECT_EQ(std::string(s.fds_bios), bios);  // far longer than a number's buffer
  EXPECT_EQ(std::string(s.player_name), name.substr(0, 63));
  ASSERT_TRUE(write_settings_file(&s, path("out.ini").c_str(), nullptr));
  EXPECT_NE(read_file(path("out.ini")).find("\nBios = " + bios + "\n"), std::string::npos);
  const std::string longest = "/" + std::string(4094, 'b');
  read_text("[FDS]\nBios = " + longest + "\n", &s);
  EXPECT_EQ(std::string(s.fds_bios), longest);
  // One past what the system takes is said so, never cut into another name.
  const std::string errors = read_text("[FDS]\nBios = " + longest + "b\n", &s);
  EXPECT_EQ(std::string(s.fds_bios), "");
  EXPECT_NE(errors.find(":2: cannot read Bios = /bbb"), std::string::npos) << errors;
  EXPECT_NE(errors.find("(the path is 4,096 characters, 1 more than a path may have (4,095); kept the default)\n"),
            std::string::npos)
      << errors;

  // Names are cut between characters, and one stored cut inside a character
  // reads without its half; a path keeps its bytes (a file name need not be UTF-8).
  const std::string emoji = "\xF0\x9F\x98\x80", first(61, 'n'), latin1_path = "/roms/disksys\xE9";
  read_text("[Netplay]\nPlayerName = " + first + emoji + "\n[Input]\nGameProfile = " + first + "x" + emoji.substr(0, 2) +
                "\nPlayer1Device = " + std::string(38, 'd') + "\xC3\xA9\n[FDS]\nBios = " + latin1_path + "\n",
            &s);
  EXPECT_EQ(std::string(s.player_name), first);
  EXPECT_EQ(std::string(s.game_profile), first + "x");
  EXPECT_EQ(std::string(s.bindings.device[0]), std::string(38, 'd'));
  EXPECT_EQ(std::string(s.fds_bios), latin1_path);
}

TEST_F(ConfigIni, GameKeysGoThroughTheHandler) {
  GameKeys keys;
  const CycGameKeyHandler handler = {&keys, GameKeys::read_key, GameKeys::write_keys};
  CycSettings s;
  const std::string errors = read_text(
      "[Game]\nViewMode = 1\nOverscanTop = 8\nsmoothcamera = two\n[Display]\nOverscanLeft = 3\n", &s, &handler);
  EXPECT_EQ(s.view_mode, 1);
  ASSERT_EQ(keys.read.size(), 2u);
  EXPECT_EQ(keys.read[0], std::make_pair(std::string("OverscanTop"), std::string("8")));
  EXPECT_EQ(keys.read[1], std::make_pair(std::string("smoothcamera"), std::string("two")));
  // The module refused one; a key of the game's in another section is no key there.
  EXPECT_EQ(errors, report(4, "smoothcamera", "two") + path("config.ini") +
                        ":6: unknown key OverscanLeft (kept as written, not used)\n");

  // A new file gets the module's keys after ViewMode.
  ASSERT_TRUE(write_settings_file(&s, path("new.ini").c_str(), &handler));
  const std::string text = read_file(path("new.ini"));
  const std::string tail = "\n[Game]\nViewMode = 1\nOverscanTop = 8\nSmoothCamera = 2\n";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(ConfigIni, MissingFileReadsAsFalseAndKeepsTheRecord) {
  CycSettings s = defaults();
  s.volume = 42;
  EXPECT_FALSE(read_settings_file(&s, path("absent.ini").c_str(), stderr, nullptr));
  EXPECT_EQ(s.volume, 42);
}

// The old file must survive every failing write, with no temporary file left.
TEST_F(ConfigIni, FailedWritesKeepTheOldFile) {
  const CycSettings s = defaults();
  // The target is a folder with something in it: the rename fails.
  ASSERT_EQ(mkdir(path("config.ini").c_str(), 0755), 0);
  write_file(path("config.ini/keep"), "x");
  EXPECT_FALSE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
  EXPECT_EQ(read_file(path("config.ini/keep")), "x");
  EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});

  // A folder that does not exist.
  const std::string missing = path("nowhere/config.ini");
  std::string err;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_settings_save(&s, missing.c_str()));
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cannot write the settings file " + missing + ": No such file or directory\n");

  // No settings path known: nothing is written and nothing is said.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(cyc_settings_save(&s, ""));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A write refused by the system keeps the old file and says why: a read-only
// folder, or a file that cannot be read to keep what it holds (what umask
// 0777 leaves of the file the session made at its start).
TEST_F(ConfigIni, WritesTheSystemRefusesKeepTheOldFileAndSayWhy) {
  const struct {
    const char* name;
    mode_t folder, file;
    const char* reason;
  } cases[] = {
      {"a read-only folder", 0555, 0644, "Permission denied"},
      {"a file that cannot be read", 0755, 0000, "it cannot be read (Permission denied) and is left as it is"},
  };
  const std::string file = path("config.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file, "[Display]\nWindowScale = 5\n");
    ASSERT_EQ(chmod(file.c_str(), c.file), 0);
    ASSERT_EQ(chmod(dir_.c_str(), c.folder), 0);
    const std::string err_file = "/tmp/cyc_settings_err_" + std::to_string(getpid());
    // The superuser writes into any folder: the write runs as an ordinary user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
      }
      if (!freopen(err_file.c_str(), "w", stderr)) _exit(4);
      const CycSettings s = defaults();
      const bool saved = cyc_settings_save(&s, file.c_str());
      std::fflush(stderr);
      _exit(saved ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(dir_.c_str(), 0755);
    chmod(file.c_str(), 0644);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded; 3/4: the test could not set up";
    EXPECT_EQ(read_file(err_file), "cannot write the settings file " + file + ": " + c.reason + "\n");
    std::remove(err_file.c_str());
    EXPECT_EQ(read_file(file), "[Display]\nWindowScale = 5\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
  }
}

// A file that is not settings is never replaced by them; an empty one is.
TEST_F(ConfigIni, WriteNeverReplacesTextThatIsNotSettings) {
  cyc_game_hooks_replace(nullptr);  // the runtime's own layout, without the game's [Game] keys
  const CycSettings s = defaults();
  for (const std::string text : {"Shopping list\nmilk = 2 bottles\n", "#!/bin/sh\nWindowScale=3\n",
                                 "[Video]\nMode = 2\n", "crc32 = 0x5e607dcf\nsize = 8192\n"}) {
    write_file(path("config.ini"), text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_settings_save(&s, path("config.ini").c_str())) << text;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(path("config.ini")), text);
  }
  write_file(path("config.ini"), "\n");
  ASSERT_TRUE(cyc_settings_save(&s, path("config.ini").c_str()));
  EXPECT_EQ(read_file(path("config.ini")), kDefaultFile);
  EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
}

// Every numeric key of config.ini, the game's [Game] keys included: a value
// that is not one whole decimal number is reported once with file and line,
// the setting keeps its default and the file keeps its text at the rewrite.
// (A negative number is a number: it is clamped like any other.)
TEST_F(ConfigIni, UnreadableNumbersKeepTheDefaultAndTheirText) {
  cyc_game_hooks_replace(cfd_game_hooks());
  cfd_stored = cfd_default_settings;
  cfd_live = cfd_default_settings;
  const struct {
    const char* section;
    const char* key;
    const char* written_default;  // the line a fresh file gets
  } keys[] = {
      {"Display", "WindowScale", "WindowScale = 3"},   {"Display", "Fullscreen", "Fullscreen = 0"},
      {"Display", "IntegerScale", "IntegerScale = 1"}, {"Display", "VSync", "VSync = 0"},
      {"Audio", "Volume", "Volume = 100"},             {"Audio", "Enabled", "Enabled = 1"},
      {"Input", "Player1Source", "Player1Source = 1"}, {"Input", "Player2Deadzone", "Player2Deadzone = 30"},
      {"Launcher", "SkipLauncher", "SkipLauncher = 0"}, {"Rewind", "Depth", "Depth = 100"},
      {"Rewind", "Interval", "Interval = 4"},          {"Zapper", "Mouse", "Mouse = 1"},
      {"Game", "ViewMode", "ViewMode = 0"},            {"Game", "OverscanTop", "OverscanTop = 8"},
      {"Game", "SmoothMargin", "SmoothMargin = 3"},    {"Game", "PresentRate", "PresentRate = 0"},
      {"Game", "HudSplitFix", "HudSplitFix = 1"},
  };
  const char* const values[] = {"lots", "12abc", "0x10", "1e3", "", "99999999999", "- 5", "2.5"};
  for (const auto& k : keys) {
    for (const char* value : values) {
      SCOPED_TRACE(std::string(k.key) + " = " + value);
      const std::string text = std::string("# Brasslyre cycle-backend settings: the launcher, the in-game menu and the\n") +
                               "[" + k.section + "]\n" + k.key + " = " + value + "\n";
      write_file(path("config.ini"), text);
      CycSettings s;
      default_settings(&s);
      const std::string errors = cyc_stream_text([&](FILE* f) {
        EXPECT_EQ(cyc_settings_read_checked(&s, path("config.ini").c_str(), f, &cyc_win_game_keys, nullptr, 0),
                  CYC_SETTINGS_READ);
      });
      EXPECT_EQ(errors, report(3, k.key, value));
      ASSERT_TRUE(write_settings_file(&s, path("fresh.ini").c_str(), &cyc_win_game_keys));
      EXPECT_NE(read_file(path("fresh.ini")).find(std::string("\n") + k.written_default + "\n"), std::string::npos);
      ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), &cyc_win_game_keys));
      const std::string rewritten = read_file(path("config.ini"));
      EXPECT_EQ(rewritten.substr(0, text.size()), text) << "the user's line is left as it was";
    }
  }
}

TEST_F(ConfigIni, AByteOrderMarkIsNotPartOfTheFirstSection) {
  CycSettings s;
  const std::string errors = read_text("\xEF\xBB\xBF[Display]\nWindowScale = 5\n[Audio]\nVolume = 40\n", &s);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(s.window_scale, 5);
  EXPECT_EQ(s.volume, 40);
}

// Only a settings file is read as one (and written back): text the program
// wrote, text with a section the reader knows, or only comments.
TEST_F(ConfigIni, OnlySettingsTextIsTakenForSettings) {
  using namespace std::string_literals;
  const std::string header = "# Brasslyre cycle-backend settings: the launcher, the in-game menu and the\n";
  const struct {
    const char* name;
    std::string text;
    CycSettingsFile verdict;
  } cases[] = {
      {"shopping list", "Shopping list\nmilk = 2 bottles\n", CYC_SETTINGS_FOREIGN},
      {"shell script", "#!/bin/sh\n# start the game\nWINDOWSCALE=3 exec ./cinderfist2 \"$@\"\n", CYC_SETTINGS_FOREIGN},
      {"BIOS sidecar", "crc32 = 0x5e607dcf\nsize = 8192\n", CYC_SETTINGS_FOREIGN},
      {"another program's settings", "[Video]\nScale = 3\n", CYC_SETTINGS_FOREIGN},
      {"keys before any section", "WindowScale = 3\nVolume = 5\n", CYC_SETTINGS_FOREIGN},
      {"binary, then a section", std::string("\0\1\2\n[Display]\n", 14), CYC_SETTINGS_FOREIGN},
      // A hand-written file with a slip is still the user's settings.
      {"a key our sections lack", "[Display]\nZoom = 2\n", CYC_SETTINGS_READ},
      {"a line that is no key", "[Display]\nWindowScale = 3\nbig\n", CYC_SETTINGS_READ},
      {"an unknown section beside known ones", "[Keyboard.Player3]\nA = Q\n[Display]\nWindowScal = 4\n",
       CYC_SETTINGS_READ},
      {"the user's own settings", "; mine\n[display]\nwindowscale = 4\n[Keyboard.Player1]\nA = Q\n", CYC_SETTINGS_READ},
      {"empty", "", CYC_SETTINGS_READ},
      {"the program's file with the user's additions", "\xEF\xBB\xBF" + header + "[Display]\nZoom = 2\n[Mine]\nx\n",
       CYC_SETTINGS_READ},
      {"the program's file with a NUL byte in a line", header + "[Display]\nVSync = 1\0x\n"s,
       CYC_SETTINGS_READ},
      {"its first line as the manual quotes it, with binary lines below",
       "# Brasslyre cycle-backend settings\n\0\1\2\n[Display]\n"s, CYC_SETTINGS_READ},
      // One bad line below a section the program knows is a slip in the user's file.
      {"a NUL byte in a line below a section", "[Display]\nVSync = 1\0x\n"s, CYC_SETTINGS_READ},
      {"a control character below a section", "[Audio]\nVolume = 50\nBad = \001x\n", CYC_SETTINGS_READ},
      {"an old editor's end-of-file mark", "[Display]\r\nVSync = 1\r\n\x1a", CYC_SETTINGS_READ},
      // Binary data shows a control character before any section.
      {"a control character above the first section", "; notes \x1b[1m\n[Display]\nVSync = 1\n",
       CYC_SETTINGS_FOREIGN},
      {"comments, then binary data", "# notes\n\0\1\2\n[Display]\n"s, CYC_SETTINGS_FOREIGN},
      {"the program's line below binary data", "\0\1\n"s + header + "[Display]\n"s, CYC_SETTINGS_FOREIGN},
      {"UTF-16 settings with a byte-order mark", "\xFF\xFE[\0D\0i\0s\0p\0l\0a\0y\0]\0\n\0"s,
       CYC_SETTINGS_FOREIGN},
      {"UTF-16 settings without one", "[\0D\0i\0s\0p\0l\0a\0y\0]\0\n\0V\0=\0001\0\n\0"s,
       CYC_SETTINGS_FOREIGN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path("config.ini"), c.text);
    CycSettings s;
    default_settings(&s);
    char reason[64] = "";
    EXPECT_EQ(cyc_settings_read_checked(&s, path("config.ini").c_str(), nullptr, &cyc_win_game_keys, reason,
                                        sizeof reason),
              c.verdict);
    if (c.verdict == CYC_SETTINGS_FOREIGN) {
      EXPECT_STREQ(reason, "not a settings file");
      EXPECT_FALSE(write_settings_file(&s, path("config.ini").c_str(), &cyc_win_game_keys));
      EXPECT_EQ(read_file(path("config.ini")), c.text);
    }
  }
}

// A line of the program's own file that holds a NUL byte (or another control
// character) is said and kept as written; the rest of the file is read and
// rewritten as usual.
TEST_F(ConfigIni, AGarbledLineIsSaidAndTheRestIsRead) {
  using namespace std::string_literals;
  cyc_game_hooks_replace(nullptr);
  const std::string header = "# Brasslyre cycle-backend settings: the launcher, the in-game menu and the\n";
  const std::string garbled = "VSync = 1\0junk\n[Audio\x1b]\nVolume = 9\n"s;
  const std::string text = header + "[Display]\nWindowScale = 5\n" + garbled + "[Rewind]\nDepth = 50\n";
  write_file(path("config.ini"), text);
  CycSettings s = defaults();
  const std::string errors = cyc_stream_text([&](FILE* f) {
    EXPECT_EQ(cyc_settings_read_checked(&s, path("config.ini").c_str(), f, nullptr, nullptr, 0), CYC_SETTINGS_READ);
  });
  CycSettings want = defaults();
  want.window_scale = 5, want.rewind_depth = 50;  // not VSync, nor the Volume of a garbled section
  EXPECT_TRUE(same(s, want));
  const std::string where = path("config.ini") + ":";
  EXPECT_EQ(errors, where + "4: a NUL byte or control character in the line: VSync = 1?junk (kept as written, not used)\n" +
                        where + "5: a NUL byte or control character in the line: [Audio?] (kept as written, not used)\n" +
                        where + "6: key under a section line that is not read: Volume (kept as written, not used)\n");
  s.window_scale = 6;
  ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
  const std::string back = read_file(path("config.ini"));
  EXPECT_EQ(back.rfind(header + "[Display]\nWindowScale = 6\n", 0), 0u) << back;
  EXPECT_NE(back.find("\n" + garbled + "[Rewind]\nDepth = 50\n"), std::string::npos) << back;
}

// A settings file with one bad line: the other settings are applied, the line
// is said once and kept, and the session's changes are written around it.
TEST_F(ConfigIni, OneBadLineBelowASectionLosesNothingElse) {
  cyc_game_hooks_replace(nullptr);
  const std::string text = "[Audio]\nVolume = 50\nBad = \001x\n";
  write_file(path("config.ini"), text);
  CycSettings s = defaults();
  const std::string errors = cyc_stream_text([&](FILE* f) {
    EXPECT_EQ(cyc_settings_read_checked(&s, path("config.ini").c_str(), f, nullptr, nullptr, 0), CYC_SETTINGS_READ);
  });
  EXPECT_EQ(s.volume, 50);
  EXPECT_EQ(errors, path("config.ini") +
                        ":3: a NUL byte or control character in the line: Bad = ?x (kept as written, not used)\n");
  s.window_scale = 5;
  ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
  const std::string back = read_file(path("config.ini"));
  EXPECT_EQ(back.rfind("[Audio]\nVolume = 50\nEnabled = 1\nSynthesis = legacy\nBad = \001x\n", 0), 0u) << back;
  EXPECT_NE(back.find("\n[Display]\nWindowScale = 5\n"), std::string::npos) << back;
  CycSettings again = defaults();
  ASSERT_TRUE(read_settings_file(&again, path("config.ini").c_str(), nullptr, nullptr));
  EXPECT_TRUE(same_but_keys_seen(again, s));
}

// A game file or a save state named as the settings file is never read as
// settings nor written over, even where a section line sits in its data.
TEST_F(ConfigIni, BinaryDataWithASectionLineInItIsNoSettings) {
  const std::string rom_path = cyc_testrom_path("cpu_dummy_reads/cpu_dummy_reads.nes");
  CYC_REQUIRE_TESTROM(rom_path);
  const std::string lines = "\n[Display]\nVSync = 1\n[Audio]\nVolume = 5\n";
  std::string rom = read_file(rom_path);
  ASSERT_GT(rom.size(), 16u + 8192u);
  rom.replace(16 + 4096, lines.size(), lines);  // inside its program data
  CycStateHeader header = {};
  std::memcpy(header.magic, "CYCSTATE", 8);
  header.version = 2;
  const std::string state = std::string(reinterpret_cast<const char*>(&header), sizeof header) + lines;
  for (const auto& [name, data] : {std::pair<const char*, std::string>{"a game file", rom}, {"a save state", state}}) {
    SCOPED_TRACE(name);
    write_file(path("config.ini"), data);
    CycSettings s = defaults();
    char reason[64] = "";
    EXPECT_EQ(cyc_settings_read_checked(&s, path("config.ini").c_str(), nullptr, nullptr, reason, sizeof reason),
              CYC_SETTINGS_FOREIGN);
    EXPECT_STREQ(reason, "not a settings file");
    EXPECT_FALSE(read_settings_file(&s, path("config.ini").c_str(), nullptr, nullptr));
    EXPECT_TRUE(same(s, defaults()));
    EXPECT_FALSE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
    EXPECT_EQ(read_file(path("config.ini")), data);
  }
}

// Letter case matters in the Keyboard./Gamepad. section prefixes and in the
// PlayerN keys: every such name the writer writes, spelt in another case, is
// said once and not used, and a rewrite keeps it as written and adds the real
// name with the setting the game plays with.
TEST_F(ConfigIni, NamesInAnotherCaseAreSaidAndNeverTakenForTheRealOnes) {
  cyc_game_hooks_replace(nullptr);
  const CycSettings d = defaults();
  ASSERT_TRUE(write_settings_file(&d, path("fresh.ini").c_str(), nullptr));
  auto spellings = [](const std::string& name) {
    std::string flipped = name, lower = name, upper = name;
    flipped[0] = static_cast<char>(std::islower(static_cast<unsigned char>(name[0])) ? std::toupper(name[0])
                                                                                   : std::tolower(name[0]));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::vector<std::string>{flipped, lower, upper};
  };
  struct Member {
    std::vector<std::string> reports;  // what is said about lines 1 and 2
    std::string text, real;            // the file, the writer's lines that must come
  };
  std::vector<Member> members;
  std::istringstream fresh(read_file(path("fresh.ini")));
  std::string section, line;
  while (std::getline(fresh, line)) {
    if (line[0] == '[') {
      section = line.substr(1, line.size() - 2);
      const bool keyboard = section.rfind("Keyboard.", 0) == 0;
      if (!keyboard && section.rfind("Gamepad.", 0) != 0) continue;
      std::string first;
      ASSERT_TRUE(std::getline(fresh, first));  // a value the real section would take
      const std::string entry = first.substr(0, first.find(" = ")) + " = " + (keyboard ? "F1" : "y") + "\n";
      // A section the program knows makes the file settings.
      for (const std::string& other : spellings(section))
        members.push_back({{"1: unknown section [" + other + "]",
                            "2: key in an unknown section: " + entry.substr(0, entry.find(" = "))},
                           "[" + other + "]\n" + entry + "[Audio]\n", line + "\n" + first});
    } else if (section == "Input" && line.rfind("Player", 0) == 0) {
      const std::string key = line.substr(0, line.find(" = "));
      for (const std::string& other : spellings(key))
        members.push_back({{"2: unknown key " + other}, "[Input]\n" + other + " = 0\n", line});
    }
  }
  ASSERT_FALSE(members.empty());
  for (const Member& m : members) {
    SCOPED_TRACE(m.text);
    CycSettings s;
    std::string said;
    for (const std::string& r : m.reports) said += path("config.ini") + ":" + r + " (kept as written, not used)\n";
    EXPECT_EQ(read_text(m.text, &s), said);
    EXPECT_TRUE(same(s, d));
    ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
    const std::string back = read_file(path("config.ini"));
    EXPECT_EQ(back.rfind(m.text, 0), 0u) << back;
    EXPECT_NE(back.find("\n" + m.real + "\n"), std::string::npos) << back;
    CycSettings again = defaults();
    ASSERT_TRUE(read_settings_file(&again, path("config.ini").c_str(), nullptr, nullptr));
    EXPECT_TRUE(same_but_keys_seen(again, d));
  }
}

// A rewrite changes the lines of the settings that changed and adds the keys
// the file lacks; the user's comments, blank lines, unknown sections and keys,
// line ends and byte-order mark stay where they were.
TEST_F(ConfigIni, RewriteKeepsTheUsersFileAndChangesOnlyWhatChanged) {
  cyc_game_hooks_replace(nullptr);
  const CycSettings d = defaults();
  ASSERT_TRUE(write_settings_file(&d, path("config.ini").c_str(), nullptr));
  std::string file = read_file(path("config.ini"));
  ASSERT_EQ(file, kDefaultFile);
  // The user's edits: a byte-order mark, comments, an unknown section and key,
  // another spelling of a value, a value the reader cannot read.
  auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  file = "\xEF\xBB\xBF" + file;
  replace(file, "[Audio]\n", "\n# quieter at night\n[Audio]\n");
  replace(file, "Volume = 100\n", "volume=100   ; my level\n");
  replace(file, "Depth = 100\n", "Depth = deep\nFavourite = yes\n");
  replace(file, "[Netplay]\n", "[My Notes]\nbuy = milk\n\n[Netplay]\n");
  replace(file, "AutoSwap = default\n", "AutoSwap = DEFAULT\n");
  replace(file, "Crosshair = 1\n", "");
  write_file(path("config.ini"), file);

  CycSettings s = defaults();
  const std::string errors = cyc_stream_text([&](FILE* f) {
    EXPECT_EQ(cyc_settings_read_checked(&s, path("config.ini").c_str(), f, nullptr, nullptr, 0), CYC_SETTINGS_READ);
  });
  EXPECT_NE(errors.find("cannot read Depth = deep (kept the default)"), std::string::npos) << errors;
  EXPECT_EQ(s.volume, 100);
  // Before the write: one setting changes.
  s.window_scale = 5;
  ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
  std::string want = file;
  replace(want, "WindowScale = 3\n", "WindowScale = 5\n");
  replace(want, "Mouse = 1\n", "Mouse = 1\nCrosshair = 1\n");  // the key the file lacked
  EXPECT_EQ(read_file(path("config.ini")), want);
  // A setting changed back is written back; the unreadable Depth stays until it changes.
  s.window_scale = 3;
  s.rewind_depth = 50;
  ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
  replace(want, "WindowScale = 5\n", "WindowScale = 3\n");
  replace(want, "Depth = deep\n", "Depth = 50\n");
  EXPECT_EQ(read_file(path("config.ini")), want);
  EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
}

// A settings file kept at the start and replaced by a symbolic link during
// the session is written through the link, as a link there at the start is:
// to a settings file, and to a name nothing has yet.
TEST_F(ConfigIni, ALinkPutInTheKeptFilesPlaceIsWrittenThrough) {
  cyc_game_hooks_replace(nullptr);
  std::filesystem::create_directories(path("dotfiles"));
  for (const bool target_exists : {true, false}) {
    SCOPED_TRACE(target_exists ? "to a settings file" : "to a new name");
    const std::string file = path("config.ini"), target = path("dotfiles/linked.ini");
    std::filesystem::remove(target);
    std::filesystem::remove(file);
    CycSettings s = defaults();
    ASSERT_TRUE(write_settings_file(&s, file.c_str(), nullptr, nullptr, 0, file.c_str()));
    if (target_exists) write_file(target, "[Display]\nVSync = 0\n");
    std::filesystem::remove(file);
    std::filesystem::create_symlink("dotfiles/linked.ini", file);
    s.window_scale = 6;
    char why[300] = "";
    ASSERT_TRUE(write_settings_file(&s, file.c_str(), nullptr, why, sizeof why, file.c_str())) << why;
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    const std::string text = read_file(target);
    EXPECT_NE(text.find("WindowScale = 6\n"), std::string::npos) << text;
    if (target_exists) {
      EXPECT_EQ(text.rfind("[Display]\nVSync = 0\n", 0), 0u) << text;
    }
  }
}

// A key given twice: the change is written to the line that counts, the
// other keeps its text, and the file reads back as it was set.
TEST_F(ConfigIni, RewriteOfAKeyGivenTwiceChangesTheLineThatCounts) {
  cyc_game_hooks_replace(nullptr);
  const std::string file = "[Display]\nWindowScale = 2\nVSync = 0\nwindowscale = 5\n";
  write_file(path("config.ini"), file);
  CycSettings s = defaults();
  ASSERT_TRUE(read_settings_file(&s, path("config.ini").c_str(), nullptr, nullptr));
  ASSERT_EQ(s.window_scale, 5);
  s.window_scale = 3;
  ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
  const std::string text = read_file(path("config.ini"));
  EXPECT_EQ(text.substr(0, text.find("Fullscreen")), "[Display]\nWindowScale = 2\nVSync = 0\nwindowscale = 3\n") << text;
  CycSettings back = defaults();
  ASSERT_TRUE(read_settings_file(&back, path("config.ini").c_str(), nullptr, nullptr));
  EXPECT_EQ(back.window_scale, 3);
  // A change elsewhere leaves both lines alone.
  back.volume = 40;
  ASSERT_TRUE(write_settings_file(&back, path("config.ini").c_str(), nullptr));
  const std::string again = read_file(path("config.ini"));
  EXPECT_EQ(again.substr(0, again.find("Fullscreen")), "[Display]\nWindowScale = 2\nVSync = 0\nwindowscale = 3\n");
}

// A user's file that lacks sections and keys gets them, with the file's own
// line ends: CRLF stays CRLF, and a lone CR (old Mac editors) stays CR.
TEST_F(ConfigIni, RewriteAddsWhatTheUsersFileLacks) {
  cyc_game_hooks_replace(nullptr);
  for (const std::string eol : {"\r\n", "\r"}) {
    SCOPED_TRACE(eol == "\r" ? "CR" : "CRLF");
    auto lines = [&](std::initializer_list<const char*> list) {
      std::string out;
      for (const char* l : list) out += l + eol;
      return out;
    };
    write_file(path("config.ini"), lines({"[Audio]", "Volume = 40", "", "; keys", "[Keyboard.Player1]", "a = Q"}));
    CycSettings s = defaults();
    ASSERT_EQ(cyc_settings_read_checked(&s, path("config.ini").c_str(), nullptr, nullptr, nullptr, 0),
              CYC_SETTINGS_READ);
    EXPECT_EQ(s.volume, 40);
    EXPECT_EQ(s.bindings.buttons[0][0].key, 20 /* Q */);
    ASSERT_TRUE(write_settings_file(&s, path("config.ini").c_str(), nullptr));
    const std::string text = read_file(path("config.ini"));
    EXPECT_EQ(text.rfind(lines({"[Audio]", "Volume = 40", "Enabled = 1", "Synthesis = legacy", "", "; keys"}), 0), 0u)
        << text;
    EXPECT_NE(text.find(lines({"[Keyboard.Player1]", "a = Q", "b = X"})), std::string::npos) << text;
    EXPECT_NE(text.find(lines({"[Display]", "WindowScale = 3"})), std::string::npos) << text;
    EXPECT_EQ(text.find(eol == "\r" ? "\n" : "\n\n"), std::string::npos);
    EXPECT_EQ(text.find("# Brasslyre"), std::string::npos) << "the user's file gets no header";
    CycSettings back = defaults();
    ASSERT_TRUE(read_settings_file(&back, path("config.ini").c_str(), nullptr, nullptr));
    EXPECT_TRUE(same_but_keys_seen(back, s));
  }
}

TEST(ConfigPaths, BesideTheRealExecutable) {
  char exe[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
  std::string folder(exe);
  folder.resize(folder.rfind('/'));
  EXPECT_EQ(std::string(cyc_config_default_path()), folder + "/config.ini");
  char buffer[1100];
  ASSERT_TRUE(cyc_config_sibling_path(buffer, sizeof buffer, "keybinds.ini"));
  EXPECT_EQ(std::string(buffer), folder + "/keybinds.ini");
  char small[8];
  EXPECT_FALSE(cyc_config_sibling_path(small, sizeof small, "debug.ini"));
}

TEST(ConfigHelpers, ParseIntAndNames) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"42", true, 42},    {"  -7", true, -7}, {"+3  ", true, 3}, {"", false, 99},  {"   ", false, 99},
               {"-", false, 99},    {"4x", false, 99},  {"0x10", false, 99}, {"1 2", false, 99}, {"\t8\t", true, 8},
               {"2147483647", true, INT32_MAX}, {"2147483648", false, 99}, {"+-3", false, 99}, {"1e3", false, 99}};
  for (const auto& c : cases) {
    int32_t v = 99;
    EXPECT_EQ(cyc_config_parse_int(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  EXPECT_TRUE(cyc_config_name_equal("windowSCALE", "WindowScale"));
  EXPECT_FALSE(cyc_config_name_equal("WindowScal", "WindowScale"));
  EXPECT_FALSE(cyc_config_name_equal("WindowScale2", "WindowScale"));
}

TEST(GameProfile, MovesOnlyUnchangedShortcutsToTheProfile) {
  CycGameBindingProfile profile = {};
  profile.name = "cfd";
  profile.shortcut_pad[CYC_SHORTCUT_DISK] = "y";
  profile.shortcut_pad[CYC_SHORTCUT_MENU] = "guide";
  profile.shortcut_pad[CYC_SHORTCUT_SCREENSHOT] = "nonsense";
  CycSettings s = defaults();
  s.bindings.shortcuts[CYC_SHORTCUT_MENU].pad = 7;  // the user's own choice
  cyc_settings_apply_game_profile(&s, &profile);
  EXPECT_EQ(s.bindings.shortcuts[CYC_SHORTCUT_DISK].pad, 4);
  EXPECT_EQ(s.bindings.shortcuts[CYC_SHORTCUT_MENU].pad, 7);
  EXPECT_EQ(s.bindings.shortcuts[CYC_SHORTCUT_SCREENSHOT].pad, 0);
  EXPECT_STREQ(s.game_profile, "cfd");

  // The same profile again changes nothing, even over the defaults.
  s.bindings.shortcuts[CYC_SHORTCUT_DISK].pad = 10;
  cyc_settings_apply_game_profile(&s, &profile);
  EXPECT_EQ(s.bindings.shortcuts[CYC_SHORTCUT_DISK].pad, 10);
  cyc_settings_apply_game_profile(&s, nullptr);
  profile.name = nullptr;
  cyc_settings_apply_game_profile(&s, &profile);
  EXPECT_STREQ(s.game_profile, "cfd");
}

}  // namespace
