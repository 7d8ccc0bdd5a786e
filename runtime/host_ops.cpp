// The host record and the answers of a program that installs none: no game
// module, the console's own picture, no window.
#include "runtime/host_ops.h"

namespace {

// Answers that no argument belongs to the game module; argc, argv, index and missing are left
// untouched.
bool no_option(int, char**, int32_t*, bool*) { return false; }
bool no_output(const char*) { return false; }
void no_usage(FILE*) {}
// Applying options never fails when there are none to apply.
bool options_apply() { return true; }
// The audio rate the caller offers is the rate used.
int fallback_rate(int fallback) { return fallback; }
// The sound block passes through unchanged: the game module may change samples, but without one
// nothing does.
void keep_samples(int16_t*, int) {}
void no_pads(const uint8_t*, int) {}
void no_words(const uint32_t*, int) {}
// The latched pad bytes are left as they were read.
void keep_pads(uint8_t*, uint8_t*) {}
void nothing() {}
// False means there is no view-mode slot, so every mode request is refused.
bool no_view_mode(int32_t) { return false; }
void no_image_note(bool) {}
// Shared by game_compose and present_compose: when both give null, the presentation screenshot
// falls back to the machine's own 256x240 picture.
const uint32_t* no_picture(int32_t*, int32_t*) { return nullptr; }
// No mods to load or start: an empty set is not a failure.
bool no_mods(const char*, char*, int) { return true; }

// There is no drawable area to record without a compositor.
void no_drawable(int32_t, int32_t) {}
// Without a compositor no recorded geometry can be restored.
bool no_restore(int32_t, int32_t, int32_t, int32_t) { return false; }
// The native picture width, the same 256 that CycPresentStats counts as native frames.
int32_t stock_width() { return 256; }
int32_t stock_mode() { return 0; }
// Only mode 0, the one stock_mode reports, has a name; any other mode is shown as "?".
const char* mode_name(int32_t mode) { return mode == 0 ? "stock" : "?"; }
// All three counters are reset to zero, so the end-of-run report shows that nothing was composed.
void no_stats(CycPresentStats* stats) { *stats = CycPresentStats{}; }

void no_window_option(const char*, const char*) {}
// 0 means "go on"; game_path is not touched, so the game file the driver already has stays chosen.
int nothing_to_prepare(const char**, const char*, bool) { return 0; }
// With no window there is no settings format to check, so any --config path passes.
bool any_config(const char*) { return true; }
// There are no window files to add, so nothing can clash with another input.
bool no_window_inputs() { return true; }
void no_state_inputs(const char*, const char*) {}
// No box is shown; false tells the caller so.
bool no_error_box(const char*, const char*) { return false; }
void no_notice(const char*, const char*) {}
// Reports no [FDS] Bios setting and no settings file named by --config.
const char* no_bios_setting(const char** config_given) {
  *config_given = nullptr;
  return nullptr;
}
// Nothing is written to pair, so whatever the caller put there first stays.
void hle_unset(uint8_t[2]) {}
void no_present_out(const char*, int64_t) {}
void no_game_path(const char*, const char*) {}
// There are no session files, so none can fail to be written.
bool no_session() { return true; }
// There are no held settings, so the file is reported as holding them and unwritten is left
// untouched.
bool no_settings_writer(char*, size_t) { return true; }
// 0: no launcher is open, and nothing needs to be kept.
int no_launcher(char*, size_t) { return 0; }
// A program without a window cannot run a window session; it prints why and returns 2 instead of
// running one.
int no_window(const char*, int32_t) {
  std::fprintf(stderr, "this program has no window: run it with --headless\n");
  return 2;
}

// Every entry is set, and several share one function whose signature fits: no_output, no_picture,
// no_mods and nothing are each used for more than one slot.
constexpr CycHostOps kDefaults = {
    .game_match_option = no_option,
    .game_option_names_output = no_output,
    .game_has_option = no_output,
    .game_print_usage = no_usage,
    .game_apply_options = options_apply,
    .game_audio_rate = fallback_rate,
    .game_audio_block = keep_samples,
    .game_set_raw_pads = no_pads,
    .game_set_expansion_words = no_words,
    .game_input_latched = keep_pads,
    .game_pre_frame = nothing,
    .game_post_frame = nothing,
    .game_state_loaded = nothing,
    .game_set_view_mode = no_view_mode,
    .game_set_for_image = no_image_note,
    .game_compose = no_picture,
    .mod_load_folder = no_mods,
    .mod_start_plugins = no_mods,
    .present_set_drawable = no_drawable,
    .present_restore = no_restore,
    .present_get_width = stock_width,
    .present_get_mode = stock_mode,
    .present_mode_name = mode_name,
    .present_get_stats = no_stats,
    .present_compose = no_picture,
    .win_parse_option = no_window_option,
    .win_prepare_session = nothing_to_prepare,
    .win_check_config = any_config,
    .win_add_inputs = no_window_inputs,
    .win_add_state_inputs = no_state_inputs,
    .win_show_error = no_error_box,
    .win_notice = no_notice,
    .win_config_fds_bios = no_bios_setting,
    .win_config_fds_hle = hle_unset,
    .win_set_present_out = no_present_out,
    .win_set_game_path = no_game_path,
    .win_run = no_window,
    .win_end_session = no_session,
    .win_settings_at_held_end = no_settings_writer,
    .win_keep_launcher = no_launcher,
};

// g_ops starts as a copy of the defaults, so cyc_host() hands out a full record even before
// cyc_host_set_ops is called.
CycHostOps g_ops = kDefaults;

template <typename F>
void take(F& slot, F given, F fallback) {
  // A null entry falls back to the default, not to the slot's current value, so each install
  // replaces the whole record.
  slot = given ? given : fallback;
}

}  // namespace

