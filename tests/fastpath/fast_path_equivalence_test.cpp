// The faster stepping paths and batching must leave exactly the state of the
// reference paths. Each case runs a ROM twice, once with the fast paths on and
// once forced off, and compares the hardware and memory digests after every
// frame (without tracing, which would turn batching off) and the full state and
// memory dumps at the end.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fast_paths.h"
#include "core/machine.h"
#include "runtime/state/mod_state.h"
#include "support/rom_runner.h"
#include "support/testroms.h"
#include "support/stream_text.h"

namespace {

struct Run {
  std::vector<uint64_t> hw, mem;
  std::string state, memory;
};

Run run_rom(const std::string& path, int frames, const std::vector<CycPadStep>& pads, bool exact, uint32_t align) {
  const uint8_t saved = cyc_fast_paths_off;
  cyc_fast_paths_off = exact ? 1 : 0;
  Run r;
  EXPECT_TRUE(cyc_rom_boot(path, align, 0, true)) << path;
  for (int f = 0; f < frames; f++) {
    cyc_pad_set(0, cyc_pad_script_at(pads, f));
    cyc_exec_run_frame();
    r.hw.push_back(cyc_machine_hash_hw());
    r.mem.push_back(cyc_machine_hash_memory());
  }
  r.state = cyc_stream_text(cyc_machine_dump_state);
  r.memory = cyc_stream_text(cyc_machine_dump_memory);
  cyc_fast_paths_off = saved;
  return r;
}

void expect_same(const std::string& path, int frames, const std::vector<CycPadStep>& pads = {}, uint32_t align = 0) {
  const Run fast = run_rom(path, frames, pads, false, align);
  const Run exact = run_rom(path, frames, pads, true, align);
  ASSERT_EQ(fast.hw.size(), exact.hw.size());
  for (size_t f = 0; f < fast.hw.size(); f++) {
    ASSERT_EQ(fast.hw[f], exact.hw[f]) << path << ": hardware digest differs after frame " << f;
    ASSERT_EQ(fast.mem[f], exact.mem[f]) << path << ": memory digest differs after frame " << f;
  }
  EXPECT_EQ(fast.state, exact.state) << path;
  EXPECT_EQ(fast.memory, exact.memory) << path;
}

struct RomCase {
  const char* rom;
  int frames;
  uint32_t align;
};

// Rendering on and off, vertical blank timing, sprite output, MMC3 IRQs from
// A12 (scanline counters fire inside would-be batches) and the audio unit's
// frame IRQ and DMC.
const RomCase kRoms[] = {
    {"other/nestest.nes", 120, 0},
    {"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 150, 0},
    {"ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 150, 1},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 150, 1},
    {"mmc3_irq_tests/1.Clocking.nes", 120, 2},
    {"mmc3_test_2/rom_singles/5-MMC3.nes", 150, 3},
    {"apu_test/rom_singles/4-jitter.nes", 120, 0},
    {"sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", 120, 0},
};

}  // namespace

class FastPathEquivalence : public ::testing::TestWithParam<RomCase> {
 protected:
  void SetUp() override {
    cyc_native_enabled = 1;
    cyc_machine_set_region(0);
  }
};

TEST_P(FastPathEquivalence, DigestsEveryFrameAndFinalDumpsMatchTheExactPaths) {
  const std::string rom = cyc_testrom_path(GetParam().rom);
  CYC_REQUIRE_TESTROM(rom);
  expect_same(rom, GetParam().frames, {}, GetParam().align);
}

std::string rom_case_name(const ::testing::TestParamInfo<RomCase>& info) {
  std::string name;
  for (const char* c = info.param.rom; *c; c++) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name + "_align" + std::to_string(info.param.align);
}

INSTANTIATE_TEST_SUITE_P(PublicRoms, FastPathEquivalence, ::testing::ValuesIn(kRoms), rom_case_name);

// AccuracyCoin's menu, then Start to run its whole list (a few hundred frames
// of its tests, which poke every register at odd times).
TEST(FastPathEquivalenceLong, AccuracyCoinMatchesTheExactPaths) {
  const std::string rom = cyc_testrom_path("AccuracyCoin/AccuracyCoin.nes");
  CYC_REQUIRE_TESTROM(rom);
  expect_same(rom, 400, {{60, 0x10}, {66, 0}});
}

// The demo cartridge, native code on, with some input so the game moves.
TEST(FastPathEquivalenceLong, DemoCartridgeMatchesTheExactPaths) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  CYC_REQUIRE_TESTROM(rom);
  cyc_native_enabled = 1;
  expect_same(rom, 400, {{30, 0x10}, {36, 0}, {90, 0x81}, {200, 0x42}, {300, 0}});
}
