// Picture unit fast stepping: the stepping modes, the cheaper idle and steady
// halves, the whole-cycle steady call of the bus and the catch-up used by
// native-interval batching.
//
// Most dots of a frame are idle (rendering off, nothing in flight) or steady
// (rendering on, mid-line, nothing in flight). For those the halves below skip
// every branch the exact halves would find dead; they must leave exactly the
// record, picture, line records and opacity bytes the exact halves leave, which
// the equivalence tests check frame by frame with the paths forced off.
//
// Modes (ppu_step_mode): 0 undecided, 1 idle, 2 exact, 3 steady rendering,
// 4 quiet vertical blank, 5 settled visible line (the stretch steady rendering
// does not cover: dots 254-340 and 0-8, sprite fetches and the next line's
// first tiles). Every register access resets it to 0; the next half decides
// again. The exact halves end with the mode update.
#include <algorithm>
#include <cstring>

#include "cart/board_foresight.h"
#include "core/apu.h"
#include "core/background_capture.h"
#include "core/bus.h"
#include "core/bus_clock.h"
#include "core/cpu.h"
#include "core/fast/picture.h"
#include "core/fast/switch.h"
#include "core/ppu_step.h"

uint64_t cyc_ppu_sprite_output_spans[2];
uint64_t cyc_ppu_raster_output_tiles;
uint64_t cyc_ppu_fast_mode_entries;

