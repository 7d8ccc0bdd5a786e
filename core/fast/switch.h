// Switch that forces the exact reference paths of the picture and audio units
// (no steady/idle stepping, no batching), used only to check that the faster
// paths leave identical state.
#pragma once
#include <cstdint>

// 1: every fast path declines and batch budgets are 0. Starts as 1 when the
// environment variable CYC_EXACT_PATHS is switched on (core/env_switch.h).
extern uint8_t cyc_fast_paths_off;
