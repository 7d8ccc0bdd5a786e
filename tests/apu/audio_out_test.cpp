// Output stage: mixer tables, both resamplers, filter chains, clamp and ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "apu_fixture.h"

namespace {

constexpr double kNtscHz = 1789772.6666666667;

std::vector<int16_t> drain() {
  std::vector<int16_t> all;
  int16_t buf[4096];
  uint64_t n;
  while ((n = cyc_audio_read(buf, 4096)) > 0) all.insert(all.end(), buf, buf + n);
  return all;
}

// Filters with coefficient 1 pass their input unchanged, which exposes the
// resampler's output as value x 30000 truncated.
void bypass_filters() {
  cyc_audio_out.hp90_a = cyc_audio_out.hp440_a = cyc_audio_out.lp14k_a = cyc_audio_out.hp37_a = 1.0;
}

}  // namespace

TEST(AudioOut, MixerTablesAndMasking) {
  apu_test_reset();
  cyc_audio_enable(48000);
  struct Case {
    uint8_t out[5];
    float pulse, tnd;
  } cases[] = {
      {{0, 0, 0, 0, 0}, 0.0f, 0.0f},
      {{15, 15, 0, 0, 0}, static_cast<float>(95.52 / (8128.0 / 30 + 100)), 0.0f},
      {{1, 0, 15, 15, 127}, static_cast<float>(95.52 / (8128.0 / 1 + 100)),
       static_cast<float>(163.67 / (24329.0 / 202 + 100))},
      {{0, 0, 1, 0, 0}, 0.0f, static_cast<float>(163.67 / (24329.0 / 3 + 100))},
  };
  for (const Case& k : cases) {
    float sum = k.pulse + k.tnd;
    EXPECT_EQ(cyc_audio_mix(k.out), static_cast<double>(sum));
  }
  // Out-of-range channel values never index past the tables.
  const uint8_t wild[5] = {255, 255, 255, 255, 255};
  double v = cyc_audio_mix(wild);
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_LE(v, 1.0);
}

TEST(AudioOut, RingKeepsLatest32767AndDrainsPartially) {
  // Reference: drain after every input so nothing is dropped.
  auto feed = [](bool drain_each, std::vector<int16_t>& got) {
    apu_test_reset();
    cyc_audio_enable(48000);
    cyc_audio_out.cycles_per_sample = 1.0;  // one output per input
    int16_t one;
    for (int i = 0; i < 40000; i++) {
      cyc_audio_input(std::sin(i * 0.01) * 0.5);
      if (drain_each)
        while (cyc_audio_read(&one, 1)) got.push_back(one);
    }
    if (!drain_each) got = drain();
  };
  std::vector<int16_t> all, kept;
  feed(true, all);
  feed(false, kept);
  ASSERT_EQ(all.size(), 40000u);
  ASSERT_EQ(kept.size(), 32767u);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.end() - 32767));

  apu_test_reset();
  cyc_audio_enable(48000);
  cyc_audio_out.cycles_per_sample = 1.0;
  for (int i = 0; i < 100; i++) cyc_audio_input(0.1);
  int16_t buf[4096];
  EXPECT_EQ(cyc_audio_read(buf, 4096), 100u);
  EXPECT_EQ(cyc_audio_read(buf, 4096), 0u);
}

TEST(AudioOut, BoxAverageRateAndLevel) {
  apu_test_reset();
  cyc_audio_enable(48000);
  EXPECT_DOUBLE_EQ(cyc_audio_out.cycles_per_sample, kNtscHz / 48000);
  bypass_filters();
  int min_count = 1000, max_count = 0, outputs = 0;
  for (int i = 0; i < 200000; i++) {
    int before = cyc_audio_out.box_count;
    cyc_audio_input(0.5);
    if (cyc_audio_out.box_count == 0) {
      outputs++;
      min_count = std::min(min_count, before + 1);
      max_count = std::max(max_count, before + 1);
    }
  }
  EXPECT_EQ(min_count, 37);
  EXPECT_EQ(max_count, 38);
  EXPECT_EQ(outputs, static_cast<int>(200000 / (kNtscHz / 48000)));
  for (int16_t s : drain()) EXPECT_EQ(s, 15000);
}

TEST(AudioOut, SincStepResponse) {
  apu_test_reset();
  cyc_audio_set_resampler(1);
  cyc_audio_enable(48000);
  bypass_filters();
  const double level = 2.0 / 3.0;  // 20000 after scaling
  const int n0 = 100000;           // input index of the step
  for (int i = 0; i < n0; i++) cyc_audio_input(0.0);
  size_t emitted_before_step = drain().size();
  for (int i = 0; i < 60000; i++) cyc_audio_input(level);
  std::vector<int16_t> after = drain();
  double t0 = n0 / cyc_audio_out.cycles_per_sample;  // step time in output samples
  // Outputs lag the input by 32 samples: nothing of the step is out yet when it is fed.
  EXPECT_LE(static_cast<double>(emitted_before_step), t0 - 31);
  for (size_t k = 0; k < after.size(); k++) {
    double j = static_cast<double>(emitted_before_step + k);
    if (j < t0 - 32) {
      EXPECT_EQ(after[k], 0) << j;
    } else if (j > t0 + 32) {
      EXPECT_NEAR(after[k], 20000, 1) << j;
    }
  }
  // The step crosses half its height between the output samples around its time.
  size_t mid = static_cast<size_t>(std::floor(t0)) - emitted_before_step;
  EXPECT_LT(after[mid], 10000);
  EXPECT_GT(after[mid + 1], 10000);
  cyc_audio_set_resampler(0);
}

