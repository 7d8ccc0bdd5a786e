// The window's answers to the driver: the game module, the compositor and the
// window session, installed as the runtime's host record before the driver
// reads its arguments.
#include "frontend/game_hooks.h"
#include "frontend/present_compositor.h"
#include "frontend/window.h"
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/display_loss.h"
#include "native/program.h"
#include "runtime/diag_log.h"
#include "runtime/host_ops.h"
#include "runtime/run_stop.h"

namespace {

// Where Xlib cannot go on after the display went away (libX11 before 1.8, a
// connection of its own): the process ends from the error handler, the
// session first as its close button ends it, the launcher with nothing kept.
int end_without_display(const char* reason) {
  cyc_diag_warn("%s: the session is ending as if the window were closed\n", reason);
  cyc_run_stop_set_cause(reason);
  return diag_exit(cyc_run_stop_exit_code(cyc_run_finish(0)));
}

}  // namespace

void cyc_win_install_host_ops() {
  vog_display_set_last_resort(end_without_display);
  // The launcher's close and the held end never both keep its files.
  vog_launcher_set_close_gate(cyc_run_end_take);
  static const CycHostOps ops = {
      .game_match_option = cyc_game_match_option,
      .game_option_names_output = cyc_game_option_names_output,
      .game_has_option = cyc_game_has_option,
      .game_print_usage = cyc_game_print_usage,
      .game_apply_options = cyc_game_apply_options,
      .game_audio_rate = cyc_game_audio_rate,
      .game_audio_block = cyc_game_audio_block,
      .game_set_raw_pads = cyc_game_set_raw_pads,
      .game_set_expansion_words = cyc_game_set_expansion_words,
      .game_input_latched = cyc_game_input_latched,
      .game_pre_frame = cyc_game_pre_frame,
      .game_post_frame = cyc_game_post_frame,
      .game_state_loaded = cyc_game_state_loaded,
      .game_set_view_mode = cyc_game_set_view_mode,
      .game_set_for_image = cyc_game_set_for_image,
      .game_compose = cyc_game_compose,
      .mod_load_folder = cyc_mod_load_folder,
      .mod_start_plugins = cyc_mod_start_plugins,
      .present_set_drawable = cyc_present_set_drawable,
      .present_restore = cyc_present_restore,
      .present_get_width = cyc_present_get_width,
      .present_get_mode = cyc_present_get_mode,
      .present_mode_name = cyc_present_mode_name,
      .present_get_stats = cyc_present_get_stats,
      .present_compose = cyc_present_compose,
      .win_parse_option = cyc_win_parse_option,
      .win_prepare_session = cyc_win_prepare_session,
      .win_check_config = cyc_win_check_config,
      .win_add_inputs = cyc_win_add_inputs,
      .win_add_state_inputs = cyc_win_add_state_inputs,
      .win_show_error = cyc_win_show_error,
      .win_notice = cyc_win_notice,
      .win_config_fds_bios = cyc_win_config_fds_bios,
      .win_config_fds_hle = cyc_win_config_fds_hle,
      .win_set_present_out = cyc_win_set_present_out,
      .win_set_game_path = cyc_win_set_game_path,
      .win_run = cyc_win_run,
      .win_end_session = cyc_win_end_session,
      .win_settings_at_held_end = cyc_win_settings_at_held_end,
      .win_keep_launcher = cyc_win_keep_launcher,
  };
  // A program with no game image of its own (cyc_interp) never shows the game
  // module's presentation, so it has none of its options: they are unknown
  // arguments there and its usage does not list them.
  static const CycHostOps without_game_options = [] {
    CycHostOps o = ops;
    o.game_match_option = nullptr;
    o.game_print_usage = nullptr;
    o.game_option_names_output = nullptr;
    o.game_has_option = nullptr;
    return o;
  }();
  cyc_host_set_ops(cyc_program_descriptor.rom_sha256 ? &ops : &without_game_options);
}
