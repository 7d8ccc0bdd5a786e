// Cartridge record: banks, RAM, board registers. The full record is a save-state
// section; only the fields the bus reads are here until the loader lands.
#pragma once
#include <cstdint>

// Program window entry flags (prg_off): bit 30 open bus (tested first), bit 31 work RAM.
enum : uint32_t { CYC_PRG_OPEN_BUS = 1u << 30, CYC_PRG_WRAM = 1u << 31 };

struct CycCart {
  uint8_t* prg_data;
  uint64_t prg_size;
  uint32_t prg_off[8];  // 4 KB windows for $8000-$FFFF
  uint8_t wram[0x20000];
  uint16_t board;       // 5 = MMC5, 20 = disk system
  uint8_t m2_tick;      // board wants a per-cycle M2 tick
  uint8_t is_fds;
};

extern CycCart cyc_cart;
