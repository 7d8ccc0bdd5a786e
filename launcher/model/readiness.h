// What the launcher lets the user do next: confirm the chosen files, PLAY,
// change mods, be ready for netplay.
#pragma once
#include "launcher/model/launcher_model.h"

bool vog_file_can_confirm(const LauncherModel* model);
void vog_file_confirm_selection(LauncherModel* model);
bool vog_file_ready_to_play(const LauncherModel* model);
bool vog_mod_can_edit(const LauncherModel* model);
bool vog_netplay_game_ready(const LauncherModel* model);
