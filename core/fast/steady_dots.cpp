// Batched steady rendering: whole steady dots as independent passes (the
// sprite unit, the background with the composed colours, the output rows, the
// open-bus decay), short steady runs with every step inline, and the per-dot
// first halves of the picture unit's fast stepping modes. All of them are made
// of the exact step's pieces (ppu_step.h, ppu_sprite_steps.h).
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/background_capture.h"
#include "core/bus.h"
#include "core/fast/picture.h"
#include "core/machine.h"
#include "core/palette.h"
#include "core/ppu.h"
#include "core/ppu_sprite_steps.h"
#include "core/ppu_step.h"
#include "core/zapper.h"

namespace {

// The sprite unit's part of a steady first half (dot d entered): the clear or
// the evaluation, with the OAM latch and the secondary-OAM reset countdown.
inline void ppu_steady_sprite_dot(CycPpu& p, uint32_t d) {
  p.oam_latch = p.oam_buffer;
  ppu_oam2_reset_countdown_first();
  if (d <= 64) ppu_clear_dot(p, 0, false);
  else ppu_eval_dot(p, 0, false);
  if (d == 63 || d == 255) p.oam2_reset = 3;
}

// n whole steady dots (first half, then second half) inside a batched span,
// one dot after another: the steady halves with the calls into this module
// inlined. Dots 9..249 of a visible line only, so the sprite step is the clear
// or the evaluation and every pixel reaches the picture. What the passes below
// do not cover (the Zapper, which senses each pixel as it is output) runs here.
void ppu_run_steady_pairs_per_dot(uint32_t n, const uint8_t* codes) {
  CycPpu& p = cyc_ppu;
  const bool capture = cyc_bg_capture.active != 0;
  uint32_t tile_dots = 0;  // dots left of a tile whose fetches are done
  for (uint32_t i = 0; i < n; ++i) {
    if (cyc_zapper.port) ++cyc_zapper.ppu_dots;
    p.overflow_late = p.overflow;
    p.rd = p.dot & 1;
    const uint16_t d = ++p.dot;
    ppu_steady_sprite_dot(p, d);
    ppu_output_shift();
    if (capture) cyc_background_capture_shift();
    if (tile_dots) {  // the high plane commits on the tile's last dot
      if (--tile_dots == 0) p.commit = 8;
    } else if (((d - 1) & 7) == 0 && n - i >= 8) {
      ppu_fetch_tile_steady();
      tile_dots = 7;
    } else {
      ppu_fetch_background_steady();
    }
    ppu_compose_code(p, codes[i]);
    ppu_output_at(p, d - 4u);
    ppu_io_decay_tick();
    ppu_finish_dot_steady();
  }
}

// Evaluation dot pairs from odd dot d (> 66) on, while whole pairs fit up to
// `last`, each only passing over an OAM entry: the odd dot reads the entry's
// first byte, the even dot tests it and moves the address on (or, once every
// entry has been seen, only moves the address). The run stops before an entry
// in range, whose copy is left to the dot step. Settled rendering only: no OAM
// corruption in flight, at the first byte of an entry (past dot 66 the
// secondary-OAM reset countdown of dot 63 has always run out). Returns the
// dot after the run.
inline uint32_t ppu_eval_pass_entries(CycPpu& p, uint32_t d, uint32_t last) {
  const uint32_t from = d;
  const uint16_t line = p.scanline & 0xFF;
  const uint32_t height = p.sprite16 ? 16 : 8;
  const bool nine = p.eval_nine != 0, full = p.oam2_full != 0;
  uint8_t* const slot = &p.oam2[p.oam2_addr];  // no entry in the run moves it
  uint8_t a = p.oam_addr, y = 0, b = 0;
  bool wrapped = p.eval_wrapped != 0;
  uint16_t row = p.sprite_row;
  if (!wrapped && !nine && !full && (a & 3) == 0 && d < last) {
    // The common run: whole entries out of range, each copying its Y byte into
    // the same secondary slot; only the last one's byte stays.
    const uint32_t room = std::min((last - d + 1) / 2, (256u - a) / 4);
    uint32_t k = 0;
#if defined(__SSE2__)
    // Sixteen Y bytes a step while they lie within the OAM: in range where
    // y <= line and line - y < height.
    const __m128i lines = _mm_set1_epi8(static_cast<char>(line));
    const __m128i below = _mm_set1_epi8(static_cast<char>(height - 1));
    const __m128i low_bytes = _mm_set1_epi32(0xFF);
    const uint32_t entries = (256u - a) / 4;
    // Bit j: entry j of the sixteen from `from` on is in range.
    const auto in_range_bits = [&](const uint8_t* from) {
      const __m128i* e = reinterpret_cast<const __m128i*>(from);
      const __m128i ys = _mm_packus_epi16(
          _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(e), low_bytes), _mm_and_si128(_mm_loadu_si128(e + 1), low_bytes)),
          _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(e + 2), low_bytes),
                          _mm_and_si128(_mm_loadu_si128(e + 3), low_bytes)));
      const __m128i row_of = _mm_sub_epi8(lines, ys);
      const __m128i in_range = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(ys, lines), ys),
                                             _mm_cmpeq_epi8(_mm_min_epu8(row_of, below), row_of));
      return static_cast<uint32_t>(_mm_movemask_epi8(in_range));
    };
    while (k < room && k + 16 <= entries) {
      uint32_t stops = in_range_bits(p.oam + a + 4 * k);
      if (room - k < 16) stops |= 1u << (room - k);
      if (stops) {
        k += static_cast<uint32_t>(std::countr_zero(stops));
        break;
      }
      k += 16;
    }
    if (k < room && k + 16 > entries) {
      // Fewer than sixteen entries left: the last sixteen of the OAM, less
      // those already passed.
      const uint32_t first_entry = a / 4 + k;
      uint32_t stops = in_range_bits(p.oam + 192) >> (first_entry - 48);
      if (room < entries) stops |= 1u << (room - k);
      k = stops ? k + static_cast<uint32_t>(std::countr_zero(stops)) : entries;
    }
