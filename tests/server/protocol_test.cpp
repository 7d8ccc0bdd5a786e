// The command server's transport, framing, replies and field readers, over a
// real loopback socket in the same process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <linux/netlink.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include "frontend/command_server.h"
#include "loopback_client.h"
#include "support/readme_text.h"
#include "support/process_state_guard.h"

namespace {

std::string g_last_line;

void echo_handler(int32_t id, char* line) {
  g_last_line = line;
  qa_reply_ok(id, "\"echo\":1");
}
void plain_handler(int32_t id, char* line) { qa_reply_ok(id, nullptr); }
void quote_error_handler(int32_t id, char* line) { qa_reply_error(id, "bad \"thing\"\\ here\nnext"); }
int g_big_calls = 0;
int g_slow_calls = 0;
void big_handler(int32_t id, char* line) {
  g_big_calls++;
  qa_reply_ok(id, ("\"blob\":\"" + std::string(60000, 'x') + "\"").c_str());
}
void huge_handler(int32_t id, char* line) {
  qa_reply_ok(id, ("\"blob\":\"" + std::string(CYC_QA_REPLY_LIMIT_BYTES, 'x') + "\"").c_str());
}
// Costs 30 ms of main-thread time, as a large screenshot might.
void slow_handler(int32_t id, char* line) {
  g_slow_calls++;
  usleep(30000);
  qa_reply_ok(id, nullptr);
}

// The server's clock in the tests that set it: time passes only when they say.
int64_t g_clock_ns = 0;
int64_t test_clock() { return g_clock_ns; }
// Costs g_cost_ns of that clock.
int64_t g_cost_ns = 0;
int g_costly_calls = 0;
void costly_handler(int32_t id, char* line) {
  g_costly_calls++;
  g_clock_ns += g_cost_ns;
  qa_reply_ok(id, nullptr);
}

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    qa_reset_commands_for_tests();
    qa_register_command("ping", "liveness", echo_handler);
    qa_register_command("plain", nullptr, plain_handler);
    qa_register_command("oops", "fails", quote_error_handler);
    qa_register_command("big", "a large reply", big_handler);
    qa_register_command("huge", nullptr, huge_handler);
    qa_register_command("slow", nullptr, slow_handler);
    qa_register_command("costly", nullptr, costly_handler);
    port_ = listen_on_free_port();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    close_server();
    qa_reset_commands_for_tests();
  }
  int32_t port_ = 0;
};

TEST_F(Server, RepliesCarryTheIdAndThePayload) {
  LoopbackClient c(port_);
  ASSERT_TRUE(c.connected());
  struct Case {
    const char* request;
    const char* reply;
  } cases[] = {
      {R"({"cmd":"ping","id":7})", R"({"id":7,"ok":true,"echo":1})"},
      {"ping", R"({"id":0,"ok":true,"echo":1})"},
      // Any single bare word is a command name; the client stays.
      {"xyzzy", R"~({"id":0,"ok":false,"err":"unknown command (try help)"})~"},
      {R"({"cmd":"plain","id":-5})", R"({"id":-5,"ok":true})"},
      {R"({"cmd":"ping","id":"12"})", R"({"id":12,"ok":true,"echo":1})"},
      {R"({"cmd":"ping","id":"0x10"})", R"({"id":16,"ok":true,"echo":1})"},
      {R"({"cmd":"ping","id":true})", R"({"id":0,"ok":true,"echo":1})"},
      {R"({"cmd":"nothing","id":3})", R"~({"id":3,"ok":false,"err":"unknown command (try help)"})~"},
      {R"({"cmd":"Ping","id":4})", R"~({"id":4,"ok":false,"err":"unknown command (try help)"})~"},
      {R"({"id":9})", R"~({"id":9,"ok":false,"err":"unknown command (try help)"})~"},
      {R"({"cmd":"oops","id":1})", R"({"id":1,"ok":false,"err":"bad \"thing\"\\ here\nnext"})"},
      {"{\"cmd\":\"ping\",\"id\":8}\r  \t", R"({"id":8,"ok":true,"echo":1})"},
  };
  for (const Case& k : cases) EXPECT_EQ(c.request(k.request), k.reply) << k.request;
}

TEST_F(Server, BlankLinesAnswerNothing) {
  LoopbackClient c(port_);
  c.send_raw("   \r\n\n\t\n");
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":2})"), R"({"id":2,"ok":true,"echo":1})");
}

TEST_F(Server, FramingAcrossSegments) {
  LoopbackClient c(port_);
  // Two requests in one segment: both answered, in order, by one poll.
  c.send_raw("{\"cmd\":\"ping\",\"id\":1}\n{\"cmd\":\"plain\",\"id\":2}\n");
  usleep(20000);
  qa_server_poll();
  EXPECT_EQ(c.read_line(), R"({"id":1,"ok":true,"echo":1})");
  EXPECT_EQ(c.read_line(), R"({"id":2,"ok":true})");
  // One request split over segments: answered when its LF arrives.
  c.send_raw("{\"cmd\":\"pi");
  for (int i = 0; i < 5; i++) qa_server_poll();
  c.send_raw("ng\",\"id\":3}");
  for (int i = 0; i < 5; i++) qa_server_poll();
  EXPECT_EQ(c.unread(), "");
  EXPECT_EQ(c.request(""), R"({"id":3,"ok":true,"echo":1})");
}

TEST_F(Server, HelpListsEveryRowInTableOrderWithItselfLast) {
  LoopbackClient c(port_);
  EXPECT_EQ(c.request(R"({"cmd":"help","id":1})"),
            R"({"id":1,"ok":true,"commands":[{"name":"ping","summary":"liveness"},{"name":"plain","summary":""},)"
            R"({"name":"oops","summary":"fails"},{"name":"big","summary":"a large reply"},)"
            R"({"name":"huge","summary":""},{"name":"slow","summary":""},{"name":"costly","summary":""},)"
            R"({"name":"help","summary":"list the commands"}]})");
}

TEST_F(Server, LinesThatAreNotJsonObjectsCloseTheClientBeforeAnyCommandRuns) {
  const char* lines[] = {
      "POST / HTTP/1.1",
      "GET /?cmd=ping HTTP/1.1",
      "[\"ping\"]",
      "\"ping\"",
      "{\"cmd\":\"ping\"",
      "ping now",
  };
  for (const char* line : lines) {
    LoopbackClient c(port_);
    g_last_line.clear();
    c.send_raw(std::string(line) + "\r\n{\"cmd\":\"ping\",\"id\":5}\n");
    EXPECT_TRUE(c.closed_by_server()) << line;
    EXPECT_EQ(c.unread(), "") << line;
    EXPECT_EQ(g_last_line, "") << line;
  }
  // A well-behaved client is served afterwards.
  LoopbackClient c(port_);
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":6})"), R"({"id":6,"ok":true,"echo":1})");
}

TEST_F(Server, ASecondClientWaitsUntilTheFirstLeaves) {
  auto first = std::make_unique<LoopbackClient>(port_);
  EXPECT_EQ(first->request(R"({"cmd":"ping","id":1})"), R"({"id":1,"ok":true,"echo":1})");
  LoopbackClient second(port_);
  second.send_raw("{\"cmd\":\"ping\",\"id\":2}\n");
  for (int i = 0; i < 10; i++) qa_server_poll();
  first.reset();
  EXPECT_EQ(second.read_line(), R"({"id":2,"ok":true,"echo":1})");
}

// A raw client socket with a small receive buffer (so that the kernel soon
// stops taking replies for it), connected to the server.
int connect_small_reader(int32_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True once the server has closed fd's connection (replies may still be unread).
bool hung_up(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

TEST_F(Server, AClientThatNeverReadsStopsBeingServedAndIsDroppedForItsRate) {
  int fd = connect_small_reader(port_);
  ASSERT_GE(fd, 0);
  std::string burst;
  for (int i = 0; i < 200; i++) burst += "{\"cmd\":\"big\"}\n";
  send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
  testing::internal::CaptureStderr();
  // While its replies wait, its requests are not read: the handler stops
  // running long before all 200 are answered, and polls go on meanwhile.
  g_big_calls = 0;
  const auto start = std::chrono::steady_clock::now();
  int polls = 0;
  while (!hung_up(fd) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    qa_server_poll();
    polls++;
    usleep(5000);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(hung_up(fd));
  EXPECT_LT(g_big_calls, 200);
  EXPECT_GT(polls, 100);  // the rate window runs over many polls; none waited for the client
  EXPECT_NE(err.find("[cyc tcp] client is not reading its replies; dropped it"), std::string::npos) << err;
  LoopbackClient next(port_);
  EXPECT_EQ(next.request(R"({"cmd":"ping","id":9})"), R"({"id":9,"ok":true,"echo":1})");
  close(fd);
}

TEST_F(Server, AReplyThatWouldOverfillTheQueueDropsTheClient) {
  int fd = connect_small_reader(port_);
  ASSERT_GE(fd, 0);
  // One reply longer than the queue may hold can never be delivered.
  const std::string requests = "{\"cmd\":\"huge\"}\n";
  send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 50 && !hung_up(fd); i++) {
    qa_server_poll();
    usleep(2000);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(hung_up(fd));
  EXPECT_NE(err.find("not reading its replies"), std::string::npos) << err;
  close(fd);
}

TEST_F(Server, AFloodOfCheapRequestsIsAnsweredInOrderOverSeveralPolls) {
  LoopbackClient c(port_);
  std::string burst;
  for (int i = 0; i < 3000; i++) burst += "{\"cmd\":\"plain\",\"id\":" + std::to_string(i) + "}\n";
  c.send_raw(burst);
  for (int i = 0; i < 3000; i++) ASSERT_EQ(c.read_line(), "{\"id\":" + std::to_string(i) + ",\"ok\":true}") << i;
}

TEST_F(Server, AnIdleClientYieldsOnlyWhenAnotherIsWaiting) {
  LoopbackClient idle(port_);
  EXPECT_EQ(idle.request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
  // Alone, it keeps the connection however long it waits.
  const auto alone = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - alone < std::chrono::milliseconds(CYC_QA_IDLE_YIELD_MS + 300)) {
    qa_server_poll();
    usleep(5000);
  }
  EXPECT_FALSE(hung_up(idle.fd()));
  EXPECT_EQ(idle.request(R"({"cmd":"plain","id":2})"), R"({"id":2,"ok":true})");
  // With a second client waiting, it is closed once idle for the stated time.
  LoopbackClient second(port_);
  second.send_raw("{\"cmd\":\"plain\",\"id\":3}\n");
  testing::internal::CaptureStderr();
  std::string reply;
  const auto start = std::chrono::steady_clock::now();
  while (reply.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) reply = second.read_line();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply, R"({"id":3,"ok":true})");
  EXPECT_TRUE(hung_up(idle.fd()));
  EXPECT_NE(err.find("[cyc tcp] closed an idle client: another client is waiting"), std::string::npos) << err;
}

// Waiting connections that leave in any order, also while the served one
// leaves: the rest are still served (the list of waiting ones is never used
// past its end).
TEST_F(Server, ConnectionsThatLeaveTogetherLeaveTheRestServed) {
  for (const int waiting : {2, 20, 127}) {
    SCOPED_TRACE(waiting);
    auto served = std::make_unique<LoopbackClient>(port_);
    ASSERT_EQ(served->request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
    std::vector<std::unique_ptr<LoopbackClient>> queue;
    for (int i = 0; i < waiting; i++) queue.push_back(std::make_unique<LoopbackClient>(port_));
    for (int i = 0; i < 5; i++) qa_server_poll();
    // All but the last leave, then the served one, while the last has sent nothing.
    queue.erase(queue.begin(), queue.end() - 1);
    served.reset();
    usleep(2000);
    for (int i = 0; i < 5; i++) qa_server_poll();
    EXPECT_EQ(queue.back()->request(R"({"cmd":"plain","id":2})"), R"({"id":2,"ok":true})");
  }
}

// A NUL in a string is refused, never cut to what comes before it; a NUL
// byte in the line is no JSON at all.
TEST_F(Server, ANulInAStringIsRefusedAndANulByteClosesTheClient) {
  LoopbackClient c(port_);
  const std::string refused = R"~("ok":false,"err":"strings must not hold NUL (\\u0000)"})~";
  g_last_line.clear();
  EXPECT_EQ(c.request(R"({"cmd":"ping\u0000quit","id":4})"), "{\"id\":4," + refused);
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":5,"path":"nul.png\u0000../../x"})"), "{\"id\":5," + refused);
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":6,"n":{"k\u0000":1}})"), "{\"id\":6," + refused);
  EXPECT_EQ(g_last_line, "");
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":7,"path":"a\u0001b"})"), R"({"id":7,"ok":true,"echo":1})");
  c.send_raw(std::string(R"({"cmd":"ping","id":8})") + std::string(1, '\0') + "junk\n");
  EXPECT_TRUE(c.closed_by_server());
  EXPECT_EQ(c.unread(), "");
}

