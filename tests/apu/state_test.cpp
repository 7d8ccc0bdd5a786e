// The "APU " record as a file format: layout, power-on values, digest, dump,
// and the check that keeps a corrupt loaded record out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apu_fixture.h"
#include "support/stream_text.h"

namespace {

std::string dump() {
  return cyc_stream_text(cyc_apu_dump_state);
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0, nl;
  while ((nl = s.find('\n', start)) != std::string::npos) {
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace

// Save states load the record through its state block: the loaded channel
// levels must be heard from the next cycle, not the mix of the state before.
TEST(ApuState, RecordLoadedThroughTheStateBlockIsHeardAtOnce) {
  apu_test_reset();  // the triangle holds level 15 (period 0: no stepping)
  cyc_audio_enable(48000);
  apu_ticks(4);
  const double saved_mix = cyc_apu_mix.cache;
  uint64_t size = 0;
  uint8_t saved[sizeof(CycApu)];
  std::memcpy(saved, cyc_apu_state_block(&size), sizeof saved);
  ASSERT_EQ(size, sizeof saved);
  // Play on from another level.
  cyc_apu.tri.output = 3;
  cyc_apu_mix.dirty = 1;
  apu_ticks(4);
  ASSERT_NE(cyc_apu_mix.cache, saved_mix);
  // Load the saved record as the state loader does, and run one cycle.
  std::memcpy(cyc_apu_state_block(&size), saved, sizeof saved);
  apu_ticks(1);
  EXPECT_EQ(cyc_apu.tri.output, 15);
  EXPECT_EQ(cyc_apu_mix.cache, saved_mix) << "the mix still plays the level from before the load";
  apu_test_reset();
}

TEST(ApuState, PowerOnDump) {
  apu_test_reset();
  std::vector<std::string> l = lines(dump());
  ASSERT_EQ(l.size(), 49u);
  EXPECT_EQ(l[0], "apu.put 01");
  EXPECT_EQ(l[3], "apu.reset_delay FF");
  EXPECT_EQ(l[4], "apu.counter 0000");
  EXPECT_EQ(l[10], "apu.len " + std::string(40, '0'));
  EXPECT_EQ(l[11], "apu.reg " + std::string(32, '0'));
  EXPECT_EQ(l[15], "apu.dmc_rate AC01");  // 428, little-endian
  EXPECT_EQ(l[16], "apu.dmc_timer FE03");  // 1022
  EXPECT_EQ(l[48], "apu.buttons 0000");
  // PAL starts from its own first DMC rate.
  apu_test_reset(true);
  EXPECT_EQ(lines(dump())[15], "apu.dmc_rate 8E01");
}

TEST(ApuState, DigestCoversNamedFieldsOnly) {
  apu_test_reset();
  uint64_t h0 = cyc_apu_hash(7);
  cyc_apu.pulse[0].env_decay = 9;  // channel unit: not covered
  cyc_apu.noise.shift = 0x1234;
  EXPECT_EQ(cyc_apu_hash(7), h0);
  cyc_apu.pads.buttons[1] = 1;  // last named byte
  EXPECT_NE(cyc_apu_hash(7), h0);
  cyc_apu.pads.buttons[1] = 0;
  cyc_apu.dmc_level = 1;
  EXPECT_NE(cyc_apu_hash(7), h0);
}

TEST(ApuState, CheckAcceptsRunningStatesRefusesCorruptOnes) {
  apu_test_reset();
  char err[128];
  EXPECT_TRUE(cyc_apu_state_check(&cyc_apu, sizeof cyc_apu, err, sizeof err));
  cyc_audio_enable(48000);
  apu_write_register(0x4015, 0x1F);
  apu_write_register(0x4000, 0x1F);
  apu_write_register(0x4003, 0x08);
  apu_write_register(0x400B, 0x08);
  apu_ticks(100000);
  EXPECT_TRUE(cyc_apu_state_check(&cyc_apu, sizeof cyc_apu, err, sizeof err)) << err;
  const CycApu good = cyc_apu;

  struct Case {
    const char* what;
    void (*spoil)(CycApu&);
  } cases[] = {
      {"dmc_level", [](CycApu& a) { a.dmc_level = 200; }},
      {"dmc_bits", [](CycApu& a) { a.dmc_bits = 0; }},
      {"dmc_timer", [](CycApu& a) { a.dmc_timer = 7; }},
      {"dmc_rate", [](CycApu& a) { a.dmc_rate = 0; }},
      {"reset_delay", [](CycApu& a) { a.reset_delay = 90; }},
      {"counter", [](CycApu& a) { a.counter = 60000; }},
      {"pulse step", [](CycApu& a) { a.pulse[1].step = 8; }},
      {"pulse envelope", [](CycApu& a) { a.pulse[0].env_decay = 16; }},
      {"triangle step/output", [](CycApu& a) { a.tri.output = 200; }},
      {"triangle step/output", [](CycApu& a) { a.tri.step = 32; }},
      {"noise envelope", [](CycApu& a) { a.noise.env_decay = 255; }},
      {"shift_delay", [](CycApu& a) { a.pads.shift_delay[1] = 9; }},
      {"dmc_dma_cooldown", [](CycApu& a) { a.dmc_dma_cooldown = 3; }},
  };
  for (const Case& k : cases) {
    CycApu bad = good;
    k.spoil(bad);
    err[0] = 0;
    EXPECT_FALSE(cyc_apu_state_check(&bad, sizeof bad, err, sizeof err)) << k.what;
    EXPECT_NE(std::string(err).find(k.what), std::string::npos) << err;
  }
  EXPECT_FALSE(cyc_apu_state_check(&good, 131, err, sizeof err));
  EXPECT_FALSE(cyc_apu_state_check(nullptr, 132, err, sizeof err));
}

// Even a record that skipped the check cannot make the mixer read out of its
// tables: every channel value is masked on its way in.
TEST(ApuState, CorruptRecordStaysInsideMixer) {
  apu_test_reset();
  cyc_audio_enable(48000);
  apu_write_register(0x4015, 0x0F);
  apu_write_register(0x4003, 0x08);
  apu_write_register(0x4007, 0x08);
  apu_write_register(0x400F, 0x08);
  apu_tick();
  cyc_apu.dmc_level = 255;
  cyc_apu.pulse[0].env_decay = 255;
  cyc_apu.pulse[0].step = 250;
  cyc_apu.tri.output = 255;
  cyc_apu.noise.env_decay = 255;
  uint8_t out[5];
  apu_channel_outputs(out);
  EXPECT_LE(out[0], 15);
  EXPECT_LE(out[2], 15);
  EXPECT_LE(out[3], 15);
  EXPECT_LE(out[4], 127);
  apu_ticks(1000);
}