#endif
    while (k < room && static_cast<uint16_t>(line - p.oam[a + 4 * k]) >= height) ++k;
    if (k > 0) {
      y = b = *slot = p.oam[a + 4 * (k - 1)];
      row = static_cast<uint16_t>(line - y);
      wrapped = a + 4 * k == 256;  // past the last entry the address wraps to 0
      a = static_cast<uint8_t>(a + 4 * k);
      d += 2 * k;
    }
  }
  while (d < last) {
    if (wrapped) {
      // Every entry seen: the remaining pairs only step the address to the
      // next entry, the last one's first byte left in the latch.
      const uint32_t pairs = (last - d + 1) / 2;
      const uint8_t step = static_cast<uint8_t>((a + 4) & 0xFC);
      y = p.oam[pairs == 1 ? a : static_cast<uint8_t>(step + 4 * (pairs - 2))];
      a = static_cast<uint8_t>(step + 4 * (pairs - 1));
      b = *slot;
      d += 2 * pairs;
      break;
    }
    const uint8_t first_byte = p.oam[a];
    const uint16_t r = static_cast<uint16_t>(line - first_byte);
    if (!nine && r < height) break;
    row = r;
    if (!full) *slot = first_byte;
    b = *slot;
    // Once the secondary OAM is full, the overflow search's bug: entry and
    // byte index both step (the byte without carry).
    const uint8_t next = static_cast<uint8_t>(!nine && full ? ((a & 3) == 3 ? a + 1 : a + 5) : (a + 4) & 0xFC);
    if (next < a && next <= 3) wrapped = true;
    a = next;
    y = first_byte;
    d += 2;
  }
  if (d != from) {
    p.oam_addr = a;
    p.eval_wrapped = wrapped;
    p.sprite_row = row;
    p.oam_latch = y;
    p.oam_buffer_in = b;
    p.oam_buffer = b;
    p.overflow_late = p.overflow;  // the pass leaves the overflow flag alone
  }
  return d;
}

