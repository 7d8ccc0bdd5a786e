// The command server's transport, framing, replies and field readers, over a
// real loopback socket in the same process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/command_server.h"
#include "loopback_client.h"

namespace {

std::string g_last_line;

void echo_handler(int32_t id, char* line) {
  g_last_line = line;
  qa_reply_ok(id, "\"echo\":1");
}
void plain_handler(int32_t id, char* line) { qa_reply_ok(id, nullptr); }
void quote_error_handler(int32_t id, char* line) { qa_reply_error(id, "bad \"thing\"\\ here\nnext"); }
void big_handler(int32_t id, char* line) { qa_reply_ok(id, ("\"blob\":\"" + std::string(60000, 'x') + "\"").c_str()); }

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    qa_reset_commands_for_tests();
    qa_register_command("ping", "liveness", echo_handler);
    qa_register_command("plain", nullptr, plain_handler);
    qa_register_command("oops", "fails", quote_error_handler);
    qa_register_command("big", "a large reply", big_handler);
    port_ = listen_on_free_port();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    qa_server_close();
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

TEST_F(Server, AClientThatNeverReadsIsDroppedAndTheNextIsServed) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port_));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string burst;
  for (int i = 0; i < 200; i++) burst += "{\"cmd\":\"big\"}\n";
  send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
  // Each poll returns: a full socket costs at most the bounded wait, then the
  // client is dropped.
  for (int i = 0; i < 20; i++) qa_server_poll();
  LoopbackClient next(port_);
  EXPECT_EQ(next.request(R"({"cmd":"ping","id":9})"), R"({"id":9,"ok":true,"echo":1})");
  close(fd);
}

TEST_F(Server, OverLongLinesAreCutAndThenRefusedAsNotAnObject) {
  LoopbackClient c(port_);
  std::string line = R"({"cmd":"ping","id":1,"pad":")" + std::string(9000, 'p') + "\"}";
  c.send_raw(line + "\n");
  EXPECT_TRUE(c.closed_by_server());
}

TEST_F(Server, ListenRefusesABusyPortAndClosingFreesIt) {
  EXPECT_FALSE(qa_server_listen(port_));
  qa_server_close();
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
      R"({"cmd":"x","a":"0x300","b":768,"c":"12abc","d":-1,"e":true,"f":0,"g":1,"h":2,"s":"hi\n\"there\"",)"
      R"("n":{"b":5},"t":"say \"b\":9","u":"\u00e9t\u00e9","big":18446744073709551615,"fl":16.7})";
  int64_t v = 0;
  EXPECT_TRUE(qa_get_int(line, "a", &v) && v == 0x300);
  EXPECT_TRUE(qa_get_int(line, "b", &v) && v == 768);
  EXPECT_TRUE(qa_get_int(line, "c", &v) && v == 12);
  EXPECT_TRUE(qa_get_int(line, "d", &v) && v == -1);
  EXPECT_TRUE(qa_get_int(line, "big", &v) && v == INT64_MAX);
  EXPECT_TRUE(qa_get_int(line, "fl", &v) && v == 16);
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
  const char* spoof = R"({"cmd":"write_ram","note":"\"addr\":4660","inner":{"addr":4660}})";
  EXPECT_FALSE(qa_get_int(spoof, "addr", &v));
  // First of duplicate keys is not guaranteed by JSON; the parser keeps one value.
  EXPECT_FALSE(qa_get_int("not json", "a", &v));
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
