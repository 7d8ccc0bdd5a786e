// The 6502's arithmetic and logic on a register set: the interpreter runs them
// on the CPU itself, the tight-loop batching on a copy it works passes out on.
// The 2A03 has no decimal mode: D is kept but never used here.
#pragma once
#include <cstdint>

#include "core/cpu.h"

inline uint8_t cyc_alu_zn(CycCpu& c, uint8_t r) {
  c.z = r == 0;
  c.n = r >> 7;
  return r;
}
inline void cyc_alu_adc(CycCpu& c, uint8_t m) {
  const unsigned r = c.a + m + c.c;
  c.c = r > 0xFF;
  c.v = ((~(c.a ^ m) & (c.a ^ r)) >> 7) & 1;
  c.a = cyc_alu_zn(c, static_cast<uint8_t>(r));
}
inline void cyc_alu_sbc(CycCpu& c, uint8_t m) {
  const int r = c.a - m - (1 - c.c);
  c.c = r >= 0;
  c.v = (((c.a ^ m) & (c.a ^ r)) >> 7) & 1;
  c.a = cyc_alu_zn(c, static_cast<uint8_t>(r));
}
inline void cyc_alu_compare(CycCpu& c, uint8_t reg, uint8_t m) {
  c.c = reg >= m;
  c.z = reg == m;
  c.n = static_cast<uint8_t>(reg - m) >> 7;
}
inline uint8_t cyc_alu_asl(CycCpu& c, uint8_t m) {
  c.c = m >> 7;
  return cyc_alu_zn(c, static_cast<uint8_t>(m << 1));
}
inline uint8_t cyc_alu_lsr(CycCpu& c, uint8_t m) {
  c.c = m & 1;
  return cyc_alu_zn(c, m >> 1);
}
inline uint8_t cyc_alu_rol(CycCpu& c, uint8_t m) {
  const uint8_t r = static_cast<uint8_t>(m << 1 | c.c);
  c.c = m >> 7;
  return cyc_alu_zn(c, r);
}
inline uint8_t cyc_alu_ror(CycCpu& c, uint8_t m) {
  const uint8_t r = static_cast<uint8_t>(m >> 1 | c.c << 7);
  c.c = m & 1;
  return cyc_alu_zn(c, r);
}