namespace {

enum : uint8_t { MODE_UNDECIDED, MODE_IDLE, MODE_EXACT, MODE_STEADY, MODE_QUIET_VBLANK, MODE_LINE };

// Nothing from the register pipeline, $2001/$2005/$2006 delays, OAM or palette
// corruption, $2002 race or vertical-blank edge may be in flight.
inline bool ppu_nothing_pending(const CycPpu& p) {
  return ppu_io_idle && p.vset_latch1 &&
         !(p.skipped_dot | p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay | p.w2005_delay | p.w2006_delay |
           p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending | p.palc_disabled | p.palc_v_left | p.read2002 |
           p.vset | p.vblank_pending);
}

// Rendering on a visible line with every delayed effect settled. Nothing but a
// register access (which resets the mode) can unsettle it before the line ends.
inline bool ppu_line_settled(const CycPpu& p) {
  return p.scanline < 240 && ppu_enabled() && p.render_count == 5 && p.eval_bg == p.show_bg &&
         p.instant_bg == p.show_bg && p.eval_spr == p.show_spr && p.instant_spr == p.show_spr && ppu_nothing_pending(p);
}

// The pre-render line's middle dots (8..252 before the step) with rendering
// settled as on a visible line: it fetches as one, puts out no pixel.
inline bool ppu_prerender_steady(const CycPpu& p) {
  return p.scanline == ppu_prerender_line() && p.dot >= 8 && p.dot <= 252 && ppu_enabled() && p.render_count == 5 &&
         p.eval_bg == p.show_bg && p.instant_bg == p.show_bg && p.eval_spr == p.show_spr &&
         p.instant_spr == p.show_spr && ppu_nothing_pending(p);
}

// Rendering mid-line on a visible line, everything settled.
inline bool ppu_steady_possible(const CycPpu& p) { return p.dot >= 8 && p.dot <= 252 && ppu_line_settled(p); }

// A settled-line first half may enter any dot of a visible line; the step from
// the last visible line into the post-render line is left to the exact half.
inline bool ppu_line_half_allowed(const CycPpu& p) { return p.dot < 340 || p.scanline < 239; }

// The middle of an NTSC vertical-blank line with nothing in flight.
inline bool ppu_quiet_blank_state(const CycPpu& p);
inline bool ppu_quiet_vblank(const CycPpu& p) { return p.dot >= 8 && p.dot <= 336 && ppu_quiet_blank_state(p); }

// The quiet state itself, at any dot of an NTSC post-render or vertical-blank
// line (the dot range of ppu_quiet_vblank aside).
inline bool ppu_quiet_blank_state(const CycPpu& p) {
  if (ppu_is_pal() || p.scanline < 240 || p.scanline > 260) return false;
  const bool settled = ppu_enabled() ? (p.render_count == 5 && p.eval_bg == p.show_bg && p.eval_spr == p.show_spr)
                                     : (!p.eval_bg && !p.eval_spr);
  return settled && p.instant_bg == p.show_bg && p.instant_spr == p.show_spr && p.oam_buffer == p.oam_buffer_in &&
         ppu_nothing_pending(p) && !p.oam2_reset && !p.commit && !p.s0hit_pending1 && !p.s0hit_pending2 &&
         !p.vset_latch2 && !cyc_cart.pattern_pending;
}

// Dots a quiet run may enter from here, across line ends: to the end of the
// post-render line (the next dot raises the vertical-blank flag), or from
// vertical blank to the end of the line before the pre-render line; never
// into a mid-frame callback's line.
inline uint32_t ppu_quiet_blank_room(const CycPpu& p) {
  if (!ppu_quiet_blank_state(p)) return 0;
  const uint16_t last_line = p.scanline == 240 ? 240 : 260;
  uint32_t room = (last_line - p.scanline) * 341u + 340u - p.dot;
  const int32_t c = cyc_run.callback_line;
  if (c > p.scanline && c <= last_line) room = (c - p.scanline) * 341u - 1u - p.dot;
  return room;
}

inline uint8_t ppu_decide_mode() {
  if (!ppu_idle_possible(cyc_ppu)) return MODE_EXACT;
  ++cyc_ppu_fast_mode_entries;
  return MODE_IDLE;
}

// Mode update at the end of an exact half. It also runs with the fast paths
// forced off, where the mode it sets is never used and so is not counted.
inline void ppu_update_mode(bool first_half) {
  const CycPpu& p = cyc_ppu;
  if (ppu_quiet_vblank(p)) {
    ppu_step_mode = MODE_QUIET_VBLANK;
    cyc_ppu_fast_mode_entries += !cyc_fast_paths_off;
  } else if (ppu_enabled()) {
    if (ppu_steady_possible(p)) {
      ppu_step_mode = MODE_STEADY;
      cyc_ppu_fast_mode_entries += !cyc_fast_paths_off;
    } else if (ppu_line_settled(p)) {
      ppu_step_mode = MODE_LINE;
      cyc_ppu_fast_mode_entries += !cyc_fast_paths_off;
    } else if (first_half) {
      ppu_step_mode = MODE_EXACT;
    }
  } else {
    ppu_step_mode = MODE_UNDECIDED;
  }
}

// First half with rendering off and nothing in flight: no fetches, no scroll
// updates, no register pipeline; the sprite unit still walks OAM.
void ppu_step_dot_idle() {
  CycPpu& p = cyc_ppu;
  ppu_advance_counters();
  ppu_line_events();
  const uint16_t line = p.scanline;
  const bool visible = line < 240;
  const bool render_line = visible || line == ppu_prerender_line();
  if (visible && p.dot == 1) ppu_write_line_record(0, 0);
  p.blnk_latch = 1;
  p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  p.rd = 0;
  if (ppu_latch_update_due()) cyc_board_chr_latch_update(0);
  p.ale = 0;
  p.oam_latch = p.oam_buffer;
  p.copy_v = 0;
  ppu_oam2_reset_countdown_first();
  if (render_line) ppu_sprite_step();
  p.render_count = 0;
  p.vbus = p.v;
  ppu_output_shift();
  if (cyc_bg_capture.active) cyc_background_capture_shift();
  if (render_line) {
    if (p.dot >= 1 && p.dot <= 256) {
      if (visible) ppu_compose_pixel();
      ppu_shift_sprites();
    }
    if (visible) ppu_output_pixel();
  }
  ppu_io_decay_tick();
  ppu_bus_watch(p.vbus);
}

void ppu_finish_dot_idle() {
  CycPpu& p = cyc_ppu;
  ppu_oam2_reset_countdown_second();
  ppu_finish_latches();
  p.ale = 0;
  p.wr = 0;
  ppu_io_idle = 1;  // what the pipeline's second half computes at rest
}

// First half of a steady dot inside a batched span (visible line, dot 8..252
// before the step), its sprite pixel given by a code (the shifters were
// advanced for the whole span).
inline void ppu_step_dot_batched(uint8_t code) {
  ppu_steady_dot_open();
  CycPpu& p = cyc_ppu;
  ppu_fetch_background_steady();
  ppu_compose_pixel_code(code);
  ppu_output_pixel();
  ppu_io_decay_tick();
  ppu_bus_watch(p.vbus);
}

inline void ppu_step_dot_fast() { ppu_steady_dot_first_half(); }

inline void ppu_finish_dot_fast() { ppu_finish_dot_steady(); }

inline void ppu_step_dot_line() { ppu_settled_line_first_half(); }

// Its second half; on dots 9..253 it is the steady one.
inline void ppu_finish_dot_line() {
  const uint16_t d = cyc_ppu.dot;
  if ((d >= 1 && d <= 257) || (d >= 321 && d <= 336)) ppu_shift_background();
  ppu_finish_dot_after_shift();
}

// Halves of a quiet vertical-blank dot (NTSC lines 240..260, first halves from
// dots 8..336): no fetches, no sprite work, no pixels, nothing in flight.
inline void ppu_step_dot_quiet() {
  CycPpu& p = cyc_ppu;
  ppu_advance_counters();
  p.overflow_late = p.overflow;
  p.blnk_latch = 1;
  p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  p.rd = 0;
  if (cyc_cart.board == CYC_BOARD_MMC5) cyc_board_chr_latch_update(0);
  p.ale = 0;
  p.oam_latch = p.oam_buffer;
  p.copy_v = 0;
  if (!ppu_enabled()) {
    p.render_count = 0;
    p.vbus = p.v;
  }
  ppu_output_shift();
  if (cyc_bg_capture.active) cyc_background_capture_shift();
  ppu_io_decay_tick();
  ppu_bus_watch(p.vbus);
}

inline void ppu_finish_dot_quiet() {
  CycPpu& p = cyc_ppu;
  ppu_finish_latches();
  p.ale = 0;
  p.wr = 0;
}

inline void ppu_nmi_sample() { cyc_cpu_nmi_input(cyc_ppu_nmi_output()); }

// The master clock along a batched span. The bus moves it once per CPU
// cycle; a batch moves it on through the bracket (cyc_bus_advance_clock),
// chunk by chunk, and cycle by cycle where the board's watch stamps bus edges
// with it (cyc_board_watch_foreseen), so each edge gets the cycle the bus
// would have reached.
struct PpuSpanClock {
  uint32_t moved = 0;  // cycles of the span the clock has moved on
  void step() {
    cyc_bus_advance_clock(1);
    ++moved;
  }
  void reach(uint32_t k) {
    if (k <= moved) return;
    cyc_bus_advance_clock(k - moved);
    moved = k;
  }
};

// Runs `n` CPU cycles of halves in the master clock's order for the
// alignment: the first-half function S, the second half F. Where the board's
// watch stamps its edges, the clock steps at the place inside each cycle
// where the bus would have moved it; elsewhere the caller moves it after.
template <typename S, typename F>
inline void ppu_run_dots(uint32_t n, uint8_t align, PpuSpanClock& clock, S step, F finish) {
  const uint8_t a = align & 3;
  if (cyc_board_watch_foreseen()) {
    for (uint32_t c = 0; c < n; ++c) {
      switch (a) {
        case 0:  // F S F S F, +1, S
          finish(); step(); finish(); step(); finish();
          clock.step();
          step();
          break;
        case 1:  // F S F S F S, +1
          finish(); step(); finish(); step(); finish(); step();
          clock.step();
          break;
        case 2:  // S F S F S, +1, F
          step(); finish(); step(); finish(); step();
          clock.step();
          finish();
          break;
        default:  // S F S F S F, +1
          step(); finish(); step(); finish(); step(); finish();
          clock.step();
          break;
      }
    }
    return;
  }
  if (a < 2) {
    for (uint32_t k = 0; k < 3 * n; ++k) {
      finish();
      step();
    }
  } else {
    for (uint32_t k = 0; k < 3 * n; ++k) {
      step();
      finish();
    }
  }
}

// Three or more output shifts with no pixel composed leave the colour
// pipelines (the picture's and the capture's) full of their newest colour.
inline void ppu_fill_output_pipelines() {
  CycPpu& p = cyc_ppu;
  p.color[1] = p.color[2] = p.color[3] = p.color[0];
  if (cyc_bg_capture.active) {
    uint8_t* s = cyc_bg_capture.stage;
    s[1] = s[2] = s[3] = s[0];
  }
}

// Quiet vertical blank: 3n dots change only counters, latches that settle after
// one dot, the output pipeline and the open-bus decay clock.
// The run may cross line ends, within ppu_quiet_blank_room: a vertical-blank
// line's end moves only the counters (and the last one flips the frame's parity).
void ppu_run_quiet_vblank(uint32_t n) {
  CycPpu& p = cyc_ppu;
  const uint32_t dots = 3 * n;
  const uint32_t start = p.scanline * 341u + p.dot, end = start + dots;
  if (end / 341 != p.scanline) {
    cyc_extra.line = 0;
    cyc_extra.active = 0;
  }
  if (start < 260 * 341u + 340 && end >= 260 * 341u + 340) p.odd_frame ^= 1;
  p.scanline = static_cast<uint16_t>(end / 341);
  p.dot = static_cast<uint16_t>(end % 341);
  if (cyc_zapper.port) cyc_zapper.ppu_dots += dots;
  p.overflow_late = p.overflow;
  p.blnk_latch = 1;
  p.copy_v = 0;
  p.s0hit_late = p.s0hit;
  p.ale = 0;
  p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  p.rd = p.wr = 0;
  p.oam_latch = p.oam_buffer;
  if (!ppu_enabled()) {
    p.vbus = p.v;
    p.render_count = 0;
  } else {
    p.render_count = 5;
  }
  ppu_fill_output_pipelines();
  ppu_io_decay_run(dots);
}

// Steady background fetches the board's bus watch ignores: their nametable
// and attribute addresses, and their pattern addresses in the background table.
inline bool ppu_bus_watch_quiet_steady() {
  if (!cyc_cart.watch_ppu_bus) return true;
  return cyc_board_watch_ignores(0x2000) && cyc_board_watch_ignores(static_cast<uint16_t>(cyc_ppu.bg_table << 12));
}

// Steady halves that reach nothing outside the picture unit and its output:
// no watch that can act, no board latch update, no light gun.
inline bool ppu_steady_cycle_quiet() {
  const uint16_t b = cyc_cart.board;
  return !cyc_zapper.port && ppu_bus_watch_quiet_steady() && !ppu_latch_update_due() &&
         cyc_board_plain_chr_reads(b) && !cyc_board_serves_nametables(b);
}

// A short steady run of n (2..7) whole CPU cycles, at alignments 0 and 1
// opening with the second half of the dot entered and leaving the last dot's
// second half to the next cycle.
inline void ppu_run_quiet_steady_cycles(uint32_t n, uint8_t align) {
  ppu_step_mode = MODE_STEADY;
  if ((align & 3) < 2) ppu_run_quiet_steady_halves(1, 3 * n - 1, 1);
  else ppu_run_quiet_steady_halves(0, 3 * n, 0);
}

// A steady run of n > 7 CPU cycles: the sprite pixels of all its dots are
// worked out first, so each dot composes from one code instead of scanning
// eight slots.
void ppu_run_steady_span(uint32_t n, uint8_t align, PpuSpanClock& clock) {
  uint8_t codes[3 * 84];  // a steady budget never exceeds (249 - 8) / 3 cycles
  const uint32_t dots = 3 * n;
  ppu_prepare_sprite_codes(dots, codes);
  if (ppu_bus_watch_quiet_steady() && !ppu_latch_update_due()) {
    // Whole dots in a row; at alignments 0 and 1 the span opens with the
    // second half of the dot already entered and leaves its last dot's
    // second half to the next cycle.
    CycPpu& p = cyc_ppu;
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.copy_v = 0;
    if ((align & 3) < 2) {
      ppu_finish_dot_fast();
      ppu_run_steady_pairs(dots - 1, codes);
      ppu_step_dot_batched(codes[dots - 1]);
    } else {
      ppu_run_steady_pairs(dots, codes);
    }
    cyc_ppu_sprite_output_spans[0] += 1;
    cyc_ppu_sprite_output_spans[1] += dots;
    return;
  }
  uint32_t k = 0;
  ppu_run_dots(
      n, align, clock, [&] { ppu_step_dot_batched(codes[k++]); }, [] { ppu_finish_dot_fast(); });
  cyc_ppu_sprite_output_spans[0] += 1;
  cyc_ppu_sprite_output_spans[1] += dots;
}

// The middle of a settled pre-render line, whole CPU cycles of it run in one
// step where the board's watch ignores its fetches.
inline bool ppu_prerender_run_possible(const CycPpu& p) {
  return p.dot <= 224 && ppu_prerender_steady(p) && ppu_bus_watch_quiet_steady() && !ppu_latch_update_due() &&
         ppu_steady_passes_possible();
}

// n (> 7) CPU cycles of it; at alignments 0 and 1 the run opens with the
// second half of the dot already entered and leaves its last dot's second half
// to the next cycle.
void ppu_run_prerender_span(uint32_t n, uint8_t align) {
  if ((align & 3) < 2) {
    ppu_finish_dot();
    ppu_run_prerender_pairs(3 * n - 1);
    ppu_step_dot();
  } else {
    ppu_run_prerender_pairs(3 * n);
  }
}

// The end of a settled visible line in a batch (dots 250..340 and the next
// line's 0..8). Boards with no bus watch, or one they foresee (whose edges are
// stamped with the cycle as in ppu_run_dots), let whole groups of dots run in
// one step, the watch offered the addresses that may differ from the dot
// before; nametable and pattern reads must be plain reads, since the garbage
// ones whose byte nothing keeps are skipped.
inline bool ppu_line_end_run_possible(const CycPpu& p) {
  if (ppu_step_mode != MODE_STEADY && ppu_step_mode != MODE_LINE) return false;
  if (p.scanline >= 239 || !ppu_line_settled(p) || ppu_latch_update_due()) return false;
  const uint16_t b = cyc_cart.board;
  if (cyc_cart.watch_ppu_bus && !cyc_board_watch_foreseen()) return false;
  return cyc_board_plain_chr_reads(b) && !cyc_board_serves_nametables(b);
}

// What every dot of a whole group past dot 256 shares (dots first..first+dots-1
// entered, both halves): the latches a first half sets, the colour pipeline
// with the picture's last pixels, the second half's status latches and the
// open-bus decay clock. Only the first three dots move the pipelines: no pixel
// is composed past dot 256, and the status latches settle within two dots.
void ppu_line_end_tail(uint16_t first, uint32_t dots) {
  CycPpu& p = cyc_ppu;
  if (first >= 260 && dots >= 3) {
    ppu_fill_output_pipelines();  // no pixel left to put out
    for (int i = 0; i < 3; ++i) ppu_finish_latches();
    if (cyc_zapper.port) cyc_zapper.ppu_dots += dots;
  } else {
    const uint32_t moving = dots < 3 ? dots : 3;
    for (uint32_t i = 0; i < moving; ++i) {
      p.dot = static_cast<uint16_t>(first + i);
      if (cyc_zapper.port) ++cyc_zapper.ppu_dots;
      ppu_output_shift();
      if (cyc_bg_capture.active) cyc_background_capture_shift();
      ppu_output_pixel();
      ppu_finish_latches();
    }
    if (dots >= moving + 3) ppu_fill_output_pipelines();  // three more shifts past the last pixel
    if (cyc_zapper.port) cyc_zapper.ppu_dots += dots - moving;
  }
  p.dot = static_cast<uint16_t>(first + dots - 1);
  p.overflow_late = p.overflow;
  p.vset_latch1 = 1;
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.copy_v = 0;
  p.rd = (p.dot & 1) ^ 1;
  p.ale = 0;
  p.wr = 0;
  ppu_io_decay_run(dots);
}

// One batched run through a settled line's end (ppu_run_line_end): the first
// halves it has run and the clock the board's watch stamps its edges with.
struct PpuLineEndRun {
  PpuSpanClock& clock;
  uint32_t start;  // the span's cycles before the run
  uint32_t whole;  // first halves the run takes as whole dots
  uint32_t j;      // first halves run so far
  uint8_t a;       // alignment
  bool stamp;      // the board's watch stamps its edges with the clock
  // Before first half k of the run: the cycle count the bus would have reached
  // (at alignment 0 it steps before each cycle's third first half).
  uint32_t stamp_at(uint32_t k) const { return start + k / 3 + (a == 0 && k % 3 == 2); }
  void at(uint32_t k) {
    if (stamp) clock.reach(stamp_at(k));
  }
  // The cycle count the bus shows at first half k, not yet reached: the clock
  // only steps forward, so it will stand at k's stamp then.
  uint64_t cycles_at(uint32_t k) const { return cyc_hw.cycles - clock.moved + stamp_at(k); }
};

// Whether the dots from `next` on are the line's pixels, to run whole in a row
// as in a steady span.
inline bool ppu_line_end_pixels_due(const CycPpu& p, uint32_t next, uint32_t left) {
  return ((next >= 9 && next <= 256) ||
          (next == 1 && left >= 8 && p.oam2_reset == 0 && ppu_steady_passes_possible())) &&
         ppu_bus_watch_quiet_steady();
}

// The line's pixels from dot `next` on, whole dots in a row. Returns true when
// they end the run: at alignments 0 and 1 it then closes with a steady first
// half, whose sprite pixel is worked out with the span's.
bool ppu_line_end_pixels(PpuLineEndRun& r, uint32_t next, uint32_t left) {
  CycPpu& p = cyc_ppu;
  uint8_t codes[256];
  const uint32_t dots = left < 257 - next ? left : 257 - next;
  const bool trail = r.a < 2 && dots == left && next + dots <= 253;
  ppu_prepare_sprite_codes(dots + trail, codes);
  if (next == 1 && !p.show_spr8) std::memset(codes, 0, 8);  // the left column hides the sprites
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.copy_v = 0;
  ppu_run_steady_pairs(dots, codes);
  cyc_ppu_sprite_output_spans[0] += 1;
  cyc_ppu_sprite_output_spans[1] += dots + trail;
  r.j += dots;
  if (!trail) return false;
  r.at(r.j);
  ppu_step_dot_batched(codes[dots]);
  return true;
}

// Dot 257, opening the sprite slots: the vertical and horizontal scroll
// updates around the first slot's nametable address, which `watch` shows the
// board.
template <typename Watch>
inline void ppu_line_end_slots_open(Watch watch) {
  CycPpu& p = cyc_ppu;
  p.dot = 257;
  ppu_increment_fine_y();
  watch();
  p.v = static_cast<uint16_t>((p.v & 0x7BE0) | (p.t & 0x041F));
  ppu_shift_background();
}

// A sprite slot's eight dots (`next` = 257 + 8 * slot). The watch sees the
// slot's nametable address and then, four dots on, its pattern address.
void ppu_line_end_sprite_slot(PpuLineEndRun& r, uint32_t next, uint32_t left) {
  CycPpu& p = cyc_ppu;
  const auto name = [&p] { ppu_bus_watch(static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF))); };
  if (next == 257) {
    ppu_line_end_slots_open(name);
  } else {
    p.dot = static_cast<uint16_t>(next);
    name();
  }
  p.dot = static_cast<uint16_t>(next - 1);
  const uint16_t low = ppu_fetch_sprite_slot(left < 16);
  r.at(r.j + 4);
  p.dot = static_cast<uint16_t>(next + 4);
  ppu_bus_watch(low);
}

