// Board framework: table queries, power-on rules, the work RAM path, open bus,
// the record layout and the cartridge digest / dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cart/board.h"
#include "cart/board_wram_watch.h"
#include "cart/boards/bank_ops.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"
#include "support/stream_text.h"

TEST(CartFramework, EveryCartridgeRowLoadsAndTheDiskSystemIsRefused) {
  // The disk system never loads as an iNES image; every other row of the
  // table is a cartridge board the loader accepts with a header it fits, and
  // powers on with its reset vector in ROM.
  EXPECT_STREQ(cyc_board_name(20), "FDS RAM Adapter");
  EXPECT_EQ(cyc_board_supported(20), 1);
  EXPECT_FALSE(InesImage::make(20, 8, 16).load());
  for (const CycBoardInfo& row : board_table) {
    if (row.mapper == 20) continue;
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(fitting_image(row.mapper).load()) << row.mapper;
    EXPECT_EQ(cyc_cart.board, row.mapper);
    EXPECT_EQ(cyc_cart.header.mapper, row.mapper);
    EXPECT_TRUE(cyc_board_addr_is_rom(0xFFFC)) << row.mapper;
  }
  // NES 2.0 headers of boards whose memories and submappers the iNES defaults
  // leave out.
  struct Image {
    uint16_t mapper;
    uint8_t sub, prg16, chr8, prg_ram, chr_ram;  // RAM bytes as NES 2.0 shift nibbles
  };
  const Image kImages[] = {
      {19, 0, 8, 16, 0x07, 0}, {210, 1, 8, 16, 0x07, 0}, {210, 2, 8, 16, 0, 0}, {69, 0, 16, 16, 0x09, 0},
      {67, 0, 8, 16, 0, 0},    {68, 0, 8, 16, 0x07, 0},  {16, 0, 16, 16, 0x20, 0}, {16, 5, 16, 16, 0, 0},
      {159, 0, 16, 16, 0x10, 0}, {157, 0, 16, 0, 0x10, 0x07}, {153, 0, 32, 0, 0x70, 0x07},
      {64, 0, 8, 16, 0, 0},    {158, 0, 8, 16, 0, 0},    {33, 0, 8, 16, 0, 0},     {48, 0, 8, 16, 0, 0},
      {80, 0, 8, 16, 0x01, 0}, {207, 0, 8, 16, 0x01, 0}, {82, 0, 8, 16, 0x04, 0},  {552, 0, 8, 16, 0x04, 0},
  };
  for (const Image& i : kImages) {
    const InesImage img = InesImage::make_nes2(i.mapper, i.sub, i.prg16, i.chr8, 0, i.prg_ram, i.chr_ram,
                                               i.prg16 * 16384u, i.chr8 * 8192u);
    EXPECT_TRUE(img.load()) << i.mapper << " submapper " << int(i.sub);
    EXPECT_EQ(cyc_cart.board, i.mapper);
  }
}

TEST(CartFramework, BoardTableQueries) {
  EXPECT_STREQ(cyc_board_name(4), "MMC3");
  EXPECT_STREQ(cyc_board_name(6), "unsupported");
  EXPECT_STREQ(cyc_board_name(552), "Taito X1-017 (NES 2.0)");
  EXPECT_EQ(cyc_board_supported(6), 0);
  EXPECT_EQ(cyc_board_supported(552), 1);
  int rows_watching = 0;
  for (const CycBoardInfo& row : board_table) rows_watching += row.watches_ppu_bus;
  EXPECT_EQ(rows_watching, 11);
}

