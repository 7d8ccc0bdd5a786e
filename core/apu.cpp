// 2A03 audio unit: register file, status, frame counter and channel stepping.
//
// Register map ($4000-$4017, written through apu_write_register):
//   $4000-$4003 pulse 1   duty/halt/volume, sweep, period low, length/period high
//   $4004-$4007 pulse 2   same layout
//   $4008-$400B triangle  linear counter, -, period low, length/period high
//   $400C-$400F noise     halt/volume, -, mode/period, length
//   $4010-$4013 DMC       flags/rate, direct level, sample address, sample length
//   $4014       OAM DMA   (core/dma.cpp)
//   $4015       status    channel enables (write), flags (read)
//   $4016       strobe    controller ports (core/pads.cpp)
//   $4017       frame counter mode and IRQ inhibit
#include "core/apu.h"

#include <algorithm>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/expaudio.h"
#include "core/audio_out.h"
#include "core/bus.h"
#include "core/fast_paths.h"
#include "core/machine.h"
#include "core/trace.h"

CycApu cyc_apu;
CycApuMix cyc_apu_mix;
CycApuLazy cyc_apu_lazy;

namespace {

constexpr uint8_t kLengthTable[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                      12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
// Output bit at step s is bit (7 - s) of the pattern.
constexpr uint8_t kDutyPatterns[4] = {0x40, 0x60, 0x78, 0x9F};

// Region data: periods and the frame counter's schedule in CPU cycles.
struct CycApuRegion {
  uint16_t noise_periods[16];
  uint16_t dmc_rates[16];
  uint16_t quarter1, half2, quarter3;    // both modes
  uint16_t four_irq, four_clock, four_end;
  uint16_t five_clock, five_end;
};
constexpr CycApuRegion kNtsc = {
    .noise_periods = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068},
    .dmc_rates = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54},
    .quarter1 = 7457, .half2 = 14913, .quarter3 = 22371,
    .four_irq = 29828, .four_clock = 29829, .four_end = 29830,
    .five_clock = 37281, .five_end = 37282,
};
constexpr CycApuRegion kPal = {
    .noise_periods = {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778},
    .dmc_rates = {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50},
    .quarter1 = 8313, .half2 = 16627, .quarter3 = 24939,
    .four_irq = 33252, .four_clock = 33253, .four_end = 33254,
    .five_clock = 41565, .five_end = 41566,
};

inline const CycApuRegion& region() { return cyc_region.pal ? kPal : kNtsc; }
inline bool sound_on() { return cyc_audio_out.enabled != 0; }

// Sweep target of pulse i with the current shift, whether or not the sweep
// is enabled; pulse 1 negates in ones' complement, pulse 2 in two's.
int sweep_target(int i) {
  const CycApuPulse& p = cyc_apu.pulse[i];
  uint8_t r = cyc_apu.reg[1 + 4 * i];
  int delta = p.period >> (r & 7);
  if (!(r & 0x08)) return p.period + delta;
  int t = p.period - delta - (i == 0 ? 1 : 0);
  return t < 0 ? 0 : t;
}

// --- Frame clocks ---------------------------------------------------------

void envelope_clock(uint8_t r, uint8_t& start, uint8_t& divider, uint8_t& decay) {
  if (start) {
    start = 0;
    decay = 15;
    divider = r & 15;
  } else if (divider) {
    divider--;
  } else {
    divider = r & 15;
    if (decay) decay--;
    else if (r & 0x20) decay = 15;
  }
}

void linear_clock() {
  CycApuTriangle& t = cyc_apu.tri;
  if (t.linear_reload) t.linear = cyc_apu.reg[8] & 0x7F;
  else if (t.linear) t.linear--;
  if (!(cyc_apu.reg[8] & 0x80)) t.linear_reload = 0;
}

void sweep_clock(int i) {
  CycApuPulse& p = cyc_apu.pulse[i];
  uint8_t r = cyc_apu.reg[1 + 4 * i];
  int target = sweep_target(i);
  if (p.sweep_divider == 0 && (r & 0x80) && (r & 7) && p.period >= 8 && target <= 0x7FF)
    p.period = static_cast<uint16_t>(target);
  if (p.sweep_reload || p.sweep_divider == 0) {
    p.sweep_divider = (r >> 4) & 7;
    p.sweep_reload = 0;
  } else {
    p.sweep_divider--;
  }
}

void length_clock() {
  for (CycApuLength& l : cyc_apu.len) {
    if (l.reload) {
      if (l.count == 0) l.count = l.reload_value;  // reload stays pending one more tick
      else l.reload = 0;                           // a load racing a clock is lost
    }
    if (!l.enabled) l.count = 0;
    else if (l.count && !l.halt && !l.reload) l.count--;
  }
}

