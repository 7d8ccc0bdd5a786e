// Expansion sound of the MMC5, VRC6, Sunsoft 5B, Namco 163 and VRC7 boards:
// short register scripts with the sample sequences worked out by hand from
// the chips' register and clocking rules, and the VRC7's core lifetime
// (power-on, sound reset, save-state rebuild, checkpoints, no core at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/expaudio.h"
#include "cart/fm_synth.h"
#include "cart_fixture.h"
#include "core/machine.h"
#include "runtime/state/state.h"

namespace {

// CPU cycles of the board: its M2 tick runs the sound clock (and its counters).
void ticks(int n) {
  for (int i = 0; i < n; i++) cyc_board_m2_tick();
}

// --- MMC5 ---

class Mmc5Sound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InesImage::make(5, 2, 1).load()); }
  static uint8_t read(uint16_t a) {
    uint8_t v = 0;
    EXPECT_TRUE(cyc_board_read(a, &v));
    return v;
  }
};

TEST_F(Mmc5Sound, PulseLengthNeedsTheEnableAndThePulseFollowsItsDuty) {
  CycMmc5& m = cyc_cart.mmc5;
  const double pcm = 255 * 0.004420049150665695;  // $FF from power-on
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), -pcm);
  cyc_board_write(0x5000, 0x1F);  // duty 0 ($02: step 1 only), constant volume 15
  cyc_board_write(0x5002, 0);
  cyc_board_write(0x5003, 0x08);  // length index 1: 254, but the channel is off
  EXPECT_EQ(m.pulse[0].length, 0);
  EXPECT_EQ(read(0x5015), 0);
  ticks(1);
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), -pcm) << "a channel without length is silent";

  cyc_board_write(0x5015, 1);
  cyc_board_write(0x5003, 0x08);
  EXPECT_EQ(m.pulse[0].length, 254);
  EXPECT_EQ(read(0x5015), 1);
  // Period 0: the timer reloads to 1, the step advances every second cycle
  // (the cycle before the write left the timer at 1; the write restarts the step).
  const double on = -(15 * 0.00992 + pcm);
  const struct {
    int tick;
    uint8_t seq;
    double sample;
  } rows[] = {{1, 0, -pcm}, {2, 1, on}, {3, 1, on}, {4, 2, -pcm}, {16, 0, -pcm}, {18, 1, on}};
  int done = 0;
  for (const auto& r : rows) {
    ticks(r.tick - done);
    done = r.tick;
    SCOPED_TRACE(r.tick);
    EXPECT_EQ(m.pulse[0].seq, r.seq);
    EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), r.sample);
  }
  // The length counts down on the frame clock, every 7,457 cycles from power-on.
  ticks(7455 - done);
  EXPECT_EQ(m.pulse[0].length, 254);
  ticks(1);
  EXPECT_EQ(m.pulse[0].length, 253);
  cyc_board_write(0x5015, 0);
  EXPECT_EQ(m.pulse[0].length, 0);
}

TEST_F(Mmc5Sound, PcmWriteAndReadModes) {
  CycMmc5& m = cyc_cart.mmc5;
  const double w = 0.004420049150665695;
  cyc_board_write(0x5011, 0x40);
  EXPECT_EQ(m.pcm_out, 0x40);
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), -(0x40 * w));
  // Writing 0 keeps the level and raises the flag; the read clears it.
  cyc_board_write(0x5011, 0);
  EXPECT_EQ(m.pcm_out, 0x40);
  EXPECT_EQ(m.pcm_irq, 1);
  EXPECT_FALSE(cyc_board_irq_line()) << "IRQ not enabled in $5010";
  EXPECT_EQ(read(0x5010), 1);
  EXPECT_EQ(m.pcm_irq, 0);
  cyc_board_write(0x5010, 0x80);
  cyc_board_write(0x5011, 0);
  EXPECT_TRUE(cyc_board_irq_line());
  EXPECT_EQ(read(0x5010), 0x81);
  EXPECT_FALSE(cyc_board_irq_line());

  // Read mode: program reads of $8000-$BFFF set the level; writes do nothing.
  cyc_board_write(0x5010, 0x01);
  cyc_board_write(0x5011, 0x70);
  EXPECT_EQ(m.pcm_out, 0x40);
  cyc_board_prg_read_snoop(0x8123, 0x20);
  EXPECT_EQ(m.pcm_out, 0x20);
  cyc_board_prg_read_snoop(0xC000, 0x50);
  EXPECT_EQ(m.pcm_out, 0x20) << "$C000 and above are not sampled";
  cyc_board_prg_read_snoop(0xBFFF, 0);
  EXPECT_EQ(m.pcm_out, 0x20);
  EXPECT_EQ(m.pcm_irq, 1);
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), -(0x20 * w));
}

