// Test-only host for netplay screenshots: runs the launcher window with the
// provider double filled with a few lobbies, a room of members and chat, so the
// lobby list, the room and the Host Lobby form can be looked at. Never shipped.
//   netplay_shot_host [--host-form] [--in-room] [--disc-console]
//                     [--settings PATH] [--sessions N]
// --settings names the host's settings file: the launcher's own files (the
// network settings under saves/netplay) go into its folder instead of beside
// this program. --sessions runs the launcher N times in this process (each
// with the same LNG_SCRIPT).
// At the end it prints how often the lobby list was refreshed and read its
// list options, whether the Player Name editor was open in the last frame, and
// the sessions that showed the Host Lobby form (bit 0 the first).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_settings.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/shell/launcher.h"
#include "../provider_double.h"

namespace {
// What the pages showed, seen where they poll the provider every frame: the
// Player Name editor in the last frame, and the sessions (bit per session)
// that showed the Host Lobby form.
bool g_name_editor_open = false;
int g_session = 0;
unsigned g_host_form_sessions = 0;
decltype(LauncherNetplayProvider::poll) g_double_poll = nullptr;
void poll_and_watch(void* user) {
  g_double_poll(user);
  g_name_editor_open = netplay_ui().name_editor_open;
  if (netplay_ui().host_lobby_open) g_host_form_sessions |= 1u << g_session;
}
}  // namespace

int main(int argc, char** argv) {
  static ProviderDouble d;
  d.full();
  d.connected = 1;
  d.sign_in = 2;
  d.account = "Hana";
  d.lobbies = {lobby("srv1", "Friday fights"), lobby("lan:10.0.0.2:7777", "Den", 1), lobby("srv3", "")};
  d.lobbies[0].latency_ms = 42;
  std::strcpy(d.lobbies[0].country, "DE");
  d.lobbies[2].latency_ms = 80;
  d.lobbies[2].latency_estimated = 1;
  d.lobbies[2].spectators_allowed = 1;
  d.lobbies[2].max_spectators = 4;
  LauncherLobbyMember host = member(0, "Hana");
  host.is_host = host.is_you = 1;
  LauncherLobbyMember guest = member(1, "Lee", 0);
  guest.latency_ms = 35;
  std::strcpy(guest.account_id, "acct-lee");
  LauncherLobbyMember spectator = member(8, "Sam");
  spectator.is_spectator = 1;
  d.members = {host, guest, spectator};
  d.is_host = 1;
  // In the room for its picture; the lobby list and the form ask otherwise.
  d.in_lobby = 0;
  d.max_players = 2;
  d.spectators_enabled = 1;
  d.spectator_capacity = 2;
  d.spectator_seat = 8;
  d.addresses = {"192.168.1.5", "10.0.0.7"};
  LauncherChatLine line{};
  std::strcpy(line.author, "Lee");
  std::strcpy(line.text, "ready when you are");
  line.serial = 1;
  d.chat = {line};
  d.table.lobby_chat_count = d.table.server_chat_count;
  d.table.lobby_chat_get = d.table.server_chat_get;
  d.table.lobby_chat_send = d.table.server_chat_send;
  g_double_poll = d.table.poll;
  d.table.poll = poll_and_watch;

  NetplayUiState& ui = netplay_ui();
  ui.netplay_mode = 1;
  ui.rom_prompt_later = true;  // no game file here; the room itself is pictured
  std::string settings_path;
  int sessions = 1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--settings") && i + 1 < argc) settings_path = argv[++i];
    if (!std::strcmp(argv[i], "--sessions") && i + 1 < argc) sessions = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--in-room")) d.in_lobby = 1;
    if (!std::strcmp(argv[i], "--host-form")) {
      ui.host_lobby_open = true;
      ui.hosting_lan = false;
      std::strcpy(ui.preferred_address, "192.168.1.5");
    }
  }
  LauncherDescriptor desc{};
  desc.title = "Cinderfist Duo 2";
  desc.console_name = "NES";
  desc.console_id = "nes";
  for (int i = 1; i < argc; ++i) {
    // A disc-console room: player 2 brings a memory card, and the BIOS note.
    if (std::strcmp(argv[i], "--disc-console")) continue;
    desc.console_name = "PLAYSTATION";
    desc.console_id = "psx";
    LauncherLobbyMember& host_seat = d.members[0];
    host_seat.has_bios_info = host_seat.has_bios_dump = 1;
    LauncherLobbyMember& p2 = d.members[1];
    p2.card_capable = p2.has_card = p2.card_offered = 1;
    p2.has_bios_info = 1;
  }
  desc.netplay_enabled = 1;
  desc.netplay = &d.table;
  static std::string own_folder;
  if (!settings_path.empty()) {
    desc.settings_path = settings_path.c_str();
    const size_t slash = settings_path.rfind('/');
    own_folder = slash == std::string::npos ? "." : settings_path.substr(0, slash);
    vog_set_exe_dir(own_folder.c_str());
  }
  LauncherSettings settings{};
  std::strcpy(settings.player_name, "Hana");
  for (g_session = 0; g_session < sessions && g_session < 8; ++g_session) {
    char path[512] = "";
    int action = vog_run_window("Netplay shots", &settings, &desc, nullptr, nullptr, path, sizeof path);
    std::printf("action=%d\n", action);
  }
  std::printf("refresh_lobbies=%d\n", d.count("refresh_lobbies"));
  std::printf("list_option_a=%d\n", d.count("list_option_a"));
  std::printf("name_editor_open=%d\n", g_name_editor_open ? 1 : 0);
  std::printf("host_form_sessions=%u\n", g_host_form_sessions);
  return 0;
}
