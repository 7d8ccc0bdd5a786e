// Picture unit sprite side and pixel output: secondary-OAM clear (dots 0-64),
// evaluation with its overflow quirks (65-256), pattern fetches (257-320), the sprite
// shifters, priority and sprite-0 hit, OAM and palette corruption, and the 9-bit
// picture values with emphasis and greyscale.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/background_capture.h"
#include "core/bus.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/ppu_sprite_steps.h"
#include "core/ppu_step.h"
#include "core/zapper.h"

namespace {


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
  uint8_t b = ppu_memory_access_t<false>();
  const uint16_t height = p.sprite16 ? 16 : 8;
  if (p.sprite_row >= height) return 0;
  return (p.spr_attr[slot] & 0x40) ? ppu_reverse_bits(b) : b;
}

// Dots 257..320: eight slots of eight dots each.
void ppu_sprite_fetch_step() {
  CycPpu& p = cyc_ppu;
  p.cur_has_s0 = p.next_has_s0;
  const bool active = ppu_eval_enabled(p);  // never a PAL refresh line here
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
        ppu_fetch_background_t<false>();  // garbage nametable read; its commit takes load_tile
        if (!p.oam2_full) ppu_oam2_advance();
        break;
      case 2:
        p.load_tile = p.oam_buffer;
        p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
        if (!p.oam2_full) ppu_oam2_advance();
        break;
      case 3:
        p.spr_attr[s] = p.load_attr = p.oam_buffer;
        ppu_fetch_background_t<false>();
        break;
      case 4:
        p.spr_x[s] = p.oam_buffer;
        ppu_pattern_address_t(p);
        p.par_chr &= 0x1FF7;
        p.vbus = p.par_chr;
        break;
      case 5:
        ppu_pattern_address_t(p);
        p.vbus = static_cast<uint16_t>((p.par_chr & 0x1F00) | p.octal_latch);
        p.par_chr &= 0x1FF7;
        p.spr_lo[s] = ppu_sprite_pattern_byte(s);
        break;
      case 6:
        ppu_pattern_address_t(p);
        p.par_chr |= 8;
        p.vbus = p.par_chr;
        break;
      default:
        ppu_pattern_address_t(p);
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

// A pending OAM corruption is replayed once rendering is back: row 0 overwrites the row.
void ppu_oamc_replay() {
  CycPpu& p = cyc_ppu;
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

}  // namespace

void ppu_sprite_clear_step(uint8_t pre) { ppu_clear_dot(cyc_ppu, pre, ppu_pal_refresh_line(cyc_ppu.scanline)); }
void ppu_sprite_eval_step(uint8_t pre) { ppu_eval_dot(cyc_ppu, pre, ppu_pal_refresh_line(cyc_ppu.scanline)); }

// Runs on visible lines and the pre-render line only, so the pre-render flag is
// simply "line 240 or later" and no PAL refresh line ever reaches it.
void ppu_sprite_step() {
  CycPpu& p = cyc_ppu;
  if (p.oamc_pending && ppu_instant_enabled(p)) ppu_oamc_replay();
  const uint8_t pre = p.scanline >= 240;
  const uint16_t d = p.dot;
  if (d <= 64) ppu_clear_dot(p, pre, false);
  else if (d <= 256) ppu_eval_dot(p, pre, false);
  else if (d <= 320) ppu_sprite_fetch_step();
  else ppu_sprite_idle_step();
}

// A pattern byte straight from the window or CIRAM (boards whose reads need no
// part of theirs).
inline uint8_t ppu_plain_pattern_read(const CycPpu& p, uint16_t a) {
  const uint32_t slot = a >> 10;
  if ((cyc_cart.chr_ciram_mask >> slot) & 1) return p.ciram[(cyc_cart.chr_off[slot] | (a & 0x3FF)) & 0xFFF];
  return cyc_cart.chr_data[cyc_cart_chr_slot_offset(a)];
}

// Slot s's shifters from its pattern bytes (the high one read already):
// flipped as its attribute says, or empty where its row lies past the
// sprite's height (out of range, so the low plane is never read).
inline void ppu_load_slot_pattern(CycPpu& p, int s, uint16_t row, uint8_t attr, uint16_t low, uint8_t hi) {
  if (row >= (p.sprite16 ? 16 : 8)) {
    p.spr_lo[s] = p.spr_hi[s] = 0;
    return;
  }
  const uint8_t lo = ppu_plain_pattern_read(p, low);
  const bool flip = (attr & 0x40) != 0;
  p.spr_lo[s] = flip ? ppu_reverse_bits(lo) : lo;
  p.spr_hi[s] = flip ? ppu_reverse_bits(hi) : hi;
}

uint16_t ppu_fetch_sprite_slot(bool name_read) {
  CycPpu& p = cyc_ppu;
  const int s = ((p.dot - 256) >> 3) & 7;
  p.dot = static_cast<uint16_t>(p.dot + 8);  // the slot's last dot; the pattern address wants the sprite form
  p.cur_has_s0 = p.next_has_s0;
  p.oam_addr = 0;
  // Y, tile, attribute and X pass through the OAM buffer one dot after they are
  // read; the secondary address steps after the first three and the last dot.
  const uint8_t y = p.oam2[p.oam2_addr];
  if (!p.oam2_full) ppu_oam2_advance();
  const uint8_t tile = p.oam2[p.oam2_addr];
  if (!p.oam2_full) ppu_oam2_advance();
  const uint8_t attr = p.oam2[p.oam2_addr];
  if (!p.oam2_full) ppu_oam2_advance();
  const uint8_t x = p.oam2[p.oam2_addr];
  p.sprite_row = static_cast<uint16_t>((p.scanline & 0xFF) - y);
  p.load_tile = tile;
  p.spr_attr[s] = p.load_attr = attr;
  p.spr_x[s] = x;
  // The garbage nametable reads: only the second one's byte outlives the slot,
  // and a whole group of fetches after it leaves no trace of that one either.
  p.rd = 1;
  p.octal_latch = p.v & 0xFF;
  p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
  if (name_read) p.fetch_data = ppu_memory_access_t<false>();
  p.par_chr = static_cast<uint16_t>((p.par_chr & 0x100F) | (tile << 4));
  ppu_pattern_address_t(p);
  p.par_chr &= 0x1FF7;
  const uint16_t low = p.par_chr;
  const uint16_t high = low | 8;
  p.par_chr = high;
  p.octal_latch = high & 0xFF;
  if (p.wr == 0 && cyc_cart.chr_data) {
    // Line ends run only where the pattern reads come straight from the window
    // or CIRAM; the low plane's byte on the bus is replaced by the high plane's
    // address, so an empty slot (out of range) reads the high plane only.
    const uint8_t hi = ppu_plain_pattern_read(p, high);
    p.vbus = static_cast<uint16_t>((high & 0xFF00) | hi);
    ppu_load_slot_pattern(p, s, p.sprite_row, attr, low, hi);
  } else {
    p.vbus = low;
    p.octal_latch = low & 0xFF;
    p.spr_lo[s] = ppu_sprite_pattern_byte(s);
    p.vbus = high;
    p.octal_latch = high & 0xFF;
    p.spr_hi[s] = ppu_sprite_pattern_byte(s);
  }
  if (!p.oam2_full) ppu_oam2_advance();
  p.oam_latch = p.oam_buffer = p.oam_buffer_in = x;
  p.commit = 0;
  return low;
}

// The same slots in a row (`first` entered as ppu_fetch_sprite_slot wants
// it), with what each slot overwrites written once after the last. The
// pattern reads come straight from the window or CIRAM where the line end
// runs; otherwise the slots go one by one.
void ppu_fetch_sprite_slots(uint32_t first, uint32_t count, bool name_read) {
  CycPpu& p = cyc_ppu;
  const CycCart& c = cyc_cart;
  if (count == 0) return;
  if (!(p.wr == 0 && c.chr_data)) {
    for (uint32_t k = 0; k < count; ++k) {
      p.dot = static_cast<uint16_t>(256 + 8 * (first + k));
      ppu_fetch_sprite_slot(name_read && k + 1 == count);
    }
    return;
  }
  const uint8_t line = p.scanline & 0xFF;
  const uint8_t* const oam2 = p.oam2;
  uint8_t addr = p.oam2_addr;
  bool full = p.oam2_full != 0;
  const auto advance = [&] {
    if (!full && ++addr == 32) {
      addr = 0;
      full = true;
    }
  };
  uint8_t tile = 0, attr = 0, x = 0, hi = 0;
  uint16_t row = 0, par = p.par_chr, high = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t s = (first + k) & 7;
    const uint8_t y = oam2[addr];
    advance();
    tile = oam2[addr];
    advance();
    attr = oam2[addr];
    advance();
    x = oam2[addr];
    advance();
    row = static_cast<uint16_t>(line - y);
    p.spr_attr[s] = attr;
    p.spr_x[s] = x;
    par = ppu_sprite_pattern_address(p, static_cast<uint16_t>((par & 0x100F) | (tile << 4)), tile, attr, row);
    const uint16_t low = par & 0x1FF7;
    high = low | 8;
    par = high;
    hi = ppu_plain_pattern_read(p, high);
    ppu_load_slot_pattern(p, s, row, attr, low, hi);
  }
  p.dot = static_cast<uint16_t>(264 + 8 * ((first + count - 1) & 7));
  p.cur_has_s0 = p.next_has_s0;
  p.oam_addr = 0;
  p.rd = 1;
  if (name_read) {
    p.octal_latch = p.v & 0xFF;
    p.vbus = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
    p.fetch_data = ppu_memory_access_t<false>();
  }
  p.oam2_addr = addr;
  p.oam2_full = full;
  p.sprite_row = row;
  p.load_tile = tile;
  p.load_attr = attr;
  p.par_chr = high;
  p.octal_latch = high & 0xFF;
  p.vbus = static_cast<uint16_t>((high & 0xFF00) | hi);
  p.oam_latch = p.oam_buffer = p.oam_buffer_in = x;
  p.commit = 0;
}