// --- VRC6 ---

TEST(Vrc6Sound, PulseDutySawWrapAndHalt) {
  ASSERT_TRUE(InesImage::make(24, 2, 1).load());
  CycCart& c = cyc_cart;
  cyc_board_write(0x9000, 0x37);  // duty 3 (4/16 high), volume 7
  cyc_board_write(0x9001, 3);
  cyc_board_write(0x9002, 0x80);
  // The step falls from 15 on every fourth cycle from the first; the pulse is
  // high while the step is at most the duty: steps 3-0, cycles 45-60.
  const double on = -(7 * 0.00992);
  const struct {
    int tick;
    uint8_t step;
    double sample;
  } rows[] = {{1, 14, 0.0}, {44, 4, 0.0}, {45, 3, on}, {50, 2, on}};
  int done = 0;
  for (const auto& r : rows) {
    ticks(r.tick - done);
    done = r.tick;
    SCOPED_TRACE(r.tick);
    EXPECT_EQ(c.vrc6_step[0], r.step);
    EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), r.sample);
  }
  // Halt: every channel freezes where it is and keeps sounding.
  cyc_board_write(0x9003, 1);
  const uint16_t timer = c.vrc6_timer[0];
  ticks(1000);
  EXPECT_EQ(c.vrc6_step[0], 2);
  EXPECT_EQ(c.vrc6_timer[0], timer);
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), on);
  cyc_board_write(0x9003, 0);
  ticks(3);
  EXPECT_EQ(c.vrc6_step[0], 1);
  cyc_board_write(0x9002, 0);  // off: the step restarts at 15
  EXPECT_EQ(c.vrc6_step[0], 15);
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), 0.0);

  // Saw rate $3F, period 0: a step every cycle, an addition on even steps;
  // the fifth addition wraps past 255, step 14 clears.
  cyc_board_write(0xB000, 0x3F);
  cyc_board_write(0xB001, 0);
  cyc_board_write(0xB002, 0x80);
  const struct {
    int tick;
    uint8_t acc;
  } saw[] = {{1, 0}, {2, 63}, {8, 252}, {10, 59}, {12, 122}, {14, 0}, {16, 63}};
  done = 0;
  for (const auto& r : saw) {
    ticks(r.tick - done);
    done = r.tick;
    SCOPED_TRACE(r.tick);
    EXPECT_EQ(c.vrc6_accumulator, r.acc);
    EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), -((r.acc >> 3) * 0.00992));
  }
}

TEST(Vrc6Sound, Board26SwapsTheRegisterLines) {
  ASSERT_TRUE(InesImage::make(26, 2, 1).load());
  cyc_board_write(0xA001, 0x55);  // lines swapped: register 2
  cyc_board_write(0xA002, 0x66);  // register 1
  EXPECT_EQ(cyc_cart.vrc6_regs[1][2], 0x55);
  EXPECT_EQ(cyc_cart.vrc6_regs[1][1], 0x66);
}

// --- Sunsoft 5B ---

class S5bSound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InesImage::make(69, 2, 1).load()); }
  static void reg(uint8_t r, uint8_t v) {
    cyc_board_write(0xC000, r);
    cyc_board_write(0xE000, v);
  }
  static void steps(int n) { ticks(16 * n); }
};