TEST(CartFramework, WindowsEncodeRomRamAndOpenBus) {
  ASSERT_TRUE(InesImage::make(0, 1, 1).load());
  EXPECT_EQ(cyc_cart.prg_banks, 4u);
  // A 16 KB program mirrors by masking: 8 KB bank 5 is 4 KB banks 2 and 3.
  cyc_prg8(0, 5);
  EXPECT_EQ(prg_bank_at(0x8000), 2u);
  EXPECT_EQ(prg_bank_at(0x9000), 3u);
  cyc_cart.prg_off[1] = CYC_PRG_OPEN_BUS;
  EXPECT_FALSE(cyc_board_addr_is_rom(0x9000));
  cyc_cart.prg_off[2] = CYC_PRG_WRAM | 0x2000;
  EXPECT_FALSE(cyc_board_addr_is_rom(0xA000));
  EXPECT_TRUE(cyc_board_addr_is_rom(0x8000));
  EXPECT_FALSE(cyc_board_addr_is_rom(0x7FFF));
}

TEST(CartFramework, PowerOnKeepsBatteryData) {
  // With a battery: exram and the battery part of work RAM survive power-on.
  ASSERT_TRUE(InesImage::make(4, 8, 16, 0x02).load());
  cyc_cart.exram[3] = 0x33;
  cyc_cart.wram[10] = 0x44;
  cyc_board_power_on();
  EXPECT_EQ(cyc_cart.exram[3], 0x33);
  EXPECT_EQ(cyc_cart.wram[10], 0x44);
  // Without: both cleared.
  ASSERT_TRUE(InesImage::make(4, 8, 16).load());
  cyc_cart.exram[3] = 0x33;
  cyc_cart.wram[10] = 0x44;
  cyc_board_power_on();
  EXPECT_EQ(cyc_cart.exram[3], 0);
  EXPECT_EQ(cyc_cart.wram[10], 0);
}

TEST(CartFramework, WorkRamPathAndOpenBus) {
  ASSERT_TRUE(InesImage::make(4, 8, 16).load());
  cyc_board_write(0x6123, 0x5A);
  uint8_t v = 0;
  ASSERT_TRUE(cyc_board_read(0x6123, &v));
  EXPECT_EQ(v, 0x5A);
  // The window offset is reduced modulo the size, not masked.
  cyc_cart.wram_base = 0x2000;
  ASSERT_TRUE(cyc_board_read(0x6123, &v));
  EXPECT_EQ(v, 0x5A);
  cyc_cart.wram_base = 0;
  // Not writable: the write is dropped, the read still served.
  cyc_cart.wram_writable = 0;
  cyc_board_write(0x6123, 0x11);
  ASSERT_TRUE(cyc_board_read(0x6123, &v));
  EXPECT_EQ(v, 0x5A);
  // $5000 on a board without registers there: not driven, value untouched.
  v = 0xC3;
  EXPECT_FALSE(cyc_board_read(0x5000, &v));
  EXPECT_EQ(v, 0xC3);
  // NROM has no work RAM: $6000 is open bus.
  ASSERT_TRUE(InesImage::make(0, 1, 1).load());
  EXPECT_FALSE(cyc_board_read(0x6000, &v));
}

TEST(CartFramework, WorkRamStoreWatch) {
  ASSERT_TRUE(InesImage::make(4, 8, 16).load());
  static std::vector<std::pair<uint32_t, uint8_t>> seen;
  seen.clear();
  CycStoreWatch old_cb = cyc_bus_store_watch_cb;
  cyc_bus_store_watch_cb = [](uint32_t index, uint8_t value) { seen.push_back({index, value}); };
  cyc_bus_store_watch[0x800 + 0x10] = 1;
  cyc_board_wram_watch_armed = 1;
  cyc_board_write(0x6010, 7);
  cyc_board_write(0x6010, 7);  // same value: no call
  cyc_board_write(0x6011, 9);  // not watched
  cyc_board_wram_watch_armed = 0;
  cyc_bus_store_watch[0x800 + 0x10] = 0;
  cyc_bus_store_watch_cb = old_cb;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, 0x810u);
  EXPECT_EQ(seen[0].second, 7);
}

