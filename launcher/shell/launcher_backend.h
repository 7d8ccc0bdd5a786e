// The launcher's main loop: ImGui on the platform window, textures and fonts,
// one frame per pass until the user picks how the launcher ends.
#pragma once

struct LauncherWindow;
struct LauncherModel;
struct LauncherTheme;

// 0 nothing (a job was still running), 1 play, 2 quit, 3 play the built game.
int backend_run(LauncherWindow* window, LauncherModel* model, const LauncherTheme* theme);

bool vog_gamepad_pressed();
