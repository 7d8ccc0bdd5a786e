// The audio unit's bulk advance and its owed cycles: stretches of ticks with
// no event in them are applied in closed form, and the bus may owe the unit
// cycles that nothing can observe until the next access syncs it.
#include <algorithm>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/expaudio.h"
#include "core/apu.h"
#include "core/apu_region.h"
#include "core/audio_out.h"
#include "core/fast/switch.h"
#include "core/machine.h"
#include "core/trace.h"

// --- Bulk advance ------------------------------------------------------------
//
// Between events the unit only counts timers down: the frame counter, the DMC
// timer, the channel timers, and the output stage summing an unchanged mix.
// Such a stretch (a span) is applied in closed form; every tick that could do
// anything else runs as a single tick. The result equals n calls of apu_tick.

namespace {

inline bool triangle_sounding() { return cyc_apu.len[2].count && cyc_apu.tri.linear; }

inline uint8_t triangle_output_of(uint8_t step) {
  step &= 31;
  return step < 16 ? static_cast<uint8_t>(15 - step) : static_cast<uint8_t>(step - 16);
}

// The next tick does more than count down: a pending clock, reload, restart,
// DMC delay, port shift, or a stale mix.
bool quiet_span_blocked();

bool span_blocked() {
  const CycApu& a = cyc_apu;
  if (cyc_apu_mix.dirty || a.dmc_level != cyc_apu_mix.last_dmc_level) return true;
  if (quiet_span_blocked()) return true;
  return a.tri.period >= 2 && triangle_output_of(a.tri.step) != a.tri.output;
}

// Cycles until the frame counter's next scheduled count, minus 1: a span
// ends on the tick before it, and that count runs as a single tick.
uint32_t frame_counter_room() {
  const CycApu& a = cyc_apu;
  const CycApuRegion& s = apu_region();
  uint32_t next;
  if (a.counter < s.quarter1) next = s.quarter1;
  else if (a.counter < s.half2) next = s.half2;
  else if (a.counter < s.quarter3) next = s.quarter3;
  else if (!a.five_step) next = a.counter < s.four_irq ? s.four_irq : a.counter < s.four_clock ? s.four_clock : s.four_end;
  else next = a.counter < s.five_clock ? s.five_clock : s.five_end;
  return next - a.counter - 1u;
}

// A DMC with nothing to play (no sample bytes, an empty buffer, the output
// silent): its timer's events only shift the silent output register and count
// its bits, so a span may run through them.
inline bool dmc_idle(const CycApu& a) {
  return !(a.dmc_have_buffer | a.dmc_bytes | a.implicit_abort | a.implicit_abort_armed | a.dmc_dma |
           a.dmc_dma_cooldown) &&
         a.dmc_out_silent && a.dmc_rate >= 2;
}

// The longest span from here, capped at `limit`; below 4 the caller runs one
// single tick instead.
uint32_t span_length(uint32_t limit) {
  const CycApu& a = cyc_apu;
  const CycAudioOut& o = cyc_audio_out;
  uint32_t k = limit;
  auto cap = [&k](uint32_t v) {
    if (v < k) k = v;
  };
  cap(frame_counter_room());
  // The DMC timer must not reach 0 (an odd timer never does) unless the DMC is idle.
  if (!(a.dmc_timer & 1) && !dmc_idle(a)) cap(a.put + (a.dmc_timer ? a.dmc_timer - 2u : 65534u));
  // A sounding pulse must not step: its timer reloads on get cycles only.
  for (int i = 0; i < 2; i++) {
    const CycApuPulse& p = a.pulse[i];
    if (a.len[i].count && p.period >= 8 && apu_sweep_target(i) < 0x800) cap(a.put + 2u * p.timer);
  }
  if (a.tri.period >= 2 && triangle_sounding()) cap(a.tri.timer);
  if (a.len[3].count) cap(a.noise.timer);
  // The plain resampler's next output sample must not fall inside the span.
  double room = o.cycles_per_sample - o.box_phase - 1.0;
  if (!(room >= 2.0 && room <= 2147483647.0)) return 0;
  cap(static_cast<uint32_t>(room));
  return k;
}

// A timer that counts down once per clock and, at 0, reloads to `reload`
// instead: advances it by `clocks` and returns how many reloads happened.
uint32_t advance_timer(uint16_t& timer, uint16_t reload, uint32_t clocks) {
  if (clocks <= timer) {
    timer = static_cast<uint16_t>(timer - clocks);
    return 0;
  }
  uint32_t after_first = clocks - timer - 1u;
  uint32_t cycle = reload + 1u;
  timer = static_cast<uint16_t>(reload - after_first % cycle);
  return 1u + after_first / cycle;
}

void noise_shift_clock() {
  CycApuNoise& n = cyc_apu.noise;
  unsigned tap = (cyc_apu.reg[14] & 0x80) ? 6 : 1;
  unsigned feedback = (n.shift ^ (n.shift >> tap)) & 1;
  n.shift = static_cast<uint16_t>((n.shift >> 1) | (feedback << 14));
}

// The DMC timer over `gets` get cycles, each counting it down by 2; every time
// it reaches 0 it reloads and an idle DMC's output unit steps.
inline void advance_dmc_timer(CycApu& a, uint32_t gets) {
  const uint32_t t = a.dmc_timer ? a.dmc_timer : 65536u;  // from 0 it wraps before it counts to 0
  if ((a.dmc_timer & 1) || 2u * gets < t) {
    a.dmc_timer = static_cast<uint16_t>(a.dmc_timer - 2u * gets);
    return;
  }
  const uint32_t half = a.dmc_rate / 2u;
  const uint32_t after = gets - t / 2u;  // get cycles after the first reload
  const uint32_t events = 1u + after / half;
  a.dmc_timer = static_cast<uint16_t>(a.dmc_rate - 2u * (after % half));
  a.dmc_shifter = events >= 8 ? 0 : static_cast<uint8_t>(a.dmc_shifter >> events);
  if (events >= a.dmc_bits) a.dmc_silent = 1;  // an output cycle ended with no bytes to fetch
  a.dmc_bits = static_cast<uint8_t>((a.dmc_bits + 7u - events % 8u) % 8u + 1u);
}

// What every span does besides the channels: the frame counter and the DMC
// timer count down, and the length counters' halt flags follow their registers.
inline void advance_span_counters(uint32_t k, uint32_t gets) {
  CycApu& a = cyc_apu;
  a.counter = static_cast<uint16_t>(a.counter + k);
  advance_dmc_timer(a, gets);
  a.len[0].halt = (a.reg[0] >> 5) & 1;
  a.len[1].halt = (a.reg[4] >> 5) & 1;
  a.len[2].halt = a.reg[8] >> 7;
  a.len[3].halt = (a.reg[12] >> 5) & 1;
}

// k ticks in which no event falls (span_blocked false, k <= span_length).
// Silent channels still step: their sequencers and the noise shift register
// move once per timer reload without changing the mix.
void run_span(uint32_t k) {
  CycApu& a = cyc_apu;
  const uint32_t gets = (k - a.put + 1u) / 2u;
  for (int i = 0; i < 2; i++) {
    CycApuPulse& p = a.pulse[i];
    uint32_t steps = advance_timer(p.timer, p.period, gets);
    if (steps) p.step = static_cast<uint8_t>((p.step + steps) & 7);
  }
  uint32_t tri_reloads = advance_timer(a.tri.timer, a.tri.period, k);
  if (tri_reloads && triangle_sounding()) a.tri.step = static_cast<uint8_t>((a.tri.step + tri_reloads) & 31);
  uint32_t noise_reloads = advance_timer(a.noise.timer, static_cast<uint16_t>(a.noise.period - 1), k);
  while (noise_reloads--) noise_shift_clock();
  advance_span_counters(k, gets);
  cyc_audio_input_span(cyc_apu_mix.cache + cyc_expaudio_sample(), k);
  if (k & 1) a.put = !a.put;
  cyc_apu_mix.event_spans++;
  cyc_apu_mix.event_span_cycles += k;
}

// The next tick does more than count the frame counter and the DMC timer
// down: a pending clock, reload, restart, DMC delay or port shift. With the
// sound off nothing else moves between such ticks; with it on the channel
// timers and the mix are checked besides (span_blocked).
bool quiet_span_blocked() {
  const CycApu& a = cyc_apu;
  const CycPads& pads = a.pads;
  if (a.reset_delay >= 0 || a.quarter || a.half || a.frame_irq_clear) return true;
  if (pads.strobe || pads.strobed || pads.shift_delay[0] || pads.shift_delay[1]) return true;
  // The delays count down on their own ticks and end in a DMA request or a
  // channel switch, which a span cannot reproduce.
  if (a.dmc_dma_cooldown || a.dmc_start_delay || a.dmc_enable_delay) return true;
  if (a.len[0].reload || a.len[1].reload || a.len[2].reload || a.len[3].reload) return true;
  const CycApuRegion& s = apu_region();
  return a.counter >= (a.five_step ? s.five_end : s.four_end);
}

// Ticks before the DMC timer reaches 0 (the tick that reaches it is not
// counted); an odd timer never does, and an idle DMC's reaching it is no event.
inline uint32_t dmc_timer_room() {
  const CycApu& a = cyc_apu;
  if ((a.dmc_timer & 1) || dmc_idle(a)) return UINT32_MAX;
  return a.put + (a.dmc_timer ? a.dmc_timer - 2u : 65534u);
}

void run_quiet_span(uint32_t k) {
  CycApu& a = cyc_apu;
  const uint32_t gets = (k - a.put + 1u) / 2u;
  advance_span_counters(k, gets);
  if (k & 1) a.put = !a.put;
  cyc_apu_lazy.quiet_spans++;
  cyc_apu_lazy.quiet_span_cycles += k;
}

// n ticks: a span wherever `length` (0 when the next tick is an event)
// allows 4 or more, single ticks elsewhere.
template <class Length, class Span>
void run_in_spans(uint32_t n, Length length, Span span) {
  while (n >= 4) {
    const uint32_t k = length(n);
    if (k < 4) {
      apu_tick();
      n--;
    } else {
      span(k);
      n -= k;
    }
  }
  while (n--) apu_tick();
}

// Cycles from here that may be owed: none while anything is pending that acts
// within a few ticks, and never the tick that could raise the frame interrupt
// or reach the DMC timer's event (a DMA request, a sample end). Between those
// only values that $4015 and the register accesses show change, and those
// accesses sync first.
uint32_t lazy_room() {
  const CycApu& a = cyc_apu;
  const CycPads& pads = a.pads;
  if (cyc_fast_paths_off || cyc_extra.scanlines || cyc_trace_on || !cyc_board_allows_bulk_cycles(cyc_cart.board))
    return 0;
  if (a.oam_dma | a.dmc_dma | a.implicit_abort | a.implicit_abort_armed | a.dmc_dma_cooldown | a.dmc_start_delay |
      a.dmc_enable_delay | a.frame_irq_clear)
    return 0;
  if (a.reset_delay >= 0 || a.quarter || a.half) return 0;
  if (pads.strobe | pads.strobed | pads.shift_delay[0] | pads.shift_delay[1]) return 0;
  if (a.len[0].reload | a.len[1].reload | a.len[2].reload | a.len[3].reload) return 0;
  uint32_t room = dmc_timer_room();
  if (!a.five_step) {
    const uint16_t irq = apu_region().four_irq;
    if (a.counter >= irq) return 0;
    if (irq - a.counter - 1u < room) room = irq - a.counter - 1u;
  }
  return room > 0x10000u ? 0x10000u : room;
}

}  // namespace

