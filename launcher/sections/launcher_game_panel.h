// The dashboard's game panel and the pieces of it other screens show.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// The disc's verdict picture and text (the game panel and the setup wizard).
void draw_disc_verdict_panel(LauncherModel* model, const LauncherTheme& theme, float width);
// Deletes the cover gallery's pictures (the loop calls it when it closes).
void vog_cover_gallery_clear();
// The height the game panel keeps for everything but the cover; the built-in
// picker line adds its own when shown.
float game_panel_reserved_height(const LauncherModel* model, bool builtin_line);