// Clear dot pairs from odd dot d (3..61) on, while whole pairs fit up to
// `last` and end by dot 62: each stores the $FF its odd dot read into the
// secondary OAM and steps its address. Returns the dot after the run.
inline uint32_t ppu_clear_pairs(CycPpu& p, uint32_t d, uint32_t last) {
  const uint32_t end = last < 62 ? last : 62;
  if (d + 1 > end) return d;
  const uint32_t pairs = (end - d + 1) / 2;
  d += 2 * pairs;
  // Stores from the address on; once it runs past the last row the
  // secondary OAM is full and the address stays at 0.
  const uint32_t to_end = 32u - p.oam2_addr;
  if (p.oam2_full) {
    p.oam2[p.oam2_addr] = 0xFF;
  } else if (pairs < to_end) {
    std::memset(p.oam2 + p.oam2_addr, 0xFF, pairs);
    p.oam2_addr = static_cast<uint8_t>(p.oam2_addr + pairs);
  } else {
    std::memset(p.oam2 + p.oam2_addr, 0xFF, to_end);
    if (pairs > to_end) p.oam2[0] = 0xFF;
    p.oam2_addr = 0;
    p.oam2_full = 1;
  }
  p.oam_latch = 0xFF;
  p.oam_buffer_in = 0xFF;
  p.oam_buffer = 0xFF;
  p.overflow_late = p.overflow;
  return d;
}

// Pass (a), the sprite unit over dots first+1..first+n: secondary-OAM clear,
// evaluation, the OAM latches and the reset countdown. Nothing in it reads the
// background side or the output, nor the other way round.
void ppu_steady_sprite_pass(uint16_t first, uint32_t n) {
  CycPpu& p = cyc_ppu;
  const uint32_t last = first + n;
  uint32_t d = first + 1u;
  while (d <= last) {
    if (d & 1) {
      // Pairs stop before dot 255, which arms the secondary-OAM reset again.
      const uint32_t after = d > 66 ? (p.eval_tick == 0 ? ppu_eval_pass_entries(p, d, last < 254 ? last : 254) : d)
                                    : (d >= 3 ? ppu_clear_pairs(p, d, last) : d);
      if (after != d) {
        d = after;
        continue;
      }
    }
    p.overflow_late = p.overflow;
    p.dot = static_cast<uint16_t>(d);
    ppu_steady_sprite_dot(p, d);
    ppu_oam2_reset_countdown_second();
    p.oam_buffer = p.oam_buffer_in;
    ++d;
  }
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Sixteen colours a step, each half of the palette one byte shuffle.
[[gnu::target("ssse3")]] void ppu_palette_colours_shuffle(const uint8_t* palette, const uint8_t* index,
                                                          uint8_t* colour, uint32_t n) {
  const __m128i six_bits = _mm_set1_epi8(0x3F);
  const __m128i low = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(palette)), six_bits);
  const __m128i high = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(palette + 16)), six_bits);
  const __m128i fifteen = _mm_set1_epi8(15);
  for (uint32_t i = 0; i < n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + i));
    const __m128i upper = _mm_cmpgt_epi8(x, fifteen);
    const __m128i c = _mm_or_si128(_mm_andnot_si128(upper, _mm_shuffle_epi8(low, x)),
                                   _mm_and_si128(upper, _mm_shuffle_epi8(high, x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + i), c);
  }
}

// Whole tiles' pattern bytes and palette groups as pixel bytes (the group
// above the two-bit value, leftmost pixel first), two tiles a step: each
// tile's bytes spread over eight lanes, each lane testing its own bit. Reads
// sixteen entries of each array a step (32 in all), writes 8 * count bytes
// rounded up to 16.
[[gnu::target("ssse3")]] void ppu_tile_pixel_bytes_shuffle(const uint8_t* lo, const uint8_t* hi, const uint8_t* attr,
                                                           uint32_t count, uint8_t* out) {
  const __m128i bits = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i one = _mm_set1_epi8(1), two = _mm_set1_epi8(2), pair_step = _mm_set1_epi8(2);
  for (uint32_t base = 0; base < count; base += 16) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + base));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + base));
    const __m128i a = _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(attr + base)), 2);  // groups 0-3
    __m128i pick = _mm_set_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const uint32_t end = std::min(count, base + 16);
    for (uint32_t k = base; k < end; k += 2, pick = _mm_add_epi8(pick, pair_step)) {
      const __m128i lb = _mm_and_si128(_mm_shuffle_epi8(l, pick), bits);
      const __m128i hb = _mm_and_si128(_mm_shuffle_epi8(h, pick), bits);
      const __m128i t = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(lb, bits), one),
                                                  _mm_and_si128(_mm_cmpeq_epi8(hb, bits), two)),
                                     _mm_shuffle_epi8(a, pick));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), t);
    }
  }
}