// One of the next line's first two tiles (`next` = 321 or 329).
void ppu_line_end_next_tile(PpuLineEndRun& r, uint32_t next) {
  CycPpu& p = cyc_ppu;
  p.dot = static_cast<uint16_t>(next);
  ppu_bus_watch(static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF)));
  ppu_run_steady_tile(static_cast<uint16_t>(next));
  r.at(r.j + 4);
  p.dot = static_cast<uint16_t>(next + 4);
  ppu_bus_watch(p.par_chr & 0x1FF7);
  p.oam_latch = p.oam_buffer = p.oam_buffer_in = p.oam2[p.oam2_addr];
}

// The line's first tile (dots 1..8), its pixels at the left edge composed one
// by one.
void ppu_line_end_first_tile(PpuLineEndRun& r) {
  CycPpu& p = cyc_ppu;
  const uint16_t name = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
  p.dot = 1;
  ppu_fetch_tile_steady();
  const uint16_t low = p.par_chr & 0x1FF7;
  ppu_write_line_record(p.show_bg, p.show_spr);
  for (uint16_t d = 1; d <= 8; ++d) {
    p.dot = d;
    if (cyc_zapper.port) ++cyc_zapper.ppu_dots;
    p.oam_latch = p.oam_buffer;
    ppu_sprite_step();
    ppu_output_shift();
    if (cyc_bg_capture.active) cyc_background_capture_shift();
    ppu_compose_pixel();
    ppu_shift_sprites();
    ppu_output_pixel();
    ppu_io_decay_tick();
    if (d == 1 || d == 5) {
      r.at(r.j + d - 1);
      ppu_bus_watch(d == 1 ? name : low);
    }
    ppu_shift_background();
    p.oam_buffer = p.oam_buffer_in;
    ppu_finish_latches();
  }
  p.commit = 8;
  ppu_commit_fetch();
  p.overflow_late = p.overflow;
  p.vset_latch1 = 1;
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.copy_v = 0;
  p.rd = 1;
  p.ale = 0;
  p.wr = 0;
}

