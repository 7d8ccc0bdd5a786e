// LNG_SCRIPT: a short ";"-separated list of commands that drives the launcher
// for automated runs (views, synthetic input, window size, screenshots). The
// backend loop runs at most one command per frame, after drawing and before
// presenting, so "shot:" captures exactly what that frame shows.
#pragma once

struct LauncherWindow;
struct LauncherModel;

void debug_script_init();
// False, with a line on stderr, when LNG_SCRIPT is past its limits (2,047
// bytes, 64 commands): such a script is not run at all, never cut.
bool debug_script_check();
// The files LNG_SCRIPT's "shot:" commands write, each once, into the run's
// table of outputs: checked with the others at start, before the script runs.
void debug_script_add_outputs();
bool debug_script_active();
// Per-frame step while the model is usable; the end of the script sets the
// model's exit action to quit.
void debug_script_step(LauncherWindow* window, LauncherModel* model);
// Per-frame step while a job or commit runs; true asks the launcher to close.
bool debug_script_step_window(LauncherWindow* window);
// Runs the command at the cursor; true when the script is finished.
bool debug_script_exec(LauncherWindow* window, LauncherModel* model);
// True once a "shot:" could not be written: the launcher's run then ends with
// an error, so a scripted run never reports success without its pictures.
bool debug_script_failed();
// True once a "size:" set the window's size: a script's size is not the
// player's, and is not remembered for the next launcher.
bool debug_script_sized();
void debug_push_key(LauncherWindow* window, int key_code);
bool debug_screenshot(const char* path, int width, int height);
bool debug_screenshot_if_sized(const char* path, int width, int height);

// For tests: the parsed commands.
int debug_script_command_count();
const char* debug_script_command(int index);
int debug_script_cursor();
