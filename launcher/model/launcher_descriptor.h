// What the host program tells the launcher about its game and the launcher
// features it enables. The host zeroes a LauncherDescriptor, fills it and keeps
// it and everything it points to alive until the launcher returns: the model
// keeps the texts, lists and callbacks by pointer. A switch is a 32-bit integer,
// non-zero meaning on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/model/launcher_settings.h"

struct LauncherNetplayProvider;
struct HaldenLauncherCModProvider;
struct LauncherCardService;
struct LauncherConsoleProfile;

// A dump the host can name: digest texts are hexadecimal, empty when not given.
struct LauncherKnownDump {
  const char* name;      // shown as "Identified as:"
  const char* sha256;    // 64 hex digits or empty
  const char* sha1;      // 40 hex digits or empty
  const char* crc32;     // 8 hex digits or empty
  int32_t supported;     // non-zero: the program runs this dump
  const char* note;      // appended when the file is this dump but the wrong one
};

// One disc of a host's disc set.
struct LauncherDiscEntry {
  int32_t number;            // 0 or less: position + 1
  const char* label;         // empty: "Disc %d"
  const char* default_path;  // where the host expects the disc file
};

// The host's answer about a BIOS file; the launcher zeroes it before each call.
struct LauncherBiosCheck {
  int32_t ok;             // the BIOS is usable
  int32_t warn;           // the message is a warning
  char message[160];
  int32_t needs_prepare;  // a retail BIOS that must be built in before play
  int32_t not_required;   // this game needs no BIOS at all
  char named[4096];       // the file the message is about, where it names one (whole)
};

// What a host's disc reader found on a disc image.
struct LauncherDiscInfo {
  char serial[16];
  char region[8];
  int32_t region_present;
  int32_t state;              // acceptance: 0 none, 1 accepted, 3 rejected
  int32_t netplay_checked;    // the disc passed the netplay check
  int32_t netplay_compatible;
  char title[65];
  char detail[160];
  int32_t blocks_mods;        // the disc blocks mod changes
  // The disc check's facts, filled by the reader.
  int32_t iso_header_ok;      // the image's ISO header matched
  int32_t sbi_state;          // subchannel file: 0 none, 1 missing, 2 ok
  int32_t track_count;
  int32_t tracks_ok;          // the track layout is the supported one (netplay)
  char track_warning[160];    // why it is not; also the disc's netplay message
};

// A memory-card inspection (the host's card_inspect callback).
struct LauncherCardInfo {
  int32_t status;          // non-zero: a usable card
  int32_t reserved;
  uint8_t block_used[15];  // non-zero: directory block i + 1 in use
  uint8_t reserved_tail;
};
static_assert(sizeof(LauncherCardInfo) == 24, "the card inspection record is 24 bytes");

// A controller-pak cartridge inspection (the host's pak_inspect callback).
struct LauncherPakInfo {
  int32_t status;
  char title[96];
  char detail[32];
  char id[16];
  int32_t icon;  // 1..4, anything else shows icon 0
};

// Host callbacks. Job callbacks run on the launcher's worker thread and report
// through the progress function (context, status text, fraction).
using LauncherProgressFn = void (*)(void* context, const char* text, float fraction);
using LauncherDiscIdentifyFn = int (*)(const char* path, LauncherDiscInfo* out, const LauncherConsoleProfile* profile,
                                       int flags);
using LauncherCardInspectFn = int (*)(const char* path, LauncherCardInfo* out);
using LauncherPakInspectFn = int (*)(const char* cart_path, const char* save_path, LauncherPakInfo* out);
using LauncherBiosCheckLegacyFn = int (*)(const char* bios_path, LauncherBiosCheck* out);
using LauncherBiosCheckFn = int (*)(void* user, const char* bios_path, const char* game_path, LauncherBiosCheck* out);
using LauncherSaveSelectionFn = void (*)(void* user, const char* game_path, const char* bios_path);
using LauncherSaveDiscSetFn = void (*)(void* user, const char* const* paths, int count, const char* bios_path,
                                       int count_again);
