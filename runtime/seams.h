// Entry points of modules this driver calls that live outside the runtime: the
// game hook calls, the presentation compositor and the window session
// (frontend), the game presentation module, and the disk system. The linker
// resolves them from the program's libraries; seams.cpp keeps fallbacks for
// those no module provides yet: an empty game module, no window, no disk drive.
#pragma once
#include <cstdint>
#include <cstdio>

#include "cart/fds.h"

// The game hook table's runtime calls (frontend/game_hooks.cpp): the game's
// command-line options and its per-frame, state and audio hooks.
bool cyc_game_match_option(int argc, char** argv, int32_t* index, bool* missing);
void cyc_game_print_usage(FILE* out);
bool cyc_game_apply_options();
int cyc_game_audio_rate(int fallback);
void cyc_game_audio_block(int16_t* samples, int count);  // the game may change them
void cyc_game_set_raw_pads(const uint8_t* pads, int count);
void cyc_game_set_expansion_words(const uint32_t* words, int count);
void cyc_game_input_latched(uint8_t* pad0, uint8_t* pad1);
void cyc_game_pre_frame();
void cyc_game_post_frame();
void cyc_game_state_loaded();
bool cyc_game_set_view_mode(int32_t mode);  // false: no view-mode slot or refused
// Whether the loaded image is the game the module was made for (by its
// digest); until told, it is taken to be. Another image keeps the module's
// settings but none of its presentation.
void cyc_game_set_for_image(bool is_game);
bool cyc_game_for_image();
// The game's own picture to present (compose slot), or null when it gives none
// or its sides lie outside 1..8192; the compositor's picture is presented then.
const uint32_t* cyc_game_compose(int32_t* width, int32_t* height);

// The game presentation module's hook table (frontend/game_hooks.h), asked
// once by cyc_game_hooks; null when the program has no game module.
struct CycGameHooks;
CycGameHooks* cfd_game_hooks();

// Presentation widths and compositor (frontend/present_compositor.h has the rest).
struct CycPresentStats {
  uint64_t composed;     // compositions a composer completed
  uint64_t pillarboxed;  // wide pictures made by centring the native picture
  uint64_t native;       // frames presented as the native 256-wide picture
};
void cyc_present_set_drawable(int32_t w, int32_t h);
bool cyc_present_restore(int32_t mode, int32_t width, int32_t dw, int32_t dh);
int32_t cyc_present_get_width();
int32_t cyc_present_get_mode();
const char* cyc_present_mode_name(int32_t mode);  // "stock", "16:9", "21:9", "32:9", "fit" or "?"
void cyc_present_get_stats(CycPresentStats* stats);
// The presented picture: 240 lines of 256 or the current width, ARGB.
const uint32_t* cyc_present_compose(int32_t* width, int32_t* height);
// The picture or what shapes its composition may have changed.
void cyc_present_invalidate();

// The launcher handoff (frontend/launcher_handoff.h), called by the window's
// start-up: 0 play (game_path may have changed), 1 quit, 2 error.
struct CycSettings;
int run_launcher(CycSettings* settings, const char* settings_path, CycGameHooks* hooks, const char** game_path,
                 bool needs_bios, const char* fds_bios_path);

// Window session (frontend/window.h).
void cyc_win_parse_option(const char* name, const char* value);
int cyc_win_prepare_session(const char** game_path, const char* fds_bios_path);
bool cyc_win_show_error(const char* title, const char* text);
// config.ini [FDS] Bios as the window's preparation read it, or null.
const char* cyc_win_config_fds_bios();
// config.ini [FDS] AutoSwap and FastLoad: 0 off, 1 on, 0xFF unset.
void cyc_win_config_fds_hle(uint8_t pair[2]);
void cyc_win_set_present_out(const char* path, int64_t every);
void cyc_win_set_game_path(const char* path);
int cyc_win_run(const char* name, int32_t scale);

// Mod entry points (this program has no mod support; frontend/game_hooks.cpp).
bool cyc_mod_load_folder(const char* folder, char* message, int size);
bool cyc_mod_start_plugins(const char* game_path, char* message, int size);
bool cyc_mod_any_enabled();
struct HaldenLauncherCModProvider;
const HaldenLauncherCModProvider* cyc_mod_provider();
void cyc_mod_note_change();
// Bumped by mod changes; replay recording starts a new segment when it moves.
uint64_t cyc_runtime_settings_generation();

// Disk system: side names and the disk command schedule.
int cyc_disk_parse_side(const char* text);
bool cyc_disk_add_command(int64_t frame, const char* word, const char* side);
int cyc_disk_command_count();
void cyc_disk_run_commands(int64_t frame);
void cyc_disk_skip_commands_before(int64_t frame);

// Disk drive as the in-game menu drives it (the disk-action controller, the
// drive status, the disk-system helper's options). Without a disk system the
// fallbacks report an empty drive with no sides and refuse every action.
struct CycDiskStatus {
  uint8_t shown;              // the controller's status is being shown
  uint8_t pending;            // a swap is in progress: the drive is empty for a moment
  uint8_t waiting_for_write;  // a disk write must finish first
  int32_t current;            // side in the drive, -1 empty
  int32_t target;             // side a pending swap will insert
  int32_t next_side;
  int32_t side_count;
  uint8_t motor;                 // drive motor on
  const char* save_status;       // the disk-save status text (may be empty)
};
// Fills the status at `ms` (milliseconds since start); true while it is shown.
bool cyc_disk_status_now(uint64_t ms, CycDiskStatus* out);
int32_t cyc_disk_action_press(uint64_t ms, int64_t frame);  // 0 refused, 1 shown, 2 swap, 3 next, 4 insert
int32_t cyc_disk_action_select(uint64_t ms, int64_t frame, int32_t side);  // 0 refused
// Once per frame: finishes a swap that waited for a write, inserts a due side.
int32_t cyc_disk_action_frame(uint64_t ms, int64_t frame);
bool cyc_disk_eject(int64_t frame);
bool cyc_disk_insert(int64_t frame, int32_t side);
void cyc_disk_cancel_pending();  // drops a pending swap target and the wait for a write
int32_t cyc_disk_last_side();
int cyc_disk_format_side(char* buffer, size_t size, int32_t side);  // "DISK %d SIDE %c" or "NO DISK"
const char* cyc_disk_save_status();
// The disk-system helper's options (cyc_fds_hle_option, cyc_fds_hle_set_setting): cart/fds_hle.h.

// Disk BIOS sources and check, disk-image classification: cart/fds.h.