TEST(CartFramework, HeaderlessBoard34WorkRam) {
  // A record without a parsed header takes the work RAM flags from the table (board 34: CHR size).
  ASSERT_TRUE(InesImage::make(34, 4, 2).load());
  std::memset(&cyc_cart.header, 0, sizeof cyc_cart.header);
  cyc_board_power_on();
  EXPECT_EQ(cyc_cart.wram_size, 8192u);
  EXPECT_EQ(cyc_cart.wram_enabled, 1);
  ASSERT_TRUE(InesImage::make(34, 4, 1).load());
  std::memset(&cyc_cart.header, 0, sizeof cyc_cart.header);
  cyc_board_power_on();
  EXPECT_EQ(cyc_cart.wram_size, 0u);
}

TEST(CartFramework, DigestFollowsTheBoardsFieldSet) {
  ASSERT_TRUE(InesImage::make(4, 8, 16).load());
  uint64_t a = cyc_cart_state_hash(1);
  cyc_cart.write_cycle = 12345;
  EXPECT_EQ(cyc_cart_state_hash(1), a) << "MMC3 does not fold write_cycle";
  cyc_board_write(0x8000, 6);
  cyc_board_write(0x8001, 3);
  EXPECT_NE(cyc_cart_state_hash(1), a);

  ASSERT_TRUE(InesImage::make(21, 8, 16).load());
  uint64_t b = cyc_cart_state_hash(1);
  cyc_cart.write_cycle = 12345;
  EXPECT_NE(cyc_cart_state_hash(1), b) << "VRC4 folds write_cycle";
}

TEST(CartFramework, DumpLines) {
  ASSERT_TRUE(InesImage::make(4, 8, 16).load());
  std::string s = cyc_stream_text(cyc_cart_dump_state);
  EXPECT_EQ(s.rfind("cart.prg_off[0] 000000\n", 0), 0u) << s.substr(0, 80);
  EXPECT_NE(s.find("cart.prg_off[7] 01F000\n"), std::string::npos);
  EXPECT_NE(s.find("cart.reg[7] 01\ncart.mirror_reg 00\n"), std::string::npos);
  EXPECT_NE(s.find("cart.a12 00\ncart.latch 00\n"), std::string::npos);
  EXPECT_EQ(s.find("cart.pattern_pending"), std::string::npos);

  ASSERT_TRUE(InesImage::make(10, 8, 16).load());
  s = cyc_stream_text(cyc_cart_dump_state);
  EXPECT_EQ(s.rfind("cart.pattern_pending 0\ncart.pattern_addr 0000\ncart.prg_off[0]", 0), 0u);
}

TEST(CartFramework, NametablesServedFromChrRom) {
  // Namco 163: a register below $E0 maps a read-only CHR bank, $E0 and up CIRAM.
  ASSERT_TRUE(InesImage::make(19, 8, 16).load());
  cyc_cart.n163_nt[1] = 0xDF;
  cyc_cart.n163_nt[2] = 0xE1;
  uint8_t v = 0;
  EXPECT_EQ(cyc_board_nametable_read(0x2400, 1, &v), 1);
  EXPECT_EQ(v, 0x80 | 0x5F);  // bank $DF AND 127
  EXPECT_EQ(cyc_board_nametable_write(0x2400, 1), 1);
  EXPECT_EQ(cyc_board_nametable_read(0x2800, 1, &v), 0);
  EXPECT_EQ(cyc_board_nametable_map(0x2800), 0x400);
  // Sunsoft-4 only while $E000 bit 4 is set; vertical mirroring picks the register by A10.
  ASSERT_TRUE(InesImage::make(68, 8, 16, 0x01).load());
  EXPECT_EQ(cyc_board_nametable_read(0x2400, 1, &v), 0);
  cyc_cart.ctrl = 0x10;
  cyc_cart.reg[4] = 3;
  cyc_cart.reg[5] = 9;
  ASSERT_EQ(cyc_board_nametable_read(0x2400, 1, &v), 1);
  EXPECT_EQ(v, 0x89);
  ASSERT_EQ(cyc_board_nametable_read(0x2800, 1, &v), 1);
  EXPECT_EQ(v, 0x83);
  // TxSROM: with CHR inversion the page comes from R2-R5.
  ASSERT_TRUE(InesImage::make(118, 8, 16).load());
  cyc_cart.reg[0] = 0x80;
  EXPECT_EQ(cyc_board_nametable_map(0x2000), 0x400);
  cyc_cart.bank_select = 0x80;
  EXPECT_EQ(cyc_board_nametable_map(0x2000), 0);
  cyc_cart.reg[2] = 0x80;
  EXPECT_EQ(cyc_board_nametable_map(0x2000), 0x400);
}

