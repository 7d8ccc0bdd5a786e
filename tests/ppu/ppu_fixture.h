// A picture unit on a bare board (8 KB of CHR RAM, vertical mirroring) stepped
// dot by dot without a CPU.
#pragma once
#include <cstdint>
#include <cstring>

#include "cart/cart.h"
#include "core/bus.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/zapper.h"

inline uint8_t ppu_fixture_chr[8192];

inline void ppu_fixture_power_on(uint8_t align = 0, bool pal = false) {
  cyc_region = CycRegion{};
  cyc_region.pal = pal ? 1 : 0;
  cyc_extra = CycExtraLines{};
  std::memset(&cyc_hw, 0, sizeof cyc_hw);
  cyc_hw.align = align;
  cyc_run.frame_done = cyc_run.stop = cyc_run.callback_due = 0;
  cyc_run.callback_line = -1;
  std::memset(ppu_fixture_chr, 0, sizeof ppu_fixture_chr);
  cyc_cart.board = 0;
  cyc_cart.chr_data = ppu_fixture_chr;
  cyc_cart.chr_size = sizeof ppu_fixture_chr;
  cyc_cart.chr_is_ram = 1;
  cyc_cart.chr_ciram_mask = 0;
  for (int i = 0; i < 8; ++i) {
    cyc_cart.chr_writable[i] = 1;
    cyc_cart.chr_off[i] = static_cast<uint32_t>(i * 1024);
  }
  cyc_cart.header.four_screen = 0;
  cyc_cart.mirroring = 1;
  cyc_cart.watch_ppu_bus = 0;
  cyc_cart.pattern_pending = 0;
  std::memset(&cyc_zapper, 0, sizeof cyc_zapper);
  cyc_ppu_power_on();
}

inline void ppu_fixture_dots(uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    ppu_step_dot();
    ppu_finish_dot();
  }
}

// Runs until the first half of (line, dot) has happened.
inline void ppu_fixture_run_to(uint16_t line, uint16_t dot) {
  do {
    ppu_step_dot();
    if (cyc_ppu.scanline == line && cyc_ppu.dot == dot) return;
    ppu_finish_dot();
  } while (true);
}

// Register writes as the CPU does them: the data bus holds the byte afterwards.
inline void ppu_fixture_write(uint16_t reg, uint8_t value) {
  ppu_write_register(static_cast<uint16_t>(0x2000 | reg), value);
  cyc_hw.data_bus = value;
}