const bool ppu_has_byte_shuffle = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();

}  // namespace
#endif

namespace {

// The fetched tiles' pixel bytes, tile k at out + 8k (see ppu_tile_pixel_bytes_shuffle).
inline void ppu_tile_pixel_bytes(const uint8_t* lo, const uint8_t* hi, const uint8_t* attr, uint32_t count,
                                 uint8_t* out) {
#if defined(__x86_64__) || defined(__i386__)
  if (ppu_has_byte_shuffle) {
    ppu_tile_pixel_bytes_shuffle(lo, hi, attr, count, out);
    return;
  }
#endif
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t t = kPlaneBytes[lo[k]] | (kPlaneBytes[hi[k]] << 1) | (attr[k] * 4 * kSlotOnes);
    std::memcpy(out + 8 * k, &t, 8);
  }
}

// Pass (b), the background over dots first+1..first+n: the fetches (a whole
// tile at once where the span holds all of it), the pixels from the shifters,
// composed with the sprite codes into palette colours (colour[i] for dot
// first+1+i, and the background-only colour for the capture), the opacity map,
// and the dot of a sprite-0 hit (n if none); `sprites` tells whether any
// sprite pixel was met (if not, both colour runs are the same).
uint32_t ppu_steady_background_pass(uint16_t first, uint32_t n, const uint8_t* codes, uint8_t* index_out,
                                    uint8_t* bg_index_out, bool& sprites) {
  CycPpu& p = cyc_ppu;
  uint8_t attr[8];  // a copy the byte stores below cannot touch
  std::memcpy(attr, p.spr_attr, sizeof attr);
  const bool show_bg = p.show_bg != 0;
  const bool show_bg8 = show_bg && p.show_bg8;  // the left column's background (x 0..7)
  bool s0_armed = p.can_s0hit && p.cur_has_s0 && show_bg;
  const uint32_t s0_end = 255u - first;  // no hit at x = 255 (dot 256)
  uint32_t hit = n;
  uint8_t* opaque = cyc_ppu_bg_opaque + p.scanline * 256u + first;
  const auto compose = [&](uint32_t i, uint32_t pix, uint32_t group) {
    const uint8_t bg_index = pix ? static_cast<uint8_t>((group << 2) | pix) : 0;
    uint8_t index = bg_index;
    const uint8_t code = codes[i];
    if (code) {
      sprites = true;
      const uint32_t slot = code >> 2;
      if (slot == 0 && pix && s0_armed && i < s0_end) {
        hit = i;
        s0_armed = false;
      }
      if (!(pix && (attr[slot] & 0x20))) index = static_cast<uint8_t>(0x10 | ((attr[slot] & 3) << 2) | (code & 3));
    }
    index_out[i] = index;
    bg_index_out[i] = bg_index;
    opaque[i] = pix != 0;
  };
  uint32_t i = 0;
  while (i < n) {
    const uint16_t d = static_cast<uint16_t>(first + 1 + i);
    if (((d - 1) & 7) == 0 && n - i >= 8) {
      // Whole tiles: their fetches first, then each tile's pixels from the
      // shifters as the tile before left them. The two tiles in the shifters
      // and the fetched ones make one stream of pixels (a byte each: palette
      // group above the pixel value); tile k reads the fine-X tap's eight
      // bytes from 8k + fine X on. The shifters' attribute bits go in as they
      // are, the latch's and the fetched tiles' fill in whole.
      const uint32_t count = (n - i) / 8;
      uint8_t tile_lo[32], tile_hi[32], tile_attr[32];
      uint8_t stream[8 * 34];
      const uint32_t bl = p.bg_lo, bh = p.bg_hi, al = p.attr_lo, ah = p.attr_hi, latch = p.attr_latch;
      const uint64_t older = kPlaneBytes[bl >> 8] | (kPlaneBytes[bh >> 8] << 1) | (kPlaneBytes[al & 0xFF] << 2) |
                             (kPlaneBytes[ah & 0xFF] << 3);
      const uint64_t newer = kPlaneBytes[bl & 0xFF] | (kPlaneBytes[bh & 0xFF] << 1) | ((latch & 3) * 4 * kSlotOnes);
      std::memcpy(stream, &older, 8);
      std::memcpy(stream + 8, &newer, 8);
      ppu_run_steady_tiles(d, count, tile_lo, tile_hi, tile_attr);
      ppu_tile_pixel_bytes(tile_lo, tile_hi, tile_attr, count, stream + 16);
      const uint8_t* tap = stream + p.fine_x;
      // A hidden background (the left column's for the tile at dot 1) shows no pixel.
      uint64_t keep = (d > 8 ? show_bg : show_bg8) ? ~0ull : 0;
      uint32_t k = 0;
#if defined(__SSE2__)
      // Two tiles a step; where they meet no sprite pixel the background's
      // colours are the picture's.
      const __m128i zero = _mm_setzero_si128(), three = _mm_set1_epi8(3), ones = _mm_set1_epi8(1);
      const int64_t shown = show_bg ? -1 : 0;
      for (; k + 2 <= count; k += 2, i += 16, tap += 16) {
        const __m128i px = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tap)),
                                         _mm_set_epi64x(shown, static_cast<int64_t>(keep)));
        keep = static_cast<uint64_t>(shown);
        const __m128i tile_codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(tile_codes, zero)) != 0xFFFF) {
          uint8_t b[16];
          _mm_storeu_si128(reinterpret_cast<__m128i*>(b), px);
          for (uint32_t j = 0; j < 16; ++j) compose(i + j, b[j] & 3, b[j] >> 2);
          continue;
        }
        const __m128i clear = _mm_cmpeq_epi8(_mm_and_si128(px, three), zero);
        const __m128i index = _mm_andnot_si128(clear, px);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index_out + i), index);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bg_index_out + i), index);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(opaque + i), _mm_andnot_si128(clear, ones));
      }
