// One line of nestest's golden log: PC, registers and the CPU cycle count.
#pragma once
#include <cstdio>
#include <string>

struct NestestLine {
  unsigned pc, a, x, y, p, sp;
  unsigned long long cyc;
};

// Returns false unless the line starts with a hex PC and contains both "A:" and "CYC:"; out may
// already be partly filled when it fails.
inline bool cyc_parse_nestest_line(const std::string& line, NestestLine* out) {
  if (line.size() < 4 || std::sscanf(line.c_str(), "%4x", &out->pc) != 1) return false;
  const size_t regs = line.find("A:"), cyc = line.find("CYC:");
  if (regs == std::string::npos || cyc == std::string::npos) return false;
  // Registers are read as two-digit hex fields starting at the first "A:".
  if (std::sscanf(line.c_str() + regs, "A:%2x X:%2x Y:%2x P:%2x SP:%2x", &out->a, &out->x, &out->y, &out->p,
                  &out->sp) != 5)
    return false;
  // The cycle count is decimal, read from the first "CYC:".
  return std::sscanf(line.c_str() + cyc, "CYC:%llu", &out->cyc) == 1;
}
