// The FM synthesiser on its own: properties a YM2413-style chip must show,
// measured on its samples (pitch by zero crossings, levels by peaks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cart/fm_synth.h"

namespace {

// Builds a fresh core for each test. The chip type is set before the reset and the VRC7 tone set
// is loaded after it, so every test starts from a reset VRC7 core with its built-in instruments in
// place.
std::unique_ptr<CycFm> vrc7() {
  std::unique_ptr<CycFm> fm = cyc_fm_new();
  EXPECT_TRUE(fm);
  cyc_fm_set_chip_type(*fm, CYC_FM_CHIP_VRC7);
  cyc_fm_reset(*fm);
  cyc_fm_reset_patch(*fm, CYC_FM_TONES_VRC7);
  return fm;
}

// Custom instrument: a silent modulator (total level 63) and a sustained
// carrier sine with the given multiplier code and release rate.
void sine_patch(CycFm& fm, uint8_t mult = 1, uint8_t release = 15) {
  // Registers 0-7 hold the custom instrument, which is instrument 0. Byte 1 keeps 0x20 and takes
  // the multiplier code in its low bits, and byte 7 takes the release rate whole, so both are
  // expected to fit in four bits.
  const uint8_t patch[8] = {0x20, (uint8_t)(0x20 | mult), 0x3F, 0x00, 0xF0, 0xF0, 0x0F, (uint8_t)release};
  for (uint8_t i = 0; i < 8; i++) cyc_fm_write_reg(fm, i, patch[i]);
}

// The key register at $20+ch is written last, so the note starts with its pitch, instrument and
// volume already set. For F-number 290 (0x122) and block 4, $10 gets 0x22 and $20 gets 0x10 | 0x08
// | 0x01 = 0x19.
void key(CycFm& fm, int ch, uint32_t fnum, uint32_t block, bool on, uint8_t inst = 0, uint8_t vol = 0) {
  cyc_fm_write_reg(fm, (uint8_t)(0x10 + ch), (uint8_t)fnum);
  cyc_fm_write_reg(fm, (uint8_t)(0x30 + ch), (uint8_t)(inst << 4 | vol));
  cyc_fm_write_reg(fm, (uint8_t)(0x20 + ch), (uint8_t)((on ? 0x10 : 0) | block << 1 | fnum >> 8));
}

std::vector<int16_t> run(CycFm& fm, int n) {
  std::vector<int16_t> s(n);
  for (int16_t& v : s) v = cyc_fm_calc(fm);
  return s;
}

int peak(const std::vector<int16_t>& s, size_t from = 0) {
  int p = 0;
  for (size_t i = from; i < s.size(); i++) p = std::max(p, std::abs(s[i]));
  return p;
}

// Cycles per sample from the rising zero crossings (interpolated), first to last.
double measured_frequency(const std::vector<int16_t>& s) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = 1; i < s.size(); i++) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      // Places the crossing between the two samples by linear interpolation. For -100 then 300,
      // the crossing falls at (i-1) + 100/400, which is a quarter of the way along.
      const double t = (i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      count++;
    }
  }
  // n rising crossings span n-1 whole cycles. Fewer than two crossings give 0, so a silent or
  // too-slow signal can never pass a frequency check.
  return count > 1 ? (count - 1) / (last - first) : 0.0;
}

TEST(FmSynth, SilentAfterReset) {
  std::unique_ptr<CycFm> fm = vrc7();
  EXPECT_EQ(peak(run(*fm, 2000)), 0) << "nothing keyed after power-on";
  sine_patch(*fm);
  key(*fm, 0, 290, 4, true);
  // Channel 3 plays built-in instrument 7 beside the custom patch on channel 0, so the reset is
  // checked against both kinds of instrument.
  key(*fm, 3, 200, 5, true, 7);
  ASSERT_GT(peak(run(*fm, 2000)), 0);
  cyc_fm_reset(*fm);
  EXPECT_EQ(peak(run(*fm, 2000)), 0) << "reset releases every key and clears the registers";
}

TEST(FmSynth, PitchFollowsTheFNumberBlockFormula) {
  // f = F-number x 2^block x multiple / 2^19 cycles per sample (x 49,716 Hz).
  const struct {
    uint32_t fnum, block;
    uint8_t mult;  // code: 0 = 1/2, 1-10, 12, 15
    double multiple;
  } rows[] = {{290, 4, 1, 1}, {145, 5, 1, 1}, {511, 2, 1, 1}, {300, 3, 0, 0.5},  {172, 4, 2, 2},
              {400, 1, 5, 5}, {256, 6, 1, 1}, {100, 2, 10, 10}, {100, 2, 11, 10}, {60, 3, 15, 15}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "F " << r.fnum << " block " << r.block << " mult " << int(r.mult));
    std::unique_ptr<CycFm> fm = vrc7();
    sine_patch(*fm, r.mult);
    key(*fm, 2, r.fnum, r.block, true);
    // Row one: 290 x 16 x 1 / 524288 = 0.008850 cycles per sample, which is about 440 Hz at 49,716
    // Hz.
    const double expected = r.fnum * std::ldexp(1.0, (int)r.block) * r.multiple / 524288.0;
    // 49,716 samples make one second, so there are hundreds of crossings to average over. The
    // tolerance is 1%.
    const double got = measured_frequency(run(*fm, 49716));
    EXPECT_NEAR(got / expected, 1.0, 0.01) << expected * 49716 << " Hz expected, " << got * 49716 << " Hz";
  }
}

