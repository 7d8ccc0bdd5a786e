// YM2413-family FM synthesiser (see fm_synth.h).
//
// Levels are attenuations on a logarithmic scale. Envelope, total level,
// volume, key-scale level and tremolo add up in 0.375 dB units (0-127, about
// 48 dB); a unit is 16 steps of the log-sine table's scale (1/256 octave), so
// the operator output is exp(-(logsin(phase) + 16 x attenuation)).
#include "cart/fm_synth.h"

#include <cmath>
#include <new>

namespace {

bool refuse_allocations = false;

// Derived tables, built once per process (not machine state).
bool tables_built = false;
uint16_t log_sine[256];  // -log2(sin) of a quarter wave, in 1/256 octave
uint16_t exp_table[256]; // 4095 x 2^(-i/256)

void build_tables() {
  if (tables_built) return;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 256; i++) {
    log_sine[i] = (uint16_t)std::lround(-std::log2(std::sin((i + 0.5) * pi / 512.0)) * 256.0);
    exp_table[i] = (uint16_t)std::lround(4095.0 * std::exp2(-i / 256.0));
  }
  tables_built = true;
}

// The chip's documented built-in patch set of the VRC7 (instruments 1-15),
// as read from the chip's die and published by the NES development community
// (NESdev wiki, "VRC7 audio"). Eight bytes each, in the order of registers
// $00-$07 of the custom instrument.
constexpr uint8_t kVrc7Patches[15][8] = {
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27},  // 1 buzzy bell
    {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},  // 2 guitar
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12},  // 3 wurly
    {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},  // 4 flute
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},  // 5 clarinet
    {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},  // 6 synth
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},  // 7 trumpet
    {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},  // 8 organ
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01},  // 9 bells
    {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},  // 10 vibes
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},  // 11 vibraphone
    {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},  // 12 tutti
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02},  // 13 fretless
    {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},  // 14 synth bass
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},  // 15 sweep
};

// Frequency multiplier x 2: codes 0-15 are 1/2, 1, 2 ... 10, 10, 12, 12, 15, 15.
constexpr uint8_t kMultiplier2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level at block 7 for the top four F-number bits, at 6 dB per
// octave, in 0.375 dB units (0 to 42 dB); each block lower takes 6 dB off.
constexpr uint8_t kKeyScaleLevel[16] = {0, 48, 64, 74, 80, 86, 90, 94, 96, 100, 102, 104, 106, 108, 110, 112};

// Envelope steps taken in eight consecutive chances: a rate's low two bits
// add a quarter of the speed to the next octave.
constexpr uint8_t kRateSteps[4][8] = {
    {1, 0, 1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 1, 1, 0}, {1, 1, 1, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 0}};

constexpr uint32_t kPhaseMask = (1u << 19) - 1;
constexpr uint32_t kPmPeriod = 8 * 1024;   // about 6.1 Hz
constexpr int32_t kAmPeriod = 26 * 512;    // about 3.7 Hz: up 0-13 and down again

int channel_count(const CycFm& fm) { return fm.chip_type == CYC_FM_CHIP_VRC7 ? 6 : CYC_FM_CHANNELS; }

const uint8_t* patch_of(const CycFm& fm, int ch) {
  const uint8_t inst = fm.reg[0x30 + ch] >> 4;
  return inst == 0 ? fm.reg : kVrc7Patches[inst - 1];
}

uint32_t fnum_of(const CycFm& fm, int ch) { return fm.reg[0x10 + ch] | ((fm.reg[0x20 + ch] & 1u) << 8); }
uint32_t block_of(const CycFm& fm, int ch) { return (fm.reg[0x20 + ch] >> 1) & 7u; }

uint32_t phase_step(uint32_t fnum, uint32_t block, uint8_t mult) {
  return ((fnum * kMultiplier2[mult]) << block) >> 1;
}

