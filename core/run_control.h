// Run-control flags shared by the picture unit, the bus and every run loop.
#pragma once
#include <cstdint>

struct CycRunControl {
  int32_t dma_stall;  // DMA halt cycles inserted before the current access
  uint8_t frame_done; // picture unit reached scanline 241, dot 1
  uint8_t callback_due;
  uint8_t stop;       // every run loop tests this
  void (*mid_frame_callback)();
  int32_t callback_line;  // -1: no mid-frame callback
  // Instruction boundaries the caller may not see, as a machine-cycle count:
  // a status wait batch keeps the boundaries after its passes below it. 0 (no
  // batch) for every caller but the frame runner, which stops only at frame
  // ends and mid-frame callbacks, and harnesses that stop at chosen points.
  uint64_t spin_horizon;
};

extern CycRunControl cyc_run;