#endif
      for (; k < count; ++k, i += 8, tap += 8) {
        uint64_t px;
        std::memcpy(&px, tap, 8);
        px &= keep;
        keep = show_bg ? ~0ull : 0;
        uint64_t tile_codes;
        std::memcpy(&tile_codes, codes + i, 8);
        if (tile_codes == 0) {  // no sprite pixel: the background's colour is the picture's
          const uint64_t opaque_bytes = (px | (px >> 1)) & kSlotOnes;
          const uint64_t index = px & (opaque_bytes * 0xFF);
          std::memcpy(index_out + i, &index, 8);
          std::memcpy(bg_index_out + i, &index, 8);
          std::memcpy(opaque + i, &opaque_bytes, 8);
        } else {
          for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t b = (px >> (8 * j)) & 0xFF;
            compose(i + j, b & 3, b >> 2);
          }
        }
      }
      continue;
    }
    p.dot = d;
    p.rd = (d - 1) & 1;
    ppu_fetch_background_steady();
    uint8_t pix = 0, group = 0;
    if (d > 8 ? show_bg : show_bg8) pix = ppu_bg_pixel(p, &group);
    compose(i, pix, group);
    ppu_shift_background();
    if (p.commit) ppu_commit_fetch();
    ++i;
  }
  return hit;
}

}  // namespace


void ppu_palette_colours(const uint8_t* palette, const uint8_t* index, uint8_t* colour, uint32_t n) {
#if defined(__x86_64__) || defined(__i386__)
  if (ppu_has_byte_shuffle) {
    ppu_palette_colours_shuffle(palette, index, colour, n);
    return;
  }
#endif
  for (uint32_t i = 0; i < n; ++i) colour[i] = palette[index[i]] & 0x3F;
}

// The batched steady dots as independent passes: the sprite unit, the
// background with the composed colours, the output rows through the colour
// pipeline (and the capture's), the open-bus decay clock, then the latches
// each second half moves, left as the last dot leaves them.
bool ppu_steady_passes_possible() {
  const CycPpu& p = cyc_ppu;
  return !cyc_zapper.port && p.fine_x <= 7 && !(p.palc_disabled | p.palc_v_left) &&
         !(p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending) && !p.eval_odd_corrupt;
}

