#include "core/fast/switch.h"

#include <cstdlib>

static uint8_t exact_paths_from_environment() {
  const char* v = std::getenv("CYC_EXACT_PATHS");
  return (v && v[0] && !(v[0] == '0' && v[1] == 0)) ? 1 : 0;
}

uint8_t cyc_fast_paths_off = exact_paths_from_environment();
