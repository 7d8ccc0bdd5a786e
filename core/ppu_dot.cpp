// Picture unit dot step: counters, vertical blank and NMI, the VRAM bus with its
// address latch, the $2007 access pipeline, background fetches and scroll updates.
//
// Each dot has two halves. The first half (ppu_step_dot) advances the counters and
// does the dot's fetch, evaluation and pixel work; the second half (ppu_finish_dot)
// shifts the background, commits fetched bytes and moves the latches that the 2C02
// clocks on the other clock phase. The order of the sub-steps is the hardware's.
//
// Frame timeline (NTSC line numbers, PAL: pre-render 311, refresh lines 265..310):
//   0..239    visible: fetch 1-256, sprites 257-320, next tiles 321-336, dummy 337-340
//   240       post-render (repeated for extra scanlines)
//   241       dot 0 vblank pending, dot 1 vblank set and the machine frame ends
//   261       pre-render: status clear at dot 1, vertical copies 280-304
#include "cart/board.h"
#include "cart/cart.h"
#include "core/background_capture.h"
#include "core/bus.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/ppu_step.h"
#include "core/zapper.h"

namespace {

// Pattern-space write (through a nametable-mapped slot or a writable CHR slot).
void ppu_pattern_write(uint16_t a, uint8_t value) {
  const uint32_t slot = (a >> 10) & 7;
  if ((cyc_cart.chr_ciram_mask >> slot) & 1) {
    cyc_ppu.ciram[(cyc_cart.chr_off[slot] | (a & 0x3FF)) & 0xFFF] = value;
  } else if (cyc_cart.chr_writable[slot] && cyc_cart.chr_data) {
    cyc_cart.chr_data[ppu_chr_offset(a)] = value;
  }
}

// First-half equations of the $2007 access pipeline.
inline void ppu_io_first_half() {
  CycPpu& p = cyc_ppu;
  p.rl[0] = p.rd_sr;
  p.rl[2] = p.rl[1] == 0;
  p.rl[4] = p.rl[3] == 0;
  if (p.rl[1] && p.rl[4]) {
    p.pd_rb = 1;
    p.rd_ale = 0;
    p.rd = 1;
  } else {
    p.pd_rb = 0;
    p.rd_ale = p.rl[3] && p.rl[2];
  }
  p.wl[0] = p.wr_sr;
  p.wl[2] = p.wl[1] == 0;
  p.wl[4] = p.wl[3] == 0;
  p.wr_ale = p.wl[3] && p.wl[1] == 0;
  p.tstep_latch = p.db_par;
}

// Second-half equations of the $2007 access pipeline, including the write itself.
inline void ppu_io_second_half() {
  CycPpu& p = cyc_ppu;
  if (p.pd_rb || p.tstep_latch) {
    if (p.blnk_latch == 0) ppu_increment_fine_y();  // rendering: the access bumps Y instead
    else p.v = static_cast<uint16_t>((p.v + (p.inc32 ? 32 : 1)) & 0x7FFF);
  }
  p.ale = p.rd_ale || p.wr_ale;
  if (p.pd_rb) {
    p.read_buffer = ppu_memory_access();
    if (p.ale) p.octal_latch = p.vbus & 0xFF;
  }
  p.rl[1] = p.rl[0] == 0;
  p.rl[3] = p.rl[2] == 0;
  if (p.rl[2]) p.rd_sr = 0;
  p.wl[1] = p.wl[0] == 0;
  p.wl[3] = p.wl[2] == 0;
  bool wrote = false;
  if (p.wl[2] == 0) {
    p.db_par = 0;
    p.wr = 0;
  } else {
    p.wr_sr = 0;
    if (p.wl[0]) {
      p.db_par = 0;
      p.wr = 0;
    } else {
      wrote = true;
      p.db_par = 1;
      p.wr = p.pal_enable == 0;
      const uint16_t a = static_cast<uint16_t>((p.vbus & 0x3F00) | p.octal_latch);
      if ((p.vbus & 0x3FFF) >= 0x3F00) {
        const uint8_t i = (p.vbus & 3) ? (p.vbus & 0x1F) : (p.vbus & 0x0F);
        p.palette[i] = p.write_data & 0x3F;
      } else if (a >= 0x2000) {
        if (!cyc_board_nametable_write(a, p.write_data)) p.ciram[ppu_nametable_page(a) | (a & 0x3FF)] = p.write_data;
      } else if (p.wr) {
        ppu_pattern_write(a, p.write_data);
      }
    }
  }
  ppu_io_idle = !p.rd_sr && !p.wr_sr && !p.rl[0] && !p.rl[2] && !p.rl[4] && !p.wl[0] && !p.wl[2] && !p.wl[4] &&
                !p.pd_rb && !p.rd_ale && !p.wr_ale && !p.tstep_latch && !wrote && p.rl[1] && p.rl[3] && p.wl[1] &&
                p.wl[3];
}

// Dots 0 and 337..340 of rendering lines (and dot 0 of line 240): the sprite
// pattern address left over from dot 320, then the two dummy nametable fetches.
void ppu_fetch_edge_dots(bool prerender) {
  CycPpu& p = cyc_ppu;
  if (p.rd) p.octal_latch = p.vbus & 0xFF;
  switch (p.dot) {
    case 0:
      ppu_pattern_address();
      p.par_chr &= 0x1FF7;
      if (!prerender) p.vbus = p.par_chr;
      break;
    case 337:
    case 339:
      p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
      break;
    case 338:
      p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
      p.fetch_data = ppu_memory_access();
      p.commit |= 1;
      break;
    case 340:
      p.fetch_data = ppu_memory_access();
      break;
    default:
      break;
  }
  if (p.ale && !p.rd) p.octal_latch = p.vbus & 0xFF;
}

}  // namespace

