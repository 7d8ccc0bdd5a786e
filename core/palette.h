// NTSC palette: ARGB colours of all 512 picture values (6-bit colour | emphasis << 6).
#pragma once
#include <cstdint>

// Derived from the composite signal model, not saved: built once by the first power-on.
struct CycPalette {
  uint32_t argb[512];  // 0xFFRRGGBB
};

extern CycPalette cyc_palette;
extern uint8_t cyc_palette_built;

// Simulates one period of the video signal for each value and decodes it to RGB.
void cyc_palette_build();
