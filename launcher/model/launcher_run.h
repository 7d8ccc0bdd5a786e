// The launcher's entry points for a host program. The window runner lives with
// the launcher shell; a host calls it with its descriptor and settings block and
// gets back what the user chose.
#pragma once
#include <cstddef>

#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_settings.h"

// Results of vog_run_window.
enum LauncherRunResult : int {
  LAUNCHER_RUN_PLAY = 0,     // chosen_game holds the game file (or the remembered path)
  LAUNCHER_RUN_QUIT = 1,
  LAUNCHER_RUN_FAILED = 2,   // the launcher's platform or window could not be opened
  LAUNCHER_RUN_RESTART = 3,  // restart after a build
  LAUNCHER_RUN_OTHER = 4,
};

// Runs the launcher in its own window until the user leaves it. Builds one
// LauncherModel from the settings block, descriptor and remembered game path,
// and copies the settings back into the block at the end.
int vog_run_window(const char* window_title, LauncherSettings* settings, const LauncherDescriptor* descriptor,
                   const char* base_folder, const char* remembered_game, char* chosen_game, size_t chosen_size);

// 1: SDL belongs to the host, so closing the launcher's platform layer leaves
// SDL initialised.
void vog_platform_set_host_sdl(int host_owned);
