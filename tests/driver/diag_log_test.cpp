// Diagnostics session log: file name, one new file per opening, warnings
// written once, the exit record, and the crash line on SIGABRT.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"
#include "runtime/diag_log.h"

namespace {

std::vector<std::string> log_files(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("brasslyre-", 0) == 0) out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return out;
}

struct DiagDir {
  std::string path;
  DiagDir() {
    char tmpl[] = "/tmp/cyc_diag_XXXXXX";
    path = mkdtemp(tmpl);
    setenv("BRASSLYRE_DIAGNOSTICS_DIR", path.c_str(), 1);
  }
  ~DiagDir() {
    unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
    std::system(("rm -rf '" + path + "'").c_str());
  }
};

TEST(DiagLog, NameCarriesPidAndOpenCount) {
  DiagDir d;
  char path[4096];
  ASSERT_TRUE(diag_log_path(path, sizeof path, 4242, 7));
  const std::string p(path);
  EXPECT_EQ(p.rfind(d.path + "/brasslyre-", 0), 0u);
  EXPECT_EQ(p.substr(p.size() - 11), "-4242-7.log");
  // brasslyre-YYYYMMDD-HHMMSS-...
  EXPECT_EQ(p[d.path.size() + 1 + 10 + 8], '-');
  char tiny[16];
  EXPECT_FALSE(diag_log_path(tiny, sizeof tiny, 1, 1));
}

TEST(DiagLog, LinesWarningsAndReopen) {
  DiagDir d;
  EXPECT_FALSE(cyc_diag_is_open());
  cyc_diag_log("dropped while closed");
  ASSERT_TRUE(diag_open());
  ASSERT_TRUE(cyc_diag_is_open());
  cyc_diag_log("value=%d", 5);
  testing::internal::CaptureStderr();
  cyc_diag_warn("careful %s\n", "now");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "careful now\n");
  cyc_diag_heartbeat(300, 1234, 0x8000);
  diag_close();
  EXPECT_FALSE(cyc_diag_is_open());
  ASSERT_TRUE(diag_open());
  diag_close();
  const auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 2u) << "each opening makes a new file";
  std::string first = read_whole(files[0]);
  if (first.find("value=5") == std::string::npos) first = read_whole(files[1]);
  EXPECT_NE(first.find("[diagnostics] session version=v1.0.0 revision="), std::string::npos) << first;
  EXPECT_NE(first.find("[diagnostics] POSIX pid="), std::string::npos);
  EXPECT_NE(first.find("[diagnostics] value=5\n"), std::string::npos);
  EXPECT_EQ(first.find("dropped"), std::string::npos);
  // The warning reaches the log once (stderr is not a terminal here).
  const size_t at = first.find("careful now\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(first.find("careful now\n", at + 1), std::string::npos);
  EXPECT_NE(first.find("[diagnostics] heartbeat frame=300 cycles=1234 pc=8000\n"), std::string::npos);
  EXPECT_NE(first.find("[diagnostics] diagnostics stopped frame=300 cycles=1234 pc=8000\n"), std::string::npos);
}

TEST(DiagLog, AbortLeavesTheCrashLine) {
  DiagDir d;
  const pid_t pid = fork();
  if (pid == 0) {
    diag_start();
    std::abort();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 134);
  const auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = read_whole(files[0]);
  EXPECT_NE(text.find("startup: entered main; initializing host\n"), std::string::npos);
  const std::string tail = "[diagnostics] CRASH signal=SIGABRT\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(DiagLog, ExitWithoutRecordIsNoted) {
  DiagDir d;
  const pid_t pid = fork();
  if (pid == 0) {
    diag_start();
    std::exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = read_whole(files[0]);
  const size_t note = text.find("[diagnostics] process exit without recorded return code\n");
  ASSERT_NE(note, std::string::npos);
  EXPECT_LT(note, text.find("[diagnostics] diagnostics stopped"));
}

}  // namespace
