// The footer bars of the netplay views: the lobby list's actions (Host Lobby,
// Refresh, Join Direct) and the lobby room's Leave / Settings / PLAY, with the
// input delay and prediction chosen from the members' latency at start.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void draw_room_footer(LauncherModel* model, const LauncherTheme& theme, float x, float y, float width, float height);
void draw_lobby_list_footer(LauncherModel* model, const LauncherTheme& theme);
// The automatic input delay for the highest peer latency (ms).
int auto_input_delay(int max_latency_ms, bool rollback);
// PLAY: tells the provider the match settings and starts the match.
void start_room_match(LauncherModel* model);
void leave_room(LauncherModel* model);
// The lobby list's Refresh.
void refresh_lobby_list(LauncherModel* model);
// The "Join Direct" dialog of the LAN lobby list, while its switch is set.
void draw_join_direct_modal(LauncherModel* model, const LauncherTheme& theme);
