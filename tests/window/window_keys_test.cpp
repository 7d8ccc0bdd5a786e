// Real keys through X: a private Xvfb server, xdotool typing into the game
// window of cyc_interp, and the pictures the window itself writes.
#include <gtest/gtest.h>

#include <chrono>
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
  k.wait_frames(10);
  EXPECT_NE(win_read_file(s.file("config.ini")).find("Fullscreen = 1\n"), std::string::npos)
      << win_read_file(s.file("config.ini"));
  k.tap("F12");
  ASSERT_TRUE(k.wait_for_output("saved cyc_shot_0000.png\n", 10)) << k.game().out() << k.game().err();
  k.game().terminate();
  k.game().wait();
  EXPECT_TRUE(win_read_file(s.file("cyc_shot_0000.png")) == headless_picture(s, {"A", "B", "SELECT"}))
      << "the screenshot is not the screen after A, B and Select";
}

TEST(WindowKeys, HoldingTabRunsFasterThanTheFrameRate) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kButtons));
  WinScratch s;
  KeysSession k;
  std::string why;
  // 240 frames take four seconds at the console's pace.
  CYC_REQUIRE_X_TOOLS(true);
  ASSERT_TRUE(k.open(s, {"--exit-after", "240"}, &why)) << why;
  k.xdo("keydown Tab");
  const auto start = std::chrono::steady_clock::now();
  const int code = k.game().wait();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, 0) << k.game().err();
  // At the console's pace the frames left after opening take about 3.8 s.
  if (seconds < 3.4) return;
  // Slower than that only counts as a fault when the machine, run unpaced,
  // manages five times the frame rate right now: a host loaded by other work
  // (tests running side by side) may not, and then fast-forward cannot show.
  WinResult bench = win_run(win_program("cyc_interp"),
                            {cyc_testrom_path(kButtons), "--config", s.file("config.ini"), "--hidden", "--uncapped",
                             "--exit-after", "120"},
                            win_environment({}), s.dir);
  const size_t at = bench.out.find(" fps=");
  ASSERT_NE(at, std::string::npos) << bench.out << bench.err;
  const double fps = std::atof(bench.out.c_str() + at + 5);
  if (fps < 300) GTEST_SKIP() << "this host runs only " << fps << " frames per second unpaced now";
  ADD_FAILURE() << "240 frames with Tab held took " << seconds << " s although the host runs " << fps
                << " frames per second unpaced";
}
