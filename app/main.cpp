// Entry point of both programs: the game (with its native code) and cyc_interp.
#include "frontend/window.h"
#include "launcher/shell/launcher.h"
#include "runtime/diag_log.h"
#include "runtime/driver.h"

int main(int argc, char** argv) {
  // "--launcher", "--no-launcher" and "--skip-launcher" belong to the launcher:
  // they are taken out before the driver reads the arguments, and their verdict
  // decides with SkipLauncher whether the launcher shows.
  vog_set_launcher_arg_verdict(filter_launcher_args(&argc, argv));
  cyc_win_install_host_ops();
  // The ring's exit dump is an output of the run, written by the driver: one
  // that fails fails the run. So is the session log.
  return diag_exit(driver_main(argc, argv));
}