// Applies the slot's pending register changes to its derived values.
void refresh_slot(CycFm& fm, int ch, int carrier) {
  CycFmSlot& s = fm.slot[2 * ch + carrier];
  const uint8_t* p = patch_of(fm, ch);
  s.am = (p[carrier] >> 7) & 1;
  s.pm = (p[carrier] >> 6) & 1;
  s.sustained = (p[carrier] >> 5) & 1;
  s.ksr = (p[carrier] >> 4) & 1;
  s.mult = p[carrier] & 15;
  const uint8_t ksl = (carrier ? p[3] : p[2]) >> 6;
  s.wave = carrier ? (p[3] >> 4) & 1 : (p[3] >> 3) & 1;
  s.feedback = carrier ? 0 : p[3] & 7;
  s.level = carrier ? (uint8_t)((fm.reg[0x30 + ch] & 15) << 3) : (uint8_t)((p[2] & 63) << 1);
  s.ar = p[4 + carrier] >> 4;
  s.dr = p[4 + carrier] & 15;
  s.sl = p[6 + carrier] >> 4;
  s.rr = p[6 + carrier] & 15;
  const uint32_t fnum = fnum_of(fm, ch), block = block_of(fm, ch);
  s.ksl_att = 0;
  if (ksl) {
    const int a = kKeyScaleLevel[fnum >> 5] - 16 * (7 - (int)block);
    if (a > 0) s.ksl_att = (uint8_t)(a >> (3 - ksl));
  }
  s.rks = (uint8_t)(((block << 1) | (fnum >> 8)) >> (s.ksr ? 0 : 2));
  s.pg_step = phase_step(fnum, block, s.mult);
  s.update_requests = 0;
}

void request(CycFm& fm, int ch, uint8_t what) {
  fm.slot[2 * ch].update_requests |= what;
  fm.slot[2 * ch + 1].update_requests |= what;
}

void key_on(CycFm& fm, int ch) {
  for (int k = 0; k < 2; k++) {
    CycFmSlot& s = fm.slot[2 * ch + k];
    s.key_flag = 1;
    s.eg_state = CYC_FM_ATTACK;
    s.pg_phase = 0;
  }
}

void key_off(CycFm& fm, int ch) {
  for (int k = 0; k < 2; k++) {
    CycFmSlot& s = fm.slot[2 * ch + k];
    s.key_flag = 0;
    s.eg_state = CYC_FM_RELEASE;
  }
}

// Envelope units a rate (0-63) moves on this sample of the envelope clock.
uint32_t rate_increment(uint32_t rate, uint32_t counter) {
  if (rate == 0) return 0;
  const uint32_t high = rate >> 2, low = rate & 3;
  if (high < 12) {
    const uint32_t shift = 12 - high;
    if (counter & ((1u << shift) - 1)) return 0;
    return kRateSteps[low][(counter >> shift) & 7];
  }
  const uint32_t units = 1u << (high - 12);
  return kRateSteps[low][counter & 7] ? units : units >> 1;
}

void step_envelope(CycFm& fm, CycFmSlot& s, bool sustain_on) {
  uint32_t r;
  switch (s.eg_state) {
    case CYC_FM_ATTACK: r = s.ar; break;
    case CYC_FM_DECAY: r = s.dr; break;
    case CYC_FM_SUSTAIN: r = s.sustained ? 0 : s.rr; break;
    default: r = sustain_on ? 5 : s.sustained ? s.rr : 7; break;
  }
  uint32_t rate = r ? r * 4 + s.rks : 0;
  if (rate > 63) rate = 63;
  const uint32_t inc = rate_increment(rate, fm.eg_counter);
  uint32_t level = s.eg_level;
  if (s.eg_state == CYC_FM_ATTACK) {
    // The level falls by a quarter of itself per step: an exponential rise in output.
    if (rate >= 60) level = 0;
    for (uint32_t i = 0; i < inc && level; i++) level -= (level >> 2) + 1;
    if (level == 0) s.eg_state = CYC_FM_DECAY;
  } else {
    level += inc;
    if (level > CYC_FM_EG_MAX) level = CYC_FM_EG_MAX;
    if (s.eg_state == CYC_FM_DECAY && level >= s.sl * 8u) s.eg_state = CYC_FM_SUSTAIN;
  }
  s.eg_level = (uint8_t)level;
  const uint32_t out = level + s.level + s.ksl_att;
  s.eg_out = (uint8_t)(out > CYC_FM_EG_MAX ? CYC_FM_EG_MAX : out);
}

