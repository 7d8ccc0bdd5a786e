// Expansion sound: register writes, the per-CPU-cycle clocks and the mixer
// sample of the MMC5, VRC6, Sunsoft 5B and Namco 163 (the VRC7 is in
// vrc7_sound.cpp). Each chip's output is weighted so that it sits at its
// known level against the audio unit's channels.
#include "cart/expaudio.h"

#include <cmath>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/fds.h"
#include "cart/vrc7_sound.h"

namespace {

// --- MMC5: two pulses without sweep, and an 8-bit PCM level ---
// $5000/$5004 duty, halt, constant volume, volume/period; $5002/$5006 period
// low; $5003/$5007 period high and length; $5010 PCM mode (bit 0 read mode,
// bit 7 IRQ); $5011 PCM level; $5015 channel enables.

constexpr uint8_t kLengthTable[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                      12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
constexpr uint8_t kMmc5Duty[4] = {0x02, 0x06, 0x1E, 0xF9};
constexpr uint16_t kMmc5FrameCycles = 7457;

void mmc5_write(uint16_t address, uint8_t v) {
  CycMmc5& m = cyc_cart.mmc5;
  if (address <= 0x5007) {
    const int n = (address >> 2) & 1;
    CycMmc5Pulse& p = m.pulse[n];
    switch (address & 3) {
      case 0: p.control = v; break;
      case 2: p.timer_low = v; break;
      case 3:
        p.timer_high = v;
        if ((m.pulse_enable >> n) & 1) p.length = kLengthTable[v >> 3];
        p.seq = 0;
        p.env_start = 1;
        break;
      default: break;  // $5001/$5005: no sweep unit
    }
    return;
  }
  switch (address) {
    case 0x5010: m.pcm_mode = v; break;
    case 0x5011:
      if (m.pcm_mode & 1) break;  // read mode: the level comes from program reads
      if (v) m.pcm_out = v;
      m.pcm_irq = v == 0;
      break;
    case 0x5015:
      m.pulse_enable = v & 3;
      for (int n = 0; n < 2; n++)
        if (!((v >> n) & 1)) m.pulse[n].length = 0;
      break;
    default: break;
  }
}

void mmc5_clock_frame(CycMmc5Pulse& p) {
  const bool loop = p.control & 0x20;
  if (p.length && !loop) p.length--;
  if (p.env_start) {
    p.env_start = 0;
    p.env_volume = 15;
    p.env_divider = p.control & 15;
  } else if (p.env_divider) {
    p.env_divider--;
  } else {
    p.env_divider = p.control & 15;
    if (p.env_volume) p.env_volume--;
    else if (loop) p.env_volume = 15;
  }
}

void mmc5_tick() {
  CycMmc5& m = cyc_cart.mmc5;
  const bool frame = m.frame_divider == kMmc5FrameCycles - 1;
  m.frame_divider = frame ? 0 : (uint16_t)(m.frame_divider + 1);
  for (CycMmc5Pulse& p : m.pulse) {
    if (p.timer) {
      p.timer--;
    } else {
      const uint32_t period = ((p.timer_high & 7u) << 8) | p.timer_low;
      p.timer = (uint16_t)(2 * (period + 1) - 1);
      p.seq = (p.seq + 1) & 7;
    }
    if (frame) mmc5_clock_frame(p);
  }
}

double mmc5_sample() {
  const CycMmc5& m = cyc_cart.mmc5;
  uint32_t sum = 0;
  for (const CycMmc5Pulse& p : m.pulse) {
    if (!p.length || !((kMmc5Duty[p.control >> 6] >> p.seq) & 1)) continue;
    sum += (p.control & 0x10) ? (p.control & 15u) : p.env_volume;
  }
  return -(sum * 0.00992 + m.pcm_out * 0.004420049150665695);
}

// --- VRC6: two pulses and a sawtooth ---
// Per channel $x000-$x002 (x = 9, A, B): pulse mode/duty/volume or saw rate,
// period low, enable and period high. $9003: halt and period shifts.

void vrc6_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  const int ch = (address >> 12) - 9;
  const int r = address & 3;
  if (ch < 0 || ch > 2) return;
  if (r == 3) {
    if (ch == 0) c.vrc6_control = v & 7;  // $A003 is not decoded
    return;
  }
  c.vrc6_regs[ch][r] = v;
  if (r == 2 && !(v & 0x80)) {
    // A disabled channel restarts its waveform.
    if (ch < 2) {
      c.vrc6_step[ch] = 15;
    } else {
      c.vrc6_step[2] = 0;
      c.vrc6_accumulator = 0;
    }
  }
}

void vrc6_tick() {
  CycCart& c = cyc_cart;
  if (c.vrc6_control & 1) return;  // halted: every channel keeps its output
  const uint32_t shift = (c.vrc6_control & 4) ? 8 : (c.vrc6_control & 2) ? 4 : 0;
  for (int ch = 0; ch < 3; ch++) {
    if (c.vrc6_timer[ch]) {
      c.vrc6_timer[ch]--;
      continue;
    }
    const uint8_t* r = c.vrc6_regs[ch];
    c.vrc6_timer[ch] = (uint16_t)((((r[2] & 15u) << 8) | r[1]) >> shift);
    if (!(r[2] & 0x80)) continue;
    if (ch < 2) {
      c.vrc6_step[ch] = (c.vrc6_step[ch] - 1) & 15;
    } else if (++c.vrc6_step[2] == 14) {
      c.vrc6_step[2] = 0;
      c.vrc6_accumulator = 0;
    } else if (!(c.vrc6_step[2] & 1)) {
      c.vrc6_accumulator = (uint8_t)(c.vrc6_accumulator + (r[0] & 0x3F));
    }
  }
}

double vrc6_sample() {
  const CycCart& c = cyc_cart;
  uint32_t sum = c.vrc6_accumulator >> 3;
  for (int ch = 0; ch < 2; ch++) {
    const uint8_t* r = c.vrc6_regs[ch];
    if (!(r[2] & 0x80)) continue;
    if ((r[0] & 0x80) || c.vrc6_step[ch] <= ((r[0] >> 4) & 7)) sum += r[0] & 15u;
  }
  return -(sum * 0.00992);
}

// --- Sunsoft 5B: three square tones, a noise source and one envelope ---
// $C000 register address, $E000 data. R0-R5 tone periods, R6 noise period,
// R7 tone/noise disables, R8-R10 volumes (bit 4: envelope), R11-R12 envelope
// period, R13 envelope shape.

void s5b_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  if (address < 0xE000) {
    c.s5b_address = v;
    return;
  }
  if (c.s5b_address >= 16) return;
  c.s5b_reg[c.s5b_address] = v;
  if (c.s5b_address != 13) return;
  c.s5b_hold = 0;
  c.s5b_count = 0;
  c.s5b_up = (v & 4) ? 1 : 0;
  c.s5b_env = c.s5b_up ? 0 : 31;
}