using LauncherDescribeDumpFn = int (*)(void* user, const uint8_t* data, size_t size, char* out, int out_size);
// Whether the program would refuse to start the whole file: non-zero with its
// reason (a sentence's end) in out.
using LauncherGameCheckFn = int (*)(void* user, const char* path, const uint8_t* data, size_t size, char* out,
                                    int out_size);
using LauncherSbiPairFn = int (*)(const char* disc_path, const char* sbi_path, char* out_path, char* message,
                                  int message_size);
using LauncherNetplaySlotFn = const char* (*)(int index);
using LauncherNetplayModeNotifyFn = void (*)(int entered);
// Disc prepare, rebuild, FMV optimise and FMV timing: (input path, output 512,
// error 256, progress, context) -> non-zero on success.
using LauncherJobFileFn = int (*)(const char* path, char* output, int output_size, char* error, int error_size,
                                  LauncherProgressFn progress, void* context);
// Disc prepare without progress.
using LauncherJobFilePlainFn = int (*)(const char* path, char* output, int output_size, char* error, int error_size);
// Toolchain ensure: (mode 1 install / 2 update / 0 from zip, zip path or null, error, 256, progress, context).
using LauncherToolchainEnsureFn = int (*)(int mode, const char* zip_path, char* error, int error_size,
                                          LauncherProgressFn progress, void* context);
using LauncherToolchainPresentFn = int (*)(void);
// Fills the installed and the latest version texts; non-zero: an update is offered.
using LauncherToolchainVersionsFn = int (*)(char* installed, int installed_size, char* latest, int latest_size);
using LauncherToolchainTextFn = const char* (*)(void);
// BIOS prepare: (BIOS path, error 256, progress, context).
using LauncherBiosPrepareFn = int (*)(const char* bios_path, char* error, int error_size, LauncherProgressFn progress,
                                      void* context);

