// Shared set-up for the audio-unit tests: a powered-on unit without a machine
// around it, the output stage off and emptied.
#pragma once
#include <cstring>

#include "core/apu.h"
#include "core/audio_out.h"
#include "core/bus.h"
#include "core/machine.h"

inline void apu_test_reset(bool pal = false) {
  std::memset(&cyc_audio_out, 0, sizeof cyc_audio_out);
  cyc_region.pal = pal ? 1 : 0;
  cyc_extra = CycExtraLines{};
  cyc_hw.irq_line = 0;
  cyc_hw.internal_bus = 0;
  cyc_apu_set_mute_mask(0);
  cyc_apu_power_on();
}

inline void apu_ticks(int n) {
  for (int i = 0; i < n; i++) apu_tick();
}