uint8_t ppu_memory_access() { return ppu_memory_access_t<false>(); }

void ppu_increment_fine_y() {
  CycPpu& p = cyc_ppu;
  if (p.copy_v) {  // a $2006 copy in the same dot collides with the increment
    p.v = static_cast<uint16_t>(p.w2006_old_v & p.w2006_value & 0x7FFF);
  } else if ((p.v & 0x7000) != 0x7000) {
    p.v = static_cast<uint16_t>((p.v + 0x1000) & 0x7FFF);
  } else {
    uint16_t v = p.v & 0x0FFF;
    uint16_t y = (v >> 5) & 31;
    if (y == 29) {
      y = 0;
      v ^= 0x0800;
    } else if (y == 31) {
      y = 0;
    } else {
      ++y;
    }
    p.v = static_cast<uint16_t>((v & ~0x03E0) | (y << 5));
  }
}

void ppu_pattern_address() { ppu_pattern_address_t(cyc_ppu); }

void ppu_commit_fetch() { ppu_commit_fetch_t(cyc_ppu); }

void ppu_fetch_background() { ppu_fetch_background_t<false>(); }
void ppu_fetch_edge_dots_visible() { ppu_fetch_edge_dots(false); }

void ppu_step_dot_exact() {
  CycPpu& p = cyc_ppu;
  const bool pal = ppu_is_pal();
  const uint16_t pre = ppu_prerender_line();
  const uint8_t start_bg = p.show_bg, start_spr = p.show_spr;
  const bool enabled = start_bg || start_spr;

  // Delayed half of a $2005 write; only now does the toggle flip.
  if (p.w2005_delay && --p.w2005_delay == 0) ppu_apply_2005_delayed();

  // Scroll updates keyed on the dot that is ending.
  if (enabled && p.render_count && ppu_rendering_line(p.scanline)) {
    if (p.dot == 256) {
      ppu_increment_fine_y();
    } else if (p.dot == 257) {
      p.v = static_cast<uint16_t>((p.v & 0x7BE0) | (p.t & 0x041F));
    } else if (p.dot >= 280 && p.dot <= 304 && p.scanline == pre) {
      p.v = static_cast<uint16_t>((p.v & 0x041F) | (p.t & 0x7BE0));
    }
  }

  ppu_advance_counters();

  ppu_line_events();

  // Odd frames skip dot 0 of line 0 while rendering (NTSC). The decision is
  // taken one dot ahead, when the pre-render line's dot 339 ends (where the
  // chip itself jumps), so a $2001 write must land before that point.
  if (!pal) {
    if (p.scanline == pre && p.dot == 340) {
      p.skipped_dot = (p.odd_frame && enabled) ? 2 : 0;  // 2: the skip is due
    } else if (p.scanline == 0) {
      if (p.dot == 0 && p.skipped_dot == 2) {
        p.dot = 1;
        p.skipped_dot = 1;
      } else if (p.dot == 2) {
        p.skipped_dot = 0;
      }
    }
  }

  const uint16_t line = p.scanline;
  const bool visible = line < 240;
  const bool render_line = visible || line == pre;
  if (visible && p.dot == 1) ppu_write_line_record(start_bg, start_spr);

  if (cyc_hw.align != 1) {
    p.eval_bg = p.show_bg;
    p.eval_spr = p.show_spr;
  }

  // Bus phase: while rendering, even dots read and odd dots put out an address.
  const bool rendering = enabled && render_line;
  if (rendering) {
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.rd = (p.dot & 1) ^ 1;
  } else {
    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.rd = 0;
  }
  if (!ppu_io_idle) ppu_io_first_half();
  if (ppu_latch_update_due()) cyc_board_chr_latch_update(p.rd);
  if (p.rd_ale || p.wr_ale) {
    p.ale = 1;
    if (!p.rd) {
      p.vbus = p.v;
      p.octal_latch = p.v & 0xFF;
    }
  } else {
    p.ale = rendering && (p.dot & 1);
  }

  p.oam_latch = p.oam_buffer;
  p.copy_v = 0;
  if (p.w2006_delay && --p.w2006_delay == 0) {
    const uint16_t old_v = p.v;
    p.copy_v = 1;
    p.v = p.t;
    p.vbus = p.t;
    // Leaving palette space mid-line corrupts the palette (at the next composed pixel).
    if ((old_v & 0x3FFF) >= 0x3F00 && (p.v & 0x3FFF) < 0x3F00 && p.dot <= 256 && visible && (old_v & 0x0F))
      p.palc_v_left = 1;
  }
  ppu_oam2_reset_countdown_first();

  // Sprite side.
  if (render_line) {
    ppu_sprite_step();
    if ((p.dot == 63 || p.dot == 255 || p.dot == 339) && (p.eval_bg || p.eval_spr)) p.oam2_reset = 3;
  } else if (ppu_pal_refresh_line(line)) {  // PAL keeps refreshing OAM in vertical blank
    if (p.dot <= 64) ppu_sprite_clear_step(0);
    else if (p.dot <= 256) ppu_sprite_eval_step(0);
    else if (p.dot <= 320) p.oam_addr = 0;
  }
  if (cyc_hw.align == 1) {
    p.eval_bg = p.show_bg;
    p.eval_spr = p.show_spr;
  }

  if (!enabled) {
    p.render_count = 0;
    p.vbus = p.v;
  } else if (p.render_count < 5) {
    ++p.render_count;
  }

  // Delayed $2001 effects.
  if (p.w2001_delay && --p.w2001_delay == 0) {
    const uint8_t m = p.w2001_value;
    p.show_bg8 = (m >> 1) & 1;
    p.show_spr8 = (m >> 2) & 1;
    p.show_bg = p.instant_bg = (m >> 3) & 1;
    p.show_spr = p.instant_spr = (m >> 4) & 1;
  }
  if (p.w2001_oam_delay && --p.w2001_oam_delay == 0) {
    if (p.w2001_was_rendering && (p.w2001_value & 0x18) == 0 && render_line && !p.oamc_pending) p.oamc_disabled = 1;
  }
  if (p.w2001_emph_delay && --p.w2001_emph_delay == 0) {
    p.emphasis = p.w2001_value >> 5;
    p.greyscale = p.w2001_value & 1;
  }

  // Output pipeline: the colour composed three dots ago reaches the picture.
  ppu_output_shift();
  if (cyc_bg_capture.active) cyc_background_capture_shift();

  if (render_line) {
    const uint16_t d = p.dot;
    if ((d >= 1 && d <= 256) || (d >= 321 && d <= 336)) {
      if (p.eval_bg || p.eval_spr) ppu_fetch_background();
      if (d <= 256) {
        if (visible) ppu_compose_pixel();
        ppu_shift_sprites();
      }
    } else if ((d == 0 || d >= 337) && (p.eval_bg || p.eval_spr)) {
      ppu_fetch_edge_dots(line == pre);
    }
    if (visible) ppu_output_pixel();
  } else if (line == 240 && p.dot == 0 && (p.eval_bg || p.eval_spr)) {
    ppu_fetch_edge_dots(false);
  }

  if (p.pd_rb) {
    p.read_buffer = ppu_memory_access();
    if (p.ale) p.octal_latch = p.vbus & 0xFF;
  }
  ppu_io_decay_tick();
  ppu_bus_watch(p.vbus);
}

void ppu_finish_dot_exact() {
  CycPpu& p = cyc_ppu;
  const bool enabled = ppu_enabled();
  const uint16_t line = p.scanline;
  const uint16_t d = p.dot;
  const bool pal_refresh = ppu_pal_refresh_line(line);

  if (enabled && ppu_rendering_line(line) && ((d >= 1 && d <= 257) || (d >= 321 && d <= 336)))
    ppu_shift_background();
  ppu_oam2_reset_countdown_second();
  if (p.commit) ppu_commit_fetch();
  if (p.eval_bg || p.eval_spr || enabled || pal_refresh) p.oam_buffer = p.oam_buffer_in;

  ppu_finish_latches();

  if (ppu_io_idle) {
    p.ale = 0;
    p.wr = 0;
  } else {
    ppu_io_second_half();
  }
}

