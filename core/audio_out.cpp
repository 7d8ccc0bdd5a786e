// Audio output stage: mixer tables, resamplers, output filters and the ring.
// Arithmetic is done in the order written here, in double precision except
// where the mixer's single precision is stated, so a run's samples are the
// same on every run.
#include "core/audio_out.h"

#include <cmath>

#include "cart/board.h"
#include "core/apu.h"
#include "core/machine.h"

CycAudioOut cyc_audio_out;

namespace {

constexpr double kPi = 3.14159265358979323846;
// RC = 1 / (2 pi f) for the output filters' corner frequencies.
constexpr double kRc90 = 0.0017683882565766166;
constexpr double kRc440 = 0.0003617157797543079;
constexpr double kRc14k = 0.000011368210220849678;
constexpr double kRc37 = 0.004301484948429608;
constexpr double kOutputScale = 30000.0;

int32_t automatic_stage() { return cyc_board_has_expansion_audio() ? 2 : 1; }

// Windowed-sinc taps: row r is the band-limited step's impulse for a step at
// fraction r / 256 of an output sample; each row sums to 1.
void build_sinc_table() {
  CycAudioOut& o = cyc_audio_out;
  for (uint32_t r = 0; r <= CYC_SINC_PHASES; r++) {
    double sum = 0.0;
    for (uint32_t k = 0; k < CYC_SINC_TAPS; k++) {
      double x = (static_cast<double>(k) - CYC_SINC_HALF) - static_cast<double>(r) / CYC_SINC_PHASES;
      double tap = 0.0;
      if (std::fabs(x) < CYC_SINC_HALF) {
        double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        double w = 0.35875 + 0.48829 * std::cos(kPi * x / 32) + 0.14128 * std::cos(2 * kPi * x / 32) +
                   0.01168 * std::cos(3 * kPi * x / 32);
        tap = sinc * w;
      }
      o.sinc_table[r][k] = tap;
      sum += tap;
    }
    for (uint32_t k = 0; k < CYC_SINC_TAPS; k++) o.sinc_table[r][k] /= sum;
  }
  o.sinc_table_built = 1;
}

void build_mixer_tables() {
  CycAudioOut& o = cyc_audio_out;
  o.pulse_table[0] = 0.0f;
  for (int n = 1; n <= 30; n++) o.pulse_table[n] = static_cast<float>(95.52 / (8128.0 / n + 100.0));
  o.tnd_table[0] = 0.0f;
  for (int n = 1; n <= 202; n++) o.tnd_table[n] = static_cast<float>(163.67 / (24329.0 / n + 100.0));
}

// One emitted resampler value through both filter chains into the ring.
void output_sample(double v) {
  CycAudioOut& o = cyc_audio_out;
  o.hp90_y = (o.hp90_y + v - o.hp90_x) * o.hp90_a;
  o.hp90_x = v;
  o.hp440_y = (o.hp440_y + o.hp90_y - o.hp440_x) * o.hp440_a;
  o.hp440_x = o.hp90_y;
  o.lp14k_y += (o.hp440_y - o.lp14k_y) * o.lp14k_a;
  o.hp37_y = (o.hp37_y + v - o.hp37_x) * o.hp37_a;
  o.hp37_x = v;
  double s = (o.console == 2 ? o.hp37_y : o.lp14k_y) * kOutputScale;
  int16_t sample;
  if (s > 32767.0) sample = 32767;
  else if (s < -32768.0) sample = -32768;
  else if (s == s) sample = static_cast<int16_t>(s);  // truncates toward zero
  else sample = 0;  // NaN from a broken expansion sample must not reach the cast
  o.out_ring[o.out_write] = sample;
  o.out_write = (o.out_write + 1) % CYC_AUDIO_RING;
  // Full ring: the oldest sample is dropped, never the machine blocked.
  if (o.out_write == o.out_read) o.out_read = (o.out_write + 1) % CYC_AUDIO_RING;
}

void sinc_emit_due(double t) {
  CycAudioOut& o = cyc_audio_out;
  while (static_cast<double>(o.sinc_out + CYC_SINC_HALF) <= t) {
    double& slot = o.sinc_ring[o.sinc_out % CYC_SINC_PHASES];
    o.sinc_acc += slot;
    slot = 0.0;
    output_sample(o.sinc_acc);
    o.sinc_out++;
  }
}

void sinc_input(double x) {
  CycAudioOut& o = cyc_audio_out;
  double t = static_cast<double>(o.sinc_in) / o.cycles_per_sample;
  if (x != o.sinc_last) {
    double delta = x - o.sinc_last;
    double fi = std::floor(t);
    double u = (t - fi) * CYC_SINC_PHASES;
    double fr = std::floor(u);
    double f = u - fr;
    int64_t i = static_cast<int64_t>(fi);
    int r = static_cast<int>(fr);
    if (r >= static_cast<int>(CYC_SINC_PHASES)) {
      r = CYC_SINC_PHASES - 1;
      f = 1.0;
    }
    const double* t0 = o.sinc_table[r];
    const double* t1 = o.sinc_table[r + 1];
    for (int64_t j = i - CYC_SINC_HALF; j <= i + static_cast<int64_t>(CYC_SINC_HALF); j++) {
      if (j < 0) continue;
      int64_t k = j - i + CYC_SINC_HALF;
      o.sinc_ring[static_cast<uint64_t>(j) % CYC_SINC_PHASES] += (t0[k] + (t1[k] - t0[k]) * f) * delta;
    }
  }
  o.sinc_last = x;
  sinc_emit_due(t);
  o.sinc_in++;
}

void box_input(double x) {
  CycAudioOut& o = cyc_audio_out;
  o.box_phase += 1.0;
  o.box_sum += x;
  o.box_count += 1;
  if (o.box_phase >= o.cycles_per_sample) {
    o.box_phase -= o.cycles_per_sample;
    output_sample(o.box_sum / o.box_count);
    o.box_sum = 0.0;
    o.box_count = 0;
  }
}

}  // namespace