// An escaped surrogate with no partner is how a JSON encoder writes a name
// that is not UTF-8 (Python's json.dumps of a name read from disk): answered
// as the raw bytes are, in any string, and the requests after it are served.
TEST_F(Server, AnUnpairedSurrogateEscapeIsAnsweredAsBytesThatAreNotUtf8) {
  LoopbackClient c(port_);
  const std::string refused = R"~(,"ok":false,"err":"strings must be UTF-8"})~";
  const struct {
    int id;
    const char* fields;
  } lone[] = {
      {1, R"("path":"shot\udcff.png")"},
      {2, R"("path":"\ud800")"},
      {3, R"("path":"a\ud800b")"},
      {4, R"("path":"\udbff\ud800\udc00")"},   // a high one before a pair
      {5, R"("path":"\ud800\u0041")"},         // a high one before no low one
      {6, R"("path":"\uDC00\uD800")"},         // the pair's order reversed, capitals
      {7, R"("n\udfff":1)"},                   // a key
      {8, R"("n":{"deep":["x\ud9ab"]})"},      // a nested string
      {9, R"("path":"x\\\udcff")"},            // an escaped backslash before it
      {10, R"("path":"\udcff","n":1e400)"},     // a huge number besides
      {11, "\"path\":\"\xff\",\"n\":1e400"},     // the raw byte, the same
  };
  g_last_line.clear();
  std::string pipelined;
  for (const auto& k : lone) pipelined += "{\"cmd\":\"ping\",\"id\":" + std::to_string(k.id) + "," + k.fields + "}\n";
  pipelined += "{\"cmd\":\"ping\",\"id\":20}\n";
  c.send_raw(pipelined);
  for (const auto& k : lone) EXPECT_EQ(c.read_line(), "{\"id\":" + std::to_string(k.id) + refused) << k.fields;
  EXPECT_EQ(c.read_line(), R"({"id":20,"ok":true,"echo":1})");
  // A lone surrogate in the command's name is refused, never run as that name cut.
  EXPECT_EQ(c.request(R"({"cmd":"ping\udc00","id":11})"), "{\"id\":11" + refused);
  EXPECT_EQ(g_last_line, R"({"cmd":"ping","id":20})");
  // A pair is a character; "\\udcff" is a backslash and text: both requests as any.
  for (const char* fine : {R"({"cmd":"ping","id":12,"path":"\ud83d\ude00.png"})",
                           R"({"cmd":"ping","id":12,"path":"x\\udcff"})"}) {
    EXPECT_EQ(c.request(fine), R"({"id":12,"ok":true,"echo":1})") << fine;
    EXPECT_EQ(g_last_line, fine);
  }
  EXPECT_NE(cyc_doc_words("docs/command-server.md").find("raw or as an escape of a lone surrogate such as `\\udcff`, the way a JSON "
                                    "encoder writes such a name) is answered \"strings must be UTF-8\", the client "
                                    "staying open."),
            std::string::npos);
}

// Valid JSON with a number past the double range is a request like any
// other: the number is the command's to refuse, the client stays.
TEST_F(Server, HugeNumbersAreFieldsToRefuseNotAReasonToClose) {
  LoopbackClient c(port_);
  const std::string digits(5000, '7');
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":3,"n":1e400})"), R"({"id":3,"ok":true,"echo":1})");
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":4,"n":[-1e400,"1e400"]})"), R"({"id":4,"ok":true,"echo":1})");
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":)" + digits + "}"), R"({"id":0,"ok":true,"echo":1})");
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":5,"n":1e400,"s":"1e400 \"x\\"})"), R"({"id":5,"ok":true,"echo":1})");
  int64_t v = 42;
  EXPECT_EQ(qa_read_int(g_last_line.c_str(), "n", &v), CYC_QA_INT_BAD);
  char s[16];
  EXPECT_TRUE(qa_get_string(g_last_line.c_str(), "s", s, sizeof s));
  EXPECT_STREQ(s, "1e400 \"x\\");
  EXPECT_FALSE(c.closed_by_server());
}

// Requests answered after their poll (as a window screenshot is): each is
// answered to the connection that asked, in request order (a later request's
// reply waits for them), none replaces another, and the client's further
// requests wait while two are unanswered.
std::vector<std::pair<uint32_t, int32_t>> g_deferred;
void later_handler(int32_t id, char* line) { g_deferred.emplace_back(qa_defer_reply(), id); }

TEST_F(Server, DeferredRepliesAreEachAnsweredInTurn) {
  qa_register_command("later", nullptr, later_handler);
  g_deferred.clear();
  auto c = std::make_unique<LoopbackClient>(port_);
  c->send_raw("{\"cmd\":\"later\",\"id\":1}\n{\"cmd\":\"later\",\"id\":2}\n{\"cmd\":\"later\",\"id\":3}\n"
              "{\"cmd\":\"plain\",\"id\":4}\n");
  for (int i = 0; i < 20; i++) {
    qa_server_poll();
    usleep(1000);
  }
  ASSERT_EQ(g_deferred.size(), static_cast<size_t>(CYC_QA_DEFERRED_WAIT));
  const auto answer = [&](size_t index) {
    const auto [serial, id] = g_deferred.at(index);
    qa_reply_deferred_ok(serial, id, "\"done\":true");
    EXPECT_EQ(c->read_line(), "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"done\":true}");
  };
  answer(0);
  answer(1);
  // With one unanswered, the next requests are read again, and run; the
  // reply of 4 waits for that of 3.
  for (int i = 0; i < 20; i++) {
    qa_server_poll();
    usleep(1000);
  }
  ASSERT_EQ(g_deferred.size(), 3u);
  EXPECT_EQ(g_deferred[2].second, 3);
  EXPECT_EQ(c->unread(), "");
  answer(2);
  EXPECT_EQ(c->read_line(), R"({"id":4,"ok":true})");
  // A reply deferred for a connection that has left goes to no one else.
  c->send_raw("{\"cmd\":\"later\",\"id\":5}\n");
  for (int i = 0; i < 20 && g_deferred.size() < 4; i++) {
    qa_server_poll();
    usleep(1000);
  }
  ASSERT_EQ(g_deferred.size(), 4u);
  c.reset();
  LoopbackClient next(port_);
  next.send_raw("{\"cmd\":\"plain\",\"id\":6}\n");
  for (int i = 0; i < 5; i++) qa_server_poll();
  qa_reply_deferred_error(g_deferred[3].first, 5, "late");
  EXPECT_EQ(next.read_line(), R"({"id":6,"ok":true})");
  EXPECT_EQ(next.request(R"({"cmd":"plain","id":7})"), R"({"id":7,"ok":true})");
}

// Who is served and when, on a clock that moves only when the test says:
// every step is 10 ms and one poll, however busy the machine is.
class ServerOnAClock : public Server {
 protected:
  static constexpr int64_t kMs = 1000000;
  void SetUp() override {
    Server::SetUp();
    g_clock_ns = 1000 * kMs;
    qa_server_set_clock_for_tests(test_clock);
  }
  void TearDown() override {
    qa_server_set_clock_for_tests(nullptr);
    Server::TearDown();
  }
  void step() {
    g_clock_ns += 10 * kMs;
    qa_server_poll();
  }
  // The clock's milliseconds until fd's next reply line arrives (into line),
  // stepping meanwhile; -1 when none comes within limit_ms. Every
  // trickle_ms (0: never) the trickler sends trickle.
  int ms_until_line(int fd, int limit_ms, std::string* line, int trickler = -1, int trickle_ms = 0,
                    const std::string& trickle = "") {
    std::string got;
    for (int ms = 0; ms <= limit_ms; ms += 10) {
      if (trickle_ms && ms % trickle_ms == 0) send(trickler, trickle.data(), trickle.size(), MSG_NOSIGNAL);
      step();
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      const size_t lf = got.find('\n');
      if (lf != std::string::npos) {
        *line = got.substr(0, lf);
        return ms;
      }
      if (n == 0) return -1;
    }
    return -1;
  }
};

// A line past the protocol's length is answered "line too long" (its id is
// past knowing), then the client is let go: cut, it would be another request
// or none. The answer comes as the byte past the room arrives, not at a line
// end that may never come; a line of exactly the room is served.
TEST_F(ServerOnAClock, AnOverLongLineIsAnsweredAndThenTheClientClosed) {
  testing::internal::CaptureStderr();
  for (const std::string& tail : {std::string(100000, ' ') + "x\n", std::string(9000, 'p') + "\"}\n",
                                  std::string(CYC_QA_LINE_BYTES, ' ')}) {
    LoopbackClient c(port_);
    EXPECT_EQ(c.request(R"({"cmd":"ping","id":1})"), R"({"id":1,"ok":true,"echo":1})");
    c.send_raw(R"({"cmd":"ping","id":2,"pad":")" + tail);
    EXPECT_EQ(c.read_line(), R"({"id":0,"ok":false,"err":"line too long"})");
    EXPECT_TRUE(c.closed_by_server());
    EXPECT_EQ(c.unread(), "");
  }
  // Said once, the others counted (see ClosedClientsAreSaidAtATrickle): the
  // clock stands still, so all three fall in one period whatever the load.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[cyc tcp] closed a client that sent a line longer than 8191 bytes\n");
  LoopbackClient c(port_);
  std::string fits = R"({"cmd":"ping","id":3,"pad":")";
  fits += std::string(CYC_QA_LINE_BYTES - 1 - fits.size() - 2, 'p') + "\"}";
  ASSERT_EQ(fits.size(), static_cast<size_t>(CYC_QA_LINE_BYTES - 1));
  EXPECT_EQ(c.request(fits), R"({"id":3,"ok":true,"echo":1})");
  EXPECT_EQ(c.request(R"({"cmd":"ping","id":4})"), R"({"id":4,"ok":true,"echo":1})");
}