void cyc_host_set_ops(const CycHostOps* ops) {
  // A null record is treated as an all-null one, which puts every slot back to its default.
  const CycHostOps given = ops ? *ops : CycHostOps{};
  const CycHostOps& d = kDefaults;
  CycHostOps& o = g_ops;
  // Each field must appear once in this list; a field left out never takes the installed entry.
  take(o.game_match_option, given.game_match_option, d.game_match_option);
  take(o.game_option_names_output, given.game_option_names_output, d.game_option_names_output);
  take(o.game_has_option, given.game_has_option, d.game_has_option);
  take(o.game_print_usage, given.game_print_usage, d.game_print_usage);
  take(o.game_apply_options, given.game_apply_options, d.game_apply_options);
  take(o.game_audio_rate, given.game_audio_rate, d.game_audio_rate);
  take(o.game_audio_block, given.game_audio_block, d.game_audio_block);
  take(o.game_set_raw_pads, given.game_set_raw_pads, d.game_set_raw_pads);
  take(o.game_set_expansion_words, given.game_set_expansion_words, d.game_set_expansion_words);
  take(o.game_input_latched, given.game_input_latched, d.game_input_latched);
  take(o.game_pre_frame, given.game_pre_frame, d.game_pre_frame);
  take(o.game_post_frame, given.game_post_frame, d.game_post_frame);
  take(o.game_state_loaded, given.game_state_loaded, d.game_state_loaded);
  take(o.game_set_view_mode, given.game_set_view_mode, d.game_set_view_mode);
  take(o.game_set_for_image, given.game_set_for_image, d.game_set_for_image);
  take(o.game_compose, given.game_compose, d.game_compose);
  take(o.mod_load_folder, given.mod_load_folder, d.mod_load_folder);
  take(o.mod_start_plugins, given.mod_start_plugins, d.mod_start_plugins);
  take(o.present_set_drawable, given.present_set_drawable, d.present_set_drawable);
  take(o.present_restore, given.present_restore, d.present_restore);
  take(o.present_get_width, given.present_get_width, d.present_get_width);
  take(o.present_get_mode, given.present_get_mode, d.present_get_mode);
  take(o.present_mode_name, given.present_mode_name, d.present_mode_name);
  take(o.present_get_stats, given.present_get_stats, d.present_get_stats);
  take(o.present_compose, given.present_compose, d.present_compose);
  take(o.win_parse_option, given.win_parse_option, d.win_parse_option);
  take(o.win_prepare_session, given.win_prepare_session, d.win_prepare_session);
  take(o.win_add_inputs, given.win_add_inputs, d.win_add_inputs);
  take(o.win_add_state_inputs, given.win_add_state_inputs, d.win_add_state_inputs);
  take(o.win_check_config, given.win_check_config, d.win_check_config);
  take(o.win_show_error, given.win_show_error, d.win_show_error);
  take(o.win_notice, given.win_notice, d.win_notice);
  take(o.win_config_fds_bios, given.win_config_fds_bios, d.win_config_fds_bios);
  take(o.win_config_fds_hle, given.win_config_fds_hle, d.win_config_fds_hle);
  take(o.win_set_present_out, given.win_set_present_out, d.win_set_present_out);
  take(o.win_set_game_path, given.win_set_game_path, d.win_set_game_path);
  take(o.win_run, given.win_run, d.win_run);
  take(o.win_end_session, given.win_end_session, d.win_end_session);
  take(o.win_settings_at_held_end, given.win_settings_at_held_end, d.win_settings_at_held_end);
  take(o.win_keep_launcher, given.win_keep_launcher, d.win_keep_launcher);
}

// A reference to the single live record; a later cyc_host_set_ops changes what earlier holders of
// this reference see.
const CycHostOps& cyc_host() { return g_ops; }
