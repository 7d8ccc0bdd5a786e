// Command server: transport, framing, the command table and the field readers.
#include "frontend/command_server.h"
#include "frontend/line_trickle.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <time.h>
#include <string>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/sockios.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/eventfd.h>
#include <atomic>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/files/shown_text.h"

namespace {

enum : int32_t {
  RECV_CHUNK = 16 * 1024,
  ESCAPED_MESSAGE_BYTES = 512,
};

constexpr int64_t kNsPerMs = 1000000;

// A connection accepted from the backlog and not served yet. What it sent is
// looked at without being taken, each byte once: the blank lines before its
// unfinished line are dropped as they are seen, so the next look goes on
// from that line's end.
struct Waiting {
  int fd;
  int64_t since;          // when it connected
  bool request = false;   // a whole request has arrived
  int32_t line = 0;       // bytes of the unfinished line, all it has sent that is not taken
  bool blank = true;      // that line is blank so far
};

struct Held {
  int32_t id;        // of the request
  bool ready;        // false while its reply is deferred
  std::string line;
};

// Refusals since the last line that said one (see note_refusal).
struct RefusalReport {
  bool said = false;        // a line went out since listening
  int64_t said_at = 0;      // when the last one did
  int64_t counts[3] = {};   // by Refused kind (less one): another user's, owner unknown, lookup failed
  uid_t uid = 0;            // the other user's (the last one's)
  bool uids_differ = false;
  int error = 0;            // why the last lookup failed
};

const CycTrickle kCloses{"[cyc tcp] closed clients", "times", false, 0, 0, {}};

struct QaServer {
  int listen_fd = -1;
  sockaddr_in address{};  // the listener's: every connection's own end
  uid_t euid = 0;         // the user whose connections are served
  int diag_fd = -1;  // the kernel's socket lookup (netlink)
  uint32_t diag_sequence = 0;
  RefusalReport refusals;
  CycTrickle closes = kCloses;  // lines of clients closed for what they did
  int client_fd = -1;
  int32_t port = 0;
  uint32_t serial = 0;  // of the current client
  // The line being framed: at most CYC_QA_LINE_BYTES - 1 bytes are kept, the
  // rest of an over-long line is dropped as it arrives.
  char line[CYC_QA_LINE_BYTES];
  int32_t fill = 0;
  bool line_ready = false;  // the line ended and waits to be run
  bool line_waits = false;  // its handler asked it to run again at the next poll
  bool line_too_long = false;  // that line went past the room: answered, then the client is let go
  bool leaving = false;        // nothing more is read from the client; it goes once its replies are out
  // Request bytes read from the socket and not yet framed: at most one
  // receive's worth, the rest waits in the kernel.
  std::string inbox;
  size_t inbox_pos = 0;
  bool peer_closed = false;  // the client sent its last byte
  size_t pass_read = 0;      // bytes read from the client in this poll
  int32_t deferred = 0;      // replies the client awaits from a later step
  int32_t expired = 0;       // of those, answered "no answer in time": their late answers go nowhere
  int64_t deferred_since = 0;  // when the oldest of them was asked for, or last answered
  // Replies in request order from the first deferred one on: a reply given
  // while an earlier one is deferred waits here for it.
  std::deque<Held> held;
  size_t held_bytes = 0;
  // Replies the kernel has not taken yet.
  std::string outbox;
  size_t outbox_pos = 0;
  // Reply bytes the kernel has not sent yet (as of the last flush), and all
  // it was handed: what it sent the client is the difference.
  size_t kernel_held = 0;
  uint64_t handed = 0;
  int64_t rate_window_start = 0;  // 0 while every reply has been sent
  bool rate_base_known = false;   // the window's base has been asked for
  uint64_t rate_base = 0;         // what the client had been sent when the window began
  int64_t rate_base_unread = -1;  // and held unread then (-1: the kernel could not tell)
  // When the client connected, last completed a request or last had all
  // its replies taken: its allowance runs from here.
  int64_t since = 0;
  int64_t credit_ns = 0;  // request time this poll may still spend (negative: owed)
  bool game_held = false; // the last pass ran no machine frame
  bool frame_first = false; // the next poll leaves the client to the game's frame
  bool (*still_held)() = nullptr; // whether the game is held, while a poll or a wait serves the client
  std::vector<Waiting> waiting;  // in the order they connected
  size_t look_from = 0;          // the waiting one the next look starts at (where time ran out)
  int32_t connection_cap = 0;    // client and waiting together; 0 until the first poll, -1 none
  int32_t request_id = 0;        // of the request being run
  bool serving = false;          // a handler runs
  const CycQaCommand* command = nullptr;  // whose handler runs
  bool stopped = false;          // a request ended the serving: no later one runs
};

QaServer g_server;

// Connections taken on a thread of their own, when the window asks for it:
// the thread takes each from the kernel's queue, checks its owner and
// refuses another user's at once, as fast as they come, so another
// account's storm cannot keep the kernel's queue full; the player's are
// handed to the main thread, which alone serves them. The thread then owns
// the listening socket's queue and the refusal report; the kernel's socket
// lookup it shares, under its own lock, with the main thread's question of
// what the client has read.
struct Acceptor {
  std::thread thread;
  int wake_fd = -1;  // an eventfd: to stop, or room again
  std::atomic<bool> stopping{false};
  std::mutex lock;  // guards what follows
  std::deque<Waiting> handed;  // the player's, in the order they connected
  int32_t room = 0;            // how many may be handed now, set by the main thread each poll
  size_t taking = 0;           // of those, being taken and checked now
  bool paused = false;         // the thread waits for room
};

Acceptor g_acceptor;
std::mutex g_lookup_lock;  // one question to the kernel's socket lookup at a time
CycQaCommand g_commands[CYC_QA_MAX_COMMANDS];
int32_t g_command_count = 0;
int64_t (*g_clock_for_tests)() = nullptr;
void (*g_give_up)(uint32_t serial) = nullptr;

int64_t monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t now_ns() { return g_clock_for_tests ? g_clock_for_tests() : monotonic_ns(); }

// A client closed for what it did, said at a trickle (line whole, why in a
// count): a client that does it in a loop writes a line every few seconds.
void say_closed(const std::string& line, const std::string& why) {
  cyc_trickle_say(&g_server.closes, line, why, now_ns() / kNsPerMs, CYC_QA_REFUSAL_REPORT_MS);
}

void say_line_too_long() {
  const std::string why = "a client that sent a line longer than " + std::to_string(CYC_QA_LINE_BYTES - 1) + " bytes";
  say_closed("[cyc tcp] closed " + why, why);
}

// A request line's top-level members, parsed once for all of a handler's
// field reads. Nested values are kept only as their kind.
enum class Kind { null, boolean, integer, unsigned_integer, number_text, string, nested };
struct Field {
  std::string key;
  Kind kind = Kind::null;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  std::string text;  // a string's value, or a non-integer number's literal
};
struct ParsedLine {
  std::string line;
  bool object = false;
  bool nul = false;  // a string or key holds U+0000
  bool not_utf8 = false;  // a string or key holds bytes that are not UTF-8
  std::vector<Field> fields;
};
ParsedLine g_parsed;

// Collects the members of a top-level object; of a repeated key the first
// wins. Anything but an object fails the parse.
class TopLevel : public nlohmann::json::json_sax_t {
 public:
  TopLevel(std::vector<Field>* fields, bool* nul) : fields_(fields), nul_(nul) {}
  bool overflowed() const { return overflowed_; }
  bool null() override { return value(Kind::null); }
  bool boolean(bool b) override {
    if (!value(Kind::boolean)) return false;
    if (current_) current_->boolean = b;
    return true;
  }
  bool number_integer(number_integer_t v) override {
    if (!value(Kind::integer)) return false;
    if (current_) current_->integer = v;
    return true;
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (!value(Kind::unsigned_integer)) return false;
    if (current_) current_->unsigned_integer = v;
    return true;
  }
  bool number_float(number_float_t, const string_t& literal) override {
    if (!value(Kind::number_text)) return false;
    if (current_) current_->text = literal;
    return true;
  }
  bool string(string_t& v) override {
    if (v.find('\0') != string_t::npos) *nul_ = true;
    if (!value(Kind::string)) return false;
    if (current_) current_->text = v;
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (!value(Kind::nested)) return false;
    depth_++;
    return true;
  }
  bool end_object() override {
    depth_--;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0 || !value(Kind::nested)) return false;
    depth_++;
    return true;
  }
  bool end_array() override {
    depth_--;
    return true;
  }
  bool key(string_t& k) override {
    if (k.find('\0') != string_t::npos) *nul_ = true;
    if (depth_ != 1) return true;
    pending_key_ = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    overflowed_ = e.id == kNumberOverflow;
    return false;
  }

 private:
  // A value at the top level (not itself an object) fails; one directly in the
  // object becomes the pending key's field unless that key came before.
  bool value(Kind kind) {
    if (depth_ == 0) return false;
    current_ = nullptr;
    if (depth_ != 1) return true;
    for (const Field& f : *fields_)
      if (f.key == pending_key_) return true;
    fields_->push_back(Field{pending_key_, kind, false, 0, 0, {}});
    current_ = &fields_->back();
    return true;
  }
  static constexpr int kNumberOverflow = 406;  // a number literal past the double range
  std::vector<Field>* fields_;
  bool* nul_;
  bool overflowed_ = false;
  Field* current_ = nullptr;
  std::string pending_key_;
  int depth_ = 0;
};

