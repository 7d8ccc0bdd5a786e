// The launcher's plain-function interface for a host program: run the launcher
// window, decide whether to show it, and read what it left behind. A host that
// keeps SDL running also calls vog_platform_set_host_sdl (launcher_platform.h);
// one that draws in the launcher's colours picks them with
// vog_theme_for_console_id (launcher_theme.h).
#pragma once

#include <cstddef>
#include <string>

struct LauncherSettings;
struct LauncherDescriptor;

// Results of vog_run_window.
enum : int {
    kLauncherResultPlay = 0,        // PLAY/RESUME; out path holds the game file
    kLauncherResultNoPlay = 1,      // QUIT, window closed, any other end
    kLauncherResultDidNotRun = 2,   // picker self-test ran, or no window/GL context
    kLauncherResultPlayBuilt = 3,   // play the freshly built game
    kLauncherResultDiscFlagged = 4, // identification flagged the disc; nothing copied back
};

// Runs the launcher until the user chooses an action. title NULL means
// "Launcher"; settings and descriptor may be NULL; base_dir is ignored;
// remembered_path is the host's remembered game file (may be NULL). The out
// buffer receives the game file to launch on results 0 and 3.
int vog_run_window(const char* title, LauncherSettings* settings,
                   const LauncherDescriptor* descriptor, const char* base_dir,
                   const char* remembered_path, char* out_path, size_t out_size);

// What the launcher keeps when it closes (its window's size, the game
// rom.cfg remembers, the settings chosen in it), as the last pass it
// presented left them: for an end that cannot wait for it to close (its
// display stopped answering), from any thread. Writes the launcher's own
// files from it and gives the settings for the host to keep; written and
// unwritten name the files by what was asked of them. False (nothing given)
// when no launcher is open, none of its passes was presented yet, or it
// keeps no settings (a disc it flagged).
bool vog_launcher_write_kept(LauncherSettings* settings, std::string* written, std::string* unwritten);
// The host's hand-over of the program's end (null: none), called as the
// launcher closes, before its close keeps anything: it returns once the close
// may keep its files, so that a thread of the host's that ends the program
// when a close is held too long (writing them from vog_launcher_write_kept)
// and the close never both write them.
void vog_launcher_set_close_gate(void (*take_end)());

// Removes "--launcher", "--no-launcher" and "--skip-launcher" (up to a "--")
// from argv, NULL-terminates it at the new count and returns the verdict:
// 0 none seen (or bad input), 1 show the launcher, 2 skip it.
int filter_launcher_args(int* argc, char** argv);
bool vog_should_skip_launcher(int verdict, int skip_on_boot, int unused = 0);
// The verdict the program's own arguments gave (the entry point filters them
// before the driver reads them); the handoff decides with it and SkipLauncher.
void vog_set_launcher_arg_verdict(int verdict);
int vog_launcher_arg_verdict();

void vog_set_version_text(const char* text);
const char* vog_version_text();

// Passes the launcher window has drawn and presented since it opened; read from
// any thread. A test host feeds input only once the page has been drawn.
int vog_window_passes();
// Whether input the window took (a click's release, a key's) still waits to
// reach the page: a script ends only once its presses landed.
bool vog_input_pending();

// Copies the built-game path left by the last run; 1 when one was copied.
int vog_pending_launch_path(char* buffer, size_t size);

// launcher-window.ini: where it lives beside the host's settings file, and its
// two logical sizes. The path is empty when none is used.
struct LauncherWindowIni {
    std::string path;
    int width;
    int height;
    bool as_read = false;  // both sides came from the file
    bool foreign = false;  // it holds other lines: not the launcher's, never written over
};
void vog_window_ini_locate(const char* settings_path, LauncherWindowIni* ini);
// Reads the file (when a path is set); keeps the 1100 x 880 defaults unless
// both keys are valid.
void vog_window_ini_read(LauncherWindowIni* ini);
// Rewrites the file with the given size when a path is set, both sides are
// 200..16384 and the file does not hold that size already; a file refused
// unread or holding lines of another kind is left as it is, and a failed
// write is told. 1: written; 0: nothing to write; -1: not written (why, when
// asked, says why).
int vog_window_ini_write(const LauncherWindowIni* ini, int width, int height, std::string* why = nullptr);
