/*
 * Keeps the game module's settings in two copies. cfd_stored is written by config.ini and the
 * menu, and is what goes back to config.ini; cfd_live is what the run uses, and command-line
 * options change it for this run only. [Game] keys, menu features and options each reach their
 * fields through a table or a chain of id comparisons, clamping or refusing out-of-range values. A
 * log named by an option is checked when the option is parsed. A regular file is opened only at
 * its first write, and lines written before then wait in a pending record.
 */
#include "frontend/game_settings.h"

#include "frontend/config_ini.h"
#include "runtime/driver.h"
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/files/run_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Both copies start from the defaults. After each config key, the live crop fields are copied
// again from the stored ones.
CfdSettings cfd_stored = cfd_default_settings;
CfdSettings cfd_live = cfd_default_settings;
int32_t cfd_scroll_line = 100;
double cfd_present_fraction = 0.0;
FILE* cfd_scroll_log = nullptr;
FILE* cfd_oam_log = nullptr;

namespace {

const char* const kSmoothLabels[] = {"Off", "Scenery only", "Scenery and characters"};
const char* const kRateLabels[] = {"60 (off)", "120", "180", "240"};
// Rate per menu choice index: choice 2 is 180 pictures per second, and choice 0 means one per
// machine frame.
const int32_t kRateValues[] = {0, 120, 180, 240};
const char* const kCropLabels[] = {"Off", "Standard", "More", "Custom (config.ini)"};

struct CropPreset {
  int32_t top, bottom, left, right;
};
// Indexed by the cfd.crop value 0..2; value 3, "Custom", has no preset and covers any other
// four-number crop.
constexpr CropPreset kCropPresets[] = {{0, 0, 0, 0}, {8, 10, 8, 8}, {12, 12, 12, 12}};

// Takes a long, so any int32_t value passes unchanged when in range; for example, clamp(80, 0, 64)
// gives 64.
int32_t clamp(long v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : static_cast<int32_t>(v); }

// An option's number read as the driver reads its own (a switch is 0..1, a
// choice 0..2); the refusal names the option and its range.
bool read_number(const char* option, const char* text, int32_t lo, int32_t hi, int32_t* out, char* why,
                 size_t why_size) {
  int64_t v = 0;
  // A missing value is passed as an empty string, so cyc_number_read writes the refusal text
  // itself.
  if (!cyc_number_read(option, text ? text : "", lo, hi, &v, why, why_size)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// "T,B,L,R": four numbers 0..64.
bool read_overscan(const char* text, int32_t v[4], char* why, size_t why_size) {
  int64_t n[4];
  // For example, "8,10,8,8" yields top 8, bottom 10, left 8 and right 8; any count or range error
  // leaves v untouched.
  if (!cyc_number_read_list("--overscan", "T,B,L,R", ',', text ? text : "", 0, 64, n, why, why_size)) return false;
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int32_t>(n[i]);
  return true;
}

// An analysis log named by an option: refused when it is one of the run's
// inputs or cannot be an output, and created only at the first frame, so that
// a run refused at start-up never creates or empties it. Lines before then
// wait here. A stream (a FIFO, a terminal) is opened at once: that changes no
// file, and a FIFO nobody reads is refused now instead of waited for.
struct PendingLog {
  std::string path, text;
  // wanted is true only for a regular file that has not been opened yet; text holds the lines
  // written before that.
  bool wanted = false;
};
PendingLog g_pending_scroll, g_pending_oam;

// Any pointer other than &cfd_scroll_log selects the OAM log's record.
PendingLog& pending_of(FILE** log) { return log == &cfd_scroll_log ? g_pending_scroll : g_pending_oam; }

// Closes a log this module opened, unless the run's end closed it already.
void close_log(FILE** log) {
  // A stream the run's table has already closed is only forgotten here, never closed twice.
  if (*log && cyc_run_files_is_open(*log)) cyc_file_close_output(*log, nullptr, 0);
  *log = nullptr;
}

// Closes any earlier log and clears its pending record, so a repeated option keeps only the last
// path. A null path is refused with why left empty. A stream is opened now; a regular file is only
// marked wanted.
bool open_log(FILE** log, const char* option, const char* path, char* why, size_t why_size) {
  close_log(log);
  PendingLog& p = pending_of(log);
  p = PendingLog{};
  if (!path) return false;
  if (const char* input = cyc_fileset_clash(path)) {
    cyc_driver_output_clash_text(option, input, why, why_size);
    return false;
  }
  char reason[160] = "";
  const CycOutputKind kind = cyc_file_output_kind(path, reason, sizeof reason);
  if (kind == CYC_OUTPUT_STREAM) *log = cyc_file_fopen_output(path, reason, sizeof reason);
  if (kind == CYC_OUTPUT_REFUSED || (kind == CYC_OUTPUT_STREAM && !*log)) {
    std::snprintf(why, why_size, "%s %s: %s", option, path, reason);
    return false;
  }
  p.path = path;
  p.wanted = kind == CYC_OUTPUT_FILE;
  return true;
}

void sync_live_crop() {
  // Only the four crop fields follow the stored copy; the other live fields keep any run-only
  // values.
  cfd_live.crop_top = cfd_stored.crop_top;
  cfd_live.crop_bottom = cfd_stored.crop_bottom;
  cfd_live.crop_left = cfd_stored.crop_left;
  cfd_live.crop_right = cfd_stored.crop_right;
}

// Returns the first preset whose four sides all match, else 3. For example, 8,10,8,8 gives 1 and
// 8,8,8,8 gives 3.
int crop_preset_of(const CfdSettings& s) {
  for (int i = 0; i < 3; ++i) {
    const CropPreset& c = kCropPresets[i];
    if (s.crop_top == c.top && s.crop_bottom == c.bottom && s.crop_left == c.left && s.crop_right == c.right) return i;
  }
  return 3;
}

// Settings that both config.ini and the menu write in both copies.
void set_both(int32_t CfdSettings::*field, int32_t value) {
  // Writing both copies makes a change take effect now and also be saved to config.ini.
  cfd_stored.*field = value;
  cfd_live.*field = value;
}

}  // namespace

// Rows of the game's menu features; their ids are the strings that cfd_settings_feature_get, _set
// and _enabled compare.
const CycMenuItem cfd_features[cfd_feature_count] = {
    {"cfd.smooth", "Smooth scrolling", "Camera smoothing",
     "Glides the scenery between the game's 2-pixel camera steps. 'Scenery and characters' moves the sprites with "
     "the camera too (best with Character glide on).",
     CYC_MENU_CHOICE, 0, 2, 1, kSmoothLabels, 3, nullptr},
    {"cfd.glide", "Smooth scrolling", "Character glide",
     "Characters glide between the game's 30 Hz positions instead of hopping. Never ahead of the game, at most 1/30 "
     "s behind. Also removes sprite flicker.",
     CYC_MENU_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"cfd.rate", "Smooth scrolling", "Pictures per second",
     "Extra pictures between the NES's 60 frames: the camera and characters move a fraction of a pixel in each. "
     "Pick your monitor's refresh rate or lower (180 suits 240 Hz FreeSync).",
     CYC_MENU_CHOICE, 0, 3, 1, kRateLabels, 4, kRateValues},
    {"cfd.unlimit", "Picture", "No sprite flicker",
     "Draws every sprite every frame instead of the NES's 8 per line, in one fixed order.", CYC_MENU_TOGGLE, 0, 1,
     1, nullptr, 0, nullptr},
    {"cfd.hudfix", "Picture", "Steady HUD line", "Stops the black notch above the HUD from shaking.", CYC_MENU_TOGGLE, 0,
     1, 1, nullptr, 0, nullptr},
    {"cfd.crop", "Picture", "Edge crop",
     "Hides the screen edges where the NES draws scrolling garbage. Standard: 8 pixels (10 at the bottom).",
     CYC_MENU_CHOICE, 0, 3, 1, kCropLabels, 4, nullptr},
};

// Every option takes a value; only the two logs name an output file, which lets the runtime treat
// their values as files the run writes.
const CycGameOption cfd_options[cfd_option_count] = {
    {"--scroll-log", true, "FILE: log the playfield scroll and sprite extent every frame", true},
    {"--oam-log", true, "FILE: the frame's 64 sprite entries (Y tile attr X, hex) every frame", true},
    {"--scroll-line", true, "N: playfield line the scroll log samples (default 100)", false},
    {"--overscan", true, "T,B,L,R: crop this many pixels for this run (overrides config.ini)", false},
    {"--smooth", true, "0|1|2: camera smoothing off / background / playfield for this run", false},
    {"--hud-split-fix", true, "0|1: steady the HUD split line for this run", false},
    {"--smooth-margin", true, "N: smoothing margin in px, 1-12 (default 3; crops this much more)", false},
    {"--smooth-ease", true, "0|1: ease the camera's speed in and out (default 0)", false},
    {"--present-rate", true, "N: pictures per second, e.g. 120 or 240 (0: one per machine frame)", false},
    {"--present-scale", true, "K: picture scale 1-6 (default 4; 1 = the NES size, whole-pixel motion only)", false},
    {"--char-smooth", true, "0|1: glide characters between the game's 30 Hz positions", false},
    {"--no-sprite-limit", true, "0|1: also draw the sprites the 8-per-line limit drops (no flicker)", false},
};

namespace {

// The [Game] keys of config.ini, in the order they are written. Flags store 1
// for any non-zero number; the crop keys set the stored copy only (the live
// one follows after every key).
struct GameKey {
  const char* name;
  // Member pointer into CfdSettings, so one table row serves both copies.
  int32_t CfdSettings::*field;
  int32_t lo, hi;
  bool flag, stored_only;
};
// Row order is the order written to config.ini. For example, SmoothMargin = 20 is stored as 12,
// and HudSplitFix = 5 as 1.
constexpr GameKey kGameKeys[] = {
    {"OverscanTop", &CfdSettings::crop_top, 0, 64, false, true},
    {"OverscanBottom", &CfdSettings::crop_bottom, 0, 64, false, true},
    {"OverscanLeft", &CfdSettings::crop_left, 0, 64, false, true},
    {"OverscanRight", &CfdSettings::crop_right, 0, 64, false, true},
    {"SmoothCamera", &CfdSettings::smooth, 0, 2, false, false},
    {"HudSplitFix", &CfdSettings::hud_fix, 0, 1, true, false},
    {"SmoothMargin", &CfdSettings::margin, 1, 12, false, false},
    {"SmoothEase", &CfdSettings::ease, 0, 1, true, false},
    {"NoSpriteLimit", &CfdSettings::no_sprite_limit, 0, 1, true, false},
    {"CharSmooth", &CfdSettings::char_glide, 0, 1, true, false},
    {"PresentRate", &CfdSettings::present_rate, 0, 1000, false, false},
    {"PresentScale", &CfdSettings::present_scale, 1, 6, false, false},
};

}  // namespace

// Processes each table row whose name matches. An unknown or null key returns true and changes
// nothing. A value that does not parse stops the loop and returns false with the field kept.
// sync_live_crop runs on every path, so after any key the live crop equals the stored crop.
bool cfd_settings_read_key(const char* key, const char* value) {
  bool read = true;
  for (const GameKey& k : kGameKeys) {
    if (!key || std::strcmp(key, k.name) != 0) continue;
    // Read like every number of config.ini; a value that is not one keeps the setting.
    int32_t v = 0;
    read = cyc_config_parse_int(value ? value : "", &v);
    if (!read) break;
    const int32_t stored = k.flag ? (v != 0 ? 1 : 0) : clamp(v, k.lo, k.hi);
    if (k.stored_only) cfd_stored.*k.field = stored;
    else set_both(k.field, stored);
  }
  sync_live_crop();
  return read;
}

// Writes the stored copy only, so values set by command-line options for a run are never saved.
void cfd_settings_write_keys(FILE* stream) {
  if (!stream) return;
  for (const GameKey& k : kGameKeys) std::fprintf(stream, "%s = %d\n", k.name, cfd_stored.*k.field);
}

// Returns true when a stream is open. At the first call for a wanted file, it opens the file,
// writes the buffered lines and clears wanted first, so a failed open is reported once and never
// retried.
bool cfd_log_open(FILE** log) {
  // The run's table keeps the stream and closes it with the run (checking the
  // writes): a log it closed is not written again.
  if (*log && !cyc_run_files_is_open(*log)) *log = nullptr;
  if (*log) return true;
  PendingLog& p = pending_of(log);
  if (!p.wanted) return false;
  p.wanted = false;
  char reason[160] = "";
  FILE* f = cyc_file_fopen_output(p.path.c_str(), reason, sizeof reason);
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", p.path.c_str(), reason);
    return false;
  }
  std::fputs(p.text.c_str(), f);
  std::fflush(f);
  p.text.clear();
  *log = f;
  return true;
}

// Writes and flushes at once when a stream is open. Otherwise it buffers the line while the file
// is still wanted; with no log, the line is dropped.
void cfd_log_note(FILE** log, const char* line) {
  if (*log && !cyc_run_files_is_open(*log)) *log = nullptr;
  if (*log) {
    std::fputs(line, *log);
    std::fflush(*log);
  } else if (pending_of(log).wanted) {
    pending_of(log).text += line;
  }
}

// Returns false with why left empty for a name that is none of these, so the caller prints its own
// generic line. A null or empty why is swapped for a small spare buffer, so the refusal text below
// always has somewhere to go.
bool cfd_settings_parse_option(const char* name, const char* value, char* why, size_t why_size) {
  if (!name) return false;
  char spare[8];
  if (!why || why_size == 0) {
    why = spare;
    why_size = sizeof spare;
  }
  why[0] = 0;
  int32_t v = 0;
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  if (is("--scroll-log")) {
    if (!open_log(&cfd_scroll_log, name, value, why, why_size)) return false;
    // The header goes straight to a stream, or waits in the pending text until the file is created
    // at the first frame.
    cfd_log_note(&cfd_scroll_log,
                 "# frame  scrollX  dx  hudX  sprites  left  right  shiftX  scrollY  dy  shiftY  hudLine  droppedPx  "
                 "noLimit\n");
    return true;
  }
  if (is("--oam-log")) return open_log(&cfd_oam_log, name, value, why, why_size);
  if (is("--overscan")) {
    int32_t c[4];
    if (!read_overscan(value, c, why, why_size)) return false;
    // --overscan sets only the live copy, so config.ini keeps its own crop.
    cfd_live.crop_top = c[0];
    cfd_live.crop_bottom = c[1];
    cfd_live.crop_left = c[2];
    cfd_live.crop_right = c[3];
    return true;
  }
  // The options of one number: the setting, its range.
  struct Number {
    const char* name;
    int32_t* field;
    int32_t lo, hi;
  };
  // Each row points at the live copy or cfd_scroll_line; a value outside the row's range is
  // refused, never clamped.
  const Number numbers[] = {
      {"--scroll-line", &cfd_scroll_line, 1, 238},
      {"--smooth", &cfd_live.smooth, 0, 2},
      {"--hud-split-fix", &cfd_live.hud_fix, 0, 1},
      {"--smooth-margin", &cfd_live.margin, 1, 12},
      {"--smooth-ease", &cfd_live.ease, 0, 1},
      {"--present-rate", &cfd_live.present_rate, 0, 1000},
      {"--present-scale", &cfd_live.present_scale, 1, 6},
      {"--char-smooth", &cfd_live.char_glide, 0, 1},
      {"--no-sprite-limit", &cfd_live.no_sprite_limit, 0, 1},
  };
  for (const Number& n : numbers) {
    if (!is(n.name)) continue;
    if (!read_number(name, value, n.lo, n.hi, &v, why, why_size)) return false;
    *n.field = v;
    // Either present option sets the rate the window reads again.
    if (is("--present-rate") || is("--present-scale")) cfd_publish_present_rate(cfd_live.present_rate);
    return true;
  }
  return false;
}

// Reads the live copy. cfd.rate answers the rate itself, so a rate no menu choice offers, such as
// 90 from config.ini, reads as 0. cfd.unlimit reads as on while Character glide is on, since glide
// also removes flicker.
bool cfd_settings_feature_get(const char* id, int32_t* out) {
  if (!id || !out) return false;
  const CfdSettings& s = cfd_live;
  if (!std::strcmp(id, "cfd.smooth")) *out = s.smooth;
  else if (!std::strcmp(id, "cfd.glide")) *out = s.char_glide;
  else if (!std::strcmp(id, "cfd.rate"))
    *out = (s.present_rate == 120 || s.present_rate == 180 || s.present_rate == 240) ? s.present_rate : 0;
  else if (!std::strcmp(id, "cfd.unlimit")) *out = (s.no_sprite_limit || s.char_glide) ? 1 : 0;
  else if (!std::strcmp(id, "cfd.hudfix")) *out = s.hud_fix;
  else if (!std::strcmp(id, "cfd.crop")) *out = crop_preset_of(s);
  else return false;
  return true;
}

// Returns false for an unknown id and for a crop choice outside 0..2; every accepted change goes
// to both copies. A rate is clamped to 0..1000 and published at once.
bool cfd_settings_feature_set(const char* id, int32_t value) {
  if (!id) return false;
  if (!std::strcmp(id, "cfd.smooth")) set_both(&CfdSettings::smooth, clamp(value, 0, 2));
  else if (!std::strcmp(id, "cfd.glide")) set_both(&CfdSettings::char_glide, value != 0);
  else if (!std::strcmp(id, "cfd.rate")) {
    set_both(&CfdSettings::present_rate, clamp(value, 0, 1000));
    cfd_publish_present_rate(cfd_live.present_rate);
  } else if (!std::strcmp(id, "cfd.unlimit")) set_both(&CfdSettings::no_sprite_limit, value != 0);
  else if (!std::strcmp(id, "cfd.hudfix")) set_both(&CfdSettings::hud_fix, value != 0);
  else if (!std::strcmp(id, "cfd.crop")) {
    // Only the three presets can be chosen from the menu; a custom crop comes only from
    // config.ini.
    if (value < 0 || value > 2) return false;  // "Custom" is config.ini's alone
    const CropPreset& c = kCropPresets[value];
    set_both(&CfdSettings::crop_top, c.top);
    set_both(&CfdSettings::crop_bottom, c.bottom);
    set_both(&CfdSettings::crop_left, c.left);
    set_both(&CfdSettings::crop_right, c.right);
  } else
    return false;
  return true;
}

bool cfd_settings_feature_enabled(const char* id) {
  // Greys out "No sprite flicker" while glide is on; every other id, and a null id, stays enabled.
  return !(id && !std::strcmp(id, "cfd.unlimit") && cfd_live.char_glide);
}

// Restores the defaults, closes both logs, clears their pending records and publishes a rate of 0.
void cfd_settings_reset_for_tests() {
  cfd_stored = cfd_default_settings;
  cfd_live = cfd_default_settings;
  cfd_scroll_line = 100;
  cfd_present_fraction = 0.0;
  close_log(&cfd_scroll_log);
  close_log(&cfd_oam_log);
  g_pending_scroll = PendingLog{};
  g_pending_oam = PendingLog{};
  cfd_publish_present_rate(0);
}
