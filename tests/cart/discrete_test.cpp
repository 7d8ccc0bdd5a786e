// Discrete and simple boards: one table of write sequences and resulting windows.
#include <gtest/gtest.h>

#include "cart/board.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"

namespace {

// One CPU write, applied through cyc_board_write in table order.
struct Write {
  uint16_t address;
  uint8_t value;
};

// One table row, loaded fresh: prg holds expected 4 KB banks, where entry i is the window at $8000
// + i x $1000; chr holds expected 1 KB banks by window index.
struct Case {
  const char* what;
  InesImage image;
  std::vector<Write> writes;
  std::vector<uint32_t> prg;  // 4 KB banks at $8000.. (empty: unchecked)
  std::vector<uint32_t> chr;  // 1 KB banks of windows 0.. (empty: unchecked)
  int mirroring;              // -1: unchecked
};

// Puts a byte into the program ROM under an address (for bus-conflict cases).
Write rom_byte(uint16_t address, uint8_t value) { return {address, value}; }

}  // namespace

TEST(DiscreteBoards, WriteTable) {
  // Builds an NES 2.0 image with submapper s, passing the sizes both as unit counts and as byte
  // totals (prg16 x 16384, chr8 x 8192); an image without CHR ROM passes 0x07 where others pass 0.
  auto sub = [](uint16_t mapper, uint8_t s, uint32_t prg16, uint32_t chr8) {
    return InesImage::make_nes2(mapper, s, (uint8_t)prg16, (uint8_t)chr8, 0, 0, chr8 ? 0 : 0x07, prg16 * 16384,
                                chr8 * 8192);
  };
  // Worked row: AxROM writing 0x13 selects 32 KB bank 3, which is 4 KB banks 24-31, and bit 4
  // selects one-screen mirroring 3; GxROM 0x21 gives 32 KB bank 2 (4 KB bank 16) and 8 KB CHR bank
  // 1 (1 KB banks 8 and 9).
  std::vector<Case> cases = {
      {"UxROM sub 0: no conflict", sub(2, 0, 8, 0), {{0x8000, 0x05}}, {20, 21, 22, 23, 28, 29, 30, 31}, {}, -1},
      {"UxROM sub 2: conflict with ROM byte 0", sub(2, 2, 8, 0), {{0x8000, 0x05}}, {0, 1, 2, 3}, {}, -1},
      {"CNROM", InesImage::make(3, 2, 4), {{0x8000, 0x03}}, {}, {24, 25, 26, 27, 28, 29, 30, 31}, -1},
      {"AxROM page and bank", InesImage::make(7, 8, 0), {{0x8000, 0x13}}, {24, 25, 26, 27, 28, 29, 30, 31}, {}, 3},
      {"GxROM", InesImage::make(66, 8, 4), {{0x8000, 0x21}}, {16}, {8, 9}, -1},
      {"Color Dreams", InesImage::make(11, 8, 16), {{0x9001, 0x00}, {0x9000, 0x31}}, {}, {}, -1},
      {"Jaleco JF-17: PRG on the rise of bit 7 only", InesImage::make(72, 8, 16),
       {{0x8001, 0x81}, {0x8001, 0x82}}, {4, 5, 6, 7}, {}, -1},
      {"Jaleco JF-17: 0x01 then 0x81", InesImage::make(72, 8, 16), {{0x8001, 0x01}, {0x8001, 0x81}},
       {4, 5, 6, 7}, {}, -1},
      {"Irem TAM-S1 ignores $C000-$FFFF", InesImage::make(97, 8, 1), {{0xC000, 0x85}}, {28, 29, 30, 31, 0, 1, 2, 3},
       {}, 0},
      {"Irem TAM-S1 at $8000", InesImage::make(97, 8, 1), {{0x8000, 0x85}}, {28, 29, 30, 31, 20, 21, 22, 23}, {}, 1},
      {"NSF: $5FFA maps bank 3 at $A000", InesImage::make(31, 8, 1), {{0x5FFA, 0x03}}, {0, 0, 3}, {}, -1},
      {"Caltron ignores $8000 while prg bit 2 is 0", InesImage::make(41, 8, 8), {{0x6003, 0}, {0x8000, 3}},
       {24}, {0}, -1},
      {"Caltron address is the data", InesImage::make(41, 16, 8), {{0x602C, 0}}, {32}, {32}, 0},
      {"Camerica Quattro", InesImage::make(232, 16, 0), {{0x8000, 0x18}, {0xC000, 0x02}},
       {56, 57, 58, 59, 60, 61, 62, 63}, {}, -1},
      {"HES through $41xx", InesImage::make(113, 16, 16), {{0x4100, 0x9A}}, {24}, {16}, 1},
      {"Sunsoft-1 at $6000", InesImage::make(184, 2, 4), {{0x6000, 0x23}}, {}, {12, 13, 14, 15, 24, 25, 26, 27},
       -1},
      {"J87 swaps bits 0 and 1", InesImage::make(87, 2, 4), {{0x6000, 0x01}}, {}, {16}, -1},
      {"Crazy Climber", InesImage::make(180, 8, 0), {{0x8001, 0x02}}, {0, 1, 2, 3, 8, 9, 10, 11}, {}, -1},
      {"Bandai 152 one-screen", InesImage::make(152, 8, 16), {{0x8001, 0xA3}}, {8}, {24}, 3},
      {"Namco 109", InesImage::make(76, 8, 8),
       {{0x8000, 6}, {0x8001, 3}, {0x8000, 2}, {0x8001, 5}}, {6, 7, 2, 3, 28, 29, 30, 31}, {10, 11}, -1},
  };
  // Each row loads its own image, so no bank or latch state carries from the row before.
  for (Case& c : cases) {
    // Color Dreams: conflict with a ROM byte of 0x0F under $9000.
    if (std::string(c.what) == "Color Dreams") c.image.bytes[16 + 0x1000] = 0x0F;
    // The patch above must come before load, since the 16 + 0x1000 offset is the image byte under
    // $9000 (16 header bytes, then PRG).
    ASSERT_TRUE(c.image.load()) << c.what;
    // Sets the open-bus value that writes see before any row's writes run.
    cyc_hw.data_bus = 0xFF;
    for (Write w : c.writes) cyc_board_write(w.address, w.value);
    for (size_t i = 0; i < c.prg.size(); i++)
      EXPECT_EQ(prg_bank_at((uint16_t)(0x8000 + i * 0x1000)), c.prg[i]) << c.what << " prg " << i;
    for (size_t i = 0; i < c.chr.size(); i++) EXPECT_EQ(chr_bank_at((int)i), c.chr[i]) << c.what << " chr " << i;
    // A mirroring of -1 skips this check.
    if (c.mirroring >= 0) {
      EXPECT_EQ(cyc_cart.mirroring, c.mirroring) << c.what;
    }
  }
  (void)rom_byte;
}

