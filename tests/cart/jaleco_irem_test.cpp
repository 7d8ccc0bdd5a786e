// Jaleco SS88006 (18) and Irem G-101 (32) / H3001 (65): write sequences to
// windows, mirroring, work RAM and IRQ state.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "cart/board.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"

namespace {

// Each row gives a description, a board number, a submapper, a further fixture value and a list of
// register writes, followed by checks run after those writes.
const BoardWriteCase kCases[] = {
    {"SS88006: $8000 = 5 then $8001 = 3 selects 8 KB bank $35", 18, 0, 0x07, {{0x8000, 0x5}, {0x8001, 0x3}},
     [] {
       // The nibbles combine low from $8000 and high from $8001 into 0x35. An 8 KB bank is two 4
       // KB banks, so 0x35 x 2 = 106. $E000 stays fixed at 4 KB bank 126.
       EXPECT_EQ(prg_bank_at(0x8000), (0x35u * 2) & 127u);
       EXPECT_EQ(prg_bank_at(0xE000), 126u);
     }},
    {"SS88006: $9000/$9001 is the $C000 bank, CHR nibbles, mirroring", 18, 0, 0x07,
     {{0x9000, 0x4}, {0xA002, 0x7}, {0xA003, 0x1}, {0xD003, 0x2}, {0xF002, 3}},
     [] {
       EXPECT_EQ(prg_bank_at(0xC000), 8u);
       // $A002 and $A003 give the low and high nibbles of 1 KB slot 1, making 0x17. Slot 7 gets
       // only its high nibble 2 from $D003, so it reads 0x20.
       EXPECT_EQ(chr_bank_at(1), 0x17u);
       EXPECT_EQ(chr_bank_at(7), 0x20u);
       EXPECT_EQ(cyc_cart.mirroring, 3);
     }},
    {"SS88006: $9002 = 1 read-only work RAM, 3 read-write", 18, 0, 0x07, {{0x9002, 1}},
     [] {
       EXPECT_EQ(cyc_cart.wram_readable, 1);
       EXPECT_EQ(cyc_cart.wram_writable, 0);
       cyc_board_write(0x9002, 3);
       EXPECT_EQ(cyc_cart.wram_writable, 1);
     }},
    {"SS88006: $F000 loads the counter from the reload nibbles; $F001 sets the width", 18, 0, 0x07,
     {{0xE000, 1}, {0xE001, 2}, {0xE002, 3}, {0xE003, 4}, {0xF000, 0}, {0xF001, 0x5}},
     [] {
       // The four reload nibbles go low to high: 1, 2, 3, 4 make 0x4321.
       EXPECT_EQ(cyc_cart.ss88006_irq_counter, 0x4321);
       EXPECT_EQ(cyc_cart.ss88006_irq_ctrl, 5);
     }},
    {"G-101: $9000 bit 1 swaps $8000/$C000, bit 0 horizontal", 32, 0, 0x07,
     {{0x8000, 3}, {0xA000, 4}, {0x9000, 3}, {0xB005, 0x11}},
     [] {
       // Bank 3 (4 KB bank 6) is moved to $C000 by the swap, and $8000 takes the fixed bank at
       // 124.
       EXPECT_EQ(prg_bank_at(0xC000), 6u);
       EXPECT_EQ(prg_bank_at(0x8000), 124u);
       EXPECT_EQ(prg_bank_at(0xA000), 8u);
       EXPECT_EQ(cyc_cart.mirroring, 0);
       EXPECT_EQ(chr_bank_at(5), 0x11u);
     }},
    {"G-101 submapper 1: no swap, one-screen page 1", 32, 1, 0x07, {{0x8000, 3}, {0x9000, 2}},
     [] {
       // Submapper 1 ignores the swap bit, and $9000 = 2 selects mirroring 3.
       EXPECT_EQ(prg_bank_at(0x8000), 6u);
       EXPECT_EQ(cyc_cart.mirroring, 3);
     }},
    {"H3001: $9000 bit 7 swaps; $9001 0x80 horizontal, 0xC0 one-screen", 65, 0, 0x07,
     {{0x8000, 3}, {0x9000, 0x80}, {0x9001, 0x80}},
     [] {
       EXPECT_EQ(prg_bank_at(0xC000), 6u);
       EXPECT_EQ(prg_bank_at(0x8000), 124u);
       EXPECT_EQ(prg_bank_at(0xA000), 2u) << "reg[1] = 1 from power-on";
       EXPECT_EQ(cyc_cart.mirroring, 0);
       cyc_board_write(0x9001, 0xC0);
       EXPECT_EQ(cyc_cart.mirroring, 2);
     }},
    {"H3001: $9004 reloads the counter without touching the enable", 65, 0, 0x07,
     {{0x9005, 0x12}, {0x9006, 0x34}, {0x9003, 0x80}, {0x9004, 0}},
     [] {
       // $9005 is the high byte and $9006 the low byte. The enable set by $9003 survives the later
       // $9004 reload.
       EXPECT_EQ(cyc_cart.irq_latch16, 0x1234);
       EXPECT_EQ(cyc_cart.irq_counter16, 0x1234);
       EXPECT_EQ(cyc_cart.irq_enable, 1);
     }},
};

}  // namespace

TEST(JalecoIremBoards, WriteSequencesGiveWindowsMirroringAndIrqState) {
  run_board_write_cases(kCases);
}

TEST(JalecoIremBoards, H3001CountsDownToZeroAndStops) {
  ASSERT_TRUE(InesImage::make_nes2(65, 0, 32, 32, 0, 0, 0, 524288, 262144).load());
  // The counter is reloaded with 3 and enabled. The line stays low through the ticks and rises
  // after the third, when the counter reaches zero.
  cyc_board_write(0x9006, 3);
  cyc_board_write(0x9004, 0);
  cyc_board_write(0x9003, 0x80);
  for (int i = 0; i < 3; i++) {
    EXPECT_FALSE(cyc_board_irq_line()) << i;
    cyc_board_m2_tick();
  }
  EXPECT_TRUE(cyc_board_irq_line());
  cyc_board_write(0x9003, 0x80);
  EXPECT_FALSE(cyc_board_irq_line()) << "$9003 acknowledges";
  cyc_board_m2_tick();
  // A counter at zero does not wrap, so no second interrupt follows.
  EXPECT_FALSE(cyc_board_irq_line()) << "a zero counter stays at zero";
}
