// The launch checks run before the game starts (BIOS and mod state), and the
// mod pre-check the loop runs between frames when a host supplies mods.
#pragma once

struct LauncherModel;

bool check_launch_preconditions(LauncherModel* model);
