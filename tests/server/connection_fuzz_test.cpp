// A connection-sequence fuzz of the command server. Simulated clients
// connect, send whole, pipelined, partial, over-long and newline-less
// requests (and lines that are no JSON, NULs, huge numbers), read their
// replies or never do, and leave in random orders at random times, some all
// at once, some with a reset; the server is polled between their steps as the
// window polls it, on a clock that jumps, with deferred replies answered a few
// steps later as a present would. What must hold: no fault (the sanitizer
// build runs it), every reply a client reads is one JSON line answering one of
// its own requests in the order it asked (deferred ones in theirs), a client
// that sent whole requests and reads is never closed before its answers, and
// such a client is answered within a bounded time.
//
// CYC_SERVER_FUZZ_SECONDS sets how long it runs (default 3 seconds of real
// time, and at least 300 steps); CYC_SERVER_FUZZ_SEED replays one run (the
// seed is printed).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/command_server.h"
#include "loopback_client.h"

namespace {

constexpr int64_t kMs = 1000000;
int64_t g_fuzz_clock = 0;
int64_t fuzz_clock() { return g_fuzz_clock; }

std::mt19937_64 g_rng;
int64_t uniform(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(g_rng); }
bool chance(int percent) { return uniform(1, 100) <= percent; }

// Deferred requests, answered in the order they were asked, a few steps later.
struct Deferred {
  uint32_t serial;
  int32_t id;
  int due_step;
};
std::deque<Deferred> g_deferred;
int g_step = 0;

void fuzz_plain(int32_t id, char*) { qa_reply_ok(id, nullptr); }
void fuzz_big(int32_t id, char*) { qa_reply_ok(id, ("\"blob\":\"" + std::string(40000, 'b') + "\"").c_str()); }
void fuzz_bad(int32_t id, char*) { qa_reply_error(id, "refused \"as asked\""); }
void fuzz_costly(int32_t id, char*) {
  g_fuzz_clock += uniform(1, 40) * kMs;
  qa_reply_ok(id, nullptr);
}
void fuzz_number(int32_t id, char* line) {
  int64_t n = 0;
  if (qa_read_int(line, "n", &n) == CYC_QA_INT_BAD) qa_reply_error(id, "n is no whole number");
  else qa_reply_ok(id, nullptr);
}
void fuzz_later(int32_t id, char*) { g_deferred.push_back(Deferred{qa_defer_reply(), id, g_step + static_cast<int>(uniform(0, 3))}); }

enum Kind {
  kPatient,      // whole requests, a few at a time, reads everything
  kHalfCloser,   // whole requests, then closes its sending side and reads the rest
  kPartial,      // part of a line, then maybe the rest, maybe leaves
  kStreamer,     // bytes with no line end (answered "line too long" past the length)
  kOverLong,     // a line past the protocol's length (answered, then the server closes it)
  kJunk,         // a line that is no JSON object (the server closes it)
  kIdle,         // connects and sends nothing
  kNonReader,    // asks for large replies and never reads
  kKindCount
};

struct Sim {
  int fd = -1;
  Kind kind = kPatient;
  int number = 0;
  int32_t next_seq = 0;
  std::string out;     // bytes not yet handed to the kernel
  size_t out_base = 0; // stream offset of out's first byte
  std::deque<std::pair<size_t, int32_t>> lines;  // stream offset of each request's LF, and its id
  std::deque<int32_t> expected;                  // ordinary requests sent whole, in order
  std::deque<int32_t> expected_deferred;         // deferred ones, in order
  std::deque<int32_t> order;                     // all of them: the order the replies come in
  std::string in;
  int requests_left = 0;
  int64_t leave_at = 0;
  int64_t unanswered_since = -1;  // when its oldest whole request was sent
  bool half_closed = false;
  bool closing_line = false;  // it sent a line the server closes it for
  bool too_long_owed = false; // the answer to its over-long line has not come
  bool gone = false;
};

struct Totals {
  uint64_t steps = 0, connections = 0, requests = 0, replies = 0, closed_by_server = 0;
};

class ConnectionFuzz {
 public:
  explicit ConnectionFuzz(int32_t port) : port_(port) {}

