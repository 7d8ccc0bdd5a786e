// Namco 163 (19) / 175 / 340 (210) and Sunsoft FME-7 (69), Sunsoft-3 (67),
// Sunsoft-4 (68): write sequences to windows, mirroring, the N163 RAM port,
// the work RAM rules and IRQ registers.
#include <gtest/gtest.h>

#include "cart/board.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"

namespace {

const BoardWriteCase kCases[] = {
    {"N163: three 8 KB banks and the last 8 KB", 19, 0, 0x07, {{0xE000, 3}, {0xE800, 4}, {0xF000, 5}},
     [] {
       // prg_bank_at counts 4 KB banks, so the 8 KB banks 3, 4 and 5 written to $E000, $E800 and
       // $F000 read as 6, 8 and 10, while $E000-$FFFF stays on the last two, 126 and 127.
       EXPECT_EQ(prg_bank_at(0x8000), 6u);
       EXPECT_EQ(prg_bank_at(0xA000), 8u);
       EXPECT_EQ(prg_bank_at(0xC000), 10u);
       EXPECT_EQ(prg_bank_at(0xE000), 126u);
       EXPECT_EQ(prg_bank_at(0xF000), 127u);
     }},
    {"N163: protect $40 opens $6000-$7FFF, $41 closes only $6000-$67FF, $50 fails the key", 19, 0, 0x07,
     {{0xF800, 0x40}, {0x6000, 0x11}, {0x7FFF, 0x22}},
     [] {
       // Under protect $40 both ends of the window took their writes, so the whole $6000-$7FFF
       // range is open.
       EXPECT_EQ(board_read_or(0x6000, 0), 0x11);
       EXPECT_EQ(board_read_or(0x7FFF, 0), 0x22);
       // $41 adds bit 0 to the $40 key: the $33 aimed at $6000 is dropped and $6000 keeps $11,
       // while $6800, past the first 2 KB, takes $44.
       cyc_board_write(0xF800, 0x41);
       cyc_board_write(0x6000, 0x33);
       cyc_board_write(0x6800, 0x44);
       EXPECT_EQ(board_read_or(0x6000, 0), 0x11);
       EXPECT_EQ(board_read_or(0x6800, 0), 0x44);
       // $50 no longer matches the $40 key, so both writes are dropped: $6800 keeps $44 and $7000,
       // never written, reads 0.
       cyc_board_write(0xF800, 0x50);
       cyc_board_write(0x6800, 0x55);
       cyc_board_write(0x7000, 0x66);
       EXPECT_EQ(board_read_or(0x6800, 0), 0x44);
       EXPECT_EQ(board_read_or(0x7000, 0), 0x00);
     }},
    {"N163: bank $E1 maps nametable page 1 writable; $E800 bit 6 turns it back into ROM", 19, 0, 0,
     {{0x8000, 0xE1}, {0xB800, 0xE0}},
     [] {
       // $E1, at or above $E0, maps nametable page 1 into window 0, 1 KB into CIRAM, so chr_off is
       // $400; $E0 in window 7 maps page 0 at 0, and bits 0 and 7 of the mask give $81.
       EXPECT_EQ(cyc_cart.chr_off[0], 0x400u);
       EXPECT_EQ(cyc_cart.chr_writable[0], 1);
       EXPECT_EQ(cyc_cart.chr_off[7], 0u);
       EXPECT_EQ(cyc_cart.chr_ciram_mask, 0x81);
       // $E800 bit 6 returns windows 0-3 to CHR ROM, so window 0 reads bank $E1 again, read-only;
       // setting bit 7 as well at $C0 does the same for window 7.
       cyc_board_write(0xE800, 0x40);
       EXPECT_EQ(chr_bank_at(0), 0xE1u);
       EXPECT_EQ(cyc_cart.chr_writable[0], 0);
       EXPECT_EQ(cyc_cart.chr_ciram_mask, 0x80) << "bit 7 guards windows 4-7 separately";
       cyc_board_write(0xE800, 0xC0);
       EXPECT_EQ(cyc_cart.chr_ciram_mask, 0);
     }},
    {"N163: the data port with auto-increment stops at $7F", 19, 0, 0,
     {{0xF800, 0xFE}, {0x4800, 1}, {0x4800, 2}, {0x4800, 3}},
     [] {
       // $FE sets auto-increment (bit 7) and address $7E: 1 goes to $7E, 2 to $7F, then the
       // address holds at $7F so 3 overwrites the 2.
       EXPECT_EQ(cyc_cart.exram[0x7E], 1);
       EXPECT_EQ(cyc_cart.exram[0x7F], 3);
       EXPECT_EQ(cyc_cart.n163_addr, 0x7F);
       // Reads at $4800 and at $4FFF both return the byte at $7F, since the address cannot step
       // past it.
       EXPECT_EQ(board_read_or(0x4800, 0), 3);
       EXPECT_EQ(board_read_or(0x4FFF, 0), 3);
       cyc_board_write(0xF800, 0x05);  // no auto-increment
       cyc_board_write(0x4800, 9);
       EXPECT_EQ(board_read_or(0x4800, 0), 9);
       // Without bit 7 neither the write nor the read moves the address off 5.
       EXPECT_EQ(cyc_cart.n163_addr, 5);
     }},
    {"N163: IRQ counter written and read through $5000/$5800; the write acknowledges", 19, 0, 0,
     {{0x5000, 0xFD}, {0x5800, 0xFF}},
     [] {
       // $5000 holds the low byte and $5800 the high byte, so the counter starts at $FFFD and
       // reads back as written.
       EXPECT_EQ(board_read_or(0x5000, 0), 0xFD);
       EXPECT_EQ(board_read_or(0x5FFF, 0), 0xFF);
       // Each tick adds 1: at $FFFE nothing is raised, at $FFFF the low 15 bits are $7FFF and the
       // line goes up.
       cyc_board_m2_tick();
       EXPECT_FALSE(cyc_board_irq_line());
       cyc_board_m2_tick();
       EXPECT_TRUE(cyc_board_irq_line()) << "low 15 bits reach $7FFF";
       cyc_board_m2_tick();
       EXPECT_EQ(cyc_cart.n163_irq_counter, 0xFFFF) << "the counter stops";
       cyc_board_write(0x5000, 0);
       EXPECT_FALSE(cyc_board_irq_line());
     }},
    {"N163: the nametable registers pick the CIRAM page", 19, 0, 0, {{0xC000, 0xE1}, {0xD800, 0x12}},
     [] {
       // $C000 fills the first nametable register and $D800 the fourth; $E1 selects CIRAM page 1,
       // so $2000 maps to offset $400.
       EXPECT_EQ(cyc_cart.n163_nt[0], 0xE1);
       EXPECT_EQ(cyc_cart.n163_nt[3], 0x12);
       EXPECT_EQ(cyc_board_nametable_map(0x2000), 0x400);
     }},
    {"N175 (210/1): $C000 bit 0 opens the work RAM", 210, 1, 0x07, {{0x6000, 0x11}},
     [] {
       // The RAM starts closed, so the $11 written before $C000 never lands and $6000 is undriven.
       EXPECT_FALSE(board_drives(0x6000));
       cyc_board_write(0xC000, 1);
       cyc_board_write(0x6000, 0x22);
       EXPECT_EQ(board_read_or(0x6000, 0), 0x22);
       EXPECT_FALSE(board_drives(0x4800));
       cyc_board_write(0x8000, 0xE1);
       EXPECT_EQ(chr_bank_at(0), 0xE1u) << "no nametable RAM on the 175";
       EXPECT_EQ(cyc_cart.chr_ciram_mask, 0);
     }},
    {"N340 (210/2): $C000 ignored, mirroring from $E000 bits 6-7", 210, 2, 0, {{0xC000, 1}, {0xE000, 0x43}},
     [] {
       // $E000 = $43: bits 6-7 are 01, giving mirroring 1, and the low bits pick 8 KB bank 3, 4 KB
       // bank 6; below, 11 gives 0, 10 gives 3 and 00 gives 2.
       EXPECT_EQ(cyc_cart.n175_ram, 0);
       EXPECT_EQ(cyc_cart.mirroring, 1);
       EXPECT_EQ(prg_bank_at(0x8000), 6u);
       cyc_board_write(0xE000, 0xC0);
       EXPECT_EQ(cyc_cart.mirroring, 0);
       cyc_board_write(0xE000, 0x80);
       EXPECT_EQ(cyc_cart.mirroring, 3);
       cyc_board_write(0xE000, 0x00);
       EXPECT_EQ(cyc_cart.mirroring, 2);
     }},
    {"FME-7: commands 0-12 set CHR, PRG and mirroring", 69, 0, 0,
     {{0x8000, 3}, {0xA000, 0x21}, {0x8000, 9}, {0xA000, 4}, {0x8000, 11}, {0xBFFF, 6}, {0x9FFF, 12}, {0xA000, 3}},
     [] {
       // Commands go to $8000-$9FFF and values to $A000-$BFFF: command 3 puts $21 in CHR window 3,
       // 9 and 11 put 8 KB banks 4 and 6 (4 KB 8 and 12) at $8000 and $C000, and 12 sets mirroring
       // 3.
       EXPECT_EQ(chr_bank_at(3), 0x21u);
       EXPECT_EQ(prg_bank_at(0x8000), 8u);
       EXPECT_EQ(prg_bank_at(0xC000), 12u);
       EXPECT_EQ(prg_bank_at(0xE000), 126u);
       EXPECT_EQ(cyc_cart.mirroring, 3);
     }},
    {"FME-7: command 8 = 3 shows ROM bank 3 at $6000", 69, 0, 0x09, {{0x8000, 8}, {0xA000, 3}},
     [] {
       EXPECT_EQ(board_read_or(0x6000, 0), 6) << "4 KB bank 6 starts with its number";
       EXPECT_EQ(board_read_or(0x7000, 0), 7);
     }},
    {"FME-7: $40 selects RAM without enabling it; $C1 selects 8 KB RAM bank 1", 69, 0, 0x09,
     {{0x8000, 8}, {0xA000, 0x40}, {0x6000, 0x11}},
     [] {
       // $40 has bit 6 (RAM) without bit 7 (enable), so the window is undriven and the $11 is
       // lost; $C1 enables RAM bank 1, which starts at wram $2000.
       EXPECT_FALSE(board_drives(0x6000));
       cyc_board_write(0xA000, 0xC1);
       cyc_board_write(0x6000, 0x22);
       EXPECT_EQ(cyc_cart.wram[0x2000], 0x22);
       EXPECT_EQ(cyc_cart.wram[0x0000], 0x00) << "the write at $40 was dropped";
       EXPECT_EQ(board_read_or(0x6000, 0), 0x22);
     }},
    // Bit 7 enables the RAM only when bit 6 selects it: with ROM selected the
    // window stays ROM and a write there reaches no RAM bank.
    {"FME-7: $82 (enable bit, ROM selected) keeps ROM bank 2 at $6000", 69, 0, 0x09,
     {{0x8000, 8}, {0xA000, 0x82}, {0x6000, 0x33}},
     [] {
       EXPECT_EQ(board_read_or(0x6000, 0), 4) << "8 KB bank 2 is 4 KB bank 4";
       EXPECT_EQ(cyc_cart.wram[0x4000], 0x00) << "the write did not reach RAM bank 2";
       EXPECT_EQ(cyc_cart.wram[0x0000], 0x00);
     }},
    {"FME-7: commands 13-15 set the IRQ control and counter; 13 acknowledges", 69, 0, 0,
     {{0x8000, 14}, {0xA000, 1}, {0x8000, 15}, {0xA000, 0}, {0x8000, 13}, {0xA000, 0x81}},
     [] {
       // Commands 14 and 15 load low byte 1 and high byte 0, and 13 = $81 turns counting and the
       // IRQ on; the second tick takes 0 to $FFFF.
       EXPECT_EQ(cyc_cart.fme7_counter, 1);
       cyc_board_m2_tick();
       EXPECT_FALSE(cyc_board_irq_line());
       cyc_board_m2_tick();
       EXPECT_TRUE(cyc_board_irq_line()) << "the counter wraps past 0";
       // Command 13 is still selected, so a lone $A000 write reaches it and acknowledges.
       cyc_board_write(0xA000, 0x81);
       EXPECT_FALSE(cyc_board_irq_line());
     }},
    {"Sunsoft-3: $C800 high then low; a $D800 write restarts with the high byte", 67, 0, 0,
     {{0xC800, 0x12}, {0xC800, 0x34}},
     [] {
       EXPECT_EQ(cyc_cart.irq_counter16, 0x1234);
       // $56 fills the high byte, but the $D800 write resets the toggle, so $78 replaces it while
       // the low $34 stays; $D800 = $10 leaves irq_enable at 1.
       cyc_board_write(0xC800, 0x56);
       cyc_board_write(0xD800, 0x10);
       cyc_board_write(0xC800, 0x78);
       EXPECT_EQ(cyc_cart.irq_counter16, 0x7834);
       EXPECT_EQ(cyc_cart.irq_enable, 1);
     }},
    {"Sunsoft-3: 2 KB CHR banks, 16 KB PRG, mirroring; $8000 acknowledges", 67, 0, 0,
     {{0x8800, 5}, {0xB800, 7}, {0xF800, 3}, {0xE800, 1}},
     [] {
       // $8800 = 5 is 2 KB bank 5, 1 KB banks 10 and 11; $B800 = 7 gives 14 and 15 in windows 6-7;
       // $F800 = 3 is 16 KB bank 3, 4 KB 12, and $C000 stays on the last 16 KB, from 124.
       EXPECT_EQ(chr_bank_at(0), 10u);
       EXPECT_EQ(chr_bank_at(1), 11u);
       EXPECT_EQ(chr_bank_at(7), 15u);
       EXPECT_EQ(prg_bank_at(0x8000), 12u);
       EXPECT_EQ(prg_bank_at(0xC000), 124u);
       EXPECT_EQ(cyc_cart.mirroring, 0);
       cyc_cart.irq_out = 1;
       cyc_board_write(0x8000, 0);
       EXPECT_FALSE(cyc_board_irq_line());
     }},
    {"Sunsoft-4: $C000 = 5 stores $85; CHR-ROM nametables with $E000 bit 4", 68, 0, 0x07,
     {{0xC000, 0x05}, {0xD000, 0x06}, {0xE000, 0x11}},
     [] {
       // Bit 7 is set in the stored value, so 5 becomes $85 and $D000's 6 becomes $86; $E000 = $11
       // sets bit 4 for ROM nametables with mirroring 0.
       EXPECT_EQ(cyc_cart.reg[4], 0x85);
       EXPECT_EQ(cyc_cart.mirroring, 0);
       uint8_t v = 0;
       // $2000 reads the $C000 bank ($85) and $2800 the $D000 bank ($86); the write returns 1 yet
       // changes nothing.
       EXPECT_EQ(cyc_board_nametable_read(0x2000, 1, &v), 1);
       EXPECT_EQ(v, 0x85) << "CHR bank $85 starts with $80 | $85";
       EXPECT_EQ(cyc_board_nametable_read(0x2800, 1, &v), 1);
       EXPECT_EQ(v, 0x86);
       EXPECT_EQ(cyc_board_nametable_write(0x2000, 1), 1) << "dropped";
     }},
    {"Sunsoft-4: 2 KB CHR, 16 KB PRG, $F000 bit 4 opens the work RAM", 68, 0, 0x07,
     {{0x8000, 3}, {0xB000, 4}, {0xF000, 0x13}, {0x6000, 0x42}},
     [] {
       // 2 KB bank 3 at $8000 gives 1 KB banks 6 and 7, 4 at $B000 gives 8 and 9 in windows 6-7,
       // and $F000 = $13 maps 16 KB bank 3 (4 KB 12) with bit 4 opening RAM for the $42.
       EXPECT_EQ(chr_bank_at(0), 6u);
       EXPECT_EQ(chr_bank_at(7), 9u);
       EXPECT_EQ(prg_bank_at(0x8000), 12u);
       EXPECT_EQ(prg_bank_at(0xF000), 127u);
       EXPECT_EQ(board_read_or(0x6000, 0), 0x42);
       // Clearing bit 4 closes the RAM again.
       cyc_board_write(0xF000, 0x03);
       EXPECT_FALSE(board_drives(0x6000));
     }},
};

}  // namespace

TEST(NamcoSunsoftBoards, WriteSequencesGiveWindowsRamAndRegisters) {
  run_board_write_cases(kCases);
}
