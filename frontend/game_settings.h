// The game presentation module's settings: every value twice, a stored copy
// that config.ini and the menu write and a live copy that this run's
// command-line options write and that analysis and composition read. Also the
// [Game] keys of config.ini, the module's command-line options, its six menu
// features and its two diagnostic logs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frontend/game_hooks.h"
#include "frontend/menu_schema.h"

struct CfdSettings {
  int32_t crop_top;         // "OverscanTop" 0..64
  int32_t crop_bottom;      // "OverscanBottom" 0..64
  int32_t crop_left;        // "OverscanLeft" 0..64
  int32_t crop_right;       // "OverscanRight" 0..64
  int32_t smooth;           // "SmoothCamera" 0 off, 1 scenery, 2 scenery and characters
  int32_t hud_fix;          // "HudSplitFix" 0/1
  int32_t margin;           // "SmoothMargin" 1..12
  int32_t ease;             // "SmoothEase" 0/1
  int32_t no_sprite_limit;  // "NoSpriteLimit" 0/1
  int32_t char_glide;       // "CharSmooth" 0/1
  int32_t present_rate;     // "PresentRate" 0..1000 pictures per second, 0 = one per frame
  int32_t present_scale;    // "PresentScale" 1..6
};

constexpr CfdSettings cfd_default_settings{8, 10, 8, 8, 1, 1, 3, 0, 1, 1, 0, 4};

extern CfdSettings cfd_stored;
extern CfdSettings cfd_live;
extern int32_t cfd_scroll_line;     // live only: the line the playfield is sampled at, 1..238
extern double cfd_present_fraction;  // live only: 0 after a machine frame, rising towards 1

// The diagnostic logs opened by --scroll-log and --oam-log (null when closed).
extern FILE* cfd_scroll_log;
extern FILE* cfd_oam_log;
// Creates a log its option asked for at its first frame line (with the lines
// noted before); false when there is none.
bool cfd_log_open(FILE** log);
// A line for a log, kept until the log is created.
void cfd_log_note(FILE** log, const char* line);

// The six menu features and the twelve command-line options.
constexpr int cfd_feature_count = 6;
extern const CycMenuItem cfd_features[cfd_feature_count];
constexpr int cfd_option_count = 12;
extern const CycGameOption cfd_options[cfd_option_count];

// config.ini [Game] keys other than ViewMode. A value that is not one whole
// decimal number leaves the setting as it was and gives false; unknown keys
// are ignored (true).
bool cfd_settings_read_key(const char* key, const char* value);
void cfd_settings_write_keys(FILE* stream);
// One recorded command-line option; false refuses it, with the line that
// says why in why (empty for an option that is not the module's).
bool cfd_settings_parse_option(const char* name, const char* value, char* why, size_t why_size);
// Menu features by id: get (live copy) -> false for an unknown id; set (both
// copies) -> false when refused; enabled -> false only for "cfd.unlimit"
// while character glide is on.
bool cfd_settings_feature_get(const char* id, int32_t* out);
bool cfd_settings_feature_set(const char* id, int32_t value);
bool cfd_settings_feature_enabled(const char* id);

// The present rate the window loop reads from the hook table (game_module.cpp);
// the module rewrites it whenever the live rate may have changed.
void cfd_publish_present_rate(int32_t rate);

// Test support: defaults in both copies, logs closed.
void cfd_settings_reset_for_tests();
