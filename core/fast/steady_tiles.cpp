// Steady background fetches in bulk: one steady dot's fetch, one whole tile,
// and runs of tiles worked out in locals where the board takes no part in the
// reads. They leave the bus, latches and shifters as the exact halves would.
#include <algorithm>

#include "core/fast/picture.h"
#include "core/ppu.h"
#include "core/ppu_step.h"

void ppu_fetch_background_steady() { ppu_fetch_background_t<true>(); }

namespace {

// The first halves of a whole steady tile at once (its dot 1 entered; the
// address latch loads after each address dot), with the second-half commits of
// the name, attribute and low-plane bytes; the high-plane byte waits in
// fetch_data for the tile's last second half to commit.
//
// Where the board takes no part in the reads (pattern bytes straight from the
// window or CIRAM-mapped slots, nametables from CIRAM) the tile is worked out
// in locals and stored once: the same reads, the same final bus and latches.
inline void ppu_fetch_tile_steady_t() {
  CycPpu& p = cyc_ppu;
  const uint16_t v = p.v;
  const uint16_t board = cyc_cart.board;
  if (cyc_board_plain_chr_reads(board) && cyc_cart.chr_data && !cyc_board_serves_nametables(board)) {
    const auto read = [&](uint16_t a) -> uint8_t {
      if (a >= 0x2000) return p.ciram[ppu_nametable_page(a) | (a & 0x3FF)];
      const uint32_t slot = a >> 10;
      if ((cyc_cart.chr_ciram_mask >> slot) & 1) return p.ciram[(cyc_cart.chr_off[slot] | (a & 0x3FF)) & 0xFFF];
      return cyc_cart.chr_data[ppu_chr_offset(a)];
    };
    const uint8_t name = read(static_cast<uint16_t>(0x2000 | (v & 0x0FFF)));
    const uint8_t attribute = read(static_cast<uint16_t>(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 0x07)));
    uint16_t pattern = static_cast<uint16_t>((p.par_chr & 0x100F) | (name << 4));
    pattern = static_cast<uint16_t>(ppu_bg_pattern_address(p, pattern) & 0x1FF7);
    const uint8_t lo = read(pattern);
    pattern = static_cast<uint16_t>(ppu_bg_pattern_address(p, pattern) | 8);
    const uint8_t hi = read(pattern);
    p.attribute = (attribute >> ((v & 2) ? 2 : 0) >> ((v & 0x40) ? 4 : 0)) & 3;
    p.par_chr = pattern;
    p.lo_plane = lo;
    p.fetch_data = hi;
    p.octal_latch = pattern & 0xFF;
    p.vbus = static_cast<uint16_t>((pattern & 0xFF00) | hi);
    return;
  }
  p.octal_latch = v & 0xFF;
  p.vbus = static_cast<uint16_t>(0x2000 | (v & 0x0FFF));
  const uint8_t name = ppu_memory_access_t<true>();
  p.par_chr = static_cast<uint16_t>((p.par_chr & 0x100F) | (name << 4));
  p.octal_latch = static_cast<uint8_t>(0xC0 | ((v >> 4) & 0x38) | ((v >> 2) & 0x07));
  p.vbus = static_cast<uint16_t>(0x2300 | (v & 0x0C00) | p.octal_latch);
  const uint8_t attribute = ppu_memory_access_t<true>();
  p.attribute = (attribute >> ((v & 2) ? 2 : 0) >> ((v & 0x40) ? 4 : 0)) & 3;
  ppu_pattern_address();
  p.par_chr &= 0x1FF7;
  p.octal_latch = p.par_chr & 0xFF;
  p.vbus = p.par_chr;
  p.lo_plane = ppu_memory_access_t<true>();
  ppu_pattern_address();
  p.par_chr |= 8;
  p.octal_latch = p.par_chr & 0xFF;
  p.vbus = p.par_chr;
  p.fetch_data = ppu_memory_access_t<true>();
}

}  // namespace

void ppu_fetch_tile_steady() { ppu_fetch_tile_steady_t(); }