  // False at the first broken rule (the failure is reported).
  bool step() {
    g_step++;
    totals_.steps++;
    if (sims_.size() < 12 && chance(15)) spawn();
    // Now and then a burst of connections that wait and send nothing.
    if (sims_.size() < 24 && chance(2))
      for (int64_t i = uniform(2, 12); i > 0; i--) spawn(kIdle);
    // Now and then several that wait leave together.
    if (chance(2)) {
      for (auto& s : sims_)
        if (s->kind == kIdle || s->kind == kPartial) s->leave_at = g_fuzz_clock;
    }
    for (auto& s : sims_) act(*s);
    answer_deferred();
    qa_server_poll();
    for (auto& s : sims_)
      if (!take_replies(*s)) return false;
    for (auto& s : sims_)
      if (!check_patience(*s)) return false;
    sims_.erase(std::remove_if(sims_.begin(), sims_.end(), [](const auto& s) { return s->gone; }), sims_.end());
    // The clock: mostly a frame's worth, now and then a long stall.
    g_fuzz_clock += chance(3) ? uniform(500, 2000) * kMs : uniform(0, 30) * kMs;
    return true;
  }

  void finish() {
    for (auto& s : sims_) leave(*s, false);
    sims_.clear();
    for (int i = 0; i < 10; i++) qa_server_poll();
    g_deferred.clear();
  }

  const Totals& totals() const { return totals_; }

