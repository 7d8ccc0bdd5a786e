// What the save tests need of a running program: a scratch folder beside a
// hard link of the program (its saves/ folder is then the scratch one), the
// window's environment, and a process that can be waited for or signalled.
#pragma once
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

extern char** environ;

// A scratch folder in the build tree (where a hard link of the program can be made).
struct SaveScratch {
  std::string dir;
  SaveScratch() {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/cyc_saves_XXXXXX";
    dir = mkdtemp(tmpl.data());
  }
  ~SaveScratch() {
    // A test may leave a folder without write permission behind.
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec)) chmod(e.path().c_str(), 0755);
    std::filesystem::remove_all(dir, ec);
  }
  SaveScratch(const SaveScratch&) = delete;
  SaveScratch& operator=(const SaveScratch&) = delete;
  std::string file(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const { return read_whole(file(name)); }
  // The program as a hard link in the folder: its saves/ is the folder's.
  std::string program(const char* name) const {
    const std::string to = file(name);
    if (access(to.c_str(), X_OK) != 0) link(binary_path(name).c_str(), to.c_str());
    return to;
  }
};

// The window with no display, launcher, replays or logs outside the folder.
inline std::map<std::string, std::string> save_window_env(const SaveScratch& s) {
  return {{"SDL_VIDEODRIVER", "dummy"},
          {"SDL_AUDIODRIVER", "dummy"},
          {"BRASSLYRE_NO_LAUNCHER", "1"},
          {"BRASSLYRE_REPLAY_RECORD", "0"},
          {"BRASSLYRE_DIAGNOSTICS_DIR", s.file("diag")}};
}

// One program started in the background.
class SaveProcess {
 public:
  // Starts the program with standard input, output and error closed.
  bool closed_streams = false;
  // When set, standard output or error goes there (a FIFO the test holds)
  // instead of a file.
  std::string stdout_to, stderr_to;
  // Started in a process group of its own, as a shell starts a job.
  bool own_group = false;
  bool start(const std::string& exe, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::string& dir) {
    out_ = dir + "/stdout." + std::to_string(++serial_);
    err_ = dir + "/stderr." + std::to_string(serial_);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (!env.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
    }
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closed_streams) {
      // As a desktop launcher or a service manager may start it.
      for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      if (stdout_to.empty()) posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      else posix_spawn_file_actions_addopen(&actions, 1, stdout_to.c_str(), O_WRONLY, 0);
      if (stderr_to.empty()) posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      else posix_spawn_file_actions_addopen(&actions, 2, stderr_to.c_str(), O_WRONLY, 0);
    }
    // The program starts as from a terminal, whatever this test was started
    // with (a background job ignores SIGINT and SIGQUIT): the stop signals
    // at their defaults and none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGTSTP}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | (own_group ? POSIX_SPAWN_SETPGROUP : 0));
    const bool ok = posix_spawn(&pid_, exe.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) pid_ = 0;
    return ok;
  }
  // Waits until ready() holds while the program runs; false when it ended or 60 s passed.
  bool wait_until(const std::function<bool()>& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (ready()) return true;
      if (!running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    signalled_ = WIFSIGNALED(status);
    pid_ = 0;
    return false;
  }
  void signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  // To its whole process group (own_group), as a terminal's Ctrl+Z or a
  // shell's fg sends it.
  void signal_group(int sig) {
    if (pid_ > 0 && own_group) kill(-pid_, sig);
  }
  // Exit code (128 + signal when the signal killed it); a program still
  // running after 60 s is killed.
  int wait() {
    for (int i = 0; i < 6000 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
      code_ = 124;
    }
    return code_;
  }
  bool killed_by_signal() const { return signalled_; }
  pid_t pid() const { return pid_; }
  std::string out() const { return read_whole(out_); }
  std::string err() const { return read_whole(err_); }
  ~SaveProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = 0;
  int code_ = -1;
  bool signalled_ = false;
  std::string out_, err_;
  static inline int serial_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (for the window's --tcp).
inline int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// A client of the window's command server (--tcp PORT) on 127.0.0.1.
class SaveClient {
 public:
  // Connects once the server listens; false when p ended or 60 s passed.
  bool connect_to(int port, SaveProcess& p) {
    return p.wait_until([&] {
      if (fd_ >= 0) close(fd_);
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    });
  }
  // A request whose reply is not waited for.
  bool send_only(const std::string& fields) {
    const std::string request = "{" + fields + ",\"id\":" + std::to_string(++id_) + "}\n";
    return fd_ >= 0 && send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  // One request (the fields of its JSON object); its reply line, or "" when
  // none came within 60 s.
  std::string call(const std::string& fields) {
    if (!send_only(fields)) return "";
    return read_line();
  }

  // Requests in one write, as a client that does not wait for each
  // reply sends them; how many of the replies came and said "ok":true.
  int call_many(const std::vector<std::string>& fields) {
    std::string requests;
    for (const std::string& f : fields) requests += "{" + f + ",\"id\":" + std::to_string(++id_) + "}\n";
    if (fd_ < 0 || send(fd_, requests.data(), requests.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(requests.size()))
      return 0;
    int ok = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string reply = read_line();
      if (reply.empty()) break;
      ok += reply.find("\"ok\":true") != std::string::npos;
    }
    return ok;
  }
  ~SaveClient() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  std::string read_line() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) return "";
      char block[4096];
      const ssize_t n = recv(fd_, block, sizeof block, 0);
      if (n <= 0) return "";
      pending_.append(block, static_cast<size_t>(n));
    }
  }

  int fd_ = -1;
  int id_ = 0;
  std::string pending_;
};

// The window's first picture of --present-out PREFIX.png is there (its name
// carries the frame it shows).
inline bool save_window_presented(const std::string& dir, const std::string& prefix) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(prefix + "_", 0) == 0) return true;
  return false;
}

// The window on the folder's game.nes, running until it is ended (its first
// picture is written once its loop runs); false when it did not get there.
inline bool save_window_started(SaveProcess* p, const SaveScratch& s) {
  return p->start(s.program("cyc_interp"),
                  {s.file("game.nes"), "--config", s.file("settings.ini"), "--exit-after", "100000000",
                   "--present-out", s.file("p.png"), "--present-every", "100000000"},
                  save_window_env(s), s.dir) &&
         p->wait_until([&] { return save_window_presented(s.dir, "p"); });
}

inline bool save_file_size_above(const std::string& path, off_t size) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > size;
}