void apu_run_cycles(uint32_t n) {
  CycApuLazy& z = cyc_apu_lazy;
  n += z.lag;
  z.lag = 0;
  z.room = 0;
  const CycApu& a = cyc_apu;
  if (!apu_sound_on() && !cyc_fast_paths_off && cyc_board_allows_bulk_cycles(cyc_cart.board)) {
    // Sound off: only the frame counter and the DMC timer to count down.
    run_in_spans(
        n,
        [](uint32_t limit) {
          if (quiet_span_blocked()) return 0u;
          const uint32_t f = frame_counter_room(), d = dmc_timer_room();
          return std::min(limit, std::min(f, d));
        },
        run_quiet_span);
    return;
  }
  bool bulk = n >= 8 && !cyc_fast_paths_off && apu_sound_on() && !a.pads.strobe && cyc_board_allows_bulk_cycles(cyc_cart.board);
  // Fast-sounding triangle or noise would end every span within a few cycles.
  if (bulk && triangle_sounding() && a.tri.period >= 2 && a.tri.period <= 7) bulk = false;
  if (bulk && a.len[3].count && a.noise.period <= 7) bulk = false;
  if (bulk) {
    run_in_spans(n, [](uint32_t limit) { return span_blocked() ? 0u : span_length(limit); }, run_span);
    return;
  }
  while (n--) apu_tick();
}

