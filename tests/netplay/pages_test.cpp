// The netplay pages in a headless ImGui context: every view with a bare table
// and with the double, the per-frame calls of the lobby list, joining, the
// local addresses, the player name, the network settings file and the
// chooser's Online card.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/netplay/launcher_moderation.h"
#include "launcher/netplay/lobby_list.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_theme.h"
#include "netplay_test_support.h"
#include "provider_double.h"

namespace {
// The message id is built from the author id, so lines from different authors never share one.
LauncherChatLine chat_line(const char* author, const char* author_id, const char* text) {
  LauncherChatLine line{};
  std::snprintf(line.author, sizeof line.author, "%s", author);
  std::snprintf(line.author_id, sizeof line.author_id, "%s", author_id);
  std::snprintf(line.text, sizeof line.text, "%s", text);
  std::snprintf(line.message_id, sizeof line.message_id, "m-%s", author_id);
  return line;
}

class NetplayPages : public ::testing::Test {
 protected:
  // The executable folder points at the temporary folder, so the network settings and
  // moderation.ini land there. Loading moderation from that empty folder clears entries left by
  // earlier tests, and netplay_ui_reset does the same for the page state.
  void SetUp() override {
    char tmpl[] = "/tmp/netplay_pages_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    vog_set_exe_dir(dir_.c_str());
    vog_moderation_load(dir_.c_str());
    netplay_ui_reset();
    start_headless_imgui(theme_);
  }
  // The ImGui context goes first. The folder is removed only after the executable folder is unset.
  void TearDown() override {
    ImGui::DestroyContext();
    vog_set_exe_dir(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // A null table stands for a build without a netplay provider.
  void init(const LauncherNetplayProvider* table) {
    d_.netplay_enabled = 1;
    d_.netplay = table;
    vog_model_init(m_.get(), nullptr, &d_, nullptr);
  }
  // Frames run with no mouse input, at the given width and at the 880 height the context was made
  // with.
  void frames(int n, float width = 1100) {
    for (int i = 0; i < n; ++i) {
      ImGui::GetIO().DisplaySize = ImVec2(width, 880);
      ImGui::NewFrame();
      draw_launcher_frame(m_.get(), theme_, width);
      ImGui::Render();
    }
  }
  std::string dir_;
  LauncherTheme theme_;
  LauncherDescriptor d_{};
  ProviderDouble double_;
  std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};
}  // namespace

TEST_F(NetplayPages, EveryViewDrawsWithABareTableAndWithTheDouble) {
  // Variant 0 has no provider, 1 has the double's empty table and 2 its full one. Every view is
  // drawn in modes 1 and 2, mode 1 at a narrow 700 width, and only the full table offers online
  // play.
  for (int variant = 0; variant < 3; ++variant) {
    if (variant == 0) init(nullptr);
    else init(variant == 1 ? &double_.empty() : &double_.full());
    double_.lobbies = {lobby("abc", "Friday fights"), lobby("lan:10.0.0.2:7777", "", 1)};
    double_.online = {LauncherOnlinePlayer{}};
    double_.connected = 1;
    double_.sign_in = 2;
    LauncherChatLine line{};
    std::strcpy(line.author, "Ann");
    std::strcpy(line.text, "hi");
    double_.chat = {line};
    for (int mode = 1; mode <= 2; ++mode) {
      netplay_ui().netplay_mode = mode;
      for (int view : {LAUNCHER_VIEW_NETPLAY_CHOOSER, LAUNCHER_VIEW_SIGN_IN, LAUNCHER_VIEW_NETPLAY,
                       LAUNCHER_VIEW_LOBBY}) {
        m_->view = view;
        frames(3, mode == 1 ? 700.0f : 1100.0f);
        // What each view shows of the provider: the chooser's Online card,
        // the signed-in account skipping the sign-in page, the double's
        // lobbies and chat on the lobby list.
        const std::string text = drawn_text();
        SCOPED_TRACE("variant " + std::to_string(variant) + ", mode " + std::to_string(mode) + ", view " +
                     std::to_string(view) + "\n" + text);
        const bool full = variant == 2;
        if (view == LAUNCHER_VIEW_NETPLAY_CHOOSER) {
          EXPECT_EQ(drew(text, "Online play is not available in this build."), !full);
          EXPECT_EQ(drew(text, "Find players on the lobby server."), full);
        }
        // With the full table and sign_in at 2 the account counts as signed in, so the sign-in
        // page moves on to the lobby list by itself. Without it the view stays.
        if (view == LAUNCHER_VIEW_SIGN_IN) { EXPECT_EQ(m_->view, full ? LAUNCHER_VIEW_NETPLAY : LAUNCHER_VIEW_SIGN_IN); }
        if (view == LAUNCHER_VIEW_NETPLAY && full) {
          EXPECT_TRUE(drew(text, "Friday fights"));
          EXPECT_TRUE(drew(text, "Ann hi"));
        }
      }
    }
    // The name editor and the moderation window are drawn over the last view. The window is then
    // closed so the next variant starts without it.
    netplay_ui().name_editor_open = true;
    moderation_window_open() = true;
    frames(3);
    moderation_window_open() = false;
    SCOPED_TRACE(variant);
  }
}

// Lines of ignored or blocked authors disappear from the server chat and the
// room chat alike, and come back when the player is forgiven.
TEST_F(NetplayPages, ChatHidesLinesOfIgnoredAndBlockedAuthors) {
  init(&double_.full());
  std::strcpy(m_->settings.player_name, "Pat");
  double_.connected = 1;
  double_.sign_in = 2;
  double_.chat = {chat_line("Annabel", "ann-1", "first words"), chat_line("Bertram", "bob-1", "second words")};
  double_.room_chat = double_.chat;
  double_.max_players = 2;
  netplay_ui().netplay_mode = 2;
  netplay_ui().rom_prompt_later = true;
  const struct {
    int state;
    bool shown;
  } steps[] = {{0, true}, {1, false}, {2, false}, {0, true}};
  for (int view : {LAUNCHER_VIEW_NETPLAY, LAUNCHER_VIEW_LOBBY}) {
    for (const auto& step : steps) {
      vog_moderation_set("bob-1", "Bertram", step.state);
      double_.in_lobby = view == LAUNCHER_VIEW_LOBBY;  // the frame follows the provider into the room
      m_->view = view;
      frames(2);
      const std::string text = drawn_text();
      SCOPED_TRACE("view " + std::to_string(view) + ", state " + std::to_string(step.state));
      EXPECT_TRUE(drew(text, "Annabel first words")) << text;
      EXPECT_EQ(drew(text, "second words"), step.shown) << text;
      EXPECT_EQ(drew(text, "Bertram"), step.shown) << text;
    }
  }
}

// Right-clicking another player's name opens the player menu online; in LAN
// mode there are no accounts to remember and nothing opens.
TEST_F(NetplayPages, PlayerMenuOnANameOnlyOnline) {
  init(&double_.full());
  std::strcpy(m_->settings.player_name, "Pat");
  double_.connected = 1;
  double_.sign_in = 2;
  double_.room_chat = {chat_line("Annabel", "ann-1", "first words")};
  double_.in_lobby = 1;
  double_.max_players = 2;
  netplay_ui().rom_prompt_later = true;
  m_->view = LAUNCHER_VIEW_LOBBY;
  // Mode 2 is online and mode 1 is LAN. The right-click on the drawn name lands in both, but the
  // menu entries appear only online.
  for (int mode : {2, 1}) {
    netplay_ui().netplay_mode = mode;
    launcher_frames(m_.get(), theme_, 2);
    ASSERT_TRUE(click_drawn_text(m_.get(), theme_, "Annabel", 1)) << drawn_text();
    const std::string text = drawn_text();
    EXPECT_EQ(drew(text, "Ignore Player"), mode == 2) << "mode " << mode << "\n" << text;
    EXPECT_EQ(drew(text, "Block Player"), mode == 2) << "mode " << mode;
    // A left click at the window's bottom corner, away from the menu, closes it before the next
    // mode.
    launcher_frame_at(m_.get(), theme_, ImVec2(5, 870), 0);  // a click beside it closes the menu
    launcher_frames(m_.get(), theme_, 1);
  }
}

TEST_F(NetplayPages, LobbyListCallsPerFrameAndSendsTheBlockedListOnce) {
  init(&double_.full());
  std::strcpy(m_->settings.player_name, "Pat");
  double_.connected = 1;
  netplay_ui().netplay_mode = 1;
  m_->view = LAUNCHER_VIEW_NETPLAY;
  // One blocked id exists before the first frame, so the first connected frame sends it.
  vog_moderation_set("bad1", "Bad", 2);
  frames(3);
  // poll runs once per frame. The blocked list goes out once, not every frame, and goes out again
  // when it changes.
  EXPECT_EQ(double_.count("poll"), 3);
  EXPECT_EQ(double_.count("set_list_mode 1"), 4);  // the first visit's refresh, then every frame
  EXPECT_EQ(double_.count("refresh_lobbies"), 1);
  EXPECT_EQ(double_.count("set_blocked_ids"), 1);
  EXPECT_EQ(double_.blocked_sent, "bad1");
  vog_moderation_set("bad2", "", 2);
  frames(2);
  EXPECT_EQ(double_.count("set_blocked_ids"), 2);
  EXPECT_EQ(double_.blocked_sent, "bad1;bad2");
  // One frame disconnected and one frame connected again bring a third send of the same list.
  double_.connected = 0;  // a reconnect sends it again
  frames(1);
  double_.connected = 1;
  frames(1);
  EXPECT_EQ(double_.count("set_blocked_ids"), 3);
}

TEST_F(NetplayPages, BlockedListIsNeverCut) {
  init(&double_.full());
  double_.connected = 1;
  std::string expected, file = "[blocked]\n";
  // Each id is "account-" plus its number and 20 x's, which is 29 to 31 bytes. 400 of them joined
  // by ";" pass 10,496 bytes, and the whole list must arrive unchanged.
  for (int i = 0; i < 400; ++i) {  // more than the 10,496 bytes a fixed buffer would hold
    std::string id = "account-" + std::to_string(i) + std::string(20, 'x');
    file += id + " = x\n";
    expected += (i ? ";" : "") + id;
  }
  std::ofstream(dir_ + "/moderation.ini") << file;
  vog_moderation_load(dir_.c_str());
  push_blocked_ids(m_.get());
  EXPECT_GT(expected.size(), 10496u);
  EXPECT_EQ(double_.blocked_sent, expected);
}

TEST_F(NetplayPages, OnlineStatusAndSignInGate) {
  init(&double_.full());
  netplay_ui().netplay_mode = 2;
  m_->view = LAUNCHER_VIEW_NETPLAY;
  // While signed out, the lobby list hands over to the sign-in page.
  frames(1);
  EXPECT_EQ(m_->view, LAUNCHER_VIEW_SIGN_IN);  // signed out
  double_.sign_in = 2;
  frames(1);  // the sign-in page moves on by itself
  EXPECT_EQ(m_->view, LAUNCHER_VIEW_NETPLAY);
  // The double does not connect, so after its one connect call the status says the server could
  // not be reached.
  frames(1);
  EXPECT_EQ(double_.count("connect"), 1);
  EXPECT_STREQ(m_->netplay_status, "Could not reach lobby server.");
  // While connecting, the frame leaves the status line as it was; once connected, it clears it.
  double_.connecting = 1;
  std::strcpy(m_->netplay_status, "Connecting to lobby server\xe2\x80\xa6");
  frames(1);
  EXPECT_STREQ(m_->netplay_status, "Connecting to lobby server\xe2\x80\xa6");
  double_.connected = 1;
  frames(1);
  EXPECT_STREQ(m_->netplay_status, "");
}

TEST_F(NetplayPages, JoiningFromTheListAndByAddress) {
  init(&double_.full());
  double_.lobbies = {lobby("lan:10.0.0.2:7777", "Den"), lobby("srv1", "Locked", 1), lobby("srv2", "Big")};
  double_.lobbies[2].max_players = 1;
  m_->selected_lobby = -1;
  // No selection, or an index past the three lobbies, each give a status message and no join.
  join_selected_lobby(m_.get());
  EXPECT_STREQ(m_->netplay_status, "Select a lobby from the server list.");
  m_->selected_lobby = 7;
  join_selected_lobby(m_.get());
  EXPECT_STREQ(m_->netplay_status, "Selected lobby is no longer available.");
  // A locked lobby opens the password prompt instead of joining.
  m_->selected_lobby = 1;
  join_selected_lobby(m_.get());
  EXPECT_TRUE(netplay_ui().password_prompt);
  EXPECT_EQ(double_.count("join_lobby"), 0);
  // A LAN lobby, whose id is "lan:" plus host and port, joins with an empty password and a bind on
  // all interfaces with a port starting 77. The address without the prefix is kept for the room,
  // and the player limit becomes 4.
  m_->selected_lobby = 0;
  join_selected_lobby(m_.get());
  ASSERT_EQ(double_.count("join_lobby"), 1);
  EXPECT_STREQ(double_.joined.id, "lan:10.0.0.2:7777");
  EXPECT_EQ(double_.join_password, "");
  EXPECT_EQ(double_.join_bind.rfind("0.0.0.0:77", 0), 0u);
  EXPECT_TRUE(netplay_ui().in_lan_lobby);
  EXPECT_STREQ(netplay_ui().lan_lobby_address, "10.0.0.2:7777");
  EXPECT_EQ(m_->lobby_player_limit, 4);
  // A server lobby that reports room for one player takes the model's own limit instead, and the
  // page leaves LAN mode.
  m_->selected_lobby = 2;
  join_selected_lobby(m_.get());
  EXPECT_FALSE(netplay_ui().in_lan_lobby);
  EXPECT_EQ(m_->lobby_player_limit, vog_netplay_player_limit(m_.get(), false));

  // join_direct returns the provider's join result and passes the password on.
  double_.join_rc = -3;
  EXPECT_EQ(join_direct(m_.get(), "192.168.1.9", "7800", "pw"), -3);
  EXPECT_EQ(double_.join_password, "pw");
  // Join Direct hands over a whole zeroed record, and refuses what cannot fit.
  double_.join_rc = 0;
  // Filling the record with 0x5A first shows that fields join_direct does not set still arrive as
  // zero.
  std::memset(&double_.joined, 0x5A, sizeof double_.joined);
  EXPECT_EQ(join_direct(m_.get(), "192.168.1.9", "7800", nullptr), 0);
  EXPECT_STREQ(double_.joined.id, "lan:192.168.1.9:7800");
  EXPECT_EQ(double_.joined.players, 0);
  EXPECT_EQ(double_.joined.name[0], 0);
  int before = double_.count("join_lobby");
  // A 60-byte host does not fit the lobby id, so join_direct returns -100 with a status message
  // and never calls join_lobby.
  EXPECT_EQ(join_direct(m_.get(), std::string(60, 'h').c_str(), "7800", ""), -100);
  EXPECT_STREQ(m_->netplay_status, "That address is too long.");
  EXPECT_EQ(double_.count("join_lobby"), before);
}

TEST_F(NetplayPages, LocalAddressesDedupeAndFallBack) {
  init(&double_.full());
  double_.addresses = {"192.168.1.5", "", "192.168.1.5", "10.0.0.7"};
  std::strcpy(m_->chosen_address, "10.0.0.7");
  refresh_local_addresses(m_.get());
  // The empty answer is skipped, not the end; the duplicate is dropped.
  EXPECT_EQ(netplay_ui().local_address_count, 2);
  EXPECT_STREQ(netplay_ui().preferred_address, "10.0.0.7");
  std::strcpy(m_->chosen_address, "172.16.0.1");  // no longer listed: the first entry
  refresh_local_addresses(m_.get());
  EXPECT_STREQ(m_->chosen_address, "192.168.1.5");
  double_.addresses.clear();
  refresh_local_addresses(m_.get());
  // With no addresses at all, the preferred address reads "Unavailable".
  EXPECT_STREQ(netplay_ui().preferred_address, "Unavailable");
}

TEST_F(NetplayPages, NetworkSettingsLiveBesideTheExecutable) {
  init(&double_.full());
  std::filesystem::create_directories(dir_ + "/saves/netplay");
  // The second lobby_url has an empty value. The CR after preferred_ip is dropped, and the line
  // without "=" is skipped.
  std::ofstream(dir_ + "/saves/netplay/network settings")
      << "lobby_url=http://read\nlobby_url=\npreferred_ip=10.1.1.1\r\nnoequals\npreferred_port=7900\n";
  std::strcpy(m_->lobby_server_url, "http://kept");
  read_network_settings(m_.get());
  // An empty value changes nothing.
  EXPECT_STREQ(m_->lobby_server_url, "http://read");
  EXPECT_STREQ(m_->chosen_address, "10.1.1.1");
  EXPECT_STREQ(m_->port_text, "7900");
  // The URL that was read is also handed to the provider.
  EXPECT_EQ(double_.lobby_url, "http://read");
  std::strcpy(m_->lobby_server_url, "http://kept");
  m_->chosen_address[0] = 0;
  // With no chosen address, save writes the preferred address shown on the page. The file holds
  // exactly the three keys, in this order.
  std::strcpy(netplay_ui().preferred_address, "10.2.2.2");
  save_network_settings(m_.get());
  std::ifstream in(dir_ + "/saves/netplay/network settings");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "lobby_url=http://kept\npreferred_ip=10.2.2.2\npreferred_port=7900\n");
  EXPECT_EQ(network_settings_path(), dir_ + "/saves/netplay/network settings");
}

// The keys are read exactly as they are written: a neighbour in another letter
// case or with a blank is another key, and a value is taken whole.
TEST_F(NetplayPages, NetworkSettingsKeysAreExact) {
  init(&double_.full());
  std::filesystem::create_directories(dir_ + "/saves/netplay");
  struct Case {
    const char* line;
    const char* url;
    const char* address;
    const char* port;
  };
  const Case cases[] = {
      {"lobby_url=http://new", "http://new", "", ""},
      {"LOBBY_URL=http://new", "http://kept", "", ""},
      {"Lobby_Url=http://new", "http://kept", "", ""},
      {" lobby_url=http://new", "http://kept", "", ""},
      {"lobby_url =http://new", "http://kept", "", ""},
      {"\tlobby_url=http://new", "http://kept", "", ""},
      {"lobby_url= http://new ", " http://new ", "", ""},
      {"preferred_ip=10.0.0.9", "http://kept", "10.0.0.9", ""},
      {"PREFERRED_IP=10.0.0.9", "http://kept", "", ""},
      {"preferred_ip =10.0.0.9", "http://kept", "", ""},
      {"preferred_port=7901", "http://kept", "", "7901"},
      {" preferred_port=7901", "http://kept", "", ""},
      {"Preferred_Port=7901", "http://kept", "", ""},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ + "/saves/netplay/network settings", std::ios::binary) << c.line << "\n";
    std::strcpy(m_->lobby_server_url, "http://kept");
    m_->chosen_address[0] = 0;
    netplay_ui().preferred_address[0] = 0;
    m_->port_text[0] = 0;
    read_network_settings(m_.get());
    EXPECT_STREQ(m_->lobby_server_url, c.url) << c.line;
    EXPECT_STREQ(m_->chosen_address, c.address) << c.line;
    EXPECT_STREQ(netplay_ui().preferred_address, c.address) << c.line;
    EXPECT_STREQ(m_->port_text, c.port) << c.line;
  }
}