// The line with every number literal that lies beyond the double range (a
// 5,000-digit integer, 1e400) written as its first character and ".5"
// instead: still the same object, with a number there that no reader takes
// for an integer, and that a boolean reads as the literal's first character.
std::string tame_huge_numbers(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == '"') {
      const size_t start = i++;
      while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
      i = i < line.size() ? i + 1 : line.size();
      out.append(line, start, i - start);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t start = i;
      while (i < line.size() && std::strchr("+-.eE0123456789", line[i])) i++;
      const std::string literal = line.substr(start, i - start);
      const double value = std::strtod(literal.c_str(), nullptr);
      const bool huge = value == HUGE_VAL || value == -HUGE_VAL;
      out += huge ? (literal[0] == '-' ? std::string("-0.5") : literal.substr(0, 1) + ".5") : literal;
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

int utf8_sequence(const unsigned char* p);

// text with each byte that starts no well-formed UTF-8 sequence as '?'.
std::string valid_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  for (size_t i = 0; i < text.size();) {
    const int n = p[i] < 0x80 ? 1 : utf8_sequence(p + i);
    out.append(n ? text.substr(i, static_cast<size_t>(n)) : std::string("?"));
    i += n ? static_cast<size_t>(n) : 1;
  }
  return out;
}

// The 16-bit unit of a \uXXXX escape at text[at] ('\\' there), or -1.
int escaped_unit(const std::string& text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = at + 2; i < at + 6; i++) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// text with each escape of an unpaired surrogate (\ud800-\udfff not in a
// high-low pair) as '?': the escaped form of a name that is not UTF-8, as
// JSON encoders write one.
std::string without_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!in_string || c != '\\') {
      if (c == '"') in_string = !in_string;
      out += c;
      i++;
      continue;
    }
    const int unit = escaped_unit(text, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      // Any other escape, kept whole (an escaped quote or backslash ends nothing).
      out.append(text, i, i + 1 < text.size() ? 2 : 1);
      i += 2;
      continue;
    }
    const int next = unit <= 0xDBFF ? escaped_unit(text, i + 6) : -1;
    if (next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else {
      out += '?';
      i += 6;
    }
  }
  return out;
}

// The parse of line, from the cache when it is the line last parsed.
const ParsedLine& parsed(const char* line) {
  const char* text = line ? line : "";
  if (g_parsed.line == text) return g_parsed;
  g_parsed.line = text;
  g_parsed.fields.clear();
  g_parsed.nul = false;
  g_parsed.not_utf8 = false;
  TopLevel sax(&g_parsed.fields, &g_parsed.nul);
  g_parsed.object = nlohmann::json::sax_parse(g_parsed.line, &sax);
  if (!g_parsed.object && sax.overflowed()) {
    // Valid JSON all the same: its fields are read, and the huge number is
    // the command's error to answer.
    g_parsed.fields.clear();
    g_parsed.nul = false;
    TopLevel again(&g_parsed.fields, &g_parsed.nul);
    g_parsed.object = nlohmann::json::sax_parse(tame_huge_numbers(g_parsed.line), &again);
  }
  if (!g_parsed.object) {
    // A string with bytes that are not UTF-8 (raw, or escaped as a lone
    // surrogate) is no JSON text, but it is a request all the same: read
    // with those as '?', it is refused by what is wrong with it (never
    // closed, never a name it did not give).
    const std::string mended = without_lone_surrogates(valid_utf8(g_parsed.line));
    if (mended != g_parsed.line) {
      g_parsed.fields.clear();
      g_parsed.nul = false;
      TopLevel again(&g_parsed.fields, &g_parsed.nul);
      g_parsed.object = nlohmann::json::sax_parse(mended, &again);
      if (!g_parsed.object && again.overflowed()) {
        // A huge number besides: read as above.
        g_parsed.fields.clear();
        g_parsed.nul = false;
        TopLevel tamed(&g_parsed.fields, &g_parsed.nul);
        g_parsed.object = nlohmann::json::sax_parse(tame_huge_numbers(mended), &tamed);
      }
      g_parsed.not_utf8 = g_parsed.object;
    }
  }
  if (!g_parsed.object) g_parsed.fields.clear();
  return g_parsed;
}

const Field* member(const char* line, const char* name) {
  if (!name) return nullptr;
  for (const Field& f : parsed(line).fields)
    if (f.key == name) return &f;
  return nullptr;
}

// The fields a command reads ("name:type ..."), each with the JSON type it
// takes: string; integer (a number, or a string holding one); side (a disk
// side's name, a string, or its index, a number); boolean (true or false, or
// a number read by its first character).
template <typename Each>
void each_declared_field(const CycQaCommand& command, Each each) {
  const char* p = command.fields;
  while (p && *p) {
    while (*p == ' ') ++p;
    const char* colon = std::strchr(p, ':');
    if (!colon) return;
    const char* end = colon;
    while (*end && *end != ' ') ++end;
    each(std::string(p, colon), std::string(colon + 1, end));
    p = end;
  }
}

// Whether f has a JSON type the field's type takes.
bool takes(const std::string& type, const Field& f) {
  if (type == "string") return f.kind == Kind::string;
  if (type == "integer" || type == "side")
    return f.kind == Kind::integer || f.kind == Kind::unsigned_integer || f.kind == Kind::number_text ||
           f.kind == Kind::string;
  char first = 0;
  switch (f.kind) {
    case Kind::boolean: return true;
    case Kind::integer: first = std::to_string(f.integer)[0]; break;
    case Kind::unsigned_integer: first = std::to_string(f.unsigned_integer)[0]; break;
    case Kind::number_text: first = f.text.empty() ? 0 : f.text[0]; break;
    default: break;
  }
  return first == '0' || first == '1';
}

// The one rule for every command: a field it reads, given with a type it
// does not take, refuses the request ("video: mode is a string"), never an
// ok that acted as if it were absent. "" when every field is of its type.
std::string wrong_field_type(const CycQaCommand& command, const char* line) {
  std::string refusal;
  each_declared_field(command, [&](const std::string& name, const std::string& type) {
    const Field* f = member(line, name.c_str());
    if (!refusal.empty() || !f || takes(type, *f)) return;
    const char* what = type == "string"    ? "a string"
                       : type == "integer" ? "a whole number"
                       : type == "side"    ? "a side's name (1A, 1B ... 9B) or its index (0, 1 ...)"
                                           : "true or false";
    refusal = std::string(command.name) + ": " + name + " is " + what;
  });
  return refusal;
}

// Test support: a field a handler read that its row does not give (or gives
// with another type), "command.field", the first one.
std::string g_undeclared_read;

void note_read(const char* name, const char* type) {
  if (!g_server.serving || !g_server.command || !g_undeclared_read.empty()) return;
  bool declared = false;
  each_declared_field(*g_server.command, [&](const std::string& field, const std::string& field_type) {
    // A side is read as a number or as a name.
    declared = declared || (field == name && (field_type == type || field_type == "side"));
  });
  if (!declared) g_undeclared_read = std::string(g_server.command->name) + "." + name + ":" + type;
}

void copy_cut(const std::string& text, char* buffer, size_t capacity) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// A JSON number literal that is not a plain integer (768.0, 7.68e2, or an
// integer too long for 64 bits): its value when that is exactly an integer in
// the signed 64-bit range.
bool exact_integer_literal(const std::string& literal, int64_t* out) {
  const char* p = literal.c_str();
  const bool negative = *p == '-';
  if (negative) p++;
  std::string digits;
  int64_t exponent = 0;  // value = digits * 10^exponent
  for (; *p >= '0' && *p <= '9'; p++) digits += *p;
  if (*p == '.')
    for (p++; *p >= '0' && *p <= '9'; p++) {
      digits += *p;
      exponent--;
    }
  if (*p == 'e' || *p == 'E') {
    p++;
    const bool down = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t e = 0;
    for (; *p >= '0' && *p <= '9'; p++)
      if (e < 100000) e = e * 10 + (*p - '0');
    exponent += down ? -e : e;
  }
  if (*p) return false;
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    *out = 0;
    return true;
  }
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    exponent++;
  }
  if (exponent < 0 || static_cast<int64_t>(digits.size()) + exponent > 19) return false;
  uint64_t magnitude = 0;
  for (char c : digits) magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
  for (int64_t i = 0; i < exponent; i++) {
    if (magnitude > UINT64_MAX / 10) return false;
    magnitude *= 10;
  }
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
  if (magnitude > limit) return false;
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// A string that is wholly one integer in C notation (decimal, 0x hexadecimal,
// a leading 0 octal) in the signed 64-bit range.
bool exact_integer_string(const std::string& s, int64_t* out) {
  const char* p = s.c_str();
  const char* digit = p + (*p == '-' || *p == '+');
  if (!(*digit >= '0' && *digit <= '9')) return false;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(p, &end, 0);
  if (end == p || *end != 0 || errno == ERANGE) return false;
  *out = value;
  return true;
}

void close_client() {
  if (g_server.client_fd >= 0) close(g_server.client_fd);
  g_server.client_fd = -1;
  g_server.fill = 0;
  g_server.line_ready = false;
  g_server.line_waits = false;
  g_server.line_too_long = false;
  g_server.leaving = false;
  g_server.frame_first = false;
  g_server.inbox.clear();
  g_server.inbox_pos = 0;
  g_server.peer_closed = false;
  g_server.deferred = 0;
  g_server.expired = 0;
  g_server.held.clear();
  g_server.held_bytes = 0;
  g_server.outbox.clear();
  g_server.outbox_pos = 0;
  g_server.kernel_held = 0;
  g_server.handed = 0;
  g_server.rate_window_start = 0;
  g_server.rate_base_known = false;
  g_server.rate_base = 0;
  g_server.rate_base_unread = -1;
}

