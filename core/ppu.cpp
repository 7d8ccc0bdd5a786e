/*
 * Defines the record, and each step and register entry point is an empty stub.
 */
#include "core/ppu.h"

CycPpu cyc_ppu;

void ppu_step_dot() {}
void ppu_finish_dot() {}
uint8_t ppu_read_register(uint16_t) { return 0; }
void ppu_write_register(uint16_t, uint8_t) {}
bool ppu_run_cpu_cycle_fast(uint32_t) { return false; }
