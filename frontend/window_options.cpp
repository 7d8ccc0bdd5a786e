// The window's command-line options as the driver hands them over, and the
// command-server port they, the environment and debug.ini choose.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frontend/config_ini.h"
#include "frontend/window.h"
#include "launcher/shell/launcher.h"
#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"

void cyc_win_parse_option(const char* name, const char* value) {
  if (!value) value = "";
  if (!std::strcmp(name, "--virtual-pad"))
    cyc_win.virtual_pad_path = value;
  else if (!std::strcmp(name, "--exit-after")) {
    // The driver refused anything else; a host's bad value leaves no limit.
    int64_t frames = -1;
    cyc_win.exit_after = cyc_number_parse(value, 0, INT64_MAX, &frames) == CYC_NUMBER_OK ? frames : -1;
  }
  else if (!std::strcmp(name, "--config")) {
    cyc_win.settings_path = value;
    cyc_win.config_given = true;
  }
  else if (!std::strcmp(name, "--tcp")) {
    int64_t port = 0;
    cyc_win.tcp_port = cyc_number_parse(value, INT32_MIN, 65535, &port) == CYC_NUMBER_OK ? static_cast<int32_t>(port) : 0;
  }
  else if (!std::strcmp(name, "--scale")) {
    cyc_win_copy_text(cyc_win.scale_asked, sizeof cyc_win.scale_asked, cyc_number_quoted(value).c_str());
    int64_t scale = 0;
    cyc_win.scale_above_max = cyc_number_parse(value, INT64_MIN, CYC_WINDOW_SCALE_MAX, &scale) != CYC_NUMBER_OK;
  }
  else if (!std::strcmp(name, "--hidden")) cyc_win.hidden = true;
  else if (!std::strcmp(name, "--uncapped")) cyc_win.uncapped = true;
  else if (!std::strcmp(name, "--pause-unfocused")) cyc_win.pause_unfocused = true;
  // The last of the launcher's words decides: show it (1) or not (2).
  else if (!std::strcmp(name, "--launcher")) vog_set_launcher_arg_verdict(1);
  else if (!std::strcmp(name, "--no-launcher") || !std::strcmp(name, "--skip-launcher"))
    vog_set_launcher_arg_verdict(2);
}

void cyc_win_set_present_out(const char* path, int64_t every) {
  cyc_win.present_out = path ? path : "";
  cyc_win.present_every = every;
}

void cyc_win_set_game_path(const char* path, const char* cartridge) {
  cyc_win.game_path = path ? path : "";
  cyc_win_copy_text(cyc_win.cartridge, sizeof cyc_win.cartridge, cartridge);
}

bool cyc_win_choose_port(int32_t* port, char* why, size_t why_size, bool* asked) {
  *port = cyc_win.tcp_port;
  if (*port == 0) {
    // Read as --tcp is: the whole text one decimal number, never its leading
    // digits ("47141x") or its low 32 bits; 0 leaves the choice to debug.ini.
    const char* env = std::getenv("BRASSLYRE_CYC_TCP");
    int64_t value = 0;
    if (env && env[0] && !cyc_number_read("BRASSLYRE_CYC_TCP", env, INT32_MIN, 65535, &value, why, why_size))
      return false;
    *port = static_cast<int32_t>(value);
  }
  if (asked) *asked = *port != 0;
  if (*port == 0) {
    char debug[kCycPathMax + 1];
    // A debug.ini that opens counts; it is never read. A name that does not
    // fit is none (never a cut name's other file).
    if (cyc_config_sibling_path(debug, sizeof debug, "debug.ini") && cyc_file_readable(debug, UINT64_MAX)) *port = 4370;
  }
  return true;
}
