// The runtime settings record: every persistent user setting of the game
// window, mirrored by config.ini (frontend/config_ini.h reads and writes it).
// One instance lives for the whole process; the window, the in-game menu and the
// launcher handoff edit its fields directly.
#pragma once
#include <cstdint>
#include <cstdio>

#include "frontend/input_bindings.h"
#include "runtime/run_options.h"  // the window scales

// Text fields hold at most SIZE - 1 characters and their NUL.
constexpr int CYC_SETTINGS_NAME_SIZE = 64;   // player_name, game_profile
constexpr int CYC_SETTINGS_PATH_SIZE = 512;  // hd_pack_dir
// The BIOS is a file the run reads: its path is kept whole, as long as the
// system takes one (4,095 characters).
constexpr int CYC_SETTINGS_BIOS_PATH_SIZE = 4096;

// Ranges the reader clamps to (the menu offers the same).
constexpr int32_t CYC_FULLSCREEN_MAX = 2;  // 0 windowed, 1 desktop, 2 exclusive
constexpr int32_t CYC_VOLUME_MAX = 100;
constexpr int32_t CYC_REWIND_DEPTH_MIN = 4, CYC_REWIND_DEPTH_MAX = 240;
constexpr int32_t CYC_REWIND_INTERVAL_MIN = 1, CYC_REWIND_INTERVAL_MAX = 60;
constexpr int32_t CYC_VIEW_MODE_MAX = 2;
constexpr int32_t CYC_DEADZONE_MAX = 100;

enum CycSynthesis : int32_t { CYC_SYNTHESIS_LEGACY = 0, CYC_SYNTHESIS_BAND_LIMITED = 1 };

// zapper_keys_seen bits: which [Zapper] keys the reader found.
constexpr uint32_t CYC_ZAPPER_SEEN_MOUSE = 1u << 0;
constexpr uint32_t CYC_ZAPPER_SEEN_CROSSHAIR = 1u << 1;

struct CycSettings {
  int32_t window_scale;     // [Display] WindowScale, 1..8
  int32_t fullscreen;       // [Display] Fullscreen, 0..2
  int32_t integer_scale;    // [Display] IntegerScale, 0/1
  int32_t linear_filter;    // [Display] LinearFilter, 0/1
  int32_t vsync;            // [Display] VSync, 0/1
  int32_t audio_enabled;    // [Audio] Enabled, 0/1
  int32_t volume;           // [Audio] Volume, percent 0..100
  int32_t skip_launcher;    // [Launcher] SkipLauncher, 0/1
  int32_t rewind_enabled;   // [Rewind] Enabled, 0/1
  int32_t rewind_depth;     // [Rewind] Depth, entries 4..240
  int32_t rewind_interval;  // [Rewind] Interval, frames 1..60
  char player_name[CYC_SETTINGS_NAME_SIZE];  // [Netplay] PlayerName
  int32_t view_mode;         // [Game] ViewMode, 0..2
  int32_t zapper_mouse;      // [Zapper] Mouse, 0/1
  int32_t zapper_crosshair;  // [Zapper] Crosshair, 0/1
  uint32_t zapper_keys_seen;  // CYC_ZAPPER_SEEN_*; set by the reader, never written
  int32_t hd_pack_enabled;    // [Display] HdPackEnabled, 0/1 (kept for the launcher)
  char hd_pack_dir[CYC_SETTINGS_PATH_SIZE];  // [Display] HdPackDir (kept for the launcher)
  int8_t fds_auto_swap;  // [FDS] AutoSwap: -1 the game's own setting, 0 off, 1 on
  int8_t fds_fast_load;  // [FDS] FastLoad: same; handed on together with AutoSwap
  char fds_bios[CYC_SETTINGS_BIOS_PATH_SIZE];  // [FDS] Bios; empty: the launcher asks
  CycBindings bindings;  // the binding sections and [Input] PlayerN keys
  char game_profile[CYC_SETTINGS_NAME_SIZE];  // [Input] GameProfile
  int32_t synthesis;  // [Audio] Synthesis: CycSynthesis
};

// How the [Game] section reaches the game module. read_key is false when the
// value cannot be read (an unknown key is no error).
struct CycGameKeyHandler {
  void* user;
  bool (*read_key)(void* user, const char* key, const char* value);
  void (*write_keys)(void* user, FILE* out);
};

// Forward to the game hook table's config slots (nothing without a table).
bool cyc_win_game_key_read(void* user, const char* key, const char* value);
void cyc_win_game_keys_write(void* user, FILE* out);
extern const CycGameKeyHandler cyc_win_game_keys;  // user word 0, the two above
// What the window reads and writes config.ini with: cyc_win_game_keys in the
// game's program; none in cyc_interp, which shows none of the game module, so
// the game's own [Game] keys are neither read, said, added nor changed there.
const CycGameKeyHandler* cyc_win_settings_game_keys();

// Zeroes the record and sets every default, bindings included.
void default_settings(CycSettings* s);

// Moves controller shortcuts that still hold the plain default to a newly
// applied game binding profile's default; nothing when the profile is already
// the one stored.
void cyc_settings_apply_game_profile(CycSettings* s, const CycGameBindingProfile* profile);