// A long line is one line: its tail is no setting of its own.
TEST_F(NetplayPages, NetworkSettingsLongLinesAreWhole) {
  init(&double_.full());
  std::filesystem::create_directories(dir_ + "/saves/netplay");
  std::ofstream(dir_ + "/saves/netplay/network settings")
      << "preferred_port=7900\nx=" << std::string(317, 'q') << "preferred_ip=6.6.6.6\n"
      << "lobby_url=http://a/" << std::string(300, 'p') << "preferred_port=1";
  read_network_settings(m_.get());
  EXPECT_EQ(std::string(m_->lobby_server_url), "http://a/" + std::string(246, 'p'));
  EXPECT_STRNE(m_->chosen_address, "6.6.6.6");
  EXPECT_STRNE(netplay_ui().preferred_address, "6.6.6.6");
  EXPECT_STREQ(m_->port_text, "7900");
}

// The folders the settings make leave sharing to the umask, as the file does.
TEST_F(NetplayPages, NetworkSettingsFoldersFollowTheUmask) {
  init(&double_.full());
  // 0777 and 0666 less the umask's 002 give the 0775 folders and the 0664 file checked below. The
  // previous umask is restored before the checks.
  const mode_t previous = umask(002);
  save_network_settings(m_.get());
  umask(previous);
  auto mode = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(dir_ + "/saves"), 0775u);
  EXPECT_EQ(mode(dir_ + "/saves/netplay"), 0775u);
  EXPECT_EQ(mode(network_settings_path()), 0664u);
}

