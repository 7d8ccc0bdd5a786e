// View 3: the lobbies a player can join (online, or LAN/Direct IP), the
// connection and refresh logic behind it, this machine's addresses, and
// joining from the list.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void draw_lobby_list(LauncherModel* model, const LauncherTheme& theme);
void refresh_server_lobbies(LauncherModel* model);
void refresh_local_addresses(LauncherModel* model);
void push_blocked_ids(LauncherModel* model);
void join_selected_lobby(LauncherModel* model);
// The "Join Lobby" dialog's Join: the selected lobby with a password. The
// provider's answer, or -100 when nothing was asked (status line set).
int join_selected_with_password(LauncherModel* model, const char* password);
// Dialogs of the lobby list: password entry for a locked lobby, and the lobby
// server URL.
void draw_join_lobby_modal(LauncherModel* model, const LauncherTheme& theme);
void open_network_settings(LauncherModel* model);
void draw_network_settings_modal(LauncherModel* model, const LauncherTheme& theme);
// Joins a LAN/Direct IP lobby by address: the provider's answer (0 joined), or
// -100 with the status line set when the address does not fit the id the
// provider reads or no local port is free.
int join_direct(LauncherModel* model, const char* host, const char* port, const char* password);
