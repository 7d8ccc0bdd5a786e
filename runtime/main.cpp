// Entry point of both programs: the game (with its native code) and cyc_interp.
#include "launcher/shell/launcher.h"
#include "runtime/diag_log.h"
#include "runtime/driver.h"

int main(int argc, char** argv) {
  // "--launcher", "--no-launcher" and "--skip-launcher" belong to the launcher:
  // they are taken out before the driver reads the arguments, and their verdict
  // decides with SkipLauncher whether the launcher shows.
  vog_set_launcher_arg_verdict(filter_launcher_args(&argc, argv));
  const int code = driver_main(argc, argv);
  diag_exit(code);
  return code;
}