// Quarter and/or half clock, in the hardware's order within one tick.
void frame_clock(bool quarter, bool half) {
  CycApu& a = cyc_apu;
  cyc_apu_mix.dirty = 1;
  if (quarter) a.quarter = 0;
  if (sound_on()) {
    if (quarter) {
      envelope_clock(a.reg[0], a.pulse[0].env_start, a.pulse[0].env_divider, a.pulse[0].env_decay);
      envelope_clock(a.reg[4], a.pulse[1].env_start, a.pulse[1].env_divider, a.pulse[1].env_decay);
      envelope_clock(a.reg[12], a.noise.env_start, a.noise.env_divider, a.noise.env_decay);
      linear_clock();
    }
    if (half) {
      sweep_clock(0);
      sweep_clock(1);
    }
  }
  if (half) length_clock();
}

// Returns whether a half clock ran this tick.
bool frame_counter_step() {
  CycApu& a = cyc_apu;
  const CycApuRegion& s = region();
  bool own_clock = false, half_ran = false;
  bool restarted = false;
  if (a.reset_delay >= 0) {
    a.reset_delay--;
    if (a.reset_delay == -1) {
      a.counter = 1;
      restarted = true;
    }
  }
  if (!restarted) {
    uint16_t c = ++a.counter;
    // Most counts are off the schedule, and with no clock pending do nothing.
    if (c != s.quarter1 && c != s.half2 && c != s.quarter3 && c < s.four_irq) {
      if (!(a.quarter | a.half)) return false;
    } else if (c == s.quarter1 || c == s.quarter3) {
      half_ran = a.half != 0;
      frame_clock(true, half_ran);
      own_clock = true;
    } else if (c == s.half2) {
      frame_clock(true, true);
      own_clock = half_ran = true;
    } else if (!a.five_step) {
      if (c == s.four_irq) {
        a.frame_irq = 1;
      } else if (c == s.four_clock) {
        frame_clock(true, true);
        own_clock = half_ran = true;
        a.frame_irq = 1;
        if (!a.irq_inhibit) a.frame_irq_out = 1;
      } else if (c == s.four_end) {
        a.frame_irq = !a.irq_inhibit;
        if (!a.irq_inhibit) a.frame_irq_out = 1;
        a.counter = 0;
      }
    } else {
      if (c == s.five_clock) {
        frame_clock(true, true);
        own_clock = half_ran = true;
      } else if (c == s.five_end) {
        a.counter = 0;
      }
    }
  }
  if (!own_clock) {
    if (a.quarter) {
      half_ran = a.half != 0;
      frame_clock(true, half_ran);
    } else if (a.half) {
      frame_clock(false, true);
      half_ran = true;
    }
  }
  return half_ran;
}

// --- DMC output unit (get cycles) -----------------------------------------

void dmc_output_step() {
  CycApu& a = cyc_apu;
  uint8_t c = a.dmc_dma_cooldown;
  a.dmc_timer -= 2;
  if (a.dmc_timer == 0) {
    a.dmc_timer = a.dmc_rate;
    if (!a.dmc_out_silent) {
      if (a.dmc_shifter & 1) {
        if (a.dmc_level <= 125) a.dmc_level += 2;
      } else {
        if (a.dmc_level >= 2) a.dmc_level -= 2;
      }
    }
    a.dmc_shifter >>= 1;
    a.dmc_bits--;
    if (a.dmc_bits == 0) {
      // End of an output cycle: refill the shifter and ask the reader for more.
      a.dmc_bits = 8;
      a.dmc_out_silent = !a.dmc_have_buffer;
      if (a.dmc_have_buffer) {
        a.dmc_shifter = a.dmc_buffer;
        a.dmc_have_buffer = 0;
      }
      if (a.dmc_bytes || a.implicit_abort_armed) {
        if (!a.dmc_dma && c != 2) {
          a.dmc_dma = 1;
          a.dmc_dma_halt = 1;
        }
        if (a.implicit_abort_armed) {
          a.implicit_abort = 1;
          a.implicit_abort_armed = 0;
        }
        a.dmc_silent = 0;
      } else {
        a.dmc_silent = 1;
      }
    }
  }
  if (c) a.dmc_dma_cooldown = c - 2;
}

// --- Channel timers and the sample (output on only) -----------------------

