// Real keys through X: a private Xvfb server, xdotool typing into the game
// window of cyc_interp, and the pictures the window itself writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/testroms.h"
#include "window/window_process.h"

namespace {

const char kButtons[] = "read_joy3/test_buttons.nes";

// The game window of test_buttons, open and focused.
class KeysSession : public WinXSession {
 public:
  bool open(WinScratch& s, const std::vector<std::string>& extra_args, std::string* why) {
    return WinXSession::open(s, cyc_testrom_path(kButtons), "test_buttons", extra_args, why);
  }
};

// The headless picture after pressing the given buttons one after the other.
std::string headless_picture(WinScratch& s, const std::vector<std::string>& buttons) {
  return win_headless_picture(s, cyc_testrom_path(kButtons), buttons);
}

}  // namespace

TEST(WindowKeys, ButtonsPressedOnTheKeyboardPassAndF12SavesANewScreenshot) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kButtons));
  WinScratch s;
  // An earlier screenshot is never overwritten.
  win_write_file(s.file("cyc_shot_0000.png"), "earlier");
  KeysSession k;
  std::string why;
  CYC_REQUIRE_X_TOOLS(true);
  ASSERT_TRUE(k.open(s, {"--exit-after", "4000"}, &why)) << why;
  k.wait_frames(60);  // the ROM's own start-up
  for (const char* key : {"z", "x", "backslash", "Return", "Up", "Down", "Left", "Right"}) k.tap(key);
  k.wait_frames(10);
  k.tap("F12");
  ASSERT_TRUE(k.wait_for_output("saved cyc_shot_0001.png\n", 10)) << k.game().out() << k.game().err();
  k.game().terminate();
  k.game().wait();
  EXPECT_EQ(win_read_file(s.file("cyc_shot_0000.png")), "earlier");
  // The passing screen is the one the headless run shows after all eight buttons.
  const std::string shot = win_read_file(s.file("cyc_shot_0001.png"));
  EXPECT_TRUE(shot == headless_picture(s, {"A", "B", "SELECT", "START", "UP", "DOWN", "LEFT", "RIGHT"}))
      << "the screenshot is not the passing screen";
}

TEST(WindowKeys, AltReturnTogglesFullscreenAndTheReturnNeverReachesTheGame) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kButtons));
  WinScratch s;
  KeysSession k;
  std::string why;
  CYC_REQUIRE_X_TOOLS(true);
  ASSERT_TRUE(k.open(s, {"--exit-after", "4000"}, &why)) << why;
  k.wait_frames(60);
  for (const char* key : {"z", "x", "backslash"}) k.tap(key);
  // The ROM now asks for Start (Return). Alt is let go before the Return.
  k.xdo("keydown Alt_L");
  k.wait_frames(4);
  k.xdo("keydown Return");
  k.wait_frames(4);
  k.xdo("keyup Alt_L");
  k.wait_frames(4);
  k.xdo("keyup Return");
  // The switch is asked for; this X server has no window manager to make
  // it, so the window stays a window and config.ini keeps it one.
  const std::string refused = "the display did not make the window fullscreen";
  for (int i = 0; i < 600 && k.game().err().find(refused) == std::string::npos; ++i) k.wait_frames(1);
  EXPECT_NE(k.game().err().find(refused), std::string::npos) << k.game().err();
  k.wait_frames(10);
  EXPECT_NE(win_read_file(s.file("config.ini")).find("Fullscreen = 0\n"), std::string::npos)
      << win_read_file(s.file("config.ini"));
  k.tap("F12");
  ASSERT_TRUE(k.wait_for_output("saved cyc_shot_0000.png\n", 10)) << k.game().out() << k.game().err();
  k.game().terminate();
  k.game().wait();
  EXPECT_TRUE(win_read_file(s.file("cyc_shot_0000.png")) == headless_picture(s, {"A", "B", "SELECT"}))
      << "the screenshot is not the screen after A, B and Select";
}

// The pacing waits by a counter the test drives: it moves with the wall
// clock until Tab is held, then stands still. A paced pass would wait for it
// for ever; with Tab held the frames must go on to the run's end all the
// same, however fast or loaded the machine is.
TEST(WindowKeys, HoldingTabRunsFramesWhileThePacingClockStandsStill) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kButtons));
  WinScratch s;
  const std::string clock = s.file("pace-clock");
  std::atomic<bool> ticking{true};
  // Each value is whole when the program reads it: written aside, then renamed.
  auto set_clock = [&](uint64_t ms) {
    win_write_file(clock + ".next", std::to_string(ms) + "\n");
    std::rename((clock + ".next").c_str(), clock.c_str());
  };
  set_clock(0);
  const auto begin = std::chrono::steady_clock::now();
  std::thread ticker([&] {
    while (ticking) {
      set_clock(static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count()));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  struct Stop {
    std::atomic<bool>& flag;
    std::thread& thread;
    ~Stop() {
      flag = false;
      if (thread.joinable()) thread.join();
    }
  } stop{ticking, ticker};
  KeysSession k;
  k.use_program(win_program("cyc_interp_test_clock"));
  k.use_environment({"CYC_TEST_PACE_CLOCK=" + clock});
  std::string why;
  CYC_REQUIRE_X_TOOLS(true);
  const int last_frame = 1500;
  ASSERT_TRUE(k.open(s, {"--exit-after", std::to_string(last_frame)}, &why)) << why;
  k.xdo("keydown Tab");
  // A whole pass after the key: every pass from here on has read it.
  ASSERT_TRUE(k.wait_pass()) << k.game().err();
  const int64_t held_at = k.frame();
  ticking = false;
  ticker.join();
  ASSERT_GE(held_at, 0) << k.game().err();
  ASSERT_LT(held_at, last_frame / 2) << "the run went too far before the clock stood still";
  // Minutes, not the frames' own four seconds: only a machine that runs no
  // frames at all takes that long.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (k.game().running() && std::chrono::steady_clock::now() < until) KeysSession::pause(50);
  if (k.game().running()) {
    k.game().signal_program(SIGKILL);
    k.game().wait();
    FAIL() << "with Tab held and the pacing clock still, the run never reached frame " << last_frame << " (from "
           << held_at << "): its passes are still paced";
  }
  EXPECT_EQ(k.game().code(), 0) << k.game().err();
}