void ppu_shift_sprites() {
  CycPpu& p = cyc_ppu;
  uint64_t x = ppu_slot_word(p.spr_x);
  uint64_t lo = ppu_slot_word(p.spr_lo), hi = ppu_slot_word(p.spr_hi);
  if ((x | lo | hi) == 0) return;
  if (p.show_bg | p.show_spr) {
    if ((lo | hi) == 0) {  // nothing to draw on this line: only the counters run down
      if (!p.skipped_dot) ppu_store_slot_word(p.spr_x, x - ((ppu_zero_slots(x) >> 7) ^ kSlotOnes));
      return;
    }
    if (p.skipped_dot) {  // every pattern shifts, the x counters wait
      lo = ppu_shift_slots(lo);
      hi = ppu_shift_slots(hi);
    } else {  // slots at x = 0 shift their patterns, the others count down
      const uint64_t at_zero = (ppu_zero_slots(x) >> 7) * 0xFF;
      lo = (lo & ~at_zero) | (ppu_shift_slots(lo) & at_zero);
      hi = (hi & ~at_zero) | (ppu_shift_slots(hi) & at_zero);
      x -= kSlotOnes & ~at_zero;
    }
    ppu_store_slot_word(p.spr_lo, lo);
    ppu_store_slot_word(p.spr_hi, hi);
    ppu_store_slot_word(p.spr_x, x);
  } else if (!p.skipped_dot) {  // rendering off: only the non-zero counters move
    x -= (ppu_zero_slots(x) >> 7) ^ kSlotOnes;
    ppu_store_slot_word(p.spr_x, x);
  }
}

