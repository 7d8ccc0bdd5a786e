// Runs a built executable with arguments and collects its exit code and output.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

struct ProgramResult {
  // Stays -1 when posix_spawn fails; a run that was started always sets it.
  int code = -1;
  std::string out, err;
};

inline std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string binary_path(const char* name) { return std::string(CYC_BINARY_DIR) + "/" + name; }

// cwd: the folder the program starts in (empty: this one).
inline ProgramResult run_program(const std::string& exe, const std::vector<std::string>& args,
                                 const std::string& cwd = "") {
  char out_name[] = "/tmp/cyc_run_out_XXXXXX";
  char err_name[] = "/tmp/cyc_run_err_XXXXXX";
  // mkstemp fills in the XXXXXX in place, so out_name and err_name then hold the real paths that
  // are read back and unlinked below.
  const int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // Output goes to files rather than pipes, so a child that writes a lot never blocks while this
  // process sits in waitpid.
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ProgramResult r;
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gets the shell's code: SIGTERM (15) gives 143.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out_fd);
  close(err_fd);
  r.out = read_whole(out_name);
  r.err = read_whole(err_name);
  unlink(out_name);
  unlink(err_name);
  return r;
}

// Reads a FIFO from before the program opens it until the program has ended.
class FifoReader {
 public:
  // A FIFO opened read-only with O_NONBLOCK opens at once without a writer, so this does not wait
  // for the program to open its end.
  explicit FifoReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
    thread_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        // done_ is read before draining, so the last pass still takes everything written before
        // finish() was called.
        const bool last = done_;
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) data_.append(buffer, static_cast<size_t>(n));
        if (last) break;
        usleep(1000);
      }
    });
  }
  // Everything the program wrote, once it has ended.
  std::string finish() {
    done_ = true;
    thread_.join();
    close(fd_);
    // Read only after join, so the thread no longer appends to data_.
    return data_;
  }

 private:
  int fd_;
  std::atomic<bool> done_{false};
  std::string data_;
  std::thread thread_;
};
