// A loopback client for the command server in the same process: it writes raw
// bytes and reads reply lines while pumping the server's poll, with bounded
// waits so a missing reply fails the test instead of hanging it.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "frontend/command_server.h"
#include "tests/support/loopback_port.h"

// Starts the server on a free port (a few tries, in case another process takes
// the port first); the port, or 0 when it could not listen.
inline int32_t listen_on_free_port() {
  for (int tries = 0; tries < 5 && !qa_server_port(); tries++) qa_server_listen(free_loopback_port());
  return qa_server_port();
}

// What SIGPIPE did when the program started: the server ignores it from its
// first listen on, for good, which every later test in the process (and every
// program such a test starts) would inherit.
inline const struct sigaction kPipeActionAtStart = [] {
  struct sigaction a {};
  sigaction(SIGPIPE, nullptr, &a);
  return a;
}();

// Closes the server and puts SIGPIPE back as it was before it listened.
inline void close_server() {
  qa_server_close();
  sigaction(SIGPIPE, &kPipeActionAtStart, nullptr);
}

// Descriptors open in this process now.
inline int open_descriptor_count() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(d)) count += e->d_name[0] != '.';
    closedir(d);
  }
  return count - 1;  // the listing's own
}

// How a client reaches the server's 127.0.0.1: from an IPv4 socket, from one
// bound to another loopback address first, or from an IPv6 socket through the
// IPv4-mapped address.
enum class Dial { v4, v4_from_127_0_0_2, v4_mapped };

// Whether this machine can make such a client: the IPv4-mapped one needs
// IPv6 sockets (a note says when it is not tried).
inline bool can_dial(Dial dial) {
  if (dial != Dial::v4_mapped) return true;
  const int probe = socket(AF_INET6, SOCK_STREAM, 0);
  if (probe < 0) {
    std::printf("note: no IPv6 sockets here; the IPv4-mapped client is not tried\n");
    return false;
  }
  close(probe);
  return true;
}

class LoopbackClient {
 public:
  explicit LoopbackClient(int32_t port, Dial dial = Dial::v4) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = a.sin_port;
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &a6.sin6_addr);
    const bool six = dial == Dial::v4_mapped;
    fd_ = socket(six ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd_ >= 0 && dial == Dial::v4_from_127_0_0_2) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(0x7F000002);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(fd_);
        fd_ = -1;
      }
    }
    if (fd_ >= 0 && (six ? connect(fd_, reinterpret_cast<sockaddr*>(&a6), sizeof a6)
                         : connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a)) != 0) {
      close(fd_);
      fd_ = -1;
    }
    // Every send goes out at once: a small one must not wait for the
    // acknowledgement of the one before (tests that set the server's clock
    // send many within a few real milliseconds).
    int one = 1;
    if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~LoopbackClient() {
    if (fd_ >= 0) close(fd_);
  }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  void send_raw(const std::string& bytes) {
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // The next reply line (without its LF), pumping the server meanwhile; "" when
  // none arrives within about a second or the server closed the connection.
  std::string read_line() {
    for (int i = 0; i < 200; i++) {
      size_t lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string line = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        return line;
      }
      qa_server_poll();
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
          closed_ = true;
          return "";
        }
        pending_.append(buf, static_cast<size_t>(n));
      }
    }
    return "";
  }

  std::string request(const std::string& line) {
    send_raw(line + "\n");
    return read_line();
  }

  // True when the server has closed this connection (pumping it meanwhile).
  bool closed_by_server() {
    for (int i = 0; i < 200 && !closed_; i++) {
      qa_server_poll();
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char buf[4096];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) closed_ = true;
        else pending_.append(buf, static_cast<size_t>(n));
      }
    }
    return closed_;
  }

  const std::string& unread() const { return pending_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string pending_;
};