void channel_step(uint8_t put) {
  CycApu& a = cyc_apu;
  if (!put) {
    for (int i = 0; i < 2; i++) {
      CycApuPulse& p = a.pulse[i];
      if (p.timer == 0) {
        p.timer = p.period;
        p.step = (p.step + 1) & 7;
        if (a.len[i].count && p.period >= 8) cyc_apu_mix.dirty = 1;
      } else {
        p.timer--;
      }
    }
  }
  CycApuNoise& n = a.noise;
  if (n.timer == 0) {
    n.timer = static_cast<uint16_t>(n.period - 1);
    unsigned tap = (a.reg[14] & 0x80) ? 6 : 1;
    unsigned feedback = (n.shift ^ (n.shift >> tap)) & 1;
    n.shift = static_cast<uint16_t>((n.shift >> 1) | (feedback << 14));
    if (a.len[3].count) cyc_apu_mix.dirty = 1;
  } else {
    n.timer--;
  }
  CycApuTriangle& t = a.tri;
  if (t.timer == 0) {
    t.timer = t.period;
    if (a.len[2].count && t.linear) t.step = (t.step + 1) & 31;
  } else {
    t.timer--;
  }
  // Periods 0 and 1 would be ultrasonic: the output holds its level instead.
  if (t.period >= 2) {
    uint8_t step = t.step & 31;
    uint8_t out = step < 16 ? 15 - step : step - 16;
    if (out != t.output) {
      t.output = out;
      cyc_apu_mix.dirty = 1;
    }
  }
  if (cyc_apu_mix.dirty || a.dmc_level != cyc_apu_mix.last_dmc_level) {
    uint8_t outs[5];
    apu_channel_outputs(outs);
    cyc_apu_mix.cache = cyc_audio_mix(outs);
    cyc_apu_mix.dirty = 0;
    cyc_apu_mix.last_dmc_level = a.dmc_level;
  }
  cyc_audio_input(cyc_apu_mix.cache + cyc_expaudio_sample());
}

// Put-cycle work: the frame flag clear a $4015 read asked for, and the start
// delay of a restarted sample.
void put_cycle_events() {
  CycApu& a = cyc_apu;
  if (a.frame_irq_clear) a.frame_irq_out = a.frame_irq = a.frame_irq_clear = 0;
  if (a.dmc_start_delay && --a.dmc_start_delay == 0 && !a.dmc_dma) {
    a.dmc_silent = 0;
    a.dmc_dma = 1;
    a.dmc_dma_halt = 1;
  }
}

void enable_delay_step() {
  CycApu& a = cyc_apu;
  if (--a.dmc_enable_delay == 0) {
    a.dmc_playing = a.dmc_enable;
    if (!a.dmc_playing) a.dmc_bytes = 0;
  }
}

void status_write(uint8_t value) {
  CycApu& a = cyc_apu;
  uint8_t p = a.put;
  a.dmc_enable = (value >> 4) & 1;
  for (int i = 0; i < 4; i++) {
    a.len[i].enabled = (value >> i) & 1;
    if (!a.len[i].enabled) a.len[i].count = 0;
  }
  a.dmc_enable_delay = p ? 3 : 4;
  a.dmc_irq = 0;
  if (value & 0x10) {
    if (a.dmc_bytes == 0) {
      a.dmc_addr = a.dmc_sample_addr;
      a.dmc_bytes = a.dmc_sample_len;
      if (a.dmc_silent) a.dmc_start_delay = 2;
    }
    // Enabling just as the output unit is about to ask for a byte makes the
    // hardware start a DMA that it drops after its halt cycle.
    if ((a.dmc_timer == 10 && !p) || (a.dmc_timer == 8 && p)) a.implicit_abort_armed = 1;
  } else {
    if (a.dmc_timer == 2 && !p) a.dmc_enable_delay = 6;
    else if (a.dmc_timer == a.dmc_rate && p) a.dmc_enable_delay = 5;
  }
}

void length_load(int i, uint8_t value) {
  CycApuLength& l = cyc_apu.len[i];
  if (l.enabled) {
    l.reload = 1;
    l.reload_value = kLengthTable[value >> 3];
  }
}

}  // namespace

// --- Bus seams ---------------------------------------------------------------

