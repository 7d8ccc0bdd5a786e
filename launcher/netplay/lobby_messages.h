// Lobby error codes turned into the sentences the user sees, and the launch
// gate that takes a match the provider has ready and ends the launcher with
// PLAY. Both run on every frame of the lobby list and the lobby room.
#pragma once
#include <cstdint>
#include <string>

#include "launcher/model/netplay_records.h"

struct LauncherModel;
struct LauncherNetplayProvider;

// The message report being written (reason index 0..6, note).
struct ReportDraft {
  bool open;
  char message_id[40];
  char author[64];
  int reason;
  char note[512];
  char error[96];
};

// The lobby pages' own UI state beside the model (main thread): the Player
// Name editor and the Host Lobby modal, which lobby errors reopen, the chosen
// mode, the local addresses, the join state and every dialog of the pages.
// It lives for one launcher session: netplay_ui_reset starts each one afresh.
struct NetplayUiState {
  char name_editor_message[128];
  bool name_editor_open;
  bool name_editor_auto;
  bool host_lobby_open;
  char lobby_name_error[64];
  int netplay_mode;      // 1 LAN/Direct IP, 2 online
  bool in_lan_lobby;     // the room joined or hosted is a LAN/Direct IP lobby
  char lan_lobby_address[96];
  char preferred_address[64];
  LauncherLocalAddress local_addresses[8];
  int local_address_count;
  bool password_prompt;  // the "Join Lobby" modal asks for a password
  char join_password[64];
  char server_chat_input[256];
  int server_chat_serial;
  bool server_chat_refocus;
  double sign_in_wait_start;  // seconds; 0 while not waiting
  // Host Lobby form.
  char host_password[64];
  bool hosting_lan;
  int chosen_max_players;
  char host_error[160];
  // Lobby room.
  char room_chat_input[256];
  int room_chat_serial;
  bool room_chat_refocus;
  double swap_decline_until;  // seconds of ImGui's clock
  bool rom_prompt_later;      // "Later" on the Game ROM needed prompt
  bool manual_input_delay;
  bool manual_input_prediction;
  // Lobby Settings.
  bool room_settings_open;
  bool public_address_fetched;
  bool host_settings_read;
  char public_address[64];
  char match_relay[200];
  bool room_flag_a, room_flag_b;
  bool multitap_analog;
  // Automatch: the queue picker is wanted; the offer modal was opened.
  bool automatch_picker_open;
  bool match_found;
  bool network_settings_open;   // the "Network Settings" modal is wanted
  bool moderation_window_open;  // the moderation list is wanted
  // The network settings file has been read into the session's model.
  bool network_settings_read;
  // The blocked-id list the provider holds, as last sent.
  std::string blocked_sent;
  bool blocked_was_sent;
  double sign_in_check_start;  // the chooser's saved sign-in check; 0 = not running
  // "Join by address".
  bool join_direct_open;
  char direct_host[64], direct_port[16], direct_password[64], direct_error[160];
  // The seat swap asked of this player.
  char swap_name[64];
  int swap_seat = -1;
  ReportDraft report;
};
NetplayUiState& netplay_ui();
// A new launcher session's netplay pages: no dialog open, nothing read or sent.
void netplay_ui_reset();
// The host's provider when netplay is on and a table was given, else null.
const LauncherNetplayProvider* netplay_provider(const LauncherModel* model);

// Switches to the lobby room while the provider reports the player in a lobby,
// and back to the lobby list when that ends.
void netplay_lobby_follow(LauncherModel* model);
void lobby_error_message(LauncherModel* model, const LauncherNetplayProvider* provider);
const char* start_refusal_text(const char* code, bool first_wording);
void netplay_launch_gate(LauncherModel* model);