bool cyc_audio_enable(int32_t rate) {
  apu_sync();  // owed cycles run with the output as it was
  CycAudioOut& o = cyc_audio_out;
  if (rate <= 0) {
    o.enabled = 0;
    return false;
  }
  cyc_apu_mix.dirty = 1;
  o.enabled = 1;
  o.cycles_per_sample = cyc_machine_cpu_hz() / rate;
  o.box_sum = 0.0;
  o.box_phase = 0.0;
  o.box_count = 0;
  o.resampler = o.req_resampler;
  if (o.resampler == 1) {
    if (!o.sinc_table_built) build_sinc_table();
    o.sinc_in = 0;
    o.sinc_out = 0;
    for (double& d : o.sinc_ring) d = 0.0;
    o.sinc_last = 0.0;
    o.sinc_acc = 0.0;
  }
  o.console = o.req_console ? o.req_console : automatic_stage();
  // The filter histories and the ring carry over: enabling again does not
  // click or drop samples already waiting.
  double dt = 1.0 / rate;
  o.hp90_a = kRc90 / (kRc90 + dt);
  o.hp440_a = kRc440 / (kRc440 + dt);
  o.lp14k_a = dt / (kRc14k + dt);
  o.hp37_a = kRc37 / (kRc37 + dt);
  build_mixer_tables();
  return true;
}

uint64_t cyc_audio_read(int16_t* out, uint64_t n) {
  CycAudioOut& o = cyc_audio_out;
  uint64_t moved = 0;
  while (moved < n && o.out_read != o.out_write) {
    out[moved++] = o.out_ring[o.out_read];
    o.out_read = (o.out_read + 1) % CYC_AUDIO_RING;
  }
  return moved;
}

void cyc_audio_set_resampler(int32_t mode) { cyc_audio_out.req_resampler = mode == 1 ? 1 : 0; }

int32_t cyc_audio_resampler() {
  return cyc_audio_out.enabled ? cyc_audio_out.resampler : cyc_audio_out.req_resampler;
}

void cyc_audio_set_output_stage(int32_t stage) {
  apu_sync();
  CycAudioOut& o = cyc_audio_out;
  o.req_console = stage;
  if (o.enabled) o.console = stage ? stage : automatic_stage();
}

int32_t cyc_audio_output_stage() {
  return cyc_audio_out.req_console ? cyc_audio_out.req_console : automatic_stage();
}

double cyc_audio_mix(const uint8_t out[5]) {
  const CycAudioOut& o = cyc_audio_out;
  // Masks keep any record, even a corrupt one, inside the tables.
  unsigned p = (out[0] & 15u) + (out[1] & 15u);
  unsigned tnd = 3 * (out[2] & 15u) + 2 * (out[3] & 15u) + (out[4] & 127u);
  float mix = o.pulse_table[p] + o.tnd_table[tnd];
  return static_cast<double>(mix);
}

void cyc_audio_input(double x) {
  if (cyc_audio_out.resampler == 1) sinc_input(x);
  else box_input(x);
}

void cyc_audio_input_span(double x, uint32_t k) {
  CycAudioOut& o = cyc_audio_out;
  if (o.resampler == 1) {
    if (x == o.sinc_last && k) {
      // An unchanged input adds no step: only the due outputs are emitted.
      o.sinc_in += k;
      sinc_emit_due(static_cast<double>(o.sinc_in - 1) / o.cycles_per_sample);
      return;
    }
    while (k--) sinc_input(x);
    return;
  }
  // The box average, one addition per cycle as box_input does it (the sums
  // must round the same way), with the running values kept in registers.
  double phase = o.box_phase, sum = o.box_sum;
  int32_t count = o.box_count;
  const double cps = o.cycles_per_sample;
  for (; k; k--) {
    phase += 1.0;
    sum += x;
    count += 1;
    if (phase >= cps) {
      phase -= cps;
      output_sample(sum / count);
      sum = 0.0;
      count = 0;
    }
  }
  o.box_phase = phase;
  o.box_sum = sum;
  o.box_count = count;
}