void ppu_run_steady_pairs(uint32_t n, const uint8_t* codes) {
  CycPpu& p = cyc_ppu;
  if (n < 2 || !ppu_steady_passes_possible()) {
    ppu_run_steady_pairs_per_dot(n, codes);
    return;
  }
  const uint16_t first = p.dot;
  const uint16_t last = static_cast<uint16_t>(first + n);
  if (first == 0) ppu_write_line_record(p.show_bg, p.show_spr);
  ppu_steady_sprite_pass(first, n);

  // The palette indices of the span's pixels, then their colours behind the
  // colour pipelines' three from before the span (room for the lookup's
  // 16-byte steps past the end).
  uint8_t index[256 + 16], bg_index[256 + 16];
  bool sprites = false;
  const uint32_t hit = ppu_steady_background_pass(first, n, codes, index, bg_index, sprites);
  if (hit < n) p.can_s0hit = 0;
  std::memset(index + n, 0, 16);
  std::memset(bg_index + n, 0, 16);
  uint8_t colour[3 + 256 + 16], bg_colour[3 + 256 + 16];
  colour[0] = p.color[2];
  colour[1] = p.color[1];
  colour[2] = p.color[0];
  const uint8_t* stage = cyc_bg_capture.stage;
  bg_colour[0] = stage[2];
  bg_colour[1] = stage[1];
  bg_colour[2] = stage[0];
  ppu_palette_colours(p.palette, index, colour + 3, n);
  if (cyc_bg_capture.active) {
    if (sprites) ppu_palette_colours(p.palette, bg_index, bg_colour + 3, n);
    else std::memcpy(bg_colour + 3, colour + 3, n);
  }

  // Dot d outputs at x = d - 4 the colour composed three dots before (none
  // before dot 4).
  const uint32_t skip = first < 3 ? 3u - first : 0;
  const uint32_t at = p.scanline * 256u + first + skip - 3u;
  const uint8_t e = ppu_output_emphasis();
  const uint8_t mask = p.greyscale ? 0x30 : 0xFF;
  uint16_t* const out = cyc_ppu_picture + at;
  const uint16_t emphasis = static_cast<uint16_t>(e << 6);
  if (n > skip) cyc_picture_values(out, colour + skip, n - skip, mask, emphasis);
  for (int k = 0; k < 4; ++k) p.color[k] = colour[n + 2 - k];
  if (cyc_bg_capture.active) {
    if (n > skip) cyc_background_record_row(at, bg_colour + skip, n - skip, e, p.greyscale != 0);
    for (int k = 0; k < 4; ++k) cyc_bg_capture.stage[k] = bg_colour[n + 2 - k];
  }

  ppu_io_decay_run(n);

  // The sprite-0 pipeline through n second halves, a hit entering it in the
  // first half of dot `hit`; once it rests, the remaining halves change nothing.
  for (uint32_t k = 0; k < n;) {
    if (k == hit) p.s0hit_pending1 = 1;
    if (!(p.s0hit_pending1 | p.s0hit_pending2) && p.s0hit_late == p.s0hit) {
      if (hit < n && k < hit) {
        k = hit;
        continue;
      }
      break;
    }
    ppu_s0hit_latch_step();
    ++k;
  }
  ppu_finish_vset_latches();
  ppu_finish_vset_latches();  // a second one settles what the first moved in
  p.dot = last;
  p.rd = (last - 1) & 1;
  p.ale = 0;
  p.wr = 0;
}