// A whole steady tile from its first dot's fetches to its last second half:
// eight shifts (the attribute latch's bits filling in behind) and the high
// plane's commit. The caller has taken the tile's pixels from the shifters.
void ppu_run_steady_tile(uint16_t first_dot) {
  CycPpu& p = cyc_ppu;
  p.dot = first_dot;
  ppu_fetch_tile_steady_t();
  p.bg_lo = static_cast<uint16_t>(p.bg_lo << 8);
  p.bg_hi = static_cast<uint16_t>((p.bg_hi << 8) | 0xFF);
  p.attr_lo = static_cast<uint16_t>((p.attr_lo << 8) | ((p.attr_latch & 1) ? 0xFF : 0));
  p.attr_hi = static_cast<uint16_t>((p.attr_hi << 8) | ((p.attr_latch & 2) ? 0xFF : 0));
  ppu_commit_high_plane(p);
  p.commit = 0;
}

void ppu_run_steady_tiles(uint16_t first_dot, uint32_t count, uint8_t* lo, uint8_t* hi, uint8_t* attr) {
  CycPpu& p = cyc_ppu;
  const uint16_t board = cyc_cart.board;
  if (count == 0) return;
  if (!(cyc_board_plain_chr_reads(board) && cyc_cart.chr_data && !cyc_board_serves_nametables(board))) {
    for (uint32_t k = 0; k < count; ++k) {
      ppu_run_steady_tile(static_cast<uint16_t>(first_dot + 8 * k));
      lo[k] = p.lo_plane;
      hi[k] = p.hi_plane;
      attr[k] = p.attr_latch;
    }
    return;
  }
  // The same reads as ppu_fetch_tile_steady_t's, the nametable pages and the
  // pattern row looked up once for the whole run.
  uint16_t pages[4];
  for (uint16_t q = 0; q < 4; ++q) pages[q] = ppu_nametable_page(static_cast<uint16_t>(0x2000 | (q << 10)));
  const CycCart& c = cyc_cart;
  const bool chr_wraps = c.chr_is_ram && c.chr_size;
  const uint16_t row = static_cast<uint16_t>((p.bg_table << 12) | ((p.v >> 12) & 7));
  // The four 1 KB windows of the background table as byte pointers, where
  // each window starts on a 1 KB boundary (so the offset's OR is a sum) and a
  // wrapping CHR RAM holds whole windows: then a tile's row is base + offset.
  const uint8_t* base[4];
  bool direct = !chr_wraps || (c.chr_size & 0x3FF) == 0;
  for (uint32_t q = 0; q < 4; ++q) {
    const uint32_t slot = (row >> 10) | q;
    const uint32_t off = c.chr_off[slot];
    if (off & 0x3FF) direct = false;
    if ((c.chr_ciram_mask >> slot) & 1) base[q] = p.ciram + (off & 0xC00);
    else base[q] = c.chr_data + (chr_wraps ? off % c.chr_size : off);
  }
  uint16_t v = p.v;
  uint16_t pattern = 0;
  if (direct) {
    // Runs of tiles along one nametable row, up to coarse X wrapping into the
    // next table: their names side by side, their attribute bytes one per
    // four tiles.
    const uint32_t fine_y = row & 7;
    // Where the four windows lie in a row (as 2 KB and larger banks do), a
    // tile's row is one sum from the first.
    const auto address = [&](uint32_t q) { return reinterpret_cast<uintptr_t>(base[q]); };
    const bool flat = address(1) == address(0) + 0x400 && address(2) == address(0) + 0x800 &&
                      address(3) == address(0) + 0xC00;
    const uint8_t* const table = base[0] + fine_y;
    for (uint32_t k = 0; k < count;) {
      const uint32_t cx = v & 0x1F;
      const uint32_t run = std::min(count - k, 32u - cx);
      const uint32_t page = pages[(v >> 10) & 3];
      // The row's names from `names`, its attribute bytes from `attrs` (both
      // aligned, so x adds in).
      const uint8_t* const names = p.ciram + (page | (v & 0x3E0));
      const uint8_t* const attrs = p.ciram + (page | 0x3C0 | ((v >> 4) & 0x38));
      const uint32_t y_shift = (v >> 4) & 4;
      const auto tiles = [&](auto row_of) {
        for (uint32_t x = cx; x < cx + run; ++x, ++k) {
          const uint8_t name = names[x];
          attr[k] = (attrs[x >> 2] >> (y_shift | (x & 2))) & 3;
          const uint8_t* const at = row_of(name);
          lo[k] = at[0];
          hi[k] = at[8];
        }
      };
      if (flat) tiles([&](uint8_t name) { return table + name * 16u; });
      else tiles([&](uint8_t name) { return base[name >> 6] + (((name & 0x3F) << 4) | fine_y); });
      const uint32_t name = names[cx + run - 1];
      pattern = static_cast<uint16_t>(row | (name << 4));
      if (cx + run == 32) v = static_cast<uint16_t>((v & ~0x1F) ^ 0x0400);  // coarse X wraps to the next table
      else v = static_cast<uint16_t>(v + run);
      v &= 0x7FFF;
    }
  }
  for (uint32_t k = 0; k < count && !direct; ++k) {
    const uint32_t page = pages[(v >> 10) & 3];
    const uint8_t name = p.ciram[page | (v & 0x3FF)];
    const uint8_t attribute = p.ciram[page | 0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 0x07)];
    attr[k] = (attribute >> (((v >> 4) & 4) | (v & 2))) & 3;
    pattern = static_cast<uint16_t>(row | (name << 4));
    const uint32_t slot = pattern >> 10;
    if ((c.chr_ciram_mask >> slot) & 1) {
      const uint32_t at = c.chr_off[slot] | (pattern & 0x3FF);
      lo[k] = p.ciram[at & 0xFFF];
      hi[k] = p.ciram[(at | 8) & 0xFFF];
    } else {
      uint32_t at = c.chr_off[slot] | (pattern & 0x3FF);
      uint32_t at_hi = at | 8;
      if (chr_wraps) {
        at %= c.chr_size;
        at_hi %= c.chr_size;
      }
      lo[k] = c.chr_data[at];
      hi[k] = c.chr_data[at_hi];
    }
    if ((v & 0x1F) == 31) v = static_cast<uint16_t>((v & ~0x1F) ^ 0x0400);  // coarse X wraps to the next table
    else v = static_cast<uint16_t>(v + 1);
    v &= 0x7FFF;
  }
  // The latches as the last tile leaves them: its pattern address and bytes on
  // the bus, the shifters holding the last two tiles (the attribute shifters
  // the latches of the two before them).
  const uint8_t lo_last = lo[count - 1], hi_last = hi[count - 1];
  const uint8_t latch_before = count >= 2 ? attr[count - 2] : p.attr_latch;
  const uint16_t attr_lo_high = count >= 3 ? ((attr[count - 3] & 1) ? 0xFF : 0) : count == 2 ? ((p.attr_latch & 1) ? 0xFF : 0) : (p.attr_lo & 0xFF);
  const uint16_t attr_hi_high = count >= 3 ? ((attr[count - 3] & 2) ? 0xFF : 0) : count == 2 ? ((p.attr_latch & 2) ? 0xFF : 0) : (p.attr_hi & 0xFF);
  const uint16_t bg_lo_high = count >= 2 ? lo[count - 2] : (p.bg_lo & 0xFF);
  const uint16_t bg_hi_high = count >= 2 ? hi[count - 2] : (p.bg_hi & 0xFF);
  p.bg_lo = static_cast<uint16_t>((bg_lo_high << 8) | lo_last);
  p.bg_hi = static_cast<uint16_t>((bg_hi_high << 8) | hi_last);
  p.attr_lo = static_cast<uint16_t>((attr_lo_high << 8) | ((latch_before & 1) ? 0xFF : 0));
  p.attr_hi = static_cast<uint16_t>((attr_hi_high << 8) | ((latch_before & 2) ? 0xFF : 0));
  p.attr_latch = p.attribute = attr[count - 1];
  p.par_chr = static_cast<uint16_t>(pattern | 8);
  p.octal_latch = static_cast<uint8_t>(p.par_chr & 0xFF);
  p.vbus = static_cast<uint16_t>((p.par_chr & 0xFF00) | hi_last);
  p.lo_plane = lo_last;
  p.fetch_data = p.hi_plane = hi_last;
  p.v = v;
  p.commit = 0;
  p.dot = static_cast<uint16_t>(first_dot + 8 * (count - 1));
  cyc_ppu_raster_output_tiles += count;
}
