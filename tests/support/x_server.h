// A private X server (Xvfb) for real-window tests, stopped by its own process
// id when the object goes away.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

// A connection to display `number`'s local socket, its setup not yet sent:
// the abstract socket first, as Linux clients do, then the file; -1 when
// neither connects.
inline int cyc_x_connect(int number) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path + (abstract ? 1 : 0), sizeof a.sun_path - 2);
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), length) == 0) return fd;
    close(fd);
  }
  return -1;
}

// Sends the setup request on a connection (little-endian, protocol 11.0, no
// authorization): 1 when the server accepted it, 0 when it refused it, -1
// when it closed the connection or no answer came within `timeout_ms`.
inline int cyc_x_send_setup(int fd, int timeout_ms) {
  const uint8_t request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) return -1;
  pollfd p{fd, POLLIN, 0};
  uint8_t first = 0;
  if (poll(&p, 1, timeout_ms) == 1 && recv(fd, &first, 1, 0) == 1) return first;
  return -1;
}

// Whether display `number` answers a new connection's setup (see
// cyc_x_send_setup), -1 also when nothing connects.
inline int cyc_x_setup_answer(int number, int timeout_ms) {
  const int fd = cyc_x_connect(number);
  if (fd < 0) return -1;
  const int answer = cyc_x_send_setup(fd, timeout_ms);
  close(fd);
  return answer;
}

class CycXServer;
// The servers this process has running, for the report a failed window start
// prints (cyc_x_servers_report).
inline std::vector<CycXServer*>& cyc_x_servers() {
  static std::vector<CycXServer*> servers;
  return servers;
}

class CycXServer {
 public:
  CycXServer() = default;
  CycXServer(const CycXServer&) = delete;
  CycXServer& operator=(const CycXServer&) = delete;
  // Starts Xvfb with one screen of the given size ("WxHxDepth"). The server
  // chooses its display number (-displayfd): it takes the first one whose
  // sockets it can bind, so two servers never share a number, and it writes
  // the number once it listens. The server is ready when a connection to that
  // number gets its setup answer. False when it ended or did not answer within
  // `seconds`.
  bool start(const std::string& screen, int seconds = 60) {
    stop();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // The write end alone goes to the server, under a number it can name.
    const std::string fd = std::to_string(fds[1]);
    // -r: no auto-repeat. On a loaded machine the key-up of a tap can come
    // later than the repeat delay, and a repeated key moves a menu twice.
    // -noreset: by default the server resets when its last client leaves and
    // drops every connection still in its handshake, so a program connecting
    // while an xdotool call ends fails with "x11 not available".
    // -audit 4: the server logs each connection it accepts, refuses or
    // drops, so that a program that could not open the display leaves
    // evidence of what the server saw (report()).
    std::vector<std::string> all = {"Xvfb", "-displayfd", fd,       "-screen", "0", screen, "-nolisten", "tcp",
                                    "-r",   "-noreset",   "-audit", "4"};
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);  // clears close-on-exec
    static int sequence = 0;
    const char* tmp = std::getenv("TEST_TMPDIR");
    log_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/xvfb-" + std::to_string(getpid()) + "-" +
           std::to_string(sequence++) + ".log";
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!spawned) {
      close(fds[0]);
      pid_ = 0;
      return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::string number = read_number(fds[0], until);
    close(fds[0]);
    if (!number.empty() && number.size() <= 5 && number.find_first_not_of("0123456789") == std::string::npos) {
      const int n = std::stoi(number);
      while (std::chrono::steady_clock::now() < until && alive()) {
        if (cyc_x_setup_answer(n, 2000) == 1) {
          number_ = n;
          cyc_x_servers().push_back(this);
          return true;
        }
        usleep(50 * 1000);
      }
    }
    stop();
    return false;
  }
  int number() const { return number_; }
  pid_t pid() const { return pid_; }
  // ":N", or "" before a successful start.
  std::string display() const { return number_ < 0 ? std::string() : ":" + std::to_string(number_); }
  // Ends the server with sig (SIGTERM: it takes its windows down first; SIGKILL:
  // the connections just break) and waits for it.
  void stop(int sig = SIGTERM) {
    auto& servers = cyc_x_servers();
    servers.erase(std::remove(servers.begin(), servers.end(), this), servers.end());
    if (pid_ > 0) {
      kill(pid_, sig);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
    number_ = -1;
    if (!log_.empty()) std::remove(log_.c_str());
    log_.clear();
  }
  // What the server is doing now, and the end of its log: whether it still
  // runs and answers a new connection, or how it ended.
  std::string report() {
    std::string r = "Xvfb " + display() + " (pid " + std::to_string(pid_) + "): ";
    int status = 0;
    if (pid_ <= 0) {
      r += "not running";
    } else if (waitpid(pid_, &status, WNOHANG) == pid_) {
      r += WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                               : "ended with code " + std::to_string(WEXITSTATUS(status));
      pid_ = 0;
    } else {
      const int answer = cyc_x_setup_answer(number_, 2000);
      r += answer == 1 ? "runs and answers a new connection"
                       : answer == 0 ? "runs but refuses a new connection" : "runs but does not answer";
    }
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const size_t from = lines.size() > 30 ? lines.size() - 30 : 0;
    r += "\n--- end of its log ---";
    for (size_t i = from; i < lines.size(); ++i) r += "\n" + lines[i];
    return r;
  }
  ~CycXServer() { stop(); }

 private:
  // The first line the server writes on the pipe; "" when it closed the pipe
  // (it ended) or the time ran out.
  static std::string read_number(int fd, std::chrono::steady_clock::time_point until) {
    std::string line;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) != 1) continue;
      char c = 0;
      if (read(fd, &c, 1) != 1) return "";
      if (c == '\n') return line;
      line += c;
    }
  }
  bool alive() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = 0;
    return pid_ > 0;
  }

  pid_t pid_ = 0;
  int number_ = -1;
  std::string log_;
};

// Every running server's report, for a program that says "x11 not available"
// against one of them.
inline std::string cyc_x_servers_report() {
  std::string r;
  for (CycXServer* x : cyc_x_servers()) r += "\n" + x->report();
  return r;
}
