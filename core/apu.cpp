#include "core/apu.h"

#include "cart/board.h"
#include "core/bus.h"

void apu_tick() {}
void apu_update_irq_line() { cyc_hw.irq_line = cyc_board_irq_line() ? 1 : 0; }
uint8_t apu_read_status() { return cyc_hw.internal_bus & 0x20; }
void apu_write_register(uint16_t, uint8_t) {}
uint8_t apu_pad_read(int) { return 0; }
bool apu_dma_pending() { return false; }
void apu_dma_cycle() {}
void apu_dma_end_cycle() {}
bool apu_oam_dma_active() { return false; }
void apu_run_cycles(uint32_t n) {
  for (uint32_t k = 0; k < n; k++) apu_tick();
}
bool apu_is_quiet() { return false; }

void cyc_apu_power_on() {}
uint64_t cyc_apu_hash(uint64_t h) { return h; }
void cyc_apu_dump_state(FILE*) {}
void apu_pad_set_buttons(int, uint8_t) {}
