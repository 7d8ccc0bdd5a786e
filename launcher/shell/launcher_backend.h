// The launcher's main loop: ImGui on the platform window, textures and fonts,
// one frame per pass until the user picks how the launcher ends.
#pragma once

struct LauncherWindow;
struct LauncherModel;
struct LauncherTheme;

// 0 nothing (a job was still running), 1 play, 2 quit, 3 play the built game.
int backend_run(LauncherWindow* window, LauncherModel* model, const LauncherTheme* theme);

// The smoke-frame limit of LNG_SMOKE_FRAMES in *out (unset or empty: 0; 0 or
// less: no limit). False, with one line on stderr naming the variable and the
// value, for text that is no whole number: read as its leading digits or as 0,
// it would end the loop at another pass or never.
bool vog_smoke_frames(int* out);

bool vog_gamepad_pressed();