// Dots 337..340: the two dummy nametable fetches.
void ppu_line_end_dummy_fetches() {
  CycPpu& p = cyc_ppu;
  p.dot = 337;
  const uint16_t name = static_cast<uint16_t>(0x2000 | (p.v & 0x0FFF));
  ppu_bus_watch(name);
  p.rd = 1;
  p.octal_latch = p.v & 0xFF;
  p.vbus = name;
  p.fetch_data = ppu_memory_access();
  p.par_chr = static_cast<uint16_t>((p.par_chr & 0x100F) | (p.fetch_data << 4));
  p.oam_latch = p.oam_buffer = p.oam_buffer_in = p.oam2[p.oam2_addr];
  p.oam2_addr = 0;  // the secondary-OAM reset armed at dot 339 runs out at 340
  p.oam2_full = 0;
  p.commit = 0;
  ppu_line_end_tail(337, 4);
}

// One first half of the settled line's halves, the steady one where it covers the dot.
inline void ppu_line_end_first_half() {
  const uint16_t d = cyc_ppu.dot;
  if (d >= 8 && d <= 252) ppu_step_dot_fast();
  else ppu_step_dot_line();
}

// Runs up to n CPU cycles of a settled line from any dot (through its end and
// those of the lines after it, never into the post-render line, up to dot 249
// of the last line whose pixels it reaches), the clock moved on by them;
// returns the cycles run. Whole groups of dots run in one step where they can
// (a line's pixels in one), single dots between them. The caller's budget
// keeps the run clear of mid-frame callbacks.
uint32_t ppu_run_line_end(uint32_t n, uint8_t align, PpuSpanClock& clock) {
  CycPpu& p = cyc_ppu;
  uint32_t cycles = ((239u - p.scanline) * 341u + 249u - p.dot) / 3;
  if (cycles > n) cycles = n;
  const uint8_t a = align & 3;
  // At alignments 0 and 1 the run opens with the second half of the dot
  // already entered and leaves its last dot's second half to the next cycle.
  PpuLineEndRun r{clock, clock.moved, a < 2 ? 3 * cycles - 1 : 3 * cycles, 0, a, cyc_board_watch_foreseen()};
  if (a < 2) ppu_finish_dot_line();
  while (r.j < r.whole) {
    const uint32_t next = p.dot + 1u;
    const uint32_t left = r.whole - r.j;
    if (ppu_line_end_pixels_due(p, next, left)) {
      if (ppu_line_end_pixels(r, next, left)) {
        clock.reach(r.start + cycles);
        ppu_step_mode = MODE_STEADY;
        return cycles;
      }
      continue;
    }
    if (left >= 8 && p.oam2_reset == 0 && next >= 257 && next <= 329 && ((next - 1) & 7) == 0) {
      // Whole groups back to back (the sprite slots, the next line's first
      // tiles), then what their dots share: nothing in a group reads it.
      const uint32_t first = next;
      uint32_t group = next;
      // Slots the watch need not see one at a time run in a row: all of them
      // where there is no watch, those after the run's first where the A12
      // counters' watch is foreseen (cyc_board_a12_slots_passed; 8x8
      // sprites, one table for all).
      const bool unwatched = !cyc_cart.watch_ppu_bus;
      const bool foreseen = r.stamp && !p.sprite16;
      do {
        if (group <= 313 && (unwatched || (foreseen && group != first))) {
          const uint32_t slots = std::min((313 - group) / 8 + 1, (r.whole - r.j) / 8);
          const uint32_t last = r.j + 8 * (slots - 1);
          if (group == 257) ppu_line_end_slots_open([] {});
          ppu_fetch_sprite_slots((group - 257) / 8, slots, r.whole - last < 16);
          if (!unwatched) cyc_board_a12_slots_passed(p.sprite_table != 0, r.cycles_at(last));
          r.j += 8 * slots;
          group += 8 * slots;
          p.dot = static_cast<uint16_t>(group - 4);
          continue;
        }
        r.at(r.j);
        if (group <= 313) ppu_line_end_sprite_slot(r, group, r.whole - r.j);
        else ppu_line_end_next_tile(r, group);
        r.j += 8;
        group += 8;
      } while (group <= 329 && r.whole - r.j >= 8);
      ppu_line_end_tail(static_cast<uint16_t>(first), group - first);
      continue;
    }
    if (left >= 8 && p.oam2_reset == 0 && next == 1) {
      ppu_line_end_first_tile(r);
      r.j += 8;
      continue;
    }
    if (left >= 4 && p.oam2_reset == 0 && next == 337) {
      r.at(r.j);
      ppu_line_end_dummy_fetches();
      r.j += 4;
      continue;
    }
    r.at(r.j);
    ppu_line_end_first_half();
    ppu_finish_dot_line();
    ++r.j;
  }
  if (a < 2) {
    r.at(r.j);
    ppu_line_end_first_half();
  }
  clock.reach(r.start + cycles);
  ppu_step_mode = (p.dot >= 9 && p.dot <= 253) ? MODE_STEADY : MODE_LINE;
  return cycles;
}

}  // namespace