TEST(DiscreteBoards, BusConflictUsesTheRomByte) {
  // UxROM submapper 2: writing 0xFF where the ROM holds 0x03 selects bank 3.
  InesImage img = InesImage::make_nes2(2, 2, 8, 0, 0, 0, 0x07, 131072, 0);
  // Offset 16 + 0x0123 is the ROM byte under $8123; 0xFF AND 0x03 = 3, so 16 KB bank 3, which is 4
  // KB bank 12.
  img.bytes[16 + 0x0123] = 0x03;
  ASSERT_TRUE(img.load());
  cyc_board_write(0x8123, 0xFF);
  EXPECT_EQ(prg_bank_at(0x8000), 12u);
  // Color Dreams conflicts through the window even when it maps elsewhere.
  InesImage cd = InesImage::make(11, 8, 16);
  cd.bytes[16 + 0x1000] = 0x0F;
  ASSERT_TRUE(cd.load());
  // 0x31 AND 0x0F = 0x01: 32 KB PRG bank 1 (4 KB bank 8), and the cleared high nibble leaves CHR
  // bank 0.
  cyc_board_write(0x9000, 0x31);
  EXPECT_EQ(prg_bank_at(0x8000), 8u);
  EXPECT_EQ(chr_bank_at(0), 0u);
}

TEST(DiscreteBoards, Nina001AndBnrom) {
  // NES 2.0 submapper 0 with 16 KB CHR: NINA-001 decodes $7FFD-$7FFF and stores the byte too.
  InesImage nina = InesImage::make_nes2(34, 0, 4, 2, 0, 0x07, 0, 65536, 16384);
  ASSERT_TRUE(nina.load());
  // $7FFD = 1 selects 32 KB bank 1 (4 KB bank 8); $7FFF = 3 sets the upper 4 KB CHR window, so
  // window 4 reads 1 KB bank 12.
  cyc_board_write(0x7FFD, 1);
  cyc_board_write(0x7FFF, 3);
  EXPECT_EQ(prg_bank_at(0x8000), 8u);
  EXPECT_EQ(chr_bank_at(4), 12u);
  // Offset 0x1FFD is $7FFD minus $6000, showing the write also landed in work RAM.
  EXPECT_EQ(cyc_cart.wram[0x1FFD], 1);
  // With 8 KB CHR it is BNROM: $7FFD is plain work RAM (none here), $8000 selects 32 KB.
  InesImage bn = InesImage::make_nes2(34, 0, 4, 1, 0, 0, 0, 65536, 8192);
  ASSERT_TRUE(bn.load());
  cyc_board_write(0x7FFD, 1);
  EXPECT_EQ(prg_bank_at(0x8000), 0u);
  // The bus value, the image byte and prg_data[0] are all 0xFF, so any conflict leaves the written
  // 1 intact: 32 KB bank 1, 4 KB bank 8.
  cyc_hw.data_bus = 0xFF;
  bn.bytes[16] = 0xFF;
  cyc_cart.prg_data[0] = 0xFF;
  cyc_board_write(0x8000, 1);
  EXPECT_EQ(prg_bank_at(0x8000), 8u);
}