// An expensive request stalls one poll; what it overran is paid back only up
// to one frame's worth, so the next request runs a few polls later however
// long the first took.
TEST_F(ServerOnAClock, AnExpensiveCommandIsPaidBackUpToTheDebtCap) {
  for (const int64_t cost_ms : {int64_t{30}, int64_t{10000}}) {
    SCOPED_TRACE(cost_ms);
    LoopbackClient c(port_);
    c.send_raw("{\"cmd\":\"costly\",\"id\":1}\n{\"cmd\":\"costly\",\"id\":2}\n");
    g_cost_ns = cost_ms * kMs;
    g_costly_calls = 0;
    for (int i = 0; i < 50 && g_costly_calls == 0; i++) qa_server_poll();
    ASSERT_EQ(g_costly_calls, 1);
    qa_server_poll();
    EXPECT_EQ(g_costly_calls, 1) << "no payback at all";
    int polls = 1;
    while (g_costly_calls < 2 && polls < 100000) {
      qa_server_poll();
      polls++;
    }
    EXPECT_LE(polls, CYC_QA_DEBT_CAP_US / CYC_QA_POLL_BUDGET_US + 2);
    EXPECT_EQ(c.read_line(), R"({"id":1,"ok":true})");
    EXPECT_EQ(c.read_line(), R"({"id":2,"ok":true})");
  }
}

// While the game is held (the last pass ran no machine frame: a client's
// menu open), a debt costs the game frames instead of keeping them: it is
// paid at the next poll, and the client's next request runs there. Running
// again, the game gets its polls' allowance back.
TEST_F(ServerOnAClock, WhileTheGameIsHeldADebtIsPaidAtTheNextPoll) {
  struct Running {
    ~Running() { qa_server_game_held(false); }
  } running;
  LoopbackClient c(port_);
  g_cost_ns = 10000 * kMs;
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held);
    c.send_raw("{\"cmd\":\"costly\",\"id\":1}\n{\"cmd\":\"costly\",\"id\":2}\n");
    g_costly_calls = 0;
    for (int i = 0; i < 50 && g_costly_calls == 0; i++) qa_server_poll();
    ASSERT_EQ(g_costly_calls, 1);
    qa_server_game_held(held);
    qa_server_poll();
    EXPECT_EQ(g_costly_calls, held ? 2 : 1);
    for (int i = 0; i < 100 && g_costly_calls < 2; i++) qa_server_poll();
    EXPECT_EQ(c.read_line(), R"({"id":1,"ok":true})");
    EXPECT_EQ(c.read_line(), R"({"id":2,"ok":true})");
  }
}

// The game is held while g_held says so; "go_on" lets it go on (the menu closed).
bool g_held = true;
bool still_held() { return g_held; }
void go_on_handler(int32_t id, char* line) {
  g_held = false;
  qa_reply_ok(id, nullptr);
}

