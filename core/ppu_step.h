// Pieces of the dot step shared by the exact halves (ppu_dot.cpp) and the fast
// stepping paths (core/fast/). They must stay one definition: the fast paths
// promise the exact path's state bit for bit.
#pragma once
#include "cart/board.h"
#include "cart/board_foresight.h"
#include "cart/cart.h"
#include "core/background_capture.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/zapper.h"

// The frame lines that differ between the regions, in one record each.
struct PpuRegionLines {
  uint16_t prerender;      // the frame's last line
  uint16_t refresh_first;  // vertical-blank lines on which OAM keeps refreshing
  uint16_t refresh_last;   // (none on NTSC: first > last)
};
inline constexpr PpuRegionLines kPpuRegionLines[2] = {{261, 1, 0}, {311, 265, 310}};

inline bool ppu_is_pal() { return cyc_region.pal != 0; }
inline const PpuRegionLines& ppu_region_lines() { return kPpuRegionLines[ppu_is_pal() ? 1 : 0]; }
inline uint16_t ppu_prerender_line() { return ppu_region_lines().prerender; }
// A PAL line on which OAM keeps refreshing in vertical blank.
inline bool ppu_pal_refresh_line(uint16_t line) {
  const PpuRegionLines& r = ppu_region_lines();
  return line >= r.refresh_first && line <= r.refresh_last;
}
inline bool ppu_rendering_line(uint16_t line) { return line < 240 || line == ppu_prerender_line(); }
inline bool ppu_enabled() { return cyc_ppu.show_bg || cyc_ppu.show_spr; }

// PAL keeps refreshing OAM in vertical blank; the line before the first is
// excluded too, because its last dot steps into the first refresh line.
inline bool ppu_pal_refresh_near(uint16_t line) {
  return ppu_pal_refresh_line(line) || ppu_pal_refresh_line(static_cast<uint16_t>(line + 1));
}

// Rendering off and every delayed effect, pipeline stage and race at rest.
inline bool ppu_idle_possible(const CycPpu& p) {
  if (ppu_pal_refresh_near(p.scanline)) return false;
  if (p.show_bg | p.show_spr | p.eval_bg | p.eval_spr | p.instant_bg | p.instant_spr | p.skipped_dot |
      p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay | p.w2005_delay | p.w2006_delay | p.oamc_disabled |
      p.oamc_disabled_now | p.palc_disabled | p.palc_v_left | p.commit | p.rd_sr | p.wr_sr | p.rl[0] | p.rl[2] |
      p.rl[4] | p.wl[0] | p.wl[2] | p.wl[4] | p.pd_rb | p.rd_ale | p.wr_ale | p.db_par | p.tstep_latch)
    return false;
  return p.rl[1] && p.rl[3] && p.wl[1] && p.wl[3];
}

// Picture-value emphasis bits by region and $2001 bits 5..7: PAL exchanges red and green.
inline uint8_t ppu_output_emphasis() {
  static constexpr uint8_t kOutputEmphasis[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7};
  return kOutputEmphasis[(cyc_region.pal ? 8 : 0) | (cyc_ppu.emphasis & 7)];
}

// The palette entry v points at, which rendering off shows instead of the backdrop.
inline uint8_t ppu_index_from_v(uint16_t v) {
  if ((v & 0x3F00) != 0x3F00) return 0;
  return static_cast<uint8_t>((v & 3) ? (v & 0x1F) : (v & 0x0F));
}

// Boards whose picture-side latches need a look at every dot step.
inline bool ppu_latch_update_due() { return cyc_cart.board == CYC_BOARD_MMC5 || cyc_cart.pattern_pending; }

// Open-bus decay: the clock counts dots only while some bit is still driven.
inline void ppu_io_decay_tick() {
  CycPpu& p = cyc_ppu;
  if (p.io_bus == 0) return;
  ++p.io_decay_clock;
  if (p.io_decay_clock != p.io_decay_next) return;
  uint64_t next = ~0ull;
  for (int b = 0; b < 8; ++b) {
    const uint64_t d = p.io_decay_deadline[b];
    if (d == p.io_decay_clock) p.io_bus = static_cast<uint8_t>(p.io_bus & ~(1u << b));
    else if (d > p.io_decay_clock && d < next) next = d;
  }
  p.io_decay_next = next;
}

