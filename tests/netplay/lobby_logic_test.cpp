// Lobby error texts, the launch gate and the per-frame room snapshot, driven
// through the provider double.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/readiness.h"
#include "launcher/netplay/lobby_messages.h"
#include <cstdio>
#include "launcher/netplay/lobby_snapshot.h"
#include "provider_double.h"
#include "runtime/files/shown_text.h"

namespace {
// The lambdas in refusing_mods have no captures, so they reach the test's answer through these
// namespace-scope values, read at each call; a test can change them between two launch attempts.
int mods_apply_result = 0;
const char* mods_error = nullptr;

class Lobby : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder holding a small NES-style file, a 16-byte header
  // followed by 64 bytes of data, which init(true) offers as the playable file. netplay_ui_reset
  // clears the page state that netplay_ui() keeps from one test to the next.
  void SetUp() override {
    char tmpl[] = "/tmp/netplay_lobby_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    game_ = dir_ + "/game.nes";
    std::ofstream(game_, std::ios::binary) << "NES\x1A" + std::string(12, '\0') + std::string(64, 'R');
    netplay_ui_reset();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // A model with the double as its provider and, when asked, a playable file.
  void init(bool with_file) {
    // The descriptor points at the double's full table before vog_model_init runs, so the model
    // starts with a provider in place.
    d_.netplay_enabled = 1;
    d_.netplay = &double_.full();
    vog_model_init(m_.get(), nullptr, &d_, with_file ? game_.c_str() : nullptr);
  }
  std::string dir_, game_;
  LauncherDescriptor d_{};
  ProviderDouble double_;
  std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
  // A pending launch, and a mod provider that refuses the lobby's mods with
  // this error until mods_apply_result says otherwise.
  void refusing_mods(HaldenLauncherCModProvider& mods, const char* error) {
    // Both lambdas ignore their context pointer and answer from the globals, so the refusal lasts
    // until mods_apply_result is set to a nonzero value.
    mods.apply_lobby_mods = [](void*, const char*) { return mods_apply_result; };
    mods.last_error = [](void*) { return mods_error; };
    m_->mod_provider = &mods;
    // A nonzero launch_valid makes the double report a pending launch, so the next
    // netplay_launch_gate has something to act on.
    double_.launch_valid = 1;
    mods_apply_result = 0;
    mods_error = error;
  }
};
}  // namespace

// Each case sets the double's pending code, its relay answer and its matchmaking text, runs one
// error pass and checks the status line. The error is empty afterwards for every code, known or
// not, so each one is acknowledged. relay_unavailable picks its text by the relay answer, and
// cooldown uses the matchmaking text when it is not empty and a fixed text otherwise.
TEST_F(Lobby, ErrorCodesBecomeStatusTextsAndAreAcknowledged) {
  init(false);
  const struct {
    const char* code;
    int relay;
    const char* automatch;
    const char* text;
  } cases[] = {
      {"need_players", 0, nullptr, "Need two players before starting."},
      {"not_host", 0, nullptr, "Only the host can start the match."},
      {"game_mismatch", 0, nullptr, "This lobby is for a different game."},
      {"relay_unavailable", 1, nullptr,
       "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
       "connected and remove any spectators."},
      {"relay_unavailable", 0, nullptr,
       "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check "
       "port forwarding/UPnP and remove any spectators."},
      {"host_relay_spectators", 0, nullptr,
       "A match carried by the host can't include spectators. Remove them and press Play again."},
      {"cooldown", 0, "Wait 30 s", "Matchmaking: Wait 30 s"},
      {"cooldown", 0, "", "Matchmaking: Cooldown For Declining"},
      {"weird_code", 0, nullptr, "Lobby error: weird_code"},
  };
  for (const auto& c : cases) {
    double_.error = c.code;
    double_.relay = c.relay;
    double_.automatch_error = c.automatch;
    lobby_error_message(m_.get(), vog_model_netplay(m_.get()));
    EXPECT_STREQ(m_->netplay_status, c.text) << c.code;
    EXPECT_TRUE(double_.error.empty()) << c.code;
  }
  // The next frame has no code: the line keeps its text, nothing is cleared.
  double_.calls.clear();
  lobby_error_message(m_.get(), vog_model_netplay(m_.get()));
  EXPECT_STREQ(m_->netplay_status, "Lobby error: weird_code");
  EXPECT_EQ(double_.count("clear_error"), 0);
  // The relay answer is asked only for codes past missing_endpoints.
  double_.calls.clear();
  // password_invalid does not come after missing_endpoints, so it asks nothing; not_host does, and
  // asks once.
  double_.error = "password_invalid";
  lobby_error_message(m_.get(), vog_model_netplay(m_.get()));
  EXPECT_EQ(double_.count("relay_query"), 0);
  double_.error = "not_host";
  lobby_error_message(m_.get(), vog_model_netplay(m_.get()));
  EXPECT_EQ(double_.count("relay_query"), 1);
}

