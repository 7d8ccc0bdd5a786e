// Frame counter: quarter/half clock schedule of both regions and modes, the
// frame IRQ and its flag timing, $4017 restart delay.
#include <gtest/gtest.h>

#include <vector>

#include "apu_fixture.h"

namespace {

struct Clocks {
  std::vector<int> quarters;  // ticks at which an envelope was clocked
  std::vector<int> halves;    // ticks at which a length counter was clocked
};

// Pulse 1 carries a looping envelope (decay changes on every quarter clock);
// pulse 2 a running length counter (changes on every half clock).
void arm_probes() {
  apu_write_register(0x4015, 0x03);
  apu_write_register(0x4000, 0x20);  // loop envelope, period 0 (also halts pulse 1's length)
  apu_write_register(0x4003, 0x08);  // length index 1 = 254, envelope start
  apu_write_register(0x4004, 0x00);
  apu_write_register(0x4007, 0x08);
}

Clocks record(int ticks, int first_tick = 1) {
  Clocks c;
  uint8_t decay = cyc_apu.pulse[0].env_decay, count = cyc_apu.len[1].count;
  for (int t = first_tick; t < first_tick + ticks; t++) {
    apu_tick();
    if (cyc_apu.pulse[0].env_decay != decay) c.quarters.push_back(t);
    if (cyc_apu.len[1].count != count) c.halves.push_back(t);
    decay = cyc_apu.pulse[0].env_decay;
    count = cyc_apu.len[1].count;
  }
  return c;
}

struct ScheduleCase {
  const char* name;
  bool pal;
  int q1, h2, q3, last_clock, frame_len;
};
const ScheduleCase kFourStep[] = {
    {"ntsc", false, 7457, 14913, 22371, 29829, 29830},
    {"pal", true, 8313, 16627, 24939, 33253, 33254},
};

}  // namespace

TEST(FrameCounter, FourStepScheduleBothRegions) {
  for (const ScheduleCase& s : kFourStep) {
    SCOPED_TRACE(s.name);
    apu_test_reset(s.pal);
    cyc_audio_enable(48000);
    arm_probes();
    apu_tick();  // applies the length load
    Clocks c = record(2 * s.frame_len - 1, 2);
    std::vector<int> q, h;
    for (int f = 0; f < 2; f++) {
      int base = f * s.frame_len;
      q.insert(q.end(), {base + s.q1, base + s.h2, base + s.q3, base + s.last_clock});
      h.insert(h.end(), {base + s.h2, base + s.last_clock});
    }
    EXPECT_EQ(c.quarters, q);
    EXPECT_EQ(c.halves, h);
  }
}

TEST(FrameCounter, FiveStepAfterImmediateClock) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "pal" : "ntsc");
    apu_test_reset(pal);
    cyc_audio_enable(48000);
    arm_probes();
    apu_ticks(2);  // applies the length load; put is 1 again
    apu_write_register(0x4017, 0x80);  // put = 1: restart after 3 ticks, clocks at the next tick
    Clocks c = record(2 * 41566);
    // Tick 1 clocks both units at once; tick 4 restarts the counter at 1.
    const int r = 3;
    int q1 = pal ? 8313 : 7457, h2 = pal ? 16627 : 14913, q3 = pal ? 24939 : 22371;
    int clk = pal ? 41565 : 37281, len = pal ? 41566 : 37282;
    std::vector<int> q = {1}, h = {1};
    for (int f = 0; f < 3; f++) {
      int base = r + f * len;
      for (int x : {q1, h2, q3, clk})
        if (base + x <= 2 * 41566) q.push_back(base + x);
      for (int x : {h2, clk})
        if (base + x <= 2 * 41566) h.push_back(base + x);
    }
    EXPECT_EQ(c.quarters, q);
    EXPECT_EQ(c.halves, h);
    // Five-step mode never raises the frame flag.
    EXPECT_EQ(cyc_apu.frame_irq, 0);
  }
}

TEST(FrameCounter, FrameIrqFlagAndLine) {
  apu_test_reset();
  apu_ticks(29827);
  EXPECT_EQ(cyc_apu.frame_irq, 0);
  apu_tick();  // count 29828: flag only
  EXPECT_EQ(cyc_apu.frame_irq, 1);
  EXPECT_EQ(cyc_apu.frame_irq_out, 0);
  apu_update_irq_line();
  EXPECT_EQ(cyc_hw.irq_line, 0);  // the line follows at the next sample
  EXPECT_EQ(cyc_apu.frame_irq_out, 1);
  apu_update_irq_line();
  EXPECT_EQ(cyc_hw.irq_line, 1);
  EXPECT_TRUE(cyc_apu_irq_pending());
}

