// The start-up error box on a real X server ends with its program: the first
// signal that ends the program takes the box down too, also when SDL itself
// could not start (the window's own stop handlers are in place then), and a
// program killed outright does not leave its box behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "window/window_process.h"

namespace {

// Whether the box's window came to be on the display (want) or to be gone,
// looked at for up to a minute. (xdotool does not find SDL's box by its
// name, which is given only as UTF-8.)
bool box_on_display(bool want, const std::vector<std::string>& env, const std::string& cwd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    const WinResult tree = win_shell("xwininfo -root -tree", env, cwd, 15);
    if ((tree.out.find("\"Cannot start game\"") != std::string::npos) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

TEST(WindowErrorBox, EndsWithItsProgram) {
  CYC_REQUIRE_X_TOOLS(false);
  // SDL draws its box with the server's core fonts.
  if (access("/usr/share/fonts/X11/misc/fonts.dir", R_OK) != 0)
    GTEST_SKIP() << "xfonts-base not installed (scripts/deps.sh installs it): X cannot draw an error box";
  if (!win_tool_exists("xwininfo")) GTEST_SKIP() << "xwininfo not installed (x11-utils, scripts/deps.sh)";
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
  WinScratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const struct {
    const char* why;
    std::string game, video;
    int sig, code;
  } cases[] = {
      // Before the session: the signal does what it always does, box first.
      {"a game that cannot be loaded", s.file("missing.nes"), "x11", SIGTERM, 128 + SIGTERM},
      // SDL could not start (its box needs no video driver): the session's
      // handlers take the signal, and the start ends with SDL's failure.
      {"SDL failed", rom, "no-such-driver", SIGTERM, 1},
      // Killed outright: the box goes when its program is gone.
      {"killed", s.file("missing.nes"), "x11", SIGKILL, 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<std::string> env = win_environment(
        {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=" + c.video, "BRASSLYRE_DIAGNOSTICS_DIR=" + s.file("diag")});
    WinProcess p;
    ASSERT_TRUE(p.start(win_program("cyc_interp"), {c.game, "--config", s.file("config.ini")}, env, s.dir));
    ASSERT_TRUE(box_on_display(true, env, s.dir)) << p.err();
    ASSERT_TRUE(p.running()) << "the program waits for its box";
    ASSERT_TRUE(p.signal_program(c.sig));
    EXPECT_EQ(p.wait(), c.code) << p.err();
    EXPECT_TRUE(box_on_display(false, env, s.dir)) << "the box outlived its program";
  }
}
