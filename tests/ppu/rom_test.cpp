// Public picture-unit test ROMs on the whole machine. blargg's newer ROMs report
// through $6000; the older ones draw "PASSED" or "FAILED #n" on screen.
#include <gtest/gtest.h>

#include "rom_runner.h"
#include "support/testroms.h"

namespace {

// One parameter set per instantiated test: the ROM's path is relative and only turns into a real
// file path through cyc_testrom_path, and align is handed unchanged to the runner.
struct RomCase {
  const char* path;
  uint32_t align;  // CPU/picture-unit alignment at power-on
};

// GoogleTest prints a parameter through operator<< when one exists, so a failing instance reports
// its ROM and alignment instead of a byte dump.
std::ostream& operator<<(std::ostream& os, const RomCase& c) { return os << c.path << " (align " << c.align << ")"; }

// Each fixture is bound to one runner in its TEST_P body, so a ROM is instantiated under the
// fixture whose reporting style it uses; the cases themselves are the same struct.
class PpuRom6000 : public ::testing::TestWithParam<RomCase> {};
class PpuRomScreen : public ::testing::TestWithParam<RomCase> {};

}  // namespace

// Up to 3600 frames are allowed for the ROM to post a result; the whole instance depends on the
// ROM file being found through CYC_REQUIRE_TESTROM before anything runs.
TEST_P(PpuRom6000, Passes) {
  const std::string path = cyc_testrom_path(GetParam().path);
  CYC_REQUIRE_TESTROM(path);
  const PpuRomResult r = ppu_rom_run_6000(path, 3600, GetParam().align);
  // ASSERT rather than EXPECT: a run that never finished has no meaningful status, so the test
  // stops here instead of also reporting a status mismatch.
  ASSERT_TRUE(r.finished) << "no result after 3600 frames: " << r.text;
  // A status of 0 counts as the pass; any other value fails, and the ROM's own text is attached so
  // the reported failure code and message can be read.
  EXPECT_EQ(r.status, 0) << r.text;
}

TEST_P(PpuRomScreen, ShowsPassed) {
  const std::string path = cyc_testrom_path(GetParam().path);
  CYC_REQUIRE_TESTROM(path);
  // The screen runner gets 1200 frames, a third of the $6000 budget, and finished means a verdict
  // was found on screen.
  const PpuRomResult r = ppu_rom_run_screen(path, 1200, GetParam().align);
  ASSERT_TRUE(r.finished) << "no verdict on screen after 1200 frames:\n" << r.text;
  // The check is a substring search over the whole screen text, so "PASSED" anywhere passes, while
  // a "FAILED #n" screen lacks that word and fails with the screen text printed.
  EXPECT_NE(r.text.find("PASSED"), std::string::npos) << r.text;
}

// Every single-test ROM of this set runs at alignment 0 only.
INSTANTIATE_TEST_SUITE_P(VblNmi, PpuRom6000,
                         ::testing::Values(RomCase{"ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/06-suppression.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 0},
                                           RomCase{"ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 0}));

// Bus and OAM behaviour ROMs that report through $6000, all at alignment 0.
INSTANTIATE_TEST_SUITE_P(Memory, PpuRom6000,
                         ::testing::Values(RomCase{"ppu_open_bus/ppu_open_bus.nes", 0},
                                           RomCase{"ppu_read_buffer/test_ppu_read_buffer.nes", 0},
                                           RomCase{"oam_read/oam_read.nes", 0},
                                           RomCase{"oam_stress/oam_stress.nes", 0}));

// The older numbered VBL/NMI timing ROMs, judged from the screen at alignment 0.
INSTANTIATE_TEST_SUITE_P(VblNmiTiming, PpuRomScreen,
                         ::testing::Values(RomCase{"vbl_nmi_timing/1.frame_basics.nes", 0},
                                           RomCase{"vbl_nmi_timing/2.vbl_timing.nes", 0},
                                           RomCase{"vbl_nmi_timing/3.even_odd_frames.nes", 0},
                                           RomCase{"vbl_nmi_timing/4.vbl_clear_timing.nes", 0},
                                           RomCase{"vbl_nmi_timing/5.nmi_suppression.nes", 0},
                                           RomCase{"vbl_nmi_timing/6.nmi_disable.nes", 0},
                                           RomCase{"vbl_nmi_timing/7.nmi_timing.nes", 0}));

// All eleven sprite-0 hit ROMs, screen-judged at alignment 0.
INSTANTIATE_TEST_SUITE_P(SpriteHit, PpuRomScreen,
                         ::testing::Values(RomCase{"sprite_hit_tests_2005.10.05/01.basics.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/02.alignment.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/03.corners.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/04.flip.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/05.left_clip.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/06.right_edge.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/07.screen_bottom.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/08.double_height.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/10.timing_order.nes", 0},
                                           RomCase{"sprite_hit_tests_2005.10.05/11.edge_timing.nes", 0}));

// The emulator-trap test turns rendering off mid-frame and back on lines later;
// with alignments whose re-enable does not cancel the pending OAM corruption,
// row 0 lands on the sprites it later counts.
INSTANTIATE_TEST_SUITE_P(SpriteOverflow, PpuRomScreen,
                         ::testing::Values(RomCase{"sprite_overflow_tests/1.Basics.nes", 0},
                                           RomCase{"sprite_overflow_tests/2.Details.nes", 0},
                                           RomCase{"sprite_overflow_tests/3.Timing.nes", 0},
                                           RomCase{"sprite_overflow_tests/4.Obscure.nes", 0},
                                           RomCase{"sprite_overflow_tests/5.Emulator.nes", 1}));
