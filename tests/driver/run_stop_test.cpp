// Signals end a run the way quitting does: the frame loop ends, the battery
// save is written, and the exit code says how the run ended (the window's
// session ends as its close button ends it; a headless run did not run what
// it was asked to and exits 128 + the signal).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "cartridges.h"
#include "save_process.h"
#include "runtime/run_stop.h"

namespace {

struct SignalCase {
  int sig;
  const char* name;
  bool window;
  int code;
};

TEST(RunStop, EachSignalEndsTheRunWithTheSaveWritten) {
  const SignalCase cases[] = {
      {SIGINT, "SIGINT", false, 128 + SIGINT},   {SIGTERM, "SIGTERM", false, 128 + SIGTERM},
      {SIGHUP, "SIGHUP", false, 128 + SIGHUP},   {SIGQUIT, "SIGQUIT", false, 128 + SIGQUIT},
      {SIGINT, "SIGINT", true, 0},
      {SIGTERM, "SIGTERM", true, 0},             {SIGHUP, "SIGHUP", true, 0},
      {SIGQUIT, "SIGQUIT", true, 0},
      // Their default action ends the process too.
      {SIGUSR1, "SIGUSR1", false, 128 + SIGUSR1}, {SIGUSR2, "SIGUSR2", false, 128 + SIGUSR2},
      {SIGALRM, "SIGALRM", false, 128 + SIGALRM}, {SIGUSR1, "SIGUSR1", true, 0},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.window ? " window" : " headless"));
    SaveScratch s;
    s.write("game.nes", battery_cartridge(0x42));
    SaveProcess p;
    std::string save;
    if (c.window) {
      // The window's save is saves/game.sav beside the program.
      save = s.file("saves/game.sav");
      ASSERT_TRUE(p.start(s.program("cyc_interp"),
                          {s.file("game.nes"), "--config", s.file("settings.ini"), "--exit-after", "100000000",
                           "--present-out", s.file("p.png"), "--present-every", "100000000"},
                          save_window_env(s), s.dir));
      // The first picture is written once the loop runs.
      ASSERT_TRUE(p.wait_until([&] { return save_window_presented(s.dir, "p"); })) << p.err();
    } else {
      save = s.file("game.sav");
      ASSERT_TRUE(p.start(binary_path("cyc_interp"),
                          {s.file("game.nes"), "--save-file", save, "--frames", "1000000000", "--hash-out",
                           s.file("hashes.txt")},
                          {}, s.dir));
      ASSERT_TRUE(p.wait_until([&] { return save_file_size_above(s.file("hashes.txt"), 0); })) << p.err();
    }
    p.signal(c.sig);
    EXPECT_EQ(p.wait(), c.code) << p.err();
    EXPECT_FALSE(p.killed_by_signal());
    const std::string written = read_whole(save);
    ASSERT_EQ(written.size(), 8192u) << p.err();
    EXPECT_EQ(uint8_t(written[0]), 0x42) << "the game's writes are in the save";
    EXPECT_NE(read_whole(save + ".owner").find("cartridge-sha256 = "), std::string::npos);
    const std::string said = c.window ? std::string(c.name) + ": the session ended as if the window were closed"
                                      : std::string(c.name) + ": run stopped after ";
    EXPECT_NE(p.err().find(said), std::string::npos) << p.err();
  }
}

// A run that does not reach its next frame still ends when the same signal
// comes a second time; another signal only asks again; a signal ignored
// from the start stays ignored.
TEST(RunStop, TheSameSignalAgainEndsARunThatDoesNotStop) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cyc_run_stop_reset();
    // The others at their defaults, whatever this test was started with (a
    // background job ignores SIGINT and SIGQUIT).
    for (int sig : {SIGINT, SIGTERM, SIGQUIT}) signal(sig, SIG_DFL);
    // A signal the run was started ignoring stays ignored (nohup).
    signal(SIGHUP, SIG_IGN);
    cyc_run_stop_on_signals(CYC_STOP_HEADLESS);
    raise(SIGHUP);
    if (cyc_run_stop_requested()) _exit(2);
    raise(SIGINT);
    raise(SIGTERM);
    if (!cyc_run_stop_requested() || cyc_run_stop_exit_code(0) != 128 + SIGINT || cyc_run_stop_signal() != SIGINT)
      _exit(3);
    raise(SIGINT);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "exit " << WEXITSTATUS(status);
}

// The request other parts of the program make (an output whose reader left):
// the first code is kept, and a zero code keeps the run's own.
TEST(RunStop, TheFirstRequestDecidesTheExitCode) {
  cyc_run_stop_reset();
  EXPECT_FALSE(cyc_run_stop_requested());
  EXPECT_EQ(cyc_run_stop_exit_code(0), 0);
  cyc_run_request_stop(2);
  cyc_run_request_stop(130);
  EXPECT_TRUE(cyc_run_stop_requested());
  EXPECT_EQ(cyc_run_stop_exit_code(0), 2);
  EXPECT_EQ(cyc_run_stop_signal(), 0);
  cyc_run_stop_reset();
  cyc_run_request_stop(0);
  EXPECT_TRUE(cyc_run_stop_requested());
  EXPECT_EQ(cyc_run_stop_exit_code(1), 1);
  cyc_run_stop_reset();
}

}  // namespace