// The operator's output at its phase plus a modulation (in 1/1024 turns).
int16_t operator_output(const CycFmSlot& s, int32_t modulation, uint8_t lfo_am) {
  if (s.eg_level >= CYC_FM_EG_MAX) return 0;
  uint32_t att = s.eg_out + (s.am ? lfo_am : 0u);
  if (att > CYC_FM_EG_MAX) att = CYC_FM_EG_MAX;
  const uint32_t index = (uint32_t)((int32_t)(s.pg_phase >> 9) + modulation) & 1023;
  const bool negative = index & 512;
  if (negative && s.wave) return 0;
  uint32_t q = index & 255;
  if (index & 256) q = 255 - q;
  const uint32_t x = log_sine[q] + (att << 4);
  const int32_t v = x >= 12 * 256 ? 0 : exp_table[x & 255] >> (x >> 8);
  return (int16_t)(negative ? -v : v);
}

// Vibrato: the F-number moves by up to its top three bits, in eight steps.
int32_t vibrato_offset(uint32_t fnum, uint32_t pm_phase) {
  const int32_t r = (int32_t)(fnum >> 6);
  switch ((pm_phase >> 10) & 7) {
    case 1: case 3: return r >> 1;
    case 2: return r;
    case 5: case 7: return -(r >> 1);
    case 6: return -r;
    default: return 0;
  }
}

void advance_phase(const CycFm& fm, CycFmSlot& s, int ch) {
  uint32_t step = s.pg_step;
  if (s.pm) {
    const uint32_t fnum = fnum_of(fm, ch);
    step = phase_step((uint32_t)((int32_t)fnum + vibrato_offset(fnum, fm.pm_phase)), block_of(fm, ch), s.mult);
  }
  s.pg_phase = (s.pg_phase + step) & kPhaseMask;
}

bool slot_idle(const CycFmSlot& s) { return s.eg_state == CYC_FM_RELEASE && s.eg_level >= CYC_FM_EG_MAX; }

int32_t channel_output(CycFm& fm, int ch) {
  CycFmSlot& mod = fm.slot[2 * ch];
  CycFmSlot& car = fm.slot[2 * ch + 1];
  for (int k = 0; k < 2; k++)
    if (fm.slot[2 * ch + k].update_requests) refresh_slot(fm, ch, k);
  if (slot_idle(mod) && slot_idle(car)) {
    mod.output[1] = mod.output[0] = 0;
    car.output[1] = car.output[0] = 0;
    return 0;
  }
  const bool sustain_on = fm.reg[0x20 + ch] & 0x20;
  step_envelope(fm, mod, sustain_on);
  step_envelope(fm, car, sustain_on);
  // Feedback: the mean of the modulator's last two outputs, 0 to 4 pi deep.
  const int32_t fb = mod.feedback ? (mod.output[0] + mod.output[1]) >> (9 - mod.feedback) : 0;
  const int16_t m = operator_output(mod, fb, fm.lfo_am);
  mod.output[1] = mod.output[0];
  mod.output[0] = m;
  // The modulator moves the carrier's phase by up to 4 pi.
  const int16_t c = operator_output(car, m >> 1, fm.lfo_am);
  car.output[1] = car.output[0];
  car.output[0] = c;
  advance_phase(fm, mod, ch);
  advance_phase(fm, car, ch);
  return c;
}

}  // namespace

