// Interpreted instructions per second on a fixed program: a checksum loop over
// a RAM table mixing zero-page, indexed, indirect and read-modify-write
// accesses, run through the whole bus cycle (picture unit and audio unit
// stepping included). Prints one line per run so later changes can be compared.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cart/cart.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/ppu.h"

namespace {

// $8000: the loop. Zero page $10/$11 points at the table at $0300.
const uint8_t kProgram[] = {
    0xA9, 0x00,        // 8000 LDA #$00
    0x85, 0x10,        //      STA $10
    0xA9, 0x03,        //      LDA #$03
    0x85, 0x11,        //      STA $11
    0xA0, 0x00,        // 8008 LDY #$00
    0xB1, 0x10,        // 800A LDA ($10),Y
    0x18,              //      CLC
    0x7D, 0x00, 0x04,  //      ADC $0400,X
    0x99, 0x00, 0x04,  //      STA $0400,Y
    0xE6, 0x20,        //      INC $20
    0x45, 0x20,        //      EOR $20
    0xAA,              //      TAX
    0x4A,              //      LSR A
    0x2E, 0x21, 0x00,  //      ROL $0021
    0xC8,              //      INY
    0xD0, 0xEB,        //      BNE $800A
    0x20, 0x25, 0x80,  //      JSR $8025
    0x4C, 0x08, 0x80,  //      JMP $8008
    0xE6, 0x22,        // 8025 INC $22
    0x60,              //      RTS
};
static_assert(sizeof kProgram == 0x28, "the subroutine sits at $8025");

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  static std::vector<uint8_t> prg(0x8000, 0xEA);
  std::memcpy(prg.data(), kProgram, sizeof kProgram);
  prg[0x7FFC] = 0x00;
  prg[0x7FFD] = 0x80;
  cyc_cart.prg_data = prg.data();
  cyc_cart.prg_size = static_cast<uint32_t>(prg.size());
  for (uint32_t i = 0; i < 8; i++) cyc_cart.prg_off[i] = i * 0x1000;
  cyc_ppu_power_on();
  cyc_machine_power_on(0);
  cyc_cpu_request_reset();
  cyc_cpu_reset_entry();

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  const uint64_t cycles0 = cyc_hw.cycles;
  uint64_t instructions = 0;
  double elapsed = 0;
  do {
    for (int k = 0; k < 100000; k++) cyc_cpu_step();
    instructions += 100000;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  } while (elapsed < seconds);
  const uint64_t cycles = cyc_hw.cycles - cycles0;
  std::printf("cpu_bench: %.2f M instructions/s, %.2f M CPU cycles/s (%.1fx NTSC real time), %llu instructions in %.2f s\n",
              instructions / elapsed / 1e6, cycles / elapsed / 1e6, cycles / elapsed / 1789773.0,
              static_cast<unsigned long long>(instructions), elapsed);
  return 0;
}
