// Channel units: envelope, sweep, silencing rules, triangle, noise, DMC level
// and enable timing, and the promise that output-off runs keep the same
// CPU-visible state.
#include <gtest/gtest.h>

#include <cstring>

#include "apu_fixture.h"

namespace {

// One immediate quarter + half clock through a five-step $4017 write.
void frame_clock_now() {
  apu_write_register(0x4017, 0x80);
  apu_tick();
}

uint8_t pulse1_out() {
  uint8_t out[5];
  apu_channel_outputs(out);
  return out[0];
}

}  // namespace

TEST(Envelope, DecayByClockCount) {
  struct Case {
    uint8_t reg;  // $4000
    int clocks;
    uint8_t decay;
  } cases[] = {
      {0x00, 1, 15}, {0x00, 2, 14}, {0x00, 16, 0}, {0x00, 17, 0},  // one step per clock, stops at 0
      {0x20, 16, 0}, {0x20, 17, 15},                              // loop restarts at 15
      {0x01, 1, 15}, {0x01, 2, 15}, {0x01, 3, 14}, {0x01, 5, 13},  // divider period 1: every 2nd clock
  };
  for (const Case& k : cases) {
    apu_test_reset();
    cyc_audio_enable(48000);
    apu_write_register(0x4000, k.reg);
    apu_write_register(0x4003, 0x00);  // envelope start
    for (int i = 0; i < k.clocks; i++) frame_clock_now();
    EXPECT_EQ(cyc_apu.pulse[0].env_decay, k.decay) << "reg " << int(k.reg) << " clocks " << k.clocks;
  }
}

TEST(Sweep, PeriodUpdatesAndNegation) {
  struct Case {
    int pulse;
    uint8_t sweep;  // $4001 / $4005
    int clocks;
    uint16_t period;
  } cases[] = {
      {0, 0x81, 1, 0x180}, {0, 0x81, 2, 0x240},  // add, divider period 0
      {0, 0x89, 1, 0x07F}, {1, 0x89, 1, 0x080},  // pulse 1 negates one lower than pulse 2
      {0, 0x01, 3, 0x100},                        // disabled: no change
      {0, 0x80, 3, 0x100},                        // shift 0: no change
      {0, 0x91, 1, 0x180}, {0, 0x91, 2, 0x180}, {0, 0x91, 3, 0x240},  // divider period 1
  };
  for (const Case& k : cases) {
    apu_test_reset();
    cyc_audio_enable(48000);
    uint16_t base = static_cast<uint16_t>(0x4000 + 4 * k.pulse);
    apu_write_register(base + 2, 0x00);
    apu_write_register(base + 3, 0x01);  // period $100
    apu_write_register(base + 1, k.sweep);
    for (int i = 0; i < k.clocks; i++) frame_clock_now();
    EXPECT_EQ(cyc_apu.pulse[k.pulse].period, k.period)
        << "pulse " << k.pulse << " sweep " << int(k.sweep) << " clocks " << k.clocks;
  }
}

TEST(Pulse, SilencingRules) {
  struct Case {
    const char* what;
    uint8_t r1, r2, r3;  // $4001, $4002, $4003
    bool sounds;
  } cases[] = {
      {"period 8", 0x00, 0x08, 0x00, true},
      {"period 7", 0x00, 0x07, 0x00, false},
      {"period $400, shift 0 disabled", 0x00, 0x00, 0x04, false},
      {"period $3FF, shift 0 disabled", 0x00, 0xFF, 0x03, true},
      {"period $400, shift 1", 0x01, 0x00, 0x04, true},
  };
  for (const Case& k : cases) {
    apu_test_reset();
    cyc_audio_enable(48000);
    apu_write_register(0x4015, 0x01);
    apu_write_register(0x4000, 0xDA);  // duty 3 (step 0 high), constant volume 10
    apu_write_register(0x4001, k.r1);
    apu_write_register(0x4002, k.r2);
    apu_write_register(0x4003, k.r3);
    apu_tick();
    EXPECT_EQ(pulse1_out(), k.sounds ? 10 : 0) << k.what;
  }
  // Duty 0 is high only at step 1; the step moves on get cycles every period + 1.
  apu_test_reset();
  cyc_audio_enable(48000);
  apu_write_register(0x4015, 0x01);
  apu_write_register(0x4000, 0x1F);
  apu_write_register(0x4002, 0x08);
  apu_write_register(0x4003, 0x00);
  uint8_t seen[8] = {};
  for (int t = 0; t < 8 * 2 * 9; t++) {
    apu_tick();
    seen[cyc_apu.pulse[0].step] = pulse1_out();
  }
  const uint8_t want[8] = {0, 15, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(seen, want, 8));
}

TEST(Triangle, LinearCounterAndLowPeriodHold) {
  apu_test_reset();
  cyc_audio_enable(48000);
  apu_write_register(0x4015, 0x04);
  apu_write_register(0x4008, 0x05);  // linear 5, control clear
  apu_write_register(0x400A, 0x01);  // period 1: too high to hear, holds the level
  apu_write_register(0x400B, 0x00);
  frame_clock_now();
  EXPECT_EQ(cyc_apu.tri.linear, 5);
  EXPECT_EQ(cyc_apu.tri.linear_reload, 0);  // control clear: reload flag drops
  apu_ticks(50);
  EXPECT_NE(cyc_apu.tri.step, 0);  // the sequencer runs ...
  EXPECT_EQ(cyc_apu.tri.output, 15);  // ... but the output holds
  apu_write_register(0x400A, 0x02);
  apu_tick();
  uint8_t s = cyc_apu.tri.step;
  EXPECT_EQ(cyc_apu.tri.output, s < 16 ? 15 - s : s - 16);
  for (int i = 0; i < 5; i++) frame_clock_now();
  EXPECT_EQ(cyc_apu.tri.linear, 0);
  uint8_t held = cyc_apu.tri.step;
  apu_ticks(50);
  EXPECT_EQ(cyc_apu.tri.step, held);  // linear counter 0 stops the sequencer
}

