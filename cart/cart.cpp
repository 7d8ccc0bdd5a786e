// Cartridge record, the table of supported boards and the queries over them.
#include "cart/cart.h"

#include <cstring>

// The single cartridge record that the queries here and the inline helpers in the header read; as
// static storage it starts all zero.
CycCart cyc_cart;

// Searched linearly; the first row with a mapper number wins.
const CycBoardInfo board_table[CYC_BOARD_COUNT] = {
    {20, 0, "FDS RAM Adapter", 0, 1, {}},
    {5, 0, "MMC5", 0, 1, {}},
    {69, 0, "Sunsoft FME-7 / 5B", 0, 1, {}},
    {19, 0, "Namco 163", 0, 0, {}},
    {18, 0, "Jaleco SS88006", 0, 0, {}},
    {64, 0, "Tengen RAMBO-1", 1, 0, {}},
    {158, 0, "Tengen 800037 (RAMBO-1, CHR A17 mirroring)", 1, 0, {}},
    {33, 0, "Taito TC0190", 0, 0, {}},
    {32, 0, "Irem G-101", 0, 0, {}},
    {65, 0, "Irem H3001", 0, 0, {}},
    {80, 0, "Taito X1-005", 0, 0, {}},
    {207, 0, "Taito X1-005 (CHR mirroring)", 0, 0, {}},
    {82, 0, "Taito X1-017", 0, 0, {}},
    {552, 0, "Taito X1-017 (NES 2.0)", 0, 0, {}},
    {48, 0, "Taito TC0690", 1, 0, {}},
    {210, 0, "Namco 175 / 340", 0, 0, {}},
    {68, 0, "Sunsoft-4", 0, 1, {}},
    {67, 0, "Sunsoft-3", 0, 0, {}},
    {41, 0, "Caltron 6-in-1", 0, 0, {}},
    {185, 0, "CNROM + copy protection", 0, 0, {}},
    {228, 0, "Active Enterprises", 0, 0, {}},
    {157, 0, "Bandai Datach", 1, 0, {}},
    {153, 0, "Bandai BA-JUMP2", 1, 1, {}},
    {16, 0, "Bandai FCG / LZ93D50", 0, 0, {}},
    {159, 0, "Bandai LZ93D50 / X24C01", 0, 0, {}},
    {85, 0, "VRC7", 0, 1, {}},
    {24, 0, "VRC6a", 0, 1, {}},
    {26, 0, "VRC6b", 0, 1, {}},
    {21, 0, "VRC4a/c", 0, 1, {}},
    {22, 0, "VRC2a", 0, 0, {}},
    {23, 0, "VRC2b / VRC4e/f", 0, 1, {}},
    {25, 0, "VRC2c / VRC4b/d", 0, 1, {}},
    {73, 0, "VRC3", 0, 1, {}},
    {31, 0, "NSF cartridge", 0, 0, {}},
    {40, 0, "NTDEC 2722", 0, 0, {}},
    {9, 0, "MMC2", 0, 0, {}},
    {10, 0, "MMC4", 0, 1, {}},
    {232, 0, "Camerica Quattro", 0, 0, {}},
    {184, 0, "Sunsoft-1", 0, 0, {}},
    {180, 0, "Crazy Climber", 0, 0, {}},
    {70, 0, "Bandai 74161/7432", 0, 0, {}},
    {78, 0, "Irem 74HC161 / Jaleco JF-16", 0, 0, {}},
    {89, 0, "Sunsoft-2 (Sunsoft-3 board)", 0, 0, {}},
    {93, 0, "Sunsoft-2 (Sunsoft-3R board)", 0, 0, {}},
    {97, 0, "Irem TAM-S1", 0, 0, {}},
    {72, 0, "Jaleco JF-17", 0, 0, {}},
    {92, 0, "Jaleco JF-19", 0, 0, {}},
    {86, 0, "Jaleco JF-13", 0, 0, {}},
    {101, 0, "Jaleco JF-10 (mapper 101)", 0, 0, {}},
    {77, 0, "Irem LROG017", 0, 0, {}},
    {96, 0, "Bandai Oeka Kids", 1, 0, {}},
    {144, 0, "Color Dreams (Death Race)", 0, 0, {}},
    {146, 0, "Sachen 3015 / SA-016", 0, 0, {}},
    {148, 0, "Sachen SA-008-A / Tengen 800008", 0, 0, {}},
    {152, 0, "Bandai 74161/7432 (one-screen)", 0, 0, {}},
    {140, 0, "Jaleco JF-11/14", 0, 0, {}},
    {113, 0, "HES", 0, 0, {}},
    {94, 0, "UN1ROM", 0, 0, {}},
    {87, 0, "J87", 0, 0, {}},
    {79, 0, "NINA-003/006", 0, 0, {}},
    {76, 0, "Namco 109", 0, 0, {}},
    {206, 0, "DxROM", 0, 0, {}},
    {88, 0, "Namco 118 (CHR A16 = PPU A12)", 0, 0, {}},
    {95, 0, "Namco 118 (CHR A15 = CIRAM A10)", 0, 0, {}},
    {154, 0, "Namco 118 (CHR A16 = PPU A12, one-screen)", 0, 0, {}},
    {75, 0, "VRC1", 0, 0, {}},
    {71, 0, "Camerica", 0, 0, {}},
    {34, 0, "BNROM / NINA-001", 0, 0, {}},
    {13, 0, "CPROM", 0, 0, {}},
    {11, 0, "Color Dreams", 0, 0, {}},
    {0, 0, "NROM", 0, 0, {}},
    {1, 0, "MMC1", 1, 1, {}},
    {155, 0, "MMC1A", 1, 1, {}},
    {2, 0, "UxROM", 0, 0, {}},
    {3, 0, "CNROM", 0, 0, {}},
    {4, 0, "MMC3", 1, 1, {}},
    {118, 0, "TxSROM", 1, 1, {}},
    {119, 0, "TQROM", 1, 0, {}},
    {7, 0, "AxROM", 0, 0, {}},
    {66, 0, "GxROM", 0, 0, {}},
};