// Level table entry i (2-31): 1.5 dB steps below 1.0 at 31.
double level(int i) { return i < 2 ? 0.0 : std::pow(10.0, (i - 31) * 1.5 / 20.0); }

TEST_F(S5bSound, EnvelopeShapes) {
  struct Row {
    uint8_t shape;
    int steps;
    uint8_t env;
  };
  // Envelope period 1: one envelope step per 5B step (16 CPU cycles).
  const Row rows[] = {
      // Continue, attack, alternate: a triangle whose ends hold for two steps.
      {0x0E, 0, 0}, {0x0E, 1, 1}, {0x0E, 31, 31}, {0x0E, 32, 31}, {0x0E, 33, 30}, {0x0E, 63, 0}, {0x0E, 64, 0},
      {0x0E, 65, 1},
      {0x0A, 1, 30}, {0x0A, 31, 0}, {0x0A, 32, 0}, {0x0A, 33, 1}, {0x0A, 64, 31}, {0x0A, 65, 30},
      // Sawtooths restart at their start level.
      {0x08, 31, 0}, {0x08, 32, 31}, {0x08, 33, 30}, {0x0C, 31, 31}, {0x0C, 32, 0}, {0x0C, 33, 1},
      // Hold: the level that differs from the attack direction XOR alternate.
      {0x09, 32, 0}, {0x09, 40, 0}, {0x0B, 32, 31}, {0x0B, 40, 31}, {0x0D, 32, 31}, {0x0D, 40, 31},
      {0x0F, 32, 0}, {0x0F, 40, 0},
      // Without continue the envelope ends at 0 either way.
      {0x00, 31, 0}, {0x00, 40, 0}, {0x04, 31, 31}, {0x04, 32, 0}, {0x04, 40, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "shape " << std::hex << int(r.shape) << std::dec << " step " << r.steps);
    SetUp();
    reg(11, 1);
    reg(12, 0);
    reg(7, 0x3F);   // tones and noises off: every gate open
    reg(8, 0x10);   // channel A from the envelope
    reg(13, r.shape);
    steps(r.steps);
    EXPECT_EQ(cyc_cart.s5b_env, r.env);
    EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), 0.1488 * level(r.env));
  }
}

TEST_F(S5bSound, EnvelopePeriodCountsFiveBSteps) {
  reg(11, 3);  // a step every third 5B step
  reg(12, 0);
  reg(13, 0x0C);
  steps(2);
  EXPECT_EQ(cyc_cart.s5b_env, 0);
  steps(1);
  EXPECT_EQ(cyc_cart.s5b_env, 1);
  ticks(16 * 3 - 1);
  EXPECT_EQ(cyc_cart.s5b_env, 1);
  ticks(1);
  EXPECT_EQ(cyc_cart.s5b_env, 2);
}

TEST_F(S5bSound, ToneVolumesGatesAndNoise) {
  // Period 0 counts as 1: the square toggles every 5B step, as with period 1.
  for (uint8_t period : {0, 1}) {
    SCOPED_TRACE(int(period));
    SetUp();
    reg(0, period);
    reg(1, 0);
    reg(7, 0x38);  // tones on, noises off
    reg(8, 0x0F);
    for (int s = 1; s <= 4; s++) {
      steps(1);
      EXPECT_EQ(cyc_cart.s5b_tone_out & 1, s & 1);
      EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), (s & 1) ? 0.1488 : 0.0);
    }
  }
  // Fixed volume v plays entry 2v + 1; channels add.
  SetUp();
  reg(7, 0x3F);
  reg(8, 15);
  reg(9, 1);
  reg(10, 0);
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), 0.1488 * (level(31) + level(3)));
  // Noise period 1: the shift register moves every 32 cycles, feeding bit 0 XOR bit 3 into bit 16.
  reg(6, 1);
  reg(7, 0x37);  // noise A on
  EXPECT_EQ(cyc_cart.s5b_lfsr, 1u);
  steps(2);
  EXPECT_EQ(cyc_cart.s5b_lfsr, 0x10000u);
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), 0.1488 * level(3)) << "channel A gated off by noise bit 0";
  steps(2);
  EXPECT_EQ(cyc_cart.s5b_lfsr, 0x8000u);
  // Address 16 and above reaches no register.
  cyc_board_write(0xC000, 0x10);
  cyc_board_write(0xE000, 0x99);
  for (uint8_t r : cyc_cart.s5b_reg) EXPECT_NE(r, 0x99);
}