struct LauncherDescriptor {
  const char* title;                    // absent: "Unknown Game"
  const char* region;
  uint32_t expected_crc32;              // of the body after the header skip
  int32_t has_expected_crc32;
  const uint8_t (*expected_sha256)[32];  // raw digests of supported images
  uint64_t expected_sha256_count;
  const char* const* expected_sha1;     // 40 hex digits each
  uint64_t expected_sha1_count;
  int32_t offers_fixed_widescreen;
  int32_t max_players;                  // 0 means 2, else clamped 1..8
  int32_t msu1_supported;
  const char* msu1_music_hint;
  const char* msu1_patch_path;          // IPS patch making the MSU-1 copy
  const char* sram_path;                // the game's battery save
  const char* console_name;             // chooses the profile
  const char* console_id;               // read by the window runner
  const char* settings_path;            // read by the window runner
  const char* bindings_path;            // read by the window runner
  int32_t offers_controller_types;
  int32_t controller_type_selectable;
  int32_t fixed_controller_type;        // clamped 0..2
  int32_t offers_controller_section;
  uint32_t aspect_caps;                 // bit 0 4:3, bit 1 16:9, bit 2 21:9
  int32_t offers_window_width;
  int32_t offers_renderer_choice;
  int32_t offers_supersampling;
  int32_t offers_antialiasing;
  int32_t offers_texture_filter;
  int32_t offers_screen_model;
  int32_t offers_presentation_target;
  int32_t offers_hq_spu;
  int32_t offers_skip_fmv;
  int32_t reserved_switch;
  int32_t uses_bios;
  int32_t offers_deadzone;
  const char* file_noun;                // absent: "ROM"
  const char* const* language_names;
  int32_t language_count;
  LauncherDiscIdentifyFn disc_identify;
  LauncherCardInspectFn card_inspect;
  const char* boxart_path;
  const char* const* aspect_names;
  int32_t aspect_count;
  int32_t aspect_row_variant;
  const char* const* audio_device_names;
  int32_t audio_device_count;
  const char* const* renderer_ids;
  int32_t renderer_count;
  const char* const* renderer_display_names;
  const char* renderer_note;
  int32_t pak_count;                    // clamped 0..4
  LauncherPakInspectFn pak_inspect;
  int32_t offers_controller_extra;
  int32_t offers_mouse;
  int32_t offers_integer_scaling;
  int32_t offers_hd_textures;
  const char* password_text_path;
  const void* password_aux_a;           // text: fallback label of the password row
  const char* password_record_path;
  const void* password_aux_b;           // text: label of the password row
  int32_t password_aux_c;               // minimum size of the binary password file
  int32_t password_record_offset;
  int32_t offers_zapper_section;
  int32_t offers_solar_sensor;
  int32_t offers_adaptive_aspect;
  int32_t netplay_enabled;
  const LauncherNetplayProvider* netplay;
  int32_t netplay_ready_check;
  const char* netplay_status_text;      // 95 characters kept
  int32_t build_force_setup;
  LauncherBiosCheckLegacyFn bios_check_legacy;
  LauncherJobFilePlainFn job_disc_prepare_plain;   // build-job block: disc prepare without progress
  const char* job_bios_ready_text;                 // build-job block: replaces "BIOS ready."
  const char* job_build_complete_text;             // build-job block: replaces "Build complete."
  const char* selection_file_name;      // absent or empty: "rom.cfg"
  LauncherSaveSelectionFn save_selection;
  void* selection_user_data;
  const HaldenLauncherCModProvider* mod_provider;  // read by the window runner
  int32_t offers_gyro;
  int32_t offers_scaling_filter;
  int32_t offers_affine_smoothing;
  const char* const* screen_layout_names;
  int32_t screen_layout_count;
  // Build-job block (copied only with build_features).
  int32_t rebuild_after_prepare;
  const char* disc_prepare_status_text;  // replaces "Preparing disc image…"
  const char* disc_ready_text;           // replaces "Disc ready." and "Sources ready — starting build…"
  const char* rebuild_status_text;       // replaces "Building game…"
  LauncherJobFileFn job_disc_prepare;    // disc prepare with progress
  LauncherJobFileFn job_rebuild;
  int32_t restart_after_build;
  int32_t disc_prepare_blocked;            // the wizard confirms the selection itself, no confirm button
  const void* job_aux_a;
  const void* job_aux_b;
  // FMV block (always copied).
  LauncherJobFileFn job_fmv_optimize;
  const char* fmv_optimize_status_text;  // replaces "Optimizing FMV (instrument → train → rebuild)…"
  const char* fmv_optimize_done_text;    // replaces "FMV optimize complete."
  LauncherJobFileFn job_fmv_timing;
  const char* fmv_timing_status_text;    // replaces "Regenerating sources and rebuilding…"
  const char* fmv_timing_done_text;      // replaces "FMV timing applied."
  int32_t job_switch;                    // preparation is required before play
  int32_t toolchain_check;               // a toolchain step exists (with build_features)
  LauncherToolchainPresentFn toolchain_present;
  LauncherToolchainEnsureFn toolchain_ensure;
  int32_t offers_rewind;
  int32_t offers_vsync;
  int32_t build_features;
  LauncherToolchainVersionsFn toolchain_versions;
  LauncherToolchainTextFn toolchain_text;
  const char* aspect_row_label;          // default "Aspect ratio"
  const char* aspect_row_hint;
  const LauncherSettings* default_settings;
  int32_t offers_assist_tools;
  const char* host_mode_text;
  const char* credits_text;
  int32_t bindings_host_owned;
  const char* const* hotkey_rows;        // labels of the host's shortcut rows
  int32_t hotkey_count;                  // clamped 0..8
  int32_t offers_identity_row;
  uint64_t identity_default;
  int32_t offers_shaders;
  int32_t offers_fmv_filter;
  int32_t default_hotkey_keys[8];
  int32_t default_hotkey_pads[8];
  int32_t ff_speed_min;                  // <= 0 means 2
  int32_t ff_speed_max;                  // raised to at least min
  int32_t offers_rom_patch;
  const void* patch_aux;
  const char* patch_cache_dir;
  const char* expected_patched_sha1;     // 40 hex digits, optional
  const LauncherDiscEntry* discs;
  int32_t disc_count;
  void* platform_hint;
  LauncherSaveDiscSetFn save_disc_set;
  int32_t offers_virtual_stylus;
  LauncherSbiPairFn sbi_pair;
  int32_t offers_frame_blending;
  int32_t offers_run_ahead;
  int32_t game_running;                  // opened over a running game: as resume_mode
  int32_t offers_hotkeys_section;
  int32_t offers_scanlines;
  LauncherNetplaySlotFn netplay_slot_fn;
  int32_t netplay_slot_count;            // clamped 0..16
  const char* const* game_file_filters;
  int32_t game_file_filter_count;
  const char* game_file_type_label;
  const char* bios_noun;                 // "FDS BIOS"
  const char* const* bios_file_filters;
  int32_t bios_file_filter_count;
  const char* bios_type_label;
  LauncherBiosCheckFn bios_check;
  void* bios_user_data;
  int32_t host_persists_selection;
  const char* const* internal_resolution_names;
  const int32_t* internal_resolution_values;
  int32_t internal_resolution_count;
  const char* internal_resolution_note;
  int32_t offers_render_threads;
  LauncherNetplayModeNotifyFn netplay_mode_notify;
  // BIOS-prepare block (copied only with build_features).
  LauncherBiosPrepareFn job_bios_prepare;
  const char* bios_prepare_title;        // replaces "Prepare this BIOS"
  const char* bios_prepare_hint;
  const char* bios_prepare_button;       // replaces "Prepare BIOS"
  const char* bios_prepare_status;       // replaces "Compiling your BIOS for this build…"
  const void* bios_prepare_poll;
  int32_t default_player_row;            // 1-based shortcut whose single pad button is stored as a one-button chord
  const char* const* texture_filter_names;
  const int32_t* texture_filter_values;
  int32_t texture_filter_count;
  const LauncherKnownDump* known_dumps;
  int32_t known_dump_count;
  const char* identify_note;             // appended to wrong / not-recognized messages
  LauncherDescribeDumpFn describe_unknown_dump;
  void* describe_user_data;
  LauncherGameCheckFn game_check;        // the program's own start-up check of a file the digests accept
  void* game_check_user_data;
  int32_t ff_speed_unit;                 // 1..1000, else 1
  int32_t fixed_game_file;               // identify only the host's file
  const char* panel_path;
  int32_t developer_mode;
  int32_t offers_hd_pack_folder;
  const LauncherCardService* card_service;
  int32_t offers_vrr;
  int32_t offers_present_thread;
  int32_t slot_cap;
  // Read by the window runner.
  const char* icon_path;                 // window icon image, may be empty
  int32_t resume_mode;                   // opened while the game already runs: PLAY reads RESUME
  // The setup wizard's generate step (with build_features): its title, hint
  // and button texts (each may be null or empty), and whether it prepares the
  // selected game file instead of asking for a disc.
  const char* generate_step_label;
  const char* generate_step_hint;
  const char* generate_button_label;
  int32_t prepare_from_selection;
  const char* identity_note;             // shown under the identity section's name field
  int32_t quick_mods_in_save_page;       // a Quick Mods cell beside the memory cards; also offers "Show in Quick Mods"
  int32_t hides_smooth_motion;           // the display page shows no "Smooth motion" checkbox
  int32_t hides_linear_filter;           // the display page shows no "Linear filtering" checkbox
  int32_t aspect_experimental;           // the aspect row carries an "EXPERIMENTAL" mark
  int32_t hides_disc_selection;          // the disc panel shows no "Disc Selection" combo
  int32_t bindings_section_hidden;       // the controller page ends before its binding tables
  // The host's words about the game file it names at the start (a remembered
  // game that cannot be started: which one, and from where), shown before
  // identification's own message until another file is chosen.
  const char* initial_file_note;
};