TEST(DiscreteBoards, ActiveEnterprisesOpenBusChip) {
  // 1.5 MB: chip 2 is an empty socket (open bus); chip 3 reads the third 512 KB.
  InesImage img = InesImage::make(228, 96, 1);
  ASSERT_TRUE(img.load());
  // Address bits 11-12 pick the chip; 96 x 16 KB is 1.5 MB, and chip 2 here has no ROM behind it.
  cyc_board_write((uint16_t)(0x8000 | (2 << 11)), 0);
  EXPECT_FALSE(cyc_board_addr_is_rom(0x8000));
  EXPECT_TRUE(cyc_cart.prg_off[0] & CYC_PRG_OPEN_BUS);
  cyc_board_write((uint16_t)(0x8000 | (3 << 11)), 0);
  EXPECT_TRUE(cyc_board_addr_is_rom(0x8000));
  // The third 512 KB starts at 1 MB, which is 4 KB bank 256.
  EXPECT_EQ(prg_bank_at(0x8000), 64u * 4);
}

TEST(DiscreteBoards, NtdecCounterAndOekaLatch) {
  ASSERT_TRUE(InesImage::make(40, 4, 1).load());
  EXPECT_EQ(cyc_cart.m2_tick, 1);
  uint8_t v = 0;
  ASSERT_TRUE(cyc_board_read(0x6000, &v));
  EXPECT_EQ(v, 12) << "$6000 shows 8 KB bank 6";
  cyc_hw.cycles = 50;
  cyc_board_write(0x8000, 0);
  cyc_board_write(0xA000, 0);
  int fired_at = -1;
  // i counts from 0, so fired_at 4096 is the 4097th tick after the write at cycle 50.
  for (int i = 0; i < 5000; i++) {
    cyc_hw.cycles++;
    cyc_board_m2_tick();
    if (cyc_board_irq_line() && fired_at < 0) fired_at = i;
  }
  EXPECT_EQ(fired_at, 4096) << "the stamped cycle is skipped, then 4096 counted ticks";
  EXPECT_EQ(cyc_cart.irq_counter16, 0x1000);

  ASSERT_TRUE(InesImage::make(96, 2, 0).load());
  // The drop to $0000 then the rise to $2300 latches 3, and CHR 4 KB bank 3 reads as 1 KB bank 12.
  cyc_board_ppu_bus_watch(0x0000);
  cyc_board_ppu_bus_watch(0x2300);
  EXPECT_EQ(cyc_cart.chr0, 3);
  EXPECT_EQ(chr_bank_at(0), 12u);
  cyc_board_ppu_bus_watch(0x2100);
  EXPECT_EQ(cyc_cart.chr0, 3) << "staying in $2xxx does not relatch";
}

TEST(DiscreteBoards, ProtectedCnromChrEnable) {
  InesImage img = InesImage::make(185, 2, 1);
  ASSERT_TRUE(img.load());
  EXPECT_EQ(cyc_board_chr_read(0x0400), 0x01) << "disabled: address | 1";
  // Three PPUDATA reads turn CHR on, so the same address now reads 0x81 instead of 0x01.
  for (int i = 0; i < 3; i++) cyc_board_note_ppudata_read();
  EXPECT_EQ(cyc_board_chr_read(0x0400), 0x81);
  // Submapper 5: enabled while the register's low two bits are 1.
  InesImage s5 = InesImage::make_nes2(185, 5, 2, 1, 0, 0, 0, 32768, 8192);
  ASSERT_TRUE(s5.load());
  // Both the bus and ROM byte are 0xFF, so the written 0x01 reaches the register unchanged.
  cyc_hw.data_bus = 0xFF;
  cyc_cart.prg_data[0] = 0xFF;
  EXPECT_EQ(cyc_board_chr_read(0x0000), 0x01);
  cyc_board_write(0x8000, 0x01);
  EXPECT_EQ(cyc_board_chr_read(0x0000), 0x80);
}
