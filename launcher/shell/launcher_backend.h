// The launcher's main loop: ImGui on the platform window, textures and fonts,
// one frame per pass until the user picks how the launcher ends.
#pragma once

union SDL_Event;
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

// After each pass the loop presents: what the launcher keeps at its close, as
// this pass left it (see vog_launcher_write_kept).
void launcher_keep_whole_pass();

// One pass's input, as the loop takes it (tests drive pages the same way):
// begin the pass (what waited from the last one is handed over), route each
// event (the binding captures first, then ImGui, at most one change of a key
// or button per pass), and after the platform's NewFrame apply the pass's
// keys and buttons to ImGui. A new session resets it all (nothing held).
void launcher_input_reset();
void launcher_input_begin_pass();
void launcher_input_route(LauncherModel* model, const SDL_Event& event);
void launcher_input_apply();
