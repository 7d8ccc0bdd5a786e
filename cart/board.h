// Board entry points: every one switches on the board number.
#pragma once
#include <cstdint>

void cyc_board_m2_tick();
void cyc_board_drive_tick();
bool cyc_board_irq_line();
// Reads $4020-$7FFF; returns whether the board drove the data bus (*value preset to open bus).
bool cyc_board_read(uint16_t address, uint8_t* value);
void cyc_board_write(uint16_t address, uint8_t value);
void cyc_board_prg_read_snoop(uint16_t address, uint8_t value);
// Program-window queries of the native dispatcher and the execution step.
bool cyc_board_addr_is_rom(uint16_t address);
bool cyc_board_outer_bank_consistent();