// The next line on fd, waiting as long as a loaded machine may need, without
// pumping the server (another thread serves it).
std::string line_from(int fd, std::string* pending) {
  for (;;) {
    const size_t lf = pending->find('\n');
    if (lf != std::string::npos) {
      std::string line = pending->substr(0, lf);
      pending->erase(0, lf + 1);
      return line;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return "";
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return "";
    pending->append(buf, static_cast<size_t>(n));
  }
}

// While the game is held (an open menu), a pass's wait serves the client as
// its requests come: a client stepping through the menu one request after
// the other is answered within the pass, not one request a pass. The request
// that lets the game go on ends that, and the next poll leaves the client to
// the game's frame. While the game runs, or once a costly request has spent
// the poll's time, the wait serves nothing.
TEST_F(ServerOnAClock, WhileTheGameIsHeldAPassesWaitServesTheClientAsItAsks) {
  struct Running {
    ~Running() { qa_server_game_held(false); }
  } running;
  qa_register_command("go_on", nullptr, go_on_handler);
  LoopbackClient c(port_);
  ASSERT_EQ(c.request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
  g_held = true;
  qa_server_game_held(true);
  std::vector<std::string> replies;
  std::thread client([&] {
    std::string pending;
    for (int id = 2; id <= 7; id++) {
      const std::string cmd = id == 7 ? "go_on" : "plain";
      c.send_raw("{\"cmd\":\"" + cmd + "\",\"id\":" + std::to_string(id) + "}\n");
      replies.push_back(line_from(c.fd(), &pending));
    }
    c.send_raw("{\"cmd\":\"plain\",\"id\":8}\n");
  });
  // One wait of the pass: it ends when the game goes on, long before this.
  qa_server_serve_for(int64_t{120} * 1000 * kMs, still_held);
  client.join();
  ASSERT_EQ(replies.size(), 6u);
  for (int id = 2; id <= 7; id++)
    EXPECT_EQ(replies[id - 2], "{\"id\":" + std::to_string(id) + ",\"ok\":true}");
  // The game's frame first: request 8 waits a poll.
  qa_server_game_held(false);
  qa_server_poll();
  pollfd p{c.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "answered before the game's frame";
  EXPECT_EQ(c.read_line(), R"({"id":8,"ok":true})");

  // The game runs: the wait leaves the client to the next poll.
  c.send_raw("{\"cmd\":\"plain\",\"id\":9}\n");
  usleep(20000);
  qa_server_serve_for(int64_t{50} * kMs, still_held);
  EXPECT_EQ(poll(&p, 1, 0), 0) << "served while the game runs";
  EXPECT_EQ(c.read_line(), R"({"id":9,"ok":true})");

  // Held again, but a costly request has spent the poll's time: the next one
  // waits for the next poll.
  g_held = true;
  qa_server_game_held(true);
  g_cost_ns = 30 * kMs;
  c.send_raw("{\"cmd\":\"costly\",\"id\":10}\n{\"cmd\":\"plain\",\"id\":11}\n");
  usleep(20000);
  g_costly_calls = 0;
  for (int i = 0; i < 50 && g_costly_calls == 0; i++) qa_server_poll();
  ASSERT_EQ(g_costly_calls, 1);
  qa_server_serve_for(int64_t{50} * kMs, still_held);
  std::string pending;
  EXPECT_EQ(line_from(c.fd(), &pending), R"({"id":10,"ok":true})");
  EXPECT_EQ(poll(&p, 1, 0), 0) << "served past the poll's time";
  EXPECT_EQ(pending, "");
  qa_server_poll();
  EXPECT_EQ(line_from(c.fd(), &pending), R"({"id":11,"ok":true})");
}

// Connections that wait are looked at together: behind 20 idle ones a client
// waits about one allowance, not twenty, whether its request comes with it or
// a while after it connected, and idle ones that came just before it do not
// go first. Times are from when the client being served made its request.
TEST_F(ServerOnAClock, BehindTwentyIdleConnectionsAClientIsServedWithinTwoAllowances) {
  struct Case {
    int idle_at_ms, connect_at_ms, request_at_ms, served_by_ms;
  } cases[] = {
      {0, 100, 100, CYC_QA_IDLE_YIELD_MS + 50},
      {0, 100, 1500, 1550},
      {900, 950, 950, CYC_QA_IDLE_YIELD_MS + 50},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.idle_at_ms);
    SCOPED_TRACE(k.request_at_ms);
    LoopbackClient served(port_);
    EXPECT_EQ(served.request(R"({"cmd":"plain","id":9})"), R"({"id":9,"ok":true})");
    const int64_t start = g_clock_ns;
    const auto until = [&](int ms) {
      while (g_clock_ns - start < ms * kMs) step();
    };
    until(k.idle_at_ms);
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int i = 0; i < 20; i++) {
      idle.push_back(std::make_unique<LoopbackClient>(port_));
      ASSERT_TRUE(idle.back()->connected());
    }
    until(k.connect_at_ms);
    LoopbackClient real(port_);
    until(k.request_at_ms);
    real.send_raw("{\"cmd\":\"plain\",\"id\":1}\n");
    std::string line;
    EXPECT_GE(ms_until_line(real.fd(), 30000, &line), 0);
    EXPECT_EQ(line, R"({"id":1,"ok":true})");
    const int64_t served_ms = (g_clock_ns - start) / kMs;
    EXPECT_LE(served_ms, k.served_by_ms);
    EXPECT_LE(served_ms, k.request_at_ms + 2 * CYC_QA_IDLE_YIELD_MS);
  }
}

void hold_handler(int32_t id, char* line) {
  g_held = true;
  qa_reply_ok(id, nullptr);
}

// At a pass's start as in its wait, a request that lets the held game go on
// (the menu closed) ends the serving: the pass's frame comes before the
// client's next request, which could hold the game again (a client that
// opens and closes the menu flat out would otherwise keep it held).
TEST_F(ServerOnAClock, AtAPollARequestThatLetsTheGameGoOnEndsTheServing) {
  qa_register_command("go_on", nullptr, go_on_handler);
  qa_register_command("hold", nullptr, hold_handler);
  LoopbackClient c(port_);
  g_held = false;
  c.send_raw("{\"cmd\":\"hold\",\"id\":1}\n{\"cmd\":\"go_on\",\"id\":2}\n{\"cmd\":\"plain\",\"id\":3}\n"
             "{\"cmd\":\"hold\",\"id\":4}\n{\"cmd\":\"go_on\",\"id\":5}\n{\"cmd\":\"plain\",\"id\":6}\n");
  std::string pending;
  pollfd p{c.fd(), POLLIN, 0};
  // Each poll is a pass: served up to the request that lets the game go on.
  for (const auto& answered : {std::vector<int>{1, 2}, std::vector<int>{3, 4, 5}, std::vector<int>{6}}) {
    qa_server_poll(still_held);
    for (int id : answered) EXPECT_EQ(line_from(c.fd(), &pending), "{\"id\":" + std::to_string(id) + ",\"ok\":true}");
    EXPECT_EQ(pending, "");
    EXPECT_EQ(poll(&p, 1, 0), 0) << "served past the request that let the game go on";
  }
  // Held from the last pass on: the same.
  g_held = true;
  c.send_raw("{\"cmd\":\"plain\",\"id\":7}\n{\"cmd\":\"go_on\",\"id\":8}\n{\"cmd\":\"plain\",\"id\":9}\n");
  qa_server_poll(still_held);
  EXPECT_EQ(line_from(c.fd(), &pending), R"({"id":7,"ok":true})");
  EXPECT_EQ(line_from(c.fd(), &pending), R"({"id":8,"ok":true})");
  EXPECT_EQ(poll(&p, 1, 0), 0) << "served past the request that let the game go on";
  qa_server_poll(still_held);
  EXPECT_EQ(line_from(c.fd(), &pending), R"({"id":9,"ok":true})");
  g_held = true;
  EXPECT_NE(cyc_doc_words("docs/command-server.md").find("the request that lets the game go on (the menu closed), at a pass's start or in "
                                    "its wait, ends the serving, and the game's next frame comes before the client's "
                                    "next request."),
            std::string::npos);
}

// The one client served keeps the server while it sends requests, however
// long: a second connection (a quit as well) waits until the first closes,
// as docs/command-server.md says.
TEST_F(ServerOnAClock, ABusyClientKeepsTheServerUntilItCloses) {
  auto busy = std::make_unique<LoopbackClient>(port_);
  EXPECT_EQ(busy->request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
  LoopbackClient second(port_);
  second.send_raw("{\"cmd\":\"plain\",\"id\":2}\n");
  std::string line;
  EXPECT_EQ(ms_until_line(second.fd(), 60000, &line, busy->fd(), 500, "{\"cmd\":\"plain\",\"id\":3}\n"), -1) << line;
  busy.reset();
  EXPECT_GE(ms_until_line(second.fd(), 1000, &line), 0);
  EXPECT_EQ(line, R"({"id":2,"ok":true})");
  EXPECT_NE(cyc_doc_words("docs/command-server.md").find("a second connection (a `quit` included) waits until the first closes, however "
                                    "long that is."),
            std::string::npos);
}

// A client that never completes a request yields like an idle one, whatever
// it trickles: part of a line, empty lines, blank lines.
TEST_F(ServerOnAClock, ATricklingClientYieldsWithinTwoAllowances) {
  for (const char* trickle : {"{", "\n", " \r\n"}) {
    SCOPED_TRACE(testing::PrintToString(trickle));
    LoopbackClient trickler(port_);
    EXPECT_EQ(trickler.request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
    LoopbackClient real(port_);
    real.send_raw("{\"cmd\":\"plain\",\"id\":2}\n");
    std::string line;
    const int waited = ms_until_line(real.fd(), 30000, &line, trickler.fd(), 500, trickle);
    EXPECT_GE(waited, 0);
    EXPECT_LE(waited, 2 * CYC_QA_IDLE_YIELD_MS);
    EXPECT_EQ(line, R"({"id":2,"ok":true})");
    EXPECT_TRUE(trickler.closed_by_server());
  }
}

// Costs a second of the clock and answers more than a client may have queued:
// the client is dropped at once, with the poll's time spent.
void costly_drop_handler(int32_t id, char* line) {
  g_clock_ns += 1000 * 1000000;
  huge_handler(id, line);
}

// A connection whose request has arrived is never closed as idle, even when
// it is made the client while an expensive request is paid back and so cannot
// read its request yet.
TEST_F(ServerOnAClock, AClientWithARequestWaitingIsAnsweredDuringAPayback) {
  qa_register_command("costly_drop", nullptr, costly_drop_handler);
  LoopbackClient first(port_);
  EXPECT_EQ(first.request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
  LoopbackClient asker(port_);
  asker.send_raw("{\"cmd\":\"plain\",\"id\":2}\n");
  LoopbackClient idle(port_);
  step();
  // The asker has waited longer than an allowance when the first leaves.
  g_clock_ns += 2 * CYC_QA_IDLE_YIELD_MS * kMs;
  testing::internal::CaptureStderr();
  first.send_raw("{\"cmd\":\"costly_drop\",\"id\":3}\n");
  std::string line;
  const int waited = ms_until_line(asker.fd(), 3000, &line);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GE(waited, 0) << err;
  EXPECT_EQ(line, R"({"id":2,"ok":true})");
  EXPECT_EQ(err.find("closed an idle client"), std::string::npos) << err;
}

// A client awaiting a deferred reply is busy, not idle: another that waits
// does not close it.
TEST_F(ServerOnAClock, AClientAwaitingADeferredReplyIsNotIdle) {
  qa_register_command("later", nullptr, later_handler);
  g_deferred.clear();
  LoopbackClient asker(port_);
  asker.send_raw("{\"cmd\":\"later\",\"id\":1}\n");
  for (int i = 0; i < 20 && g_deferred.empty(); i++) step();
  ASSERT_EQ(g_deferred.size(), 1u);
  LoopbackClient other(port_);
  other.send_raw("{\"cmd\":\"plain\",\"id\":2}\n");
  for (int i = 0; i < 3 * CYC_QA_IDLE_YIELD_MS / 10; i++) step();
  qa_reply_deferred_ok(g_deferred[0].first, 1, nullptr);
  EXPECT_EQ(asker.read_line(), R"({"id":1,"ok":true})");
}

// Clients closed for what they sent, one after another: the first is said,
// the rest are counted and said in one line once the refusal period is over.
TEST_F(ServerOnAClock, ClientsClosedInALoopAreSaidAtATrickle) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 50; i++) {
    LoopbackClient c(port_);
    c.send_raw("GET / HTTP/1.0\r\n");
    ASSERT_TRUE(c.closed_by_server()) << i;
  }
  g_clock_ns += int64_t{CYC_QA_REFUSAL_REPORT_MS} * kMs;
  step();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[cyc tcp] closed a client that sent a line that is not a JSON object\n"
            "[cyc tcp] closed clients 49 more times in the last 10 s (the last: a client that sent a line that is not "
            "a JSON object)\n");
}

// A deferred reply that never comes is answered with an error once its
// patience is over, in its place: the replies behind it then go out.
TEST_F(ServerOnAClock, ADeferredReplyPastItsPatienceIsAnsweredInItsPlace) {
  qa_register_command("later", nullptr, later_handler);
  g_deferred.clear();
  LoopbackClient c(port_);
  c.send_raw("{\"cmd\":\"later\",\"id\":1}\n{\"cmd\":\"plain\",\"id\":2}\n");
  for (int i = 0; i < 20 && g_deferred.empty(); i++) step();
  ASSERT_EQ(g_deferred.size(), 1u);
  std::string got;
  int ms = 0;
  for (; ms <= CYC_QA_DEFERRED_PATIENCE_MS + 100 && std::count(got.begin(), got.end(), '\n') < 2; ms += 10) {
    step();
    char buf[4096];
    const ssize_t n = recv(c.fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_GE(ms, CYC_QA_DEFERRED_PATIENCE_MS - 100);
  EXPECT_EQ(got, "{\"id\":1,\"ok\":false,\"err\":\"no answer in time\"}\n{\"id\":2,\"ok\":true}\n");
  // Late, it goes nowhere.
  qa_reply_deferred_ok(g_deferred[0].first, 1, nullptr);
  EXPECT_EQ(c.request(R"({"cmd":"plain","id":3})"), R"({"id":3,"ok":true})");
}

// A late answer to a request already answered "no answer in time" never
// takes the place of a later request's answer.
TEST_F(ServerOnAClock, ALateAnswerNeverAnswersALaterRequest) {
  qa_register_command("later", nullptr, later_handler);
  g_deferred.clear();
  LoopbackClient c(port_);
  c.send_raw("{\"cmd\":\"later\",\"id\":1}\n");
  for (int i = 0; i < 20 && g_deferred.empty(); i++) step();
  ASSERT_EQ(g_deferred.size(), 1u);
  std::string got;
  for (int ms = 0; ms <= CYC_QA_DEFERRED_PATIENCE_MS + 100 && got.find('\n') == std::string::npos; ms += 10) {
    step();
    char buf[4096];
    const ssize_t n = recv(c.fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "{\"id\":1,\"ok\":false,\"err\":\"no answer in time\"}\n");
  c.send_raw("{\"cmd\":\"later\",\"id\":2}\n");
  for (int i = 0; i < 20 && g_deferred.size() < 2; i++) step();
  ASSERT_EQ(g_deferred.size(), 2u);
  // The first request's answer arrives late, then the second's.
  qa_reply_deferred_ok(g_deferred[0].first, 1, nullptr);
  qa_reply_deferred_ok(g_deferred[1].first, 2, nullptr);
  step();
  EXPECT_EQ(c.read_line(), R"({"id":2,"ok":true})");
  EXPECT_EQ(c.request(R"({"cmd":"plain","id":3})"), R"({"id":3,"ok":true})");
}

// A connection that sends its request and closes its sending side is let go
// as soon as its reply is out, even when the request's cost left no time to
// read its end in that turn: the next client does not wait an idle second.
TEST_F(ServerOnAClock, AHalfClosedClientIsReleasedOnceAnswered) {
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred);
    qa_register_command("later", nullptr, later_handler);
    g_deferred.clear();
    g_cost_ns = 30 * kMs;
    LoopbackClient first(port_);
    first.send_raw(deferred ? "{\"cmd\":\"later\",\"id\":1}\n" : "{\"cmd\":\"costly\",\"id\":1}\n");
    LoopbackClient next(port_);
    next.send_raw("{\"cmd\":\"plain\",\"id\":2}\n");
    for (int i = 0; i < 20 && (deferred ? g_deferred.empty() : g_costly_calls == 0); i++) qa_server_poll();
    if (deferred) {
      ASSERT_EQ(g_deferred.size(), 1u);
      // Its answer costs a frame of time, as a screenshot's read-back does.
      qa_charge(g_deferred[0].first, 30 * kMs);
    }
    shutdown(first.fd(), SHUT_WR);
    usleep(20000);  // the end reaches the server
    for (int i = 0; i < 5; i++) qa_server_poll();
    if (deferred) qa_reply_deferred_ok(g_deferred[0].first, 1, nullptr);
    std::string line;
    const int waited = ms_until_line(next.fd(), 3000, &line);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, CYC_QA_IDLE_YIELD_MS / 2);
    EXPECT_EQ(line, R"({"id":2,"ok":true})");
    EXPECT_EQ(first.read_line(), R"({"id":1,"ok":true})");
    g_costly_calls = 0;
  }
}

// The request that ends the serving (quit) runs last: the replies owed
// before it go out first, in order, and nothing sent after it runs, from
// this client or another.
int g_plain_after_stop = 0;
void stop_handler(int32_t id, char* line) {
  qa_stop_serving();
  qa_reply_ok(id, nullptr);
}
void counted_plain_handler(int32_t id, char* line) {
  g_plain_after_stop++;
  qa_reply_ok(id, nullptr);
}

TEST_F(Server, NothingRunsAfterTheRequestThatStopsServing) {
  qa_register_command("later", nullptr, later_handler);
  qa_register_command("stop", nullptr, stop_handler);
  qa_register_command("counted", nullptr, counted_plain_handler);
  g_deferred.clear();
  g_plain_after_stop = 0;
  LoopbackClient c(port_);
  LoopbackClient other(port_);
  other.send_raw("{\"cmd\":\"counted\",\"id\":9}\n");
  c.send_raw("{\"cmd\":\"later\",\"id\":1}\n{\"cmd\":\"stop\",\"id\":3}\n{\"cmd\":\"counted\",\"id\":4}\n");
  for (int i = 0; i < 20; i++) {
    qa_server_poll();
    usleep(1000);
  }
  ASSERT_EQ(g_deferred.size(), 1u);
  EXPECT_EQ(c.unread(), "");
  qa_reply_deferred_ok(g_deferred[0].first, 1, "\"done\":true");
  close_server();
  EXPECT_EQ(c.read_line(), R"({"id":1,"ok":true,"done":true})");
  EXPECT_EQ(c.read_line(), R"({"id":3,"ok":true})");
  EXPECT_TRUE(c.closed_by_server());
  EXPECT_EQ(g_plain_after_stop, 0);
  EXPECT_TRUE(other.closed_by_server());
  EXPECT_EQ(other.unread(), "");
}

// Idle connections that reconnect as soon as they are closed, more than may
// wait at once, with a client that connected among them: it waits about an
// allowance, not the seconds of SYN retries. The kernel's queue is long enough
// to take them all as they come, and those that sent nothing in their second
// make way for the ones behind them.
TEST_F(ServerOnAClock, AReconnectStormKeepsAClientWaitingAboutAnAllowance) {
  constexpr int kStorm = 200;
  int somaxconn = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> somaxconn;
  if (somaxconn <= kStorm)
    GTEST_SKIP() << "net.core.somaxconn is " << somaxconn << ": a storm of " << kStorm
                 << " connections is cut to it by the kernel whatever the server asks";
  const auto dial = [&]() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
  };
  // All connect before the server takes any, the client last.
  std::vector<int> storm;
  for (int i = 0; i < kStorm; i++) storm.push_back(dial());
  const int real = dial();
  int reconnects = 0;
  const auto redial_the_closed = [&]() {
    for (int& fd : storm) {
      char buf[64];
      const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) {
        close(fd);
        fd = dial();
        reconnects++;
      }
    }
  };
  const std::string request = "{\"cmd\":\"plain\",\"id\":1}\n";
  bool sent = false;
  std::string got;
  const int64_t start = g_clock_ns;
  while (got.find('\n') == std::string::npos && g_clock_ns - start < 30000 * kMs) {
    if (!sent && send(real, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
      sent = true;
    step();
    redial_the_closed();
    char buf[256];
    const ssize_t n = recv(real, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  const int64_t waited_ms = (g_clock_ns - start) / kMs;
  EXPECT_EQ(got, R"({"id":1,"ok":true})" "\n");
  EXPECT_LE(waited_ms, 2 * CYC_QA_IDLE_YIELD_MS + 100) << reconnects << " reconnects";
  EXPECT_GT(reconnects, 0);
  close(real);
  for (int fd : storm) close(fd);
}

// The clock of the test below moves with every look at it, as if each step
// of work between two looks took that long.
int64_t g_tick_ns = 0;
int64_t ticking_clock() { return g_clock_ns += g_tick_ns; }

// A client that streams bytes and never ends a line, while another waits:
// each poll reads a bounded share of the stream, and once it passes a line's
// length it is answered and closed and the other served, in the middle of
// the stream.
TEST_F(ServerOnAClock, AStreamWithoutALineEndYieldsToAWaitingClientMidStream) {
  LoopbackClient flooder(port_);
  EXPECT_EQ(flooder.request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
  LoopbackClient waiting(port_);
  waiting.send_raw("{\"cmd\":\"plain\",\"id\":2}\n");
  step();
  constexpr size_t kFloodLimit = size_t{1} << 30;
  std::atomic<size_t> flooded{0};
  std::atomic<bool> cut_off{false}, full{false};
  std::thread flood([&]() {
    const std::string chunk(64 * 1024, 'x');
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (flooded < kFloodLimit && std::chrono::steady_clock::now() < give_up) {
      pollfd p{flooder.fd(), POLLOUT, 0};
      if (poll(&p, 1, 10) <= 0) {
        full = true;
        continue;
      }
      const ssize_t n = send(flooder.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) flooded += static_cast<size_t>(n);
      else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) full = true;
      else if (n < 0) {
        cut_off = true;
        return;
      }
    }
  });
  // The stream is under way, and has filled what the kernel holds for it.
  const auto underway = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!full && std::chrono::steady_clock::now() < underway) usleep(1000);
  ASSERT_TRUE(full);
  g_tick_ns = 100000;  // 0.1 ms a look
  qa_server_set_clock_for_tests(ticking_clock);
  testing::internal::CaptureStderr();
  std::string line;
  const int waited = ms_until_line(waiting.fd(), 30000, &line);
  const std::string err = testing::internal::GetCapturedStderr();
  qa_server_set_clock_for_tests(test_clock);
  // The flooder learns at its next send that the server closed it.
  flood.join();
  EXPECT_GE(waited, 0);
  EXPECT_LE(waited, 2 * CYC_QA_IDLE_YIELD_MS);
  EXPECT_EQ(line, R"({"id":2,"ok":true})");
  EXPECT_TRUE(cut_off) << "the stream ended on its own after " << flooded << " bytes";
  // A stream past a line's length ends as an over-long line.
  EXPECT_NE(err.find("closed a client that sent a line longer than 8191 bytes"), std::string::npos) << err;
}

// A reader that leaves mid-write (a FIFO's, a pipe's) is an error to handle,
// never a signal that ends the game; the signal is caught, not ignored, so a
// program the game starts still ends on its first write to a pipe nobody reads.
TEST_F(Server, AWriteToAGoneReaderFailsWithoutASignal) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  errno = 0;
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 3", static_cast<char*>(nullptr));
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "the started program ignored it: " << status;
}

TEST_F(Server, AClientThatClosesItsSendingSideStillGetsEveryReply) {
  LoopbackClient c(port_);
  c.send_raw("{\"cmd\":\"plain\",\"id\":1}\n{\"cmd\":\"big\",\"id\":2}\n{\"cmd\":\"plain\",\"id\":3}\n");
  shutdown(c.fd(), SHUT_WR);
  EXPECT_EQ(c.read_line(), R"({"id":1,"ok":true})");
  EXPECT_EQ(c.read_line().substr(0, 24), R"({"id":2,"ok":true,"blob")");
  EXPECT_EQ(c.read_line(), R"({"id":3,"ok":true})");
  EXPECT_TRUE(c.closed_by_server());
}

TEST_F(Server, EachConnectionHasItsOwnSerial) {
  EXPECT_EQ(qa_client_serial(), 0u);
  uint32_t first = 0;
  {
    LoopbackClient c(port_);
    c.request(R"({"cmd":"plain"})");
    first = qa_client_serial();
    EXPECT_NE(first, 0u);
  }
  LoopbackClient c(port_);
  c.request(R"({"cmd":"plain"})");
  EXPECT_NE(qa_client_serial(), 0u);
  EXPECT_NE(qa_client_serial(), first);
}

// Runs the server until the child ends (at most about ten seconds); its exit
// status, or -1 when it did not end.
int serve_until_exit(pid_t child) {
  for (int i = 0; i < 2000; i++) {
    qa_server_poll();
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(5000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

constexpr uid_t kNobody = 65534;
constexpr int kCannotSwitch = 3;

// Runs body (its result is the exit code) in a child that has become uid
// 65534, serving meanwhile; kCannotSwitch when it could not become that user.
template <typename Body>
int as_another_user(Body body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(kCannotSwitch);
    _exit(body());
  }
  return serve_until_exit(child);
}

// 0: the server closed c without an answer; 1: it answered; 2: neither
// within five seconds (the server is served by the parent meanwhile).
int closed_unanswered(int fd) {
  const std::string ping = R"({"cmd":"ping","id":3})" "\n";
  send(fd, ping.data(), ping.size(), MSG_NOSIGNAL);
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) <= 0) return 2;
  char byte = 0;
  return recv(fd, &byte, 1, 0) > 0 ? 1 : 0;
}

// A one-byte message with room for a descriptor beside it.
struct DescriptorMessage {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  DescriptorMessage() {
    m.msg_iov = &data;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// A descriptor passed over a local socket (-1 when none came).
int take_descriptor(int from) {
  DescriptorMessage message;
  if (recvmsg(from, &message.m, 0) != 1) return -1;
  const cmsghdr* c = CMSG_FIRSTHDR(&message.m);
  int fd = -1;
  if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
  return fd;
}

bool give_descriptor(int to, int fd) {
  DescriptorMessage message;
  cmsghdr* c = CMSG_FIRSTHDR(&message.m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  return sendmsg(to, &message.m, 0) == 1;
}

// Only a socket of the user the game runs as may drive it, however it
// reaches 127.0.0.1: another account on the machine reaches it as well, and
// a socket it made and handed to the player's process is still its own. A
// client whose socket is gone before it is taken has no owner to check and is
// refused too. Each refusal here is said in full: the clock moves on past
// the quiet time before each.
TEST_F(ServerOnAClock, OnlyTheGamesOwnUserMayConnect) {
  const auto quiet = [] { g_clock_ns += int64_t{CYC_QA_REFUSAL_REPORT_MS} * kMs; };
  const std::string me = std::to_string(geteuid());
  const struct {
    Dial dial;
    const char* name;
    const char* from;
  } dials[] = {{Dial::v4, "127.0.0.1", "127.0.0.1:"},
               {Dial::v4_from_127_0_0_2, "from 127.0.0.2", "127.0.0.2:"},
               {Dial::v4_mapped, "::ffff:127.0.0.1", "127.0.0.1:"}};
  bool other_user = geteuid() == 0;
  for (const auto& k : dials) {
    SCOPED_TRACE(k.name);
    if (!can_dial(k.dial)) continue;
    {
      LoopbackClient own(port_, k.dial);
      ASSERT_TRUE(own.connected());
      EXPECT_EQ(own.request(R"({"cmd":"ping","id":1})"), R"({"id":1,"ok":true,"echo":1})");
    }
    quiet();
    testing::internal::CaptureStderr();
    {
      LoopbackClient gone(port_, k.dial);
      gone.send_raw(R"({"cmd":"ping","id":2})" "\n");
      ASSERT_TRUE(gone.connected());
    }
    for (int i = 0; i < 20; i++) {
      qa_server_poll();
      usleep(2000);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(std::string("[cyc tcp] refused a connection from ") + k.from, 0), 0u) << said;
    EXPECT_NE(said.find(": the owner of its socket cannot be determined\n"), std::string::npos) << said;
    EXPECT_EQ(g_last_line, R"({"cmd":"ping","id":1})");
    if (!other_user) continue;
    quiet();
    testing::internal::CaptureStderr();
    const Dial dial = k.dial;
    const int port = port_;
    const int status = as_another_user([dial, port] {
      LoopbackClient other(port, dial);
      return other.connected() ? closed_unanswered(other.fd()) : 2;
    });
    const std::string refused = testing::internal::GetCapturedStderr();
    if (status == kCannotSwitch) {
      other_user = false;
      continue;
    }
    EXPECT_EQ(status, 0) << "0: refused unanswered, 1: answered, 2: no close";
    EXPECT_NE(refused.find(": its socket belongs to uid 65534, not " + me + "\n"), std::string::npos) << refused;
    EXPECT_EQ(g_last_line, R"({"cmd":"ping","id":1})");
  }
  if (other_user) {
    // Made and connected by the other user, then handed over: still its own.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pair[0]);
      if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(kCannotSwitch);
      LoopbackClient other(port_);
      _exit(other.connected() && give_descriptor(pair[1], other.fd()) ? 0 : 1);
    }
    close(pair[1]);
    const int handed = take_descriptor(pair[0]);
    close(pair[0]);
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_GE(handed, 0) << "the other user's socket did not arrive";
    quiet();
    testing::internal::CaptureStderr();
    const std::string ping = R"({"cmd":"ping","id":5})" "\n";
    send(handed, ping.data(), ping.size(), MSG_NOSIGNAL);
    bool closed = false;
    for (int i = 0; i < 200 && !closed; i++) {
      qa_server_poll();
      closed = hung_up(handed);
      usleep(5000);
    }
    const std::string refused = testing::internal::GetCapturedStderr();
    close(handed);
    EXPECT_TRUE(closed);
    EXPECT_NE(refused.find(": its socket belongs to uid 65534, not " + me + "\n"), std::string::npos) << refused;
    EXPECT_EQ(g_last_line, R"({"cmd":"ping","id":1})");
  }
  LoopbackClient own(port_);
  EXPECT_EQ(own.request(R"({"cmd":"ping","id":4})"), R"({"id":4,"ok":true,"echo":1})");
  if (!other_user)
    GTEST_SKIP() << "running as uid " << me << " without the right to become uid 65534: the clients of another user "
                 << "were not tried (the player's own were served, and gone ones refused)";
}

// The owner is asked of the kernel for the one socket: the check reads no
// socket table, so its cost does not grow with the machine's. With the
// tables hidden from the process, the player's own client is still served.
TEST_F(Server, TheOwnerCheckReadsNoSocketTable) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string net = "/proc/" + std::to_string(getpid()) + "/net";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", net.c_str(), "tmpfs", 0, nullptr) != 0 || access("/proc/net/tcp", F_OK) == 0)
      _exit(kCannotSwitch);
    LoopbackClient own(port_);
    _exit(own.request(R"({"cmd":"ping","id":1})") == R"({"id":1,"ok":true,"echo":1})" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotSwitch)
    GTEST_SKIP() << "the socket tables cannot be hidden from a process here (that needs root and a mount namespace)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the player's own client was refused without the socket tables";
}

// When the kernel cannot be asked for the owner, the connection is refused,
// never let in on a guess, and the refusal says why; the count of those
// that follow says it too. (A child whose lookup socket is replaced by one
// the request cannot be sent on.)
TEST_F(ServerOnAClock, AConnectionWhoseOwnerTheKernelCannotTellIsRefused) {
  testing::internal::CaptureStderr();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int lookups = 0;
    for (int fd = 0; fd < 1024; fd++) {
      int domain = 0, protocol = 0;
      socklen_t length = sizeof domain;
      if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_NETLINK) continue;
      length = sizeof protocol;
      if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0 || protocol != NETLINK_SOCK_DIAG) continue;
      const int other = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      if (other < 0 || dup2(other, fd) != fd) _exit(kCannotSwitch);
      close(other);
      lookups++;
    }
    if (lookups != 1) _exit(kCannotSwitch);
    for (int i = 0; i < 3; i++) {
      LoopbackClient own(port_);
      if (!own.request(R"({"cmd":"ping","id":1})").empty() || !own.closed_by_server()) _exit(1);
    }
    g_clock_ns += int64_t{CYC_QA_REFUSAL_REPORT_MS} * kMs;
    qa_server_poll();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), kCannotSwitch) << "the server's lookup socket was not found";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the player's own client was served without an owner" << said;
  EXPECT_NE(said.find(": the owner of its socket cannot be determined (the kernel's socket lookup failed: "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("[cyc tcp] refused 2 connections whose owner the kernel's socket lookup failed to tell ("),
            std::string::npos)
      << said;
}

