// What a board tells the picture unit's fast paths about its bus watch, so
// they can run dots and CPU cycles in bulk without stepping the watch blind.
// Each family answers for itself (the A12 counters in boards/mmc3.cpp); the
// questions asked on every dot are inline here.
#pragma once
#include <cstdint>

#include "cart/cart.h"

// Boards with the MMC3's scanline counter, clocked by filtered rises of A12.
inline bool cyc_board_counts_a12(uint16_t board) {
  return board == CYC_BOARD_MMC3 || board == CYC_BOARD_TXSROM || board == CYC_BOARD_TQROM;
}

// The watch does nothing at this picture-bus address in the board's present
// state: the A12 counters act only on a change of the A12 level they last saw.
inline bool cyc_board_watch_ignores(uint16_t address) {
  return cyc_board_counts_a12(cyc_cart.board) && ((address >> 12) & 1) == cyc_cart.a12;
}

// The board foresees what its watch does in a batch: batches may run through
// dots the watch acts on, their budget cut by cyc_board_batch_room. The A12
// counters stamp each edge with the CPU cycle, so such a batch moves the
// clock along its span where the bus would.
inline bool cyc_board_watch_foreseen() { return cyc_board_counts_a12(cyc_cart.board); }

// 8x8 sprite slots fetched in a row after one the watch has seen: each puts
// out a nametable address (A12 low) and, four dots on, a pattern address from
// the one sprite table. With the table at $1000 that is a fall and a rise at
// most two CPU cycles apart, which the counter's filter never lets clock; with
// it at $0000, no edge at all. So the run leaves the watch as it was but for
// the cycle of its last fall (`last_fall`, where the table is at $1000).
inline void cyc_board_a12_slots_passed(bool high, uint64_t last_fall) {
  if (high && cyc_cart.watch_ppu_bus && cyc_board_counts_a12(cyc_cart.board)) cyc_cart.a12_low_cycle = last_fall;
}

// CPU cycles from now, at most `budget`, that a batch may run with the picture
// unit fetching as it does now before something of the board's that the CPU
// must see one cycle at a time (its interrupt) could happen.
uint64_t cyc_board_batch_room(uint64_t budget);