TEST_F(NetplayPages, DisplayNameAndPlayerNameModal) {
  init(&double_.full());
  std::strcpy(m_->settings.player_name, "Pat");
  double_.sign_in = 2;
  // Signed in with an empty account name, the display name falls back to the player name. Once the
  // account has a name, that name is used.
  EXPECT_STREQ(netplay_display_name(m_.get()), "Pat");  // signed in, empty account name
  double_.account = "PatOnline";
  EXPECT_STREQ(netplay_display_name(m_.get()), "PatOnline");
  double_.sign_in = 0;
  std::strcpy(m_->lobby_name, "Pat's Lobby");
  // The editor opens holding the current player name.
  open_player_name_editor(m_.get());
  EXPECT_STREQ(m_->name_editor_text, "Pat");
  std::strcpy(m_->name_editor_text, "Robin");
  // A name the provider rejects makes save_player_name return false, leaves the player name as it
  // was and shows the rejection message.
  double_.rejected_names = {"Robin"};
  EXPECT_FALSE(save_player_name(m_.get(), false));
  EXPECT_STREQ(netplay_ui().name_editor_message, "That name can't be used. Please pick another one.");
  EXPECT_STREQ(m_->settings.player_name, "Pat");
  // The lobby name follows a rename while it is still the old default...
  double_.rejected_names.clear();
  // "Pat's Lobby" is the default for Pat, so it becomes "Robin's Lobby". The new name also goes to
  // the provider as its display name.
  EXPECT_TRUE(save_player_name(m_.get(), false));
  EXPECT_STREQ(m_->settings.player_name, "Robin");
  EXPECT_STREQ(m_->lobby_name, "Robin's Lobby");
  EXPECT_EQ(double_.display_name, "Robin");
  // ...but a name the user typed stays.
  std::strcpy(m_->lobby_name, "Late night");
  std::strcpy(m_->name_editor_text, "Kim");
  EXPECT_TRUE(save_player_name(m_.get(), false));
  EXPECT_STREQ(m_->lobby_name, "Late night");
  // The editor stays up over the pages until the user decides.
  m_->view = LAUNCHER_VIEW_NETPLAY_CHOOSER;
  open_player_name_editor(m_.get());
  EXPECT_STREQ(m_->name_editor_text, "Kim");
  // After two frames over the chooser, the editor is still open.
  frames(2);
  EXPECT_TRUE(netplay_ui().name_editor_open);
}

