// The audio unit's region data, its sound switch and the sweep target, shared
// by the exact tick (apu.cpp) and the bulk advance (fast/apu_span.cpp).
#pragma once
#include <cstdint>

#include "core/audio_out.h"
#include "core/machine.h"

// Region data: periods and the frame counter's schedule in CPU cycles.
struct CycApuRegion {
  uint16_t noise_periods[16];
  uint16_t dmc_rates[16];
  uint16_t quarter1, half2, quarter3;    // both modes
  uint16_t four_irq, four_clock, four_end;
  uint16_t five_clock, five_end;
};
inline constexpr CycApuRegion kApuNtsc = {
    .noise_periods = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068},
    .dmc_rates = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54},
    .quarter1 = 7457, .half2 = 14913, .quarter3 = 22371,
    .four_irq = 29828, .four_clock = 29829, .four_end = 29830,
    .five_clock = 37281, .five_end = 37282,
};
inline constexpr CycApuRegion kApuPal = {
    .noise_periods = {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778},
    .dmc_rates = {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50},
    .quarter1 = 8313, .half2 = 16627, .quarter3 = 24939,
    .four_irq = 33252, .four_clock = 33253, .four_end = 33254,
    .five_clock = 41565, .five_end = 41566,
};

inline const CycApuRegion& apu_region() { return cyc_region.pal ? kApuPal : kApuNtsc; }
inline bool apu_sound_on() { return cyc_audio_out.enabled != 0; }

// Sweep target of pulse i with the current shift, whether or not the sweep
// is enabled; pulse 1 negates in ones' complement, pulse 2 in two's.
int apu_sweep_target(int i);