// The decay clock over a run of dots with nothing else touching the open bus;
// bits whose deadline is passed on the way are cleared in order, as single
// dots would.
inline void ppu_io_decay_run(uint32_t dots) {
  CycPpu& p = cyc_ppu;
  for (uint32_t left = dots; left && p.io_bus;) {
    const uint64_t to_next = p.io_decay_next - p.io_decay_clock;
    if (to_next == 0 || to_next > left) {  // no deadline ahead within reach
      p.io_decay_clock += left;
      break;
    }
    p.io_decay_clock = p.io_decay_next - 1;
    left -= static_cast<uint32_t>(to_next - 1);
    ppu_io_decay_tick();
    --left;
  }
}

inline void ppu_write_line_record(uint8_t show_bg, uint8_t show_spr) {
  const CycPpu& p = cyc_ppu;
  CycPpuLine& l = cyc_ppu_lines[p.scanline];
  l.v = p.v;
  l.fine_x = p.fine_x;
  l.tables = static_cast<uint8_t>((p.sprite_table << 3) | (p.bg_table << 4) | (p.sprite16 << 5));
  l.mask = static_cast<uint8_t>(p.greyscale | (p.show_bg8 << 1) | (p.show_spr8 << 2) | (show_bg << 3) | (show_spr << 4) |
                                (p.emphasis << 5));
}

// Counter advance with its line events (the dot count of the Zapper included).
inline void ppu_advance_counters() {
  CycPpu& p = cyc_ppu;
  if (++p.dot > 340) [[unlikely]] {
    p.dot = 0;
    bool new_line = true;
    if (p.scanline == 240) {
      if (cyc_extra.line < cyc_extra.scanlines) {  // extra post-render lines
        ++cyc_extra.line;
        cyc_extra.active = 1;
        new_line = false;
      } else {
        p.scanline = 241;
        cyc_extra.line = 0;
        cyc_extra.active = 0;
      }
    } else {
      cyc_extra.line = 0;
      cyc_extra.active = 0;
      if (++p.scanline > ppu_prerender_line()) p.scanline = 0;
    }
    if (new_line && static_cast<int32_t>(p.scanline) == cyc_run.callback_line) {
      cyc_run.stop = 1;
      cyc_run.callback_due = 1;
    }
  }
  if (cyc_zapper.port) ++cyc_zapper.ppu_dots;
}

// Events on the dot just entered (vertical blank, frame end, odd-frame toggle,
// pre-render clears), then the vertical-blank latch and the $2002 race: a read
// that sampled before this half clears the flag.
inline void ppu_line_events() {
  CycPpu& p = cyc_ppu;
  if (p.scanline == 241) {
    if (p.dot == 0) {
      p.vblank_pending = 1;
    } else if (p.dot == 1) {
      cyc_run.frame_done = 1;
      cyc_run.stop = 1;
    }
  } else if (p.scanline == ppu_prerender_line() - 1) {
    if (p.dot == 340) p.odd_frame ^= 1;
  } else if (p.scanline == ppu_prerender_line() && p.dot == 1) {
    p.vblank = p.s0hit = p.s0hit_late = p.overflow = p.overflow_late = 0;
    p.can_s0hit = 1;
  }
  p.vset_latch1 = p.vset == 0;
  if (p.vset && !p.vset_latch2) p.vblank = 1;
  if (p.read2002) {
    p.read2002 = 0;
    p.vblank = 0;
  }
  p.overflow_late = p.overflow;
}

// The second half's vertical-blank pipeline.
inline void ppu_finish_vset_latches() {
  CycPpu& p = cyc_ppu;
  p.vset = p.vblank_pending;
  p.vblank_pending = 0;
  p.vset_latch2 = p.vset_latch1 == 0;
}

