// The picture bus ahead of a batch, for a board that foresees what its bus
// watch will see (cart/board_foresight.h): where A12, the pattern tables'
// address bit, may be high on the lines to come while rendering is settled.
//
// On a rendering line A12 follows the fetches: every eight-dot group puts out
// a name and an attribute address (A12 low) on its dots 1-4 and a pattern
// address on dots 5-8 (A12 from the background table, from the sprite table,
// or for 8x16 sprites from each slot's tile number, unknown ahead); dots
// 337-340 are low and dot 0 holds a background pattern address. The
// post-render line puts out a background pattern address at its dot 0; from
// there to the pre-render line's dot 1 the bus rests, the pre-render line's
// dot 0 leaving it too; the pre-render line fetches as a visible one. With
// rendering off the bus holds v.
#pragma once
#include <cstdint>

#include "core/ppu.h"
#include "core/ppu_step.h"

// A12 of the pattern groups of a rendering line (32..39 the sprite slots, 40
// and 41 the next line's first tiles): 0 low, 1 high, 2 either.
inline uint8_t ppu_ahead_group_a12(uint16_t group) {
  const CycPpu& p = cyc_ppu;
  if (group >= 32 && group < 40) return p.sprite16 ? 2 : p.sprite_table;
  return p.bg_table;
}

// First dot at or after d on a rendering line where A12 may be high; 341 if none.
inline uint16_t ppu_ahead_first_a12_high(uint16_t d) {
  if (d == 0) {
    if (cyc_ppu.bg_table) return 0;
    d = 1;
  }
  while (d <= 336) {
    const uint16_t pos = (d - 1) & 7;
    if (ppu_ahead_group_a12((d - 1) >> 3)) return pos >= 4 ? d : static_cast<uint16_t>(d + 4 - pos);
    d = static_cast<uint16_t>(d - pos + 8);
  }
  return 341;
}

// First dot at or after d on `line` where A12 may be high; 341 if none.
inline uint16_t ppu_ahead_first_a12_high_on(uint16_t line, uint16_t d) {
  if (line < 240) return ppu_ahead_first_a12_high(d);
  if (line == ppu_prerender_line()) return ppu_ahead_first_a12_high(d ? d : 1);
  return line == 240 && d == 0 && cyc_ppu.bg_table ? 0 : 341;
}

// The bus rests now, holding the last address put out (vertical blank and the
// lines around it that fetch nothing).
inline bool ppu_ahead_bus_resting() {
  const CycPpu& p = cyc_ppu;
  const uint16_t pre = ppu_prerender_line();
  return (p.scanline >= 240 && p.scanline < pre) || (p.scanline == pre && p.dot == 0);
}
