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
#include "core/apu_region.h"
#include "core/audio_out.h"
#include "core/bus.h"
#include "core/fast/switch.h"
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

}  // namespace

// Sweep target of pulse i with the current shift, whether or not the sweep
// is enabled; pulse 1 negates in ones' complement, pulse 2 in two's.
int apu_sweep_target(int i) {
  const CycApuPulse& p = cyc_apu.pulse[i];
  uint8_t r = cyc_apu.reg[1 + 4 * i];
  int delta = p.period >> (r & 7);
  if (!(r & 0x08)) return p.period + delta;
  int t = p.period - delta - (i == 0 ? 1 : 0);
  return t < 0 ? 0 : t;
}

namespace {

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
  int target = apu_sweep_target(i);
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
  if (apu_sound_on()) {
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
  const CycApuRegion& s = apu_region();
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
      a.noise.period = apu_region().noise_periods[value & 15];
      break;
    case 0x400F:  // noise length
      length_load(3, value);
      a.noise.env_start = 1;
      break;
    case 0x4010:  // DMC flags and rate
      a.dmc_irq_enable = value >> 7;
      a.dmc_loop = (value >> 6) & 1;
      a.dmc_rate = apu_region().dmc_rates[value & 15];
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
  if (apu_sound_on()) channel_step(p);
  a.put = !p;
}

void apu_channel_outputs(uint8_t out[5]) {
  const CycApu& a = cyc_apu;
  for (int i = 0; i < 2; i++) {
    const CycApuPulse& p = a.pulse[i];
    uint8_t r = a.reg[4 * i];
    bool high = (kDutyPatterns[r >> 6] >> (7 - (p.step & 7))) & 1;
    if (high && a.len[i].count && p.period >= 8 && apu_sweep_target(i) <= 0x7FF)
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
  a.dmc_rate = apu_region().dmc_rates[0];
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
