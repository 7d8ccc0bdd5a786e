// Konami VRC family: register-pin wiring by board and submapper, program swap,
// 9-bit CHR registers, mirroring, VRC6 CHR modes and nametables, VRC7, VRC1,
// VRC3, and the IRQ control writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cart/board.h"
#include "cart/boards/families.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"

namespace {

// One table row: a board (mapper, submapper) loaded fresh, register writes applied in order, and a
// check run on the cart state afterwards; `what` labels failures through SCOPED_TRACE.
struct VrcCase {
  const char* what;
  uint16_t mapper;
  uint8_t submapper;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  std::function<void()> check;
};

// 128 KB PRG (4 KB banks 0-31, last 8 KB = 30/31), 128 KB CHR, 8 KB work RAM.
void load(uint16_t mapper, uint8_t submapper) {
  // The sixth argument is the work-RAM size code: 0x07 here gives the 8 KB above, 0x05 below gives
  // 2 KB, and 0 gives none.
  ASSERT_TRUE(InesImage::make_nes2(mapper, submapper, 8, 16, 0, 0x07, 0, 131072, 131072).load()) << mapper;
}

const VrcCase kCases[] = {
    {"power-on: reg[1] = 1 at $A000, last two 8 KB fixed, vertical", 21, 1, {},
     [] {
       // prg_bank_at reports 4 KB bank numbers, so an 8 KB value n reads as 2n: reg[1] = 1 reads
       // 2, and the last two 8 KB banks of 128 KB read 28 and 30.
       EXPECT_EQ(prg_bank_at(0x8000), 0u);
       EXPECT_EQ(prg_bank_at(0xA000), 2u);
       EXPECT_EQ(prg_bank_at(0xC000), 28u);
       EXPECT_EQ(prg_bank_at(0xE000), 30u);
       EXPECT_EQ(cyc_cart.mirroring, 1);
       EXPECT_EQ(cyc_cart.irq_prescaler, 341);
     }},
    {"VRC4a: A2 selects the control register, which swaps $8000/$C000", 21, 1, {{0x8000, 5}, {0x9004, 2}},
     [] {
       // After the swap, $8000 shows the second-last fixed bank (28), and the register's 5 moves
       // to $C000 as 4 KB bank 10.
       EXPECT_EQ(prg_bank_at(0x8000), 28u);
       EXPECT_EQ(prg_bank_at(0xC000), 10u);
     }},
    {"VRC4c: A7 selects it", 21, 2, {{0x8000, 5}, {0x9080, 2}},
     [] { EXPECT_EQ(prg_bank_at(0xC000), 10u); }},
    {"VRC4c: A2 is not wired, so $9004 is the mirroring register", 21, 2, {{0x8000, 5}, {0x9004, 2}},
     [] {
       EXPECT_EQ(prg_bank_at(0x8000), 10u);
       EXPECT_EQ(cyc_cart.mirroring, 2);
     }},
    {"submapper 0: both wirings reach the pins", 21, 0, {{0x8000, 5}, {0x9080, 2}, {0x9003, 1}},
     [] {
       EXPECT_EQ(prg_bank_at(0xC000), 10u);
       EXPECT_EQ(cyc_cart.mirroring, 1) << "$9003 is x = 1, no register";
     }},
    {"VRC4b (25 sub 1): A0 and A1 swapped", 25, 1, {{0x8000, 5}, {0x9001, 3}},
     [] {
       EXPECT_EQ(prg_bank_at(0xC000), 10u);
       EXPECT_EQ(cyc_cart.wram_writable, 1);
     }},
    {"VRC4 without $9002 bit 0: work RAM closed", 21, 1, {{0x9004, 0}},
     [] { EXPECT_EQ(cyc_cart.wram_readable, 0); }},
    {"VRC4e: 5-bit CHR high part makes a 9-bit bank", 23, 2, {{0xB000, 0x3}, {0xB004, 0x1F}},
     [] {
       EXPECT_EQ(cyc_cart.vrc_chr[0], 0x1F3);
       // 128 KB of CHR is 128 banks of 1 KB, so 0x1F3 wraps to 0x73.
       EXPECT_EQ(chr_bank_at(0), 0x1F3u & 127u);
     }},
    {"VRC2b (23 sub 3): high nibble keeps 4 bits, $F000 ignored, never swaps", 23, 3,
     {{0xB001, 0x1F}, {0xF000, 5}, {0x8000, 5}, {0x9002, 3}},
     [] {
       // The high-nibble write of 0x1F keeps four bits, giving 0xF0; $9002 = 3 sets the swap bit,
       // yet $8000 still shows bank 10.
       EXPECT_EQ(cyc_cart.vrc_chr[0], 0xF0);
       EXPECT_EQ(cyc_cart.irq_latch, 0);
       EXPECT_EQ(prg_bank_at(0x8000), 10u);
       EXPECT_EQ(cyc_cart.mirroring, 0) << "VRC2 mirroring uses bit 0 only";
     }},
    {"VRC2a (22): the lowest CHR line is not connected", 22, 0, {{0xB000, 6}, {0xE003, 1}},
     [] {
       // With the lowest line unconnected, register values are halved: 6 gives 1 KB bank 3, and
       // $E003 = 1 makes register 7 hold 0x10, which gives bank 8.
       EXPECT_EQ(chr_bank_at(0), 3u);
       EXPECT_EQ(cyc_cart.vrc_chr[7], 0x10);
       EXPECT_EQ(chr_bank_at(7), 8u);
     }},
    {"VRC4 IRQ latch nibbles, control with bit 1 reloads and stamps", 21, 1,
     {{0xF000, 0xE}, {0xF002, 0xF}, {0xF004, 0x2}},
     [] {
       // $F000 supplies the low nibble E and $F002 the high nibble F; bit 1 of the control write
       // copies the latch 0xFE into the counter.
       EXPECT_EQ(cyc_cart.irq_latch, 0xFE);
       EXPECT_EQ(cyc_cart.irq_counter, 0xFE);
       EXPECT_EQ(cyc_cart.irq_enable, 1);
       // The test loop sets cyc_hw.cycles to 5000 before the writes, so the stamp must read 5001.
       EXPECT_EQ(cyc_cart.write_cycle, cyc_hw.cycles + 1);
     }},
    {"VRC4 IRQ control without bit 1 keeps the counter; acknowledge restores bit 0", 21, 1,
     {{0xF000, 0x4}, {0xF004, 0x3}, {0xF000, 0x9}, {0xF004, 0x1}, {0xF006, 0}},
     [] {
       // The counter keeps 0x04 from the first control write; the second one, 1, has bit 1 clear,
       // so the new low nibble 9 reaches only the latch.
       EXPECT_EQ(cyc_cart.irq_counter, 0x04);
       EXPECT_EQ(cyc_cart.irq_mode, 1);
       EXPECT_EQ(cyc_cart.irq_enable, 1) << "acknowledge copies the enable-after-acknowledge bit";
     }},
    {"VRC6: 16 KB + 8 KB program, $B003 0x01 doubles 1 KB banks", 24, 0,
     {{0x8000, 3}, {0xC000, 9}, {0xD000, 4}, {0xD001, 7}, {0xB003, 0x81}},
     [] {
       // $8000 = 3 is 16 KB bank 3, which is 4 KB bank 12; $C000 = 9 is 8 KB bank 9, which is 4 KB
       // bank 18; $E000 stays on the last 8 KB.
       EXPECT_EQ(prg_bank_at(0x8000), 12u);
       EXPECT_EQ(prg_bank_at(0xC000), 18u);
       EXPECT_EQ(prg_bank_at(0xE000), 30u);
       // With $B003 bit 0 set, $D000's 4 fills slots 0 and 1, and $D001's 7 starts at slot 2.
       EXPECT_EQ(chr_bank_at(0), 4u);
       EXPECT_EQ(chr_bank_at(1), 4u);
       EXPECT_EQ(chr_bank_at(2), 7u);
       EXPECT_EQ(cyc_cart.wram_writable, 1);
     }},
    {"VRC6b: $B003 0x21 gives 2 KB banks, A0/A1 swapped", 26, 0, {{0xD002, 5}, {0xB003, 0x21}},
     [] {
       // On this board $D002 reaches register 1 because A0 and A1 are swapped.
       EXPECT_EQ(cyc_cart.vrc_chr[1], 5);
       // In 2 KB mode register 1 covers slots 2 and 3 with its low bit replaced, so 5 gives banks
       // 4 and 5.
       EXPECT_EQ(chr_bank_at(2), 4u);
       EXPECT_EQ(chr_bank_at(3), 5u);
     }},
    {"VRC6 $B003 0x20 + 0x04: horizontal CIRAM pages whatever the registers hold", 24, 0,
     {{0xE002, 0x13}, {0xE003, 0x13}, {0xB003, 0x24}},
     [] {
       // The 0x13 written to $E002/$E003 is ignored: $2000 and $2400 map to CIRAM offset 0, and
       // $2800 and $2C00 map to 0x400.
       EXPECT_EQ(cyc_board_nametable_map(0x2000), 0);
       EXPECT_EQ(cyc_board_nametable_map(0x2400), 0);
       EXPECT_EQ(cyc_board_nametable_map(0x2800), 0x400);
       EXPECT_EQ(cyc_board_nametable_map(0x2C00), 0x400);
     }},
    {"VRC6 $B003 0x2C: one-screen page 1", 24, 0, {{0xB003, 0x2C}},
     [] {
       EXPECT_EQ(cyc_board_nametable_map(0x2000), 0x400);
       EXPECT_EQ(cyc_board_nametable_map(0x2800), 0x400);
     }},
    {"VRC6 $B003 bit 4: nametables come from the CHR bank, writes to ROM dropped", 24, 0,
     {{0xE000, 0x21}, {0xB003, 0x31}},
     [] {
       uint8_t v = 0;
       EXPECT_EQ(cyc_board_nametable_read(0x2000, 1, &v), 1);
       EXPECT_EQ(v, 0x80 | 0x21) << "CHR bank $21 starts with its number";
       EXPECT_EQ(cyc_board_nametable_write(0x2000, 0x55), 1);
       // The write reports 1, yet CHR ROM byte 0 of bank $21 still holds 0x80 | 0x21.
       EXPECT_EQ(cyc_cart.chr_data[0x21 * 1024], 0x80 | 0x21);
     }},
    {"VRC7: pin A3 on submapper 1, A4 on submapper 2; $E000 sets RAM and mirroring", 85, 1,
     {{0x8008, 5}, {0x9000, 7}, {0xA008, 9}, {0xE000, 0x82}},
     [] {
       // On submapper 1, A3 selects the second register of a pair: $8008 puts 8 KB bank 5 (10) at
       // $A000, $9000 puts 7 (14) at $C000, and $A008 sets CHR register 1 to 9.
       EXPECT_EQ(prg_bank_at(0xA000), 10u);
       EXPECT_EQ(prg_bank_at(0xC000), 14u);
       EXPECT_EQ(chr_bank_at(1), 9u);
       EXPECT_EQ(cyc_cart.mirroring, 2);
       EXPECT_EQ(cyc_cart.wram_readable, 1);
     }},
    {"VRC7 submapper 2: A3 is not wired", 85, 2, {{0x8008, 5}, {0x8010, 6}},
     [] {
       // Without A3, $8008 acts as $8000 (bank 5, shown as 10), and A4 at $8010 reaches the $A000
       // register (6, shown as 12).
       EXPECT_EQ(prg_bank_at(0x8000), 10u);
       EXPECT_EQ(prg_bank_at(0xA000), 12u);
     }},
    {"VRC1: $9000 bits 1-2 are the CHR fifth bits, bit 0 mirroring", 75, 0,
     {{0x9000, 0x03}, {0xE000, 0x2}, {0xF000, 0x1}, {0xA000, 7}},
     [] {
       EXPECT_EQ(cyc_cart.mirroring, 0);
       // CHR registers here select 4 KB banks: $9000 bit 1 adds 0x10 to $E000's 2, and 0x12 × 4 =
       // 72 in 1 KB units; bit 2 is clear, so $F000 = 1 gives 4.
       EXPECT_EQ(chr_bank_at(0), (0x12u * 4) & 127u);
       EXPECT_EQ(chr_bank_at(4), 4u);
       EXPECT_EQ(prg_bank_at(0xA000), 14u);
       EXPECT_EQ(prg_bank_at(0xE000), 30u);
     }},
    {"VRC3: latch nibbles, 16 KB bank at $8000", 73, 0,
     {{0x8000, 0x4}, {0x9000, 0x3}, {0xA000, 0x2}, {0xB000, 0x1}, {0xC000, 0x2}, {0xF000, 3}},
     [] {
       // The four nibble writes fill the latch from low to high (4, 3, 2, 1 gives 0x1234), and
       // $C000 = 2 copies the latch into the counter.
       EXPECT_EQ(cyc_cart.irq_latch16, 0x1234);
       EXPECT_EQ(cyc_cart.irq_counter16, 0x1234);
       // $F000 = 3 selects 16 KB bank 3, which is 4 KB bank 12; $C000 stays on the last 16 KB,
       // bank 28.
       EXPECT_EQ(prg_bank_at(0x8000), 12u);
       EXPECT_EQ(prg_bank_at(0xC000), 28u);
     }},
};

}  // namespace

