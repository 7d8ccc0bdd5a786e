// blargg's CPU test ROMs (instr_test-v5 and its companions) run on the
// interpreter; results are read through the $6000 report protocol. A small
// stand-in for the frame runner steps the CPU (reset entry, halted cycles).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "support/testroms.h"

namespace {

uint8_t peek_wram(uint16_t address) {
  uint8_t v = 0;
  cyc_board_read(address, &v);
  return v;
}

// Runs the ROM until it reports at $6000 ($DE $B0 $61 at $6001 and a status
// below $80) or the cycle limit passes. Returns the status, or -1 on timeout;
// `text` receives the ROM's message.
int run_report_rom(const std::string& path, uint64_t cycle_limit, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The singles report at $6000 without declaring work RAM: give the
  // in-memory copy 8 KB of it.
  if (image.size() > 16 && image[8] == 0) image[8] = 1;
  if (!cyc_cart_load_ines(image.data(), image.size())) return -2;
  cyc_ppu_power_on();
  cyc_machine_power_on(0);
  cyc_cpu_request_reset();
  while (cyc_hw.cycles < cycle_limit) {
    for (int k = 0; k < 4096; k++) {
      if (cyc_cpu.reset_entry)
        cyc_cpu_reset_entry();
      else if (cyc_cpu.jammed)
        cyc_cpu_halted_cycle();
      else
        cyc_cpu_step();
    }
    if (peek_wram(0x6001) == 0xDE && peek_wram(0x6002) == 0xB0 && peek_wram(0x6003) == 0x61) {
      uint8_t status = peek_wram(0x6000);
      if (status < 0x80) {
        text->clear();
        for (uint16_t a = 0x6004; a < 0x7000; a++) {
          uint8_t c = peek_wram(a);
          if (!c) break;
          text->push_back(static_cast<char>(c));
        }
        return status;
      }
    }
  }
  return -1;
}

class CycBlarggInstrTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CycBlarggInstrTest, Passes) {
  const std::string path = cyc_testrom_path(GetParam());
  CYC_REQUIRE_TESTROM(path);
  std::string text;
  int status = run_report_rom(path, 100'000'000ull, &text);
  EXPECT_EQ(status, 0) << text;
}

// Instruction behaviour, dummy accesses, execution from I/O space and NMI
// against BRK. The ROMs of these suites that time interrupts and timers
// against the audio unit's frame counter are not listed here.
INSTANTIATE_TEST_SUITE_P(Roms, CycBlarggInstrTest,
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
                                           "cpu_dummy_writes/cpu_dummy_writes_oam.nes",
                                           "cpu_dummy_writes/cpu_dummy_writes_ppumem.nes",
                                           "cpu_exec_space/test_cpu_exec_space_ppuio.nes",
                                           "cpu_exec_space/test_cpu_exec_space_apu.nes",
                                           "cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes"));

}  // namespace
