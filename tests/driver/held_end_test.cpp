// The held end and the main thread's end (runtime/run_stop.h): a main thread
// held for just under the bound that then ends the program by itself is the
// one end; the held end neither writes, says nor ends anything beside it.
// Also a ThreadSanitizer program (test_held_end_tsan): the two threads share
// the session log's descriptors at exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "runtime/diag_log.h"
#include "runtime/run_stop.h"

#if defined(__SANITIZE_THREAD__)
// The case runs in a child the test forks, which starts threads.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif

namespace {

namespace fs = std::filesystem;

int held_end() {
  const char line[] = "the held end ended it\n";
  cyc_diag_warn_from_handler(line, sizeof line - 1);
  return 9;
}

std::string logs_in(const fs::path& folder) {
  std::string all;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

TEST(HeldEnd, AMainThreadThatEndsJustBeforeTheBoundIsTheOneEnd) {
  const fs::path folder = fs::path(testing::TempDir()) / ("held_end_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const pid_t child = fork();
  if (child == 0) {
    alarm(120);  // a child that never ends fails the case, not the run
    setenv("BRASSLYRE_DIAGNOSTICS_DIR", folder.c_str(), 1);
    cyc_run_stop_reset();
    diag_start();
    cyc_run_set_held_end(held_end);
    cyc_run_stop_on_signals(CYC_STOP_LAUNCHER);
    raise(SIGTERM);
    // Held (a display that stops answering) for just under the bound, then
    // the launcher's close and the program's exit, slow ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(kCycHeldEndMs - 200));
    cyc_run_end_take();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int code = diag_exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string logs = logs_in(folder);
  fs::remove_all(folder);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << logs;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "9: the held end ended it too; 66: a data race\n" << logs;
  EXPECT_EQ(logs.find("the held end ended it"), std::string::npos) << logs;
  EXPECT_NE(logs.find("exit code=0"), std::string::npos) << logs;
}

}  // namespace
