// The RAM adapter's wavetable channel: a 64-step 6-bit wave, a volume
// envelope, a frequency modulator with a 64-entry step table, and the master
// volume; the "hardware" profile adds the analogue low-pass.
#include <algorithm>
#include <cstring>

#include "cart/fds.h"
#include "core/event_ring.h"

namespace {

// Set only by fds_audio_set_profile; it changes what $4080/$4082/$4083 writes do and the output
// order in fds_audio_step.
bool g_rules_a = false;  // "mesen2" and "hardware": the later playback rules
bool g_lowpass = false;  // "hardware"
// Wave and modulator step counts since the last flush; they live outside CycFdsSound, and both the
// flush and fds_audio_reset zero them.
uint32_t g_wave_steps = 0;
uint32_t g_mod_steps = 0;
double g_filter = 0.0;

constexpr int kModSteps[8] = {0, 1, 2, 4, 0, -4, -2, -1};  // entry 4 resets the counter
// Indexed by master_vol; level_of divides by 1152 = 32 * 36, so gain 32 and sample 63 reach 63
// with factor 36, and 32 * 24 * 63 / 1152 = 42 with factor 24.
constexpr uint32_t kMasterFactor[4] = {36, 24, 17, 14};
constexpr double kLowpassScale = 0.00566917917977328;
constexpr double kLowpassCoefficient = 0.006996619374217472;

// Counter times gain over 16, raised by 2 (or lowered by 1 for a negative counter) when a
// remainder is left and bit 7 is clear, wrapped into [-64, 191], then times vol_freq over 64,
// rounded up on bit 5. Example: counter 10, gain 5 gives 50, then 3 remainder 2, then 5; vol_freq
// 512 gives 2560 >> 6 = 40.
void refresh_mod_out(CycFdsSound& s) {
  int32_t t = int32_t(s.mod_counter) * s.mod_gain;
  const int32_t r = t & 15;
  t >>= 4;
  if (r != 0 && !(t & 0x80)) t = s.mod_counter < 0 ? t - 1 : t + 2;
  if (t >= 192) t -= 256;
  else if (t < -64) t += 256;
  const int32_t p = t * s.vol_freq;
  s.mod_out = (p >> 6) + ((p & 0x20) ? 1 : 0);
}

// Example: speed 0 with the reset master speed 232 gives 1 * 232 * 8 = 1856 ticks.
uint32_t envelope_reload(uint8_t speed, uint8_t master) { return (uint32_t(speed) + 1) * master * 8; }

// One envelope tick; true when the gain changed.
bool envelope_step(uint32_t& timer, uint8_t speed, uint8_t& gain, uint8_t inc, uint8_t master) {
  const bool fires = timer == 1;
  --timer;
  if (!fires) return false;
  timer = envelope_reload(speed, master);
  // Rising stops at 32 and falling at 0, so a gain above 32 written directly never rises; a false
  // result keeps the caller from logging.
  if (inc) {
    if (gain < 32) {
      ++gain;
      return true;
    }
  } else if (gain > 0) {
    --gain;
    return true;
  }
  return false;
}

uint8_t level_of(const CycFdsSound& s, uint8_t sample) {
  // Gain is capped at 32 here even though $4080/$4084 can store up to 63.
  const uint32_t level = std::min<uint32_t>(s.vol_gain, 32) * kMasterFactor[s.master_vol & 3];
  return static_cast<uint8_t>(level * sample / 1152);
}

void advance_wave(CycFdsSound& s, int32_t pitch) {
  // A carry out of the 16-bit accumulator moves one wave step: pitch 1024 steps once every 64
  // calls.
  const uint32_t sum = uint32_t(s.sound_acc) + uint32_t(pitch);
  s.sound_acc = static_cast<uint16_t>(sum);
  if (sum > 0xFFFF) {
    s.sound_pos = (s.sound_pos + 1) & 63;
    ++g_wave_steps;
  }
}

}  // namespace

void fds_audio_set_profile(uint32_t profile) {
  // Profile 1 gets the later rules, 2 adds the low-pass, and 0 or any other value gets neither.
  g_rules_a = profile == 1 || profile == 2;
  g_lowpass = profile == 2;
}

void fds_audio_reset() {
  cyc_fds_sound().master_speed = 232;
  g_wave_steps = g_mod_steps = 0;
  g_filter = 0.0;
}

