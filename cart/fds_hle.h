// Automatic side handling of the disk system: auto-swap (watch the BIOS call
// its disk-ID comparison, find the side the game asks for, eject it and insert
// it) with an idle fallback for games that only poll the drive, and fast load
// (load spans, during which the frame loops stop pacing). Both are switched
// from five sources of settings with a fixed priority. Works from outside the
// emulated hardware: the game and the BIOS are never patched.
#pragma once
#include <cstddef>
#include <cstdint>

struct CycFdsHleConfig {
  uint8_t auto_swap;
  uint8_t fast_load;
  uint16_t id_check;   // CPU address of the BIOS's call of its disk-ID comparison; 0 none
  uint8_t id_pointer;  // zero-page location of the pointer to the requested 10-byte ID
  uint8_t reserved;
};

// The whole run-time state, saved raw as the "FDSH" save-state section
// (80 bytes, little-endian). The first six bytes are the configuration.
struct CycFdsHleState {
  uint8_t auto_swap;
  uint8_t fast_load;
  uint16_t id_check;
  uint8_t id_pointer;
  uint8_t zero0[3];
  uint64_t anchor_cycle;  // CPU cycle of the last read of the anchor
  uint8_t anchor_seen;
  uint8_t activity;  // this frame: 0x01 disk-ID request, 0x02 drive activity, 0x04 motor start
  uint8_t zero1[2];
  uint32_t status_reads;  // $4032 reads this frame
  uint8_t spinup_pending;
  uint8_t zero2[3];
  int32_t countdown;  // frames of assumed activity after a disk-ID request
  uint8_t load_active;
  uint8_t span_open;
  uint8_t zero3[2];
  uint32_t span_first, span_last, span_frames, quiet_frames, spans_closed, id_requests;
  uint8_t swap_state;  // 0 idle, 1 eject due, 2 insert countdown
  uint8_t swap_hold;
  uint8_t swap_target;
  uint8_t fallback_armed;
  uint8_t swap_round;
  uint8_t manual_change;
  uint8_t ejected_side;  // 255 none
  uint8_t zero4;
  uint16_t poll_frames;
  uint16_t idle_frames;
  uint32_t auto_swaps;
  uint32_t disk_bumps;
};
static_assert(sizeof(CycFdsHleState) == 80 && offsetof(CycFdsHleState, anchor_cycle) == 8 &&
                  offsetof(CycFdsHleState, status_reads) == 20 && offsetof(CycFdsHleState, countdown) == 28 &&
                  offsetof(CycFdsHleState, span_first) == 36 && offsetof(CycFdsHleState, swap_state) == 60 &&
                  offsetof(CycFdsHleState, poll_frames) == 68 && offsetof(CycFdsHleState, auto_swaps) == 72,
              "the FDSH section layout");

// Source slots, each a pair {auto-swap, fast load}: 0xFF (bit 7) unset, 0 off, else on.
enum CycFdsHleSource : int32_t {
  CYC_FDS_HLE_GAME_TOML = 0,
  CYC_FDS_HLE_SETTINGS = 1,
  CYC_FDS_HLE_ENV = 2,
  CYC_FDS_HLE_CLI = 3,
  CYC_FDS_HLE_TOGGLE = 4,
};
constexpr uint8_t CYC_FDS_HLE_UNSET = 0xFF;
struct CycFdsHleSources {
  uint8_t slot[5][2];
};

struct CycFdsHleSettings {
  uint8_t auto_swap, fast_load;                // effective
  uint8_t auto_swap_refused, fast_load_refused;
  const char* auto_swap_reason;  // null unless refused
  const char* fast_load_reason;
  const char* auto_swap_source;  // "toggle", "cli", "env", "settings", "game.toml" or "default"
  const char* fast_load_source;
};

// What the resolution needs to know of the loaded program (set by the driver).
struct CycFdsHleInputs {
  uint8_t is_disk;
  uint16_t id_check;
  uint8_t id_pointer;
  uint32_t side_count;
  uint32_t header_sides;  // sides with a readable disk header
};

struct CycFdsHleFeature {
  const char* word;
  const char* config_key;
  const char* label;
  const char* description;
};
extern const CycFdsHleFeature cyc_fds_hle_features[2];

struct CycFdsHleStatus {
  uint8_t auto_swap, fast_load, anchor_known, load_active;
  int32_t pending_target;  // -1 none
  uint32_t auto_swaps, disk_bumps, load_spans, id_requests;
};

// One feature as the menus show it (0 auto-swap, 1 fast load).
struct CycFdsHleOption {
  bool effective;
  bool unavailable;    // wanted, but refused for this program
  const char* reason;  // why, when unavailable
  const char* source;  // the deciding source
};

bool cyc_match_option_word(const char* text, size_t length, const char* word);
bool cyc_fds_hle_parse_words(const char* text, uint8_t pair[2], const char** bad_word);
void cyc_fds_hle_set_source(int32_t source, const uint8_t pair[2]);
void cyc_fds_hle_set_inputs(const CycFdsHleInputs& inputs);
void cyc_fds_hle_apply_settings();
// feature 0 auto-swap, 1 fast load; value with bit 7 set (or negative) unsets, else on when non-zero.
void cyc_fds_hle_set_setting(int32_t feature, int32_t value);
const char* cyc_fds_hle_toggle(int32_t feature);
CycFdsHleSettings cyc_fds_hle_settings();
CycFdsHleSources cyc_fds_hle_sources();
bool cyc_fds_hle_option(int32_t feature, CycFdsHleOption* out);
const char* cyc_fds_hle_status_text();
uint32_t cyc_fds_hle_resolutions();  // resolution count: a changed setting moves it

void cyc_fds_hle_configure(const CycFdsHleConfig& config);
void cyc_fds_hle_power_on();
// After a save state's run-time part replaced the live one (the live switches
// kept): with auto-swap off, a swap the state had begun still puts its side in
// when its hold ends, and one that had not taken a side out yet is dropped.
void cyc_fds_hle_state_loaded();
void cyc_fds_hle_watch_read(uint16_t address);
void cyc_fds_hle_note_io();
void cyc_fds_hle_note_scan();
void cyc_fds_hle_note_status_read();
void cyc_fds_hle_note_motor_start();
void cyc_fds_hle_note_ready();
void cyc_fds_hle_frame();
void cyc_fds_hle_swap_step(uint8_t activity, uint32_t status_reads);
void cyc_fds_hle_cancel_swap();
bool cyc_fds_hle_load_active();
bool cyc_fds_hle_fast_load_active();
double cyc_media_frame_period();
CycFdsHleState* cyc_fds_hle_state(size_t* size);
void cyc_fds_hle_status(CycFdsHleStatus* out);
uint64_t cyc_fds_hle_hash(uint64_t h);

// The side's disk-info block (from its block code on) when its current track
// starts, after leading zeros, with the block mark and code 1 and holds at
// least 57 bytes from the mark; else null.
const uint8_t* cyc_fds_side_info_block(uint32_t side);