void apu_write_register(uint16_t address, uint8_t value) {
  apu_sync();
  CycApu& a = cyc_apu;
  cyc_apu_mix.dirty = 1;
  if (address < 0x4010) a.reg[address & 0xF] = value;
  switch (address) {
    case 0x4001:  // pulse 1 sweep
    case 0x4005:  // pulse 2 sweep
      a.pulse[(address >> 2) & 1].sweep_reload = 1;
      break;
    case 0x4002:  // pulse period low
    case 0x4006: {
      CycApuPulse& p = a.pulse[(address >> 2) & 1];
      p.period = static_cast<uint16_t>((p.period & 0x700) | value);
      break;
    }
    case 0x4003:  // pulse length / period high
    case 0x4007: {
      int i = (address >> 2) & 1;
      CycApuPulse& p = a.pulse[i];
      length_load(i, value);
      p.period = static_cast<uint16_t>((p.period & 0xFF) | (value & 7) << 8);
      p.step = 0;
      p.env_start = 1;
      break;
    }
    case 0x400A:  // triangle period low
      a.tri.period = static_cast<uint16_t>((a.tri.period & 0x700) | value);
      break;
    case 0x400B:  // triangle length / period high
      length_load(2, value);
      a.tri.linear_reload = 1;
      a.tri.period = static_cast<uint16_t>((a.tri.period & 0xFF) | (value & 7) << 8);
      break;
    case 0x400E:  // noise mode / period
      a.noise.period = region().noise_periods[value & 15];
      break;
    case 0x400F:  // noise length
      length_load(3, value);
      a.noise.env_start = 1;
      break;
    case 0x4010:  // DMC flags and rate
      a.dmc_irq_enable = value >> 7;
      a.dmc_loop = (value >> 6) & 1;
      a.dmc_rate = region().dmc_rates[value & 15];
      if (!(value & 0x80)) a.dmc_irq = 0;
      break;
    case 0x4011:  // DMC direct level
      a.dmc_level = value & 0x7F;
      break;
    case 0x4012:  // DMC sample address
      a.dmc_sample_addr = static_cast<uint16_t>(0xC000 | value << 6);
      break;
    case 0x4013:  // DMC sample length
      a.dmc_sample_len = static_cast<uint16_t>(value << 4 | 1);
      break;
    case 0x4014:  // OAM DMA
      a.oam_dma = 1;
      a.oam_dma_first = 1;
      a.oam_dma_index = 0;
      a.oam_dma_page = value;
      break;
    case 0x4015:  // channel enables
      status_write(value);
      break;
    case 0x4016:  // controller strobe
      a.pads.strobe = value & 1;
      if (!a.pads.strobe) a.pads.strobed = 0;
      break;
    case 0x4017:  // frame counter
      a.five_step = value >> 7;
      a.irq_inhibit = (value >> 6) & 1;
      if (value & 0x80) a.quarter = a.half = 1;
      if (value & 0x40) a.frame_irq_out = a.frame_irq = 0;
      a.reset_delay = a.put ? 3 : 4;
      break;
    default:  // $4000, $4004, $4008, $4009, $400C, $400D: read from the shadow when used
      break;
  }
}

uint8_t apu_read_status() {
  apu_sync();
  CycApu& a = cyc_apu;
  uint8_t v = static_cast<uint8_t>(a.dmc_irq << 7 | a.frame_irq << 6 | (cyc_hw.internal_bus & 0x20));
  if (a.dmc_bytes && a.dmc_enable) v |= 0x10;
  for (int i = 0; i < 4; i++)
    if (a.len[i].count) v |= static_cast<uint8_t>(1 << i);
  cyc_hw.internal_bus = v;
  a.frame_irq_clear = 1;  // the flag itself drops at the next put cycle
  return v;
}