TEST_F(NetplayPages, ChooserOnlineCard) {
  init(nullptr);  // this program: no provider
  // With no provider, the card is off and shows the not-available text.
  OnlineCard c = online_card(m_.get(), 1.0);
  EXPECT_FALSE(c.enabled);
  EXPECT_STREQ(c.description, "Online play is not available in this build.");
  init(&double_.full());
  // A provider whose sign-in is unavailable still enables the card, and the card's text says so.
  double_.sign_in_available = 0;
  c = online_card(m_.get(), 1.0);
  EXPECT_TRUE(c.enabled);
  EXPECT_STREQ(c.description, "Online play requires Discord sign-in. Sign-in is currently unavailable.");
  double_.sign_in_available = 1;
  // The test expects the card off at time 10 and on at 16, six seconds later, past the five-second
  // hold.
  double_.sign_in = 1;  // a saved sign-in being checked holds the card for five seconds
  c = online_card(m_.get(), 10.0);
  EXPECT_FALSE(c.enabled);
  c = online_card(m_.get(), 16.0);
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(std::string(c.description).rfind("Find players on the lobby server.", 0), 0u);
  // A table without a connect entry turns the card off.
  double_.table.connect = nullptr;
  double_.sign_in = 0;
  c = online_card(m_.get(), 20.0);
  EXPECT_FALSE(c.enabled);
}

