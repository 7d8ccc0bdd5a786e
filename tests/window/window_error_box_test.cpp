// The start-up error box on a real X server ends with its program: the first
// signal that ends the program takes the box down too, also when SDL itself
// could not start (the window's own stop handlers are in place then), and a
// program killed outright does not leave its box behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "driver/cartridges.h"
#include "fds/disk_builder.h"
#include "frontend/window.h"
#include "runtime/run_options.h"
#include "window/window_process.h"

namespace {

// What a box on a private X server needs (xwininfo finds it there); a test
// without it skips.
#define CYC_REQUIRE_BOX_TOOLS()                                                                               \
  do {                                                                                                        \
    CYC_REQUIRE_X_TOOLS(false);                                                                               \
    if (!win_tool_exists("xwininfo")) GTEST_SKIP() << "xwininfo not installed (x11-utils, scripts/deps.sh)"; \
  } while (0)

// The characters of a text other than blanks and line breaks, in order.
std::string inked(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

// The columns a line of the texts below takes: their kana and CJK
// characters (U+3000 to U+9FFF, lead bytes E3 to E9) are drawn two wide.
size_t columns(const std::string& line) {
  size_t n = 0;
  for (char c : line) {
    const unsigned char b = static_cast<unsigned char>(c);
    n += (b & 0xC0) == 0x80 ? 0 : b >= 0xE3 && b <= 0xE9 ? 2 : 1;
  }
  return n;
}

// A path in Japanese with accented Latin, as a player's folders may be named.
const std::string kWidePath = "ゲーム フォルダ/Ünïcödé_ÄÖÜ_名前が長いフォルダの名前です名前が長いフォルダの名前です"
                              "名前が長いフォルダの名前です/ファイル.nes";

// The box's window "TITLE": its width on the display (0 while it is not there).
int box_width(const std::string& title, const std::vector<std::string>& env, const std::string& cwd) {
  const WinResult tree = win_shell("xwininfo -root -tree", env, cwd, 15);
  const size_t at = tree.out.find("\"" + title + "\"");
  if (at == std::string::npos) return 0;
  // "0x200002 "TITLE": ()  562x172+359+284  +359+284"
  const std::string line = tree.out.substr(at, tree.out.find('\n', at) - at);
  const size_t size = line.find_first_of("0123456789", line.find(')'));
  return size == std::string::npos ? 0 : std::atoi(line.c_str() + size);
}

// The box's window "TITLE": its X id and size ("" while it is not there).
struct BoxWindow {
  std::string id;
  int width = 0, height = 0;
};
BoxWindow box_window(const std::string& title, const std::vector<std::string>& env, const std::string& cwd) {
  const WinResult tree = win_shell("xwininfo -root -tree", env, cwd, 15);
  const size_t at = tree.out.find("\"" + title + "\"");
  if (at == std::string::npos) return {};
  const size_t start = tree.out.rfind('\n', at) + 1;
  BoxWindow w;
  w.id = tree.out.substr(start, tree.out.find(' ', tree.out.find_first_not_of(' ', start)) - start);
  w.id.erase(0, w.id.find_first_not_of(' '));
  const std::string line = tree.out.substr(at, tree.out.find('\n', at) - at);
  const size_t size = line.find_first_of("0123456789", line.find(')'));
  if (size != std::string::npos && std::sscanf(line.c_str() + size, "%dx%d", &w.width, &w.height) != 2) return {};
  return w;
}

// The "Cannot start game" box of a program once it is there, looked for
// for up to a minute while the program runs ("" when it never came).
BoxWindow box_of(WinProcess& p, const std::vector<std::string>& env, const std::string& cwd) {
  BoxWindow box;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((box = box_window("Cannot start game", env, cwd)).id.empty() && p.running() &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  return box;
}

// A window's picture as X holds it (xwd's dump of a window of the screen's
// 24-bit visual), as rows of luminance 0-255; empty when it cannot be read.
std::vector<std::vector<int>> window_luminance(const std::string& id, const std::vector<std::string>& env,
                                               const std::string& cwd) {
  const WinResult dump = win_shell("xwd -silent -id " + id, env, cwd, 30);
  const std::string& d = dump.out;
  auto field = [&](size_t k) {
    const auto* b = reinterpret_cast<const unsigned char*>(d.data()) + 4 * k;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  };
  if (d.size() < 100) return {};
  const uint32_t header = field(0), width = field(4), height = field(5), byte_order = field(7);
  const uint32_t bits = field(11), line = field(12), colours = field(19);
  const size_t bytes = bits / 8, start = size_t(header) + size_t(colours) * 12;
  if ((bytes != 3 && bytes != 4) || start + size_t(line) * height > d.size() || line < width * bytes) return {};
  std::vector<std::vector<int>> rows(height, std::vector<int>(width));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + start + size_t(y) * line + x * bytes;
      // Least significant byte first: blue, green, red.
      const int b = byte_order == 0 ? p[0] : p[bytes - 1], g = p[1], r = byte_order == 0 ? p[2] : p[bytes - 2];
      rows[y][x] = (299 * r + 587 * g + 114 * b) / 1000;
    }
  return rows;
}

// The runs of rows with ink (light text on the box's dark ground) between
// the columns given: each run's first row and its height.
std::vector<std::pair<int, int>> ink_runs(const std::vector<std::vector<int>>& rows, int from, int to) {
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < int(rows.size()); ++y) {
    bool ink = false;
    for (int x = std::max(from, 0); x < std::min(to, int(rows[y].size())) && !ink; ++x) ink = rows[y][x] > 128;
    if (!ink) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y)
      ++runs.back().second;
    else
      runs.push_back({y, 1});
  }
  return runs;
}

