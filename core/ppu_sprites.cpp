// Picture unit sprite side and pixel output: secondary-OAM clear (dots 0-64),
// evaluation with its overflow quirks (65-256), pattern fetches (257-320), the sprite
// shifters, priority and sprite-0 hit, OAM and palette corruption, and the 9-bit
// picture values with emphasis and greyscale.
#include <cstring>

#include "core/background_capture.h"
#include "core/bus.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/zapper.h"

namespace {

inline bool ppu_is_pal() { return cyc_region.pal != 0; }
inline uint16_t ppu_prerender_line() { return ppu_is_pal() ? 311 : 261; }
inline bool ppu_pal_refresh_line() { return ppu_is_pal() && cyc_ppu.scanline >= 265 && cyc_ppu.scanline <= 310; }

inline void ppu_oam2_advance() {
  CycPpu& p = cyc_ppu;
  if (++p.oam2_addr == 32) {
    p.oam2_addr = 0;
    p.oam2_full = 1;
  }
}

// A mid-line disable reaching the OAM logic: remember which secondary row to corrupt.
inline void ppu_oamc_arm() {
  CycPpu& p = cyc_ppu;
  if (p.oamc_disabled || p.oamc_disabled_now) {
    p.oamc_disabled = 0;
    p.oamc_disabled_now = 0;
    p.oamc_pending = 1;
    p.oamc_index = p.oam2_addr;
  }
}

inline uint8_t ppu_reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

inline bool ppu_any_sprite_pattern() {
  uint64_t lo, hi;
  std::memcpy(&lo, cyc_ppu.spr_lo, 8);
  std::memcpy(&hi, cyc_ppu.spr_hi, 8);
  return (lo | hi) != 0;
}

// Pattern read of a sprite fetch: flipped at fetch time, blank when out of range.
uint8_t ppu_sprite_pattern_byte(int slot) {
  CycPpu& p = cyc_ppu;
  uint8_t b = ppu_memory_access();
  const uint16_t height = p.sprite16 ? 16 : 8;
  if (p.sprite_row >= height) return 0;
  return (p.spr_attr[slot] & 0x40) ? ppu_reverse_bits(b) : b;
}

// Dots 257..320: eight slots of eight dots each.
void ppu_sprite_fetch_step() {
  CycPpu& p = cyc_ppu;
  p.cur_has_s0 = p.next_has_s0;
  const bool active = p.eval_bg || p.eval_spr || ppu_pal_refresh_line();
  if (active) p.oam_addr = 0;
  if (p.oamc_disabled) {
    p.oamc_disabled = 0;
    p.oamc_disabled_now = 0;
    p.oamc_pending = 1;
    p.oamc_index = p.oam2_addr;
  }
  if (p.rd) p.octal_latch = p.vbus & 0xFF;
  if (!active) {
    p.oam_buffer_in = p.oam[p.oam_addr];
  } else {
    const int s = ((p.dot - 1) >> 3) & 7;
    const int k = (p.dot - 1) & 7;
    p.oam_buffer_in = p.oam2[p.oam2_addr];
    switch (k) {
      case 0:
        p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
        if (!p.oam2_full) ppu_oam2_advance();
        break;
      case 1:
        p.sprite_row = static_cast<uint16_t>((p.scanline & 0xFF) - p.oam_buffer);
        ppu_fetch_background();  // garbage nametable read; its commit takes load_tile
        if (!p.oam2_full) ppu_oam2_advance();
        break;
      case 2:
        p.load_tile = p.oam_buffer;
        p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
        if (!p.oam2_full) ppu_oam2_advance();
        break;
      case 3:
        p.spr_attr[s] = p.load_attr = p.oam_buffer;
        ppu_fetch_background();
        break;
      case 4:
        p.spr_x[s] = p.oam_buffer;
        ppu_pattern_address();
        p.par_chr &= 0x1FF7;
        p.vbus = p.par_chr;
        break;
      case 5:
        ppu_pattern_address();
        p.vbus = static_cast<uint16_t>((p.par_chr & 0x1F00) | p.octal_latch);
        p.par_chr &= 0x1FF7;
        p.spr_lo[s] = ppu_sprite_pattern_byte(s);
        break;
      case 6:
        ppu_pattern_address();
        p.par_chr |= 8;
        p.vbus = p.par_chr;
        break;
      default:
        ppu_pattern_address();
        p.par_chr |= 8;
        p.vbus = static_cast<uint16_t>((p.par_chr & 0xFF00) | p.octal_latch);
        p.spr_hi[s] = ppu_sprite_pattern_byte(s);
        if (!p.oam2_full) ppu_oam2_advance();
        break;
    }
  }
  if (p.ale && !p.rd) p.octal_latch = p.vbus & 0xFF;
}

// Dots 321..340: the secondary OAM's first byte is read again.
void ppu_sprite_idle_step() {
  CycPpu& p = cyc_ppu;
  ppu_oamc_arm();
  if (p.show_bg || p.show_spr) {
    p.oam_buffer_in = p.oam2[p.oam2_addr];
  } else {
    p.oam_buffer_in = p.oam[p.oam_addr];
    if (p.dot == 339) std::memset(p.spr_x, 0, sizeof p.spr_x);
  }
}

}  // namespace