// --- Namco 163 ---

class N163Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InesImage::make(19, 2, 1).load());
    // Through the port: address 0 with auto-increment, then the data.
    cyc_board_write(0xF800, 0x80);
    // The 4-bit sample at wave position s is s AND 15 (low nibble first).
    for (int i = 0; i < 16; i++) cyc_board_write(0x4800, (uint8_t)(((2 * i) & 15) | (((2 * i + 1) & 15) << 4)));
    // Every channel: one sample per update (frequency $10000), length 32,
    // wave at 0, starting at sample c, volume c + 1; RAM $7F: eight channels.
    cyc_board_write(0xF800, 0x80 | 0x40);
    for (int ch = 0; ch < 8; ch++) {
      const uint8_t init[8] = {0x00, 0x00, 0x00, 0x00, 0xE1, (uint8_t)ch, 0x00, (uint8_t)(ch + 1)};
      for (uint8_t b : init) cyc_board_write(0x4800, b);
    }
    cyc_cart.exram[0x7F] = 0x78;
  }
  static uint8_t* channel(int ch) { return cyc_cart.exram + 0x40 + 8 * ch; }
};

TEST_F(N163Sound, EightChannelsTakeTurnsOnePer15Cycles) {
  // Updates run 7, 6 ... 0, 7 ...; channel c's k-th update plays sample
  // c + k: (sample - 8) x volume.
  const struct {
    uint8_t channel;
    int16_t output;
  } rows[] = {
      {7, 0},  {6, -7}, {5, -12}, {4, -15}, {3, -16}, {2, -15}, {1, -12}, {0, -7},  // k = 1
      {7, 8},  {6, 0},  {5, -6},  {4, -10}, {3, -12}, {2, -12}, {1, -10}, {0, -6},  // k = 2
      {7, 16}, {6, 7},  {5, 0},   {4, -5},  {3, -8},  {2, -9},  {1, -8},  {0, -5},  // k = 3
  };
  const double gain = 0.2632815421260461 / 100;  // 12 dB x 0.1488 / 225 (submapper 0)
  for (const auto& r : rows) {
    EXPECT_EQ(cyc_cart.n163_channel, r.channel);
    ticks(14);
    EXPECT_EQ(cyc_cart.n163_channel, r.channel) << "no update before the 15th cycle";
    ticks(1);
    EXPECT_EQ(cyc_cart.n163_output, r.output) << "channel " << int(r.channel);
    EXPECT_NEAR(cyc_expaudio_sample(), gain * r.output, 1e-15);
  }
  // 360 cycles: three updates each, once per 120 cycles; the phase is written back.
  for (int ch = 0; ch < 8; ch++) EXPECT_EQ(channel(ch)[5], ch + 3);
}

TEST_F(N163Sound, OneChannelPhaseWrapsAtItsLength) {
  cyc_cart.exram[0x7F] = 0x0F;  // one channel (7), volume 15
  uint8_t* r = channel(7);
  const uint8_t init[8] = {0x00, 0x00, 0x80, 0x00, 0xFD, 0x00, 0x06, 0x0F};  // 1.5 samples per update, length 4, wave at 6
  std::memcpy(r, init, 8);
  // Phases 1.5, 3, 0.5 (4.5 wrapped), 2: samples 6 + 1, 3, 0, 2.
  const int16_t outputs[] = {(7 - 8) * 15, (9 - 8) * 15, (6 - 8) * 15, (8 - 8) * 15};
  for (int16_t o : outputs) {
    ticks(15);
    EXPECT_EQ(cyc_cart.n163_channel, 7);
    EXPECT_EQ(cyc_cart.n163_output, o);
  }
  EXPECT_EQ(r[1] | (r[3] << 8) | (r[5] << 16), 0x20000);
}

