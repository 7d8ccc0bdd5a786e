// Entry point of both programs: the game (with its native code) and cyc_interp.
#include "runtime/diag_log.h"
#include "runtime/driver.h"

int main(int argc, char** argv) {
  const int code = driver_main(argc, argv);
  diag_exit(code);
  return code;
}