void ppu_sprite_clear_step(uint8_t pre) {
  CycPpu& p = cyc_ppu;
  const bool active = p.eval_bg || p.eval_spr || ppu_pal_refresh_line();
  const uint16_t d = p.dot;
  if (active) {
    if (d & 1) {
      p.oam_buffer_in = pre ? p.oam2[p.oam2_addr] : 0xFF;
      if (d == 1) {
        p.oam2_addr = 0;
        p.eval_tick = 0;
        p.eval_wrapped = 0;
      }
    } else if (d == 0) {
      if (!p.oam2_full) ppu_oam2_advance();
    } else {
      if (!pre) p.oam2[p.oam2_addr] = p.oam_buffer;
      if (p.oamc_disabled) {
        p.oamc_disabled = 0;
        p.oamc_disabled_now = 0;
        p.oamc_pending = 1;
        p.oamc_index = p.oam2_addr;
        if (!p.oam2_full) ppu_oam2_advance();
      } else {
        if (!p.oam2_full) ppu_oam2_advance();
        if (d == 64 && p.oamc_disabled_now) {
          p.oamc_disabled = 0;
          p.oamc_disabled_now = 0;
          p.oamc_pending = 1;
        }
      }
    }
  }
  if ((d & 1) || (d != 0 && !active)) ppu_oamc_arm();
}

