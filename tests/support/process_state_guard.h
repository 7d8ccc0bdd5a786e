// The process-wide state a test program's tests share when they run in one
// process (the shuffled run): signal actions, the signal mask, the
// environment, the working folder, the umask and the file size limit. A test
// that leaves any of them changed fails, naming what it left, even when it
// runs alone; the test after it would otherwise meet it, in whatever order
// the run chose. Included by a test file of each folder of the front end's
// tests; registered once however many include it.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace cyc_test {

// An environment variable set for one test (a member of its fixture) and put
// back as it was when the test ends, so the guard below finds nothing left.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

struct ProcessState {
  struct sigaction actions[NSIG];
  bool known[NSIG] = {};
  sigset_t mask;
  std::vector<std::string> environment;
  std::string cwd;
  mode_t umask_bits = 0;
  rlim_t file_size_limit = 0;

  static ProcessState now() {
    ProcessState s;
    for (int sig = 1; sig < NSIG; ++sig) s.known[sig] = sigaction(sig, nullptr, &s.actions[sig]) == 0;
    sigemptyset(&s.mask);
    pthread_sigmask(SIG_SETMASK, nullptr, &s.mask);
    for (char** e = environ; e && *e; ++e) s.environment.emplace_back(*e);
    std::sort(s.environment.begin(), s.environment.end());
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) s.cwd = buffer;
    s.umask_bits = umask(0);
    umask(s.umask_bits);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) s.file_size_limit = limit.rlim_cur;
    return s;
  }

  // What differs from before, one line each; empty when nothing does.
  std::string changes_since(const ProcessState& before) const {
    std::string out;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (known[sig] != before.known[sig]) continue;
      if (!known[sig]) continue;
      const struct sigaction &a = actions[sig], &b = before.actions[sig];
      // The flags matter only to a handler of the program's own (the C
      // library adds its own bit to any action it sets).
      const bool own = a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
      const int library_bit = 0x04000000;
      const bool same = a.sa_handler == b.sa_handler &&
                        (!own || (a.sa_flags & ~library_bit) == (b.sa_flags & ~library_bit));
      if (!same) out += std::string("the action of signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")\n";
      if (sigismember(&mask, sig) != sigismember(&before.mask, sig))
        out += std::string("the blocking of signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")\n";
    }
    std::vector<std::string> added, removed;
    std::set_difference(environment.begin(), environment.end(), before.environment.begin(), before.environment.end(),
                        std::back_inserter(added));
    std::set_difference(before.environment.begin(), before.environment.end(), environment.begin(), environment.end(),
                        std::back_inserter(removed));
    for (const std::string& e : added) out += "the environment: " + e + " (now)\n";
    for (const std::string& e : removed) out += "the environment: " + e + " (before)\n";
    if (cwd != before.cwd) out += "the working folder: " + cwd + " (was " + before.cwd + ")\n";
    if (umask_bits != before.umask_bits) out += "the umask: " + std::to_string(umask_bits) + "\n";
    if (file_size_limit != before.file_size_limit)
      out += "the file size limit: " + std::to_string(file_size_limit) + "\n";
    return out;
  }
};

class ProcessStateGuard : public ::testing::EmptyTestEventListener {
  ProcessState before_;
  void OnTestStart(const ::testing::TestInfo&) override { before_ = ProcessState::now(); }
  // Called before the result is printed: the failure is the test's own.
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::string changes = ProcessState::now().changes_since(before_);
    if (!changes.empty()) ADD_FAILURE() << "the test left process-wide state changed:\n" << changes;
  }
};

inline const bool process_state_guarded = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateGuard);
  return true;
}();

}  // namespace cyc_test