void ppu_compose_pixel() {
  CycPpu& p = cyc_ppu;
  const uint32_t d = p.dot;
  const bool edge = d <= 8;  // x 0..7, hidden unless the left-column bits allow
  uint8_t pix = 0, group = 0;
  if (p.show_bg && (!edge || p.show_bg8)) pix = ppu_bg_pixel(p, &group);
  cyc_ppu_bg_opaque[p.scanline * 256u + (d - 1u)] = pix != 0;

  if (!(p.show_bg | p.show_spr)) {  // rendering off: the backdrop, or the palette entry v points at
    ppu_compose_finish(p, ppu_index_from_v(p.v), pix, 0, false);
    return;
  }
  const uint8_t bg_index = pix ? static_cast<uint8_t>((group << 2) | pix) : 0;
  uint8_t index = bg_index, layer = pix;
  if (p.show_spr && (!edge || p.show_spr8)) {
    const uint64_t lo = ppu_slot_word(p.spr_lo), hi = ppu_slot_word(p.spr_hi);
    uint64_t opaque = (lo | hi) & kSlotHigh;
    // The x condition is dropped while the skipped dot is in effect.
    if (opaque && !p.skipped_dot) opaque &= ppu_zero_slots(ppu_slot_word(p.spr_x));
    if (opaque) {
      const uint32_t i = static_cast<uint32_t>(std::countr_zero(opaque)) >> 3;
      const uint8_t q = static_cast<uint8_t>(((p.spr_hi[i] >> 7) << 1) | (p.spr_lo[i] >> 7));
      if (i == 0 && p.can_s0hit && p.cur_has_s0 && p.show_bg && pix && (p.show_spr8 || !edge) && d <= 255) {
        p.s0hit_pending1 = 1;
        p.can_s0hit = 0;
      }
      ppu_sprite_over_background(p, i, q, pix, &index, &layer);
    }
  }
  ppu_compose_finish(p, index, layer, bg_index, true);
}

