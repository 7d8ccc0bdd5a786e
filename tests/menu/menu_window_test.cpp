// The in-game menu in a real game window: real keys through a private Xvfb
// server into cyc_interp running a public test ROM. Escape opens the menu and
// the frames stop, a volume step reaches config.ini at once, and "Quit"
// pressed twice ends the run normally.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/testroms.h"
#include "window/window_process.h"

namespace {

const char kRom[] = "read_joy3/test_buttons.nes";

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One X session with the game window open and focused.
class MenuSession {
 public:
  bool open(WinScratch& s, const std::vector<std::string>& extra_args, std::string* why) {
    if (!win_tool_exists("Xvfb") || !win_tool_exists("xdotool")) {
      *why = "Xvfb and xdotool are needed (scripts/deps.sh installs them)";
      return false;
    }
    if (!x_.start()) {
      *why = "Xvfb did not start";
      return false;
    }
    env_ = win_environment({"DISPLAY=" + x_.display(), "SDL_VIDEODRIVER=x11"});
    dir_ = s.dir;
    std::vector<std::string> args = {cyc_testrom_path(kRom), "--config", s.file("config.ini")};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    if (!game_.start(win_program("cyc_interp"), args, env_, s.dir, 60)) {
      *why = "cyc_interp did not start";
      return false;
    }
    WinResult found = win_shell("xdotool search --sync --name '^test_buttons$' | head -n 1", env_, s.dir, 15);
    window_ = found.out.substr(0, found.out.find('\n'));
    if (window_.empty()) {
      *why = "the game window did not appear: " + game_.err();
      return false;
    }
    win_shell("xdotool windowfocus --sync " + window_, env_, dir_, 15);
    pause_ms(300);
    return true;
  }
  void tap(const std::string& key) {
    win_shell("xdotool keydown " + key, env_, dir_, 15);
    pause_ms(80);
    win_shell("xdotool keyup " + key, env_, dir_, 15);
    pause_ms(120);
  }
  void keys(std::initializer_list<const char*> names) {
    for (const char* k : names) tap(k);
  }
  // Waits up to `seconds` for a pattern on the game's stdout; returns the match's first group.
  std::string wait_for(const std::string& pattern, int seconds, size_t from = 0) {
    const std::regex re(pattern);
    for (int i = 0; i < seconds * 20; ++i) {
      const std::string out = game_.out();
      std::smatch m;
      if (from < out.size()) {
        const std::string rest = out.substr(from);
        if (std::regex_search(rest, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
      }
      pause_ms(50);
    }
    return {};
  }
  WinProcess& game() { return game_; }

 private:
  WinXServer x_;
  WinProcess game_;
  std::vector<std::string> env_;
  std::string dir_, window_;
};

bool wait_for_file_text(const std::string& path, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (win_read_file(path).find(text) != std::string::npos) return true;
    pause_ms(50);
  }
  return false;
}

TEST(MenuWindow, EscapeOpensTheMenuStopsTheFramesAndAVolumeStepIsSavedAtOnce) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kRom));
  WinScratch s;
  MenuSession m;
  std::string why;
  if (!m.open(s, {"--exit-after", "3000"}, &why)) GTEST_SKIP() << why;
  m.tap("Escape");
  const std::string opened = m.wait_for("\\[cyc ui\\] f=(\\d+) menu open\\n", 10);
  ASSERT_FALSE(opened.empty()) << m.game().out() << m.game().err();
  pause_ms(700);  // forty frames' time: none of them runs while the menu is open
  const size_t mark = m.game().out().size();
  m.tap("Escape");
  const std::string closed = m.wait_for("\\[cyc ui\\] f=(\\d+) menu closed\\n", 10, mark);
  ASSERT_FALSE(closed.empty()) << m.game().out();
  EXPECT_EQ(opened, closed);

  // Display, Graphics, Audio: into Audio, down to Volume, one step left.
  EXPECT_TRUE(wait_for_file_text(s.file("config.ini"), "Volume = 100\n", 5));
  m.keys({"Escape", "Down", "Down", "Return", "Down", "Left"});
  EXPECT_TRUE(wait_for_file_text(s.file("config.ini"), "Volume = 95\n", 5)) << win_read_file(s.file("config.ini"));
  EXPECT_TRUE(m.game().running());  // written while the game is still on
  m.game().terminate();
  EXPECT_EQ(m.game().wait(), 0) << m.game().err();
}

TEST(MenuWindow, QuitPressedTwiceEndsTheRunNormally) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kRom));
  WinScratch s;
  MenuSession m;
  std::string why;
  if (!m.open(s, {"--exit-after", "3000"}, &why)) GTEST_SKIP() << why;
  // System is the fourth section; its rows are Resume game, Quit, Save states, Rewind.
  m.keys({"Escape", "Down", "Down", "Down", "Return", "Down", "Return"});
  pause_ms(300);
  EXPECT_TRUE(m.game().running());  // the first press only asks again
  const auto start = std::chrono::steady_clock::now();
  m.tap("Return");
  const int code = m.game().wait();
  EXPECT_EQ(code, 0) << m.game().out() << m.game().err();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

}  // namespace
