// Game-file picker requests: an open-file request that starts at the file
// chosen last (or HALDEN_DISC_HINT) and identifies its answer at once.
#pragma once

#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;
struct LauncherPickerRequest;

void build_game_file_request(LauncherPickerRequest* out, LauncherModel* model, const char* title,
                             const char* const* patterns, int count, const char* label, bool in_wizard);
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int count,
                        const char* label, bool in_wizard);
void request_game_file_picker(LauncherModel* model);
// request_rom_picker with the game-file patterns and label (game_filters).
void request_game_rom_picker(LauncherModel* model, const char* title, bool in_wizard);
// The game-file patterns and label: the host's when it gives any, else the
// profile's, else none.
void game_filters(const LauncherModel* model, std::vector<std::string>* patterns, const char** label);
void draw_disc_verdict_panel(LauncherModel* model, const LauncherTheme& theme, float width);
// Deletes the cover gallery's pictures (the loop calls it when it closes).
void vog_cover_gallery_clear();
// The save row of the game panel (battery save and password).
void draw_save_row(LauncherModel* model, const LauncherTheme& theme);
// The height the game panel keeps for everything but the cover; the built-in
// picker line adds its own when shown.
float game_panel_reserved_height(const LauncherModel* model, bool builtin_line);
