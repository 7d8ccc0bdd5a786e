// Runs a test ROM on the interpreter and writes every ROM instruction start
// that ran, in the miss-log seed format "4k:BB:AAAA count", so the generator
// can compile what the ROM actually executes.
// Usage: cyc_collect_seeds ROM MODE OUT
#include <cstdio>
#include <vector>

#include "core/exec.h"
#include "native/rom_programs/rom_modes.h"
#include "core/hooks.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cyc_collect_seeds ROM MODE OUT\n");
    return 2;
  }
  std::vector<uint8_t> image = cyc_read_file(argv[1]);
  if (image.size() < 16) return 2;
  const uint64_t keys = uint64_t(image[4]) * 16384 / 4096 * 32768;
  std::vector<uint32_t> counts(keys ? keys : 1, 0);
  cyc_rom_instr_counts = counts.data();
  cyc_native_enabled = 0;
  const CycRomOutcome o = cyc_run_rom_mode(argv[1], argv[2]);
  cyc_rom_instr_counts = nullptr;
  if (!o.loaded) return 2;
  FILE* f = std::fopen(argv[3], "w");
  if (!f) return 2;
  for (uint64_t k = 0; k < keys; k++) {
    if (!counts[k]) continue;
    uint32_t bank;
    uint16_t address;
    cyc_exec_rom_key_split(uint32_t(k), &bank, &address);
    std::fprintf(f, "4k:%02X:%04X %u\n", bank, address, counts[k]);
  }
  return std::fclose(f) == 0 ? 0 : 2;
}