TEST_F(N163Sound, SoundDisableAndSubmapperGains) {
  cyc_board_write(0xE000, 0x40);  // $E000 bit 6: sound off
  ticks(150);
  EXPECT_EQ(cyc_cart.n163_channel, 7) << "no channel updated";
  EXPECT_EQ(cyc_cart.n163_output, 0);
  cyc_cart.n163_output = 100;
  EXPECT_EQ(cyc_expaudio_sample(), 0.0);
  cyc_cart.n163_prg0 = 0;
  const struct {
    uint8_t submapper;
    double sample;
  } gains[] = {{0, 0.2632815421260461}, {1, 0.2632815421260461}, {2, 0.0}, {3, 0.2632815421260461},
               {4, 0.44199811081871043}, {5, 0.5726910725154566}, {6, 0.0}};
  for (const auto& g : gains) {
    cyc_cart.header.submapper = g.submapper;
    EXPECT_NEAR(cyc_expaudio_sample(), g.sample, 1e-12) << "submapper " << int(g.submapper);
  }
}

// --- VRC7 ---

// Data-port writes through the board's decode (submapper 0: A3 or A4 selects the ports).
void vrc7_reg(uint8_t r, uint8_t v) {
  cyc_board_write(0x9010, r);
  cyc_board_write(0x9030, v);
}

// A plain sine on channel 0: silent modulator, sustained carrier at multiplier 1.
void vrc7_sine_note() {
  const uint8_t patch[8] = {0x20, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F};
  for (uint8_t i = 0; i < 8; i++) vrc7_reg(i, patch[i]);
  vrc7_reg(0x10, 0x22);
  vrc7_reg(0x30, 0x00);
  vrc7_reg(0x20, 0x19);  // key on, block 4, F-number 290: 440 Hz
}

class Vrc7Sound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InesImage::make(85, 2, 1).load()); }
  void TearDown() override { cyc_fm_refuse_allocations(false); }
};

TEST_F(Vrc7Sound, PortsStoreOnlyDecodedRegisters) {
  ASSERT_NE(cyc_vrc7_core(), nullptr);
  const CycFm& fm = *cyc_vrc7_core();
  EXPECT_EQ(fm.mask, 0x3FC0u) << "channels 6-8 and the rhythm voices are not heard";
  const struct {
    uint8_t reg;
    bool decoded;
  } rows[] = {{0x00, true}, {0x07, true}, {0x08, false}, {0x0E, false}, {0x0F, true}, {0x15, true},
              {0x16, false}, {0x25, true}, {0x26, false}, {0x35, true}, {0x36, false}, {0x3F, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.reg));
    vrc7_reg(r.reg, 0x5A);
    EXPECT_EQ(cyc_cart.vrc7_address, r.reg);
    EXPECT_EQ(cyc_cart.vrc7_reg[r.reg], r.decoded ? 0x5A : 0);
    EXPECT_EQ(fm.reg[r.reg], r.decoded ? 0x5A : 0) << "only decoded registers reach the core";
  }
  // $9008 is the address port too (A3), $9028 the data port.
  cyc_board_write(0x9008, 0x11);
  cyc_board_write(0x9028, 0x77);
  EXPECT_EQ(cyc_cart.vrc7_reg[0x11], 0x77);
}

