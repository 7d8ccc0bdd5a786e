// Machine interface: power-on, region and extra scanlines.
#pragma once
#include <cstddef>
#include <cstdint>

// "REGN" section (8 bytes), written only on PAL.
struct CycRegion {
  uint8_t pal;    // 1 = PAL
  uint8_t phase;  // PAL clock phase 0..4; 0 on NTSC
  uint8_t reserved[6];
};
static_assert(sizeof(CycRegion) == 8, "REGN section is 8 bytes");

// "TIME" section (8 bytes).
struct CycExtraLines {
  uint16_t scanlines;  // extra scanlines per frame (MMC1/MMC3 only)
  uint16_t line;       // extra scanline being run, 0 when none
  uint8_t active;      // 1 while extra lines run: the audio unit is not clocked
  uint8_t reserved[3];
};
static_assert(sizeof(CycExtraLines) == 8 && offsetof(CycExtraLines, active) == 4, "TIME section layout");

extern CycRegion cyc_region;
extern CycExtraLines cyc_extra;

void cyc_machine_power_on(uint32_t align);