 private:
  void spawn(Kind kind = kKindCount) {
    auto s = std::make_unique<Sim>();
    // Half of them keep to the protocol; the rest each misbehave their way.
    s->kind = kind != kKindCount ? kind
              : chance(50)       ? (chance(70) ? kPatient : kHalfCloser)
                                 : static_cast<Kind>(uniform(kPartial, kKindCount - 1));
    s->number = static_cast<int>(totals_.connections % 20000);
    s->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (s->kind == kNonReader) {
      int small = 4096;
      setsockopt(s->fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    connect(s->fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    s->requests_left = static_cast<int>(uniform(1, 12));
    s->leave_at = g_fuzz_clock + uniform(0, 4000) * kMs;
    totals_.connections++;
    sims_.push_back(std::move(s));
  }

  int32_t new_id(Sim& s) { return static_cast<int32_t>(s.number * 100000 + s.next_seq++ % 100000); }

  // Queues one request line; deferred tells whether its answer comes later.
  void request(Sim& s, const std::string& fields, bool deferred = false, const std::string& padding = "") {
    const int32_t id = new_id(s);
    const std::string line = "{\"id\":" + std::to_string(id) + (fields.empty() ? "" : ",") + fields + "}" + padding + "\n";
    s.out += line;
    s.lines.emplace_back(s.out_base + s.out.size() - 1, deferred ? -id - 1 : id);
    totals_.requests++;
  }

  void some_requests(Sim& s) {
    const int count = static_cast<int>(uniform(1, 4));
    for (int i = 0; i < count && s.requests_left > 0; i++, s.requests_left--) {
      switch (uniform(0, 9)) {
        case 0: request(s, R"("cmd":"big")"); break;
        case 1: request(s, R"("cmd":"bad")"); break;
        case 2: request(s, R"("cmd":"costly")"); break;
        case 3: request(s, R"("cmd":"later")", true); break;
        case 4: request(s, R"("cmd":"number","n":1e400)"); break;
        case 5: request(s, R"("cmd":"number","n":)" + std::string(static_cast<size_t>(uniform(1, 5000)), '9')); break;
        case 6: request(s, R"("cmd":"plain","path":"a\u0000b")"); break;
        case 7: request(s, R"("cmd":"nothing")"); break;
        default: request(s, R"("cmd":"plain")"); break;
      }
    }
  }

  void act(Sim& s) {
    if (s.gone) return;
    if (g_fuzz_clock >= s.leave_at && s.kind != kPatient && s.kind != kHalfCloser) {
      leave(s, chance(30));
      return;
    }
    switch (s.kind) {
      case kPatient:
      case kHalfCloser:
        if (s.expected.empty() && s.expected_deferred.empty() && s.lines.empty() && s.out.empty()) {
          if (s.requests_left > 0 && !s.half_closed) some_requests(s);
          else if (s.kind == kHalfCloser && !s.half_closed) {
            shutdown(s.fd, SHUT_WR);
            s.half_closed = true;
          } else if (s.kind == kPatient) {
            leave(s, chance(20));
            return;
          }
        }
        break;
      case kPartial:
        if (s.out.empty() && chance(30)) {
          const std::string whole = R"({"cmd":"plain","id":)" + std::to_string(new_id(s)) + "}";
          s.out += whole.substr(0, static_cast<size_t>(uniform(1, static_cast<int64_t>(whole.size()) - 1)));
        }
        break;
      case kStreamer:
        if (s.out.size() < 65536) s.out += std::string(static_cast<size_t>(uniform(1, 32768)), chance(50) ? 'x' : ' ');
        break;
      case kOverLong:
        if (s.out.empty() && !s.closing_line) {
          if (chance(50)) request(s, R"("cmd":"plain")");
          // Blank padding or not, cut it would be another line: answered
          // "line too long" (id 0) after the requests before it, then closed.
          const size_t pad = static_cast<size_t>(uniform(8200, 40000));
          s.out += chance(50) ? R"({"cmd":"plain","id":1})" + std::string(pad, ' ') + "\n"
                              : R"({"cmd":"plain","pad":")" + std::string(pad, 'p') + (chance(50) ? "\"}\n" : "");
          s.closing_line = s.too_long_owed = true;
        }
        break;
      case kJunk:
        if (s.out.empty() && !s.closing_line) {
          if (chance(50)) request(s, R"("cmd":"plain")");
          s.out += chance(50) ? "GET / HTTP/1.1\r\n" : std::string("{\"cmd\":\"plain\"}\0x\n", 18);
          s.closing_line = true;
        }
        break;
      case kIdle: break;
      case kNonReader:
        if (s.out.size() < 4096) request(s, R"("cmd":"big")");
        break;
      default: break;
    }
    flush(s);
  }

  void flush(Sim& s) {
    while (!s.out.empty()) {
      const ssize_t n = send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      s.out.erase(0, static_cast<size_t>(n));
      s.out_base += static_cast<size_t>(n);
    }
    // Requests whose line has gone out whole are now the server's to answer.
    while (!s.lines.empty() && s.lines.front().first < s.out_base) {
      const int32_t id = s.lines.front().second;
      if (id < 0) s.expected_deferred.push_back(-id - 1);
      else s.expected.push_back(id);
      s.order.push_back(id < 0 ? -id - 1 : id);
      if (s.unanswered_since < 0) s.unanswered_since = g_fuzz_clock;
      s.lines.pop_front();
    }
  }

  void leave(Sim& s, bool reset) {
    if (s.gone) return;
    if (reset) {
      linger abort{1, 0};
      setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(s.fd);
    s.gone = true;
  }

  bool fail(const Sim& s, const std::string& what) {
    ADD_FAILURE() << "client " << s.number << " (kind " << s.kind << "): " << what;
    return false;
  }

  bool take_replies(Sim& s) {
    if (s.gone || s.kind == kNonReader) return true;
    char buf[65536];
    for (;;) {
      const ssize_t n = recv(s.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        s.in.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        totals_.closed_by_server++;
        // Only a client that kept to the protocol must have had every answer.
        const bool owed = (s.kind == kPatient || s.kind == kHalfCloser) &&
                          (!s.expected.empty() || !s.expected_deferred.empty());
        if (owed && !check_lines(s)) return false;
        if (owed && (!s.expected.empty() || !s.expected_deferred.empty()))
          return fail(s, "closed with " + std::to_string(s.expected.size() + s.expected_deferred.size()) +
                             " requests unanswered");
        if (!check_lines(s)) return false;
        close(s.fd);
        s.gone = true;
        return true;
      }
      break;
    }
    return check_lines(s);
  }

  bool check_lines(Sim& s) {
    for (size_t lf; (lf = s.in.find('\n')) != std::string::npos;) {
      const std::string line = s.in.substr(0, lf);
      s.in.erase(0, lf + 1);
      const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_object() || !j.contains("id") || !j["id"].is_number_integer() || !j.contains("ok"))
        return fail(s, "not a reply: " + line.substr(0, 200));
      const int32_t id = j["id"].get<int32_t>();
      totals_.replies++;
      // A stream without a line end passes the length too.
      if ((s.too_long_owed || s.kind == kStreamer) && s.order.empty() && line == R"({"id":0,"ok":false,"err":"line too long"})") {
        s.too_long_owed = false;
        continue;
      }
      if (s.order.empty() || s.order.front() != id)
        return fail(s, "a reply out of request order: " + line.substr(0, 200));
      s.order.pop_front();
      if (!s.expected_deferred.empty() && s.expected_deferred.front() == id) {
        s.expected_deferred.pop_front();
      } else if (!s.expected.empty() && s.expected.front() == id) {
        s.expected.pop_front();
      } else {
        return fail(s, "a reply it did not ask for (or out of order): " + line.substr(0, 200));
      }
      s.unanswered_since = s.expected.empty() && s.expected_deferred.empty() ? -1 : g_fuzz_clock;
    }
    return true;
  }

  // A client that keeps to the protocol is answered within a bound: every
  // other client's turn is bounded (the idle rule, the drop rules, a
  // well-behaved one's few requests).
  bool check_patience(const Sim& s) {
    if (s.gone || (s.kind != kPatient && s.kind != kHalfCloser) || s.unanswered_since < 0) return true;
    if (g_fuzz_clock - s.unanswered_since > 120000 * kMs) return fail(s, "unanswered for two minutes of the clock");
    return true;
  }

  void answer_deferred() {
    while (!g_deferred.empty() && g_deferred.front().due_step <= g_step) {
      const Deferred d = g_deferred.front();
      g_deferred.pop_front();
      qa_charge(d.serial, uniform(0, 5) * kMs);
      if (chance(90)) qa_reply_deferred_ok(d.serial, d.id, "\"shot\":true");
      else qa_reply_deferred_error(d.serial, d.id, "no picture");
    }
  }

  int32_t port_;
  std::vector<std::unique_ptr<Sim>> sims_;
  Totals totals_;
};

TEST(ConnectionFuzz, NoClientOrderBreaksTheServer) {
  const char* seconds_text = std::getenv("CYC_SERVER_FUZZ_SECONDS");
  const double seconds = seconds_text && *seconds_text ? std::atof(seconds_text) : 3.0;
  const char* seed_text = std::getenv("CYC_SERVER_FUZZ_SEED");
  const uint64_t seed = seed_text && *seed_text ? std::strtoull(seed_text, nullptr, 10)
                                                : static_cast<uint64_t>(std::random_device{}());
  std::printf("connection fuzz: seed %llu (CYC_SERVER_FUZZ_SEED), %.0f s\n", static_cast<unsigned long long>(seed),
              seconds);
  g_rng.seed(seed);
  qa_reset_commands_for_tests();
  qa_register_command("plain", nullptr, fuzz_plain);
  qa_register_command("big", nullptr, fuzz_big);
  qa_register_command("bad", nullptr, fuzz_bad);
  qa_register_command("costly", nullptr, fuzz_costly);
  qa_register_command("number", nullptr, fuzz_number);
  qa_register_command("later", nullptr, fuzz_later);
  g_fuzz_clock = 1000 * 1000 * kMs;
  qa_server_set_clock_for_tests(fuzz_clock);
  const int32_t port = listen_on_free_port();
  ASSERT_NE(port, 0);
  // The server's complaints about the clients go to stderr as usual: a
  // sanitizer's report must stay in sight.
  ConnectionFuzz fuzz(port);
  // The time asked for, and on a loaded machine (where a step can take long)
  // at least a few hundred steps with replies to check, within five minutes.
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  const auto limit = start + std::chrono::minutes(5);
  const auto going = [&] {
    const auto now = std::chrono::steady_clock::now();
    return now < end || ((fuzz.totals().steps < 300 || fuzz.totals().replies == 0) && now < limit);
  };
  bool held = true;
  while (held && going()) held = fuzz.step();
  fuzz.finish();
  close_server();
  qa_server_set_clock_for_tests(nullptr);
  qa_reset_commands_for_tests();
  const Totals& t = fuzz.totals();
  std::printf("connection fuzz: %llu steps, %llu connections, %llu requests, %llu replies checked, %llu closed by "
              "the server (seed %llu)\n",
              static_cast<unsigned long long>(t.steps), static_cast<unsigned long long>(t.connections),
              static_cast<unsigned long long>(t.requests),
              static_cast<unsigned long long>(t.replies), static_cast<unsigned long long>(t.closed_by_server),
              static_cast<unsigned long long>(seed));
  EXPECT_TRUE(held) << "seed " << seed;
  EXPECT_GT(t.replies, 0u);
}

}  // namespace
