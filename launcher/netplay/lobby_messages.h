// Lobby error codes turned into the sentences the user sees, and the launch
// gate that takes a match the provider has ready and ends the launcher with
// PLAY. Both run on every frame of the lobby list and the lobby room.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherNetplayProvider;

// The lobby pages' own UI state beside the model: the Player Name editor and
// the Host Lobby modal, which lobby errors reopen.
struct NetplayUiState {
  char name_editor_message[128];
  bool name_editor_open;
  bool name_editor_auto;
  bool host_lobby_open;
  char lobby_name_error[64];
  bool in_lan_lobby;  // the room joined or hosted is a LAN/Direct IP lobby
};
NetplayUiState& netplay_ui();

void lobby_error_message(LauncherModel* model, const LauncherNetplayProvider* provider);
const char* start_refusal_text(const char* code, bool first_wording);
void netplay_launch_gate(LauncherModel* model);