// Connections that leave before the server takes them: each is refused.
void connect_gone(int32_t port, int count) {
  for (int i = 0; i < count; i++) {
    LoopbackClient gone(port);
    ASSERT_TRUE(gone.connected());
  }
}

int lines_of(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A storm of refused connections writes a line at a trickle: the first in
// full, then one count of those refused in the following quiet time, by
// kind; once it has been quiet that long, the next is said in full again.
TEST_F(ServerOnAClock, RefusalsAreSaidOnceThenCountedEveryFewSeconds) {
  constexpr int kStorm = 3 * CYC_QA_MAX_WAITING;
  connect_gone(port_, kStorm);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 20; i++) step();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_of(said), 1) << said;
  EXPECT_NE(said.find(": the owner of its socket cannot be determined\n"), std::string::npos) << said;
  // Another user's among them are counted apart.
  int others = 0;
  if (geteuid() == 0) {
    const int port = port_;
    others = as_another_user([port] {
      for (int i = 0; i < 10; i++) {
        LoopbackClient other(port);
        if (!other.connected() || closed_unanswered(other.fd()) != 0) return 1;
      }
      return 0;
    }) == 0 ? 10 : 0;
  }
  connect_gone(port_, 5);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 20; i++) step();
  g_clock_ns += int64_t{CYC_QA_REFUSAL_REPORT_MS} * kMs - 40 * kMs;
  step();
  said = testing::internal::GetCapturedStderr();
  const std::string gone = std::to_string(kStorm - 1 + 5) + " whose owner cannot be determined";
  if (others)
    EXPECT_EQ(said, "[cyc tcp] refused " + std::to_string(kStorm - 1 + 5 + others) +
                        " connections in the last 10 s: 10 of uid 65534, " + gone + "\n");
  else
    EXPECT_EQ(said, "[cyc tcp] refused " + std::to_string(kStorm - 1 + 5) +
                        " connections whose owner cannot be determined in the last 10 s\n");
  // Quiet for as long: the next is said in full, then the count at the close.
  testing::internal::CaptureStderr();
  for (int i = 0; i < CYC_QA_REFUSAL_REPORT_MS / 10; i++) step();
  connect_gone(port_, 3);
  for (int i = 0; i < 20; i++) step();
  close_server();
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_of(said), 2) << said;
  EXPECT_EQ(said.rfind("[cyc tcp] refused a connection from 127.0.0.1:", 0), 0u) << said;
  EXPECT_NE(said.find("\n[cyc tcp] refused 2 connections whose owner cannot be determined in the last 0 s\n"),
            std::string::npos)
      << said;
}

