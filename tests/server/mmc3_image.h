// A small cartridge for tests that touch RAM: MMC3 with work RAM.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "cart/ines_loader.h"
#include "core/machine.h"

// Loads an MMC3 image with work RAM at $6000 and ROM from $8000, and powers on.
inline bool load_mmc3_with_work_ram() {
  std::vector<uint8_t> rom(16 + 32768 + 8192, 0);
  std::memcpy(rom.data(), "NES\x1A", 4);
  rom[4] = 2;     // 32 KB program ROM
  rom[5] = 1;     // 8 KB pattern ROM
  rom[6] = 0x42;  // mapper 4, battery-backed work RAM
  if (!cyc_cart_load_ines(rom.data(), rom.size())) return false;
  cyc_machine_power_on(0);
  return true;
}
