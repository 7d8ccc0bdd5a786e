// The local player's name, the account sign-in flow the provider runs in the
// user's browser, and the small file that remembers the lobby server and the
// preferred address and port.
#pragma once
#include <string>

struct LauncherModel;
struct LauncherTheme;

const char* netplay_display_name(const LauncherModel* model);
void open_player_name_editor(LauncherModel* model);
// Saves the editor's text as the account's display name (account mode) or the
// local player name; false with the editor's message set when refused.
bool save_player_name(LauncherModel* model, bool account_mode);
void draw_sign_in_page(LauncherModel* model, const LauncherTheme& theme);
void draw_player_name_modal(LauncherModel* model, const LauncherTheme& theme);

// "saves/netplay/network settings" under the launcher's own folder (the
// executable's), never the current directory: a file planted where the game
// is started must not redirect sign-in to another server.
std::string network_settings_path();
void save_network_settings(const LauncherModel* model);
void read_network_settings(LauncherModel* model);
