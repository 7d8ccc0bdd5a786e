// The drawers the section registry and the frame call. Pages take the model
// and the theme and run inside the current ImGui frame.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Game panel (dashboard "game"); fill_height keeps a fixed-height child.
void page_game(LauncherModel* model, const LauncherTheme& theme);
void draw_game_panel(LauncherModel* model, const LauncherTheme& theme, bool fill_height);
// Settings sections.
void page_disp(LauncherModel* model, const LauncherTheme& theme);
void page_audio(LauncherModel* model, const LauncherTheme& theme);
void page_system(LauncherModel* model, const LauncherTheme& theme);

// Sections and views of the input, netplay and mods parts of the launcher.
void draw_controller_section(LauncherModel* model, const LauncherTheme& theme);
void draw_identity_section(LauncherModel* model, const LauncherTheme& theme);
void page_save(LauncherModel* model, const LauncherTheme& theme);
void draw_tpak_section(LauncherModel* model, const LauncherTheme& theme);
void draw_input_section(LauncherModel* model, const LauncherTheme& theme);
void draw_solar_section(LauncherModel* model, const LauncherTheme& theme);
void draw_hotkeys_section(LauncherModel* model, const LauncherTheme& theme);
void draw_controller_config(LauncherModel* model, const LauncherTheme& theme);
void draw_mods_view(LauncherModel* model, const LauncherTheme& theme);
// Netplay views 3, 7, 8 and 9 and the lobby footers.
void draw_netplay_view(LauncherModel* model, const LauncherTheme& theme);
void draw_netplay_footer(LauncherModel* model, const LauncherTheme& theme);
// Views 3 and 8: the header button with the player's display name (it opens
// the Player Name editor) at x, followed on the same line; nothing without a
// netplay provider.
void draw_netplay_name_button(LauncherModel* model, float x);
// The frame's dialogs in their fixed order (BIOS, FMV, file browser, skip,
// the netplay dialogs, restore defaults).
void draw_frame_dialogs(LauncherModel* model, const LauncherTheme& theme);
// The netplay dialogs (player name, network settings, host and join lobby,
// automatch, moderation list, report).
void draw_netplay_dialogs(LauncherModel* model, const LauncherTheme& theme);