void apu_tick() {
  CycApu& a = cyc_apu;
  const uint8_t p = a.put;
  // Idle ports (no strobe, no shift pending, nothing loaded) step as a no-op.
  const CycPads& pads = a.pads;
  if (pads.strobe | pads.strobed | pads.shift_delay[0] | pads.shift_delay[1]) apu_pads_tick(p);
  // Usually a put cycle does nothing here and a get cycle only counts the DMC
  // timer down. The parity alternates every call, which a branch predicts
  // badly between the picture unit's work, so the common case is decided
  // without branching on it.
  const unsigned get = p ^ 1u;
  const unsigned put_work = (a.frame_irq_clear | a.dmc_start_delay) != 0;
  const unsigned get_work = (a.dmc_timer == 2) | (a.dmc_dma_cooldown != 0);
  if ((p & put_work) | (get & get_work)) {
    if (p) put_cycle_events();
    else dmc_output_step();
  } else {
    a.dmc_timer = static_cast<uint16_t>(a.dmc_timer - 2u * get);
  }
  if (a.dmc_enable_delay) enable_delay_step();
  if (!frame_counter_step() && (a.len[0].reload | a.len[1].reload | a.len[2].reload | a.len[3].reload)) {
    for (CycApuLength& l : a.len) {
      if (l.reload) {
        l.count = l.reload_value;
        l.reload = 0;
      }
    }
    cyc_apu_mix.dirty = 1;
  }
  a.half = 0;
  // Halt bits act from the tick after the write.
  a.len[0].halt = (a.reg[0] >> 5) & 1;
  a.len[1].halt = (a.reg[4] >> 5) & 1;
  a.len[2].halt = a.reg[8] >> 7;
  a.len[3].halt = (a.reg[12] >> 5) & 1;
  if (sound_on()) channel_step(p);
  a.put = !p;
}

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
  const CycApuRegion& s = region();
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
    if (a.len[i].count && p.period >= 8 && sweep_target(i) < 0x800) cap(a.put + 2u * p.timer);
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
  const CycApuRegion& s = region();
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
    const uint16_t irq = region().four_irq;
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
  if (!sound_on() && !cyc_fast_paths_off && cyc_board_allows_bulk_cycles(cyc_cart.board)) {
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
  bool bulk = n >= 8 && !cyc_fast_paths_off && sound_on() && !a.pads.strobe && cyc_board_allows_bulk_cycles(cyc_cart.board);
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

void apu_channel_outputs(uint8_t out[5]) {
  const CycApu& a = cyc_apu;
  for (int i = 0; i < 2; i++) {
    const CycApuPulse& p = a.pulse[i];
    uint8_t r = a.reg[4 * i];
    bool high = (kDutyPatterns[r >> 6] >> (7 - (p.step & 7))) & 1;
    if (high && a.len[i].count && p.period >= 8 && sweep_target(i) <= 0x7FF)
      out[i] = (r & 0x10) ? (r & 15) : (p.env_decay & 15);
    else
      out[i] = 0;
  }
  out[2] = a.tri.output & 15;
  uint8_t nr = a.reg[12];
  out[3] = (a.len[3].count && !(a.noise.shift & 1)) ? ((nr & 0x10) ? (nr & 15) : (a.noise.env_decay & 15)) : 0;
  out[4] = a.dmc_level & 0x7F;
  for (int i = 0; i < 5; i++)
    if (cyc_apu_mix.mute_mask & (1 << i)) out[i] = 0;
}

// --- Machine seams -----------------------------------------------------------

void cyc_apu_power_on() {
  CycApu& a = cyc_apu;
  a = CycApu{};
  a.put = 1;
  a.reset_delay = -1;
  a.dmc_rate = region().dmc_rates[0];
  a.dmc_timer = 1022;
  a.dmc_addr = 0xC000;
  a.dmc_sample_addr = 0xC000;
  a.dmc_sample_len = 1;
  a.dmc_bits = 8;
  a.dmc_silent = 1;
  a.dmc_out_silent = 1;
  a.noise.period = 4;
  a.noise.shift = 1;
  a.tri.output = 15;
  cyc_apu_mix.dirty = 1;
  cyc_apu_mix.event_spans = 0;
  cyc_apu_mix.event_span_cycles = 0;
  cyc_apu_lazy = CycApuLazy{};
}

void* cyc_apu_state_block(uint64_t* size) {
  apu_sync();
  if (size) *size = sizeof cyc_apu;
  cyc_apu_mix.dirty = 1;
  return &cyc_apu;
}

void cyc_apu_set_mute_mask(uint8_t mask) {
  apu_sync();
  mask &= 0x1F;
  if (mask != cyc_apu_mix.mute_mask) cyc_apu_mix.dirty = 1;
  cyc_apu_mix.mute_mask = mask;
}

bool cyc_apu_irq_pending() { return cyc_apu.frame_irq_out || cyc_apu.dmc_irq; }
uint16_t cyc_apu_noise_shift() {
  apu_sync();
  return cyc_apu.noise.shift;
}
void cyc_apu_set_dmc_timer(uint16_t timer) {
  apu_sync();
  cyc_apu.dmc_timer = timer;
}
void cyc_apu_set_noise_timer(uint16_t shift, uint16_t timer) {
  apu_sync();
  cyc_apu.noise.shift = shift;
  cyc_apu.noise.timer = timer;
  cyc_apu_mix.dirty = 1;
}
void cyc_apu_dmc_status(CycApuDmcStatus* out) {
  apu_sync();
  const CycApu& a = cyc_apu;
  *out = CycApuDmcStatus{a.dmc_addr,        a.dmc_bytes,   a.dmc_timer,      a.dmc_buffer,
                         a.dmc_have_buffer, a.dmc_shifter, a.dmc_bits,       a.dmc_out_silent,
                         a.dmc_playing,     a.dmc_enable,  a.dmc_dma};
}
