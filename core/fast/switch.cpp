#include "core/fast/switch.h"

#include "core/env_switch.h"

// Switch variables are never refused: any value but an off word, empty or one
// starting with '0' turns the fast paths off, and the run goes on.
static uint8_t exact_paths_from_environment() { return cyc_switch_on(CYC_SWITCH_EXACT_PATHS) ? 1 : 0; }

uint8_t cyc_fast_paths_off = exact_paths_from_environment();
