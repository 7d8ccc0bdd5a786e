// Command server: transport, framing, the command table and the field readers.
#include "frontend/command_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

enum : int32_t {
  RECV_CHUNK = 2048,
  // A client that floods requests still lets the frame run: what is left
  // waits in the kernel until the next pass.
  RECV_BYTES_PER_POLL = 256 * 1024,
  // A client that stops reading gets this long for each reply, then is dropped.
  SEND_WAIT_MS = 500,
  ESCAPED_MESSAGE_BYTES = 512,
  ERROR_REPLY_BYTES = 600,
};

struct QaServer {
  int listen_fd = -1;
  int client_fd = -1;
  int32_t port = 0;
  char line[CYC_QA_LINE_BYTES];
  int32_t fill = 0;
};

QaServer g_server;
CycQaCommand g_commands[CYC_QA_MAX_COMMANDS];
int32_t g_command_count = 0;

// The request being read: the line's text and its parse, so that a handler's
// field reads parse the line once.
struct ParsedLine {
  std::string text;
  nlohmann::json value;  // an object, or null for a bare command word
};
ParsedLine g_parsed;

void close_client() {
  if (g_server.client_fd >= 0) close(g_server.client_fd);
  g_server.client_fd = -1;
  g_server.fill = 0;
}

// Writes all bytes, waiting at most SEND_WAIT_MS in total for room; any error,
// a closed peer or the wait running out closes the client.
void send_all(const char* data, size_t length) {
  int waited_ms = 0;
  while (length > 0 && g_server.client_fd >= 0) {
    ssize_t n = send(g_server.client_fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waited_ms < SEND_WAIT_MS) {
      pollfd p{g_server.client_fd, POLLOUT, 0};
      int step = SEND_WAIT_MS - waited_ms < 50 ? SEND_WAIT_MS - waited_ms : 50;
      poll(&p, 1, step);
      waited_ms += step;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      std::fprintf(stderr, "[cyc tcp] client is not reading its replies; dropped it\n");
    close_client();
  }
}

// A line of letters, digits and '_' only: a bare command name such as ping.
bool bare_word(const char* line) {
  for (const char* p = line; *p; ++p) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// The parse of line, from the cache when it is the line last parsed.
const nlohmann::json& parsed(const char* line) {
  if (line != nullptr && g_parsed.text == line) return g_parsed.value;
  g_parsed.text = line ? line : "";
  g_parsed.value = nlohmann::json::parse(g_parsed.text, nullptr, false);
  if (!g_parsed.value.is_object()) g_parsed.value = nlohmann::json();
  return g_parsed.value;
}

const nlohmann::json* member(const char* line, const char* name) {
  if (!name) return nullptr;
  const nlohmann::json& v = parsed(line);
  if (!v.is_object()) return nullptr;
  auto it = v.find(name);
  return it == v.end() ? nullptr : &*it;
}

void copy_cut(const std::string& text, char* buffer, size_t capacity) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

void handle_line() {
  char* line = g_server.line;
  line[g_server.fill] = 0;
  g_server.fill = 0;
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t')) line[--n] = 0;
  if (n == 0) return;

  if (!bare_word(line)) {
    const nlohmann::json& v = parsed(line);
    if (!v.is_object()) {
      // Not a peer of this protocol (an HTTP request line, garbage): stop
      // listening to it before any later line can run a command.
      std::fprintf(stderr, "[cyc tcp] closed a client that sent a line that is not a JSON object\n");
      close_client();
      return;
    }
  } else {
    g_parsed.text = line;
    g_parsed.value = nlohmann::json();
  }

  char name[CYC_QA_NAME_CHARS + 1];
  if (!qa_get_string(line, "cmd", name, sizeof name)) {
    std::memcpy(name, line, n < size_t{CYC_QA_NAME_CHARS} ? n + 1 : size_t{CYC_QA_NAME_CHARS});
    name[CYC_QA_NAME_CHARS] = 0;
  }
  int64_t id64 = 0;
  int32_t id = qa_get_int(line, "id", &id64) ? static_cast<int32_t>(id64) : 0;
  for (int32_t i = 0; i < g_command_count; i++) {
    if (std::strcmp(g_commands[i].name, name) == 0) {
      g_commands[i].handler(id, line);
      return;
    }
  }
  qa_reply_error(id, "unknown command (try help)");
}

void help_handler(int32_t id, char* line) {
  std::string payload = "\"commands\":[";
  char summary[ESCAPED_MESSAGE_BYTES];
  for (int32_t i = 0; i < g_command_count; i++) {
    json_escape(g_commands[i].summary, summary, sizeof summary);
    payload += i ? "," : "";
    payload += "{\"name\":\"";
    payload += g_commands[i].name;
    payload += "\",\"summary\":";
    payload += summary;
    payload += "}";
  }
  payload += "]";
  qa_reply_ok(id, payload.c_str());
}

// Length of the UTF-8 sequence starting at p (1..4), or 0 when it is not a
// whole, well-formed sequence.
int utf8_sequence(const unsigned char* p) {
  unsigned char c = p[0];
  int n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (c >= 0xF5) n = 0;
  if (n == 0) return 0;
  for (int i = 1; i < n; i++)
    if ((p[i] & 0xC0) != 0x80) return 0;
  if (n == 3 && ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))) return 0;  // overlong, surrogate
  if (n == 4 && ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))) return 0;  // overlong, > U+10FFFF
  return n;
}

}  // namespace