TEST(AudioOut, HighPassChainsDecayToZero) {
  // A constant input fades out of both chains; the Famicom's single 37 Hz
  // high-pass lets it fade more slowly than the NES's 90 Hz + 440 Hz pair.
  std::vector<int16_t> s[3];
  for (int stage : {1, 2}) {
    SCOPED_TRACE(stage);
    apu_test_reset();
    cyc_audio_set_output_stage(stage);
    cyc_audio_enable(48000);
    EXPECT_EQ(cyc_audio_out.console, stage);
    cyc_audio_out.cycles_per_sample = 1.0;
    for (int i = 0; i < 30000; i++) cyc_audio_input(0.5);
    s[stage] = drain();
    ASSERT_EQ(s[stage].size(), 30000u);
    EXPECT_GT(s[stage][1], 5000);
    for (size_t i = 2000; i < s[stage].size(); i++) ASSERT_EQ(s[stage][i], 0) << i;
    cyc_audio_set_output_stage(0);
  }
  EXPECT_LT(std::abs(s[1][480]), 100);  // 10 ms in
  EXPECT_GT(s[2][480], 1000);
  EXPECT_LT(s[1][50], 0);  // two high-passes in a row undershoot
}

TEST(AudioOut, ClampToInt16) {
  apu_test_reset();
  cyc_audio_enable(48000);
  bypass_filters();
  cyc_audio_out.cycles_per_sample = 1.0;
  for (double v : {2.0, -2.0, 0.5, -0.5, 1.0 / 30000 * 1.9}) cyc_audio_input(v);
  std::vector<int16_t> s = drain();
  EXPECT_EQ(s, (std::vector<int16_t>{32767, -32768, 15000, -15000, 1}));
}

TEST(AudioOut, SettingsTakeEffectAsDocumented) {
  apu_test_reset();
  EXPECT_FALSE(cyc_audio_enable(0));
  EXPECT_FALSE(cyc_audio_enable(-5));
  EXPECT_EQ(cyc_audio_out.enabled, 0);
  cyc_audio_set_output_stage(0);
  EXPECT_EQ(cyc_audio_output_stage(), 1);  // no expansion sound on this board
  cyc_audio_set_output_stage(2);
  EXPECT_EQ(cyc_audio_output_stage(), 2);
  ASSERT_TRUE(cyc_audio_enable(44100));
  EXPECT_EQ(cyc_audio_out.console, 2);
  cyc_audio_set_output_stage(1);
  EXPECT_EQ(cyc_audio_out.console, 1);  // applied at once while on
  cyc_audio_set_output_stage(0);
  EXPECT_EQ(cyc_audio_out.console, 1);
  cyc_audio_set_resampler(1);
  EXPECT_EQ(cyc_audio_resampler(), 0);  // the next enable applies it
  cyc_audio_enable(44100);
  EXPECT_EQ(cyc_audio_resampler(), 1);
  cyc_audio_set_resampler(7);
  EXPECT_EQ(cyc_audio_resampler(), 1);
  cyc_audio_enable(0);
  EXPECT_EQ(cyc_audio_resampler(), 0);
  // Samples already in the ring survive turning the output off.
  apu_test_reset();
  cyc_audio_enable(48000);
  cyc_audio_out.cycles_per_sample = 1.0;
  for (int i = 0; i < 10; i++) cyc_audio_input(0.2);
  cyc_audio_enable(0);
  EXPECT_EQ(drain().size(), 10u);
}

// A span of k unchanged cycles must produce what k single inputs produce.
TEST(AudioOut, SpanInputMatchesSingleInputs) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    std::vector<int16_t> out[2];
    for (int use_span = 0; use_span < 2; use_span++) {
      apu_test_reset();
      cyc_audio_set_resampler(mode);
      cyc_audio_enable(48000);
      for (int block = 0; block < 400; block++) {
        double x = (block % 7) * 0.05;
        cyc_audio_input(x);
        uint32_t k = 5 + block % 30;
        if (use_span) {
          cyc_audio_input_span(x, k);
        } else {
          for (uint32_t i = 0; i < k; i++) cyc_audio_input(x);
        }
      }
      out[use_span] = drain();
    }
    EXPECT_FALSE(out[0].empty());
    EXPECT_EQ(out[0], out[1]);
    cyc_audio_set_resampler(0);
  }
}

// The whole path from registers to int16 is bit-reproducible run to run.
TEST(AudioOut, FixedRunIsReproducible) {
  for (int mode : {0, 1}) {
    std::vector<int16_t> out[2];
    for (int run = 0; run < 2; run++) {
      apu_test_reset();
      cyc_audio_set_resampler(mode);
      cyc_audio_enable(44100);
      apu_write_register(0x4015, 0x0F);
      apu_write_register(0x4000, 0xBF);
      apu_write_register(0x4002, 0xFD);
      apu_write_register(0x4003, 0x08);
      apu_write_register(0x4004, 0x4F);
      apu_write_register(0x4006, 0x80);
      apu_write_register(0x4007, 0x09);
      apu_write_register(0x4008, 0xFF);
      apu_write_register(0x400A, 0x40);
      apu_write_register(0x400B, 0x08);
      apu_write_register(0x400C, 0x3A);
      apu_write_register(0x400E, 0x05);
      apu_write_register(0x400F, 0x08);
      for (int i = 0; i < 60000; i++) {
        if (i % 5000 == 0) apu_write_register(0x4011, static_cast<uint8_t>(i / 500));
        apu_tick();
      }
      out[run] = drain();
    }
    EXPECT_GT(out[0].size(), 1400u);
    EXPECT_EQ(out[0], out[1]) << "resampler " << mode;
    cyc_audio_set_resampler(0);
  }
}