void s5b_envelope_step() {
  CycCart& c = cyc_cart;
  if (c.s5b_up && c.s5b_env < 31) {
    c.s5b_env++;
    return;
  }
  if (!c.s5b_up && c.s5b_env > 0) {
    c.s5b_env--;
    return;
  }
  const uint8_t shape = c.s5b_reg[13];
  const uint8_t alternate = (shape >> 1) & 1;
  if (!(shape & 8)) {
    c.s5b_env = 0;
    c.s5b_hold = 1;
  } else if (shape & 1) {
    c.s5b_hold = 1;
    c.s5b_env = c.s5b_up != alternate ? 31 : 0;
  } else if (alternate) {
    c.s5b_up ^= 1;  // the end level holds for one more step
  } else {
    c.s5b_env = c.s5b_up ? 0 : 31;
  }
}

// One step of the chip, every 16 CPU cycles.
void s5b_step() {
  CycCart& c = cyc_cart;
  const uint8_t* r = c.s5b_reg;
  for (int ch = 0; ch < 3; ch++) {
    uint32_t period = ((r[2 * ch + 1] & 15u) << 8) | r[2 * ch];
    if (!period) period = 1;
    if (c.s5b_tone_count[ch] + 1u >= period) {
      c.s5b_tone_count[ch] = 0;
      c.s5b_tone_out ^= (uint8_t)(1 << ch);
    } else {
      c.s5b_tone_count[ch]++;
    }
  }
  uint32_t env_period = r[11] | (r[12] << 8);
  if (!env_period) env_period = 1;
  if (c.s5b_count + 1u >= env_period) {
    c.s5b_count = 0;
    if (!c.s5b_hold) s5b_envelope_step();
  } else {
    c.s5b_count++;
  }
  c.s5b_noise_phase ^= 1;
  if (c.s5b_noise_phase) return;
  uint32_t noise_period = r[6] & 31u;
  if (!noise_period) noise_period = 1;
  if (++c.s5b_noise_count >= noise_period) {
    c.s5b_noise_count = 0;
    const uint32_t l = c.s5b_lfsr;
    c.s5b_lfsr = (l >> 1) | (((l ^ (l >> 3)) & 1u) << 16);
  }
}

void s5b_tick() {
  CycCart& c = cyc_cart;
  if (++c.s5b_prescaler <= 15) return;
  c.s5b_prescaler = 0;
  s5b_step();
}

