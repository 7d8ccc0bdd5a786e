// Tengen RAMBO-1 (64, 158), Taito TC0190 (33) / TC0690 (48) and Taito
// X1-005 (80, 207) / X1-017 (82, 552): write sequences to windows, mirroring,
// IRQ registers and the X1 RAM protect.
#include <gtest/gtest.h>

#include "cart/board.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"

namespace {

const BoardWriteCase kCases[] = {
    {"RAMBO-1: $8000 bit 5 gives 1 KB banks R0, R8 at windows 0-1, else R0 AND $FE, R0 OR 1", 64, 0, 0,
     {{0x8000, 0}, {0x8001, 4}, {0x8000, 8}, {0x8001, 7}, {0x8000, 0x20}},
     [] {
       // R0 = 4 and R8 = 7; with bit 5 set window 1 takes R8, and after $8000 = 0 it takes 4 OR 1
       // = 5.
       EXPECT_EQ(chr_bank_at(0), 4u);
       EXPECT_EQ(chr_bank_at(1), 7u);
       cyc_board_write(0x8000, 0);
       EXPECT_EQ(chr_bank_at(1), 5u);
     }},
    {"RAMBO-1: R6, R7, R15 and the swap bit", 64, 0, 0,
     {{0x8000, 6}, {0x8001, 3}, {0x8000, 7}, {0x8001, 5}, {0x8000, 15}, {0x8001, 9}},
     [] {
       // R6 = 3, R7 = 5 and R15 = 9 are 8 KB banks, 4 KB 6, 10 and 18; $E000 stays on 126.
       EXPECT_EQ(prg_bank_at(0x8000), 6u);
       EXPECT_EQ(prg_bank_at(0xA000), 10u);
       EXPECT_EQ(prg_bank_at(0xC000), 18u);
       EXPECT_EQ(prg_bank_at(0xE000), 126u);
       // $46 sets bit 6, which swaps R6 and R15 between $8000 and $C000.
       cyc_board_write(0x8000, 0x46);
       EXPECT_EQ(prg_bank_at(0x8000), 18u);
       EXPECT_EQ(prg_bank_at(0xC000), 6u);
     }},
    {"RAMBO-1: bit 7 moves R2-R5 to windows 0-3; $A000 bit 0 horizontal", 64, 0, 0,
     {{0x8000, 0x82}, {0x8001, 0x33}, {0xA000, 1}},
     [] {
       // $82 both selects R2 and sets bit 7, so R2's $33 shows in window 0; $A000 = 1 gives
       // mirroring 0 and 0 gives 1.
       EXPECT_EQ(chr_bank_at(0), 0x33u);
       EXPECT_EQ(cyc_cart.mirroring, 0);
       cyc_board_write(0xA000, 0);
       EXPECT_EQ(cyc_cart.mirroring, 1);
     }},
    {"RAMBO-1: IRQ registers", 64, 0, 0, {{0xC000, 5}, {0xC001, 1}, {0xE001, 0}},
     [] {
       // $C001 = 1 sets the reload flag and, through bit 0, cycle mode; the $E001 write enables.
       EXPECT_EQ(cyc_cart.irq_latch, 5);
       EXPECT_EQ(cyc_cart.irq_reload, 1);
       EXPECT_EQ(cyc_cart.irq_cycle_mode, 1);
       EXPECT_EQ(cyc_cart.irq_enable, 1);
       // Both flags are set by hand so the $E000 write can be seen to clear the output and the
       // delay along with the enable.
       cyc_cart.irq_out = cyc_cart.irq_delay = 1;
       cyc_board_write(0xE000, 0);
       EXPECT_EQ(cyc_cart.irq_enable, 0);
       EXPECT_EQ(cyc_cart.irq_out, 0);
       EXPECT_EQ(cyc_cart.irq_delay, 0);
     }},
    {"800037 (158): R2 = $80 sets the window's A17; A17 of R0 picks the nametable page", 158, 0, 0,
     {{0x8000, 2}, {0x8001, 0x80}, {0xA000, 1}},
     [] {
       // Without bit 7, R2 lands in window 4 and its $80 sets A17 there; R0 is still 0, so $2000
       // maps to page 0.
       EXPECT_EQ(chr_bank_at(4), 0x80u);
       EXPECT_EQ(cyc_cart.rambo_chr_a17[4], 1);
       EXPECT_EQ(cyc_cart.mirroring, 0) << "the header's mirroring stays";
       EXPECT_EQ(cyc_board_nametable_map(0x2000), 0);
       // R0 = $80 has A17 set, moving $2000 and $2400, both under R0, to page 1 at $400; $2800
       // follows R1, still 0.
       cyc_board_write(0x8000, 0);
       cyc_board_write(0x8001, 0x80);
       EXPECT_EQ(cyc_board_nametable_map(0x2000), 0x400);
       EXPECT_EQ(cyc_board_nametable_map(0x2400), 0x400);
       EXPECT_EQ(cyc_board_nametable_map(0x2800), 0);
     }},
    {"TC0190: $C001 is $8001, $E002 is $A002; $8000 bit 6 horizontal", 33, 0, 0,
     {{0xC001, 4}, {0xE002, 9}, {0x8000, 0x45}, {0x8002, 3}},
     [] {
       // $C001 lands in reg[1], the $A000 bank: 8 KB bank 4 is 4 KB 8. $8000 = $45 gives bank 5 (4
       // KB 10) and mirroring 0 from bit 6; $8002 = 3 is 2 KB bank 3, windows 0-1 as 6 and 7.
       EXPECT_EQ(cyc_cart.reg[1], 4);
       EXPECT_EQ(cyc_cart.reg[6], 9);
       EXPECT_EQ(prg_bank_at(0x8000), 10u);
       EXPECT_EQ(prg_bank_at(0xA000), 8u);
       EXPECT_EQ(prg_bank_at(0xC000), 124u);
       EXPECT_EQ(chr_bank_at(0), 6u);
       EXPECT_EQ(chr_bank_at(1), 7u);
       EXPECT_EQ(chr_bank_at(6), 9u);
       EXPECT_EQ(cyc_cart.mirroring, 0);
     }},
    {"TC0690: $C000 stores the inverted latch; $E000 mirroring; $C003 cancels a pending IRQ", 48, 0, 0,
     {{0xC000, 0x10}, {0xE000, 0x40}, {0x8000, 0x45}, {0xC002, 0}},
     [] {
       // $10 inverted is $EF; mirroring comes from $E000 = $40, while $8000 = $45 still picks bank
       // 5, and $C002 enables.
       EXPECT_EQ(cyc_cart.irq_latch, 0xEF);
       EXPECT_EQ(cyc_cart.mirroring, 0);
       EXPECT_EQ(prg_bank_at(0x8000), 10u);
       EXPECT_EQ(cyc_cart.irq_enable, 1);
       cyc_cart.latch = 5;
       cyc_board_write(0xC003, 0);
       EXPECT_EQ(cyc_cart.latch, 0);
       EXPECT_EQ(cyc_cart.irq_enable, 0);
       cyc_board_write(0xC001, 0);
       EXPECT_EQ(cyc_cart.irq_reload, 1);
     }},
    {"X1-005: $7EF8 = $A3 opens $7F00-$7FFF, mirrored every 128 bytes", 80, 0, 0x01, {{0x7F00, 0x11}},
     [] {
       // $7F00 is closed until the $A3 key; the byte then written at $7F00 reads back at $7F80.
       EXPECT_FALSE(board_drives(0x7F00));
       cyc_board_write(0x7EF8, 0xA3);
       cyc_board_write(0x7F00, 0x42);
       EXPECT_EQ(board_read_or(0x7F80, 0), 0x42);
       EXPECT_FALSE(board_drives(0x6000));
       cyc_board_write(0x7EF9, 0x00);
       EXPECT_FALSE(board_drives(0x7F00));
     }},
    {"X1-005: CHR, PRG and mirroring registers; $8000 writes ignored", 80, 0, 0,
     {{0x7EF0, 0x05}, {0x7EF2, 9}, {0x7EFB, 3}, {0x7EFC, 4}, {0x7EFF, 5}, {0x7EF6, 1}, {0x8000, 0x3F}},
     [] {
       // $7EF0 = 5 is a 2 KB register whose low bit is dropped, giving windows 0-1 banks 4 and 5;
       // $7EFB, $7EFC and $7EFF set 8 KB banks 3, 4 and 5, 4 KB 6, 8 and 10.
       EXPECT_EQ(chr_bank_at(0), 4u);
       EXPECT_EQ(chr_bank_at(1), 5u);
       EXPECT_EQ(chr_bank_at(4), 9u);
       EXPECT_EQ(prg_bank_at(0x8000), 6u);
       EXPECT_EQ(prg_bank_at(0xA000), 8u);
       EXPECT_EQ(prg_bank_at(0xC000), 10u);
       EXPECT_EQ(prg_bank_at(0xE000), 126u);
       EXPECT_EQ(cyc_cart.mirroring, 1);
     }},
    {"X1-005 (207): the first two CHR registers pick the nametable pages", 207, 0, 0, {{0x7EF0, 0x80}, {0x7EF6, 1}},
     [] {
       // $7EF0 bit 7 puts $2000-$27FF on page 1, while $7EF1, never written, keeps $2800 on page
       // 0.
       EXPECT_EQ(cyc_cart.mirroring, 0) << "no mirroring register on 207";
       EXPECT_EQ(cyc_board_nametable_map(0x2400), 0x400);
       EXPECT_EQ(cyc_board_nametable_map(0x2800), 0);
     }},
    {"X1-017: only $7EF8 = $69 written: $6800 readable, $6000 open bus", 82, 0, 0x07, {{0x7EF8, 0x69}, {0x6800, 0x33}},
     [] {
       // With only the $69 key, $6800 takes the write but $6000 stays closed; $CA at $7EF7 and $84
       // at $7EF9 open the rest up to $73FF.
       EXPECT_EQ(board_read_or(0x6800, 0), 0x33);
       EXPECT_FALSE(board_drives(0x6000));
       cyc_board_write(0x7EF7, 0xCA);
       cyc_board_write(0x7EF9, 0x84);
       cyc_board_write(0x6000, 0x44);
       cyc_board_write(0x73FF, 0x55);
       EXPECT_EQ(board_read_or(0x6000, 0), 0x44);
       EXPECT_EQ(board_read_or(0x73FF, 0), 0x55);
       EXPECT_FALSE(board_drives(0x7400)) << "$7400-$7FFF is not RAM";
     }},
    {"X1-017 (82): $7EFA = 4 selects 8 KB bank 1; $7EF6 bit 1 swaps the CHR halves", 82, 0, 0,
     {{0x7EFA, 0x04}, {0x7EF0, 0x05}, {0x7EF2, 9}, {0x7EF6, 2}},
     [] {
       // $7EFA = 4 shifted right by two is 8 KB bank 1, 4 KB 2; with $7EF6 bit 1, the 2 KB
       // register's 4 and 5 move to windows 4-5 and $7EF2's 9 to window 0.
       EXPECT_EQ(prg_bank_at(0x8000), 2u);
       EXPECT_EQ(chr_bank_at(4), 4u);
       EXPECT_EQ(chr_bank_at(5), 5u);
       EXPECT_EQ(chr_bank_at(0), 9u);
       EXPECT_EQ(cyc_cart.mirroring, 0);
     }},
    {"X1-017 (552): program bank bits in reverse order", 552, 0, 0, {{0x7EFA, 0x01}, {0x7EFB, 0x06}, {0x7EFC, 0x20}},
     [] {
       // The low six bits are read reversed: $01 becomes $20 (4 KB $40), $06 becomes $18 ($30) and
       // $20 becomes $01 (2).
       EXPECT_EQ(prg_bank_at(0x8000), 0x40u) << "bank $20";
       EXPECT_EQ(prg_bank_at(0xA000), 0x30u) << "bank $18";
       EXPECT_EQ(prg_bank_at(0xC000), 0x02u) << "bank $01";
     }},
};

}  // namespace

TEST(RamboTaitoBoards, WriteSequencesGiveWindowsMirroringAndRegisters) {
  run_board_write_cases(kCases);
}