TEST(Noise, ShiftRegisterPeriods) {
  struct Case {
    uint8_t mode;
    int period;
  } cases[] = {{0x00, 32767}, {0x80, 93}};
  for (const Case& k : cases) {
    apu_test_reset();
    cyc_audio_enable(48000);
    apu_write_register(0x400E, k.mode);  // noise period 4 cycles
    int clocks = 0;
    do {
      apu_tick();
      if (cyc_apu.noise.timer == 3) clocks++;  // the timer reloads to period - 1 on a clock
    } while (cyc_apu_noise_shift() != 1 && clocks < 40000);
    EXPECT_EQ(clocks, k.period) << "mode " << int(k.mode);
  }
}

TEST(Dmc, LevelStepsStayInRange) {
  struct Case {
    uint8_t level, bit, after;
  } cases[] = {{126, 1, 126}, {125, 1, 127}, {1, 0, 1}, {2, 0, 0}, {64, 1, 66}, {64, 0, 62}};
  for (const Case& k : cases) {
    apu_test_reset();
    apu_write_register(0x4011, k.level);
    cyc_apu.dmc_out_silent = 0;
    cyc_apu.dmc_shifter = k.bit;
    cyc_apu_set_dmc_timer(2);
    cyc_apu.put = 0;
    apu_tick();
    EXPECT_EQ(cyc_apu.dmc_level, k.after) << int(k.level) << "/" << int(k.bit);
  }
}

TEST(Dmc, DisableReadsZeroAtOnceButChannelStopsLater) {
  apu_test_reset();
  apu_write_register(0x4013, 0x01);  // 17 bytes
  apu_write_register(0x4015, 0x10);
  apu_ticks(6);
  ASSERT_EQ(cyc_apu.dmc_playing, 1);
  EXPECT_EQ(apu_read_status() & 0x10, 0x10);
  uint8_t put = cyc_apu.put;
  apu_write_register(0x4015, 0x00);
  EXPECT_EQ(apu_read_status() & 0x10, 0);
  EXPECT_NE(cyc_apu.dmc_bytes, 0);
  EXPECT_EQ(cyc_apu.dmc_enable_delay, put ? 3 : 4);
  apu_ticks(cyc_apu.dmc_enable_delay - 1);
  EXPECT_EQ(cyc_apu.dmc_playing, 1);
  apu_tick();
  EXPECT_EQ(cyc_apu.dmc_playing, 0);
  EXPECT_EQ(cyc_apu.dmc_bytes, 0);
}

TEST(Dmc, RegistersAndStartRequest) {
  apu_test_reset();
  apu_write_register(0x4010, 0x8F);
  EXPECT_EQ(cyc_apu.dmc_rate, 54);
  EXPECT_EQ(cyc_apu.dmc_irq_enable, 1);
  apu_write_register(0x4012, 0xFF);
  EXPECT_EQ(cyc_apu.dmc_sample_addr, 0xFFC0);
  apu_write_register(0x4013, 0xFF);
  EXPECT_EQ(cyc_apu.dmc_sample_len, 0xFF1);
  apu_test_reset(true);
  apu_write_register(0x4010, 0x00);
  EXPECT_EQ(cyc_apu.dmc_rate, 398);
  // Enabling an idle channel requests the first fetch two put cycles later.
  apu_test_reset();
  apu_write_register(0x4015, 0x10);
  EXPECT_EQ(cyc_apu.dmc_start_delay, 2);
  EXPECT_EQ(cyc_apu.dmc_addr, 0xC000);
  apu_ticks(2);
  EXPECT_EQ(cyc_apu.dmc_dma, 0);
  apu_ticks(1);
  EXPECT_EQ(cyc_apu.dmc_dma, 1);
  EXPECT_EQ(cyc_apu.dmc_dma_halt, 1);
  EXPECT_EQ(cyc_apu.dmc_silent, 0);
}

// The digest covers only what the CPU can see, so a run with the audio output
// off must end in exactly the same named state as one with it on.
TEST(Grades, SameVisibleStateWithAndWithoutOutput) {
  auto script = [] {
    apu_write_register(0x4015, 0x1F);
    apu_write_register(0x4000, 0x3F);
    apu_write_register(0x4001, 0x87);
    apu_write_register(0x4002, 0x40);
    apu_write_register(0x4003, 0x18);
    apu_write_register(0x4004, 0x85);
    apu_write_register(0x4007, 0x28);
    apu_write_register(0x4008, 0x20);
    apu_write_register(0x400A, 0x30);
    apu_write_register(0x400B, 0x48);
    apu_write_register(0x400C, 0x0F);
    apu_write_register(0x400E, 0x83);
    apu_write_register(0x400F, 0x30);
    apu_write_register(0x4010, 0x0F);
    apu_write_register(0x4011, 0x40);
    apu_ticks(70000);
    apu_write_register(0x4017, 0xC0);
    apu_ticks(50000);
  };
  uint8_t named[2][94];
  uint64_t hash[2];
  for (int on = 0; on < 2; on++) {
    apu_test_reset();
    if (on) cyc_audio_enable(44100);
    script();
    std::memcpy(named[on], &cyc_apu, 94);
    hash[on] = cyc_apu_hash(0);
  }
  EXPECT_EQ(0, std::memcmp(named[0], named[1], 94));
  EXPECT_EQ(hash[0], hash[1]);
}