TEST_F(Vrc7Sound, FmClockMakesASampleEvery36CyclesAndTheMuteBitSilences) {
  vrc7_sine_note();
  // 39,374,995 per cycle against 1,417,500,000: from 0 the 37th cycle
  // computes the first sample, then mostly every 36th.
  ticks(36);
  EXPECT_EQ(cyc_cart.vrc7_phase, 36u * 39374995u);
  EXPECT_EQ(cyc_vrc7_core()->eg_counter, 0u);
  ticks(1);
  EXPECT_EQ(cyc_cart.vrc7_phase, 37u * 39374995u - 1417500000u);
  EXPECT_EQ(cyc_vrc7_core()->eg_counter, 1u);
  ticks(36);
  EXPECT_EQ(cyc_vrc7_core()->eg_counter, 2u);
  ticks(36 * 200);
  EXPECT_NE(cyc_cart.vrc7_output, 0);
  EXPECT_DOUBLE_EQ(cyc_expaudio_sample(), -(cyc_cart.vrc7_output / 32768.0));
  // Test register bit 2 holds the output at 0 while the core runs on.
  vrc7_reg(0x0F, 0x04);
  ticks(36);
  EXPECT_EQ(cyc_cart.vrc7_output, 0);
  vrc7_reg(0x0F, 0x00);
  ticks(36 * 3);
  EXPECT_NE(cyc_cart.vrc7_output, 0);
  // $E000 bit 6: the core resets (shadow cleared), the ports go deaf, the output stays 0.
  cyc_board_write(0xE000, 0x40);
  EXPECT_EQ(cyc_cart.vrc7_reg[0x20], 0);
  EXPECT_EQ(cyc_vrc7_core()->reg[0x20], 0);
  vrc7_reg(0x10, 0x99);
  EXPECT_EQ(cyc_cart.vrc7_reg[0x10], 0);
  ticks(36 * 10);
  EXPECT_EQ(cyc_cart.vrc7_output, 0);
  EXPECT_EQ(cyc_vrc7_core()->lfo_am, 0);
  // A second write with bit 6 set does not reset again.
  cyc_vrc7_core()->reg[0x01] = 0x33;
  cyc_board_write(0xE000, 0x40);
  EXPECT_EQ(cyc_vrc7_core()->reg[0x01], 0x33);
}

TEST_F(Vrc7Sound, SubmapperOneHasNoFmClock) {
  cyc_cart.header.submapper = 1;
  cyc_board_write(0x9008, 0x10);  // submapper 1: A3 is the port line
  cyc_board_write(0x9028, 0x22);
  EXPECT_EQ(cyc_cart.vrc7_reg[0x10], 0x22);
  ticks(100);
  EXPECT_EQ(cyc_cart.vrc7_phase, 0u);
}

std::vector<int16_t> vrc7_outputs(int samples) {
  std::vector<int16_t> out;
  for (int i = 0; i < samples; i++) {
    ticks(36);
    out.push_back(cyc_cart.vrc7_output);
  }
  return out;
}

TEST_F(Vrc7Sound, SaveStateRebuildReplaysTheShadow) {
  vrc7_sine_note();
  vrc7_outputs(500);
  // A load restores the record, then rebuilds: the core restarts from reset
  // and hears the shadow in ascending order, so the custom patch is in place
  // and channel 0 keys on again.
  const uint32_t pm = cyc_vrc7_core()->pm_phase;
  const uint64_t phase = cyc_cart.vrc7_phase;
  cyc_vrc7_core_rebuild();
  const CycFm& fm = *cyc_vrc7_core();
  EXPECT_EQ(fm.pm_phase, pm);
  EXPECT_EQ(fm.eg_counter, 0u);
  for (uint8_t r : {0x00, 0x03, 0x07, 0x10, 0x20, 0x30}) EXPECT_EQ(fm.reg[r], cyc_cart.vrc7_reg[r]);
  EXPECT_EQ(fm.slot[1].key_flag, 1);
  EXPECT_EQ(fm.slot[1].eg_state, CYC_FM_ATTACK);
  EXPECT_EQ(cyc_cart.vrc7_reg[0x20], 0x19) << "the shadow survives the rebuild";
  // The rebuilt core plays what a fresh core hearing the same writes plays.
  const std::vector<int16_t> rebuilt = vrc7_outputs(300);
  cyc_vrc7_core_create(0);
  cyc_vrc7_core()->pm_phase = pm;
  cyc_cart.vrc7_phase = phase;
  vrc7_sine_note();
  EXPECT_EQ(vrc7_outputs(300), rebuilt);
}

