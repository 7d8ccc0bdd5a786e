// 2C02 picture unit: record, registers and dot step.
#pragma once
#include <cstdint>

struct CycPpu {
  uint8_t nmi_enable;  // $2000 bit 7
  uint8_t vblank;      // $2002 bit 7
};
extern CycPpu cyc_ppu;

void ppu_step_dot();    // advance one dot and run its first half
void ppu_finish_dot();  // second half of the current dot
uint8_t ppu_read_register(uint16_t address);
void ppu_write_register(uint16_t address, uint8_t value);
// Offers ticks 1..11 of an NTSC cycle to the steady-rendering fast path; false declines.
bool ppu_run_cpu_cycle_fast(uint32_t align);