void ppu_sprite_eval_step(uint8_t pre) {
  CycPpu& p = cyc_ppu;
  const bool pal_refresh = ppu_pal_refresh_line();
  const uint16_t d = p.dot;
  if (d == 65 && (p.eval_bg || p.eval_spr || pal_refresh)) {
    p.eval_odd_corrupt = 0;
    p.eval_wrapped = 0;
    p.eval_nine = 0;
  }
  if (!(p.instant_bg || p.instant_spr) && !p.oamc_disabled_now) {
    if (!pal_refresh) return;
    if (d & 1) {
      p.oam_buffer_in = p.oam[p.oam_addr];
      return;
    }
  }

  if (d & 1) {
    p.oam_buffer_in = p.oam[p.oam_addr];
    if (p.oamc_disabled_now) {  // disabled on an odd dot: the address still steps once
      p.oamc_disabled = 0;
      if (!pre) p.oam_addr = static_cast<uint8_t>(p.oam_addr + 1);
      p.eval_odd_corrupt = 1;
    }
    return;
  }

  const uint8_t a = p.oam_addr;
  const bool advancing = !p.eval_odd_corrupt && !pre;
  if (p.eval_wrapped) {  // all 64 entries seen: only the address moves
    if (advancing) p.oam_addr = static_cast<uint8_t>((a + 4) & 0xFC);
    p.oam_buffer_in = p.oam2[p.oam2_addr];
  } else {
    uint8_t b;
    if (pre || p.oam2_full) {
      b = p.oam2[p.oam2_addr];
    } else {
      p.oam2[p.oam2_addr] = p.oam_buffer;
      b = p.oam_buffer;
    }
    const uint16_t height = p.sprite16 ? 16 : 8;
    switch (p.eval_tick) {
      case 0: {  // Y byte: range test
        const uint16_t line = pal_refresh ? p.scanline : (p.scanline & 0xFF);
        p.sprite_row = static_cast<uint16_t>(line - p.oam_buffer);
        const bool in_range = !p.eval_nine && !pre && p.sprite_row < height;
        if (in_range && p.oam2_full) {  // ninth sprite
          p.eval_nine = 1;
          p.overflow = 1;
          p.oam_addr = static_cast<uint8_t>(a + 1);
          p.eval_tick = 1;
        } else if (in_range) {
          if (advancing) {
            p.oam_addr = static_cast<uint8_t>(a + 1);
            ppu_oam2_advance();
          }
          if (d == 66) p.next_has_s0 = 1;
          p.eval_tick = 1;
        } else {
          if (d == 66) p.next_has_s0 = 0;
          if (advancing) {
            if (!p.eval_nine && p.oam2_full) {
              // The overflow search's bug: entry and byte index both step (byte without carry).
              p.oam_addr = static_cast<uint8_t>((a & 3) == 3 ? a + 1 : a + 5);
            } else {
              p.oam_addr = static_cast<uint8_t>((a + 4) & 0xFC);
            }
          }
        }
        break;
      }
      case 1:
      case 2:
        if (advancing) p.oam_addr = static_cast<uint8_t>(a + 1);
        ++p.eval_tick;
        if (!p.oam2_full && !pre) ppu_oam2_advance();
        break;
      default: {  // X byte, tested again as if it were Y
        const uint16_t r = static_cast<uint16_t>(p.scanline - p.oam_buffer);
        if (advancing) {
          if (r < height) p.oam_addr = static_cast<uint8_t>(p.oam2_full ? a + 4 : a + 1);
          else p.oam_addr = static_cast<uint8_t>((a + 1) & 0xFC);
        }
        p.eval_tick = 0;
        if (!p.oam2_full && !pre) ppu_oam2_advance();
        break;
      }
    }
    if (p.oam_addr < a && p.oam_addr <= 3) p.eval_wrapped = 1;
    p.eval_odd_corrupt = 0;
    p.oam_buffer_in = b;
  }

  if (p.oamc_disabled_now) {
    p.oamc_disabled = 0;
    p.oamc_pending = 1;
    if ((p.oam2_addr & 3) && !p.eval_wrapped && !pre) {
      p.oam2_addr = static_cast<uint8_t>((p.oam2_addr + 3) & ~3);
      if (p.oam2_addr == 32) {
        p.oam2_addr = 0;
        p.oam2_full = 1;
      }
    }
    p.oamc_index = d == 256 ? (p.eval_odd_corrupt == 0 ? 1 : 0) : p.oam2_addr;
    p.oamc_disabled_now = 0;
  }
}

void ppu_sprite_step() {
  CycPpu& p = cyc_ppu;
  // A pending OAM corruption is replayed once rendering is back: row 0 overwrites the row.
  if ((p.instant_bg || p.instant_spr) && p.oamc_pending) {
    p.oamc_pending = 0;
    if (!p.oamc_reenabled) {
      uint8_t i = p.oamc_index;
      if (i == 32) {
        i = 0;
        p.oamc_index = 0;
      }
      std::memmove(&p.oam[8 * (i & 31)], &p.oam[0], 8);
      p.oam2[i & 31] = p.oam2[0];
    }
    p.oamc_reenabled = 0;
  }
  const uint8_t pre = p.scanline == ppu_prerender_line();
  const uint16_t d = p.dot;
  if (d <= 64) ppu_sprite_clear_step(pre);
  else if (d <= 256) ppu_sprite_eval_step(pre);
  else if (d <= 320) ppu_sprite_fetch_step();
  else ppu_sprite_idle_step();
}

