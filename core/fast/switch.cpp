#include "core/fast/switch.h"

#include "core/env_switch.h"

// A value that is no switch word leaves the fast paths on; the programs refuse it at start.
static uint8_t exact_paths_from_environment() { return cyc_env_switch("CYC_EXACT_PATHS") == CYC_SWITCH_ON ? 1 : 0; }

uint8_t cyc_fast_paths_off = exact_paths_from_environment();
