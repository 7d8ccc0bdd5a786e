// blargg's CPU test ROMs (instr_test-v5 and its companions) on the whole
// machine through the frame runner; results through the $6000 protocol.
#include <gtest/gtest.h>

#include <string>

#include "support/rom_runner.h"
#include "support/testroms.h"

namespace {

// The singles report at $6000 without declaring work RAM in their header: the
// in-memory copy gets 8 KB of it (header byte 8), the loader's rules unchanged.
bool boot_with_work_ram(const std::string& path) {
  std::vector<uint8_t> image = cyc_read_file(path);
  if (image.size() > 16 && image[8] == 0) image[8] = 1;
  if (image.empty() || !cyc_cart_load_ines(image.data(), image.size())) return false;
  if (!cyc_machine_set_region(0)) return false;
  cyc_machine_power_on(0);
  cyc_exec_reset();
  return true;
}

class CycBlarggCpuRom : public ::testing::TestWithParam<const char*> {};

TEST_P(CycBlarggCpuRom, Passes) {
  const std::string path = cyc_testrom_path(GetParam());
  CYC_REQUIRE_TESTROM(path);
  ASSERT_TRUE(boot_with_work_ram(path));
  int frames = 0;
  for (; frames < 1500; frames++) {
    cyc_exec_run_frame();
    if (cyc_blargg_signature() && cyc_peek_byte(0x6000) < 0x80) break;
  }
  ASSERT_TRUE(cyc_blargg_signature() && cyc_peek_byte(0x6000) < 0x80)
      << "no result after " << frames << " frames: " << cyc_blargg_text();
  EXPECT_EQ(cyc_peek_byte(0x6000), 0) << cyc_blargg_text();
}

// Instruction behaviour (official and unofficial), dummy accesses, execution
// from I/O space and NMI against BRK. Instruction timing and the IRQ-latency
// ROMs, which time against the audio unit, run with the audio unit's ROM tests.
INSTANTIATE_TEST_SUITE_P(Roms, CycBlarggCpuRom,
                         ::testing::Values("instr_test-v5/rom_singles/01-basics.nes",
                                           "instr_test-v5/rom_singles/02-implied.nes",
                                           "instr_test-v5/rom_singles/03-immediate.nes",
                                           "instr_test-v5/rom_singles/04-zero_page.nes",
                                           "instr_test-v5/rom_singles/05-zp_xy.nes",
                                           "instr_test-v5/rom_singles/06-absolute.nes",
                                           "instr_test-v5/rom_singles/07-abs_xy.nes",
                                           "instr_test-v5/rom_singles/08-ind_x.nes",
                                           "instr_test-v5/rom_singles/09-ind_y.nes",
                                           "instr_test-v5/rom_singles/10-branches.nes",
                                           "instr_test-v5/rom_singles/11-stack.nes",
                                           "instr_test-v5/rom_singles/12-jmp_jsr.nes",
                                           "instr_test-v5/rom_singles/13-rts.nes",
                                           "instr_test-v5/rom_singles/14-rti.nes",
                                           "instr_test-v5/rom_singles/15-brk.nes",
                                           "instr_test-v5/rom_singles/16-special.nes",
                                           "instr_misc/rom_singles/01-abs_x_wrap.nes",
                                           "instr_misc/rom_singles/02-branch_wrap.nes",
                                           "instr_misc/rom_singles/03-dummy_reads.nes",
                                           "instr_misc/rom_singles/04-dummy_reads_apu.nes",
                                           "cpu_dummy_writes/cpu_dummy_writes_oam.nes",
                                           "cpu_dummy_writes/cpu_dummy_writes_ppumem.nes",
                                           "cpu_exec_space/test_cpu_exec_space_ppuio.nes",
                                           "cpu_exec_space/test_cpu_exec_space_apu.nes",
                                           "cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes"));

}  // namespace
