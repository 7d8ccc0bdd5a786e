// The Host Lobby form's create action and the lobby room's seats: state
// texts, drops between seats, and the room drawn with the double.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/netplay/host_lobby.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/lobby_room.h"
#include "launcher/netplay/room_footer.h"
#include "launcher/netplay/room_settings.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_theme.h"
#include "netplay_test_support.h"
#include "provider_double.h"

namespace {
// Drives the launcher's host form, lobby room and seat logic against a ProviderDouble. Each test
// gets a fresh model bound to the double's full table and a temporary directory as the executable
// directory, so saved settings land there. The netplay UI state returned by netplay_ui() is shared
// across tests, so it is reset before each one. Pure helpers such as member_state_text,
// auto_input_delay and bios_note are checked by tables, while hosting, seat drops and match starts
// are checked through the double's call log and status texts. Tests that draw call start_drawing
// first, and TearDown destroys that headless ImGui context.
class Room : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the array must be writable, and the same buffer
    // then becomes dir_.
    char tmpl[] = "/tmp/netplay_room_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Redirecting the executable directory keeps files such as saves/netplay/network settings
    // inside the temporary directory.
    vog_set_exe_dir(dir_.c_str());
    // Without this reset, flags left in the global netplay UI state by an earlier test would carry
    // over.
    netplay_ui_reset();
    d_.netplay_enabled = 1;
    // The descriptor points at the double's own table, so changes a test makes to double_.table
    // are seen by the code under test.
    d_.netplay = &double_.full();
    vog_model_init(m_.get(), nullptr, &d_, nullptr);
    // Tests rely on this name, for example in "Hana's Lobby".
    std::strcpy(m_->settings.player_name, "Hana");
    // A usable address lets host_lobby_can_create pass unless a test replaces it.
    std::strcpy(netplay_ui().preferred_address, "192.168.1.5");
  }
  void TearDown() override {
    // Only a test that called start_drawing has a context to destroy.
    if (drawing_) ImGui::DestroyContext();
    // The redirect is undone before the directory it points at is removed.
    vog_set_exe_dir(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // Launcher frames from here on, in a headless context the test ends.
  void start_drawing() {
    start_headless_imgui(theme_);
    drawing_ = true;
  }
  // The local player in a two-player lobby, with the others given.
  void seat_you(std::vector<LauncherLobbyMember> others = {}) {
    // The local member always takes seat 0, followed by the others in the order given.
    LauncherLobbyMember you = member(0, "Hana");
    you.is_you = 1;
    others.insert(others.begin(), you);
    double_.members = others;
    double_.in_lobby = 1;
    double_.max_players = 2;
  }
  std::string dir_;
  LauncherTheme theme_{};
  bool drawing_ = false;
  LauncherDescriptor d_{};
  ProviderDouble double_;
  std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};
}  // namespace

TEST_F(Room, CreateButtonNeedsAPortAndAnAddress) {
  const struct {
    const char* port;
    const char* address;
    bool ok;
  } cases[] = {{"", "192.168.1.5", false},   {"0", "192.168.1.5", false},     {"65536", "192.168.1.5", false},
               {"7777", "Unavailable", false}, {"7777", "Detecting...", false}, {"7777", "", false},
               {"65535", "192.168.1.5", true}};
  for (const auto& c : cases) {
    // An empty port, 0 and 65536 fall outside 1..65535. An address that is empty, "Unavailable" or
    // "Detecting..." is not usable. So only the last case may create.
    std::strcpy(m_->port_text, c.port);
    std::strcpy(netplay_ui().preferred_address, c.address);
    EXPECT_EQ(host_lobby_can_create(m_.get()), c.ok) << c.port << " " << c.address;
  }
}

TEST_F(Room, OnlineHostingMovesPastATakenPort) {
  HeldPort taken;
  ASSERT_GE(taken.fd, 0);
  // Whether or not taken+1 could be held, the search must end above the held port.
  HeldPort next(taken.port + 1);
  next.release();  // known free just now
  std::snprintf(m_->port_text, sizeof m_->port_text, "%d", taken.port);
  netplay_ui().hosting_lan = false;
  m_->lobby_name[0] = 0;
  // Online hosting does not refuse the held port. It searches upward and writes the port it used
  // back into port_text.
  ASSERT_TRUE(create_hosted_lobby(m_.get()));
  int used = std::atoi(m_->port_text);
  EXPECT_GT(used, taken.port);
  EXPECT_EQ(double_.created_address, "192.168.1.5:" + std::to_string(used));
  // An empty lobby name falls back to "Netplay Lobby".
  EXPECT_EQ(double_.created_name, "Netplay Lobby");
  EXPECT_EQ(double_.created_lan, 0);
  EXPECT_GE(double_.created_players, 2);
  // The match settings go over first, in this order.
  std::vector<std::string> order;
  // Only set_* entries and create_lobby are kept, so polls or other logged calls in between do not
  // disturb the order check.
  for (const std::string& c : double_.calls)
    if (c.rfind("set_", 0) == 0 || c == "create_lobby") order.push_back(c);
  EXPECT_EQ(order, (std::vector<std::string>{"set_rollback", "set_input_prediction", "set_input_delay",
                                             "create_lobby"}));
  // The chosen port is saved under the temporary directory as preferred_port=<port>.
  std::ifstream in(dir_ + "/saves/netplay/network settings");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("preferred_port=" + std::to_string(used)), std::string::npos);
}

