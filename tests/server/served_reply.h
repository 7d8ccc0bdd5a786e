// A request's reply from the window's command server, polled as the window
// loop does and with the file writer served as a present would (screenshots
// and ring dumps are answered from there, once the writer's thread had its
// turn: late on a loaded machine).
#pragma once

#include <poll.h>

#include <chrono>
#include <string>

#include "frontend/command_server.h"
#include "frontend/output_writer.h"
#include "loopback_client.h"

// The reply line, or "" when none comes within 60 seconds.
inline std::string served_reply(LoopbackClient& c, const std::string& line) {
  c.send_raw(line + "\n");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    qa_server_poll();
    cyc_win_serve_shots();
    pollfd p{c.fd(), POLLIN, 0};
    if (poll(&p, 1, 2) > 0) return c.read_line();
  }
  return "";
}