// Whether the box's window came to be on the display (want) or to be gone,
// looked at for up to a minute. (xdotool does not find SDL's box by its
// name, which is given only as UTF-8.)
bool box_on_display(bool want, const std::vector<std::string>& env, const std::string& cwd,
                    const std::string& title = "Cannot start game") {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    const WinResult tree = win_shell("xwininfo -root -tree", env, cwd, 15);
    if ((tree.out.find("\"" + title + "\"") != std::string::npos) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

TEST(WindowErrorBox, EndsWithItsProgram) {
  CYC_REQUIRE_BOX_TOOLS();
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
  WinScratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  ASSERT_TRUE(std::filesystem::exists(fds_file("boot.bin"))) << "not built: " << fds_file("boot.bin");
  write_binary(s.file("disk.fds"), build_disk(boot_disk(read_binary(fds_file("boot.bin")))));
  const struct {
    const char* why;
    std::string game, video;
    int sig, code;
    std::string title = "Cannot start game";
  } cases[] = {
      // Before the session: the signal ends the box, then the program as a
      // stop does, with its line, and with the refused start's exit code.
      {"a game that cannot be loaded", s.file("missing.nes"), "x11", SIGTERM, 2},
      {"a disk without its BIOS", s.file("disk.fds"), "x11", SIGTERM, 2, "FDS BIOS required"},
      // SDL could not start (its box needs no video driver), with the
      // window's stop handlers in place: the same words and the same end as
      // every other box, no word of a session that never began.
      {"SDL failed", rom, "no-such-driver", SIGTERM, 2},
      {"SDL failed, SIGINT", rom, "no-such-driver", SIGINT, 2},
      // Killed outright: the box goes when its program is gone.
      {"killed", s.file("missing.nes"), "x11", SIGKILL, 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<std::string> env = win_environment(
        {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=" + c.video, "BRASSLYRE_DIAGNOSTICS_DIR=" + s.file("diag")});
    WinProcess p;
    ASSERT_TRUE(p.start(win_program("cyc_interp"), {c.game, "--config", s.file("config.ini")}, env, s.dir));
    ASSERT_TRUE(box_on_display(true, env, s.dir, c.title)) << p.err();
    ASSERT_TRUE(p.running()) << "the program waits for its box";
    const std::string pid = "-" + std::to_string(p.program_pid()) + "-";
    ASSERT_TRUE(p.signal_program(c.sig));
    EXPECT_EQ(p.wait(), c.code) << p.err();
    if (c.code == 2) {
      const std::string said = std::string(sigabbrev_np(c.sig)) +
                               ": the error box closed with it; the program ends as the box said\n";
      EXPECT_NE(p.err().find("SIG" + said), std::string::npos) << p.err();
      std::string log;
      for (const auto& e : std::filesystem::directory_iterator(s.file("diag")))
        if (e.path().filename().string().find(pid) != std::string::npos)
          log += win_read_file(e.path().string());
      EXPECT_NE(log.find(said), std::string::npos) << log;
      for (const std::string& text : {p.err(), log})
        for (const char* session : {"as if the window were closed", "the session is ending", "session ended"})
          EXPECT_EQ(text.find(session), std::string::npos) << text;
    }
    EXPECT_TRUE(box_on_display(false, env, s.dir, c.title)) << "the box outlived its program";
  }
  // Closed by its key, the box of a failed SDL ends the start as every box
  // does: the refused start's code.
  if (!win_tool_exists("xdotool")) return;
  const std::vector<std::string> env = win_environment(
      {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=no-such-driver", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.file("diag")});
  WinProcess p;
  ASSERT_TRUE(p.start(win_program("cyc_interp"), {rom, "--config", s.file("config.ini")}, env, s.dir));
  const BoxWindow box = box_of(p, env, s.dir);
  ASSERT_FALSE(box.id.empty()) << "no box: " << p.err();
  const WinResult done = win_shell("xdotool windowfocus --sync " + box.id + " key Return", env, s.dir, 30);
  EXPECT_EQ(done.code, 0) << done.err;
  EXPECT_EQ(p.wait(), 2) << p.err();
}

// The box draws its text in the fonts the launcher draws with: a line of
// kanji stands no taller than a line of Latin letters (SDL's own box asked the
// X server for core fonts, where the only kanji one is a size larger than the
// Latin), the text's last line is drawn as well as its first, and Return,
// Escape or a click on OK closes the box, after which the program ends as its
// start was refused.
TEST(WindowErrorBox, TheTextIsDrawnInOneSizeAndWholeAndTheBoxCloses) {
  CYC_REQUIRE_BOX_TOOLS();
  if (!win_tool_exists("xdotool")) GTEST_SKIP() << "xdotool not installed (scripts/deps.sh installs it)";
  if (!win_tool_exists("xwd")) GTEST_SKIP() << "xwd not installed (x11-apps, scripts/deps.sh installs it)";
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
  WinScratch s;
  // A name relative to the folder the program starts in: the box's lines are
  // "Cannot load", the kanji folder (the longest line), "x.nes: No such file
  // or directory." and the line on what the program runs.
  std::string kanji;
  for (int i = 0; i < 39; ++i) kanji += "\u56FD";
  const std::vector<std::string> env = win_environment(
      {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.file("diag")});
  bool looked = false;
  for (const char* close : {"key Return", "key Escape", "click"}) {
    SCOPED_TRACE(close);
    WinProcess p;
    ASSERT_TRUE(p.start(win_program("cyc_interp"), {kanji + "/x.nes", "--config", s.file("config.ini")}, env, s.dir));
    const BoxWindow box = box_of(p, env, s.dir);
    ASSERT_FALSE(box.id.empty()) << "no box: " << p.err();
    // Looked at, and closed, once it is drawn (as a player sees it). Left of
    // the button, each line of text is a run of rows with ink: "Cannot load"
    // (letters no lower than the line), then the kanji. Between 45% and 60%
    // of the kanji line's width (the text's widest) only it and the last
    // line have ink: the two lines between are shorter.
    std::vector<std::pair<int, int>> lines, last;
    for (int tries = 0; tries < 60 && last.size() < 2; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(tries ? 500 : 0));
      const auto rows = window_luminance(box.id, env, s.dir);
      int left = INT32_MAX, right = -1;
      for (const auto& row : rows)
        for (int xx = 0; xx < int(row.size()); ++xx)
          if (row[xx] > 128) left = std::min(left, xx), right = std::max(right, xx);
      if (right < 0) continue;
      lines = ink_runs(rows, left, box.width - 140);
      last = ink_runs(rows, left + (right - left) * 45 / 100, left + (right - left) * 60 / 100);
    }
    if (!looked) {
      looked = true;
      ASSERT_GE(lines.size(), 2u);
      const int latin_h = lines[0].second, kanji_h = lines[1].second;
      EXPECT_LE(kanji_h * 100, latin_h * 120) << "kanji " << kanji_h << " px tall, Latin " << latin_h << " px";
      EXPECT_GE(kanji_h * 100, latin_h * 70) << "kanji " << kanji_h << " px tall, Latin " << latin_h << " px";
      EXPECT_EQ(last.size(), 2u) << "the box's last line is not there";
    }
    const std::string how = std::string(close) == "click"
                                ? "mousemove --window " + box.id + " --sync " + std::to_string(box.width - 40) + " " +
                                      std::to_string(box.height - 28) + " click 1"
                                : "windowfocus --sync " + box.id + " " + close;
    const WinResult done = win_shell("xdotool " + how, env, s.dir, 30);
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_EQ(p.wait(), 2) << p.err();
    EXPECT_TRUE(box_on_display(false, env, s.dir)) << "the box outlived its program";
  }
}

// Whatever ends the box's process other than a close (the X server ending
// while it waits, another client destroying its window, an abort in it),
// nothing of it is the program's to tell: the program's exit handlers and its
// crash line are its own, run and written by it alone (the box's process ran
// them too: a second "diagnostics stopped", a "process exit without recorded
// return code", a "CRASH" in the session log). The program ends as its start
// was refused.
TEST(WindowErrorBox, WhatEndsTheBoxAloneIsNotTheProgramsToTell) {
  CYC_REQUIRE_BOX_TOOLS();
  if (!win_tool_exists("xdotool")) GTEST_SKIP() << "xdotool not installed (scripts/deps.sh installs it)";
  const char* const ends[] = {"the X server ends", "another client destroys the window", "the box's process aborts"};
  for (const std::string end : ends) {
    SCOPED_TRACE(end);
    WinXServer x;
    ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
    WinScratch s;
    const std::vector<std::string> env = win_environment(
        {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.file("diag")});
    WinProcess p;
    ASSERT_TRUE(
        p.start(win_program("cyc_interp"), {s.file("missing.nes"), "--config", s.file("config.ini")}, env, s.dir));
    ASSERT_TRUE(box_on_display(true, env, s.dir)) << p.err();
    if (end == "the X server ends") {
      x.stop();
    } else if (end == "the box's process aborts") {
      const std::string program = std::to_string(p.program_pid());
      const long box = std::atol(win_read_file("/proc/" + program + "/task/" + program + "/children").c_str());
      ASSERT_GT(box, 0);
      ASSERT_EQ(kill(pid_t(box), SIGABRT), 0);
    } else {
      const WinResult closed = win_shell(
          "xdotool windowclose $(xwininfo -root -tree | awk '/\"Cannot start game\"/ {print $1; exit}')", env, s.dir,
          30);
      ASSERT_EQ(closed.code, 0) << closed.err;
    }
    EXPECT_EQ(p.wait(), 2) << p.err();
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(s.file("diag"))) log += win_read_file(e.path().string());
    for (const char* line : {"process exit without recorded return code", "CRASH"})
      EXPECT_EQ(log.find(line), std::string::npos) << log;
    const size_t stopped = log.find("diagnostics stopped");
    EXPECT_NE(stopped, std::string::npos) << log;
    EXPECT_EQ(log.find("diagnostics stopped", stopped + 1), std::string::npos) << log;
  }
}

// A driver that shows nothing, named as SDL takes it (in any letter case,
// first in a list): no box waits for a click nobody can give; the text is in
// the session log, and the program ends as its start was refused.
// Any other driver whose box nobody sees (evdev, SDL's dummy with input, is
// not named "dummy") is found out by what is shown: a box whose window was
// not drawn on a screen within a few seconds is given up, its text said on
// stderr and in the session log. SDL refuses "DUMMY" and its box would have
// gone to the X server; a scripted start never waits on either.
TEST(WindowErrorBox, NoBoxWaitsOnADriverThatShowsNothing) {
  CYC_REQUIRE_BOX_TOOLS();
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
  WinScratch s;
  const struct {
    const char* driver;
    bool given_up;  // a box was made, and nothing showed it
  } drivers[] = {
      {"OFFSCREEN", false}, {"Offscreen", false}, {"offscreen,x11", false}, {"DUMMY", false},
      {"Dummy,x11", false}, {"evdev", true},
  };
  for (const auto& d : drivers) {
    SCOPED_TRACE(d.driver);
    const std::string logs = s.file(std::string("logs-") + d.driver);
    const std::vector<std::string> env = win_environment(
        {"DISPLAY=" + x.display(), std::string("SDL_VIDEODRIVER=") + d.driver, "BRASSLYRE_DIAGNOSTICS_DIR=" + logs});
    const WinResult w =
        win_run(win_program("cyc_interp"), {s.file("missing.nes"), "--config", s.file("config.ini")}, env, s.dir, 60);
    EXPECT_EQ(w.code, 2) << w.err;
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(logs)) log += win_read_file(e.path().string());
    EXPECT_NE(log.find("error title=Cannot start game text=Cannot load "), std::string::npos) << log;
    const std::string given_up = "the \"Cannot start game\" box was not shown within 5 seconds and is not waited "
                                 "for; it said: Cannot load ";
    if (d.given_up) {
      EXPECT_NE(w.err.find(given_up), std::string::npos) << w.err;
      EXPECT_NE(log.find(given_up), std::string::npos) << log;
    }
    EXPECT_TRUE(box_on_display(false, env, s.dir)) << "a box was left on the display";
  }
}

// SDL draws each line of a box as it is: a reason of some 230 characters in
// one line made the box wider than a screen and cut its end off. Lines break
// at blanks, a path after a folder, anything else where the line is full;
// nothing is lost and the text's own line breaks stay.
TEST(WindowErrorBox, TextIsBrokenIntoLinesThatFit) {
  const struct {
    std::string text;
    size_t columns;
    std::string lines;
  } cases[] = {
      {"one two\nthree", 16, "one two\nthree"},
      {"Cannot load /home/player/games/x.nes: gone.", 16, "Cannot load\n/home/player/\ngames/x.nes:\ngone."},
      {"Load /games/a-long-name/x.nes now", 16, "Load /games/\na-long-name/\nx.nes now"},
      {"word1     word2 word3 word4", 10, "word1\nword2\nword3\nword4"},
      {std::string(20, 'a'), 16, std::string(16, 'a') + "\n" + std::string(4, 'a')},
      {"\xC3\xA9 " + std::string(19, 'b'), 16, "\xC3\xA9\n" + std::string(16, 'b') + "\n" + std::string(3, 'b')},
      // East Asian wide and fullwidth characters take two columns each.
      {"名前が長いフォルダの名前", 10, "名前が長い\nフォルダの\n名前"},
      {"a名前が長い", 10, "a名前が長\nい"},
      {"/x/ゲーム フォルダ/ファイル.nes", 12, "/x/ゲーム\nフォルダ/\nファイル.nes"},
      {"ＡＢＣ한국어", 6, "ＡＢＣ\n한국어"},
      {"名前", 1, "名\n前"},
      // What cannot be drawn is written out (a byte that is not UTF-8, of a
      // path in another encoding; a tab), and a line never breaks inside that.
      {"abc\xFF\xFE" + std::string(3, '\x80') + " def", 8,
       "abc\\xFF\n\\xFE\\x80\n\\x80\\x80\ndef"},
      {"ab\tc\x1B[2J", 5, "ab\\tc\n\\x1B[\n2J"},
      {"\xC3\xA9\xE2\x80\xAE", 80, "\xC3\xA9\\u202E"},
      // A setting to write stays whole: no break after its "[section]" nor
      // around its '=', unless nothing else is left.
      {"or set [FDS] Bios = <file> in config.ini", 24, "or set\n[FDS] Bios = <file> in\nconfig.ini"},
      {"set [FDS] Bios  =  <file>", 21, "set\n[FDS] Bios  =  <file>"},
      {"[FDS] Bios = <file>", 12, "[FDS] Bios =\n<file>"},
      {"a == b", 3, "a\n==\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(cyc_win_box_lines(c.text.c_str(), c.columns), c.lines) << c.text;
  EXPECT_EQ(cyc_win_box_lines(nullptr, 80), "");

  // What the start-up says, at the box's width.
  const std::string folder = "/home/player/a folder of games with a long name/another-folder-with-a-long-name-inside/";
  const std::string texts[] = {
      "Cannot load " + folder + "Cinderfist Duo 2 (my own copy).nes: No such file or directory.\nSelect your copy "
          "of the game in the launcher (--launcher shows it).",
      folder + "x.nes holds the game data of Cinderfist Duo 2, but it does not start: its header names mapper 4 "
               "with 128 KiB of PRG ROM and 128 KiB of CHR ROM, where the game's own has mapper 4 with 256 KiB.",
      "/" + std::string(150, 'p') + " needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, "
          "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in config.ini beside the program.",
      std::string(100, 'x') + "\xE2\x80\x94" + std::string(100, 'y') + " \xC3\xA9t\xC3\xA9 " + std::string(30, 'z'),
      "Cannot load /tmp/x/" + kWidePath + ": No such file or directory.\nSelect your copy of the game in the "
          "launcher (--launcher shows it).",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string lines = cyc_win_box_lines(text.c_str(), 80);
    EXPECT_EQ(inked(lines), inked(text));
    if (text.find("[FDS] Bios = <file>") != std::string::npos) {
      EXPECT_NE(lines.find("[FDS] Bios = <file>"), std::string::npos) << lines;
    }
    size_t start = 0, kept = 0;
    for (;;) {
      const size_t end = lines.find('\n', start);
      const std::string line = lines.substr(start, end - start);
      EXPECT_LE(columns(line), 80u) << line;
      EXPECT_FALSE(line.empty());
      if (!line.empty()) {
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80u) << "a character cut in two";
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++kept;
    EXPECT_GE(std::count(lines.begin(), lines.end(), '\n'), static_cast<long>(kept) + 1);
  }
}

// Every start-up box that names a file (the game, a save, the disk BIOS)
// shows the name as it is, with what cannot be drawn written out: a line
// break in a name never reads as the start of another file's name, and a
// byte that is not UTF-8 is not dropped. What the box is handed is in the
// session log ("error title=TITLE text=TEXT").
TEST(WindowErrorBox, NamesAreShownAsTheyAreWithWhatCannotBeDrawnWrittenOut) {
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  ASSERT_TRUE(std::filesystem::exists(boot)) << "not built: " << boot;
  WinScratch s;
  // A line break, a tab, a byte of another encoding, an accented letter and
  // a mark that would turn the rest of the line around.
  const std::string odd = "odd\nname\t\xFF \xC3\xA9 \xE2\x80\xAEx";
  const std::string dir = s.file(odd), shown = s.file("odd\\nname\\t\\xFF \xC3\xA9 \\u202Ex");
  std::filesystem::create_directories(dir);
  win_write_file(dir + "/garbage.nes", "not a cartridge at all");
  win_write_file(dir + "/game.nes", battery_cartridge());
  write_binary(dir + "/disk.fds", build_disk(boot_disk(read_binary(boot))));
  ASSERT_EQ(mkfifo((dir + "/game.sav.lock").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/d.fdssave.lock").c_str(), 0600), 0);
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string box;  // what the log must hold, from the title on
  } cases[] = {
      {"cyc_interp", {dir + "/missing.nes"},
       "Cannot start game text=Cannot load " + shown + "/missing.nes: No such file or directory.\n"},
      {"cyc_interp", {dir + "/garbage.nes"}, "Cannot start game text=Cannot load " + shown + "/garbage.nes: "},
      {"cinderfist2", {dir + "/game.nes"},
       ", and " + shown + "/game.nes is another cartridge. Other cartridges run with cyc_interp.\n"},
      {"cyc_interp", {dir + "/game.nes", "--save-file", dir + "/game.sav"},
       "Cannot start game text=The save " + shown + "/game.sav cannot be written: its lock file " + shown +
           "/game.sav.lock is not a regular file."},
      {"cyc_interp", {dir + "/disk.fds"},
       "FDS BIOS required text=" + shown + "/disk.fds needs the Famicom Disk System BIOS, and none is selected.\n"},
      {"cyc_interp", {dir + "/disk.fds", "--fds-bios", dir + "/none.bin"},
       "FDS BIOS required text=Cannot read the FDS BIOS " + shown + "/none.bin (--fds-bios): No such file or "
       "directory."},
      {"cyc_interp", {dir + "/disk.fds", "--fds-bios", bios, "--save-file", dir + "/d.fdssave"},
       "Cannot start game text=The disk save " + shown + "/d.fdssave cannot be written: its lock file " + shown +
           "/d.fdssave.lock is not a regular file."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    const std::string logs = s.file("logs" + std::to_string(++n));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--config", s.file("config.ini")});
    const WinResult w = win_run(win_program(c.program), args,
                                win_environment({"BRASSLYRE_DIAGNOSTICS_DIR=" + logs}), s.dir, 60);
    EXPECT_NE(w.code, 0);
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(logs)) log += win_read_file(e.path().string());
    const size_t box = log.find("error title=");
    ASSERT_NE(box, std::string::npos) << log << w.err;
    const size_t at = log.find(c.box, box);
    EXPECT_NE(at, std::string::npos) << log.substr(box);
    // Nowhere in the box's text up to there is the name as the file system has it.
    EXPECT_EQ(log.substr(box, at - box + c.box.size()).find(odd), std::string::npos);
  }
}

// Every refusal of a disk image's window start reaches the "Cannot start
// game" box, with the file and what to do, not only the terminal: the disk
// save's (damaged, a folder in its place), the Mesen patch's and a side the
// disk lacks. The file refused is left as it was.
TEST(WindowErrorBox, EveryRefusalOfADiskStartShowsTheBox) {
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  ASSERT_TRUE(std::filesystem::exists(boot)) << "not built: " << boot;
  WinScratch s;
  const std::string disk = s.file("two.fds");
  write_binary(disk, build_disk(boot_disk(read_binary(boot))));
  win_write_file(s.file("damaged.fdssave"), "BLFDSAV not a whole disk save");
  std::filesystem::create_directories(s.file("folder.fdssave"));
  win_write_file(s.file("junk.ips"), "not a patch");
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::string box;  // the box's whole text
  } cases[] = {
      {"a damaged save", {"--save-file", s.file("damaged.fdssave")},
       "Disk save " + s.file("damaged.fdssave") + " is corrupt or truncated; not applied, left as it is (move it "
       "away to start from the image)."},
      {"a folder in the save's place", {"--save-file", s.file("folder.fdssave")},
       "Cannot read disk save " + s.file("folder.fdssave") + ": is a directory; move it out of the way."},
      {"a patch that is missing", {"--fds-import-ips", s.file("gone.ips")},
       "Cannot read " + s.file("gone.ips") + " (--fds-import-ips): No such file or directory."},
      {"a patch of another kind", {"--fds-import-ips", s.file("junk.ips")},
       s.file("junk.ips") + " (--fds-import-ips) is not a Mesen disk save for this image."},
      {"a boot side the disk lacks", {"--fds-boot-disk", "1B"},
       "--fds-boot-disk: " + disk + " has 1 side (1A), no side 1B (index 1)."},
      // A line that starts with a file's name keeps it as it is.
      {"a script's side the disk lacks", {"--window-input", s.file("disk.txt")},
       s.file("disk.txt") + ":1: " + disk + " has 1 side (1A), no side 1B (index 1)."},
  };
  win_write_file(s.file("disk.txt"), "5 DISK_INSERT 1B\n");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string logs = s.file("logs" + std::to_string(++n));
    std::vector<std::string> args = {disk, "--fds-bios", bios, "--config", s.file("config.ini")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string before = win_read_file(s.file("damaged.fdssave"));
    const WinResult w = win_run(win_program("cyc_interp"), args, win_environment({"BRASSLYRE_DIAGNOSTICS_DIR=" + logs}),
                                s.dir, 60);
    EXPECT_EQ(w.code, 2) << w.err;
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(logs)) log += win_read_file(e.path().string());
    EXPECT_NE(log.find("error title=Cannot start game text=" + c.box + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("error title=", log.find("error title=") + 1), std::string::npos) << "one box: " << log;
    EXPECT_EQ(win_read_file(s.file("damaged.fdssave")), before);
  }
  // A refusal with a box of its own shows that one alone.
  const std::string logs = s.file("logs-bios");
  const WinResult w = win_run(win_program("cyc_interp"), {disk, "--config", s.file("config.ini")},
                              win_environment({"BRASSLYRE_DIAGNOSTICS_DIR=" + logs}), s.dir, 60);
  EXPECT_EQ(w.code, 2) << w.err;
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(logs)) log += win_read_file(e.path().string());
  const size_t box = log.find("error title=FDS BIOS required text=");
  EXPECT_NE(box, std::string::npos) << log;
  EXPECT_EQ(log.find("error title=", box + 1), std::string::npos) << "one box: " << log;
}

// Every refusal of a window start (a run on a display, whose options make no
// headless run) shows the "Cannot start game" box, not only a line on stderr
// (a desktop entry's goes nowhere): each option of the driver's table that
// refuses a value as it is read, an unknown option, options that exclude
// each other, a settings file that is not one, the window's own refusals
// (a port in the environment, --uncapped without a limit). The box ends
// as every box does, and says what stderr said.
TEST(WindowErrorBox, EveryRefusalOfAWindowStartShowsTheBox) {
  CYC_REQUIRE_BOX_TOOLS();
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
  WinScratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  win_write_file(s.file("notes.txt"), "my notes\n");
  struct Start {
    std::string why;
    std::vector<std::string> args, env;
  };
  std::vector<Start> starts;
  for (const CycOptionName& option : cyc_run_option_names()) {
    if (option.headless || option.values == 0) continue;
    for (const std::string value : {"", "12abc"}) {
      std::vector<std::string> words = {"cyc_interp", option.name};
      for (int k = 0; k < option.values; ++k) words.push_back(value);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      cyc_run_options_reset_lists();
      CycRunOptions o;
      cyc_run_options_init(&o);
      testing::internal::CaptureStderr();
      const int code = cyc_run_options_parse(static_cast<int>(words.size()), argv.data(), &o);
      testing::internal::GetCapturedStderr();
      if (code != 2) continue;
      starts.push_back({option.name + std::string(" \"") + value + "\"", {words.begin() + 1, words.end()}, {}});
      break;
    }
  }
  cyc_run_options_reset_lists();
  ASSERT_FALSE(starts.empty()) << "no option of the table refused a value";
  starts.push_back({"an unknown option", {"--no-such-option"}, {}});
  starts.push_back({"--no-save and --save-file", {"--no-save", "--save-file", s.file("x.sav")}, {}});
  starts.push_back({"--config of a file that is no settings", {"--config", s.file("notes.txt")}, {}});
  starts.push_back({"a port in the environment", {}, {"BRASSLYRE_CYC_TCP=abc"}});
  starts.push_back({"--uncapped without --exit-after", {"--uncapped"}, {}});
  for (const Start& start : starts) {
    SCOPED_TRACE(start.why);
    std::vector<std::string> args = {rom};
    args.insert(args.end(), start.args.begin(), start.args.end());
    if (std::find(args.begin(), args.end(), "--config") == args.end())
      args.insert(args.end(), {"--config", s.file("config.ini")});
    std::vector<std::string> extra = {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "BRASSLYRE_NO_LAUNCHER=1",
                                      "BRASSLYRE_DIAGNOSTICS_DIR=" + s.file("diag")};
    extra.insert(extra.end(), start.env.begin(), start.env.end());
    const std::vector<std::string> env = win_environment(extra);
    WinProcess p;
    ASSERT_TRUE(p.start(win_program("cyc_interp"), args, env, s.dir));
    EXPECT_TRUE(box_on_display(true, env, s.dir)) << p.err();
    p.signal_program(SIGTERM);
    EXPECT_EQ(p.wait(), 2) << p.err();
    EXPECT_NE(p.err().find("SIGTERM: the error box closed with it; the program ends as the box said\n"),
              std::string::npos)
        << p.err();
    EXPECT_TRUE(box_on_display(false, env, s.dir)) << "the box outlived its program";
  }
  // The box says what stderr said (here, where nothing shows the box, given
  // up and said again).
  const WinResult w = win_run(win_program("cyc_interp"), {rom, "--scale", "99x", "--config", s.file("config.ini")},
                              win_environment({"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=evdev"}), s.dir, 60);
  EXPECT_EQ(w.code, 2) << w.err;
  EXPECT_NE(w.err.find("it said: --scale: \"99x\" is not a whole decimal number"), std::string::npos) << w.err;
}

// Every start-up box the window shows fits a 1024-pixel-wide screen, however
// long the path it names.
TEST(WindowErrorBox, EveryStartUpBoxFitsASmallScreen) {
  CYC_REQUIRE_BOX_TOOLS();
  ASSERT_TRUE(std::filesystem::exists(fds_file("boot.bin"))) << "not built: " << fds_file("boot.bin");
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
  WinScratch s;
  std::string folder = s.file("");
  for (const char* part : {"a-folder-of-games-with-a-long-name", "another folder with a long name inside it",
                           "yet-another-level-of-folders-holding-the-games"})
    folder += std::string(part) + "/";
  std::filesystem::create_directories(folder);
  write_binary(folder + "the disk I copied from my own Famicom Disk System.fds",
               build_disk(boot_disk(read_binary(fds_file("boot.bin")))));
  const struct {
    const char* title;
    std::string game;
  } boxes[] = {
      {"Cannot start game", folder + "Cinderfist Duo 2 (the copy I made from my own cartridge).nes"},
      {"FDS BIOS required", folder + "the disk I copied from my own Famicom Disk System.fds"},
      {"Cannot start game", folder + kWidePath},
  };
  for (const auto& box : boxes) {
    SCOPED_TRACE(box.title);
    const std::vector<std::string> env = win_environment(
        {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.file("diag")});
    WinProcess p;
    ASSERT_TRUE(p.start(win_program("cyc_interp"), {box.game, "--config", s.file("config.ini")}, env, s.dir));
    int width = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(width = box_width(box.title, env, s.dir)) && p.running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_GT(width, 0) << "no box: " << p.err();
    EXPECT_LE(width, 1024);
    ASSERT_TRUE(p.signal_program(SIGTERM));
    p.wait();
  }
}

// The box's wait holds the ending signals back on the thread that shows it;
// another thread of the program (a writer, one of SDL's) may take one
// instead, and the box must go all the same (the signal, without a stop
// handler of the program's, then lets the program end as a stop does).
TEST(WindowErrorBox, ASignalTakenByAnotherThreadEndsTheBoxToo) {
  CYC_REQUIRE_BOX_TOOLS();
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
  WinScratch s;
  const std::vector<std::string> env = win_environment({"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11"});
  int told[2];
  ASSERT_EQ(pipe(told), 0);
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    close(told[0]);
    // A thread that holds no signal back, started before the box.
    std::thread([fd = told[1]] {
      const pid_t tid = gettid();
      (void)!write(fd, &tid, sizeof tid);
      for (;;) pause();
    }).detach();
    cyc_win_error_box("Cannot start game", "The game could not start.");
    _exit(3);  // the box went, and its program goes on to its end
  }
  close(told[1]);
  pid_t other = 0;
  ASSERT_EQ(read(told[0], &other, sizeof other), static_cast<ssize_t>(sizeof other));
  close(told[0]);
  ASSERT_TRUE(box_on_display(true, env, s.dir));
  ASSERT_EQ(syscall(SYS_tgkill, program, other, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 300 && (done = waitpid(program, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (done == 0) {
    kill(program, SIGKILL);
    waitpid(program, &status, 0);
  }
  ASSERT_NE(done, 0) << "the box still waited 30 s after the signal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_TRUE(box_on_display(false, env, s.dir)) << "the box outlived its program";
}