TEST_F(Room, LanHostingRefusesATakenPortAndCreateFailuresKeepTheForm) {
  HeldPort taken;
  ASSERT_GE(taken.fd, 0);
  std::snprintf(m_->port_text, sizeof m_->port_text, "%d", taken.port);
  netplay_ui().hosting_lan = true;
  netplay_ui().host_lobby_open = true;
  // LAN hosting refuses a held port outright with a message naming it, and create_lobby is never
  // called.
  EXPECT_FALSE(create_hosted_lobby(m_.get()));
  EXPECT_EQ(std::string(netplay_ui().host_error),
            "Port " + std::to_string(taken.port) + " is already in use. Choose a different port for this LAN lobby.");
  EXPECT_EQ(double_.count("create_lobby"), 0);
  HeldPort free_now;
  int port = free_now.port;
  free_now.release();
  std::snprintf(m_->port_text, sizeof m_->port_text, "%d", port);
  // A non-zero create_lobby code leaves the form open with a generic error.
  double_.create_rc = 5;
  EXPECT_FALSE(create_hosted_lobby(m_.get()));
  EXPECT_STREQ(netplay_ui().host_error, "Could not create lobby.");
  EXPECT_TRUE(netplay_ui().host_lobby_open);
  // A name the provider rejects is reported in lobby_name_error rather than host_error.
  double_.rejected_names = {"Bad name"};
  std::strcpy(m_->lobby_name, "Bad name");
  EXPECT_FALSE(create_hosted_lobby(m_.get()));
  EXPECT_STREQ(netplay_ui().lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
  double_.rejected_names.clear();
  double_.create_rc = 0;
  // On success the model enters the LAN lobby, the form closes and lan is passed as 1.
  EXPECT_TRUE(create_hosted_lobby(m_.get()));
  EXPECT_TRUE(netplay_ui().in_lan_lobby);
  EXPECT_FALSE(netplay_ui().host_lobby_open);
  EXPECT_EQ(double_.created_lan, 1);
}

TEST_F(Room, BeginHostingFillsTheLobbyName) {
  netplay_ui().netplay_mode = 1;
  m_->lobby_name[0] = 0;
  std::strcpy(netplay_ui().host_password, "old");
  // The empty lobby name is filled in from the player name as "Hana's Lobby", and the leftover
  // password is cleared.
  begin_host_lobby(m_.get());
  EXPECT_TRUE(netplay_ui().host_lobby_open);
  EXPECT_TRUE(netplay_ui().hosting_lan);
  EXPECT_STREQ(m_->lobby_name, "Hana's Lobby");
  EXPECT_STREQ(netplay_ui().host_password, "");
  // Without a name the Player Name editor comes first.
  netplay_ui_reset();
  m_->settings.player_name[0] = 0;
  begin_host_lobby(m_.get());
  EXPECT_FALSE(netplay_ui().host_lobby_open);
  EXPECT_TRUE(netplay_ui().name_editor_open);
}

// The cases fix the precedence. Host wins over everything, and a spectator reads Watching. A
// checked member missing mods reads Needs mods even when files are also missing, and missing files
// alone read Needs files. A member that is neither ready nor checked reads Not ready despite
// non-zero counts.
TEST(SeatRows, StateTexts) {
  const struct {
    int is_host, spectator, ready, checked, missing_mods, missing_files;
    const char* text;
  } cases[] = {{1, 0, 0, 0, 0, 0, "Host"},       {0, 1, 1, 0, 0, 0, "Watching"},
               {0, 0, 1, 1, 1, 2, "Needs mods"}, {0, 0, 1, 1, 0, 2, "Needs files"},
               {0, 0, 1, 1, 0, 0, "Connected"},  {0, 0, 0, 0, 3, 3, "Not ready"}};
  for (const auto& c : cases) {
    LauncherLobbyMember m{};
    m.is_host = c.is_host;
    m.ready = c.ready;
    m.mods_checked = c.checked;
    m.missing_mods = c.missing_mods;
    m.missing_files = c.missing_files;
    EXPECT_STREQ(member_state_text(m, c.spectator), c.text);
  }
}

TEST_F(Room, DropsBetweenSeats) {
  LauncherLobbyMember seats[4] = {member(0, "Hana"), member(1, "Lee"), member(2, "Me"), LauncherLobbyMember{}};
  seats[0].is_host = 1;
  bool taken[4] = {true, true, true, false};
  LauncherLobbyMember specs[2] = {};
  bool spec_taken[2] = {false, false};
  // Drop targets are seat numbers across both tables. The player table starts at 0 and the
  // spectator table at 8, so the status texts call 3 "P4" and 8 "S1".
  SeatTable tables[2] = {{seats, taken, 4, 0, false, "P"}, {specs, spec_taken, 2, 8, true, "S"}};
  const LauncherNetplayProvider* p = &double_.table;

  // A guest: its own row onto a taken seat asks for a swap, onto a free seat
  // asks for the seat; another member's row does nothing; itself, nothing.
  seats[2].is_you = 1;
  // For a guest, dropping its own row on itself and dragging another member's row are both
  // ignored, so nothing is logged.
  handle_seat_drop(m_.get(), p, 2, 2, tables, 2, false);
  handle_seat_drop(m_.get(), p, 1, 3, tables, 2, false);
  EXPECT_TRUE(double_.calls.empty());
  handle_seat_drop(m_.get(), p, 2, 1, tables, 2, false);
  handle_seat_drop(m_.get(), p, 2, 3, tables, 2, false);
  EXPECT_EQ(double_.calls, (std::vector<std::string>{"request_swap 1", "request_seat 3"}));
  // A non-zero request_seat result is reported with the target seat's name.
  double_.seat_rc = 1;
  handle_seat_drop(m_.get(), p, 2, 3, tables, 2, false);
  EXPECT_STREQ(m_->netplay_status, "Could not move to P4 (seat refused by the host).");
  // Without a request_swap slot, a drop onto a taken seat only reports that the seat is taken.
  double_.table.request_swap = nullptr;
  handle_seat_drop(m_.get(), p, 2, 1, tables, 2, false);
  EXPECT_STREQ(m_->netplay_status, "P2 is taken.");

  // The host moves others; a refusal is reported.
  seats[2].is_you = 0;
  seats[0].is_you = 1;
  double_.calls.clear();
  double_.move_rc = 1;
  // With the host flag true, a drop moves the dragged member with move_member. A move_rc of 1 is
  // reported as a refusal naming the member and the target.
  handle_seat_drop(m_.get(), p, 1, 8, tables, 2, true);
  EXPECT_EQ(double_.calls, (std::vector<std::string>{"move 1>8"}));
  EXPECT_STREQ(m_->netplay_status, "Could not move Lee to S1.");
  // The host's own row into the spectators needs the room's consent.
  double_.calls.clear();
  // Seat 9 is S2. The host's own row goes there only when host_may_spectate allows it, and
  // otherwise nothing is sent.
  handle_seat_drop(m_.get(), p, 0, 9, tables, 2, true);
  EXPECT_STREQ(m_->netplay_status, "This room cannot run the match with the host in the spectator table.");
  EXPECT_TRUE(double_.calls.empty());
  double_.may_spectate = 1;
  handle_seat_drop(m_.get(), p, 0, 9, tables, 2, true);
  EXPECT_EQ(double_.calls, (std::vector<std::string>{"move 0>9"}));
}

TEST_F(Room, RoomDrawsWithTheDoubleAndLeavesQuietly) {
  start_drawing();
  LauncherLobbyMember host = member(0, "Hana");
  host.is_host = host.is_you = 1;
  LauncherLobbyMember spectator = member(8, "Sam");
  spectator.is_spectator = 1;
  double_.members = {host, member(1, "Lee", 0), spectator};
  double_.in_lobby = 1;
  double_.is_host = 1;
  double_.max_players = 4;
  double_.spectators_enabled = 1;
  double_.spectator_capacity = 2;
  double_.spectator_seat = 8;
  m_->view = LAUNCHER_VIEW_LOBBY;
  // The widths straddle the 920-unit layout switch, and types_available alternates between 0 and
  // 1, so both layouts are drawn in both lobby-type states.
  for (float width : {919.0f, 920.0f, 1280.0f}) {
    for (int linked = 0; linked < 2; ++linked) {
      double_.types_available = linked;
      launcher_frames(m_.get(), theme_, 3, width);
    }
  }
  double_.in_lobby = 0;
  double_.calls.clear();
  // After the provider reports no lobby, one frame still polls exactly once.
  launcher_frames(m_.get(), theme_, 1);
  EXPECT_EQ(double_.count("poll"), 1);
}

TEST(MatchStart, AutomaticInputDelay) {
  const struct {
    int latency;
    bool rollback;
    int delay;
  } cases[] = {{0, true, 4},    {49, true, 4},    {79, true, 5},     {119, true, 7}, {159, true, 8},
               {199, true, 9},  {200, true, 10},  {0, false, 4},     {100, false, 7}, {33, false, 4},
               {34, false, 5},  {1000, false, 20}, {560, false, 20}, {528, false, 19},
               {2147483647, false, 20}, {2147483647, true, 10}, {-5, false, 4}};
  // The cases pin the ends of both curves. Zero and negative latency give 4. Without rollback the
  // delay steps from 4 to 5 between 33 and 34 ms and caps at 20 (528 ms gives 19, 560 ms gives
  // 20). With rollback it caps at 10 from 200 ms. INT_MAX still lands on each cap.
  for (const auto& c : cases) EXPECT_EQ(auto_input_delay(c.latency, c.rollback), c.delay) << c.latency;
}

TEST_F(Room, PlaySendsDerivedSettingsAndStarts) {
  LauncherLobbyMember me = member(0, "Hana");
  me.is_you = 1;
  me.latency_ms = 500;  // the local player's own latency never counts
  LauncherLobbyMember far = member(1, "Lee");
  far.latency_ms = 200;
  LauncherLobbyMember unknown = member(2, "Kim");
  unknown.latency_ms = -1;
  // Only other members with a known latency count. Skipping the local 500 ms and Kim's -1 leaves
  // 200 ms, which with rollback gives a delay of 10.
  double_.members = {me, far, unknown};
  m_->rollback = true;
  start_room_match(m_.get());
  EXPECT_EQ(double_.delay, 10);
  // In both runs here the prediction is four above the delay: 10 gives 14, and the manual 3 below
  // gives 7.
  EXPECT_EQ(double_.prediction, 14);
  EXPECT_EQ(double_.count("start_match"), 1);
  EXPECT_STREQ(m_->netplay_status, "Starting match\xe2\x80\xa6");
  // A manual delay is not sent, but prediction still follows it.
  double_.calls.clear();
  // With a manual delay, the latency change to 79 does not affect prediction, and no delay is
  // sent.
  netplay_ui().manual_input_delay = true;
  m_->input_delay = 3;
  double_.members[1].latency_ms = 79;
  start_room_match(m_.get());
  EXPECT_EQ(double_.count("set_input_delay"), 0);
  EXPECT_EQ(double_.prediction, 7);
  // A non-zero start_match code is reported as a start failure.
  double_.start_rc = 1;
  start_room_match(m_.get());
  EXPECT_STREQ(m_->netplay_status, "Could not start lobby (need at least two players, or server rejected start).");
  // Leaving returns to the list, which refreshes again.
  m_->lobby_list_entered = true;
  netplay_ui().in_lan_lobby = true;
  // Leaving clears lobby_list_entered so the list refreshes, and it also clears the LAN room flag.
  leave_room(m_.get());
  EXPECT_EQ(double_.count("leave_lobby"), 1);
  EXPECT_EQ(m_->view, LAUNCHER_VIEW_NETPLAY);
  EXPECT_FALSE(m_->lobby_list_entered);
  EXPECT_FALSE(netplay_ui().in_lan_lobby);
}

TEST_F(Room, GuestsFollowTheProvidersMatchSettings) {
  double_.table.get_input_delay = [](void*) { return 25; };
  double_.table.get_input_prediction = [](void*) { return 1; };
  double_.table.get_rollback = [](void*) { return 0; };
  double_.table.room_flag_a = [](void*) { return 1; };
  m_->rollback = true;
  // A guest takes the provider's values: delay 25 is held to 20, prediction 1 is raised to 2, and
  // the provider's rollback of 0 overrides the local true.
  read_room_settings(m_.get());
  EXPECT_EQ(m_->input_delay, 20);
  EXPECT_EQ(m_->input_prediction, 2);
  EXPECT_FALSE(m_->rollback);
  EXPECT_TRUE(netplay_ui().room_flag_a);
  netplay_ui().in_lan_lobby = true;  // LAN rooms have no room flags
  read_room_settings(m_.get());
  EXPECT_FALSE(netplay_ui().room_flag_a);

  // The Lobby Settings modal for the host and for a guest, LAN and online.
  start_drawing();
  double_.members = {member(0, "Hana"), member(1, "Lee")};
  double_.in_lobby = 1;
  m_->view = LAUNCHER_VIEW_LOBBY;
  // Each of the four host and LAN combinations opens the settings modal and draws three frames.
  for (int host = 0; host < 2; ++host) {
    for (int lan = 0; lan < 2; ++lan) {
      double_.is_host = host;
      netplay_ui().in_lan_lobby = lan;
      std::strcpy(netplay_ui().lan_lobby_address, "192.168.1.5:7790");
      open_room_settings(m_.get());
      launcher_frames(m_.get(), theme_, 3);
    }
  }
  // The double provides no public address, so after drawing this field reads "Unavailable".
  EXPECT_STREQ(netplay_ui().public_address, "Unavailable");
}

TEST_F(Room, FrameFollowsTheProviderIntoAndOutOfTheRoom) {
  m_->view = LAUNCHER_VIEW_NETPLAY;
  double_.in_lobby = 1;
  // The view follows the provider's in_lobby answer, moving into the room when it is set.
  netplay_lobby_follow(m_.get());
  EXPECT_EQ(m_->view, LAUNCHER_VIEW_LOBBY);
  m_->lobby_list_entered = true;
  netplay_ui().in_lan_lobby = true;
  double_.in_lobby = 0;
  // Following the provider out of the room clears both the list flag and the LAN flag.
  netplay_lobby_follow(m_.get());
  EXPECT_EQ(m_->view, LAUNCHER_VIEW_NETPLAY);
  EXPECT_FALSE(m_->lobby_list_entered);
  EXPECT_FALSE(netplay_ui().in_lan_lobby);
  // Without the in-lobby query the LAN flag decides.
  double_.table.in_lobby = nullptr;
  netplay_ui().in_lan_lobby = true;
  netplay_lobby_follow(m_.get());
  EXPECT_EQ(m_->view, LAUNCHER_VIEW_LOBBY);
}

TEST_F(Room, PlayerTwosMemoryCardControl) {
  // allowed: the provider's answer, or -1 for a table without that slot (the
  // seat's taken state then stands in).
  const struct {
    int is_you, am_host, allowed, capable, has, offered;
    bool card_in, clickable, click_hint;
    const char* tooltip_start;
  } cases[] = {
      {0, 0, 1, 1, 1, 1, true, false, false, "P2's memory card is in: Lee brings"},
      {0, 1, 1, 1, 1, 1, true, true, true, "P2's memory card is in: Lee brings"},
      {0, 0, -1, 1, 1, 1, true, false, false, "P2's memory card is in"},
      {1, 0, 1, 1, 1, 0, false, true, false, "Bring your memory card"},
      {0, 1, 1, 1, 1, 0, false, false, false,
       "Lee has a memory card but has not offered it. Only Lee can turn\nthat on."},
      {1, 0, 1, 1, 0, 0, false, false, false, "No memory card enabled in your slot 1."},
      {0, 0, 1, 1, 0, 0, false, false, false, "Lee has no slot-1 memory card to bring."},
      {0, 0, 1, 0, 1, 1, false, false, false, "Lee's launcher cannot bring a memory card (older build)."},
      {0, 1, 0, 1, 1, 1, false, true, true, "Guest memory cards are turned off by the host"},
      {0, 1, 0, 0, 0, 0, false, true, false, "Lee's launcher cannot bring a memory card (older build)."},
      {1, 0, 0, 1, 1, 1, false, true, false, "Guest memory cards are turned off by the host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tooltip_start);
    // full() runs for each case so that guest_cards_allowed is restored after a case that nulled
    // it.
    double_.full();
    if (c.allowed < 0) double_.table.guest_cards_allowed = nullptr;
    double_.guest_cards = c.allowed;
    LauncherLobbyMember m = member(1, "Lee");
    m.is_you = c.is_you;
    m.card_capable = c.capable;
    m.has_card = c.has;
    m.card_offered = c.offered;
    MemoryCardControl control = p2_memory_card_control(&double_.table, m, true, c.am_host);
    EXPECT_EQ(control.card_in, c.card_in);
    EXPECT_EQ(control.clickable, c.clickable);
    // Tooltips are checked only by how they start and by whether they carry a "\nClick to" hint.
    EXPECT_EQ(std::string(control.tooltip).rfind(c.tooltip_start, 0), 0u) << control.tooltip;
    bool told_to_click = std::string(control.tooltip).find("\nClick to") != std::string::npos;
    EXPECT_EQ(told_to_click, c.click_hint) << control.tooltip;
  }

  // A click: the owner flips its offer with the local card's availability;
  // the host flips whether guest cards are allowed.
  double_.full();
  double_.guest_cards = 1;
  m_->settings.memory_card_inserted[0] = 1;
  LauncherLobbyMember mine = member(1, "Me");
  mine.is_you = mine.card_capable = mine.has_card = 1;
  double_.calls.clear();
  // In the owner's view, slot 1 is inserted and not yet inspected, so the card counts as
  // available. An unoffered card is therefore offered ("offer_card 1 1"), and an offered one is
  // withdrawn ("offer_card 1 0").
  p2_memory_card_click(m_.get(), &double_.table, mine, p2_memory_card_control(&double_.table, mine, true, false));
  mine.card_offered = 1;
  p2_memory_card_click(m_.get(), &double_.table, mine, p2_memory_card_control(&double_.table, mine, true, false));
  LauncherLobbyMember guest = member(1, "Lee");
  guest.card_capable = guest.has_card = guest.card_offered = 1;
  // In the host's view each click flips the guest-card setting, so allowed 1 sends 0 and allowed 0
  // sends 1.
  p2_memory_card_click(m_.get(), &double_.table, guest, p2_memory_card_control(&double_.table, guest, true, true));
  double_.guest_cards = 0;
  p2_memory_card_click(m_.get(), &double_.table, guest, p2_memory_card_control(&double_.table, guest, true, true));
  // A guest's screen never changes another member's card.
  p2_memory_card_click(m_.get(), &double_.table, guest, p2_memory_card_control(&double_.table, guest, true, false));
  EXPECT_EQ(double_.calls,
            (std::vector<std::string>{"offer_card 1 1", "offer_card 1 0", "guest_cards 0", "guest_cards 1"}));
}

TEST_F(Room, LocalMemoryCardAvailability) {
  const struct {
    int inserted;
    const char* path;
    bool inspected, usable, available;
  } cases[] = {{-1, "", false, false, false},         {1, "", false, false, true},
               {1, "/cards/a.mcr", false, false, true}, {1, "/cards/a.mcr", true, true, true},
               {1, "/cards/a.mcr", true, false, false}, {0, "/cards/a.mcr", true, true, false}};
  for (const auto& c : cases) {
    m_->settings.memory_card_inserted[0] = c.inserted;
    std::strcpy(m_->settings.memory_card_path[0], c.path);
    m_->card_inspected[0] = c.inspected;
    m_->card_usable[0] = c.usable;
    // A card is available only when slot 1 is inserted (1). Once the card has been inspected it
    // must also be usable. An uninspected card counts as available even with no path.
    EXPECT_EQ(local_memory_card_available(m_.get()), c.available) << c.inserted << " " << c.path << c.inspected;
  }
}

TEST(RoomNotes, BiosNote) {
  // Each member: taken, host, has info, has dump, OpenBIOS.
  struct Seat {
    bool taken;
    int host, info, dump, open;
  };
  const struct {
    Seat a, b;
    const char* starts;  // null: no note
    bool warn;
  } cases[] = {
      {{true, 0, 1, 1, 0}, {true, 0, 1, 1, 0}, nullptr, false},  // nobody seated hosts
      {{true, 1, 0, 0, 0}, {true, 0, 1, 1, 0}, "Host has selected OpenBIOS", false},
      {{true, 1, 1, 1, 1}, {true, 0, 1, 1, 0}, "Host has selected OpenBIOS", false},
      {{true, 1, 1, 1, 0}, {true, 0, 1, 1, 0}, "All users agree on proprietary BIOS", false},
      {{true, 1, 1, 1, 0}, {false, 0, 0, 0, 0}, "All users agree on proprietary BIOS", false},
      {{true, 1, 1, 1, 0}, {true, 0, 1, 0, 0}, "1 or more users lacks proprietary BIOS", true},
      {{true, 1, 1, 1, 0}, {true, 0, 0, 0, 0}, "1 or more users lacks proprietary BIOS", true},
  };
  for (const auto& c : cases) {
    LauncherLobbySnapshot s{};
    s.seat_count = 2;
    const Seat* seats[2] = {&c.a, &c.b};
    for (int i = 0; i < 2; ++i) {
      s.seat_taken[i] = seats[i]->taken;
      s.seats[i].is_host = seats[i]->host;
      s.seats[i].has_bios_info = seats[i]->info;
      s.seats[i].has_bios_dump = seats[i]->dump;
      s.seats[i].uses_open_bios = seats[i]->open;
    }
    // warn starts true so that the test sees bios_note set it to false where it should.
    bool warn = true;
    // A note appears only when a seated member hosts. A host that has no BIOS info or uses
    // OpenBIOS gives the OpenBIOS note. Any seated member without a dump raises the warning. An
    // empty seat is not counted.
    const char* note = bios_note(s, &warn);
    if (!c.starts) {
      EXPECT_EQ(note, nullptr);
      continue;
    }
    ASSERT_NE(note, nullptr) << c.starts;
    EXPECT_EQ(std::string(note).rfind(c.starts, 0), 0u) << note;
    EXPECT_NE(std::string(note).find("\nNote: Save states are not cross compatible"), std::string::npos);
    EXPECT_EQ(warn, c.warn) << c.starts;
  }
}

TEST_F(Room, DiscConsoleRoomOffersTheCardEachFrameAndNotesPlayerTwosCard) {
  LauncherLobbyMember host = member(0, "Hana");
  host.is_host = host.is_you = 1;
  LauncherLobbyMember guest = member(1, "Lee");
  guest.card_capable = guest.has_card = guest.card_offered = 1;
  double_.members = {host, guest};
  double_.in_lobby = 1;
  double_.is_host = 1;
  m_->settings.memory_card_inserted[0] = -1;
  LauncherLobbySnapshot s;
  build_lobby_snapshot(m_.get(), &double_.table, &s);
  char note[256];
  // Not a disc-console room: no offer and no note.
  EXPECT_EQ(p2_memory_card_note(m_.get(), &double_.table, s, note, sizeof note), nullptr);
  start_drawing();
  m_->view = LAUNCHER_VIEW_LOBBY;
  auto frames = [&](int n) { launcher_frames(m_.get(), theme_, n); };
  frames(2);
  EXPECT_EQ(double_.count("offer_card 0 -1"), 0);

  // The psx profile makes this a disc-console room, in which every frame offers the local card.
  m_->profile = vog_profile_find("psx");
  ASSERT_TRUE(psx_room(m_.get()));
  frames(2);
  EXPECT_EQ(double_.count("offer_card 0 -1"), 2);  // slot 1 is off here
  m_->settings.memory_card_inserted[0] = 1;
  frames(1);
  // With slot 1 inserted, each frame's offer changes to available 1.
  EXPECT_EQ(double_.count("offer_card 1 -1"), 1);

  ASSERT_NE(p2_memory_card_note(m_.get(), &double_.table, s, note, sizeof note), nullptr);
  // The note names P2's player. It shows only while P2 has offered the card and guest cards are
  // allowed or the slot is absent.
  EXPECT_STREQ(note, "P2 (Lee) brings their memory card \xe2\x80\x94 it is slot 2 for everyone this match.");
  double_.guest_cards = 0;
  EXPECT_EQ(p2_memory_card_note(m_.get(), &double_.table, s, note, sizeof note), nullptr);
  double_.table.guest_cards_allowed = nullptr;  // without the slot the note shows
  EXPECT_NE(p2_memory_card_note(m_.get(), &double_.table, s, note, sizeof note), nullptr);
  s.seats[1].card_offered = 0;
  EXPECT_EQ(p2_memory_card_note(m_.get(), &double_.table, s, note, sizeof note), nullptr);
}

// A seat-swap request asks in a modal; "Keep my seat" declines and starts a
// 30-second cooldown in which further requests are declined without asking.
TEST_F(Room, SwapRequestModalAndItsCooldown) {
  start_drawing();
  seat_you({member(1, "Lee")});
  netplay_ui().rom_prompt_later = true;  // no Game ROM prompt in the way
  m_->view = LAUNCHER_VIEW_LOBBY;
  double_.swap_from = "Lee";
  double_.swap_seat = 1;
  double_.swap_asking = 1;
  launcher_frames(m_.get(), theme_, 2);
  std::string text = drawn_text();
  EXPECT_TRUE(drew(text, "Lee wants to swap seats with you.")) << text;
  EXPECT_TRUE(drew(text, "They are in P2; you would move there.")) << text;
  // Declining answers 0, closes the modal and starts the cooldown notice.
  ASSERT_TRUE(click_drawn_text(m_.get(), theme_, "Keep my seat"));
  EXPECT_EQ(double_.count("answer_swap 0"), 1);
  text = drawn_text();
  EXPECT_FALSE(drew(text, "wants to swap seats")) << "the modal closed";
  EXPECT_TRUE(drew(text, "Declining seat requests for another 30 s.")) << text;

  // During the cooldown a request is declined at once, without the modal.
  double_.swap_from = "";
  double_.swap_asking = 1;
  launcher_frames(m_.get(), theme_, 1);
  EXPECT_EQ(double_.count("answer_swap 0"), 2);
  EXPECT_FALSE(drew(drawn_text(), "wants to swap seats"));

  // After it the modal asks again; "Swap" accepts.
  ImGui::GetIO().DeltaTime = 30.0f;
  launcher_frames(m_.get(), theme_, 1);
  ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  EXPECT_FALSE(drew(drawn_text(), "Declining seat requests"));
  double_.swap_asking = 1;
  launcher_frames(m_.get(), theme_, 2);
  text = drawn_text();
  EXPECT_TRUE(drew(text, "Another player wants to swap seats with you.")) << text;
  ASSERT_TRUE(click_drawn_text(m_.get(), theme_, "Swap"));
  EXPECT_EQ(double_.count("answer_swap 1"), 1);
  // After the swap is accepted, the two earlier declines are still the only answer_swap 0 entries.
  EXPECT_EQ(double_.count("answer_swap 0"), 2);
}

// The Game ROM needed prompt: "Later" keeps it away until the room is left
// or the game becomes ready, which also closes an open prompt.
TEST_F(Room, GameRomPromptLaterLastsUntilTheRoomIsLeft) {
  start_drawing();
  seat_you();
  m_->view = LAUNCHER_VIEW_LOBBY;
  const char* kAsk = "Select your ROM so the match can start.";
  launcher_frames(m_.get(), theme_, 2);
  EXPECT_TRUE(drew(drawn_text(), kAsk)) << drawn_text();
  // "Later" hides the prompt for the rest of this room.
  ASSERT_TRUE(click_drawn_text(m_.get(), theme_, "Later"));
  launcher_frames(m_.get(), theme_, 3);
  EXPECT_FALSE(drew(drawn_text(), kAsk)) << "Later keeps the prompt closed";

  // Leaving clears the "Later" choice, so the next room asks again.
  leave_room(m_.get());
  EXPECT_EQ(double_.count("leave_lobby"), 1);
  m_->view = LAUNCHER_VIEW_LOBBY;
  launcher_frames(m_.get(), theme_, 2);
  EXPECT_TRUE(drew(drawn_text(), kAsk)) << "the prompt is back in the next room";

  // A ready game closes the open prompt.
  m_->file.selected = true;
  std::strcpy(m_->file.size_text, "40 KB");
  launcher_frames(m_.get(), theme_, 2);
  EXPECT_FALSE(drew(drawn_text(), kAsk));
}

// Below 920 units the side panel (chat) goes under the seats; from 920 on it
// stands beside them.
TEST_F(Room, SidePanelBesideTheSeatsFrom920Units) {
  start_drawing();
  seat_you();
  netplay_ui().rom_prompt_later = true;
  // The display is wider than either test width, so the window is never clipped.
  ImGui::GetIO().DisplaySize = ImVec2(1300, 880);
  for (float avail : {919.0f, 920.0f}) {
    for (int i = 0; i < 3; ++i) {
      ImGui::NewFrame();
      // Zero padding makes the content region exactly as wide as the window, which the assert
      // checks.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(avail, 880));
      ImGui::Begin("room", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar);
      ImGui::PopStyleVar();
      ASSERT_FLOAT_EQ(ImGui::GetContentRegionAvail().x, avail);
      draw_lobby_room(m_.get(), theme_);
      ImGui::End();
      ImGui::Render();
    }
    // The two regions themselves, not the children inside them.
    auto region = [](const char* id) -> const ImGuiWindow* {
      const ImGuiWindow* found = nullptr;
      for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->WasActive && std::strstr(w->Name, id) && (!found || std::strlen(w->Name) < std::strlen(found->Name)))
          found = w;
      return found;
    };
    const ImGuiWindow* seats = region("lobby_seats");
    const ImGuiWindow* side = region("lobby_side");
    ASSERT_TRUE(seats && side) << avail;
    if (avail < 920) {
      EXPECT_GE(side->Pos.y, seats->Pos.y + seats->Size.y) << "below the seats at " << avail;
      EXPECT_FLOAT_EQ(side->Size.x, avail);
    } else {
      EXPECT_FLOAT_EQ(side->Pos.y, seats->Pos.y) << "beside the seats at " << avail;
      // From 920 units on, the side panel is 380 units wide and sits flush against the right edge.
      EXPECT_FLOAT_EQ(side->Pos.x, avail - 380);
      EXPECT_FLOAT_EQ(side->Size.x, 380);
      EXPECT_TRUE(drew(drawn_text(), "Say hello")) << drawn_text();
    }
  }
}
