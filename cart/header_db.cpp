// Header-correction database: table and the two lookups (linear, first match wins).
#include "cart/header_db.h"

namespace {
// Placeholder row so the array is not empty; count stays 0.
const CycHeaderFix kRows[1] = {};
}  // namespace

// The built-in table has a count of zero, so both lookups below return null, and the loader skips
// its CRC work, until cyc_header_db is pointed at rows that are not empty.
const CycHeaderDb cyc_header_db_builtin = {kRows, 0};
CycHeaderDb cyc_header_db = cyc_header_db_builtin;

// Scans every row in order and returns the first match; the rows are not searched by their
// grouping.
const CycHeaderFix* cyc_header_db_find_chr_repair(uint32_t crc, uint32_t prg_size, uint32_t chr_size,
                                                  uint16_t mapper, size_t file_size, uint32_t prg_offset) {
  for (uint32_t i = 0; i < cyc_header_db.count; i++) {
    const CycHeaderFix& row = cyc_header_db.rows[i];
    if (row.dump_crc32 != crc || row.dump_prg_size != prg_size) continue;
    // A row with no CHR size, or a header that claims no CHR ROM, never gets a CHR size repair.
    if (row.dump_chr_size == 0 || chr_size == 0) continue;
    if (mapper != row.mapper && mapper != row.header_mapper) continue;
    // The guard on file_size keeps the subtraction from wrapping, and the 64-bit sum keeps it from
    // overflowing; with a 16-byte offset, 128 KiB of PRG and a row CHR size of 64 KiB, the file
    // must be exactly 196624 bytes.
    if (file_size < prg_offset || file_size - prg_offset != (uint64_t)prg_size + row.dump_chr_size) continue;
    return &row;
  }
  return nullptr;
}

const CycHeaderFix* cyc_header_db_find_board(uint32_t crc, uint16_t mapper) {
  for (uint32_t i = 0; i < cyc_header_db.count; i++) {
    const CycHeaderFix& row = cyc_header_db.rows[i];
    if (row.dump_crc32 == crc && (mapper == row.header_mapper || mapper == row.mapper)) return &row;
  }
  return nullptr;
}

void cyc_header_db_apply(const CycHeaderFix& row, CycRomHeader& h) {
  h.mapper = row.mapper;
  h.submapper = row.submapper;
  // A mirror_fix of 0 leaves the header's mirroring alone; the four-screen flag is replaced in
  // every case.
  if (row.mirror_fix) h.vertical = row.mirror_fix == 2;
  h.four_screen = row.four_screen != 0;
  if (row.has_ram) {
    h.prg_ram_size = row.prg_ram_size;
    h.prg_nvram_size = row.prg_nvram_size;
    // The battery flag follows the row's NVRAM size only when the row supplies RAM sizes.
    h.battery = h.prg_nvram_size != 0;
  }
}
