// The private X server itself: a program that connects while another X
// client (an xdotool call looking for its window) comes and goes must get its
// connection. An X server resets when its last client leaves and then drops
// every connection still in its handshake; SDL reports that as
// "x11 not available" and the window test fails on a loaded machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "window/window_process.h"

TEST(WindowXServer, AConnectionInItsHandshakeOutlivesTheLastOtherClient) {
  CYC_REQUIRE_X_TOOLS(true);
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb is installed but did not start";
  WinScratch s;
  const int fd = cyc_x_connect(x.number());
  ASSERT_GE(fd, 0) << "no connection to " << x.display();
  // The only client that completes its handshake, and leaves.
  const WinResult other =
      win_shell("xdotool getmouselocation", win_environment({"DISPLAY=" + x.display()}), s.dir);
  EXPECT_EQ(other.code, 0) << other.err;
  EXPECT_EQ(cyc_x_send_setup(fd, 30000), 1) << "the server dropped a connection when its last other client left";
  close(fd);
}

TEST(WindowXServer, ServersStartedSideBySideAnswerOnDisplaysOfTheirOwn) {
  CYC_REQUIRE_X_TOOLS(false);
  // Each server picks its own number; a start counts only once the server
  // answers a connection, and stopping it takes the display away.
  CycXServer a, b;
  ASSERT_TRUE(a.start("640x480x24")) << "Xvfb is installed but did not start";
  ASSERT_TRUE(b.start("640x480x24")) << "Xvfb is installed but did not start";
  EXPECT_NE(a.number(), b.number());
  EXPECT_EQ(cyc_x_setup_answer(a.number(), 5000), 1);
  EXPECT_EQ(cyc_x_setup_answer(b.number(), 5000), 1);
  // Stopping ends the server. (Its display number is free again, and a
  // server another test starts at that moment may take it at once: whether
  // the number answers says nothing about this one.)
  const pid_t gone = a.pid();
  a.stop();
  EXPECT_EQ(a.display(), "");
  EXPECT_EQ(kill(gone, 0), -1) << "the server (pid " << gone << ") still runs after stop";
  // A server that ends at once (a screen it cannot make) is a failed start
  // as soon as it ends, not a wait for the deadline.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(b.start("bogus", 300));
  EXPECT_EQ(b.display(), "");
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(150));
}

// A program that could not open the display prints what the server was doing
// then: whether it still runs and answers, and the connections its log saw.
TEST(WindowXServer, TheReportSaysWhetherTheServerAnswersAndWhatItsLogSaw) {
  CYC_REQUIRE_X_TOOLS(false);
  CycXServer x;
  ASSERT_TRUE(x.start("640x480x24")) << "Xvfb is installed but did not start";
  const std::string running = cyc_x_servers_report();
  EXPECT_NE(running.find("Xvfb " + x.display() + " (pid "), std::string::npos) << running;
  EXPECT_NE(running.find("runs and answers a new connection"), std::string::npos) << running;
  // The report's own connection and the start's are in the log.
  EXPECT_NE(running.find("connected from local host"), std::string::npos) << running;
  x.stop();
  EXPECT_NE(x.report().find("not running"), std::string::npos) << x.report();
  EXPECT_EQ(cyc_x_servers_report(), "");
}