// The second half's sprite-0 pipeline: a hit reaches $2002 through two stages,
// and one more for the late copy.
inline void ppu_s0hit_latch_step() {
  CycPpu& p = cyc_ppu;
  p.s0hit_late = p.s0hit;
  if (p.s0hit_pending2) {
    p.s0hit_pending2 = 0;
    p.s0hit = 1;
  }
  if (p.s0hit_pending1) {
    p.s0hit_pending1 = 0;
    p.s0hit_pending2 = 1;
  }
}

inline void ppu_finish_latches() {
  ppu_finish_vset_latches();
  ppu_s0hit_latch_step();
}

// Background and attribute shifters, one dot.
inline void ppu_shift_background() {
  CycPpu& p = cyc_ppu;
  p.bg_lo = static_cast<uint16_t>(p.bg_lo << 1);
  p.bg_hi = static_cast<uint16_t>((p.bg_hi << 1) | 1);
  p.attr_lo = static_cast<uint16_t>((p.attr_lo << 1) | (p.attr_latch & 1));
  p.attr_hi = static_cast<uint16_t>((p.attr_hi << 1) | ((p.attr_latch >> 1) & 1));
}

// The secondary-OAM reset countdown: the first half only counts, the second
// half clears the secondary OAM's address when it runs out.
inline void ppu_oam2_reset_countdown_first() {
  CycPpu& p = cyc_ppu;
  if (p.oam2_reset) --p.oam2_reset;
}

inline void ppu_oam2_reset_countdown_second() {
  CycPpu& p = cyc_ppu;
  if (p.oam2_reset && --p.oam2_reset == 0) {
    p.oam2_addr = 0;
    p.oam2_full = 0;
  }
}

inline void ppu_output_shift() {
  CycPpu& p = cyc_ppu;
  p.color[3] = p.color[2];
  p.color[2] = p.color[1];
  p.color[1] = p.color[0];
}

// The board's look at the picture bus after each first half. Most dots put
// out an address the watch ignores (the A12 counters act only on a change of
// A12), so the board is asked that first, inline.
inline void ppu_bus_watch(uint16_t vbus) {
  if (!cyc_cart.watch_ppu_bus) return;
  if (cyc_board_watch_ignores(vbus)) return;
  cyc_board_ppu_bus_watch(vbus);
}

// ---- picture-bus reads and the background fetch ---------------------------

// CIRAM page of a nametable address, for the boards that leave the access to us.
inline uint16_t ppu_nametable_page(uint16_t a) {
  if (cyc_board_maps_nametables(cyc_cart.board)) return cyc_board_nametable_map(a);
  if (cyc_cart.header.four_screen) return a & 0x0C00;
  return cyc_cart_mirrored_page(a);
}

// Byte offset into the character buffer of a pattern address.
inline uint32_t ppu_chr_offset(uint16_t a) {
  if (cyc_cart.board != CYC_BOARD_MMC5) return cyc_cart_chr_slot_offset(a);
  uint32_t off = cyc_board_mmc5_chr_address(a);
  if (cyc_cart.chr_is_ram && cyc_cart.chr_size) off %= cyc_cart.chr_size;
  return off;
}