void ppu_prepare_sprite_codes(uint32_t dots, uint8_t* codes) {
  CycPpu& p = cyc_ppu;
  std::memset(codes, 0, dots);
  if (!(p.show_bg | p.show_spr)) {  // rendering off: counters run down, patterns stay
    for (int s = 0; s < 8; ++s) p.spr_x[s] = static_cast<uint8_t>(p.spr_x[s] > dots ? p.spr_x[s] - dots : 0);
    return;
  }
  // Every x counter runs down by the span's dots, stopping at 0; only slots
  // with pattern bits left and reached within the span draw and shift.
  const uint64_t x_before = ppu_slot_word(p.spr_x);
  const uint64_t lo_word = ppu_slot_word(p.spr_lo), hi_word = ppu_slot_word(p.spr_hi);
  const uint8_t step = static_cast<uint8_t>(dots < 255 ? dots : 255);
#if defined(__SSE2__)
  const __m128i after =
      _mm_subs_epu8(_mm_cvtsi64_si128(static_cast<long long>(x_before)), _mm_set1_epi8(static_cast<char>(step)));
  ppu_store_slot_word(p.spr_x, static_cast<uint64_t>(_mm_cvtsi128_si64(after)));
#else
  for (int s = 0; s < 8; ++s) p.spr_x[s] = static_cast<uint8_t>(p.spr_x[s] > step ? p.spr_x[s] - step : 0);
#endif
  uint64_t drawn = ~ppu_zero_slots(lo_word | hi_word) & kSlotHigh;
  while (drawn) {  // lower slots written last, so they win
    const uint32_t top = 63u - static_cast<uint32_t>(std::countl_zero(drawn));
    drawn &= ~(1ull << top);
    const uint32_t s = top >> 3;
    const uint32_t x = static_cast<uint8_t>(x_before >> (8 * s));
    if (x >= dots) continue;  // not reached within the span
    const uint8_t lo = p.spr_lo[s], hi = p.spr_hi[s];
    if (p.show_spr) {
      const uint32_t shown = dots - x < 8 ? dots - x : 8;
      if (shown == 8) {  // all eight pixels at once, one byte of the word each
        const uint64_t q = kPlaneBytes[lo] | (kPlaneBytes[hi] << 1);
        const uint64_t opaque = (((q + kSlotLow7) & kSlotHigh) >> 7) * 0xFF;
        const uint64_t old = ppu_slot_word(codes + x);
        ppu_store_slot_word(codes + x, (old & ~opaque) | ((q + 4 * s * kSlotOnes) & opaque));
      }
      for (uint32_t k = 0; shown < 8 && k < shown; ++k) {
        const uint8_t q = static_cast<uint8_t>((((hi << k) >> 6) & 2) | (((lo << k) >> 7) & 1));
        if (q) codes[x + k] = static_cast<uint8_t>(4 * s + q);
      }
    }
    const uint32_t shifted = dots - x;  // dots spent at x = 0, each shifting the patterns once
    p.spr_lo[s] = shifted >= 8 ? 0 : static_cast<uint8_t>(lo << shifted);
    p.spr_hi[s] = shifted >= 8 ? 0 : static_cast<uint8_t>(hi << shifted);
  }
}


void ppu_compose_pixel_code(uint8_t code) { ppu_compose_code(cyc_ppu, code); }

void ppu_output_pixel() {
  CycPpu& p = cyc_ppu;
  const uint32_t x = p.dot - 4u;  // dots 4..259; anything else wraps above 255
  if (x > 255) return;
  ppu_output_at(p, x);
}
