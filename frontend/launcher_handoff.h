// The runtime's side of the launcher: before the game window opens, the
// runtime describes this game in a launcher descriptor, converts its settings
// into the launcher's settings block (with a block of defaults), runs the
// launcher window, converts the block back and turns the launcher's answer into
// play, quit or error. It also supplies the launcher's BIOS check.
#pragma once
#include <cstddef>
#include <string>

#include "frontend/game_hooks.h"
#include "frontend/settings.h"
#include "launcher/model/launcher_descriptor.h"

// 0 play (game_path may now name the chosen file), 1 quit, 2 error.
// region_pal: the run's --region pal, which the program's check of a game
// file depends on.
int run_launcher(CycSettings* settings, const char* settings_path, CycGameHooks* hooks, const char** game_path,
                 bool needs_bios, const char* fds_bios_path, bool region_pal = false);

// For an end that cannot wait for the open launcher to close (another
// thread's): its own files written from its last whole frame, and the
// settings chosen in it over those it was given into settings. False when it
// has none to give (see vog_launcher_write_kept).
bool cyc_launcher_write_kept(CycSettings* settings, std::string* written, std::string* unwritten);

// The game file this program's launcher remembered (its selection file beside
// the settings file), when it is still there and passes the launcher's check:
// verified for a program that expects its own image, readable for any other,
// and in either case one the program starts. False with out empty when none
// is remembered; false with the remembered path in out and why it cannot be
// taken ("No such file or directory") when one is but it cannot start.
bool cyc_launcher_remembered_game(const char* settings_path, std::string* out, std::string* why,
                                  bool region_pal = false);
// A start that names no game takes the remembered one: true with its path
// in out when it starts. One remembered that cannot (gone, no file, not
// readable, a path past 4,095 bytes, an image the program cannot start) is
// said on stderr (the selection file, the path, why), with its path in out:
// the launcher then opens with it as its choice, and its panel says the same
// above identification's reason. False with out empty when none is remembered.
bool cyc_launcher_take_remembered(const char* settings_path, std::string* out, bool region_pal);
// That selection file's path for a settings file (valid until the next call).
const char* cyc_launcher_selection_file(const char* settings_path);

// Settings into a zeroed launcher block: the shortcut rows are rows[0..count-1]
// (shortcut indexes), the game-button rows follow while they fit into eight.
void cyc_launcher_fill_settings(const CycSettings* settings, LauncherSettings* block, const int32_t* rows,
                                int32_t row_count);
// The block back into the settings record with the runtime's clamps. `sent` is
// the block handed to the launcher: rewind values outside the launcher's own
// lists are kept unless the player changed them there.
void cyc_launcher_read_settings(const LauncherSettings* block, const LauncherSettings* sent, const int32_t* rows,
                                int32_t row_count, CycSettings* settings);
// The descriptor's game_check: the program's own verdict on a whole game file
// (user points at a bool, the run's --region pal).
int cyc_launcher_game_check(void* user, const char* path, const uint8_t* data, size_t size, char* out, int out_size);
// The descriptor's bios_check: 1 when the check ran, 0 without user data.
int cyc_launcher_bios_check(void* user, const char* bios_path, const char* game_path, LauncherBiosCheck* out);
bool cyc_console_is_nes(const char* name);

// The launcher window: the shell's vog_run_window and its SDL-ownership switch
// by default; tests put a double in their place (null restores the default).
using CycLauncherRunWindow = int (*)(const char* title, LauncherSettings* settings, const LauncherDescriptor* descriptor,
                                     const char* base_folder, const char* remembered_game, char* chosen_game,
                                     size_t chosen_size);
using CycLauncherHostSdl = void (*)(int host_owned);
void cyc_launcher_set_window(CycLauncherRunWindow run, CycLauncherHostSdl host_sdl);
// The host's mod callback table (none in this program) as the launcher gets
// it: a copy whose commit and enable-feature entries log the player's choices
// in the session log, or null.
const HaldenLauncherCModProvider* cyc_diag_wrap_launcher_callbacks(const HaldenLauncherCModProvider* provider);
// The descriptor of the last handoff (for tests and the diagnostics).
const LauncherDescriptor* cyc_launcher_descriptor();