void qa_register_command(const char* name, const char* summary, CycQaHandler handler) {
  if (g_command_count >= CYC_QA_MAX_COMMANDS) {
    std::fprintf(stderr, "[cyc tcp] command table full: %s is not served\n", name);
    return;
  }
  g_commands[g_command_count++] = CycQaCommand{name, summary ? summary : "", handler};
}

bool qa_server_listen(int32_t port) {
  if (g_server.listen_fd >= 0 || port < 1 || port > 65535) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    close(fd);
    return false;
  }
  g_server.listen_fd = fd;
  g_server.port = port;
  bool have_help = false;
  for (int32_t i = 0; i < g_command_count; i++) have_help = have_help || std::strcmp(g_commands[i].name, "help") == 0;
  if (!have_help) qa_register_command("help", "list the commands", help_handler);
  return true;
}

void qa_server_poll() {
  if (g_server.listen_fd < 0) return;
  if (g_server.client_fd < 0) {
    int fd = accept4(g_server.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    g_server.client_fd = fd;
    g_server.fill = 0;
  }
  int32_t budget = RECV_BYTES_PER_POLL;
  char chunk[RECV_CHUNK];
  while (g_server.client_fd >= 0 && budget > 0) {
    ssize_t n = recv(g_server.client_fd, chunk, sizeof chunk, 0);
    if (n == 0) {
      close_client();
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) close_client();
      return;
    }
    budget -= static_cast<int32_t>(n);
    for (ssize_t i = 0; i < n; i++) {
      if (chunk[i] == '\n') {
        handle_line();
        if (g_server.client_fd < 0) return;
      } else if (g_server.fill < CYC_QA_LINE_BYTES - 1) {
        g_server.line[g_server.fill++] = chunk[i];
      }
    }
  }
}

void qa_server_close() {
  close_client();
  if (g_server.listen_fd >= 0) close(g_server.listen_fd);
  g_server.listen_fd = -1;
  g_server.port = 0;
}

int32_t qa_server_port() { return g_server.listen_fd >= 0 ? g_server.port : 0; }

void qa_reply_ok(int32_t id, const char* payload) {
  if (g_server.client_fd < 0) return;
  const char* p = payload ? payload : "";
  std::string reply;
  reply.reserve(std::strlen(p) + 64);
  char head[48];
  std::snprintf(head, sizeof head, "{\"id\":%d,\"ok\":true", id);
  reply += head;
  if (*p) {
    reply += ",";
    reply += p;
  }
  reply += "}\n";
  send_all(reply.data(), reply.size());
}

