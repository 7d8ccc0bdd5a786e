// Header-correction database: known dumps (CRC-32 of PRG + CHR) with their
// correct board description, consulted twice by the iNES header parse.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cart/cart.h"

struct CycHeaderFix {
  uint32_t dump_crc32;      // CRC-32 of the dump's PRG bytes followed by its CHR bytes
  uint16_t mapper;          // the correct board number
  uint16_t header_mapper;   // the number a bad header of this dump carries
  uint8_t submapper;
  uint8_t mirror_fix;       // 0 keep, 1 horizontal, 2 vertical
  uint8_t has_ram;          // 1: the two RAM sizes replace the header's
  uint16_t prg_ram_size;
  uint16_t prg_nvram_size;
  uint8_t four_screen;
  uint32_t dump_prg_size;
  uint32_t dump_chr_size;   // 0 for CHR-RAM boards
};
static_assert(sizeof(CycHeaderFix) == 28 && offsetof(CycHeaderFix, prg_ram_size) == 12 &&
                  offsetof(CycHeaderFix, four_screen) == 16 && offsetof(CycHeaderFix, dump_prg_size) == 20,
              "header fix row layout");

// The table the loader consults: rows grouped by (mapper, header_mapper), each
// group sorted by CRC. The shipped table is empty (no catalogue of dumps here).
struct CycHeaderDb {
  const CycHeaderFix* rows;
  uint32_t count;
};
extern const CycHeaderDb cyc_header_db_builtin;
// Table in use; tests point it at rows of their own.
extern CycHeaderDb cyc_header_db;


// CHR size repair: first row whose CRC, PRG size, mapper pair and file length fit.
const CycHeaderFix* cyc_header_db_find_chr_repair(uint32_t crc, uint32_t prg_size, uint32_t chr_size,
                                                  uint16_t mapper, size_t file_size, uint32_t prg_offset);
// Board correction: first row whose CRC and mapper pair fit.
const CycHeaderFix* cyc_header_db_find_board(uint32_t crc, uint16_t mapper);
// Applies a board-correction row to a parsed header.
void cyc_header_db_apply(const CycHeaderFix& row, CycRomHeader& header);
