// Idle spans: runs of dots with rendering off and nothing in flight, done in
// bulk for batched CPU cycles. Most of AccuracyCoin's frame is such dots on the
// visible lines, where the picture shows one colour (the backdrop, or the
// palette entry v points at) and the sprite unit only walks its counters.
//
// A span may cross line ends from the pre-render line (past its dot-1 clears)
// through the post-render line, stopping before the start of vertical blank;
// or, on NTSC, from vertical blank once its flag is up to the pre-render
// line's dot 0, before the flags clear. It stops before a mid-frame callback
// line and before anything that can reach the CPU or a board unasked. It leaves exactly the state the idle halves
// (ppu_step_dot_idle / ppu_finish_dot_idle) leave, dot by dot.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/background_capture.h"
#include "core/fast/picture.h"
#include "core/ppu_step.h"

uint64_t cyc_ppu_idle_spans[2];

namespace {

// Dot positions as one count over a line index: the pre-render line is -1
// before the visible lines and its own number after vertical blank.
constexpr int32_t kLineDots = 341;
inline int32_t ppu_idle_pos(int32_t line_index, int32_t dot) { return (line_index + 1) * kLineDots + dot; }

// Where a span may start (the dot entered last) and the last dot it may enter;
// false when no span may run from here.
bool ppu_idle_span_room(int32_t* start, int32_t* limit) {
  const CycPpu& p = cyc_ppu;
  const uint16_t line = p.scanline, pre = ppu_prerender_line();
  // The frame's two stretches: the pre-render line once its dot-1 clears are
  // done, up to the post-render line; NTSC vertical blank once its flag is up
  // (dot 1 of line 241), up to the pre-render line's dot 0.
  int32_t li, last_line, last_dot;
  if (line <= 240 || (line == pre && p.dot >= 1)) {
    li = line == pre ? -1 : line;
    last_line = 240;
    last_dot = kLineDots - 1;
  } else if (!ppu_is_pal() && line < pre && (line > 241 || p.dot >= 2)) {
    li = line;
    last_line = pre;
    last_dot = 0;
  } else {
    return false;
  }
  if (!ppu_idle_possible(p)) return false;
  // Nothing from the register pipeline, the vertical-blank latches, the $2002
  // race, the secondary-OAM reset or the sprite-0 pipeline in flight.
  if (!ppu_io_idle || !p.vset_latch1 || (p.read2002 | p.vset | p.vblank_pending | p.oam2_reset | p.s0hit_pending1 |
                                         p.s0hit_pending2))
    return false;
  // Boards that look at every dot, and the Zapper, which senses each pixel.
  if (ppu_latch_update_due() || cyc_zapper.port) return false;
  // The address on the picture bus is v all along: a board watch must ignore it.
  if (cyc_cart.watch_ppu_bus && !cyc_board_watch_ignores(p.v)) return false;
  // Extra post-render lines repeat line 240: stop before it then.
  const bool extra = cyc_extra.scanlines != 0 || cyc_extra.active;
  if (extra && line == 240) return false;
  if (extra && last_line == 240) last_line = 239;
  int32_t last = ppu_idle_pos(last_line, last_dot);
  // A mid-frame callback fires on entering its line: stop at the end of the line before.
  const int32_t c = cyc_run.callback_line;
  if (c > li && c <= last_line) last = std::min(last, ppu_idle_pos(c, 0) - 1);
  *start = ppu_idle_pos(li, p.dot);
  *limit = last;
  return *start < last;
}

}  // namespace

uint64_t ppu_idle_batch_budget() {
  int32_t start, limit;
  if (!ppu_idle_span_room(&start, &limit)) return 0;
  return static_cast<uint64_t>((limit - start) / 3);
}

