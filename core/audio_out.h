// Audio output stage: non-linear mixer, resampler (plain box average or
// windowed-sinc band-limited steps), NES / Famicom output filters, int16 clamp
// and the overwrite ring the front end and the WAV writer drain.
// Every step is evaluated in one fixed order so output is bit-reproducible.
#pragma once
#include <cstdint>

constexpr uint32_t CYC_AUDIO_RING = 32768;  // output ring, samples
constexpr uint32_t CYC_SINC_PHASES = 256;  // sub-sample phases of the sinc table
constexpr uint32_t CYC_SINC_TAPS = 65;
constexpr uint32_t CYC_SINC_HALF = 32;     // output samples of lag

// File-scope output stage; not part of save states, never reset by power-on.
struct CycAudioOut {
  uint8_t enabled;   // the audio unit synthesises only while set
  int32_t console;   // stage in effect: 1 NES, 2 Famicom
  int32_t resampler; // in effect: 1 windowed sinc, else plain box average
  double cycles_per_sample;
  double box_phase;
  double box_sum;
  int32_t box_count;
  uint64_t sinc_in;   // index of the next input (one per CPU cycle)
  uint64_t sinc_out;  // index of the next output sample
  double sinc_last;
  double sinc_acc;
  double sinc_ring[CYC_SINC_PHASES];
  double hp90_x, hp90_y;
  double hp440_x, hp440_y;
  double lp14k_y;
  double hp37_x, hp37_y;
  double hp90_a, hp440_a, lp14k_a, hp37_a;
  int16_t out_ring[CYC_AUDIO_RING];
  uint32_t out_write, out_read;
  int32_t req_console;    // 0 automatic, 1 NES, 2 Famicom
  int32_t req_resampler;  // 1 windowed sinc, 0 plain
  // Derived tables, not state.
  double sinc_table[CYC_SINC_PHASES + 1][CYC_SINC_TAPS];
  uint8_t sinc_table_built;
  float pulse_table[31];
  float tnd_table[203];
};
extern CycAudioOut cyc_audio_out;

bool cyc_audio_enable(int32_t rate);
uint64_t cyc_audio_read(int16_t* out, uint64_t n);
void cyc_audio_set_resampler(int32_t mode);
int32_t cyc_audio_resampler();
void cyc_audio_set_output_stage(int32_t stage);
int32_t cyc_audio_output_stage();

// Mixer: the five channel outputs (pulse 1, pulse 2, triangle, noise, DMC) to
// one value through the console's lookup tables, in single precision.
double cyc_audio_mix(const uint8_t out[5]);
// One CPU cycle's input to the resampler.
void cyc_audio_input(double x);
// k CPU cycles of the unchanged input x (the audio unit's bulk advance). The
// caller keeps spans from crossing an output sample of the plain resampler.
void cyc_audio_input_span(double x, uint32_t k);
