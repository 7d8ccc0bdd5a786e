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

// The game window open and focused, with the menu's own key rhythm.
class MenuSession : public WinXSession {
 public:
  // The game runs until the test ends it (or 300 s pass, on a machine loaded
  // enough to miss every deadline below); its own frame limit is ten minutes
  // of play, so it never ends a session by itself.
  bool open(WinScratch& s, std::string* why) {
    return WinXSession::open(s, cyc_testrom_path(kRom), "test_buttons", {"--exit-after", "36000"}, why, 300);
  }
  void tap(const std::string& key) { WinXSession::tap(key, 80, 120); }
  void keys(std::initializer_list<const char*> names) {
    for (const char* k : names) tap(k);
  }
  // Waits up to `seconds` for a pattern on the game's stdout; returns the match's first group.
  std::string wait_for(const std::string& pattern, int seconds, size_t from = 0) {
    const std::regex re(pattern);
    for (int i = 0; i < seconds * 20; ++i) {
      const std::string out = game().out();
      std::smatch m;
      if (from < out.size()) {
        const std::string rest = out.substr(from);
        if (std::regex_search(rest, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
      }
      pause_ms(50);
    }
    return {};
  }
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
  CYC_REQUIRE_X_TOOLS(true);
  ASSERT_TRUE(m.open(s, &why)) << why;
  m.tap("Escape");
  const std::string opened = m.wait_for("\\[cyc ui\\] f=(\\d+) menu open\\n", 30);
  ASSERT_FALSE(opened.empty()) << m.game().out() << m.game().err();
  // Pass after pass of the window, no frame runs while the menu is open.
  for (int pass = 0; pass < 5; ++pass) {
    ASSERT_TRUE(m.wait_pass()) << m.game().err();
    EXPECT_EQ(std::to_string(m.frame()), opened) << "after " << pass + 1 << " passes";
  }
  const size_t mark = m.game().out().size();
  m.tap("Escape");
  const std::string closed = m.wait_for("\\[cyc ui\\] f=(\\d+) menu closed\\n", 30, mark);
  ASSERT_FALSE(closed.empty()) << m.game().out();
  EXPECT_EQ(opened, closed);

  // Display, Graphics, Audio: into Audio, down to Volume, one step left. The
  // keys come at once, as a loaded host reads them in one pass: those after
  // the Escape wait for the menu it opens. (A key again within a millisecond
  // would be auto-repeat to X: 5 ms between the two Downs.)
  EXPECT_TRUE(wait_for_file_text(s.file("config.ini"), "Volume = 100\n", 30));
  m.xdo("key --delay 0 Escape Down sleep 0.005 key --delay 0 Down Return Down Left");
  EXPECT_TRUE(wait_for_file_text(s.file("config.ini"), "Volume = 95\n", 30)) << win_read_file(s.file("config.ini"));
  EXPECT_TRUE(m.game().running());  // written while the game is still on
  m.game().terminate();
  EXPECT_EQ(m.game().wait(), 0) << m.game().err();
}

TEST(MenuWindow, QuitPressedTwiceEndsTheRunNormally) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kRom));
  WinScratch s;
  MenuSession m;
  std::string why;
  CYC_REQUIRE_X_TOOLS(true);
  ASSERT_TRUE(m.open(s, &why)) << why;
  // System is the fourth section; its rows are Resume game, Quit, Save states, Rewind.
  m.keys({"Escape", "Down", "Down", "Down", "Return", "Down", "Return"});
  // Once the window has read the first press, the game still runs: it only asks again.
  ASSERT_TRUE(m.wait_pass()) << m.game().err();
  EXPECT_TRUE(m.game().running());
  // A second press within three seconds quits. Two presses 5 ms apart: on a
  // host loaded enough that three seconds have passed since the first, the
  // first of them asks again and the second quits.
  m.xdo("key --delay 0 Return sleep 0.005 key --delay 0 Return");
  // Only the quit ends the run with 0: the frame limit is minutes of play
  // away, and the time limit around the game ends it with 124.
  const int code = m.game().wait();
  EXPECT_EQ(code, 0) << m.game().out() << m.game().err();
}

// The first press of Quit asks for the second also when the pass that takes
// it draws the menu for the first time in seconds (a client's requests read
// together, a loaded host that stalls the window): the time before that
// frame is not the request's, and the second press quits. The window's clock
// stands still, so the quit's own window never closes; the footer's three
// seconds are the drawn frames' real time, and the second press comes a
// pass or two after the first.
TEST(MenuWindow, TheFirstQuitPressAsksAgainAfterTheMenuWentUndrawnForSeconds) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kRom));
  WinScratch s;
  MenuSession m;
  const std::string clock = s.file("clock");
  win_write_file(clock, "100000\n");
  m.use_program(win_program("cyc_interp_test_clock"));
  m.use_environment({"CYC_TEST_CLOCK=" + clock});
  std::string why;
  CYC_REQUIRE_X_TOOLS(true);
  ASSERT_TRUE(m.open(s, &why)) << why;
  // Drawn once, then closed: nothing is drawn over the game for a while.
  m.call("\"cmd\":\"menu\",\"open\":true");
  ASSERT_TRUE(m.wait_pass()) << m.game().err();
  m.call("\"cmd\":\"menu\",\"open\":false");
  ASSERT_TRUE(m.wait_pass()) << m.game().err();
  const std::string state = m.call("\"cmd\":\"state\"");
  ASSERT_NE(state.find("\"menu_open\":false"), std::string::npos) << state;
  ASSERT_NE(state.find("\"toast\":{\"visible\":false"), std::string::npos) << "a message keeps the UI drawn: " << state;
  pause_ms(3500);
  // Opened, into System (the fourth section), down to Quit and pressed.
  const std::string nav = "\"cmd\":\"menu\",\"nav\":";
  for (const std::string& reply : m.call_all({"\"cmd\":\"menu\",\"open\":true", nav + "\"down\"", nav + "\"down\"",
                                              nav + "\"down\"", nav + "\"accept\"", nav + "\"down\"",
                                              nav + "\"accept\""}))
    ASSERT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
  ASSERT_TRUE(m.wait_pass()) << m.game().err();
  ASSERT_TRUE(m.game().running()) << "the first press only asks";
  m.call(nav + "\"accept\"");
  for (int i = 0; i < 600 && m.game().running(); ++i) pause_ms(100);
  ASSERT_FALSE(m.game().running()) << "the second press asked again instead of quitting";
  EXPECT_EQ(m.game().code(), 0) << m.game().err();
}

}  // namespace
