// Public test ROMs that exercise the audio unit, its IRQs, the DMA unit and
// the controller ports through the whole machine, reporting through $6000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hooks.h"
#include "support/rom_runner.h"
#include "support/testroms.h"

namespace {

// blargg's singles report at $6000 without declaring work RAM: the in-memory
// copy of the header gets 8 KB of it.
bool boot(const std::string& path) {
  std::vector<uint8_t> image = cyc_read_file(path);
  if (image.size() < 16) return false;
  if (image[8] == 0) image[8] = 1;
  if (!cyc_cart_load_ines(image.data(), image.size()) || !cyc_machine_set_region(0)) return false;
  cyc_machine_power_on(0);
  cyc_exec_reset();
  return true;
}

CycBlarggResult run(const std::string& path, int max_frames) {
  CycBlarggResult r;
  r.loaded = boot(path);
  int reset_at = -1;
  for (int f = 0; r.loaded && f < max_frames; f++) {
    cyc_exec_run_frame();
    r.frames = f + 1;
    if (f == reset_at) {
      cyc_exec_reset();
      continue;
    }
    if (!cyc_blargg_signature()) continue;
    uint8_t status = cyc_peek_byte(0x6000);
    if (status == 0x81 && reset_at < f) reset_at = f + 10;  // the readmes ask for at least 100 ms
    if (status >= 0x80) continue;
    r.finished = true;
    r.status = status;
    break;
  }
  r.text = cyc_blargg_text();
  return r;
}

class CycApuRomTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CycApuRomTest, Passes) {
  const std::string path = cyc_testrom_path(GetParam());
  CYC_REQUIRE_TESTROM(path);
  CycBlarggResult r = run(path, 3000);
  ASSERT_TRUE(r.loaded);
  EXPECT_TRUE(r.finished) << "no result after " << r.frames << " frames: " << r.text;
  EXPECT_EQ(r.status, 0) << r.text;
}

// cpu_interrupts_v2's 2-nmi_and_brk and cpu_exec_space's APU ROM run with the
// CPU's ROM tests.
INSTANTIATE_TEST_SUITE_P(Roms, CycApuRomTest,
                         ::testing::Values("apu_test/rom_singles/1-len_ctr.nes",
                                           "apu_test/rom_singles/2-len_table.nes",
                                           "apu_test/rom_singles/3-irq_flag.nes",
                                           "apu_test/rom_singles/4-jitter.nes",
                                           "apu_test/rom_singles/5-len_timing.nes",
                                           "apu_test/rom_singles/6-irq_flag_timing.nes",
                                           "apu_test/rom_singles/7-dmc_basics.nes",
                                           "apu_test/rom_singles/8-dmc_rates.nes",
                                           "cpu_interrupts_v2/rom_singles/1-cli_latency.nes",
                                           "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes",
                                           "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes",
                                           "cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes",
                                           "instr_timing/rom_singles/1-instr_timing.nes",
                                           "instr_timing/rom_singles/2-branch_timing.nes",
                                           // All five in one 80 KB MMC1 image, started from its last bank.
                                           "cpu_interrupts_v2/cpu_interrupts.nes",
                                           "sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes",
                                           "sprdma_and_dmc_dma/sprdma_and_dmc_dma_512.nes"));

// Both timing tests in one image. Its two banks keep the test counter at
// different addresses ($022C, $0224), and the one the first test increments
// ($0224) is never set: its bank switch ends only when bits 5 and 7 of the
// incremented byte are clear. From the power-on pattern's $F0 there it never
// ends, as on a console whose RAM holds such a byte; zeroed RAM runs both.
TEST(CycApuCombinedRom, InstrTimingPassesFromZeroedRam) {
  const std::string path = cyc_testrom_path("instr_timing/instr_timing.nes");
  CYC_REQUIRE_TESTROM(path);
  const int32_t ram_init = cyc_exec_flags.ram_init;
  cyc_exec_flags.ram_init = 1;
  CycBlarggResult r = run(path, 3000);
  cyc_exec_flags.ram_init = ram_init;
  ASSERT_TRUE(r.loaded);
  EXPECT_TRUE(r.finished) << "no result after " << r.frames << " frames: " << r.text;
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_NE(r.text.find("All 2 tests passed"), std::string::npos) << r.text;
}

// Older ROMs that only write their verdict into the nametable: runs until
// "Passed" or "Failed" shows up there and returns the screen text.
std::string run_screen(const std::string& path, int max_frames) {
  if (!boot(path)) return "not loaded";
  std::string screen;
  for (int f = 0; f < max_frames; f++) {
    cyc_exec_run_frame();
    if (f % 20 != 19) continue;
    uint64_t size = 0;
    const uint8_t* nt = cyc_machine_view_ciram(&size);
    screen.clear();
    for (int i = 0; i < 32 * 30; i++) {
      uint8_t c = nt[i];
      screen.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : ' ');
      if (i % 32 == 31) screen.push_back('\n');
    }
    if (screen.find("Passed") != std::string::npos || screen.find("Failed") != std::string::npos) break;
  }
  return screen;
}

class CycApuScreenRomTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CycApuScreenRomTest, ShowsPassed) {
  const std::string path = cyc_testrom_path(GetParam());
  CYC_REQUIRE_TESTROM(path);
  std::string screen = run_screen(path, 600);
  EXPECT_NE(screen.find("Passed"), std::string::npos) << screen;
}

// DMC DMA against $2007/$4016 reads and the controller-read retry loop. The
// other ROMs of these folders print raw values or error counts without a
// verdict, or wait for buttons to be pressed.
INSTANTIATE_TEST_SUITE_P(Roms, CycApuScreenRomTest,
                         ::testing::Values("dmc_dma_during_read4/dma_2007_write.nes",
                                           "dmc_dma_during_read4/dma_4016_read.nes",
                                           "dmc_dma_during_read4/read_write_2007.nes",
                                           "read_joy3/thorough_test.nes"));

}  // namespace
