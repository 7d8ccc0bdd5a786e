// The faster stepping paths and batching must leave exactly the state of the
// reference paths. Every public ROM the suite runs is run twice, once with the
// fast paths on and once forced off, comparing the hardware and memory digests
// and the frame log after every frame and the full state and memory dumps and
// the event ring at the end. Each row is
// its own CTest test, so ctest -j spreads them; AccuracyCoin's long run is split
// into stretches for the same reason.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "equivalence.h"
#include "core/hooks.h"
#include "support/testroms.h"

namespace {

// nestest from its menu: Start runs the official opcodes, Select the others.
const std::vector<CycPadStep> kNestestPads = {{10, 0x10}, {14, 0}, {60, 0x20}, {64, 0}};
// AccuracyCoin: Start on the menu runs its whole list of tests.
const std::vector<CycPadStep> kAccCoinPads = {{31, 0x10}, {35, 0}};

struct EqCase {
  const char* rom;
  uint32_t align;
  int frames;  // at most; blargg-style ROMs stop at their verdict
  int first_frame = 0;
  const std::vector<CycPadStep>* pads = nullptr;
  uint32_t region = 0;  // 1: PAL, whose refresh lines and longer frame have their own idle rules
  bool mid_frame = false;  // frame log at the mid-frame timing point: each frame's run stops at line 240
};

std::ostream& operator<<(std::ostream& os, const EqCase& c) {
  return os << c.rom << " (alignment " << c.align << (c.region ? ", PAL" : "") << ", frames " << c.first_frame
            << ".." << c.first_frame + c.frames << (c.mid_frame ? ", frame log mid-frame" : "") << ")";
}

// The test ROMs stop at their verdict, reached within the limit except by the
// slowest (oam_stress, test_ppu_read_buffer, 1-instr_timing), which run their
// first 600 frames. Alignments are those the ROM tests pin; the MMC3 scanline
// timing and a sprite-0 timing ROM also run at the other alignments, since the
// order of picture-unit halves and the MMC3 counter's cycle inside a batch
// depend on it.
const EqCase kTestRoms[] = {
    // Picture unit: vertical blank, NMI, open bus, OAM, sprite 0 and overflow.
    {"ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/06-suppression.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 0, 600},
    {"ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 2, 600},
    {"ppu_open_bus/ppu_open_bus.nes", 0, 600},
    {"ppu_read_buffer/test_ppu_read_buffer.nes", 0, 600},
    {"oam_read/oam_read.nes", 0, 600},
    {"oam_stress/oam_stress.nes", 0, 600},
    {"vbl_nmi_timing/1.frame_basics.nes", 0, 600},
    {"vbl_nmi_timing/2.vbl_timing.nes", 0, 600},
    {"vbl_nmi_timing/3.even_odd_frames.nes", 0, 600},
    {"vbl_nmi_timing/4.vbl_clear_timing.nes", 0, 600},
    {"vbl_nmi_timing/5.nmi_suppression.nes", 0, 600},
    {"vbl_nmi_timing/6.nmi_disable.nes", 0, 600},
    {"vbl_nmi_timing/7.nmi_timing.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/01.basics.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/02.alignment.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/03.corners.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/04.flip.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/05.left_clip.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/06.right_edge.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/07.screen_bottom.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/08.double_height.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 3, 600},
    {"sprite_hit_tests_2005.10.05/10.timing_order.nes", 0, 600},
    {"sprite_hit_tests_2005.10.05/11.edge_timing.nes", 0, 600},
    {"sprite_overflow_tests/1.Basics.nes", 0, 600},
    {"sprite_overflow_tests/2.Details.nes", 0, 600},
    {"sprite_overflow_tests/3.Timing.nes", 0, 600},
    {"sprite_overflow_tests/4.Obscure.nes", 0, 600},
    {"sprite_overflow_tests/5.Emulator.nes", 1, 600},
    // MMC3 scanline counter and IRQ.
    {"mmc3_test_2/rom_singles/1-clocking.nes", 0, 600},
    {"mmc3_test_2/rom_singles/2-details.nes", 0, 600},
    {"mmc3_test_2/rom_singles/3-A12_clocking.nes", 0, 600},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 0, 600},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 1, 600},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 2, 600},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 3, 600},
    {"mmc3_test_2/rom_singles/5-MMC3.nes", 0, 600},
    {"mmc3_irq_tests/1.Clocking.nes", 0, 600},
    {"mmc3_irq_tests/2.Details.nes", 0, 600},
    {"mmc3_irq_tests/3.A12_clocking.nes", 0, 600},
    {"mmc3_irq_tests/4.Scanline_timing.nes", 0, 600},
    {"mmc3_irq_tests/6.MMC3_rev_B.nes", 0, 600},
    // Audio unit, its IRQs, DMA and the controller ports. The combined
    // apu_test runs all eight of its singles.
    {"apu_test/apu_test.nes", 0, 600},
    {"cpu_interrupts_v2/rom_singles/1-cli_latency.nes", 0, 600},
    {"cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes", 0, 600},
    {"cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 0, 600},
    {"cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 0, 600},
    {"cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", 0, 600},
    {"instr_timing/rom_singles/1-instr_timing.nes", 0, 600},
    {"instr_timing/rom_singles/2-branch_timing.nes", 0, 600},
    {"sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", 0, 600},
    {"sprdma_and_dmc_dma/sprdma_and_dmc_dma_512.nes", 0, 600},
    {"dmc_dma_during_read4/dma_2007_write.nes", 0, 600},
    {"dmc_dma_during_read4/dma_4016_read.nes", 0, 600},
    {"dmc_dma_during_read4/read_write_2007.nes", 0, 600},
    {"read_joy3/thorough_test.nes", 0, 600},
    // CPU: instructions, dummy accesses, execution from I/O space.
    {"other/nestest.nes", 0, 120, 0, &kNestestPads},
    {"instr_test-v5/rom_singles/01-basics.nes", 0, 600},
    {"instr_test-v5/rom_singles/02-implied.nes", 0, 600},
    {"instr_test-v5/rom_singles/03-immediate.nes", 0, 600},
    {"instr_test-v5/rom_singles/04-zero_page.nes", 0, 600},
    {"instr_test-v5/rom_singles/05-zp_xy.nes", 0, 600},
    {"instr_test-v5/rom_singles/06-absolute.nes", 0, 600},
    {"instr_test-v5/rom_singles/07-abs_xy.nes", 0, 600},
    {"instr_test-v5/rom_singles/08-ind_x.nes", 0, 600},
    {"instr_test-v5/rom_singles/09-ind_y.nes", 0, 600},
    {"instr_test-v5/rom_singles/10-branches.nes", 0, 600},
    {"instr_test-v5/rom_singles/11-stack.nes", 0, 600},
    {"instr_test-v5/rom_singles/12-jmp_jsr.nes", 0, 600},
    {"instr_test-v5/rom_singles/13-rts.nes", 0, 600},
    {"instr_test-v5/rom_singles/14-rti.nes", 0, 600},
    {"instr_test-v5/rom_singles/15-brk.nes", 0, 600},
    {"instr_test-v5/rom_singles/16-special.nes", 0, 600},
    {"instr_misc/rom_singles/01-abs_x_wrap.nes", 0, 600},
    {"instr_misc/rom_singles/02-branch_wrap.nes", 0, 600},
    {"instr_misc/rom_singles/03-dummy_reads.nes", 0, 600},
    {"instr_misc/rom_singles/04-dummy_reads_apu.nes", 0, 600},
    {"cpu_dummy_writes/cpu_dummy_writes_oam.nes", 0, 600},
    {"cpu_dummy_writes/cpu_dummy_writes_ppumem.nes", 0, 600},
    {"cpu_exec_space/test_cpu_exec_space_ppuio.nes", 0, 600},
    {"cpu_exec_space/test_cpu_exec_space_apu.nes", 0, 600},
    // The same machine as PAL: these ROMs time for NTSC and may fail there, but
    // the fast paths must still leave the exact state.
    {"ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 0, 300, 0, nullptr, 1},
    {"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 1, 300, 0, nullptr, 1},
    {"sprite_overflow_tests/3.Timing.nes", 2, 300, 0, nullptr, 1},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 3, 300, 0, nullptr, 1},
    {"apu_test/apu_test.nes", 0, 300, 0, nullptr, 1},
};

// AccuracyCoin: its menu, then the whole list of tests (done by frame ~5,000),
// which poke every register at odd times, in stretches that run side by side.
// At the power-on default the whole list; at alignment 0, where the batches
// meet the picture unit at another phase, its first 3,000 frames.
const EqCase kAccuracyCoin[] = {
    {"AccuracyCoin/AccuracyCoin.nes", 1, 1300, 0, &kAccCoinPads},
    {"AccuracyCoin/AccuracyCoin.nes", 1, 1300, 1300, &kAccCoinPads},
    {"AccuracyCoin/AccuracyCoin.nes", 1, 1300, 2600, &kAccCoinPads},
    {"AccuracyCoin/AccuracyCoin.nes", 1, 1300, 3900, &kAccCoinPads},
    {"AccuracyCoin/AccuracyCoin.nes", 0, 1500, 0, &kAccCoinPads},
    {"AccuracyCoin/AccuracyCoin.nes", 0, 1500, 1500, &kAccCoinPads},
};

// The frame log's mid-frame timing point stops every frame's run at line 240
// and goes on after the record: the run must stop at the same instruction
// start on both paths, and no batch may end at that line's edge, which the
// other rows cross. A ROM of each kind: NMI timing, the MMC3 counter, sprite 0
// timing, the audio unit, code run from I/O space, nestest, AccuracyCoin's
// test list, and PAL.
const EqCase kMidFrameLog[] = {
    {"ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 0, 600, 0, nullptr, 0, true},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 1, 600, 0, nullptr, 0, true},
    {"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 0, 600, 0, nullptr, 0, true},
    {"apu_test/apu_test.nes", 0, 600, 0, nullptr, 0, true},
    {"cpu_exec_space/test_cpu_exec_space_apu.nes", 0, 600, 0, nullptr, 0, true},
    {"instr_test-v5/rom_singles/11-stack.nes", 0, 600, 0, nullptr, 0, true},
    {"other/nestest.nes", 0, 120, 0, &kNestestPads, 0, true},
    {"AccuracyCoin/AccuracyCoin.nes", 1, 400, 1300, &kAccCoinPads, 0, true},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 3, 300, 0, nullptr, 1, true},
};

class FastPathEquivalence : public ::testing::TestWithParam<EqCase> {
 protected:
  void SetUp() override {
    cyc_native_enabled = 1;
    cyc_machine_set_region(0);
  }
};

std::string case_name(const ::testing::TestParamInfo<EqCase>& info) {
  std::string name;
  for (const char* c = info.param.rom; *c; c++) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  name += "_align" + std::to_string(info.param.align);
  if (info.param.region) name += "_pal";
  if (info.param.first_frame > 0) name += "_from" + std::to_string(info.param.first_frame);
  if (info.param.mid_frame) name += "_midframe";
  return name;
}

}  // namespace

TEST_P(FastPathEquivalence, DigestsEveryFrameAndFinalDumpsMatchTheExactPaths) {
  const EqCase& c = GetParam();
  EqStretch s;
  s.rom = cyc_testrom_path(c.rom);
  CYC_REQUIRE_TESTROM(s.rom);
  s.align = c.align;
  s.region = c.region;
  s.first_frame = c.first_frame;
  s.frames = c.frames;
  s.frame_log_mid_frame = c.mid_frame;
  if (c.pads) s.pads = *c.pads;
  s.stop_at_verdict = c.pads == nullptr;
  const EqResult r = eq_expect_same(s);
  EXPECT_GT(r.frames, 0);
  // Interpreted RAM and ROM cycles batch on NTSC only; AccuracyCoin's test
  // list renders with long stretches of such cycles.
  const bool acccoin = std::string(c.rom).find("AccuracyCoin") != std::string::npos;
  eq_expect_fast_paths_taken(r, c.region ? EqBatching::None : acccoin ? EqBatching::Required : EqBatching::Any, c.rom);
}

INSTANTIATE_TEST_SUITE_P(PublicRoms, FastPathEquivalence, ::testing::ValuesIn(kTestRoms), case_name);
INSTANTIATE_TEST_SUITE_P(AccuracyCoin, FastPathEquivalence, ::testing::ValuesIn(kAccuracyCoin), case_name);
INSTANTIATE_TEST_SUITE_P(MidFrameLog, FastPathEquivalence, ::testing::ValuesIn(kMidFrameLog), case_name);