// The pre-render line fetches as a visible line but composes no pixel: its
// sprite unit steps dot by dot (its clear and evaluation differ from a visible
// line's), the background runs its fetches and shifters, and the output
// pipelines only shift, so three dots fill them with their newest colour.
void ppu_run_prerender_pairs(uint32_t n) {
  CycPpu& p = cyc_ppu;
  const uint16_t first = p.dot;
  const uint16_t last = static_cast<uint16_t>(first + n);
  for (uint32_t d = first + 1u; d <= last; ++d) {
    p.overflow_late = p.overflow;
    p.dot = static_cast<uint16_t>(d);
    p.oam_latch = p.oam_buffer;
    ppu_oam2_reset_countdown_first();
    ppu_sprite_step();
    if (d == 63) p.oam2_reset = 3;
    ppu_oam2_reset_countdown_second();
    p.oam_buffer = p.oam_buffer_in;
  }
  uint32_t i = 0;
  while (i < n) {
    const uint16_t d = static_cast<uint16_t>(first + 1 + i);
    if (((d - 1) & 7) == 0 && n - i >= 8) {
      uint8_t lo[32], hi[32], attr[32];
      const uint32_t count = (n - i) / 8;
      ppu_run_steady_tiles(d, count, lo, hi, attr);
      i += 8 * count;
      continue;
    }
    p.dot = d;
    p.rd = (d - 1) & 1;
    ppu_fetch_background_steady();
    ppu_shift_background();
    if (p.commit) ppu_commit_fetch();
    ++i;
  }
  uint8_t codes[256];
  ppu_prepare_sprite_codes(n, codes);  // the sprite shifters, as n shifts leave them
  for (uint32_t k = 0; k < n && k < 3; ++k) {
    ppu_output_shift();
    if (cyc_bg_capture.active) cyc_background_capture_shift();
    ppu_finish_latches();
  }
  if (cyc_zapper.port) cyc_zapper.ppu_dots += n;
  ppu_io_decay_run(n);
  p.vset_latch1 = 1;
  p.dot = last;
  p.rd = (last - 1) & 1;
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.copy_v = 0;
  p.ale = 0;
  p.wr = 0;
}

// ---- short steady runs -------------------------------------------------------
//
// The CPU cycles that are not batched (a register nearby, or a budget refused)
// and short batches still mostly step steady rendering. Where the board's bus
// watch cannot act (ppu_bus_watch_quiet_steady), no board latch wants each dot
// and no light gun senses the pixels, their halves touch nothing outside the
// picture unit, its output and capture, so they run here in one go with every
// step inline.

namespace {

// The sprite codes of the next `dots` dots, as ppu_prepare_sprite_codes leaves
// them; the common case of no pattern bits left only runs the x counters down.
inline void ppu_short_run_sprite_codes(CycPpu& p, uint32_t dots, uint8_t* codes) {
  const uint64_t lo = ppu_slot_word(p.spr_lo), hi = ppu_slot_word(p.spr_hi);
  if ((lo | hi) != 0) {
    ppu_prepare_sprite_codes(dots, codes);
    return;
  }
  std::memset(codes, 0, dots);
  uint64_t x = ppu_slot_word(p.spr_x);
  if (x == 0) return;
  for (uint32_t k = 0; k < dots && x; ++k) x -= (ppu_zero_slots(x) >> 7) ^ kSlotOnes;
  ppu_store_slot_word(p.spr_x, x);
}

// A steady first half (dot 8..252 entered before) with its sprite pixel given,
// up to its output (picture and capture) at x.
inline void ppu_quiet_steady_first_half(CycPpu& p, uint8_t code, bool capture, uint16_t* out, uint16_t emphasis,
                                        uint8_t mask) {
  p.overflow_late = p.overflow;
  p.rd = p.dot & 1;
  const uint16_t d = ++p.dot;
  p.ale = p.rd ^ 1;
  ppu_steady_sprite_dot(p, d);
  ppu_output_shift();
  if (capture) cyc_background_capture_shift();
  ppu_fetch_background_t<true>();
  ppu_compose_code(p, code);
  *out = static_cast<uint16_t>((p.color[3] & mask) | emphasis);
  if (capture) cyc_background_record_pixel(static_cast<uint32_t>(out - cyc_ppu_picture), emphasis >> 6, mask != 0xFF);
  ppu_io_decay_tick();
}

inline void ppu_quiet_steady_second_half() {
  ppu_shift_background();
  ppu_finish_dot_after_shift();
}

}  // namespace