TEST(FrameCounter, InhibitedFlagReadsOnlyAtTwoCounts) {
  apu_test_reset();
  apu_write_register(0x4017, 0x40);  // restart at tick 4 (put = 1), IRQ inhibited
  std::vector<int> seen;
  for (int t = 1; t <= 3 + 29830 + 5; t++) {
    apu_tick();
    apu_update_irq_line();
    EXPECT_EQ(cyc_hw.irq_line, 0);
    if (cyc_apu.frame_irq) seen.push_back(cyc_apu.counter);
  }
  EXPECT_EQ(seen, (std::vector<int>{29828, 29829}));
}

TEST(FrameCounter, StatusReadClearsFlagAtNextPutCycle) {
  for (int parity : {0, 1}) {
    SCOPED_TRACE(parity);
    apu_test_reset();
    apu_ticks(29840);  // the flag stays up after the frame's end until read
    ASSERT_EQ(cyc_apu.frame_irq, 1);
    if (cyc_apu.put != parity) apu_tick();
    ASSERT_EQ(cyc_apu.put, parity);
    EXPECT_EQ(apu_read_status() & 0x40, 0x40);
    EXPECT_EQ(cyc_apu.frame_irq, 1);  // a read only asks
    apu_tick();
    // A read on a get cycle is followed by another get-cycle view of the flag.
    EXPECT_EQ(cyc_apu.frame_irq, parity == 0 ? 1 : 0);
    apu_tick();
    EXPECT_EQ(cyc_apu.frame_irq, 0);
    EXPECT_EQ(cyc_apu.frame_irq_out, 0);
  }
}

TEST(FrameCounter, WriteRestartDelayDependsOnParity) {
  for (int parity : {1, 0}) {
    SCOPED_TRACE(parity);
    apu_test_reset();
    apu_ticks(100 + (parity ? 0 : 1));
    ASSERT_EQ(cyc_apu.put, parity);
    apu_write_register(0x4017, 0x00);
    EXPECT_EQ(cyc_apu.reset_delay, parity ? 3 : 4);
    int restart = parity ? 4 : 5;
    apu_ticks(restart - 1);
    EXPECT_NE(cyc_apu.counter, 1);
    apu_tick();
    EXPECT_EQ(cyc_apu.counter, 1);
    EXPECT_EQ(cyc_apu.reset_delay, -1);
  }
}

// A length load in the cycle before a half clock: with the count at 0 the load
// wins and skips the decrement; with a running count it is lost.
TEST(LengthCounter, LoadRacingHalfClock) {
  struct Case {
    bool running;
    uint8_t expect;
  } cases[] = {{false, 254}, {true, 9}};
  for (const Case& k : cases) {
    apu_test_reset();
    apu_write_register(0x4015, 0x01);
    if (k.running) {
      apu_write_register(0x4003, 0x00);  // index 0 = 10
      apu_tick();
      ASSERT_EQ(cyc_apu.len[0].count, 10);
      apu_ticks(14913 - 1 - 1);
    } else {
      apu_ticks(14913 - 1);
    }
    apu_write_register(0x4003, 0x08);  // 254, right before the half clock of count 14913
    apu_tick();
    EXPECT_EQ(cyc_apu.len[0].count, k.expect) << (k.running ? "running" : "zero");
    apu_tick();
    EXPECT_EQ(cyc_apu.len[0].reload, 0);
    EXPECT_EQ(cyc_apu.len[0].count, k.expect);
  }
}

TEST(LengthCounter, HaltWrittenBeforeClockActsOneTickLate) {
  apu_test_reset();
  apu_write_register(0x4015, 0x01);
  apu_write_register(0x4003, 0x00);
  apu_ticks(14913 - 1);
  uint8_t before = cyc_apu.len[0].count;
  apu_write_register(0x4000, 0x20);  // halt
  apu_tick();
  EXPECT_EQ(cyc_apu.len[0].count, before - 1);
  apu_ticks(29829 - 14913);
  EXPECT_EQ(cyc_apu.len[0].count, before - 1);
}

TEST(LengthCounter, TableAndStatusBits) {
  static const uint8_t kTable[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                     12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
  const uint16_t regs[4] = {0x4003, 0x4007, 0x400B, 0x400F};
  for (int ch = 0; ch < 4; ch++) {
    for (int i = 0; i < 32; i++) {
      apu_test_reset();
      apu_write_register(0x4015, static_cast<uint8_t>(1 << ch));
      apu_write_register(regs[ch], static_cast<uint8_t>(i << 3));
      apu_tick();
      ASSERT_EQ(cyc_apu.len[ch].count, kTable[i]) << "channel " << ch << " index " << i;
      EXPECT_EQ(apu_read_status() & 0x0F, 1 << ch);
    }
  }
  // A disabled channel ignores loads; disabling clears the count.
  apu_test_reset();
  apu_write_register(0x4003, 0x08);
  apu_tick();
  EXPECT_EQ(cyc_apu.len[0].count, 0);
  apu_write_register(0x4015, 0x01);
  apu_write_register(0x4003, 0x08);
  apu_tick();
  apu_write_register(0x4015, 0x00);
  EXPECT_EQ(cyc_apu.len[0].count, 0);
}