TEST(ChatText, TrimAndEmojiCopy) {
  char out[64];
  // Text of blanks only trims to nothing. Otherwise the return is the length of the trimmed text,
  // 8 for "hi there".
  EXPECT_EQ(trim_chat_text("   ", out, sizeof out), 0u);
  EXPECT_EQ(trim_chat_text("  hi there  ", out, sizeof out), 8u);
  EXPECT_STREQ(out, "hi there");
  // A one-byte buffer gets only the terminator, and a five-byte buffer keeps four bytes of plain
  // text.
  char one[1] = {'x'};
  substitute_emoji_glyphs("abc", one, 1);
  EXPECT_EQ(one[0], 0);
  substitute_emoji_glyphs("plain text", out, sizeof out);
  EXPECT_STREQ(out, "plain text");
  char small[5];
  substitute_emoji_glyphs("abcdefgh", small, sizeof small);
  EXPECT_STREQ(small, "abcd");
}

TEST_F(NetplayPages, JoinLockedLobbyWithPassword) {
  init(&double_.full());
  double_.lobbies = {lobby("srv1", "Locked", 1)};
  double_.lobbies[0].max_players = 3;
  m_->selected_lobby = 0;
  double_.join_rc = -2;
  // The typed password goes to the provider and its result comes back unchanged. On success the
  // player limit follows the lobby's max_players of 3.
  EXPECT_EQ(join_selected_with_password(m_.get(), "wrong"), -2);
  EXPECT_EQ(double_.join_password, "wrong");
  double_.join_rc = 0;
  EXPECT_EQ(join_selected_with_password(m_.get(), "right"), 0);
  EXPECT_EQ(m_->lobby_player_limit, 3);
  // An index past the one listed lobby returns -100 with the no-longer-available message.
  m_->selected_lobby = 4;
  EXPECT_EQ(join_selected_with_password(m_.get(), "x"), -100);
  EXPECT_STREQ(m_->netplay_status, "Selected lobby is no longer available.");
  // The dialogs draw over the list, one at a time and together.
  m_->view = LAUNCHER_VIEW_NETPLAY;
  netplay_ui().password_prompt = true;
  open_network_settings(m_.get());
  moderation_window_open() = true;
  vog_moderation_set("acct", "Rude", 2);
  frames(3);
  netplay_ui().password_prompt = false;
  frames(2);
}