void qa_reply_error(int32_t id, const char* message) {
  if (g_server.client_fd < 0) return;
  char escaped[ESCAPED_MESSAGE_BYTES];
  json_escape(message, escaped, sizeof escaped);
  char reply[ERROR_REPLY_BYTES];
  int n = std::snprintf(reply, sizeof reply, "{\"id\":%d,\"ok\":false,\"err\":%s}\n", id, escaped);
  if (n < 0) return;
  send_all(reply, static_cast<size_t>(n) < sizeof reply ? static_cast<size_t>(n) : sizeof reply - 1);
}

bool qa_find_field(const char* line, const char* name) { return member(line, name) != nullptr; }

bool qa_get_string(const char* line, const char* name, char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  const nlohmann::json* v = member(line, name);
  if (!v || !v->is_string()) return false;
  copy_cut(v->get_ref<const std::string&>(), buffer, capacity);
  return true;
}

bool qa_get_int(const char* line, const char* name, int64_t* out) {
  const nlohmann::json* v = member(line, name);
  if (!v) return false;
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    *out = v->get<int64_t>();
    return true;
  }
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    *out = u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    return true;
  }
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (!(d > -9.2e18 && d < 9.2e18)) return false;
    *out = static_cast<int64_t>(d);
    return true;
  }
  if (v->is_string()) {
    // A number in C notation: decimal, 0x hexadecimal, a leading 0 octal.
    const std::string& s = v->get_ref<const std::string&>();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(s.c_str(), &end, 0);
    if (end == s.c_str()) return false;
    *out = value;
    return true;
  }
  return false;
}

bool qa_get_bool(const char* line, const char* name, uint8_t* out) {
  const nlohmann::json* v = member(line, name);
  if (!v) return false;
  if (v->is_boolean()) {
    *out = v->get<bool>() ? 1 : 0;
    return true;
  }
  if (v->is_number_integer() && (*v == 0 || *v == 1)) {
    *out = *v == 1 ? 1 : 0;
    return true;
  }
  return false;
}

// Capacity > 2: a quoted string, cut without a marker where the next piece
// would not leave room for the closing quote. Quote and backslash are escaped,
// LF becomes \n, other control bytes \u00XX; well-formed UTF-8 is copied as it
// is and any other byte becomes \ufffd, so the result is always valid JSON.
void json_escape(const char* text, char* buffer, size_t capacity) {
  if (capacity == 0) return;
  if (capacity <= 2) {
    buffer[0] = 0;
    return;
  }
  size_t w = 0;
  buffer[w++] = '"';
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*p && w + 7 < capacity) {
    unsigned char c = *p;
    if (c == '"' || c == '\\') {
      buffer[w++] = '\\';
      buffer[w++] = static_cast<char>(c);
      p++;
    } else if (c == '\n') {
      buffer[w++] = '\\';
      buffer[w++] = 'n';
      p++;
    } else if (c < 0x20) {
      w += static_cast<size_t>(std::snprintf(buffer + w, capacity - w, "\\u%04x", c));
      p++;
    } else if (c < 0x80) {
      buffer[w++] = static_cast<char>(c);
      p++;
    } else if (int n = utf8_sequence(p)) {
      std::memcpy(buffer + w, p, static_cast<size_t>(n));
      w += static_cast<size_t>(n);
      p += n;
    } else {
      std::memcpy(buffer + w, "\\ufffd", 6);
      w += 6;
      p++;
    }
  }
  buffer[w++] = '"';
  buffer[w] = 0;
}

int32_t qa_command_count() { return g_command_count; }
const CycQaCommand* qa_command_at(int32_t index) {
  return index >= 0 && index < g_command_count ? &g_commands[index] : nullptr;
}
void qa_reset_commands_for_tests() { g_command_count = 0; }