// name_rejected empties the stored player name and opens the name editor as an automatic prompt
// with its own message. lobby_name_rejected opens the host-lobby dialog with an error there
// instead. Neither writes to the status line.
TEST_F(Lobby, RejectedNamesReopenTheirEditors) {
  init(false);
  std::strcpy(m_->settings.player_name, "Rude");
  double_.error = "name_rejected";
  lobby_error_message(m_.get(), vog_model_netplay(m_.get()));
  EXPECT_STREQ(m_->settings.player_name, "");
  EXPECT_TRUE(netplay_ui().name_editor_open && netplay_ui().name_editor_auto);
  EXPECT_STREQ(netplay_ui().name_editor_message, "That name can't be used. Please pick another one.");
  double_.error = "lobby_name_rejected";
  lobby_error_message(m_.get(), vog_model_netplay(m_.get()));
  EXPECT_TRUE(netplay_ui().host_lobby_open);
  EXPECT_STREQ(netplay_ui().lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
  EXPECT_STREQ(m_->netplay_status, "");
}

// A table whose entries are all null, and no table at all, both get through the error pass; the
// snapshot still reports at least two seats and nobody seated. start_refusal_text gives no text
// for a null or empty code, nor for not_host when its second argument is true.
TEST_F(Lobby, EmptyTableAndUnknownCodes) {
  init(false);
  LauncherNetplayProvider bare{};
  lobby_error_message(m_.get(), &bare);
  lobby_error_message(m_.get(), nullptr);
  EXPECT_EQ(start_refusal_text(nullptr, true), nullptr);
  EXPECT_EQ(start_refusal_text("", true), nullptr);
  EXPECT_EQ(start_refusal_text("not_host", true), nullptr);
  LauncherLobbySnapshot s;
  build_lobby_snapshot(m_.get(), &bare, &s);
  EXPECT_GE(s.seat_count, 2);
  EXPECT_EQ(s.seated, 0);
  EXPECT_EQ(s.spectator_places, 0);
}

// Without a playable file the pending launch is still taken from the provider, once, but nothing
// starts and the status line asks for the ROM.
TEST_F(Lobby, LaunchGateNeedsAPlayableFile) {
  init(false);
  double_.launch_valid = 1;
  netplay_launch_gate(m_.get());
  EXPECT_EQ(m_->exit_action, 0);
  EXPECT_EQ(double_.count("consume_pending_launch"), 1);
  EXPECT_STREQ(m_->netplay_status, "Cannot start: select your ROM first.");
}

// A launch_valid of 0 leaves nothing to take. With 5 the gate copies the double's record into
// settings.netplay_launch, where byte 0 holds the 5 and byte 247 holds 0xAB, and sets exit_action
// to 1.
TEST_F(Lobby, LaunchGateCopiesTheRecordAndPlays) {
  init(true);
  ASSERT_TRUE(vog_file_ready_to_play(m_.get()));
  double_.launch_valid = 0;  // nothing pending
  netplay_launch_gate(m_.get());
  EXPECT_EQ(m_->exit_action, 0);
  double_.launch_valid = 5;
  netplay_launch_gate(m_.get());
  EXPECT_EQ(m_->exit_action, 1);
  EXPECT_EQ(m_->settings.netplay_launch[0], 5);
  EXPECT_EQ(m_->settings.netplay_launch[247], 0xAB);
  EXPECT_EQ(double_.count("consume_pending_launch"), 1);
}

// When the mod provider refuses, its reason follows "Cannot start: " on the status line and the
// launch is not consumed. The same launch therefore goes through on the next attempt, once the
// mods apply.
TEST_F(Lobby, LaunchGateKeepsTheLaunchWhenModsFail) {
  init(true);
  HaldenLauncherCModProvider mods{};
  refusing_mods(mods, "feature x needs a file");
  netplay_launch_gate(m_.get());
  EXPECT_EQ(m_->exit_action, 0);
  EXPECT_STREQ(m_->netplay_status, "Cannot start: feature x needs a file");
  EXPECT_EQ(double_.count("consume_pending_launch"), 0);
  mods_apply_result = 1;
  netplay_launch_gate(m_.get());
  EXPECT_EQ(m_->exit_action, 1);
}

TEST_F(Lobby, SnapshotSeatsSpectatorsAndReadiness) {
  init(true);
  // With room for 12 and the spectator base at seat 8, seats 0 to 7 are player seats and 12 - 8 =
  // 4 spectator places follow. Sam at seat 9 takes place 9 - 8 = 1. Nine sits at seat 9 without
  // being a spectator and is not among the three seated.
  double_.max_players = 12;
  double_.spectators_enabled = 1;
  double_.spectator_capacity = 6;
  double_.spectator_seat = 8;
  LauncherLobbyMember host = member(0, "Hana");
  host.is_host = 1;
  host.ready = 0;  // the host is never listed as not ready
  LauncherLobbyMember lacking = member(2, "Lee", 0);
  lacking.mods_checked = 1;  // lacks the game and owes a file: named in both lists
  lacking.missing_files = 1;
  std::strcpy(lacking.needed_files, "pkg/x");
  LauncherLobbyMember files = member(3, "Fay");
  files.mods_checked = 1;
  files.missing_files = 2;
  std::strcpy(files.needed_files, "pkg/hd;;pkg/hd;loose");
  LauncherLobbyMember spectator = member(9, "Sam");
  spectator.is_spectator = 1;
  LauncherLobbyMember far = member(13, "Far");
  far.is_spectator = 1;
  double_.members = {host, lacking, files, spectator, far, member(9, "Nine")};
  LauncherLobbySnapshot s;
  build_lobby_snapshot(m_.get(), vog_model_netplay(m_.get()), &s);
  EXPECT_EQ(s.seat_count, 8);
  EXPECT_EQ(m_->lobby_player_limit, 12);
  EXPECT_EQ(s.spectator_places, 4);
  EXPECT_TRUE(s.spectator_taken[1]);
  EXPECT_FALSE(s.spectator_taken[3]);  // seat 13 lies past the four places
  EXPECT_EQ(s.seated, 3);
  // Lee is the only one listed as not ready, because the host's ready flag of 0 is not counted.
  EXPECT_EQ(s.not_ready_count, 1);
  EXPECT_STREQ(s.not_ready_names, "Lee");
  // Two members owe files. Each package shows by the part after its slash, and only once, so Fay's
  // pkg/hd twice, an empty entry and loose give just hd.
  EXPECT_EQ(s.missing_files_count, 2);
  EXPECT_STREQ(s.missing_files_text, "Lee (x), Fay (hd)");
  EXPECT_FALSE(s.game_not_ready);
  EXPECT_FALSE(s.link_lobby);
  double_.types_available = 1;
  build_lobby_snapshot(m_.get(), vog_model_netplay(m_.get()), &s);
  EXPECT_TRUE(s.link_lobby);

  // A capacity of 1 falls back to the stored limit; a base of 0 hides spectators.
  double_.max_players = 1;
  double_.spectator_seat = 0;
  m_->lobby_player_limit = 3;
  build_lobby_snapshot(m_.get(), vog_model_netplay(m_.get()), &s);
  EXPECT_EQ(s.seat_count, 3);
  EXPECT_EQ(s.spectator_places, 0);
  EXPECT_FALSE(s.link_lobby);
}

// The text after each slash becomes a label, in the order first seen. Empty entries, repeats and
// entries without a slash are dropped, so "a/x;;a/x;b" gives only "x".
TEST(ModPlan, LabelsOnceInOrder) {
  EXPECT_EQ(resolve_mod_plan(nullptr, ""), "");
  EXPECT_EQ(resolve_mod_plan(nullptr, "a/x;;a/x;b"), "x");
  EXPECT_EQ(resolve_mod_plan(nullptr, "a/x;c/y;"), "x, y");
}

TEST(ModPlan, RequiredResourceLabelsFromTheModProvider) {
  auto m = std::make_unique<LauncherModel>();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  HaldenLauncherCModProvider mods{};
  // Only the feature hd has resources, three of them. Index 0 is required, index 1 is not, and
  // index 2 reports that it filled nothing.
  mods.resource_count = [](void*, const char*, const char* feature) { return std::strcmp(feature, "hd") ? 0 : 3; };
  mods.get_resource = [](void*, const char*, const char*, int i, HaldenLauncherCModResource* r) {
    if (i == 2) return 0;  // not filled: left out
    std::snprintf(r->label, sizeof r->label, "%s", i == 0 ? "Texture pack" : "Optional sounds");
    r->required = i == 0;
    return 1;
  };
  m->mod_provider = &mods;
  // hd is replaced by the labels of its filled, required resources, here only "Texture pack".
  // other has no resources and keeps its own name. The second hd adds nothing.
  EXPECT_EQ(resolve_mod_plan(m.get(), "pkg/hd;pkg/other;pkg/hd"), "Texture pack, other");
}

// The provider's texts in the 160-byte status line end on a whole character.
TEST_F(Lobby, StatusLinesFromProviderTextEndOnWholeCharacters) {
  init(true);
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // cyc_utf8_take returns the byte length of the character at the front and 0 when the bytes there
  // do not form one, so any 0 means a broken character.
  auto valid = [](const char* text) {
    uint32_t code = 0;
    for (size_t at = 0, n = 0, size = std::strlen(text); at < size; at += n)
      if ((n = cyc_utf8_take(text + at, size - at, &code)) == 0) return false;
    return true;
  };
  const std::string emoji = "\xF0\x9F\x98\x80", kanji = "\xE9\xBE\x8D";
  // "Matchmaking: " and "Lobby error: " are 13 bytes: 146 left.
  const std::string cooldown = times(emoji, 40), code = "x" + times(kanji, 60);
  double_.error = "cooldown";
  double_.automatch_error = cooldown.c_str();
  lobby_error_message(m_.get(), vog_model_netplay(m_.get()));
  EXPECT_EQ(std::string(m_->netplay_status), "Matchmaking: " + times(emoji, 36));
  double_.error = code;
  lobby_error_message(m_.get(), vog_model_netplay(m_.get()));
  EXPECT_EQ(std::string(m_->netplay_status), "Lobby error: x" + times(kanji, 48));
  // "Cannot start: " (14 bytes) and the mod provider's reason.
  HaldenLauncherCModProvider mods{};
  // After the 14-byte prefix, 145 bytes remain. "ab" takes 2 and 47 kanji take 141, and a 48th
  // would need 146.
  const std::string reason = "ab" + times(kanji, 80);
  refusing_mods(mods, reason.c_str());
  netplay_launch_gate(m_.get());
  EXPECT_EQ(std::string(m_->netplay_status), "Cannot start: ab" + times(kanji, 47));
  EXPECT_TRUE(valid(m_->status_line));
  EXPECT_TRUE(valid(m_->netplay_status));
  // reason is destroyed when the test returns, so the global must stop pointing into it.
  mods_error = nullptr;
}