bool ppu_run_idle_span(uint32_t n) {
  int32_t start, limit;
  if (n == 0 || !ppu_idle_span_room(&start, &limit) || 3 * static_cast<int64_t>(n) > limit - start) return false;
  CycPpu& p = cyc_ppu;
  const int32_t end = start + static_cast<int32_t>(3 * n);
  const uint16_t pre = ppu_prerender_line();
  const bool capture = cyc_bg_capture.active != 0;

  // The colour each dot composes, and the one in front of the span's first.
  const uint8_t colour = p.palette[ppu_index_from_v(p.v)] & 0x3F;
  const uint8_t col0[3] = {p.color[0], p.color[1], p.color[2]};
  const uint8_t stg0[3] = {cyc_bg_capture.stage[0], cyc_bg_capture.stage[1], cyc_bg_capture.stage[2]};
  const int32_t li0 = start / kLineDots - 1, d0 = start % kLineDots;
  int32_t first_compose = INT32_MAX;  // the span's first dot composing a pixel (visible line, dots 1..256)
  if (li0 >= 0 && li0 < 240 && d0 < 256) first_compose = start + 1;
  else if (li0 < 239) first_compose = ppu_idle_pos(li0 + 1, 1);
  // Stage 0 of a pipeline after the first half at position x (x >= start - 2).
  const auto stage_at = [&](int32_t x, const uint8_t* before) -> uint8_t {
    if (x >= first_compose) return colour;
    return x >= start ? before[0] : before[start - x];
  };

  const uint8_t e = ppu_output_emphasis();
  const uint8_t grey_mask = p.greyscale ? 0x30 : 0xFF;
  const uint16_t emph = static_cast<uint16_t>(e << 6);
  for (int32_t x = start + 1; x <= end;) {
    const int32_t li = x / kLineDots - 1;
    const int32_t a = x % kLineDots;
    const int32_t y = std::min(end, ppu_idle_pos(li, kLineDots - 1));
    const int32_t b = a + (y - x);
    const uint16_t line = li < 0 ? pre : static_cast<uint16_t>(li);
    const int32_t base = x - a;  // position of the line's dot 0
    if (li >= 0 && li < 240) {
      p.scanline = line;
      if (a <= 1 && b >= 1) ppu_write_line_record(0, 0);
      const int32_t ca = std::max(a, 1), cb = std::min(b, 256);
      if (ca <= cb) std::memset(&cyc_ppu_bg_opaque[line * 256u + (ca - 1)], 0, static_cast<size_t>(cb - ca + 1));
      // Dots 4..259 put out the colour composed three dots before.
      // Past the span's first three composed dots it is the span's colour.
      const int32_t oa = std::max(a, 4), ob = std::min(b, 259);
      const int32_t steady = std::max(oa, static_cast<int32_t>(std::min<int64_t>(ob + 1, int64_t{first_compose} - base + 3)));
      const uint16_t value = static_cast<uint16_t>((colour & grey_mask) | emph);
      uint16_t* out = &cyc_ppu_picture[line * 256u];
      for (int32_t d = oa; d < steady; ++d) out[d - 4] = static_cast<uint16_t>((stage_at(base + d - 3, col0) & grey_mask) | emph);
      if (steady <= ob) std::fill(out + (steady - 4), out + (ob - 3), value);
      if (capture) {
        uint16_t* bg = &cyc_bg_capture.picture[line * 256u];
        for (int32_t d = oa; d < steady; ++d) bg[d - 4] = static_cast<uint16_t>((stage_at(base + d - 3, stg0) & grey_mask) | emph);
        if (steady <= ob) std::fill(bg + (steady - 4), bg + (ob - 3), value);
        if (line == 239 && ob == 259) cyc_bg_capture.complete = 1;
      }
    }
    if (li < 240 || line == pre) {  // the sprite unit of a rendering line with rendering off
      const int32_t sa = std::max(a, 1), sb = std::min(b, 256);
      if (sa <= sb) {  // the x counters run down, the patterns stay
        const uint32_t k = static_cast<uint32_t>(sb - sa + 1);
        for (uint8_t& sx : p.spr_x) sx = static_cast<uint8_t>(sx > k ? sx - k : 0);
      }
      if (b >= 257) {
        p.oam_buffer_in = p.oam[p.oam_addr];
        if (a <= 320) p.cur_has_s0 = p.next_has_s0;
      }
      if (a <= 339 && b >= 339) std::memset(p.spr_x, 0, sizeof p.spr_x);
    }
    x = y + 1;
  }

  // Counters, and the latches every idle half leaves the same; the last dot of
  // the line before the pre-render line flips the frame's parity.
  const int32_t li_end = end / kLineDots - 1;
  if (li_end != li0) {
    cyc_extra.line = 0;
    cyc_extra.active = 0;
  }
  const int32_t flip = ppu_idle_pos(pre - 1, kLineDots - 1);
  if (start < flip && flip <= end) p.odd_frame ^= 1;
  p.scanline = li_end < 0 ? pre : static_cast<uint16_t>(li_end);
  p.dot = static_cast<uint16_t>(end % kLineDots);
  p.overflow_late = p.overflow;
  p.blnk_latch = 1;
  p.pal_enable = (p.v & 0x3F00) == 0x3F00;
  p.rd = 0;
  p.ale = 0;
  p.wr = 0;
  p.oam_latch = p.oam_buffer;
  p.copy_v = 0;
  p.render_count = 0;
  p.vbus = p.v;
  p.vset = 0;
  p.vset_latch2 = 0;
  p.s0hit_late = p.s0hit;
  for (int k = 0; k < 4; ++k) p.color[k] = stage_at(end - k, col0);
  if (capture)
    for (int k = 0; k < 4; ++k) cyc_bg_capture.stage[k] = stage_at(end - k, stg0);
  ppu_io_decay_run(3 * n);
  ppu_io_idle = 1;
  ppu_step_mode = 0;  // undecided: the next half decides again
  cyc_ppu_idle_spans[0] += 1;
  cyc_ppu_idle_spans[1] += 3 * n;
  return true;
}