// Before a close that should send its replies and a FIN behind them: what the
// peer sent and was not read (up to limit bytes) is taken first, as a close
// with unread bytes resets the connection and may lose the replies on their way.
void end_sending(int fd, size_t limit) {
  char unread[RECV_CHUNK];
  ssize_t n = 0;
  for (size_t got = 0; got < limit && (n = recv(fd, unread, sizeof unread, MSG_DONTWAIT)) > 0;)
    got += static_cast<size_t>(n);
  shutdown(fd, SHUT_WR);
}

// Reset, not closed: a close would leave the untaken replies (and the
// closing handshake behind them) in kernel buffers for as long as the client
// keeps not reading.
void drop_slow_reader() {
  say_closed("[cyc tcp] client is not reading its replies; dropped it", "a client that is not reading its replies");
  linger abort{1, 0};
  if (g_server.client_fd >= 0) setsockopt(g_server.client_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close_client();
}

size_t outbox_waiting() { return g_server.outbox.size() - g_server.outbox_pos; }

// Replies not sent to the client yet: queued here, or held by the kernel
// (whose send queue grows to megabytes for a client that does not read, so
// it counts).
size_t untaken() { return outbox_waiting() + g_server.kernel_held; }

// Reply bytes the kernel has sent the client since it connected.
uint64_t bytes_sent() { return g_server.handed - g_server.kernel_held; }

// Hands the kernel what it takes now, never waiting; an error or a closed
// peer closes the client.
void flush_outbox() {
  while (g_server.client_fd >= 0 && outbox_waiting() > 0) {
    ssize_t n = send(g_server.client_fd, g_server.outbox.data() + g_server.outbox_pos, outbox_waiting(),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      g_server.outbox_pos += static_cast<size_t>(n);
      g_server.handed += static_cast<uint64_t>(n);
      if (outbox_waiting() == 0) g_server.since = now_ns();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    close_client();
    return;
  }
  if (g_server.client_fd < 0) return;
  // What the kernel has not sent: what it sent is in the client's kernel on
  // loopback, whenever its acknowledgement comes.
  int unsent = 0;
  const bool told = ioctl(g_server.client_fd, SIOCOUTQNSD, &unsent) == 0 && unsent > 0;
  // A client that has gone (reset) leaves the count as it was: it is closed
  // as a failed send closes it.
  int error = 0;
  socklen_t length = sizeof error;
  if (told && getsockopt(g_server.client_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
    close_client();
    return;
  }
  g_server.kernel_held = told ? std::min<size_t>(static_cast<size_t>(unsent), g_server.handed) : 0;
  if (outbox_waiting() == 0) {
    g_server.outbox.clear();
    g_server.outbox_pos = 0;
  } else if (g_server.outbox_pos > g_server.outbox.size() / 2) {
    g_server.outbox.erase(0, g_server.outbox_pos);
    g_server.outbox_pos = 0;
  }
  if (untaken() == 0) {
    g_server.rate_window_start = 0;
  } else if (g_server.rate_window_start == 0) {
    g_server.rate_window_start = now_ns();
    g_server.rate_base_known = false;
  }
}

// Replies not sent to the client yet, those held for a deferred one among them.
size_t replies_waiting() { return untaken() + g_server.held_bytes; }

// Queues one reply line (behind a deferred one, if any) and sends what the
// kernel takes.
void queue_reply(const char* data, size_t length) {
  if (g_server.client_fd < 0) return;
  if (replies_waiting() + length > static_cast<size_t>(CYC_QA_REPLY_LIMIT_BYTES)) {
    drop_slow_reader();
    return;
  }
  if (!g_server.held.empty()) {
    g_server.held.push_back(Held{0, true, std::string(data, length)});
    g_server.held_bytes += length;
    return;
  }
  g_server.outbox.append(data, length);
  flush_outbox();
}

// Gives the oldest deferred reply its line, then queues every reply from the
// front that is no longer waiting for one.
void fill_deferred(const char* data, size_t length) {
  for (Held& slot : g_server.held) {
    if (slot.ready) continue;
    slot.ready = true;
    slot.line.assign(data, length);
    g_server.held_bytes += length;
    break;
  }
  while (!g_server.held.empty() && g_server.held.front().ready) {
    g_server.outbox += g_server.held.front().line;
    g_server.held_bytes -= g_server.held.front().line.size();
    g_server.held.pop_front();
  }
  if (replies_waiting() > static_cast<size_t>(CYC_QA_REPLY_LIMIT_BYTES)) {
    drop_slow_reader();
    return;
  }
  flush_outbox();
}

std::string ok_line(int32_t id, const char* payload) {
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
  return reply;
}

void send_ok(int32_t id, const char* payload) {
  const std::string reply = ok_line(id, payload);
  queue_reply(reply.data(), reply.size());
}

// The message whole: a refusal may name a path the client gave.
std::string error_line(int32_t id, const char* message) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"err\":" + json_escaped(message) + "}\n";
}

void send_error(int32_t id, const char* message) {
  const std::string reply = error_line(id, message);
  queue_reply(reply.data(), reply.size());
}

int64_t unread_by_client();

// The rate rule: while replies wait, each window must see enough of them
// read. What the client has read is asked for once a window has lasted a
// pass (most end at once: the kernel sends what it was handed a moment later).
// It is what was sent less what the client's socket holds unread, both ends
// of the window measured alike: when the kernel cannot tell at either end,
// what was sent counts.
bool reading_too_slowly(int64_t now) {
  if (g_server.rate_window_start == 0) return false;
  if (!g_server.rate_base_known) {
    g_server.rate_base = bytes_sent();
    g_server.rate_base_unread = unread_by_client();
    g_server.rate_base_known = true;
  }
  if (now - g_server.rate_window_start < CYC_QA_RATE_WINDOW_MS * kNsPerMs) return false;
  const uint64_t sent = bytes_sent();
  const int64_t unread = unread_by_client();
  int64_t read = static_cast<int64_t>(sent - g_server.rate_base);
  if (unread >= 0 && g_server.rate_base_unread >= 0) read -= unread - g_server.rate_base_unread;
  if (read < int64_t{CYC_QA_RATE_MIN_BYTES}) return true;
  g_server.rate_window_start = now;
  g_server.rate_base = sent;
  g_server.rate_base_unread = unread;
  return false;
}

bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Spends request time; a debt is kept to one frame's worth, so one expensive
// request (or a wait the kernel imposed on it) costs its time once.
void charge(int64_t ns) {
  const int64_t floor = -int64_t{CYC_QA_DEBT_CAP_US} * 1000;
  g_server.credit_ns = g_server.credit_ns - ns < floor ? floor : g_server.credit_ns - ns;
}

// Descriptors open in this process now: the entries of /proc/self/fd (less
// the listing's own), else each number below the limit asked in turn.
int64_t open_descriptors(rlim_t limit) {
  if (DIR* listing = opendir("/proc/self/fd")) {
    int64_t count = 0;
    while (const dirent* e = readdir(listing))
      if (e->d_name[0] != '.') count++;
    closedir(listing);
    return count - 1;
  }
  int64_t count = 0;
  for (rlim_t fd = 0; fd < limit && fd < 65536; fd++)
    if (fcntl(static_cast<int>(fd), F_GETFD) >= 0) count++;
  return count;
}

// How many connections (client and waiting) may be open at once: what the
// descriptor limit leaves beside the descriptors open now and a reserve for
// the game's own files. Worked out once the game has opened what it keeps.
int32_t connection_cap() {
  rlimit limit{};
  int64_t free_fds = 1 + CYC_QA_MAX_WAITING + int64_t{CYC_QA_DESCRIPTOR_RESERVE};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    free_fds = static_cast<int64_t>(limit.rlim_cur) - open_descriptors(limit.rlim_cur);
  // With few to spare, half of them stay the game's.
  const int64_t reserve = std::min<int64_t>(free_fds / 2, CYC_QA_DESCRIPTOR_RESERVE);
  int64_t cap = free_fds - reserve;
  if (cap > 1 + CYC_QA_MAX_WAITING) cap = 1 + CYC_QA_MAX_WAITING;
  if (cap < 1) {
    std::fprintf(stderr, "[cyc tcp] too many open files: no descriptor to spare for a client (the limit is %llu)\n",
                 static_cast<unsigned long long>(limit.rlim_cur));
    cap = -1;
  } else if (cap < 1 + CYC_QA_MAX_WAITING) {
    std::fprintf(stderr, "[cyc tcp] at most %lld connections at once: the descriptor limit is %llu\n",
                 static_cast<long long>(cap), static_cast<unsigned long long>(limit.rlim_cur));
  }
  return static_cast<int32_t>(cap);
}

int32_t open_connections() {
  return static_cast<int32_t>(g_server.waiting.size()) + (g_server.client_fd >= 0 ? 1 : 0);
}

enum class Look { waiting, left, too_long };

// Looks at what a waiting connection has sent since the last look, without
// taking it: whether a whole request is there, or a first line longer than
// a request may be. hangup: it has closed its sending side (or gone), so all
// it will send is there; without a whole request it has left. A peek shows
// what was sent from the first byte on, so the blank lines seen (which
// answer nothing) are taken and dropped, and the next peek shows what
// follows.
Look look_at(Waiting* w, bool hangup) {
  int queued = -1;
  if (ioctl(w->fd, FIONREAD, &queued) != 0) queued = -1;
  if (queued >= 0 && queued <= w->line) return hangup ? Look::left : Look::waiting;
  char peeked[RECV_CHUNK];
  for (int peeks = 0; peeks < 4; peeks++) {
    const ssize_t n = recv(w->fd, peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Look::waiting;
    if (n <= 0) return Look::left;
    for (ssize_t i = w->line; i < n; i++) {
      if (peeked[i] == '\n') {
        if (!w->blank) {
          w->request = true;
          return Look::waiting;
        }
        w->line = 0;
        continue;
      }
      if (++w->line > CYC_QA_LINE_BYTES - 1) return Look::too_long;
      w->blank = w->blank && blank_byte(peeked[i]);
    }
    // The blank lines seen are taken now, however few: the kernel stops
    // taking the sender's bytes well short of a peek's worth, and what
    // follows them (a request, or the end) would never arrive.
    int32_t drop = static_cast<int32_t>(n) - w->line;
    while (drop > 0) {
      const ssize_t got = recv(w->fd, peeked, static_cast<size_t>(drop), MSG_DONTWAIT);
      if (got <= 0 && !(got < 0 && errno == EINTR)) return Look::left;
      drop -= static_cast<int32_t>(std::max<ssize_t>(got, 0));
    }
    if (static_cast<size_t>(n) < sizeof peeked) return hangup ? Look::left : Look::waiting;
  }
  return Look::waiting;
}

// Looks at a waiting connection; false when it is let go (and closed): it
// has left without a whole request, or its first line is too long, which is
// answered now as in its turn (a turn that may be long in coming).
bool keep_waiting(Waiting* w, bool hangup) {
  const Look look = look_at(w, hangup);
  if (look == Look::waiting) return true;
  if (look == Look::too_long) {
    say_line_too_long();
    const std::string reply = error_line(0, "line too long");
    send(w->fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    end_sending(w->fd, CYC_QA_PASS_READ_BYTES);
  }
  close(w->fd);
  return false;
}

// Not found: not found yet, to be asked (of the other family next).
enum class Owner { found, orphaned, not_found, lookup_failed };

// Opens the kernel's socket lookup unless it is open; false when it cannot be.
bool open_lookup() {
  if (g_server.diag_fd < 0)
    g_server.diag_fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG);
  return g_server.diag_fd >= 0;
}

enum : size_t {
  // Connections taken from the kernel's queue and asked about at once, at
  // most; the kernel's answers to them fit its buffer for the lookup.
  TAKE_BATCH = 32,
  DIAG_ANSWER_BYTES = 512,  // room for one answer (124 bytes here); a longer one is cut and refused
};

// A connection taken from the kernel's queue whose owner is asked.
struct Taking {
  int fd = -1;
  sockaddr_in peer{};  // the client's end
  Owner owner = Owner::not_found;
  uid_t uid = 0;
  int error = 0;        // why the lookup failed
  uint32_t unread = 0;  // what the client's socket has received and not read
};

// Reads one answer of the kernel into the connection it is about.
void take_answer(const nlmsghdr* h, Taking* t) {
  if (h->nlmsg_type == NLMSG_ERROR) {
    const int code =
        h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) ? -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error : EIO;
    t->owner = code == ENOENT ? Owner::not_found : Owner::lookup_failed;
    t->error = code;
    return;
  }
  if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    t->owner = Owner::lookup_failed;
    t->error = EPROTO;
    return;
  }
  // Only the socket asked about counts: without it the kernel may answer
  // with a listener on the client's port, no end of this connection.
  const inet_diag_msg* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
  if (m->idiag_state == TCP_LISTEN || m->id.idiag_sport != t->peer.sin_port ||
      m->id.idiag_dport != g_server.address.sin_port) {
    t->owner = Owner::not_found;
    return;
  }
  t->owner = m->idiag_inode == 0 ? Owner::orphaned : Owner::found;
  t->uid = m->idiag_uid;
  t->unread = m->idiag_rqueue;
}

// Asks the kernel, in one message, about each client socket of taken not
// found yet: the TCP socket whose own end is the client's address and whose
// other end is the listener's, an exact lookup each, whose cost does not grow
// with the machine's socket table. family is AF_INET, or AF_INET6 for a
// socket with both ends as IPv4-mapped addresses. A socket that no process
// holds any more (its client closed it, or it lingers in TIME_WAIT) has no
// owner to tell.
void ask_kernel(int family, Taking* taken, size_t count) {
  struct Request {
    nlmsghdr header;
    inet_diag_req_v2 body;
  };
  Request requests[TAKE_BATCH];
  Taking* asked[TAKE_BATCH];
  size_t n = 0;
  const uint32_t first = g_server.diag_sequence + 1;
  for (size_t i = 0; i < count && n < TAKE_BATCH; i++) {
    if (taken[i].owner != Owner::not_found) continue;
    Request& request = requests[n] = Request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = first + static_cast<uint32_t>(n);
    request.body.sdiag_family = static_cast<uint8_t>(family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    inet_diag_sockid& id = request.body.id;
    id.idiag_sport = taken[i].peer.sin_port;
    id.idiag_dport = g_server.address.sin_port;
    uint8_t* src = reinterpret_cast<uint8_t*>(id.idiag_src);
    uint8_t* dst = reinterpret_cast<uint8_t*>(id.idiag_dst);
    const size_t at = family == AF_INET6 ? 12 : 0;
    if (family == AF_INET6) src[10] = src[11] = dst[10] = dst[11] = 0xFF;
    std::memcpy(src + at, &taken[i].peer.sin_addr, 4);
    std::memcpy(dst + at, &g_server.address.sin_addr, 4);
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    asked[n++] = &taken[i];
  }
  if (n == 0) return;
  g_server.diag_sequence += static_cast<uint32_t>(n);
  bool answered[TAKE_BATCH] = {};
  size_t left = n;
  const auto fail = [&](int error) {
    for (size_t j = 0; j < n; j++)
      if (!answered[j]) *asked[j] = Taking{asked[j]->fd, asked[j]->peer, Owner::lookup_failed, 0, error, 0};
  };
  if (!open_lookup()) return fail(errno);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  const size_t length = n * sizeof(Request);
  ssize_t sent = 0;
  do sent = sendto(g_server.diag_fd, requests, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
  while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(length)) return fail(sent < 0 ? errno : EIO);
  // The kernel answers each request while the message is sent, one answer
  // each. An answer to an earlier message (none is expected) is passed over.
  alignas(nlmsghdr) char answers[TAKE_BATCH][DIAG_ANSWER_BYTES];
  iovec slots[TAKE_BATCH];
  mmsghdr messages[TAKE_BATCH];
  while (left > 0) {
    for (size_t k = 0; k < left; k++) {
      slots[k] = iovec{answers[k], DIAG_ANSWER_BYTES};
      messages[k] = mmsghdr{};
      messages[k].msg_hdr.msg_iov = &slots[k];
      messages[k].msg_hdr.msg_iovlen = 1;
    }
    const int got = recvmmsg(g_server.diag_fd, messages, static_cast<unsigned>(left), MSG_DONTWAIT, nullptr);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return fail(got < 0 ? errno : EIO);
    for (int k = 0; k < got; k++) {
      int bytes = static_cast<int>(messages[k].msg_len);
      for (const nlmsghdr* h = reinterpret_cast<const nlmsghdr*>(answers[k]); NLMSG_OK(h, bytes);
           h = NLMSG_NEXT(h, bytes)) {
        const uint32_t j = h->nlmsg_seq - first;
        if (j >= n || answered[j]) continue;
        answered[j] = true;
        left--;
        take_answer(h, asked[j]);
      }
    }
  }
}

// Asks the kernel about each client socket of taken (count at most
// TAKE_BATCH). The client's socket is an IPv4 one, or an IPv6 one connected
// to the IPv4-mapped address (::ffff:127.0.0.1), which the IPv4 lookup
// finds too on the kernels seen, and the IPv6 one where it does not.
void ask_owners(Taking* taken, size_t count) {
  std::lock_guard<std::mutex> hold(g_lookup_lock);
  ask_kernel(AF_INET, taken, count);
  ask_kernel(AF_INET6, taken, count);
}

enum class Refused { none, other_user, unknown_owner, lookup_failed };

// What the client's own socket holds unread of its replies (asked of the
// kernel as the owner check asks); -1 when the kernel cannot tell. What the
// game's kernel sent alone does not say what was read: a client's window
// opens only once half its receive buffer is read, so one that reads slowly
// but steadily takes nothing from it for seconds, then a large step.
int64_t unread_by_client() {
  Taking client;
  socklen_t length = sizeof client.peer;
  if (getpeername(g_server.client_fd, reinterpret_cast<sockaddr*>(&client.peer), &length) != 0 ||
      client.peer.sin_family != AF_INET)
    return -1;
  ask_owners(&client, 1);
  return client.owner == Owner::found ? int64_t{client.unread} : -1;
}

// What a count of refusals of one kind is said to be.
std::string refusal_words(Refused kind, const RefusalReport& r) {
  switch (kind) {
    case Refused::other_user: return r.uids_differ ? "of other users" : "of uid " + std::to_string(r.uid);
    case Refused::unknown_owner: return "whose owner cannot be determined";
    case Refused::lookup_failed:
      return std::string("whose owner the kernel's socket lookup failed to tell (") + std::strerror(r.error) + ")";
    case Refused::none: break;
  }
  return "";
}

// Says the refusals counted since the last line about refusals, if any, as
// one line: "refused 4466 connections of uid 65534 in the last 10 s".
void say_refusals(int64_t now) {
  RefusalReport& r = g_server.refusals;
  int64_t total = 0;
  int named = 0;
  for (const int64_t count : r.counts) {
    total += count;
    named += count > 0;
  }
  if (total == 0) return;
  const std::string seconds = std::to_string((now - r.said_at + 500 * kNsPerMs) / (1000 * kNsPerMs));
  std::string line = "[cyc tcp] refused " + std::to_string(total) + (total == 1 ? " connection" : " connections");
  const auto kind = [](int i) { return static_cast<Refused>(i + 1); };
  if (named == 1) {
    for (int i = 0; i < 3; i++)
      if (r.counts[i]) line += " " + refusal_words(kind(i), r);
    line += " in the last " + seconds + " s";
  } else {
    line += " in the last " + seconds + " s:";
    const char* separator = " ";
    for (int i = 0; i < 3; i++) {
      if (!r.counts[i]) continue;
      line += separator + std::to_string(r.counts[i]) + " " + refusal_words(kind(i), r);
      separator = ", ";
    }
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  r = RefusalReport{true, now};
}

// A refusal is said in full when no line about refusals went out in the last
// CYC_QA_REFUSAL_REPORT_MS; otherwise it is counted, and the count is said
// once that time is over: a storm of them writes a line every few seconds.
void note_refusal(Refused kind, uid_t uid, int error, const sockaddr_in& from, int64_t now) {
  RefusalReport& r = g_server.refusals;
  if (kind == Refused::none) return;
  const bool counting = r.counts[0] || r.counts[1] || r.counts[2];
  if (!counting && (!r.said || now - r.said_at >= CYC_QA_REFUSAL_REPORT_MS * kNsPerMs)) {
    std::string why = "the owner of its socket cannot be determined";
    if (kind == Refused::other_user)
      why = "its socket belongs to uid " + std::to_string(uid) + ", not " + std::to_string(g_server.euid);
    else if (kind == Refused::lookup_failed)
      why += std::string(" (the kernel's socket lookup failed: ") + std::strerror(error) + ")";
    char address[INET_ADDRSTRLEN] = "?";
    if (from.sin_family == AF_INET) inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    const std::string where = from.sin_family == AF_INET
                                  ? std::string(address) + ":" + std::to_string(ntohs(from.sin_port))
                                  : std::string("an unknown address");
    std::fprintf(stderr, "[cyc tcp] refused a connection from %s: %s\n", where.c_str(), why.c_str());
    r = RefusalReport{true, now};
    return;
  }
  int64_t& count = r.counts[static_cast<int>(kind) - 1];
  if (kind == Refused::other_user) {
    r.uids_differ = r.uids_differ || (count > 0 && r.uid != uid);
    r.uid = uid;
  }
  if (kind == Refused::lookup_failed) r.error = error;
  count++;
}

enum class Taken { none, closed, waiting };  // closed: refused, or gone already

// Whether a taken connection comes from a socket of the user the game runs
// as, and why not when it does not. Another account on the machine reaches
// 127.0.0.1 too, and must not drive the game.
Refused verdict(const Taking& t) {
  switch (t.owner) {
    case Owner::found: return t.uid == g_server.euid ? Refused::none : Refused::other_user;
    case Owner::lookup_failed: return Refused::lookup_failed;
    case Owner::orphaned:
    case Owner::not_found: break;
  }
  return Refused::unknown_owner;
}

// Takes up to most (at most TAKE_BATCH) connections from the kernel's queue,
// asks for their owners at once and refuses each that is not the player's,
// reset: nothing of it lingers in the kernel. The player's are put in kept
// in the order they came (*kept_count of them), each waiting from when it
// connected: the kernel knows how long ago that was (no data has gone to it
// yet). Returns how many were taken; *failed tells an error of the queue
// (no descriptor left, say) from an empty one. One thread at a time takes
// connections: the lookup and the refusal report are its own.
size_t take_connections(size_t most, Waiting* kept, size_t* kept_count, bool* failed) {
  Taking taken[TAKE_BATCH];
  size_t count = 0;
  *failed = false;
  while (count < most && count < TAKE_BATCH) {
    Taking& t = taken[count];
    socklen_t length = sizeof t.peer;
    t.fd = accept4(g_server.listen_fd, reinterpret_cast<sockaddr*>(&t.peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (t.fd < 0) {
      *failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED;
      break;
    }
    if (length != sizeof t.peer || t.peer.sin_family != AF_INET) {
      t.peer = sockaddr_in{};
      t.owner = Owner::orphaned;  // no address to ask about
    }
    count++;
  }
  ask_owners(taken, count);
  const int64_t now = now_ns();
  *kept_count = 0;
  for (size_t i = 0; i < count; i++) {
    const Taking& t = taken[i];
    const Refused refused = verdict(t);
    if (refused != Refused::none) {
      close(t.fd);  // a reset, as the listener's
      note_refusal(refused, t.uid, t.error, t.peer, now);
      continue;
    }
    // The player's gets the ordinary close back: its replies go out before its end.
    const linger ordinary{0, 0};
    setsockopt(t.fd, SOL_SOCKET, SO_LINGER, &ordinary, sizeof ordinary);
    int64_t since = now;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(t.fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && length >= sizeof info &&
        info.tcpi_last_data_sent < 60000u)
      since -= int64_t{info.tcpi_last_data_sent} * kNsPerMs;
    kept[(*kept_count)++] = Waiting{t.fd, since};
  }
  return count;
}

// A connection of the player's joins the waiting list, unless it is let go
// at its first look.
Taken wait_in_line(Waiting w) {
  if (!keep_waiting(&w, false)) return Taken::closed;
  g_server.waiting.push_back(w);
  return Taken::waiting;
}

// The next connection from the kernel's queue, taken and checked here.
Taken accept_one() {
  Waiting w{};
  size_t kept = 0;
  bool failed = false;
  if (take_connections(1, &w, &kept, &failed) == 0) return Taken::none;
  return kept ? wait_in_line(w) : Taken::closed;
}

// The next of the player's connections the acceptor thread has checked. It
// takes its place from the room offered: the thread fills no more.
Taken take_handed() {
  Waiting w{};
  {
    std::lock_guard<std::mutex> hold(g_acceptor.lock);
    if (g_acceptor.handed.empty()) return Taken::none;
    w = g_acceptor.handed.front();
    g_acceptor.handed.pop_front();
    g_acceptor.room--;
  }
  return wait_in_line(w);
}

// What waiting connections without a whole request have sent: one poll for
// all of them, then a look at each that sent something or closed, until the
// time given runs out (the next poll goes on from there). Those let go are
// dropped from the list.
void look_at_waiting(int64_t until) {
  std::vector<Waiting>& w = g_server.waiting;
  if (w.empty()) return;
  std::vector<pollfd> p(w.size());
  for (size_t i = 0; i < w.size(); i++)
    p[i] = pollfd{w[i].fd, static_cast<short>(w[i].request ? 0 : POLLIN | POLLRDHUP), 0};
  if (poll(p.data(), p.size(), 0) <= 0) return;
  const size_t first = g_server.look_from % w.size();
  g_server.look_from = 0;
  int32_t looked = 0;
  for (size_t k = 0; k < w.size(); k++) {
    const size_t i = (first + k) % w.size();
    if (!p[i].revents || w[i].request) continue;
    if (looked++ > 0 && now_ns() >= until) {
      g_server.look_from = i;
      break;
    }
    if (!keep_waiting(&w[i], (p[i].revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0)) w[i].fd = -1;
  }
  w.erase(std::remove_if(w.begin(), w.end(), [](const Waiting& x) { return x.fd < 0; }), w.end());
}

// The waiting connection that connected first among those that have sent no
// whole request and whose second is over; the list's size when there is none.
size_t first_spent_waiting(int64_t now) {
  const std::vector<Waiting>& w = g_server.waiting;
  for (size_t i = 0; i < w.size(); i++)
    if (!w[i].request && now - w[i].since >= CYC_QA_IDLE_YIELD_MS * kNsPerMs) return i;
  return w.size();
}

bool waiting_full() {
  return open_connections() >= g_server.connection_cap || g_server.waiting.size() >= size_t{CYC_QA_MAX_WAITING};
}

// Tells the acceptor thread how many of the player's connections it may hand
// over: the places free, else one to be checked while a waiting one has
// spent its second (it would make way). It waits for room, no longer taking
// connections, only while the player's own fill every place.
void offer_room(int64_t now) {
  const std::vector<Waiting>& w = g_server.waiting;
  const int32_t room = !waiting_full() ? std::min(g_server.connection_cap - open_connections(),
                                                  CYC_QA_MAX_WAITING - static_cast<int32_t>(w.size()))
                       : first_spent_waiting(now) < w.size() ? 1
                                                             : 0;
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(g_acceptor.lock);
    g_acceptor.room = room;
    wake = g_acceptor.paused && g_acceptor.handed.size() < static_cast<size_t>(room);
  }
  if (wake) eventfd_write(g_acceptor.wake_fd, 1);
}

// Takes the connections the kernel holds (or the acceptor thread has
// checked) while there is room and time, so that each waits (and its
// allowance runs) from when it came. Taking them has an allowance of its own
// per poll, never the client's: refusing another user's storm here costs at
// most that. When the room is full and a waiting one has sent nothing in its
// second, one more is taken to be checked: another user's is refused, and
// for the player's the spent one makes way, as an idle client would.
void admit_waiting() {
  const int64_t now = now_ns();
  const int64_t until = now + int64_t{CYC_QA_ADMIT_BUDGET_US} * 1000;
  std::vector<Waiting>& w = g_server.waiting;
  look_at_waiting(until);
  const bool threaded = g_acceptor.thread.joinable();
  int32_t closed = 0;
  // The count bounds a poll whatever the clock says.
  for (int32_t taken = 0; taken <= CYC_QA_MAX_WAITING && now_ns() < until; taken++) {
    const bool full = waiting_full();
    const size_t spent = full ? first_spent_waiting(now) : w.size();
    if (full && spent == w.size()) break;
    const Taken got = threaded ? take_handed() : accept_one();
    if (got == Taken::none) break;
    if (full && got == Taken::waiting) {
      close(w[spent].fd);
      w.erase(w.begin() + static_cast<std::ptrdiff_t>(spent));
      closed++;
    }
  }
  if (closed) {
    const std::string why =
        std::to_string(closed) + (closed == 1 ? " idle waiting connection" : " idle waiting connections") +
        ": more are connecting";
    say_closed("[cyc tcp] closed " + why, why);
  }
  if (threaded) offer_room(now);
}

// The count of refusals, once its period is over.
void say_refusals_when_due(int64_t now) {
  const RefusalReport& r = g_server.refusals;
  if (r.said && now - r.said_at >= CYC_QA_REFUSAL_REPORT_MS * kNsPerMs) say_refusals(now);
}

// How many more of the player's connections the acceptor thread may take
// now; it waits for room when none. The caller holds the lock.
size_t room_left() {
  const size_t room = static_cast<size_t>(std::max(g_acceptor.room, 0));
  const size_t held = g_acceptor.handed.size() + g_acceptor.taking;
  g_acceptor.paused = room <= held;
  return g_acceptor.paused ? 0 : room - held;
}

// Sets aside room for the next connections taken (at most a batch), counted
// until they are handed over.
size_t reserve_room() {
  std::lock_guard<std::mutex> hold(g_acceptor.lock);
  g_acceptor.taking = std::min<size_t>(room_left(), TAKE_BATCH);
  return g_acceptor.taking;
}

bool has_room() {
  std::lock_guard<std::mutex> hold(g_acceptor.lock);
  return room_left() > 0;
}

// The acceptor thread: takes and checks every connection as it comes while
// the main thread has room for the player's, says the refusals' count when
// due, and ends when told.
void acceptor_main() {
  constexpr int kBatches = 8;  // taken between looks at the wake-up and the report
  for (;;) {
    say_refusals_when_due(now_ns());
    const RefusalReport& r = g_server.refusals;
    int wait_ms = -1;
    if (r.counts[0] || r.counts[1] || r.counts[2])
      wait_ms = static_cast<int>(std::clamp<int64_t>(
          (r.said_at + CYC_QA_REFUSAL_REPORT_MS * kNsPerMs - now_ns()) / kNsPerMs + 1, 0, CYC_QA_REFUSAL_REPORT_MS));
    pollfd p[2] = {{g_acceptor.wake_fd, POLLIN, 0}, {has_room() ? g_server.listen_fd : -1, POLLIN, 0}};
    if (poll(p, 2, wait_ms) < 0) continue;  // a signal
    if (p[0].revents & POLLIN) {
      eventfd_t ignored = 0;
      eventfd_read(g_acceptor.wake_fd, &ignored);
    }
    if (g_acceptor.stopping.load()) return;
    if (!(p[1].revents & POLLIN)) continue;
    for (int i = 0; i < kBatches; i++) {
      const size_t most = reserve_room();
      if (most == 0) break;
      Waiting kept[TAKE_BATCH];
      size_t kept_count = 0;
      bool failed = false;
      const size_t taken = take_connections(most, kept, &kept_count, &failed);
      {
        std::lock_guard<std::mutex> hold(g_acceptor.lock);
        g_acceptor.handed.insert(g_acceptor.handed.end(), kept, kept + kept_count);
        g_acceptor.taking = 0;
      }
      if (failed) {
        // No descriptor left, say: a moment's rest instead of turning on the spot.
        pollfd wake{g_acceptor.wake_fd, POLLIN, 0};
        poll(&wake, 1, 100);
        break;
      }
      if (taken < most) break;  // the kernel's queue is empty
    }
  }
}

void stop_acceptor() {
  if (!g_acceptor.thread.joinable()) return;
  g_acceptor.stopping = true;
  eventfd_write(g_acceptor.wake_fd, 1);
  g_acceptor.thread.join();
  for (const Waiting& w : g_acceptor.handed) close(w.fd);
  g_acceptor.handed.clear();
  close(g_acceptor.wake_fd);
  g_acceptor.wake_fd = -1;
}

// At exit() (a library ending the process, Xlib among them): a thread still
// joinable then would abort the process, so it is stopped first.
void stop_acceptor_at_exit() {
  if (g_acceptor.thread.joinable() && g_acceptor.thread.get_id() == std::this_thread::get_id())
    g_acceptor.thread.detach();
  else
    stop_acceptor();
}

// Only a connection that passed the owner check waits: another user's in the
// kernel's queue never make the client yield.
bool connection_waiting() { return !g_server.waiting.empty(); }

// Makes a waiting connection the client: the first (in the order they
// connected) whose request has arrived, else the one that has waited longest.
bool promote_waiting() {
  std::vector<Waiting>& w = g_server.waiting;
  if (w.empty()) return false;
  size_t pick = 0;
  for (size_t i = 0; i < w.size(); i++) {
    if (w[i].request) {
      pick = i;
      break;
    }
  }
  close_client();
  g_server.client_fd = w[pick].fd;
  // Each reply goes out as it is made: held back for the acknowledgement of
  // the one before, it would count as a reply the client has not taken.
  const int one = 1;
  setsockopt(g_server.client_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  g_server.since = w[pick].since;
  g_server.serial = g_server.serial + 1 ? g_server.serial + 1 : 1;
  w.erase(w.begin() + static_cast<std::ptrdiff_t>(pick));
  return true;
}

// A line of letters, digits and '_' only: a bare command name such as ping.
bool bare_word(const char* line) {
  for (const char* p = line; *p; ++p) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Runs the framed line; false when it held no request (blank, or the client
// was closed for it).
bool handle_line() {
  char* line = g_server.line;
  size_t n = static_cast<size_t>(g_server.fill);
  line[n] = 0;
  g_server.fill = 0;
  g_server.line_ready = false;
  if (g_server.line_too_long) {
    // Its id is past knowing; the client learns why before it is let go.
    g_server.line_too_long = false;
    say_line_too_long();
    qa_reply_error(0, "line too long");
    g_server.leaving = true;
    return true;
  }
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t')) line[--n] = 0;
  if (n == 0) return false;

  // A NUL byte is no part of a JSON text; cut there, the line would be
  // another request.
  const bool nul_byte = std::memchr(line, 0, n) != nullptr;
  if (nul_byte || !bare_word(line)) {
    if (nul_byte || !parsed(line).object) {
      // Not a peer of this protocol (an HTTP request line, garbage): stop
      // listening to it before any later line can run a command.
      say_closed("[cyc tcp] closed a client that sent a line that is not a JSON object",
                 "a client that sent a line that is not a JSON object");
      close_client();
      return false;
    }
  } else {
    g_parsed.line = line;
    g_parsed.object = false;
    g_parsed.nul = false;
    g_parsed.not_utf8 = false;
    g_parsed.fields.clear();
  }

  // An id that is not a 32-bit integer is unreadable: 0, never a wrapped value.
  int64_t id64 = 0;
  int32_t id = qa_get_int(line, "id", &id64) && id64 >= INT32_MIN && id64 <= INT32_MAX ? static_cast<int32_t>(id64) : 0;
  if (g_parsed.nul) {
    // Cut at the NUL, a name or a command word would be another one.
    qa_reply_error(id, "strings must not hold NUL (\\u0000)");
    return true;
  }
  if (g_parsed.not_utf8) {
    qa_reply_error(id, "strings must be UTF-8");
    return true;
  }
  char name[CYC_QA_NAME_CHARS + 1];
  if (!qa_get_string(line, "cmd", name, sizeof name)) {
    std::memcpy(name, line, n < size_t{CYC_QA_NAME_CHARS} ? n + 1 : size_t{CYC_QA_NAME_CHARS});
    name[CYC_QA_NAME_CHARS] = 0;
  }
  g_server.request_id = id;
  for (int32_t i = 0; i < g_command_count; i++) {
    if (std::strcmp(g_commands[i].name, name) == 0) {
      // Before its handler runs, so nothing of a refused request is done.
      const std::string wrong = wrong_field_type(g_commands[i], line);
      if (!wrong.empty()) {
        qa_reply_error(id, wrong.c_str());
        return true;
      }
      g_server.line_waits = false;
      g_server.serving = true;
      g_server.command = &g_commands[i];
      g_commands[i].handler(id, line);
      g_server.serving = false;
      g_server.command = nullptr;
      if (!g_server.line_waits) return true;
      // Kept whole for the next poll; it has not been served.
      g_server.fill = static_cast<int32_t>(n);
      g_server.line_ready = true;
      return false;
    }
  }
  qa_reply_error(id, "unknown command (try help)");
  return true;
}

// Frames the inbox into the line buffer up to the next LF: true when a line
// ended there (it waits in the buffer), false when the inbox ran out first.
// A byte past the line's room ends it too, as one too long to run: cut, it
// would be another request or none.
bool next_line() {
  while (g_server.inbox_pos < g_server.inbox.size()) {
    char c = g_server.inbox[g_server.inbox_pos++];
    if (c == '\n') {
      g_server.line_ready = true;
      return true;
    }
    if (g_server.fill >= CYC_QA_LINE_BYTES - 1) {
      g_server.line_too_long = g_server.line_ready = true;
      return true;
    }
    g_server.line[g_server.fill++] = c;
  }
  g_server.inbox.clear();
  g_server.inbox_pos = 0;
  return false;
}

bool line_blank() {
  if (g_server.line_too_long) return false;
  for (int32_t i = 0; i < g_server.fill; i++)
    if (!blank_byte(g_server.line[i])) return false;
  return true;
}

// Reads what the client sent into the (framed, so empty) inbox; false when
// nothing more is there now (or the client closed).
bool receive() {
  char chunk[RECV_CHUNK];
  for (;;) {
    ssize_t n = recv(g_server.client_fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      g_server.inbox.append(chunk, static_cast<size_t>(n));
      g_server.pass_read += static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      g_server.peer_closed = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) close_client();
    return false;
  }
}

// Closes the client after its replies, its FIN behind them (see end_sending).
void let_client_go(size_t limit) {
  if (g_server.client_fd >= 0) end_sending(g_server.client_fd, limit);
  close_client();
}

// Whether the game is held now (by the caller's word; false when it gave none).
bool game_held_now() { return g_server.still_held && g_server.still_held(); }

bool pass_spent() {
  return g_server.credit_ns <= 0 || g_server.pass_read >= static_cast<size_t>(CYC_QA_PASS_READ_BYTES);
}

// Whether the client has a whole request waiting: framed already, or among
// the bytes it sent, read (and framed) now as its turn would. One receive is
// always made, so a request that waits in the kernel counts even while time
// is owed; beyond it reading stops with the pass's time or bytes.
bool request_arrived() {
  bool first = true;
  for (;;) {
    if (g_server.line_ready && !line_blank()) return true;
    while (next_line()) {
      if (!line_blank()) return true;
      g_server.fill = 0;  // a blank line: nothing to run
      g_server.line_ready = false;
    }
    if (g_server.peer_closed || g_server.client_fd < 0 || (!first && pass_spent())) return false;
    first = false;
    const int64_t start = now_ns();
    const bool got = receive();
    charge(now_ns() - start);
    if (!got) return false;
  }
}

// One client's turn in a poll: its replies, then its requests while the poll's
// time and reading last, its queue has room and it awaits no deferred reply
// it could not take, then the rules that end a connection.
void serve_client() {
  flush_outbox();
  if (g_server.client_fd < 0) return;
  // Past its patience a deferred reply is no longer waited for: it is
  // answered with an error, and a late one goes nowhere.
  while (g_server.client_fd >= 0 && g_server.deferred > 0 &&
         now_ns() - g_server.deferred_since >= CYC_QA_DEFERRED_PATIENCE_MS * kNsPerMs) {
    g_server.deferred--;
    g_server.expired++;
    int32_t id = 0;
    for (const Held& slot : g_server.held) {
      if (slot.ready) continue;
      id = slot.id;
      break;
    }
    // Whoever owes it drops the work first: nothing it makes appears after
    // this answer.
    if (g_give_up) g_give_up(g_server.serial);
    const std::string reply = error_line(id, "no answer in time");
    fill_deferred(reply.data(), reply.size());
  }
  if (g_server.client_fd < 0) return;
  if (reading_too_slowly(now_ns())) {
    drop_slow_reader();
    return;
  }
  while (g_server.client_fd >= 0 && !g_server.stopped && !g_server.leaving && g_server.credit_ns > 0 &&
         g_server.deferred < CYC_QA_DEFERRED_WAIT && replies_waiting() < static_cast<size_t>(CYC_QA_REPLY_PAUSE_BYTES)) {
    const int64_t start = now_ns();
    if (g_server.line_ready || next_line()) {
      // A request that lets the held game go on (the menu closed) ends the
      // serving, at a poll as in a wait: the game's next frame comes before
      // the client's next request (which could hold it again).
      const bool held = game_held_now();
      if (handle_line()) g_server.since = now_ns();
      if (g_server.line_waits || (held && !game_held_now())) {
        charge(now_ns() - start);
        break;
      }
    } else if (g_server.peer_closed || pass_spent() || !receive()) {
      charge(now_ns() - start);
      break;
    }
    charge(now_ns() - start);
  }
  if (g_server.client_fd < 0) return;
  if (g_server.leaving) {
    if (outbox_waiting() == 0 && g_server.deferred == 0 && g_server.held.empty())
      let_client_go(CYC_QA_PASS_READ_BYTES);
    return;
  }
  const bool drained = !g_server.line_ready && g_server.inbox_pos >= g_server.inbox.size() &&
                       outbox_waiting() == 0 && g_server.deferred == 0;
  // Every reply taken and nothing left to run: a client that has closed its
  // sending side (or left) is done now, whether or not this turn had the
  // time to read its end.
  if (drained && !g_server.peer_closed && !g_server.stopped) {
    char next = 0;
    const ssize_t n = recv(g_server.client_fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    g_server.peer_closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
  if (g_server.peer_closed && drained) {
    close_client();
    return;
  }
  if (g_server.stopped) return;
  if (outbox_waiting() == 0 && g_server.deferred == 0 &&
      now_ns() - g_server.since >= CYC_QA_IDLE_YIELD_MS * kNsPerMs && connection_waiting() && !request_arrived()) {
    say_closed("[cyc tcp] closed an idle client: another client is waiting", "an idle client (another was waiting)");
    close_client();
  }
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

// Length of the UTF-8 sequence starting at p, a terminated text (1..4), or
// 0 when it is not a whole, well-formed sequence.
int utf8_sequence(const unsigned char* p) {
  uint32_t code = 0;
  const char* text = reinterpret_cast<const char*>(p);
  return static_cast<int>(cyc_utf8_take(text, strnlen(text, 4), &code));
}

// SIGPIPE, caught while the server listens: the write fails with EPIPE.
void on_broken_pipe(int) {}

}  // namespace

void qa_register_command(const char* name, const char* summary, CycQaHandler handler, const char* fields) {
  if (g_command_count >= CYC_QA_MAX_COMMANDS) {
    std::fprintf(stderr, "[cyc tcp] command table full: %s is not served\n", name);
    return;
  }
  g_commands[g_command_count++] = CycQaCommand{name, summary ? summary : "", handler, fields ? fields : ""};
}

bool qa_server_listen(int32_t port) {
  if (g_server.listen_fd >= 0 || port < 1 || port > 65535) {
    errno = g_server.listen_fd >= 0 ? EALREADY : EINVAL;
    return false;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connections are taken with a reset on close (SO_LINGER 0): a refused one
  // is dropped at once, leaving nothing in the kernel's tables.
  const linger reset{1, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, CYC_QA_LISTEN_BACKLOG) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  // A peer that goes away mid-write (a client, a FIFO's reader) is an EPIPE
  // error to handle, never a signal that ends the game; caught, not ignored,
  // so that the programs the game starts keep its default action. A catch
  // already in place (the run's), or an ignore it was started with, stays.
  struct sigaction pipe_action {};
  if (sigaction(SIGPIPE, nullptr, &pipe_action) == 0 && pipe_action.sa_handler == SIG_DFL) {
    pipe_action.sa_handler = on_broken_pipe;
    sigemptyset(&pipe_action.sa_mask);
    pipe_action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &pipe_action, nullptr);
  }
  g_server.listen_fd = fd;
  g_server.address = address;
  g_server.euid = geteuid();
  g_server.port = port;
  g_server.refusals = RefusalReport{};
  g_server.closes = kCloses;
  // Opened now, it is counted among the game's descriptors (a failure is
  // tried again, and said, at the first connection).
  open_lookup();
  g_server.credit_ns = 0;
  g_server.connection_cap = 0;
  g_server.stopped = false;
  bool have_help = false;
  for (int32_t i = 0; i < g_command_count; i++) have_help = have_help || std::strcmp(g_commands[i].name, "help") == 0;
  if (!have_help) qa_register_command("help", "list the commands", help_handler);
  return true;
}

bool qa_server_start_acceptor() {
  if (g_server.listen_fd < 0 || g_acceptor.thread.joinable()) return false;
  // Registered with the first thread: it then runs before whatever the
  // thread uses is taken down.
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(stop_acceptor_at_exit); });
  g_acceptor.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int error = errno;
  if (g_acceptor.wake_fd >= 0) {
    g_acceptor.stopping = false;
    g_acceptor.room = 0;  // until the first poll has counted the descriptors
    // The thread takes no signal: each goes to the threads that wait for one.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      g_acceptor.thread = std::thread(acceptor_main);
    } catch (const std::system_error& e) {
      error = e.code().value();
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (g_acceptor.thread.joinable()) return true;
    close(g_acceptor.wake_fd);
    g_acceptor.wake_fd = -1;
  }
  std::fprintf(stderr, "[cyc tcp] connections are taken between frames: no thread for them (%s)\n",
               std::strerror(error));
  return false;
}

void qa_server_poll(bool (*still_held)()) {
  if (g_server.listen_fd < 0) return;
  if (!g_acceptor.thread.joinable()) say_refusals_when_due(now_ns());
  cyc_trickle_flush(&g_server.closes, now_ns() / kNsPerMs, CYC_QA_REFUSAL_REPORT_MS);
  const int64_t grant = int64_t{g_server.game_held ? CYC_QA_DEBT_CAP_US + CYC_QA_POLL_BUDGET_US : CYC_QA_POLL_BUDGET_US} *
                        1000,
                cap = int64_t{CYC_QA_BUDGET_CAP_US} * 1000;
  g_server.credit_ns = g_server.credit_ns + grant > cap ? cap : g_server.credit_ns + grant;
  // Counted at the first poll, when the game has opened what it keeps open.
  if (g_server.connection_cap == 0) g_server.connection_cap = connection_cap();
  if (g_server.connection_cap < 0) return;
  if (g_server.stopped) {
    // Only the replies still owed go out.
    if (g_server.client_fd >= 0) serve_client();
    return;
  }
  admit_waiting();
  if (g_server.frame_first) {
    g_server.frame_first = false;
    return;
  }
  // A client that leaves makes room for the next in the same poll while time lasts.
  for (int32_t turns = 0; turns <= CYC_QA_MAX_WAITING; turns++) {
    if (g_server.client_fd < 0 && !promote_waiting()) return;
    g_server.pass_read = 0;
    g_server.still_held = still_held;
    serve_client();
    g_server.still_held = nullptr;
    if (g_server.client_fd >= 0 || g_server.credit_ns <= 0) return;
  }
}

void qa_server_game_held(bool held) { g_server.game_held = held; }

void qa_server_serve_for(int64_t ns, bool (*still_held)()) {
  if (g_server.listen_fd < 0 || !g_server.game_held || g_server.stopped) return;
  // The pass's deadline is real time, whatever clock the requests are charged on.
  const int64_t end = monotonic_ns() + ns;
  // Only the time the poll left: a costly request still waits for the next pass.
  while (g_server.client_fd >= 0 && g_server.credit_ns > 0 && !g_server.leaving) {
    const int64_t left = end - monotonic_ns();
    if (left <= 0) return;
    pollfd p{g_server.client_fd, POLLIN, 0};
    const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    const int ready = ppoll(&p, 1, &wait, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    // Nothing more taken (its reading is over for this pass, or its requests
    // wait for their replies): the rest waits for the next poll.
    const size_t read_before = g_server.pass_read;
    g_server.still_held = still_held;
    serve_client();
    g_server.still_held = nullptr;
    if (g_server.pass_read == read_before) return;
    // A request that lets the game go on (the menu closed): the game's next
    // frame goes before the client's next request.
    if (still_held && !still_held()) {
      g_server.frame_first = true;
      return;
    }
  }
}

void qa_server_close() {
  // What the kernel takes of the replies owed (a quit's among them) goes out;
  // requests it holds unread are taken first, as a close with unread bytes
  // resets the connection and may lose the replies on their way.
  stop_acceptor();
  flush_outbox();
  let_client_go(64 * RECV_CHUNK);
  for (const Waiting& w : g_server.waiting) close(w.fd);
  g_server.waiting.clear();
  if (g_server.listen_fd >= 0) close(g_server.listen_fd);
  g_server.listen_fd = -1;
  if (g_server.diag_fd >= 0) close(g_server.diag_fd);
  g_server.diag_fd = -1;
  say_refusals(now_ns());
  cyc_trickle_flush(&g_server.closes, now_ns() / kNsPerMs, CYC_QA_REFUSAL_REPORT_MS, true);
  g_server.port = 0;
}

int32_t qa_server_port() { return g_server.listen_fd >= 0 ? g_server.port : 0; }

uint32_t qa_client_serial() { return g_server.client_fd >= 0 ? g_server.serial : 0; }

uint32_t qa_serving_client() { return g_server.serving ? qa_client_serial() : 0; }

void qa_reply_ok(int32_t id, const char* payload) {
  if (g_server.client_fd >= 0) send_ok(id, payload);
}

void qa_reply_error(int32_t id, const char* message) {
  if (g_server.client_fd >= 0) send_error(id, message);
}

uint32_t qa_defer_reply() {
  if (g_server.client_fd < 0) return 0;
  if (g_server.deferred++ == 0) g_server.deferred_since = now_ns();
  g_server.held.push_back(Held{g_server.request_id, false, {}});
  return g_server.serial;
}

void qa_stop_serving() { g_server.stopped = true; }

void qa_request_waits() {
  if (g_server.client_fd >= 0) g_server.line_waits = true;
}

namespace {

// The deferred reply's connection, when it is still the client; the reply
// is then no longer awaited.
bool deferred_to_client(uint32_t serial) {
  if (serial == 0 || g_server.client_fd < 0 || serial != g_server.serial) return false;
  // Answers come back in the order they were asked: the first late ones are
  // those already answered for, never a later request's.
  if (g_server.expired > 0) {
    g_server.expired--;
    return false;
  }
  if (g_server.deferred == 0) return false;
  g_server.deferred--;
  g_server.since = g_server.deferred_since = now_ns();
  return true;
}

}  // namespace

void qa_reply_deferred_ok(uint32_t serial, int32_t id, const char* payload) {
  if (!deferred_to_client(serial)) return;
  const std::string reply = ok_line(id, payload);
  fill_deferred(reply.data(), reply.size());
}

void qa_reply_deferred_error(uint32_t serial, int32_t id, const char* message) {
  if (!deferred_to_client(serial)) return;
  const std::string reply = error_line(id, message);
  fill_deferred(reply.data(), reply.size());
}

void qa_on_give_up(void (*give_up)(uint32_t serial)) { g_give_up = give_up; }

void qa_charge(uint32_t serial, int64_t ns) {
  if (serial != 0 && g_server.client_fd >= 0 && serial == g_server.serial) charge(ns);
}

bool qa_find_field(const char* line, const char* name) { return member(line, name) != nullptr; }

bool qa_get_string(const char* line, const char* name, char* buffer, size_t capacity) {
  note_read(name, "string");
  if (capacity == 0) return false;
  const Field* f = member(line, name);
  if (!f || f->kind != Kind::string) return false;
  copy_cut(f->text, buffer, capacity);
  return true;
}

CycQaIntField qa_read_int(const char* line, const char* name, int64_t* out) {
  note_read(name, "integer");
  const Field* f = member(line, name);
  if (!f) return CYC_QA_INT_ABSENT;
  int64_t value = 0;
  bool exact = false;
  switch (f->kind) {
    case Kind::integer:
      value = f->integer;
      exact = true;
      break;
    case Kind::unsigned_integer:
      exact = f->unsigned_integer <= static_cast<uint64_t>(INT64_MAX);
      value = exact ? static_cast<int64_t>(f->unsigned_integer) : 0;
      break;
    case Kind::number_text: exact = exact_integer_literal(f->text, &value); break;
    case Kind::string: exact = exact_integer_string(f->text, &value); break;
    default: break;
  }
  if (!exact) return CYC_QA_INT_BAD;
  *out = value;
  return CYC_QA_INT_READ;
}

bool qa_get_int(const char* line, const char* name, int64_t* out) {
  return qa_read_int(line, name, out) == CYC_QA_INT_READ;
}

// The value's text decides: one starting with true or the digit 1 is true,
// with false or the digit 0 false (1.0 and 10 are true, 0.5 false); anything
// else (a string, null, -1, 2) is no boolean.
CycQaIntField qa_read_bool(const char* line, const char* name, uint8_t* out) {
  note_read(name, "boolean");
  const Field* f = member(line, name);
  if (!f) return CYC_QA_INT_ABSENT;
  if (!takes("boolean", *f)) return CYC_QA_INT_BAD;
  if (f->kind == Kind::boolean) *out = f->boolean ? 1 : 0;
  else *out = (f->kind == Kind::integer ? std::to_string(f->integer)[0]
               : f->kind == Kind::unsigned_integer ? std::to_string(f->unsigned_integer)[0]
                                                    : f->text[0]) == '1';
  return CYC_QA_INT_READ;
}

bool qa_get_bool(const char* line, const char* name, uint8_t* out) {
  return qa_read_bool(line, name, out) == CYC_QA_INT_READ;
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

std::string json_escaped(const char* text) {
  // Each byte takes at most six.
  std::string buffer(6 * std::strlen(text) + 8, '\0');
  json_escape(text, buffer.data(), buffer.size());
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

int32_t qa_command_count() { return g_command_count; }
const CycQaCommand* qa_command_at(int32_t index) {
  return index >= 0 && index < g_command_count ? &g_commands[index] : nullptr;
}
void qa_reset_commands_for_tests() {
  g_command_count = 0;
  g_give_up = nullptr;
}
std::string qa_take_undeclared_read_for_tests() {
  std::string read;
  read.swap(g_undeclared_read);
  return read;
}
void qa_server_set_clock_for_tests(int64_t (*clock_ns)()) { g_clock_for_tests = clock_ns; }