TEST_F(Vrc7Sound, SaveStateLoadRebuildsTheCoreFromTheShadow) {
  cyc_machine_power_on(0);
  vrc7_sine_note();
  vrc7_outputs(300);
  uint8_t* data = nullptr;
  size_t length = 0;
  char message[256] = {};
  ASSERT_TRUE(state_write(&data, &length, message, sizeof message)) << message;
  const std::vector<uint8_t> blob(data, data + length);
  std::free(data);
  vrc7_outputs(300);
  ASSERT_TRUE(cyc_state_read(blob.data(), blob.size(), message, sizeof message)) << message;
  // The envelopes restart: the note attacks again from the reset state.
  EXPECT_EQ(cyc_vrc7_core()->eg_counter, 0u);
  EXPECT_EQ(cyc_vrc7_core()->slot[1].eg_state, CYC_FM_ATTACK);
  EXPECT_EQ(cyc_vrc7_core()->reg[0x01], 0x21);
  const std::vector<int16_t> first = vrc7_outputs(300);
  EXPECT_GT(*std::max_element(first.begin(), first.end()), 3000);
  ASSERT_TRUE(cyc_state_read(blob.data(), blob.size(), message, sizeof message)) << message;
  EXPECT_EQ(vrc7_outputs(300), first);
}

TEST_F(Vrc7Sound, CheckpointCopiesTheWholeCore) {
  vrc7_sine_note();
  vrc7_outputs(100);
  ASSERT_EQ(cyc_vrc7_core_state_size(), sizeof(CycFm));
  std::vector<uint8_t> core(cyc_vrc7_core_state_size());
  cyc_vrc7_core_state_save(core.data());
  const auto saved = std::make_unique<CycCart>(cyc_cart);
  const std::vector<int16_t> first = vrc7_outputs(400);
  cyc_vrc7_core_state_load(core.data());
  cyc_cart = *saved;
  EXPECT_EQ(vrc7_outputs(400), first);
  // Another board drops the core: nothing to checkpoint.
  ASSERT_TRUE(InesImage::make(24, 2, 1).load());
  EXPECT_EQ(cyc_vrc7_core(), nullptr);
  EXPECT_EQ(cyc_vrc7_core_state_size(), 0u);
}

TEST_F(Vrc7Sound, DigestFoldsTheCoreFields) {
  vrc7_sine_note();
  vrc7_outputs(10);
  const uint64_t h = cyc_cart_state_hash(0);
  cyc_vrc7_core()->slot[3].pg_phase ^= 1;
  EXPECT_NE(cyc_cart_state_hash(0), h);
  cyc_vrc7_core()->slot[3].pg_phase ^= 1;
  cyc_vrc7_core()->slot[12].pg_phase ^= 1;  // channel 6: not folded
  EXPECT_EQ(cyc_cart_state_hash(0), h);
}

TEST_F(Vrc7Sound, WithoutACoreTheBoardPlaysSilentAndSaysSoOnce) {
  cyc_fm_refuse_allocations(true);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(InesImage::make(85, 2, 1).load());
  ASSERT_TRUE(InesImage::make(85, 2, 1).load());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(cyc_vrc7_core(), nullptr);
  EXPECT_EQ(said.find("Unable to allocate VRC7 sound core\n"), 0u) << said;
  EXPECT_EQ(said.find("Unable", 1), std::string::npos) << "said once only: " << said;
  // The registers still work; the clock, the rebuild and checkpoints have nothing to do.
  vrc7_sine_note();
  EXPECT_EQ(cyc_cart.vrc7_reg[0x20], 0x19);
  ticks(36 * 100);
  EXPECT_EQ(cyc_cart.vrc7_phase, 0u);
  EXPECT_EQ(cyc_expaudio_sample(), 0.0);
  cyc_vrc7_core_rebuild();
  EXPECT_EQ(cyc_vrc7_core_state_size(), 0u);
}

}  // namespace