void apu_owe_cycles(uint32_t n) {
  CycApuLazy& z = cyc_apu_lazy;
  if (z.lag == 0 && z.room == 0) z.room = lazy_room();  // nothing owed: the record is exact
  if (n <= z.room) {
    z.room -= n;
    z.lag += n;
    return;
  }
  apu_run_cycles(n);
}

void apu_sync_slow() {
  CycApuLazy& z = cyc_apu_lazy;
  const uint32_t n = z.lag;
  if (n) {
    z.syncs++;
    z.lag_cycles += n;
  }
  apu_run_cycles(0);  // runs the owed cycles and clears the room
}

void apu_cycle_exact() {
  apu_sync();
  apu_tick();
  cyc_apu_lazy.room = lazy_room();
}

bool apu_is_quiet() {
  const CycApu& a = cyc_apu;
  if (a.dmc_bytes || a.dmc_enable_delay || a.dmc_start_delay || a.implicit_abort || a.implicit_abort_armed ||
      a.frame_irq_out || a.dmc_irq || a.oam_dma || a.dmc_dma)
    return false;
  return a.irq_inhibit || (a.five_step && !a.frame_irq);
}

uint32_t apu_quiet_cycles(bool masked) {
  const CycApu& a = cyc_apu;
  if (!masked) {
    if (apu_is_quiet()) return UINT32_MAX;
    // The interrupt line must stay low: no flag up, none about to be passed on
    // by the next sample.
    if (a.frame_irq_out || a.dmc_irq || (a.frame_irq && !a.irq_inhibit)) return 0;
  } else {
    // Up or down, the unit's share of the line must hold: no frame flag on its
    // way to the line (the next sample passes it on), none about to drop (a
    // $4015 read clears it at the next put cycle).
    if (a.frame_irq_clear || (a.frame_irq && !a.irq_inhibit && !a.frame_irq_out)) return 0;
    // No DMC bytes, delays or DMA, and a frame counter that raises nothing new.
    if (!(a.dmc_bytes || a.dmc_enable_delay || a.dmc_start_delay || a.implicit_abort || a.implicit_abort_armed ||
          a.oam_dma || a.dmc_dma) &&
        (a.irq_inhibit || a.five_step || a.frame_irq_out))
      return UINT32_MAX;
  }
  if (cyc_apu_lazy.room) return cyc_apu_lazy.room;
  apu_sync();
  return lazy_room();
}