double s5b_sample() {
  const CycCart& c = cyc_cart;
  const uint8_t mix = c.s5b_reg[7];
  double sum = 0;
  for (int ch = 0; ch < 3; ch++) {
    const bool tone = ((c.s5b_tone_out >> ch) & 1) || ((mix >> ch) & 1);
    const bool noise = (c.s5b_lfsr & 1) || ((mix >> (ch + 3)) & 1);
    if (!tone || !noise) continue;
    const uint8_t vol = c.s5b_reg[8 + ch];
    const uint32_t v = vol & 15;
    sum += cyc_5b_volume[(vol & 0x10) ? c.s5b_env : v ? 2 * v + 1 : 0];
  }
  return sum * 0.1488;
}

// --- Namco 163: up to eight wavetable channels in its 128-byte RAM ---
// Channel c at RAM $40 + 8c: frequency low, phase low, frequency middle, phase
// middle, frequency bits 16-17 and length, phase high, wave address, volume.
// RAM $7F bits 4-6: enabled channels - 1. One channel is updated every 15 CPU
// cycles, and only the one updated last is heard.

void n163_update_channel() {
  CycCart& c = cyc_cart;
  uint8_t* ram = c.exram;
  uint8_t* ch = ram + 0x40 + 8 * c.n163_channel;
  const uint32_t freq = ch[0] | (ch[2] << 8) | ((ch[4] & 3u) << 16);
  const uint32_t length = 256 - (ch[4] & 0xFCu);
  uint32_t phase = ch[1] | (ch[3] << 8) | ((uint32_t)ch[5] << 16);
  phase = (phase + freq) % (length << 16);
  ch[1] = (uint8_t)phase;
  ch[3] = (uint8_t)(phase >> 8);
  ch[5] = (uint8_t)(phase >> 16);
  const uint32_t s = ((phase >> 16) + ch[6]) & 0xFF;
  const int32_t sample = (ram[s >> 1] >> ((s & 1) * 4)) & 15;
  c.n163_output = (int16_t)((sample - 8) * (ch[7] & 15));
  const uint8_t enabled = (ram[0x7F] >> 4) & 7;
  c.n163_channel = c.n163_channel > 7 - enabled ? (uint8_t)(c.n163_channel - 1) : 7;
}

void n163_tick() {
  CycCart& c = cyc_cart;
  if (c.n163_prg0 & 0x40) return;  // sound disabled
  if (++c.n163_tick <= 14) return;
  c.n163_tick = 0;
  n163_update_channel();
}

// Cartridges differ in how loud they mix the chip (their submapper says
// which): 12 dB, 16.5 dB or 18.75 dB, or no sound at all.
const double kN163Gain12 = std::pow(10.0, 12.0 / 20.0);
const double kN163Gain16 = std::pow(10.0, 16.5 / 20.0);
const double kN163Gain18 = std::pow(10.0, 18.75 / 20.0);

double n163_gain() {
  switch (cyc_cart.header.submapper) {
    case 0: case 1: case 3: return kN163Gain12;
    case 4: return kN163Gain16;
    case 5: return kN163Gain18;
    default: return 0.0;
  }
}

double n163_sample() {
  const CycCart& c = cyc_cart;
  if (c.n163_prg0 & 0x40) return 0.0;
  return n163_gain() * 0.1488 / 225.0 * c.n163_output;
}

}  // namespace

void cyc_expaudio_write(uint16_t address, uint8_t value) {
  switch (cyc_cart.board) {
    case 5: mmc5_write(address, value); break;
    case 24: case 26: vrc6_write(address, value); break;
    case 69: s5b_write(address, value); break;
    case 85: cyc_vrc7_port_write(address, value); break;
    default: break;  // Namco 163: the board keeps the RAM and the port address itself
  }
}

void cyc_expaudio_m2_tick() {
  switch (cyc_cart.board) {
    case 5: mmc5_tick(); break;
    case 24: case 26: vrc6_tick(); break;
    case 69: s5b_tick(); break;
    case 19: n163_tick(); break;
    case 85: cyc_vrc7_tick(); break;
    default: break;
  }
}

double cyc_expaudio_sample() {
  switch (cyc_cart.board) {
    case 5: return mmc5_sample();
    case 24: case 26: return vrc6_sample();
    case 69: return s5b_sample();
    case 19: return n163_sample();
    case 85: return cyc_vrc7_sample();
    case 20: return fds_audio_output();
    default: return 0.0;
  }
}

void cyc_expaudio_mmc5_pcm_read(uint16_t address, uint8_t value) {
  CycMmc5& m = cyc_cart.mmc5;
  if (!(m.pcm_mode & 1) || address < 0x8000 || address >= 0xC000) return;
  if (value) m.pcm_out = value;
  m.pcm_irq = value == 0;
}