void fds_audio_write(uint16_t address, uint8_t value) {
  CycFdsSound& s = cyc_fds_sound();
  if (address < 0x4080) {
    // $4040-$407F store a 6-bit sample only while $4089 bit 7 is set; addresses below $4040 do
    // nothing.
    if (address >= 0x4040 && s.wave_write) s.wave[address & 63] = value & 63;
    return;
  }
  if (address > 0x408A) return;
  s.regs[address - 0x4080] = value;
  switch (address) {
    case 0x4080:
      s.vol_speed = value & 63;
      // Bit 7 switches the envelope off and loads the gain directly; every write reloads the
      // timer.
      s.vol_off = value >> 7;
      s.vol_inc = (value >> 6) & 1;
      s.vol_timer = envelope_reload(s.vol_speed, s.master_speed);
      if (value & 0x80) s.vol_gain = value & 63;
      if (g_rules_a) refresh_mod_out(s);
      break;
    case 0x4082:
      s.vol_freq = static_cast<uint16_t>((s.vol_freq & 0xF00) | value);
      if (g_rules_a) refresh_mod_out(s);
      break;
    case 0x4083:
      s.env_disabled = (value >> 6) & 1;
      s.halt = value >> 7;
      if (g_rules_a && (value & 0x80)) s.sound_pos = 0;
      if (value & 0x40) {
        s.vol_timer = envelope_reload(s.vol_speed, s.master_speed);
        s.mod_timer = envelope_reload(s.mod_speed, s.master_speed);
      }
      s.vol_freq = static_cast<uint16_t>((s.vol_freq & 0xFF) | (value & 15) << 8);
      if (g_rules_a) refresh_mod_out(s);
      break;
    case 0x4084:
      s.mod_speed = value & 63;
      s.mod_off = value >> 7;
      s.mod_inc = (value >> 6) & 1;
      s.mod_timer = envelope_reload(s.mod_speed, s.master_speed);
      if (value & 0x80) s.mod_gain = value & 63;
      refresh_mod_out(s);
      break;
    case 0x4085:
      // Bit 6 is the sign of a 7-bit counter in [-64, 63]: 0x7F becomes -1 and 0x3F stays 63.
      s.mod_counter = static_cast<int8_t>((value & 0x40) ? (value & 0x7F) - 128 : (value & 0x7F));
      refresh_mod_out(s);
      break;
    case 0x4086:
      s.mod_freq = static_cast<uint16_t>((s.mod_freq & 0xF00) | value);
      break;
    case 0x4087:
      s.mod_freq = static_cast<uint16_t>((s.mod_freq & 0xFF) | (value & 15) << 8);
      s.mod_disabled = value >> 7;
      // Bit 7 stops the modulator, clears its accumulator and opens the table to $4088.
      if (value & 0x80) s.mod_acc = 0;
      break;
    case 0x4088:
      // Each write fills two neighbouring entries and moves on by two, so 32 writes fill the
      // 64-entry table.
      if (s.mod_disabled) {
        s.mod_table[s.mod_pos] = value & 7;
        s.mod_table[(s.mod_pos + 1) & 63] = value & 7;
        s.mod_pos = (s.mod_pos + 2) & 63;
      }
      break;
    case 0x4089:
      s.wave_write = value >> 7;
      s.master_vol = value & 3;
      break;
    case 0x408A:
      s.master_speed = value;
      break;
    default:
      break;
  }
}

bool fds_audio_read(uint16_t address, uint8_t* value) {
  const CycFdsSound& s = cyc_fds_sound();
  uint8_t v;
  // While the wave is not writable, any wave address reads the entry being played, not the one
  // addressed.
  if (address >= 0x4040 && address < 0x4080) v = s.wave_write ? s.wave[address & 63] : s.wave[s.sound_pos & 63];
  else if (address == 0x4090) v = s.vol_gain;
  else if (address == 0x4092) v = s.mod_gain;
  else return false;
  *value = static_cast<uint8_t>((*value & 0xC0) | (v & 0x3F));
  return true;
}