TEST(FmSynth, KeyOffDecaysToZero) {
  std::unique_ptr<CycFm> fm = vrc7();
  sine_patch(*fm, 1, 6);
  key(*fm, 0, 290, 4, true);
  // The peak is taken only over samples 4000-4999, after the attack has settled. It must be large
  // enough for the later fall to be seen.
  const int held = peak(run(*fm, 5000), 4000);
  ASSERT_GT(held, 3000);
  key(*fm, 0, 290, 4, false);
  int previous = held;
  bool silent = false;
  // The check runs at most 200 windows of 500 samples. Each window's peak must not rise above the
  // one before, and the loop stops at the first silent window.
  for (int w = 0; w < 200 && !silent; w++) {
    const int p = peak(run(*fm, 500));
    EXPECT_LE(p, previous) << "the release only falls";
    previous = p;
    silent = p == 0;
  }
  EXPECT_TRUE(silent) << "still sounding after 100,000 samples";
  EXPECT_EQ(peak(run(*fm, 5000)), 0);
  EXPECT_EQ(fm->slot[1].eg_state, CYC_FM_RELEASE);
}

TEST(FmSynth, VolumeStepsAreThreeDecibels) {
  const auto level = [](uint8_t vol) {
    std::unique_ptr<CycFm> fm = vrc7();
    sine_patch(*fm);
    key(*fm, 1, 290, 4, true, 0, vol);
    return peak(run(*fm, 3000), 1000);
  };
  const struct {
    uint8_t a, b;
    double db;
  } rows[] = {{0, 1, 3}, {3, 4, 3}, {0, 4, 12}, {2, 10, 24}};
  for (const auto& r : rows) {
    // 3 dB per volume step means volume 0 against 4 gives 12 dB and 2 against 10 gives 24 dB, an
    // amplitude ratio of about 15.85. Each level comes from a fresh core, so the two readings
    // cannot affect each other.
    const double db = 20 * std::log10(double(level(r.a)) / level(r.b));
    EXPECT_NEAR(db, r.db, 0.15) << "volume " << int(r.a) << " against " << int(r.b);
  }
}

TEST(FmSynth, MaskSilencesItsChannels) {
  // The mask is set before any key, so it works from the first sample. With mask bit 1 set, the
  // output must equal channel 0 alone. Mask 3 covers both channels and must give silence.
  const auto play = [](bool second, uint32_t mask) {
    std::unique_ptr<CycFm> fm = vrc7();
    cyc_fm_set_mask(*fm, mask);
    sine_patch(*fm);
    key(*fm, 0, 290, 4, true);
    if (second) key(*fm, 1, 217, 4, true, 3);
    return run(*fm, 4000);
  };
  const std::vector<int16_t> alone = play(false, 0), both = play(true, 0);
  EXPECT_NE(both, alone);
  EXPECT_EQ(play(true, 1u << 1), alone);
  EXPECT_EQ(peak(play(true, 3)), 0);
}

TEST(FmSynth, BuiltInInstrumentsAllSoundAndDiffer) {
  std::vector<std::vector<int16_t>> heard;
  // The custom patch is never written here, so only instruments 1-15 sound. Each one is compared
  // with every instrument before it.
  for (uint8_t inst = 1; inst <= 15; inst++) {
    std::unique_ptr<CycFm> fm = vrc7();
    key(*fm, 4, 290, 4, true, inst);
    heard.push_back(run(*fm, 3000));
    EXPECT_GT(peak(heard.back()), 100) << "instrument " << int(inst);
    for (size_t j = 0; j + 1 < heard.size(); j++) EXPECT_NE(heard[j], heard.back()) << int(inst) << " " << j + 1;
  }
}

TEST(FmSynth, SameStreamSameSamplesAndStateRoundTrip) {
  const auto stream = [](CycFm& fm) {
    sine_patch(fm, 3, 4);
    cyc_fm_write_reg(fm, 0x00, 0xE1);  // modulator with tremolo and vibrato
    cyc_fm_write_reg(fm, 0x02, 0x12);
    cyc_fm_write_reg(fm, 0x03, 0x05);  // feedback 5
    key(fm, 0, 290, 4, true);
    key(fm, 5, 181, 3, true, 11, 2);
  };
  // Two cores fed the same writes must give the same samples, bit for bit.
  std::unique_ptr<CycFm> a = vrc7(), b = vrc7();
  stream(*a);
  stream(*b);
  const std::vector<int16_t> first = run(*a, 20000);
  EXPECT_EQ(run(*b, 20000), first);
  // A plain copy of the record carries on exactly (checkpoints copy it).
  CycFm saved;
  // Core c comes from vrc7() and is then overwritten whole by the copy. The same key-off after the
  // copy must reproduce a's samples.
  std::memcpy(&saved, a.get(), sizeof saved);
  key(*a, 0, 290, 4, false);
  const std::vector<int16_t> after = run(*a, 20000);
  std::unique_ptr<CycFm> c = vrc7();
  std::memcpy(c.get(), &saved, sizeof saved);
  key(*c, 0, 290, 4, false);
  EXPECT_EQ(run(*c, 20000), after);
}

TEST(FmSynth, Vrc7IgnoresChannelsSixToEight) {
  std::unique_ptr<CycFm> fm = vrc7();
  sine_patch(*fm);
  key(*fm, 6, 290, 4, true);
  // A write to channel 6's key register leaves its register at zero on VRC7.
  EXPECT_EQ(fm->reg[0x26], 0);
  EXPECT_EQ(peak(run(*fm, 1000)), 0);
}

TEST(FmSynth, RefusedAllocationGivesNoCore) {
  cyc_fm_refuse_allocations(true);
  EXPECT_EQ(cyc_fm_new(), nullptr);
  // Allocation is turned back on so later tests can create cores.
  cyc_fm_refuse_allocations(false);
  EXPECT_NE(cyc_fm_new(), nullptr);
}

}  // namespace
