#include "cart/board.h"

void cyc_board_m2_tick() {}
void cyc_board_drive_tick() {}
bool cyc_board_irq_line() { return false; }
bool cyc_board_read(uint16_t, uint8_t*) { return false; }
void cyc_board_write(uint16_t, uint8_t) {}
void cyc_board_prg_read_snoop(uint16_t, uint8_t) {}
#include "cart/cart.h"
bool cyc_board_addr_is_rom(uint16_t address) {
  if (address < 0x8000) return false;
  return (cyc_cart.prg_off[(address >> 12) & 7] & (CYC_PRG_OPEN_BUS | CYC_PRG_WRAM)) == 0;
}
bool cyc_board_outer_bank_consistent() { return true; }