void ppu_step_dot() {
  if (!cyc_fast_paths_off) [[likely]] {
    uint8_t m = ppu_step_mode;
    if (m == MODE_UNDECIDED || (ppu_is_pal() && cyc_ppu.scanline > 263)) m = ppu_step_mode = ppu_decide_mode();
    if (m == MODE_IDLE) {
      ppu_step_dot_idle();
      return;
    }
    if (m == MODE_STEADY || m == MODE_LINE) {
      if (cyc_ppu.dot >= 8 && cyc_ppu.dot <= 252) {
        ppu_step_mode = MODE_STEADY;  // the same settled state, in the range steady halves cover
        if (ppu_steady_cycle_quiet()) ppu_run_quiet_steady_halves(0, 0, 1);
        else ppu_step_dot_fast();
        return;
      }
      if (ppu_line_half_allowed(cyc_ppu)) {
        ppu_step_mode = MODE_LINE;
        ppu_step_dot_line();
        return;
      }
    }
    if (m == MODE_QUIET_VBLANK && cyc_ppu.dot <= 336) {
      ppu_step_dot_quiet();
      return;
    }
    if (ppu_prerender_steady(cyc_ppu)) {
      ppu_prerender_steady_first_half();
      return;
    }
  }
  ppu_step_dot_exact();
  ppu_update_mode(true);
}

