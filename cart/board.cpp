#include "cart/board.h"

void cyc_board_m2_tick() {}
void cyc_board_drive_tick() {}
bool cyc_board_irq_line() { return false; }
bool cyc_board_read(uint16_t, uint8_t*) { return false; }
void cyc_board_write(uint16_t, uint8_t) {}
void cyc_board_prg_read_snoop(uint16_t, uint8_t) {}