// Scans the rows in table order and returns the first whose mapper matches, so a number listed
// twice would resolve to its earlier row; numbers with no row, negatives included, give null.
const CycBoardInfo* cyc_board_info(int32_t mapper) {
  for (const CycBoardInfo& row : board_table)
    if (row.mapper == mapper) return &row;
  return nullptr;
}

// Reports support as 1 or 0 from the same lookup: 4 finds the MMC3 row and gives 1, while 6 finds
// no row and gives 0.
int32_t cyc_board_supported(int32_t mapper) { return cyc_board_info(mapper) ? 1 : 0; }

const char* cyc_board_name(int32_t mapper) {
  const CycBoardInfo* row = cyc_board_info(mapper);
  // The returned name points at a string literal in the table or at the fallback, so the caller
  // never frees it and it stays valid.
  return row ? row->name : "unsupported";
}

// Out-of-line form of the header's inline test: $C123 selects window ($C123 >> 12) & 7 = 4 and
// counts as ROM only if that entry has neither the work RAM bit nor the open bus bit.
bool cyc_board_addr_is_rom(uint16_t address) { return cyc_cart_addr_is_rom(address); }

// False only when the program half depends on which pattern table the picture
// unit reads (large MMC1 in 4 KB CHR mode, BA-JUMP2 with mixed outer bits), so
// the eight windows alone do not identify the mapping.
bool cyc_board_outer_bank_consistent() {
  const CycCart& c = cyc_cart;
  switch (c.board) {
    case 1:
    case 155:
      // Inconsistent only with more than 64 program banks of 4 KB, CTRL bit 4 set for two 4 KB CHR
      // windows, and CHR0 and CHR1 differing in bit 4: chr0 0x10 with chr1 0x00 gives xor 0x10 and
      // so false.
      return !(c.prg_banks > 64 && (c.ctrl & 0x10) && ((c.chr0 ^ c.chr1) & 0x10));
    case 153: {
      // With 64 banks or fewer there is no outer bit to disagree on; above that, bit 0 of reg[0]
      // to reg[3] must all match, so reg[0]=1 with reg[2]=0 gives false.
      if (c.prg_banks <= 64) return true;
      uint8_t b = c.reg[0] & 1;
      return (c.reg[1] & 1) == b && (c.reg[2] & 1) == b && (c.reg[3] & 1) == b;
    }
    default:
      return true;
  }
}

namespace {
// Owners of the buffers the record points into.
std::unique_ptr<uint8_t[]> g_prg_buffer;
// The record's prg_data and chr_data alias these, so those pointers stay valid only until the next
// replacement.
std::unique_ptr<uint8_t[]> g_chr_buffer;
}  // namespace

// Moves the new buffers in first, which frees the old ones, then zeroes the record and only then
// stores the raw pointers, because the memset would wipe them; the header, board and every other
// field are left zero for the caller to fill.
void cyc_cart_replace_buffers(std::unique_ptr<uint8_t[]> prg, std::unique_ptr<uint8_t[]> chr) {
  g_prg_buffer = std::move(prg);
  g_chr_buffer = std::move(chr);
  std::memset(&cyc_cart, 0, sizeof cyc_cart);
  cyc_cart.prg_data = g_prg_buffer.get();
  cyc_cart.chr_data = g_chr_buffer.get();
}