void ppu_shift_sprites() {
  CycPpu& p = cyc_ppu;
  uint64_t x;
  std::memcpy(&x, p.spr_x, 8);
  if (x == 0 && !ppu_any_sprite_pattern()) return;
  const bool enabled = p.show_bg || p.show_spr;
  if (enabled) {
    for (int s = 0; s < 8; ++s) {
      if (p.skipped_dot || p.spr_x[s] == 0) {
        p.spr_lo[s] = static_cast<uint8_t>(p.spr_lo[s] << 1);
        p.spr_hi[s] = static_cast<uint8_t>(p.spr_hi[s] << 1);
      } else {
        --p.spr_x[s];
      }
    }
  } else if (!p.skipped_dot) {
    for (int s = 0; s < 8; ++s)
      if (p.spr_x[s]) --p.spr_x[s];
  }
}

void ppu_compose_pixel() {
  CycPpu& p = cyc_ppu;
  const uint16_t d = p.dot;
  const uint32_t at = p.scanline * 256u + (d - 1u);
  uint8_t pix = 0, group = 0;
  if (p.show_bg && (d > 8 || p.show_bg8)) {
    const int bit = 15 - p.fine_x;
    pix = static_cast<uint8_t>((((p.bg_hi >> bit) & 1) << 1) | ((p.bg_lo >> bit) & 1));
    if (pix) {
      const int abit = 7 - p.fine_x;
      group = static_cast<uint8_t>((((p.attr_hi >> abit) & 1) << 1) | ((p.attr_lo >> abit) & 1));
    }
  }
  cyc_ppu_bg_opaque[at] = pix != 0;

  uint8_t index;
  uint8_t layer = pix;  // 2-bit value of the layer that won, for palette corruption
  if (!p.show_bg && !p.show_spr) {
    // Rendering off: the backdrop, or the palette entry v points at.
    index = (p.v & 0x3F00) == 0x3F00 ? static_cast<uint8_t>((p.v & 3) ? (p.v & 0x1F) : (p.v & 0x0F)) : 0;
  } else {
    index = pix ? static_cast<uint8_t>((group << 2) | pix) : 0;
    if (p.show_spr && (d > 8 || p.show_spr8) && ppu_any_sprite_pattern()) {
      for (int i = 0; i < 8; ++i) {
        const uint8_t q = static_cast<uint8_t>(((p.spr_hi[i] >> 7) << 1) | (p.spr_lo[i] >> 7));
        if (q == 0 || (p.spr_x[i] != 0 && !p.skipped_dot)) continue;
        if (i == 0 && p.can_s0hit && p.cur_has_s0 && p.show_bg && pix && (p.show_spr8 || d > 8) && d <= 255) {
          p.s0hit_pending1 = 1;
          p.can_s0hit = 0;
        }
        if (!(pix && (p.spr_attr[i] & 0x20))) {
          index = static_cast<uint8_t>(0x10 | ((p.spr_attr[i] & 3) << 2) | q);
          layer = q;
        }
        break;  // the first opaque slot decides, even when it hides behind the background
      }
    }
  }
  if (p.palc_disabled || p.palc_v_left) {
    p.palc_disabled = 0;
    p.palc_v_left = 0;
    if (cyc_hw.align == 2) ppu_palette_corrupt(layer, p.v & 0x0F);
  }
  p.color[0] = p.palette[index] & 0x3F;
  if (cyc_bg_capture.active) {
    cyc_bg_capture.stage[0] = (p.show_bg || p.show_spr) ? (p.palette[((group << 2) | pix) & 0x0F] & 0x3F) : p.color[0];
  }
}

void ppu_output_pixel() {
  CycPpu& p = cyc_ppu;
  const uint16_t d = p.dot;
  if (d < 4 || d > 259) return;
  const uint32_t x = d - 4u, y = p.scanline;
  uint16_t value = p.color[3];
  if (p.greyscale) value &= 0x30;
  uint8_t e = p.emphasis & 7;
  if (ppu_is_pal()) e = static_cast<uint8_t>((e & 4) | ((e & 1) << 1) | ((e >> 1) & 1));  // red/green swapped
  value = static_cast<uint16_t>(value | (e << 6));
  const uint32_t at = y * 256 + x;
  cyc_ppu_picture[at] = value;
  if (cyc_bg_capture.active) cyc_background_record_pixel(at, e, p.greyscale != 0);
  if (cyc_zapper.port) cyc_zapper_sense_light(static_cast<int>(x), static_cast<int>(y), value);
}