// How many refusals the lines in said report.
int refused_in(const std::string& said) {
  int count = 0;
  for (size_t at = 0; (at = said.find("[cyc tcp] refused ", at)) != std::string::npos; at++) {
    const char* p = said.c_str() + at + 18;
    count += std::strncmp(p, "a connection", 12) == 0 ? 1 : std::atoi(p);
  }
  return count;
}

// Every kind of connection storm a client or another account can make costs
// a poll a bounded share: taking connections has an allowance of its own
// (here every look at the clock costs 0.1 ms), never the client's time, so
// the player's request is answered in the same poll; refused ones are said
// at a trickle, and no more are held open than may wait, however many come.
TEST_F(ServerOnAClock, EveryKindOfConnectionStormCostsAPollABoundedShare) {
  constexpr int kStorm = 3 * CYC_QA_MAX_WAITING;
  constexpr int kPerPoll = CYC_QA_ADMIT_BUDGET_US / 100 + 1;
  const struct {
    const char* name;
    const char* sends;
    bool leaves;  // before the server takes it: refused, its owner unknown
  } kinds[] = {{"gone", "", true},
               {"gone after a request", "{\"cmd\":\"plain\",\"id\":9}\n", true},
               {"idle", "", false},
               {"with a request", "{\"cmd\":\"plain\",\"id\":9}\n", false}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    LoopbackClient player(port_);
    EXPECT_EQ(player.request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
    std::vector<std::unique_ptr<LoopbackClient>> storm;
    for (int i = 0; i < kStorm; i++) {
      storm.push_back(std::make_unique<LoopbackClient>(port_));
      ASSERT_TRUE(storm.back()->connected());
      storm.back()->send_raw(k.sends);
      if (k.leaves) storm.pop_back();
    }
    player.send_raw("{\"cmd\":\"plain\",\"id\":2}\n");
    testing::internal::CaptureStderr();  // (its file counts among the descriptors from here)
    const int before = open_descriptor_count();
    g_tick_ns = 100000;
    qa_server_set_clock_for_tests(ticking_clock);
    qa_server_poll();
    qa_server_set_clock_for_tests(test_clock);
    const int taken = open_descriptor_count() - before;
    char reply[64] = {};
    // Answered in that poll; loopback may still hand it over a moment later on a busy machine.
    pollfd ready{player.fd(), POLLIN, 0};
    poll(&ready, 1, 5000);
    const ssize_t n = recv(player.fd(), reply, sizeof reply - 1, MSG_DONTWAIT);
    EXPECT_EQ(std::string(reply, n > 0 ? static_cast<size_t>(n) : 0), "{\"id\":2,\"ok\":true}\n");
    // The summary at the start of the next poll counts the first poll's refusals.
    g_clock_ns += int64_t{CYC_QA_REFUSAL_REPORT_MS} * kMs;
    qa_server_poll();
    const std::string first = testing::internal::GetCapturedStderr();
    if (k.leaves) {
      EXPECT_GE(refused_in(first), 1) << first;
      EXPECT_LE(refused_in(first), kPerPoll) << first;
    } else {
      EXPECT_GE(taken, 1);
      EXPECT_LE(taken, kPerPoll);
    }
    testing::internal::CaptureStderr();
    int most = 0;
    for (int i = 0; i < 10; i++) {
      step();
      most = std::max(most, open_descriptor_count() - before);
    }
    close_server();
    const std::string rest = testing::internal::GetCapturedStderr();
    EXPECT_LE(most, CYC_QA_MAX_WAITING);
    if (k.leaves) {
      EXPECT_EQ(refused_in(first) + refused_in(rest), kStorm) << rest;
    }
    EXPECT_LE(lines_of(first + rest), 3) << first << rest;
    storm.clear();
    ASSERT_TRUE(qa_server_listen(port_));
  }
}

// Connections the server refuses are no waiting clients: while a storm of
// them is taken a few at a time, an idle client is not closed, and waiting
// ones that sent nothing in their second do not make way for them. A
// connection of the player's behind them still makes the idle client yield.
TEST_F(ServerOnAClock, RefusedConnectionsNeverMakeAClientYield) {
  const auto storm_through = [&] {
    connect_gone(port_, 3 * CYC_QA_MAX_WAITING);
    g_tick_ns = 100000;
    qa_server_set_clock_for_tests(ticking_clock);
    for (int i = 0; i < 40; i++) qa_server_poll();
    qa_server_set_clock_for_tests(test_clock);
  };
  {
    LoopbackClient player(port_);
    EXPECT_EQ(player.request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
    g_clock_ns += 2 * CYC_QA_IDLE_YIELD_MS * kMs;
    testing::internal::CaptureStderr();
    storm_through();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(hung_up(player.fd())) << said;
    EXPECT_EQ(said.find("closed an idle client"), std::string::npos) << said;
    EXPECT_EQ(player.request(R"({"cmd":"plain","id":2})"), R"({"id":2,"ok":true})");
    g_clock_ns += 2 * CYC_QA_IDLE_YIELD_MS * kMs;
    LoopbackClient next(port_);
    next.send_raw("{\"cmd\":\"plain\",\"id\":3}\n");
    std::string line;
    EXPECT_GE(ms_until_line(next.fd(), 3000, &line), 0);
    EXPECT_EQ(line, R"({"id":3,"ok":true})");
    EXPECT_TRUE(hung_up(player.fd()));
  }
  // The room full: a client busy with a deferred reply, and as many idle
  // connections waiting as may.
  qa_register_command("later", nullptr, later_handler);
  g_deferred.clear();
  LoopbackClient busy(port_);
  busy.send_raw("{\"cmd\":\"later\",\"id\":4}\n");
  for (int i = 0; i < 20 && g_deferred.empty(); i++) step();
  ASSERT_EQ(g_deferred.size(), 1u);
  std::vector<std::unique_ptr<LoopbackClient>> idle;
  for (int i = 0; i < CYC_QA_MAX_WAITING; i++) idle.push_back(std::make_unique<LoopbackClient>(port_));
  step();
  g_clock_ns += 2 * CYC_QA_IDLE_YIELD_MS * kMs;
  testing::internal::CaptureStderr();
  storm_through();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("idle waiting connection"), std::string::npos) << said;
  for (const auto& c : idle) EXPECT_FALSE(hung_up(c->fd()));
  qa_reply_deferred_ok(g_deferred[0].first, 4, nullptr);
  EXPECT_EQ(busy.read_line(), R"({"id":4,"ok":true})");
}

// Waiting connections that close before their turn, while the served client
// keeps it: those without a whole request are let go at the next look (their
// descriptors freed), whatever they left unread; those with one are still
// served in their turn, one after another, and one that only closed its
// sending side gets its reply.
int g_counted_calls = 0;
void counted_handler(int32_t id, char* line) {
  g_counted_calls++;
  qa_reply_ok(id, nullptr);
}

TEST_F(ServerOnAClock, WaitingConnectionsThatCloseAreLetGoUnlessARequestCame) {
  qa_register_command("counted", nullptr, counted_handler);
  const std::string request = "{\"cmd\":\"counted\"}\n";
  const struct {
    const char* name;
    std::string sends;
    bool request;
    bool half;  // only its sending side is closed
  } kinds[] = {
      {"nothing", "", false, false},
      {"an unfinished line", std::string(4000, 'x'), false, false},
      {"an unfinished line, then its sending side closed", std::string(4000, 'x'), false, true},
      {"blank lines past a peek and an unfinished one", std::string(40000, '\n') + "{\"cmd\":", false, false},
      {"a line past the limit", std::string(16000, 'x'), false, false},
      {"a request", request, true, false},
      {"a request, then its sending side closed", request, true, true},
      {"a request behind blank lines", std::string(40000, '\n') + request, true, false},
  };
  constexpr int kCount = CYC_QA_MAX_WAITING;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    auto player = std::make_unique<LoopbackClient>(port_);
    EXPECT_EQ(player->request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
    const int before = open_descriptor_count();
    std::vector<std::unique_ptr<LoopbackClient>> dead;
    for (int i = 0; i < kCount; i++) {
      dead.push_back(std::make_unique<LoopbackClient>(port_));
      ASSERT_TRUE(dead.back()->connected());
      dead.back()->send_raw(k.sends);
      if (i % 16 == 15) step();
    }
    for (int i = 0; i < 3; i++) step();
    const int theirs = k.half ? kCount : 0;  // their own ends stay open
    for (auto& d : dead) shutdown(d->fd(), SHUT_WR);
    if (!k.half) dead.clear();
    usleep(20000);  // the ends reach the server
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) step();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(hung_up(player->fd())) << said;
    EXPECT_EQ(player->request(R"({"cmd":"plain","id":2})"), R"({"id":2,"ok":true})");
    if (!k.request) {
      EXPECT_EQ(open_descriptor_count(), before + theirs) << said;
      continue;
    }
    // Each is served in its turn once the player leaves.
    EXPECT_EQ(open_descriptor_count(), before + theirs + kCount);
    g_counted_calls = 0;
    player.reset();
    for (int i = 0; i < 10 * kCount && open_descriptor_count() > before - 2 + theirs; i++) step();
    EXPECT_EQ(g_counted_calls, kCount);
    EXPECT_EQ(open_descriptor_count(), before - 2 + theirs);
    for (auto& d : dead) EXPECT_EQ(d->read_line(), R"({"id":0,"ok":true})");
  }
}

