// Fallbacks for the parts of the disk system this program does not carry yet
// (the automatic side handling). Each answers the way its caller
// expects from a module that has nothing to offer.
#include "runtime/seams.h"

bool cyc_fds_hle_option(int32_t, CycFdsHleOption* out) {
  *out = CycFdsHleOption{false, true, "no disk system in this program", "game.toml"};
  return false;
}
void cyc_fds_hle_set_setting(int32_t, int32_t) {}
