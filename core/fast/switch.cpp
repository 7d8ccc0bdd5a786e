#include "core/fast/switch.h"

#include "core/env_switch.h"

// A value that is no switch word leaves the fast paths on; the programs refuse it at start.
static uint8_t exact_paths_from_environment() { return cyc_switch_on(CYC_SWITCH_EXACT_PATHS) ? 1 : 0; }

uint8_t cyc_fast_paths_off = exact_paths_from_environment();