// A waiting connection whose first line passes the protocol's length is
// answered "line too long" and let go as the byte past it arrives, not in a
// turn that may be long in coming; one whose line fits waits for its turn.
TEST_F(ServerOnAClock, AWaitingConnectionWithALineTooLongIsAnsweredAtOnce) {
  LoopbackClient player(port_);
  EXPECT_EQ(player.request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
  LoopbackClient fits(port_);
  fits.send_raw(std::string(CYC_QA_LINE_BYTES - 1, 'x'));
  LoopbackClient blank_then_long(port_);
  blank_then_long.send_raw(std::string(20000, ' ') + "\n" + std::string(CYC_QA_LINE_BYTES, 'x'));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; i++) step();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "[cyc tcp] closed a client that sent a line longer than 8191 bytes\n");
  EXPECT_FALSE(hung_up(fits.fd()));
  EXPECT_TRUE(hung_up(blank_then_long.fd()));
  std::string line;
  EXPECT_EQ(ms_until_line(blank_then_long.fd(), 100, &line), 0);
  EXPECT_EQ(line, R"({"id":0,"ok":false,"err":"line too long"})");
  EXPECT_EQ(player.request(R"({"cmd":"plain","id":2})"), R"({"id":2,"ok":true})");
}

// A request behind more blank lines than one look at a connection shows is
// seen while it waits: it goes before an idle connection that came first.
// Blank lines are taken as they are seen, whatever their amount: the kernel
// stops taking a sender's bytes short of one look's worth, and what follows
// them (a request, or the connection's end) would never come.
TEST_F(ServerOnAClock, ARequestBehindManyBlankLinesIsSeenWhileItWaits) {
  for (const size_t blank : {size_t{40000}, size_t{1000000}}) {
    for (const bool closes : {false, true}) {
      SCOPED_TRACE(std::to_string(blank) + (closes ? " blank bytes, then the connection closed" : " blank bytes"));
      auto player = std::make_unique<LoopbackClient>(port_);
      EXPECT_EQ(player->request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
      const int before = open_descriptor_count();
      LoopbackClient idle(port_);
      step();
      auto asker = std::make_unique<LoopbackClient>(port_);
      const std::string sends = std::string(blank, '\n') + (closes ? "" : "{\"cmd\":\"plain\",\"id\":2}\n");
      size_t at = 0;
      // A look takes a bounded amount each pass: enough passes for all of it.
      for (int i = 0; i < 3000 && (at < sends.size() || i < 60); i++) {
        const ssize_t n = send(asker->fd(), sends.data() + at, sends.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) at += static_cast<size_t>(n);
        step();
        // The player keeps its turn meanwhile.
        if (i % 50 == 49) {
          ASSERT_EQ(player->request(R"({"cmd":"plain","id":1})"), R"({"id":1,"ok":true})");
        }
      }
      ASSERT_EQ(at, sends.size()) << "the server stopped taking the blank lines";
      if (closes) {
        asker.reset();
        usleep(20000);  // the end reaches the server
        for (int i = 0; i < 3; i++) step();
        EXPECT_EQ(open_descriptor_count(), before + 2) << "the closed connection is still held";
        continue;
      }
      for (int i = 0; i < 5; i++) step();
      player.reset();
      std::string line;
      const int waited = ms_until_line(asker->fd(), 3000, &line);
      EXPECT_GE(waited, 0);
      EXPECT_LT(waited, CYC_QA_IDLE_YIELD_MS / 2);
      EXPECT_EQ(line, R"({"id":2,"ok":true})");
    }
  }
}

// A client that asks and never reads (a small receive buffer, so that its
// replies soon wait in the server's kernel): what the kernel holds for it
// counts as waiting, so its requests stop being read within a bounded number
// of replies and it is dropped within the rate window, however much the
// kernel would take.
TEST_F(ServerOnAClock, AClientThatTakesNothingIsDroppedWithinTheRateWindow) {
  qa_register_command("counted", nullptr, counted_handler);
  const int fd = connect_small_reader(port_);
  ASSERT_GE(fd, 0);
  const std::string request = "{\"cmd\":\"counted\",\"id\":1}\n";
  const size_t reply_bytes = std::string(R"({"id":1,"ok":true})" "\n").size();
  std::string burst;
  for (int i = 0; i < 64; i++) burst += request;
  size_t at = 0;  // in the burst: the stream goes on from where the kernel stopped taking it
  g_counted_calls = 0;
  testing::internal::CaptureStderr();
  int ms = 0;
  for (; ms < 5 * CYC_QA_RATE_WINDOW_MS && !hung_up(fd); ms += 10) {
    for (ssize_t n = 1; n > 0; at = (at + static_cast<size_t>(std::max<ssize_t>(n, 0))) % burst.size())
      n = send(fd, burst.data() + at, burst.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    step();
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(hung_up(fd)) << g_counted_calls << " requests served";
  EXPECT_LE(ms, CYC_QA_RATE_WINDOW_MS + 500);
  EXPECT_LE(g_counted_calls * reply_bytes, size_t{CYC_QA_REPLY_PAUSE_BYTES} + 64 * 1024);
  EXPECT_NE(said.find("[cyc tcp] client is not reading its replies; dropped it"), std::string::npos) << said;
  close(fd);
  LoopbackClient next(port_);
  EXPECT_EQ(next.request(R"({"cmd":"plain","id":9})"), R"({"id":9,"ok":true})");
}

void page_handler(int32_t id, char* line) {
  qa_reply_ok(id, ("\"hex\":\"" + std::string(8192, '0') + "\"").c_str());
}

// A client that leaves while its replies wait in the kernel (its end resets
// the connection) is closed at once, as one whose send failed, not held for
// the rate window and said to be slow: the next client is served.
TEST_F(ServerOnAClock, AClientThatLeavesWithRepliesInTheKernelMakesWayAtOnce) {
  qa_register_command("page", nullptr, page_handler);
  auto leaver = std::make_unique<LoopbackClient>(port_);
  std::string burst;
  for (int i = 0; i < 60; i++) burst += "{\"cmd\":\"page\"}\n";
  leaver->send_raw(burst);
  for (int i = 0; i < 20; i++) step();
  LoopbackClient next(port_);
  next.send_raw("{\"cmd\":\"plain\",\"id\":2}\n");
  step();
  testing::internal::CaptureStderr();
  leaver.reset();
  usleep(20000);  // the reset reaches the server
  std::string line;
  const int waited = ms_until_line(next.fd(), 3000, &line);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_GE(waited, 0);
  EXPECT_LT(waited, CYC_QA_RATE_WINDOW_MS / 2);
  EXPECT_EQ(line, R"({"id":2,"ok":true})");
  EXPECT_EQ(said, "");
}

// A client that reads slowly but steadily (a tenth of a second's worth every
// tenth of a second, three times the rate) while it keeps 20 requests ahead
// is kept: its kernel takes replies only as its window opens, half its
// receive buffer at a time, seconds apart; what it has read is asked of its
// own socket, an IPv4 one or an IPv6 one through the IPv4-mapped address.
TEST_F(Server, AClientThatReadsSlowlyButSteadilyIsKept) {
  qa_register_command("page", nullptr, page_handler);
  for (const Dial dial : {Dial::v4, Dial::v4_mapped}) {
    SCOPED_TRACE(dial == Dial::v4 ? "IPv4" : "IPv4-mapped");
    if (!can_dial(dial)) continue;
    LoopbackClient c(port_, dial);
    ASSERT_TRUE(c.connected());
    const auto ask = [&](int count) {
      std::string burst;
      for (int i = 0; i < count; i++) burst += "{\"cmd\":\"page\"}\n";
      c.send_raw(burst);
      return count;
    };
    int asked = ask(40), answered = 0;
    constexpr double kBytesPerSecond =
        3.0 * static_cast<double>(CYC_QA_RATE_MIN_BYTES) * 1000.0 / static_cast<double>(CYC_QA_RATE_WINDOW_MS);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    size_t read = 0;
    bool closed = false;
    auto next_read = start;
    for (auto now = start; now - start < std::chrono::seconds(5) && !closed; now = std::chrono::steady_clock::now()) {
      qa_server_poll();
      usleep(5000);
      if (now < next_read) continue;
      next_read += std::chrono::milliseconds(100);
      const double due = kBytesPerSecond * std::chrono::duration<double>(now - start).count();
      char buf[65536];
      const size_t want = std::min(sizeof buf, static_cast<size_t>(due > read ? due - read : 0));
      if (want == 0) continue;
      const ssize_t n = recv(c.fd(), buf, want, MSG_DONTWAIT);
      if (n > 0) {
        read += static_cast<size_t>(n);
        answered += static_cast<int>(std::count(buf, buf + n, '\n'));
        if (asked - answered < 20) asked += ask(20);
      }
      closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(closed) << said;
    EXPECT_EQ(said.find("not reading"), std::string::npos) << said;
    EXPECT_GT(read, size_t{3} * CYC_QA_RATE_MIN_BYTES);
  }
}

// A client that reads its replies as they come is never dropped however
// many large ones it asks for at once.
TEST_F(Server, AClientThatReadsItsRepliesTakesMegabytesOfThem) {
  LoopbackClient c(port_);
  std::string burst;
  for (int i = 0; i < 100; i++) burst += "{\"cmd\":\"big\",\"id\":" + std::to_string(i) + "}\n";
  c.send_raw(burst);
  for (int i = 0; i < 100; i++) {
    const std::string line = c.read_line();
    ASSERT_EQ(line.substr(0, line.find("\"blob\"")), "{\"id\":" + std::to_string(i) + ",\"ok\":true,") << i;
    EXPECT_EQ(line.size(), 60027 + std::to_string(i).size()) << i;
  }
}

TEST_F(Server, ListenRefusesABusyPortAndClosingFreesIt) {
  EXPECT_FALSE(qa_server_listen(port_));
  close_server();
  EXPECT_EQ(qa_server_port(), 0);
  EXPECT_TRUE(qa_server_listen(port_));
  EXPECT_EQ(qa_server_port(), port_);
}

TEST(CommandTable, FullTableRefusesRowsAndSaysSo) {
  qa_reset_commands_for_tests();
  for (int i = 0; i < CYC_QA_MAX_COMMANDS; i++) qa_register_command("x", "", plain_handler);
  testing::internal::CaptureStderr();
  qa_register_command("late", "", plain_handler);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[cyc tcp] command table full: late is not served\n");
  EXPECT_EQ(qa_command_count(), CYC_QA_MAX_COMMANDS);
  qa_reset_commands_for_tests();
}

TEST(FieldReaders, ReadTopLevelMembersWithTheProtocolsTolerances) {
  const char* line =
      R"({"cmd":"x","a":"0x300","b":768,"d":-1,"e":true,"f":0,"g":1,"h":2,"s":"hi\n\"there\"",)"
      R"("n":{"b":5},"t":"say \"b\":9","u":"\u00e9t\u00e9"})";
  int64_t v = 0;
  EXPECT_TRUE(qa_get_int(line, "a", &v) && v == 0x300);
  EXPECT_TRUE(qa_get_int(line, "b", &v) && v == 768);
  EXPECT_TRUE(qa_get_int(line, "d", &v) && v == -1);
  EXPECT_FALSE(qa_get_int(line, "e", &v));
  EXPECT_FALSE(qa_get_int(line, "s", &v));
  EXPECT_FALSE(qa_get_int(line, "missing", &v));
  uint8_t b = 7;
  EXPECT_TRUE(qa_get_bool(line, "e", &b) && b == 1);
  EXPECT_TRUE(qa_get_bool(line, "f", &b) && b == 0);
  EXPECT_TRUE(qa_get_bool(line, "g", &b) && b == 1);
  b = 7;
  EXPECT_FALSE(qa_get_bool(line, "h", &b));
  EXPECT_FALSE(qa_get_bool(line, "a", &b));
  EXPECT_EQ(b, 7);
  char s[64];
  EXPECT_TRUE(qa_get_string(line, "s", s, sizeof s));
  EXPECT_STREQ(s, "hi\n\"there\"");
  EXPECT_TRUE(qa_get_string(line, "s", s, 3));
  EXPECT_STREQ(s, "hi");
  EXPECT_FALSE(qa_get_string(line, "s", s, 0));
  EXPECT_FALSE(qa_get_string(line, "b", s, sizeof s));
  EXPECT_TRUE(qa_get_string(line, "u", s, sizeof s));
  EXPECT_STREQ(s, "\xC3\xA9t\xC3\xA9");
  // A key inside a string value or a nested object is not a field of the request.
  EXPECT_TRUE(qa_find_field(line, "n"));
  EXPECT_FALSE(qa_find_field(line, "missing"));
  const char* spoof = R"({"cmd":"write_ram","note":"\"addr\":4660","inner":{"addr":4660},"list":[{"addr":1}]})";
  EXPECT_EQ(qa_read_int(spoof, "addr", &v), CYC_QA_INT_ABSENT);
  EXPECT_EQ(qa_read_int(spoof, "inner", &v), CYC_QA_INT_BAD);
  EXPECT_FALSE(qa_get_int("not json", "a", &v));
}

