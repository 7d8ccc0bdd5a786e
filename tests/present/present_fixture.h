// Synthetic machine state for presentation tests: an 8 KB pattern table the
// test fills tile by tile, a palette, object memory and per-line records.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "cart/cart.h"
#include "core/background_capture.h"
#include "core/palette.h"
#include "core/ppu.h"

struct PresentFixture {
  std::vector<uint8_t> chr = std::vector<uint8_t>(8192, 0);

  // NROM with CHR ROM, rendering on everywhere, sprites hidden (Y 0xFF).
  void install() {
    if (!cyc_palette_built) cyc_palette_build();
    cyc_cart.board = 0;
    cyc_cart.chr_data = chr.data();
    cyc_cart.chr_size = 8192;
    cyc_cart.chr_is_ram = 0;
    cyc_cart.mirroring = 1;
    cyc_cart.header.four_screen = 0;
    for (uint32_t i = 0; i < 8; ++i) cyc_cart.chr_off[i] = i * 1024;
    std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
    for (int i = 0; i < 32; ++i) cyc_ppu.palette[i] = static_cast<uint8_t>(i + 1);
    for (auto& l : cyc_ppu_lines) l = CycPpuLine{0, 0, 0, 0x1E, 0};
    std::memset(cyc_ppu_bg_opaque, 0, sizeof cyc_ppu_bg_opaque);
  }
  void uninstall() {
    cyc_cart.chr_data = nullptr;
    cyc_cart.chr_size = 0;
  }
  // Tile t of the table at base: every row the same two planes.
  void tile(uint16_t base, int t, uint8_t lo, uint8_t hi) {
    for (int r = 0; r < 8; ++r) {
      chr[base + t * 16 + r] = lo;
      chr[base + t * 16 + r + 8] = hi;
    }
  }
  static void sprite(int slot, int y, int tile, int attr, int x) {
    cyc_ppu.oam[slot * 4] = static_cast<uint8_t>(y);
    cyc_ppu.oam[slot * 4 + 1] = static_cast<uint8_t>(tile);
    cyc_ppu.oam[slot * 4 + 2] = static_cast<uint8_t>(attr);
    cyc_ppu.oam[slot * 4 + 3] = static_cast<uint8_t>(x);
  }
  // The record a line gets when the playfield is scrolled to (sx, sy).
  static CycPpuLine scrolled(int sx, int sy, uint8_t mask = 0x1E) {
    const int nt_x = (sx >> 8) & 1, coarse_x = (sx >> 3) & 31, fine_x = sx & 7;
    const int nt_y = sy >= 240 ? 1 : 0, y = sy % 240, coarse_y = y >> 3, fine_y = y & 7;
    // The line record is taken at dot 1, two tiles into the line's fetches.
    const int fetched = (nt_x * 32 + coarse_x + 2) & 63;
    const uint16_t v = static_cast<uint16_t>((fetched & 31) | (coarse_y << 5) | (((fetched >> 5) & 1) << 10) |
                                             (nt_y << 11) | (fine_y << 12));
    return CycPpuLine{v, static_cast<uint8_t>(fine_x), 0, mask, 0};
  }
};
