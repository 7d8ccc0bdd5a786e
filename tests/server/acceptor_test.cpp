// Connections taken on a thread of their own: the player's are served as
// when the poll takes them, another user's are reset by that thread without
// waiting for a poll, and no more of the player's are taken than may wait.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "frontend/command_server.h"
#include "loopback_client.h"

namespace {

void ping_handler(int32_t id, char*) { qa_reply_ok(id, nullptr); }

class ServerWithAnAcceptor : public ::testing::Test {
 protected:
  void SetUp() override {
    qa_reset_commands_for_tests();
    qa_register_command("ping", nullptr, ping_handler);
    port_ = listen_on_free_port();
    ASSERT_NE(port_, 0);
    ASSERT_TRUE(qa_server_start_acceptor());
    // The first pass counts the descriptors connections may have: the
    // thread takes none before.
    qa_server_poll();
  }
  void TearDown() override {
    close_server();
    qa_reset_commands_for_tests();
  }
  // Polls as the window loop does, about once a frame, until fd has a reply
  // line or the generous deadline passes; the line, or "".
  static std::string reply_of(int fd) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      qa_server_poll();
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 16) <= 0) continue;
      char buf[256];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    const size_t lf = got.find('\n');
    return lf == std::string::npos ? "" : got.substr(0, lf);
  }
  int32_t port_ = 0;
};

// However the player's client reaches 127.0.0.1, it is served.
TEST_F(ServerWithAnAcceptor, ThePlayersClientsAreServedHoweverTheyDial) {
  const struct {
    Dial dial;
    const char* name;
  } dials[] = {{Dial::v4, "127.0.0.1"}, {Dial::v4_from_127_0_0_2, "from 127.0.0.2"}, {Dial::v4_mapped, "::ffff:127.0.0.1"}};
  for (const auto& k : dials) {
    SCOPED_TRACE(k.name);
    if (!can_dial(k.dial)) continue;
    LoopbackClient c(port_, k.dial);
    ASSERT_TRUE(c.connected());
    c.send_raw("{\"cmd\":\"ping\",\"id\":1}\n");
    EXPECT_EQ(reply_of(c.fd()), R"({"id":1,"ok":true})");
  }
}

// Another user's connection is reset by the thread while nothing polls, and
// the refusal is said.
TEST_F(ServerWithAnAcceptor, AnotherUsersConnectionIsResetWhileNothingPolls) {
  constexpr uid_t kNobody = 65534;
  constexpr int kCannotSwitch = 3;
  if (geteuid() != 0) GTEST_SKIP() << "running as uid " << geteuid() << ": another user's client needs root to start";
  testing::internal::CaptureStderr();
  const int32_t port = port_;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(kCannotSwitch);
    // It sends nothing: a send after the reset would take the reset's error.
    LoopbackClient other(port);
    if (!other.connected()) _exit(4);
    pollfd p{other.fd(), POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) _exit(5);
    char byte = 0;
    const ssize_t n = recv(other.fd(), &byte, 1, 0);
    _exit(n < 0 && errno == ECONNRESET ? 0 : n == 0 ? 6 : 7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close_server();  // the thread's lines are out once it has ended
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotSwitch) GTEST_SKIP() << "cannot become uid 65534 here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: no connection, 5: nothing within 30 s, 6: closed, not reset, 7: sent bytes";
  EXPECT_NE(said.find("[cyc tcp] refused a connection from 127.0.0.1:"), std::string::npos) << said;
  EXPECT_NE(said.find(": its socket belongs to uid 65534, not 0\n"), std::string::npos) << said;
}

// While the player's client keeps its turn and its own connections fill
// every place, the thread takes no more of them: the rest wait in the
// kernel's queue, holding none of the game's descriptors. Once the client
// leaves, each is taken and served in turn.
TEST_F(ServerWithAnAcceptor, NoMoreOfThePlayersConnectionsAreTakenThanMayWait) {
  constexpr int kMore = CYC_QA_MAX_WAITING + 32;
  auto player = std::make_unique<LoopbackClient>(port_);
  player->send_raw("{\"cmd\":\"ping\",\"id\":1}\n");
  ASSERT_EQ(reply_of(player->fd()), R"({"id":1,"ok":true})");
  const int before = open_descriptor_count();
  // Each sends its request and its end, as nc -q0 does: none is idle, so
  // none makes way for another.
  std::vector<std::unique_ptr<LoopbackClient>> more;
  for (int i = 0; i < kMore; i++) {
    more.push_back(std::make_unique<LoopbackClient>(port_));
    ASSERT_TRUE(more.back()->connected());
    more.back()->send_raw("{\"cmd\":\"ping\",\"id\":" + std::to_string(100 + i) + "}\n");
    shutdown(more.back()->fd(), SHUT_WR);
  }
  // The player pings on, as the window loop polls, while the thread fills
  // every place: on a loaded machine it may have its turn only much later,
  // so the wait is for that (the deadline only bounds a hang), and then for
  // as many pings again, none of which may see one more taken.
  int most = 0, filled_at = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; filled_at < 0 ? std::chrono::steady_clock::now() < deadline : i < 2 * filled_at + 20; i++) {
    const std::string id = std::to_string(10 + i);
    player->send_raw("{\"cmd\":\"ping\",\"id\":" + id + "}\n");
    ASSERT_EQ(reply_of(player->fd()), "{\"id\":" + id + ",\"ok\":true}");
    most = std::max(most, open_descriptor_count() - before - kMore);
    if (filled_at < 0 && most >= CYC_QA_MAX_WAITING) filled_at = i;
  }
  EXPECT_GE(filled_at, 0) << "at most " << most << " taken in 60 s";
  EXPECT_EQ(most, CYC_QA_MAX_WAITING);
  player.reset();
  for (int i = 0; i < kMore; i++)
    EXPECT_EQ(reply_of(more[static_cast<size_t>(i)]->fd()), "{\"id\":" + std::to_string(100 + i) + ",\"ok\":true}")
        << i;
}

}  // namespace