std::unique_ptr<CycFm> cyc_fm_new() {
  if (refuse_allocations) return nullptr;
  std::unique_ptr<CycFm> fm(new (std::nothrow) CycFm{});
  if (!fm) return nullptr;
  build_tables();
  fm->chip_type = CYC_FM_CHIP_YM2413;
  fm->tone_set = CYC_FM_TONES_VRC7;
  cyc_fm_reset(*fm);
  return fm;
}

void cyc_fm_refuse_allocations(bool refuse) { refuse_allocations = refuse; }

void cyc_fm_reset(CycFm& fm) {
  const uint8_t chip = fm.chip_type, tones = fm.tone_set;
  const uint32_t mask = fm.mask;
  fm = CycFm{};
  fm.chip_type = chip;
  fm.tone_set = tones;
  fm.mask = mask;
  fm.noise = 1;
  for (int i = 0; i < 2 * CYC_FM_CHANNELS; i++) {
    CycFmSlot& s = fm.slot[i];
    s.eg_state = CYC_FM_RELEASE;
    s.eg_level = s.eg_out = CYC_FM_EG_MAX;
    s.update_requests = CYC_FM_UPDATE_PATCH | CYC_FM_UPDATE_FREQ | CYC_FM_UPDATE_VOLUME;
  }
}

void cyc_fm_set_chip_type(CycFm& fm, uint8_t chip_type) { fm.chip_type = chip_type; }

void cyc_fm_reset_patch(CycFm& fm, uint8_t tone_set) {
  fm.tone_set = tone_set;
  for (int ch = 0; ch < CYC_FM_CHANNELS; ch++) request(fm, ch, CYC_FM_UPDATE_PATCH);
}

void cyc_fm_set_mask(CycFm& fm, uint32_t mask) { fm.mask = mask; }

void cyc_fm_write_reg(CycFm& fm, uint8_t reg, uint8_t value) {
  reg &= 0x3F;
  const int ch = reg & 15;
  if (reg >= 0x10 && (ch >= channel_count(fm))) return;
  if (reg == 0x0E && fm.chip_type == CYC_FM_CHIP_VRC7) return;
  const uint8_t old = fm.reg[reg];
  fm.reg[reg] = value;
  if (reg < 0x08) {
    for (int c = 0; c < CYC_FM_CHANNELS; c++)
      if ((fm.reg[0x30 + c] >> 4) == 0) request(fm, c, CYC_FM_UPDATE_PATCH);
    return;
  }
  switch (reg >> 4) {
    case 1: request(fm, ch, CYC_FM_UPDATE_FREQ); break;
    case 2:
      request(fm, ch, CYC_FM_UPDATE_FREQ);
      if ((value & 0x10) && !(old & 0x10)) key_on(fm, ch);
      else if (!(value & 0x10) && (old & 0x10)) key_off(fm, ch);
      break;
    case 3: request(fm, ch, CYC_FM_UPDATE_PATCH | CYC_FM_UPDATE_VOLUME); break;
    default: break;  // $08-$0F: the test register is only stored
  }
}

int16_t cyc_fm_calc(CycFm& fm) {
  fm.eg_counter++;
  fm.pm_phase = (fm.pm_phase + 1) % kPmPeriod;
  fm.am_phase = (fm.am_phase + 1) % kAmPeriod;
  const int32_t am_step = fm.am_phase >> 9;  // 0-25
  fm.lfo_am = (uint8_t)(am_step <= 13 ? am_step : 26 - am_step);
  if (fm.noise & 1) fm.noise ^= 0x800302;
  fm.noise >>= 1;
  int32_t sum = 0;
  const int n = channel_count(fm);
  for (int ch = 0; ch < n; ch++) {
    const int32_t out = channel_output(fm, ch);
    if (!((fm.mask >> ch) & 1)) sum += out;
  }
  if (sum > 32767) sum = 32767;
  if (sum < -32768) sum = -32768;
  return (int16_t)sum;
}
