// Board entry points. Boards are not objects: every entry point switches on
// cyc_cart.board, and after every register change the board's bank sync
// recalculates the program and pattern windows, so the bus and the picture
// unit read through plain offsets in cyc_cart.
#pragma once
#include <cstdint>

// --- CPU side ---
// Power-on state of the loaded board (after every load, machine power-on and reset).
void cyc_board_power_on();
// Every CPU write at $4020 and above (on board 5 also the writes below $4020).
void cyc_board_write(uint16_t address, uint8_t value);
// Reads $4020-$7FFF; *value holds the open-bus byte on entry. Returns whether the
// board drove the data bus (then *value is the byte read).
bool cyc_board_read(uint16_t address, uint8_t* value);
// Every CPU read at $8000 and above, after the value is known (MMC5 and disk-system watch).
void cyc_board_prg_read_snoop(uint16_t address, uint8_t value);

// Program-window queries of the native dispatcher and the execution step.
bool cyc_board_addr_is_rom(uint16_t address);
bool cyc_board_outer_bank_consistent();

// --- Cycle tick and IRQ ---
// Master tick 0 of every CPU cycle, only while cyc_cart.m2_tick is set.
void cyc_board_m2_tick();
// Last master tick of every CPU cycle, only while cyc_cart.is_fds is set.
void cyc_board_drive_tick();
// The cartridge's IRQ output.
bool cyc_board_irq_line();
// MMC1 boards whose $6000-$7FFF work RAM never moves.
bool cyc_board_mmc1_fixed_wram();
bool cyc_board_mmc1_fixed_wram_now();
// True for boards with expansion sound (Namco 163, disk system, VRC6, VRC7).
bool cyc_board_has_expansion_audio();
// Sunsoft 5B level table, built by the first board power-on: entry i (2..31) is
// 10^((i - 31) x 1.5 / 20), entries 0 and 1 are 0. Derived, not saved.
extern double cyc_5b_volume[32];

// --- Picture side ---
// The address the picture unit drives on its bus, after every one-dot step,
// only while cyc_cart.watch_ppu_bus is set (A12 counters, MMC1 outer bank, ...).
void cyc_board_ppu_bus_watch(uint16_t address);
// Every CPU read of $2007.
void cyc_board_note_ppudata_read();
// Every pattern-table read ($0000-$1FFF) of the picture unit.
uint8_t cyc_board_chr_read(uint16_t address);
// Once per dot step with the read strobe level, only on the MMC5 or while
// cyc_cart.pattern_pending is set (MMC2/MMC4 latches).
void cyc_board_chr_latch_update(uint8_t rd);
// CIRAM page (0 or 0x400) of a nametable address, for boards 19, 24, 26, 95, 118, 158, 207.
uint16_t cyc_board_nametable_map(uint16_t address);
// Nametable access served by the board itself; 0 = not handled (use CIRAM).
// With rd 0 only answers whether the board serves the address.
uint8_t cyc_board_nametable_read(uint16_t address, uint8_t rd, uint8_t* value);
uint8_t cyc_board_nametable_write(uint16_t address, uint8_t value);
// MMC5 CHR byte offset of a pattern address (other boards: the window offset).
uint32_t cyc_board_mmc5_chr_address(uint16_t address);
// Boards with no per-cycle work and no sound of their own (NROM, MMC1, MMC3,
// GxROM): the machine may run their cycles in bulk (native-interval batches,
// audio spans) without losing anything the board would do or add.
inline bool cyc_board_allows_bulk_cycles(uint16_t board) {
  return board == 0 || board == 1 || board == 4 || board == 66;
}
// Boards whose pattern reads have no side effect and no override, so the
// picture unit may read the CHR window itself instead of cyc_board_chr_read.
inline bool cyc_board_plain_chr_reads(uint16_t board) {
  switch (board) {
    case 5: case 9: case 10: case 93: case 185: return false;
    default: return true;
  }
}
// Boards that can serve nametables themselves (cyc_board_nametable_read): from
// CHR (Namco 163, Sunsoft-4, VRC6) or from ExRAM and fill mode (MMC5).
inline bool cyc_board_serves_nametables(uint16_t board) {
  return board == 19 || board == 68 || board == 5 || board == 24 || board == 26;
}
// Whether the picture unit must ask cyc_board_nametable_map for this board's pages.
inline bool cyc_board_maps_nametables(uint16_t board) {
  switch (board) {
    case 19: case 24: case 26: case 95: case 118: case 158: case 207: return true;
    default: return false;
  }
}