void ppu_finish_dot() {
  if (!cyc_fast_paths_off) [[likely]] {
    uint8_t m = ppu_step_mode;
    if (m == MODE_UNDECIDED || (ppu_is_pal() && cyc_ppu.scanline > 263)) m = ppu_step_mode = ppu_decide_mode();
    if (m == MODE_IDLE) {
      ppu_finish_dot_idle();
      return;
    }
    if (m == MODE_STEADY) {
      ppu_finish_dot_fast();
      return;
    }
    if (m == MODE_LINE) {
      ppu_finish_dot_line();
      return;
    }
    if (m == MODE_QUIET_VBLANK) {
      ppu_finish_dot_quiet();
      return;
    }
  }
  ppu_finish_dot_exact();
  ppu_update_mode(false);
}

// Master ticks 1..11 of an NTSC cycle while rendering is steady: halves where
// (align + tick) mod 4 is 0 (first) or 2 (second), the NMI sample at tick 4 and
// the IRQ sample at tick 7, each sample before a half on the same tick.
template <typename S, typename F>
inline void ppu_run_cpu_cycle_halves(uint32_t align, S s, F f) {
  switch (align & 3) {
    case 0: f(); ppu_nmi_sample(); s(); f(); apu_update_irq_line(); s(); f(); break;
    case 1: f(); s(); ppu_nmi_sample(); f(); apu_update_irq_line(); s(); f(); s(); break;
    case 2: s(); ppu_nmi_sample(); f(); s(); apu_update_irq_line(); f(); s(); break;
    default: s(); f(); ppu_nmi_sample(); s(); apu_update_irq_line(); f(); s(); f(); break;
  }
}