void fds_audio_step() {
  CycFdsSound& s = cyc_fds_sound();
  // Envelopes, then modulator, then wave, so a new gain or counter feeds this step's pitch.
  if (!s.env_disabled && !s.halt && s.master_speed != 0) {
    if (!s.vol_off && envelope_step(s.vol_timer, s.vol_speed, s.vol_gain, s.vol_inc, s.master_speed))
      cyc_ring_record(CYC_EV_FDS_ENV, 0, s.vol_gain);
    if (!s.mod_off) {
      if (envelope_step(s.mod_timer, s.mod_speed, s.mod_gain, s.mod_inc, s.master_speed))
        cyc_ring_record(CYC_EV_FDS_ENV, 1, s.mod_gain);
      refresh_mod_out(s);
    }
  }
  if (!s.mod_disabled && s.mod_freq != 0) {
    const uint32_t sum = uint32_t(s.mod_acc) + s.mod_freq;
    s.mod_acc = static_cast<uint16_t>(sum);
    if (sum > 0xFFFF) {
      const uint8_t v = s.mod_table[s.mod_pos & 63] & 7;
      if (v == 4) {
        s.mod_counter = 0;
      } else {
        int32_t c = s.mod_counter + kModSteps[v];
        // Wraps within [-64, 63]: 62 + 4 = 66 becomes -62.
        if (c > 63) c -= 128;
        else if (c < -64) c += 128;
        s.mod_counter = static_cast<int8_t>(c);
      }
      s.mod_pos = (s.mod_pos + 1) & 63;
      ++g_mod_steps;
      refresh_mod_out(s);
    }
  }
  // A negative mod_out can bring pitch to 0 or below, and then the wave holds its position.
  const int32_t pitch = int32_t(s.vol_freq) + s.mod_out;
  if (!g_rules_a) {
    // Earlier rules: a halt plays wave[0] and rewinds; the level comes from the position before it
    // moves.
    if (s.halt) {
      s.sound_out = level_of(s, s.wave[0]);
      s.sound_pos = 0;
      return;
    }
    s.sound_out = level_of(s, s.wave[s.sound_pos & 63]);
    if (pitch > 0 && !s.wave_write) advance_wave(s, pitch);
    return;
  }
  // Later rules: writable wave RAM holds the last level, but the position still moves unless
  // halted.
  if (!s.wave_write) s.sound_out = level_of(s, s.wave[s.sound_pos & 63]);
  if (!s.halt && pitch > 0) advance_wave(s, pitch);
}

double fds_audio_output() {
  const CycFdsSound& s = cyc_fds_sound();
  // Direct output is linear: level 63 gives 0.252.
  if (!g_lowpass) return s.sound_out * 0.004;
  // Each call moves about 0.7% of the way to the scaled level; a steady 63 settles near 0.357.
  g_filter += (s.sound_out * kLowpassScale - g_filter) * kLowpassCoefficient;
  return g_filter;
}

void cyc_fds_audio_flush_stats() {
  if (g_wave_steps || g_mod_steps)
    cyc_ring_record(CYC_EV_FDS_AUDIO, static_cast<int32_t>(std::min<uint32_t>(g_mod_steps, 65535)), g_wave_steps);
  g_wave_steps = g_mod_steps = 0;
}

void cyc_fds_audio_dump(FILE* out) {
  const CycFdsSound& s = cyc_fds_sound();
  std::fprintf(out, "fds.vol speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u\n", s.vol_speed, s.vol_gain,
               s.vol_off, s.vol_inc, s.vol_freq, s.vol_timer);
  std::fprintf(out,
               "fds.mod speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u counter=%d disabled=%u pos=%u acc=%04X "
               "out=%d\n",
               s.mod_speed, s.mod_gain, s.mod_off, s.mod_inc, s.mod_freq, s.mod_timer, s.mod_counter, s.mod_disabled,
               s.mod_pos, s.mod_acc, s.mod_out);
  std::fprintf(out,
               "fds.sound master_speed=%02X env_disabled=%u halt=%u master_vol=%u wave_write=%u pos=%u acc=%04X "
               "out=%u\n",
               s.master_speed, s.env_disabled, s.halt, s.master_vol, s.wave_write, s.sound_pos, s.sound_acc,
               s.sound_out);
  std::fprintf(out, "fds.wave");
  for (uint8_t w : s.wave) std::fprintf(out, " %02X", w);
  std::fprintf(out, "\nfds.mod_table ");
  for (uint8_t m : s.mod_table) std::fprintf(out, "%u", m);
  std::fprintf(out, "\n");
}

size_t cyc_fds_audio_export(uint8_t* b) {
  const CycFdsSound& s = cyc_fds_sound();
  // A fixed 171-byte little-endian layout, independent of the struct's; bytes 101-104 stay zero.
  std::memset(b, 0, 171);
  auto put16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
  b[0] = s.vol_speed; b[1] = s.vol_gain; b[2] = s.vol_off; b[3] = s.vol_inc;
  put16(4, s.vol_freq);
  put32(6, s.vol_timer);
  b[10] = s.master_speed;
  b[11] = s.mod_speed; b[12] = s.mod_gain; b[13] = s.mod_off; b[14] = s.mod_inc;
  put16(15, s.mod_freq);
  put32(17, s.mod_timer);
  b[21] = s.master_speed;
  b[22] = static_cast<uint8_t>(s.mod_counter);
  b[23] = s.mod_disabled;
  b[24] = s.mod_pos;
  put16(25, s.mod_acc);
  std::memcpy(b + 27, s.mod_table, 64);
  put32(91, static_cast<uint32_t>(s.mod_out));
  b[95] = s.wave_write; b[96] = s.env_disabled; b[97] = s.halt; b[98] = s.master_vol;
  put16(99, s.sound_acc);
  b[105] = s.sound_pos;
  b[106] = s.sound_out;
  std::memcpy(b + 107, s.wave, 64);
  return 171;
}