TEST(CartFramework, RecordRestoredRawKeepsBehaviour) {
  // Save states copy the record raw with the two pointer words zeroed and put
  // the live pointers back on load; the board continues exactly.
  ASSERT_TRUE(InesImage::make(4, 8, 16).load());
  cyc_hw.cycles = 500;
  cyc_board_write(0x8000, 0x46);
  cyc_board_write(0x8001, 5);
  cyc_board_write(0xC000, 3);
  cyc_board_write(0xC001, 0);
  cyc_board_write(0xE001, 0);
  cyc_board_ppu_bus_watch(0x1000);
  std::vector<uint8_t> saved(sizeof(CycCart));
  std::memcpy(saved.data(), &cyc_cart, sizeof(CycCart));
  std::memset(saved.data() + offsetof(CycCart, prg_data), 0, 8);
  std::memset(saved.data() + offsetof(CycCart, chr_data), 0, 8);
  const uint64_t digest = cyc_cart_state_hash(7);

  cyc_board_write(0x8001, 9);
  cyc_board_write(0xE000, 0);
  uint8_t* prg = cyc_cart.prg_data;
  uint8_t* chr = cyc_cart.chr_data;
  std::memcpy(&cyc_cart, saved.data(), sizeof(CycCart));
  cyc_cart.prg_data = prg;
  cyc_cart.chr_data = chr;
  EXPECT_EQ(cyc_cart_state_hash(7), digest);
  EXPECT_EQ(prg_bank_at(0xC000), 10u);
  cyc_hw.cycles += 5;
  cyc_board_ppu_bus_watch(0x0000);
  cyc_hw.cycles += 5;
  cyc_board_ppu_bus_watch(0x1000);
  EXPECT_EQ(cyc_cart.irq_counter, 2) << "reloaded to 3 before the save, one clock after";
}

TEST(CartFramework, SoundBlockDumpLinesComeFirst) {
  ASSERT_TRUE(InesImage::make(24, 8, 16).load());
  const std::string s = cyc_stream_text(cyc_cart_dump_state);
  EXPECT_EQ(s.rfind("cart.vrc6.control 0\ncart.vrc6.accumulator 0\ncart.vrc6.ch0 00 00 00 timer=0 step=15\n", 0), 0u)
      << s.substr(0, 120);
  EXPECT_LT(s.find("cart.vrc6.ch2"), s.find("cart.vrc_chr[0] 000\n"));
  EXPECT_LT(s.find("cart.irq_prescaler 341\n"), s.find("cart.prg_off[0]"));
}

TEST(CartFramework, PowerOnWithoutCartridgeIsOpenBus) {
  CycCart saved = cyc_cart;
  cyc_cart.prg_data = nullptr;
  cyc_cart.chr_data = nullptr;
  cyc_board_power_on();
  for (int i = 0; i < 8; i++) EXPECT_EQ(cyc_cart.prg_off[i], CYC_PRG_OPEN_BUS) << i;
  EXPECT_EQ(cyc_board_chr_read(0x0123), 0);
  cyc_cart = saved;
}
