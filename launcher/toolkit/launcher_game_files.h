// Game-file picker requests: an open-file request that starts at the file
// chosen last (or HALDEN_DISC_HINT) and identifies its answer at once.
#pragma once

#include <string>
#include <vector>

struct LauncherModel;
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