bool ppu_run_cpu_cycle_fast(uint32_t align) {
  if (cyc_fast_paths_off) return false;
  const uint8_t m = ppu_step_mode;
  if (m != MODE_STEADY && m != MODE_LINE) return false;
  const CycPpu& p = cyc_ppu;
  if (p.dot >= 8 && p.dot <= 249) {
    ppu_step_mode = MODE_STEADY;
    if (ppu_steady_cycle_quiet()) {
      // Nothing the halves change reaches the samples, which may come first.
      ppu_nmi_sample();
      apu_update_irq_line();
      switch (align & 3) {
        case 0: ppu_run_quiet_steady_halves(1, 2, 0); break;  // F S F S F
        case 1: ppu_run_quiet_steady_halves(1, 2, 1); break;  // F S F S F S
        case 2: ppu_run_quiet_steady_halves(0, 2, 1); break;  // S F S F S
        default: ppu_run_quiet_steady_halves(0, 3, 0); break;  // S F S F S F
      }
      return true;
    }
    ppu_run_cpu_cycle_halves(align, [] { ppu_step_dot_fast(); }, [] { ppu_finish_dot_fast(); });
    return true;
  }
  // The halves of a settled line, while the cycle's three first halves stay on
  // it (a cycle that opens by closing a steady first half closes it the same way).
  if (p.scanline == 239 && p.dot >= 338) return false;
  ppu_step_mode = MODE_LINE;
  ppu_run_cpu_cycle_halves(align, [] { ppu_step_dot_line(); }, [] { ppu_finish_dot_line(); });
  return true;
}

