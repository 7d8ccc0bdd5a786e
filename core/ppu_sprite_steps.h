// The sprite unit's clear and evaluation dots, the slot words and the pixel's
// composition and output, inline: the exact step (ppu_sprites.cpp) and the
// batched steady dots (fast/steady_dots.cpp) are made of the same pieces.
#pragma once
#include <array>
#include <bit>
#include <cstring>

#include "core/background_capture.h"
#include "core/bus.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/ppu_step.h"
#include "core/zapper.h"

// eval_bg/eval_spr are stored byte by byte in every exact first half just before
// the sprite step reads them. A test of two neighbouring flags compiled into one
// wider read (what compilers make of "a || b") overlaps those stores, cannot be
// forwarded from them and waits for them; a sum keeps such tests byte reads.
inline bool ppu_eval_enabled(const CycPpu& p) { return p.eval_bg + p.eval_spr != 0; }
inline bool ppu_instant_enabled(const CycPpu& p) { return p.instant_bg + p.instant_spr != 0; }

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
  if (p.oamc_disabled + p.oamc_disabled_now != 0) {  // byte reads: cur_has_s0 beside them is fresh
    p.oamc_disabled = 0;
    p.oamc_disabled_now = 0;
    p.oamc_pending = 1;
    p.oamc_index = p.oam2_addr;
  }
}

// Secondary-OAM clear, dots 0..64. The PAL refresh lines keep it running with
// rendering off; the sprite step never runs on them, so there it is a constant.
inline void ppu_clear_dot(CycPpu& p, uint8_t pre, bool pal_refresh) {
  const bool active = ppu_eval_enabled(p) || pal_refresh;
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
      return;
    }
  }
  if ((d & 1) || (d != 0 && !active)) ppu_oamc_arm();
}

// Sprite evaluation, dots 65..256.
inline void ppu_eval_dot(CycPpu& p, uint8_t pre, bool pal_refresh) {
  const uint16_t d = p.dot;
  if (d == 65 && (ppu_eval_enabled(p) || pal_refresh)) {
    p.eval_odd_corrupt = 0;
    p.eval_wrapped = 0;
    p.eval_nine = 0;
  }
  if (!ppu_instant_enabled(p) && !p.oamc_disabled_now) {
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

// The eight sprite slots are handled as 64-bit words, one byte per slot (slot 0 in
// the lowest byte), so the shifters and the priority scan need no per-slot loop.

static_assert(std::endian::native == std::endian::little, "sprite slot words assume slot 0 in the low byte");

constexpr uint64_t kSlotOnes = 0x0101010101010101ull;
constexpr uint64_t kSlotLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kSlotHigh = 0x8080808080808080ull;

// Byte j of kPlaneBytes[b] is bit 7 - j of b: a pattern byte as eight pixels,
// the leftmost in the lowest byte.
constexpr auto kPlaneBytes = [] {
  std::array<uint64_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b)
    for (uint32_t j = 0; j < 8; ++j) t[b] |= static_cast<uint64_t>((b >> (7 - j)) & 1) << (8 * j);
  return t;
}();

inline uint64_t ppu_slot_word(const uint8_t* bytes) {
  uint64_t w;
  std::memcpy(&w, bytes, 8);
  return w;
}
inline void ppu_store_slot_word(uint8_t* bytes, uint64_t w) { std::memcpy(bytes, &w, 8); }

// Bit 7 set in every byte of w that is zero (exact: no carries between bytes).
inline uint64_t ppu_zero_slots(uint64_t w) { return ~(((w & kSlotLow7) + kSlotLow7) | w) & kSlotHigh; }

// Every byte shifted left by one, a 0 entering.
inline uint64_t ppu_shift_slots(uint64_t w) { return (w << 1) & ~kSlotOnes; }

// Background pixel value p (0..3) under the fine-X tap, and its palette group.
inline uint8_t ppu_bg_pixel(const CycPpu& p, uint8_t* group) {
  const uint32_t bit = 15u - p.fine_x;
  const uint8_t pix = static_cast<uint8_t>((((p.bg_hi >> bit) & 1) << 1) | ((p.bg_lo >> bit) & 1));
  if (pix) {
    const uint32_t abit = 7u - p.fine_x;
    *group = static_cast<uint8_t>((((p.attr_hi >> abit) & 1) << 1) | ((p.attr_lo >> abit) & 1));
  }
  return pix;
}

// Slot i's opaque pixel q meets background pixel pix: priority decides the index.
// The first opaque slot decides even when it hides behind the background.
inline void ppu_sprite_over_background(const CycPpu& p, uint32_t i, uint8_t q, uint8_t pix, uint8_t* index,
                                       uint8_t* layer) {
  if (pix && (p.spr_attr[i] & 0x20)) return;
  *index = static_cast<uint8_t>(0x10 | ((p.spr_attr[i] & 3) << 2) | q);
  *layer = q;
}

// The end of every composed pixel: palette corruption (with the winning layer's
// 2-bit value), the colour, and the background-only colour for the capture.
inline void ppu_compose_finish(CycPpu& p, uint8_t index, uint8_t layer, uint8_t bg_index, bool rendering) {
  if (p.palc_disabled | p.palc_v_left) {
    p.palc_disabled = 0;
    p.palc_v_left = 0;
    if (cyc_hw.align == 2) ppu_palette_corrupt(layer, p.v & 0x0F);
  }
  p.color[0] = p.palette[index] & 0x3F;
  if (cyc_bg_capture.active) cyc_bg_capture.stage[0] = rendering ? (p.palette[bg_index & 0x0F] & 0x3F) : p.color[0];
}

// The Zapper senses each output pixel; kept out of line, as it is rare.
[[gnu::noinline]] inline void ppu_zapper_hook(uint32_t x, uint32_t y, uint16_t value) {
  cyc_zapper_sense_light(static_cast<int>(x), static_cast<int>(y), value);
}

inline void ppu_compose_code(CycPpu& p, uint8_t code) {
  uint8_t pix = 0, group = 0;
  if (p.show_bg) pix = ppu_bg_pixel(p, &group);
  cyc_ppu_bg_opaque[p.scanline * 256u + (p.dot - 1u)] = pix != 0;
  if (!(p.show_bg | p.show_spr)) {
    ppu_compose_finish(p, ppu_index_from_v(p.v), pix, 0, false);
    return;
  }
  const uint8_t bg_index = pix ? static_cast<uint8_t>((group << 2) | pix) : 0;
  uint8_t index = bg_index, layer = pix;
  if (code) {
    const uint32_t i = code >> 2;
    if (i == 0 && p.can_s0hit && p.cur_has_s0 && p.show_bg && pix && p.dot <= 255) {
      p.s0hit_pending1 = 1;
      p.can_s0hit = 0;
    }
    ppu_sprite_over_background(p, i, code & 3, pix, &index, &layer);
  }
  ppu_compose_finish(p, index, layer, bg_index, true);
}

inline void ppu_output_at(CycPpu& p, uint32_t x) {
  const uint32_t y = p.scanline;
  const uint8_t e = ppu_output_emphasis();
  const uint16_t value = static_cast<uint16_t>((p.color[3] & (p.greyscale ? 0x30 : 0xFF)) | (e << 6));
  cyc_ppu_picture[y * 256 + x] = value;
  if (cyc_bg_capture.active) cyc_background_record_pixel(y * 256 + x, e, p.greyscale != 0);
  if (cyc_zapper.port) ppu_zapper_hook(x, y, value);
}