void ppu_run_quiet_steady_halves(uint32_t lead_finish, uint32_t whole, uint32_t trail_step) {
  CycPpu& p = cyc_ppu;
  const uint32_t dots = whole + trail_step;
  uint8_t codes[kPpuQuietSteadyDots];
  ppu_short_run_sprite_codes(p, dots, codes);
  const bool capture = cyc_bg_capture.active != 0;
  uint16_t* const row = cyc_ppu_picture + p.scanline * 256u + (p.dot - 3u);  // x of the next first half
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.copy_v = 0;
  if (lead_finish) ppu_quiet_steady_second_half();
  const uint16_t emphasis = static_cast<uint16_t>(ppu_output_emphasis() << 6);
  const uint8_t mask = p.greyscale ? 0x30 : 0xFF;
  for (uint32_t i = 0; i < dots; ++i) {
    ppu_quiet_steady_first_half(p, codes[i], capture, row + i, emphasis, mask);
    if (i < whole) ppu_quiet_steady_second_half();
  }
}

// The per-dot first halves of the fast stepping modes (picture_stepping.cpp),
// with the sprite and pixel steps they are made of inlined into them.

// First half of a steady dot (visible line, dot 8..252 before the step).
[[gnu::flatten]] void ppu_steady_dot_first_half() {
  ppu_steady_dot_open();
  CycPpu& p = cyc_ppu;
  ppu_fetch_background_t<true>();
  ppu_compose_pixel();
  ppu_shift_sprites();
  ppu_output_pixel();
  ppu_io_decay_tick();
  ppu_bus_watch(p.vbus);
}

namespace {

// The middle of a settled rendering line's first half at dot d (latches, the
// read phase and the sprite unit's step), shared by the visible lines and the
// pre-render line.
inline void ppu_settled_half_open(CycPpu& p, uint16_t d) {
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.rd = (d & 1) ^ 1;
  if (ppu_latch_update_due()) cyc_board_chr_latch_update(p.rd);
  p.ale = d & 1;
  p.oam_latch = p.oam_buffer;
  p.copy_v = 0;
  ppu_oam2_reset_countdown_first();
  ppu_sprite_step();
}

}  // namespace

// First half of a settled pre-render line's middle dot (dot 8..252 before the
// step): the settled line's half without its pixel, since the line fetches as a
// visible one but puts out nothing; its flag clears and scroll copies lie
// outside these dots.
[[gnu::flatten]] void ppu_prerender_steady_first_half() {
  CycPpu& p = cyc_ppu;
  ppu_advance_counters();
  p.vset_latch1 = 1;
  p.overflow_late = p.overflow;
  const uint16_t d = p.dot;
  ppu_settled_half_open(p, d);
  if (d == 63) p.oam2_reset = 3;
  ppu_output_shift();
  if (cyc_bg_capture.active) cyc_background_capture_shift();
  ppu_fetch_background_t<true>();
  ppu_shift_sprites();
  ppu_io_decay_tick();
  ppu_bus_watch(p.vbus);
}

// First half of a settled visible line at any dot: the exact half with every
// branch the settled state rules out removed (no delayed register effects, no
// $2007 pipeline, no vertical-blank or status work, no skipped dot).
[[gnu::flatten]] void ppu_settled_line_first_half() {
  CycPpu& p = cyc_ppu;
  if (p.dot == 256) ppu_increment_fine_y();
  else if (p.dot == 257) p.v = static_cast<uint16_t>((p.v & 0x7BE0) | (p.t & 0x041F));
  ppu_advance_counters();
  p.vset_latch1 = 1;
  p.overflow_late = p.overflow;
  const uint16_t d = p.dot;
  if (d == 1) ppu_write_line_record(p.show_bg, p.show_spr);
  ppu_settled_half_open(p, d);
  if (d == 63 || d == 255 || d == 339) p.oam2_reset = 3;
  ppu_output_shift();
  if (cyc_bg_capture.active) cyc_background_capture_shift();
  // A settled line's tile fetches read only on read dots and latch the address
  // only after address dots: the steady form of the fetch serves them.
  if (d >= 1 && d <= 256) {
    ppu_fetch_background_t<true>();
    ppu_compose_pixel();
    ppu_shift_sprites();
  } else if (d >= 321 && d <= 336) {
    ppu_fetch_background_t<true>();
  } else if (d == 0 || d >= 337) {
    ppu_fetch_edge_dots_visible();
  }
  ppu_output_pixel();
  ppu_io_decay_tick();
  ppu_bus_watch(p.vbus);
}