// The access at the bus address (octal latch below, vbus above).
// Steady: a background fetch of steady rendering, which only reads (rd 1, wr 0).
template <bool Steady>
inline uint8_t ppu_memory_access_t() {
  CycPpu& p = cyc_ppu;
  const uint16_t a = static_cast<uint16_t>((p.vbus & 0x3F00) | p.octal_latch);
  uint8_t byte = p.vbus & 0xFF;
  if (a < 0x2000) {
    const uint32_t slot = a >> 10;
    if ((cyc_cart.chr_ciram_mask >> slot) & 1) {
      const uint32_t i = (cyc_cart.chr_off[slot] | (a & 0x3FF)) & 0xFFF;
      if (!Steady && p.wr) p.ciram[i] = byte;
      if (Steady || p.rd) byte = p.ciram[i];
    } else {
      if (!Steady && p.wr && cyc_cart.chr_writable[slot] && cyc_cart.chr_data) cyc_cart.chr_data[ppu_chr_offset(a)] = byte;
      if (Steady || p.rd) {
        // Most boards answer pattern reads straight from the window; the rest
        // (latches, protection diodes, disabled CHR) go through the board.
        if (cyc_board_plain_chr_reads(cyc_cart.board) && cyc_cart.chr_data) byte = cyc_cart.chr_data[ppu_chr_offset(a)];
        else byte = cyc_board_chr_read(a);
      }
    }
  } else {
    uint8_t served = 0;
    if (cyc_board_serves_nametables(cyc_cart.board) && cyc_board_nametable_read(a, Steady ? 1 : p.rd, &served)) {
      if (Steady || p.rd) byte = served;
    } else {
      byte = p.ciram[ppu_nametable_page(a) | (a & 0x3FF)];
    }
  }
  p.vbus = static_cast<uint16_t>((p.vbus & 0xFF00) | byte);
  return byte;
}

// The background form of the pattern address: table, tile (kept) and fine Y.
inline uint16_t ppu_bg_pattern_address(const CycPpu& p, uint16_t par_chr) {
  return static_cast<uint16_t>((p.bg_table << 12) | (par_chr & 0x0FF8) | ((p.v >> 12) & 7));
}

// The pattern address of the dot entered: the sprite form on dots 256..320
// (row flipped, 8x16 tiles choosing their table), else the background's.
// The sprite form of it for a slot's tile, attribute and row (line - Y).
inline uint16_t ppu_sprite_pattern_address(const CycPpu& p, uint16_t par_chr, uint8_t tile, uint8_t attr,
                                           uint16_t sprite_row) {
  const uint16_t row = (attr & 0x80) ? static_cast<uint16_t>(~sprite_row) : sprite_row;
  if (p.sprite16) {
    return static_cast<uint16_t>(((tile & 1) << 12) | (par_chr & 0x0FE8) | (((sprite_row ^ (attr >> 4)) & 8) << 1) |
                                 (row & 7));
  }
  return static_cast<uint16_t>((p.sprite_table << 12) | (par_chr & 0x0FF8) | (row & 7));
}

inline void ppu_pattern_address_t(CycPpu& p) {
  if (p.dot >= 256 && p.dot <= 320) {  // sprite form
    p.par_chr = ppu_sprite_pattern_address(p, p.par_chr, p.load_tile, p.load_attr, p.sprite_row);
  } else {
    p.par_chr = ppu_bg_pattern_address(p, p.par_chr);
  }
}

// The background fetch of the dot entered.
// Steady: a steady-rendering dot in 9..253 (or 321..336 of a settled line),
// where the address latch enable is the inverse of the read phase, so the latch
// loads only after address dots, and the pattern address is the background's.
template <bool Steady>
inline void ppu_fetch_background_t() {
  CycPpu& p = cyc_ppu;
  if (!Steady && p.ale && p.rd) p.octal_latch = p.vbus & 0xFF;
  const uint32_t k = (!Steady && p.dot >= 257 && p.dot <= 320) ? 1 : ((p.dot - 1) & 7);
  switch (k) {
    case 0:  // nametable address
      p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
      break;
    case 1:
      p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0F00) | p.octal_latch);
      p.fetch_data = ppu_memory_access_t<Steady>();
      p.commit |= 1;
      break;
    case 2:  // attribute address
      p.vbus = static_cast<uint16_t>(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 0x07));
      break;
    case 3:
      p.vbus = static_cast<uint16_t>(0x2300 | (p.v & 0x0C00) | p.octal_latch);
      p.fetch_data = ppu_memory_access_t<Steady>();
      p.commit |= 2;
      break;
    case 4:  // low plane address
      if (Steady) p.par_chr = ppu_bg_pattern_address(p, p.par_chr);
      else ppu_pattern_address_t(p);
      p.par_chr &= 0x1FF7;
      p.vbus = p.par_chr;
      break;
    case 5:
      p.vbus = static_cast<uint16_t>((p.par_chr & 0xFF00) | p.octal_latch);
      p.fetch_data = ppu_memory_access_t<Steady>();
      p.commit |= 4;
      break;
    case 6:  // high plane address
      if (Steady) p.par_chr = ppu_bg_pattern_address(p, p.par_chr);
      else ppu_pattern_address_t(p);
      p.par_chr |= 8;
      p.vbus = p.par_chr;
      break;
    default:
      p.vbus = static_cast<uint16_t>((p.par_chr & 0xFF00) | p.octal_latch);
      p.fetch_data = ppu_memory_access_t<Steady>();
      p.commit |= 8;
      break;
  }
  if (Steady ? !p.rd : (p.ale && !p.rd)) p.octal_latch = p.vbus & 0xFF;
}