namespace {

// The line ends of settled visible lines a batch may run through, from this
// line's on: where nothing there can reach the CPU unasked. No mid-frame
// callback at the next lines, no latch update, no board watch but one the
// board foresees (whose interrupt cuts the budget: cyc_board_batch_room), and
// no line end into the post-render line (the blank edge's budget takes that).
uint32_t ppu_line_ends_batchable(const CycPpu& p) {
  if (p.scanline >= 239 || ppu_latch_update_due()) return 0;
  if (cyc_cart.watch_ppu_bus && !cyc_board_watch_foreseen()) return 0;
  uint32_t ends = 239u - p.scanline;
  const int32_t c = cyc_run.callback_line;
  if (c > p.scanline && c <= 239) ends = static_cast<uint32_t>(c - p.scanline - 1);
  return ends;
}

// Rendering on around vertical blank, everything settled: through the last
// visible line's end to the end of the post-render line (a batch never enters
// the dot that raises the vertical-blank flag and ends the frame), or, once the
// flag is up, through vertical blank and the pre-render line to dot 249 of the
// frame's first line. The stepping halves run these dots, the quiet ones in
// bulk; what reaches the CPU there is only the NMI output's fall at the
// pre-render line's clears, the board's interrupt (foreseen by the caller) and
// a mid-frame callback's line, where the budget ends.
uint64_t ppu_blank_edge_budget(const CycPpu& p) {
  const uint16_t line = p.scanline, pre = ppu_prerender_line();
  if (line < 239 || (line == 241 && p.dot < 2)) return 0;
  if (p.render_count != 5 || p.eval_bg != p.show_bg || p.instant_bg != p.show_bg || p.eval_spr != p.show_spr ||
      p.instant_spr != p.show_spr || !ppu_nothing_pending(p) || p.vset_latch2)
    return 0;
  if (ppu_latch_update_due() || (cyc_cart.watch_ppu_bus && !cyc_board_watch_foreseen())) return 0;
  if (cyc_extra.scanlines != 0 || cyc_extra.active) return 0;
  const int32_t c = cyc_run.callback_line;
  uint32_t room;
  if (line <= 240) {
    room = (240u - line) * 341u + 340u - p.dot;
    if (c == 240 && line == 239) room = 340u - p.dot;
  } else {
    room = (pre - line) * 341u + 341u - p.dot + 249u;
    if (c > line && c <= pre) room = (c - line) * 341u - 1u - p.dot;
    else if (c == 0) room = (pre - line) * 341u + 340u - p.dot;
    // The CPU samples the NMI output mid-cycle, a flush after the cycle's
    // halves: a batch ending in the cycle where the flag clears would leave a
    // different sample, so with the output up the batch stops short of it.
    if (cyc_ppu_nmi_output() && line < pre) room = std::min(room, (pre - line) * 341u - p.dot);
    else if (cyc_ppu_nmi_output()) return 0;
  }
  return room / 3;
}

// CPU cycles the native-interval batching may run before the picture unit needs
// per-cycle stepping again, the board's interrupt aside: up to dot 249 of a
// steady visible line (or of the next line, through a line end that may be
// batched), through the edges of vertical blank with rendering on, or dot 337
// of a quiet vertical-blank line.
uint64_t ppu_picture_batch_budget() {
  const CycPpu& p = cyc_ppu;
  const bool enabled = ppu_enabled();
  if (!enabled) {  // idle spans reach further than a quiet vertical-blank line
    if (const uint64_t idle = ppu_idle_batch_budget()) return idle;
  } else if (const uint64_t edge = ppu_blank_edge_budget(p)) {
    return edge;
  }
  if (ppu_quiet_vblank(p)) return p.dot < 334 ? static_cast<uint64_t>((337 - p.dot) / 3) : 0;
  if (!enabled) return 0;  // nothing below grants a batch with rendering off
  if (ppu_line_settled(p)) {
    // To dot 249 of the last line whose start the batch may reach.
    if (const uint32_t ends = ppu_line_ends_batchable(p)) return ((ends - 1) * 341u + 341u - p.dot + 249u) / 3;
  }
  if (ppu_steady_possible(p) && p.dot < 249) return static_cast<uint64_t>((249 - p.dot) / 3);
  return 0;
}

}  // namespace

uint32_t cyc_ppu_vblank_dots_left() {
  const CycPpu& p = cyc_ppu;
  const uint16_t pre = ppu_prerender_line();
  if (ppu_is_pal() || cyc_extra.active || p.scanline < 241 || p.scanline >= pre) return 0;
  return (pre - p.scanline) * 341u - p.dot;
}

uint64_t cyc_ppu_batch_budget() {
  if (cyc_fast_paths_off) return 0;
  return cyc_board_batch_room(ppu_picture_batch_budget());
}

// Catch-up of n CPU cycles run without per-cycle stepping; the clock moves
// on by n.
void cyc_ppu_run_cycles(uint32_t n, uint8_t align) {
  const CycPpu& p = cyc_ppu;
  PpuSpanClock clock;
  if (!cyc_fast_paths_off && cyc_cart.board != CYC_BOARD_MMC5) {
    if (ppu_quiet_blank_room(p) >= 3 * n) {
      ppu_run_quiet_vblank(n);
      clock.reach(n);
      return;
    }
    if (!ppu_enabled() && ppu_run_idle_span(n)) {  // an idle span needs rendering off
      clock.reach(n);
      return;
    }
    // Steady spans where they fit, single cycles of the stepping halves between
    // them (a line end); the clock moves on chunk by chunk.
    uint32_t done = 0;
    while (done < n) {
      const uint32_t left = n - done;
      uint32_t m = 1;
      const bool steady = ppu_steady_possible(p) && p.dot <= 224;
      if (steady) {
        m = (249 - p.dot) / 3;
        if (m > left) m = left;
      }
      // A batch through the line's last pixel runs the rest of the line with it.
      const bool through = m < left && 3 * left + p.dot >= 258 && ppu_bus_watch_quiet_steady();
      const bool line_end = (m <= 7 || through) && ppu_line_end_run_possible(p);
      const uint32_t quiet = ppu_quiet_blank_room(p) / 3;
      if (quiet > 0) {
        m = quiet < left ? quiet : left;
        ppu_run_quiet_vblank(m);
      } else if (ppu_prerender_run_possible(p) && left > 7) {
        m = std::min((249u - p.dot) / 3, left);
        ppu_run_prerender_span(m, align);
      } else if (steady && m <= 7 && ppu_steady_cycle_quiet()) ppu_run_quiet_steady_cycles(m, align);  // m == left
      else if (line_end) m = ppu_run_line_end(left, align, clock);
      else if (m > 7) ppu_run_steady_span(m, align, clock);
      else ppu_run_dots(m, align, clock, [] { ppu_step_dot(); }, [] { ppu_finish_dot(); });
      done += m;
      clock.reach(done);
    }
    return;
  }
  ppu_run_dots(n, align, clock, [] { ppu_step_dot(); }, [] { ppu_finish_dot(); });
  clock.reach(n);
}
