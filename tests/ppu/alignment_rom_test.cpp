// The three public ROMs that time a picture-unit event to a fraction of a CPU
// cycle, run at all four CPU/picture-unit power-on alignments. Each passes at
// exactly the alignments listed; at the others it reports a failure (so a
// change that moves the model's sub-cycle timing shows here in either way).
// All three pass at the power-on default.
#include <gtest/gtest.h>

#include <string>

#include "core/bus.h"
#include "rom_runner.h"
#include "support/readme_text.h"
#include "support/testroms.h"

namespace {

enum class Report { k6000, kScreen };

struct AlignmentCase {
  const char* path;
  Report report;
  int frames;
  uint8_t passing;  // bit n set: passes at alignment n
};

const AlignmentCase kCases[] = {
    // The $2001 write against the skip decided as the pre-render line's dot 339 ends: every alignment.
    {"ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", Report::k6000, 3600, 0xF},
    // Rendering off mid-frame and back on: at 0 and 3 the re-enable does not cancel the
    // pending OAM corruption and row 0 lands on the sprites it later counts.
    {"sprite_overflow_tests/5.Emulator.nes", Report::kScreen, 1200, (1u << 1) | (1u << 2)},
    // Elsewhere it stops at #2 ("Scanline 0 IRQ should occur later when $2000=$08"), one CPU cycle early.
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", Report::k6000, 600, 1u << 1},
};

TEST(AlignmentDependentRoms, PassExactlyAtTheirAlignments) {
  for (const AlignmentCase& c : kCases) {
    EXPECT_TRUE((c.passing >> CYC_ALIGN_DEFAULT) & 1) << c.path << " fails at the power-on default";
    const std::string path = cyc_testrom_path(c.path);
    CYC_REQUIRE_TESTROM(path);
    for (uint32_t align = 0; align < 4; ++align) {
      SCOPED_TRACE(std::string(c.path) + " at alignment " + std::to_string(align));
      const bool expected = (c.passing >> align) & 1;
      const PpuRomResult r = c.report == Report::k6000 ? ppu_rom_run_6000(path, c.frames, align)
                                                       : ppu_rom_run_screen(path, c.frames, align);
      ASSERT_TRUE(r.finished) << r.text;
      const bool passed = c.report == Report::k6000 ? r.status == 0 : r.text.find("PASSED") != std::string::npos;
      EXPECT_EQ(passed, expected) << r.text;
    }
  }
}

}  // namespace

// docs/power-on-alignment.md's account of the ROMs that give one cell at every phase names
// each of them, and says which fail and why none of them is run here as the
// table tool runs it (the combined instr_timing needs other power-on RAM).
TEST(AlignmentDependentRoms, ReadmeNamesTheRomsOfOneCellAtEveryPhase) {
  const std::string readme = cyc_doc_words("docs/power-on-alignment.md");
  const size_t at = readme.find("the only phase at which every public test the suite runs passes");
  ASSERT_NE(at, std::string::npos);
  const std::string account = readme.substr(at, 1600);
  for (const char* rom : {"mmc3_irq_tests/5.MMC3_rev_A", "mmc3_test_2/6-MMC3_alt", "dmc_dma_during_read4/dma_2007_read",
                          "double_2007_read", "read_joy3/count_errors", "count_errors_fast", "test_buttons",
                          "instr_timing/instr_timing.nes", "--ram-init zeros"})
    EXPECT_NE(account.find(rom), std::string::npos) << rom;
}