// The high plane's commit: the shifters' low bytes load, and coarse X moves on.
inline void ppu_commit_high_plane(CycPpu& p) {
  p.hi_plane = p.fetch_data;
  p.bg_lo = static_cast<uint16_t>((p.bg_lo & 0xFF00) | p.lo_plane);
  p.bg_hi = static_cast<uint16_t>((p.bg_hi & 0xFF00) | p.fetch_data);
  p.attr_latch = p.attribute;
  ++cyc_ppu_raster_output_tiles;
  if ((p.v & 0x1F) == 31) p.v = static_cast<uint16_t>((p.v & ~0x1F) ^ 0x0400);  // coarse X wraps to the next table
  else p.v = static_cast<uint16_t>(p.v + 1);
  p.v &= 0x7FFF;
}

// The second half's commit of the bytes the first halves fetched.
inline void ppu_commit_fetch_t(CycPpu& p) {
  if (p.commit & 1) {
    const uint8_t tile = (p.dot >= 256 && p.dot <= 320) ? p.load_tile : static_cast<uint8_t>(p.vbus & 0xFF);
    p.par_chr = static_cast<uint16_t>((p.par_chr & 0x100F) | (tile << 4));
  }
  if (p.commit & 2) p.attribute = (p.fetch_data >> ((p.v & 2) ? 2 : 0) >> ((p.v & 0x40) ? 4 : 0)) & 3;
  if (p.commit & 4) p.lo_plane = p.fetch_data;
  if (p.commit & 8) ppu_commit_high_plane(p);
  p.commit = 0;
}

// The opening of a steady first half (visible line, dot 8..252 before the
// step): the counters and latches, the sprite unit's dot and the output shift;
// the background fetch and the pixel follow.
inline void ppu_steady_dot_open() {
  CycPpu& p = cyc_ppu;
  if (cyc_zapper.port) ++cyc_zapper.ppu_dots;
  p.overflow_late = p.overflow;
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.rd = p.dot & 1;
  ++p.dot;
  if (ppu_latch_update_due()) cyc_board_chr_latch_update(p.rd);
  p.ale = p.rd ^ 1;
  p.oam_latch = p.oam_buffer;
  p.copy_v = 0;
  ppu_oam2_reset_countdown_first();
  ppu_sprite_step();
  if (p.dot == 63) p.oam2_reset = 3;
  ppu_output_shift();
  if (cyc_bg_capture.active) cyc_background_capture_shift();
}

// What every second half of a rendering dot does after the background shift.
inline void ppu_finish_dot_after_shift() {
  CycPpu& p = cyc_ppu;
  ppu_oam2_reset_countdown_second();
  if (p.commit) ppu_commit_fetch_t(p);
  p.oam_buffer = p.oam_buffer_in;
  ppu_finish_latches();
  p.ale = 0;
  p.wr = 0;
}

// Second half of a steady dot (visible line, dots 9..253 entered).
inline void ppu_finish_dot_steady() {
  ppu_shift_background();
  ppu_finish_dot_after_shift();
}

// Exact halves (reference path); ppu_step_dot / ppu_finish_dot choose between
// them and the fast halves.
void ppu_step_dot_exact();
void ppu_finish_dot_exact();
// Dots 0 and 337..340 of a visible line (what the exact half fetches there).
void ppu_fetch_edge_dots_visible();