TEST(VrcBoards, WriteSequencesGiveWindowsMirroringAndIrqState) {
  for (const VrcCase& c : kCases) {
    SCOPED_TRACE(c.what);
    load(c.mapper, c.submapper);
    cyc_hw.cycles = 5000;
    // Each write goes straight to the board in table order, because later writes depend on earlier
    // ones (the swap bit, the latch nibbles).
    for (auto [address, value] : c.writes) cyc_board_write(address, value);
    c.check();
  }
}

TEST(VrcBoards, WorkRamAndTheVrc2Latch) {
  // VRC2 without work RAM keeps one bit at $6000-$6FFF; $7000 is not driven.
  ASSERT_TRUE(InesImage::make_nes2(22, 0, 8, 16, 0, 0, 0, 131072, 131072).load());
  cyc_board_write(0x6000, 0xFF);
  uint8_t v = 0xA4;
  // Only bit 0 comes from the latch written as 0xFF; the other bits of the incoming 0xA4 stay,
  // giving 0xA5.
  EXPECT_TRUE(cyc_board_read(0x6123, &v));
  EXPECT_EQ(v, 0xA5);
  v = 0x10;
  EXPECT_FALSE(cyc_board_read(0x7000, &v));

  // VRC4 with 2 KB: $7000-$7FFF is neither read nor written.
  ASSERT_TRUE(InesImage::make_nes2(21, 1, 8, 16, 0, 0x05, 0, 131072, 131072).load());
  cyc_board_write(0x9004, 1);
  cyc_board_write(0x6001, 0x42);
  cyc_board_write(0x7001, 0x99);
  v = 0;
  // $6801 masked to 2 KB is offset 1, where the $6001 store landed.
  EXPECT_TRUE(cyc_board_read(0x6801, &v));
  EXPECT_EQ(v, 0x42) << "2 KB mirrors through $6000-$6FFF";
  EXPECT_FALSE(cyc_board_read(0x7001, &v));

  // 2 KB of work RAM: a VRC2 (board 22, or 23 and 25 with submapper 3) fills
  // $6000-$7FFF with it, mirrored; a VRC4 leaves $7000-$7FFF undecoded, once
  // its RAM is opened through register x = 2 at the address its pins make.
  const struct {
    uint16_t mapper;
    uint8_t submapper;
    bool vrc2;
    uint16_t open_ram;  // a VRC4's $9000 register x = 2
  } two_kib[] = {
      {22, 0, true, 0},       {23, 3, true, 0},       {25, 3, true, 0},
      {21, 1, false, 0x9004}, {21, 2, false, 0x9080}, {23, 1, false, 0x9002},
      {23, 2, false, 0x9008}, {25, 1, false, 0x9001}, {25, 2, false, 0x9004},
  };
  for (const auto& c : two_kib) {
    SCOPED_TRACE(std::to_string(c.mapper) + " submapper " + std::to_string(c.submapper));
    ASSERT_TRUE(InesImage::make_nes2(c.mapper, c.submapper, 8, 16, 0, 0x05, 0, 131072, 131072).load());
    // Only the VRC4 rows open their RAM, at the address their wired pins make for register x = 2.
    if (c.open_ram) cyc_board_write(c.open_ram, 1);
    cyc_board_write(0x6001, 0x42);
    cyc_board_write(0x7802, 0x99);
    v = 0x10;
    // A VRC2 decodes $7001 to offset 1 and returns 0x42; a VRC4 does not answer, so v keeps 0x10.
    EXPECT_EQ(cyc_board_read(0x7001, &v), c.vrc2);
    EXPECT_EQ(v, c.vrc2 ? 0x42 : 0x10);
    ASSERT_TRUE(cyc_board_read(0x6002, &v));
    // The VRC2 sent the $7802 store to offset 2; the VRC4 dropped it, leaving 0x00.
    EXPECT_EQ(v, c.vrc2 ? 0x99 : 0x00);
  }

  // VRC2 mode boards never tick; VRC4 boards do.
  ASSERT_TRUE(InesImage::make_nes2(21, 1, 8, 16, 0, 0x05, 0, 131072, 131072).load());
  EXPECT_EQ(cyc_cart.m2_tick, 1);
  ASSERT_TRUE(InesImage::make_nes2(23, 3, 8, 16, 0, 0x07, 0, 131072, 131072).load());
  EXPECT_EQ(cyc_cart.m2_tick, 0);
}
