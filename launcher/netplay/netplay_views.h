// The netplay views and dialogs the launcher frame draws.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Netplay views 3, 7, 8 and 9 and the lobby footers.
void draw_netplay_view(LauncherModel* model, const LauncherTheme& theme);
void draw_netplay_footer(LauncherModel* model, const LauncherTheme& theme);
// Views 3 and 8: the header button with the player's display name (it opens
// the Player Name editor) at x, followed on the same line; nothing without a
// netplay provider.
void draw_netplay_name_button(LauncherModel* model, float x);
// The netplay dialogs (player name, network settings, host and join lobby,
// automatch, moderation list, report).
void draw_netplay_dialogs(LauncherModel* model, const LauncherTheme& theme);
