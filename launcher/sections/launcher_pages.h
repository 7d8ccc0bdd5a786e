// The drawers of the dashboard's and settings page's own sections, which the
// section registry calls. Pages take the model and the theme and run inside
// the current ImGui frame.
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
// The small sections.
void draw_identity_section(LauncherModel* model, const LauncherTheme& theme);
void draw_tpak_section(LauncherModel* model, const LauncherTheme& theme);
void draw_input_section(LauncherModel* model, const LauncherTheme& theme);
void draw_solar_section(LauncherModel* model, const LauncherTheme& theme);
void draw_hotkeys_section(LauncherModel* model, const LauncherTheme& theme);
