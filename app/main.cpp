// Entry point of both programs: the game (with its native code) and cyc_interp.
#include "frontend/window.h"
#include "runtime/diag_log.h"
#include "runtime/driver.h"
#include "runtime/files/line_out.h"
#include "runtime/files/standard_streams.h"

int main(int argc, char** argv) {
  // Before anything is opened: closed standard streams would hand their
  // numbers to the session log, the display connection or a save's lock.
  cyc_open_standard_streams();
  // Then before any line: a reader that takes none never holds the game.
  cyc_lines_install(argc, argv);
  // The driver reads every argument, "--launcher" and its kin too: a word the
  // launcher takes can still be another option's value, and is then refused.
  cyc_win_install_host_ops();
  // The ring's exit dump is an output of the run, written by the driver: one
  // that fails fails the run. So is the session log.
  return diag_exit(driver_main(argc, argv));
}
