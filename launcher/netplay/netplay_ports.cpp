/*
 * Probes local UDP ports by binding a throw-away socket, and edits address text of the form
 * host:port. port_is_free tests one port and find_free_port scans upward from a start.
 * vog_net_default_host_address writes the first bindable port from 7778 through 7809 behind a
 * wildcard host. parse_address_port reads the port after the last colon and falls back to 7777.
 * set_address_port swaps in a new port and keeps the host.
 */
#include "launcher/netplay/netplay_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kDefaultPort = 7777;

// A throw-away socket bound to the port on every local address; free exactly
// when bind succeeds. No address reuse, so a live socket makes the port taken.
bool bind_test(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}
}  // namespace

int port_is_free(int port) {
  if (port < 1 || port > 65535) return 0;
  return bind_test(port) ? 1 : 0;
}

int find_free_port(int start, int tries) {
  // A bad start falls back to 7777 and a non-positive count to 32. The scan stops at 65535, so
  // starting at 65530 with 32 tries checks only six ports before returning -1.
  if (start < 1 || start > 65535) start = kDefaultPort;
  if (tries <= 0) tries = 32;
  for (int i = 0; i < tries && start + i <= 65535; ++i)
    if (bind_test(start + i)) return start + i;
  return -1;
}

int vog_net_default_host_address(char* buffer, size_t size) {
  for (int port = 7778; port <= 7809; ++port) {
    if (!bind_test(port)) continue;
    if (!buffer || size < 16) return -1;
    int n = std::snprintf(buffer, size, "0.0.0.0:%d", port);
    return n >= 0 && static_cast<size_t>(n) < size ? 0 : -1;
  }
  return -1;
}

int parse_address_port(const char* address) {
  if (!address || !*address) return kDefaultPort;
  const char* colon = std::strrchr(address, ':');
  if (!colon || !colon[1]) return kDefaultPort;
  long port = std::strtol(colon + 1, nullptr, 10);
  return port >= 1 && port <= 65535 ? static_cast<int>(port) : kDefaultPort;
}

int set_address_port(char* buffer, size_t size, int port) {
  if (!buffer || size <= 3 || port < 1 || port > 65535) return -1;
  const char* colon = std::strrchr(buffer, ':');
  // Only the last colon splits: "host:7000" keeps "host", and text with no colon is all host. The
  // host is cut to 63 bytes, and an empty one becomes 0.0.0.0.
  size_t len = colon ? static_cast<size_t>(colon - buffer) : std::strlen(buffer);
  char host[64];
  if (len > 63) len = 63;
  std::memcpy(host, buffer, len);
  host[len] = 0;
  if (!host[0]) std::strcpy(host, "0.0.0.0");
  int n = std::snprintf(buffer, size, "%s:%d", host, port);
  return n >= 0 && static_cast<size_t>(n) < size ? 0 : -1;
}

bool port_text_is_valid(const char* text) {
  if (!text || !text[0]) return false;
  long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Checking after each digit stops the sum long before it could overflow. So "0000123" is
    // accepted as 123, while "65536" and "0" are refused.
    v = v * 10 + (*p - '0');
    if (v > 65535) return false;
  }
  return v >= 1;
}