TEST(FieldReaders, OfARepeatedKeyTheFirstWins) {
  char s[16];
  int64_t v = 0;
  EXPECT_TRUE(qa_get_string(R"({"cmd":"ping","cmd":"state"})", "cmd", s, sizeof s));
  EXPECT_STREQ(s, "ping");
  EXPECT_TRUE(qa_get_int(R"({"addr":1,"inner":{"addr":3},"addr":2})", "addr", &v));
  EXPECT_EQ(v, 1);
  // A first value of the wrong kind is still the one that counts.
  EXPECT_EQ(qa_read_int(R"({"addr":"x","addr":5})", "addr", &v), CYC_QA_INT_BAD);
}

const std::string g_five_thousand_digits(5000, '9');

// Integers are exact or refused: nothing is wrapped, clamped or truncated into
// range, and a refused field is told apart from an absent one.
TEST(FieldReaders, IntegersAreExactOrRefused) {
  struct Case {
    const char* value;
    CycQaIntField result;
    int64_t read;
  } cases[] = {
      {"768", CYC_QA_INT_READ, 768},
      {"-1", CYC_QA_INT_READ, -1},
      {"768.0", CYC_QA_INT_READ, 768},
      {"7.68e2", CYC_QA_INT_READ, 768},
      {"76800E-2", CYC_QA_INT_READ, 768},
      {"0e99999999999", CYC_QA_INT_READ, 0},
      {"-0.0", CYC_QA_INT_READ, 0},
      {"9223372036854775807", CYC_QA_INT_READ, INT64_MAX},
      {"-9223372036854775808", CYC_QA_INT_READ, INT64_MIN},
      {"9.223372036854775807e18", CYC_QA_INT_READ, INT64_MAX},
      {"\"0x300\"", CYC_QA_INT_READ, 0x300},
      {"\"010\"", CYC_QA_INT_READ, 8},
      {"\"-0x10\"", CYC_QA_INT_READ, -16},
      {"\"9223372036854775807\"", CYC_QA_INT_READ, INT64_MAX},
      {"768.7", CYC_QA_INT_BAD, 0},
      {"768.0000000000000001", CYC_QA_INT_BAD, 0},
      {"1e300", CYC_QA_INT_BAD, 0},
      {"1e-300", CYC_QA_INT_BAD, 0},
      {"9223372036854775808", CYC_QA_INT_BAD, 0},
      {"18446744073709551615", CYC_QA_INT_BAD, 0},
      {"18446744073709551616", CYC_QA_INT_BAD, 0},
      {"-9223372036854775809", CYC_QA_INT_BAD, 0},
      {"12345678901234567890123", CYC_QA_INT_BAD, 0},
      {"9.3e18", CYC_QA_INT_BAD, 0},
      {"\"12345678901234567890123\"", CYC_QA_INT_BAD, 0},
      {"\"12abc\"", CYC_QA_INT_BAD, 0},
      {"\" 12\"", CYC_QA_INT_BAD, 0},
      {"\"0x\"", CYC_QA_INT_BAD, 0},
      {"\"\"", CYC_QA_INT_BAD, 0},
      {"\"768.0\"", CYC_QA_INT_BAD, 0},
      {"true", CYC_QA_INT_BAD, 0},
      {"null", CYC_QA_INT_BAD, 0},
      {"[1]", CYC_QA_INT_BAD, 0},
      {"1e400", CYC_QA_INT_BAD, 0},
      {"-1e400", CYC_QA_INT_BAD, 0},
      {"1E+400", CYC_QA_INT_BAD, 0},
      {g_five_thousand_digits.c_str(), CYC_QA_INT_BAD, 0},
  };
  for (const Case& k : cases) {
    const std::string line = std::string(R"({"cmd":"x","n":)") + k.value + "}";
    int64_t v = 42;
    EXPECT_EQ(qa_read_int(line.c_str(), "n", &v), k.result) << k.value;
    EXPECT_EQ(v, k.result == CYC_QA_INT_READ ? k.read : 42) << k.value;
    EXPECT_EQ(qa_get_int(line.c_str(), "n", &v), k.result == CYC_QA_INT_READ) << k.value;
  }
}

TEST(JsonEscape, QuotesEscapesAndCutsToValidJson) {
  char buf[64];
  json_escape("a\"b\\c\nd\te\x01", buf, sizeof buf);
  EXPECT_STREQ(buf, R"("a\"b\\c\nd\u0009e\u0001")");
  json_escape(nullptr, buf, sizeof buf);
  EXPECT_STREQ(buf, "\"\"");
  json_escape("abc", buf, 2);
  EXPECT_STREQ(buf, "");
  json_escape("abcdefghij", buf, 10);
  EXPECT_STREQ(buf, "\"ab\"");
  // Well-formed UTF-8 passes; stray bytes become U+FFFD.
  json_escape("\xC3\xA9\xFF\xC3", buf, sizeof buf);
  EXPECT_STREQ(buf, "\"\xC3\xA9\\ufffd\\ufffd\"");
}

}  // namespace
