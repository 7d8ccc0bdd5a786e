// MMC1 family: the serial port, bank sync of the variants, outer banks from
// the CHR registers and the work RAM bank and protection.
#include <gtest/gtest.h>

#include "cart/board.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"

namespace {

// Five serial writes, two cycles apart, of a 5-bit value to a register address.
void mmc1_reg(uint16_t address, uint8_t value) {
  for (int i = 0; i < 5; i++) {
    cyc_hw.cycles += 2;
    cyc_board_write(address, (uint8_t)((value >> i) & 1));
  }
}

void load(const InesImage& img) {
  ASSERT_TRUE(img.load());
  cyc_hw.cycles = 1000;
}

}  // namespace

TEST(Mmc1, SerialPortRules) {
  load(InesImage::make(1, 16, 0));
  // Consecutive-cycle writes (an INC on $8000) take only the first bit.
  cyc_hw.cycles = 2000;
  cyc_board_write(0xE000, 1);
  cyc_hw.cycles = 2001;
  cyc_board_write(0xE000, 1);
  EXPECT_EQ(cyc_cart.shift_count, 1);
  cyc_hw.cycles = 2003;
  cyc_board_write(0xE000, 1);
  EXPECT_EQ(cyc_cart.shift_count, 2);

  // A reset write after three bits discards them and forces PRG mode 3, keeping the other control bits.
  load(InesImage::make(1, 16, 0));
  mmc1_reg(0x8000, 0x10 | 0x02);  // CHR 4 KB mode, vertical, 32 KB PRG mode
  EXPECT_EQ(cyc_cart.ctrl, 0x12);
  for (int i = 0; i < 3; i++) {
    cyc_hw.cycles += 2;
    cyc_board_write(0xA000, 1);
  }
  cyc_hw.cycles += 2;
  cyc_board_write(0xA000, 0x80);
  EXPECT_EQ(cyc_cart.ctrl, 0x1E);
  EXPECT_EQ(cyc_cart.shift_count, 0);
  EXPECT_EQ(cyc_cart.chr0, 0);
  EXPECT_EQ(cyc_cart.mirroring, 1);
}

TEST(Mmc1, BankSyncTable) {
  struct Case {
    const char* what;
    uint8_t ctrl, chr0, chr1, prg;
    std::vector<uint32_t> prg_banks;  // 4 KB banks at $8000..$F000
    std::vector<uint32_t> chr_banks;  // 1 KB banks of windows 0..7
    uint8_t mirroring;
  };
  const Case cases[] = {
      {"power-on mode 3", 0x0C, 0, 0, 0, {0, 1, 2, 3, 60, 61, 62, 63}, {0, 1, 2, 3, 4, 5, 6, 7}, 2},
      {"mode 3, bank 5", 0x0D, 0, 0, 5, {20, 21, 22, 23, 60, 61, 62, 63}, {}, 3},
      {"mode 2 fixes the first bank", 0x0B, 0, 0, 5, {0, 1, 2, 3, 20, 21, 22, 23}, {}, 0},
      {"32 KB mode ignores bit 0", 0x02, 0, 0, 5, {16, 17, 18, 19, 20, 21, 22, 23}, {}, 1},
      {"8 KB CHR ignores bit 0", 0x0C, 5, 9, 0, {}, {16, 17, 18, 19, 20, 21, 22, 23}, 2},
      {"4 KB CHR", 0x1C, 5, 9, 0, {}, {20, 21, 22, 23, 36, 37, 38, 39}, 2},
  };
  for (const Case& c : cases) {
    load(InesImage::make(1, 16, 16));
    mmc1_reg(0x8000, c.ctrl);
    mmc1_reg(0xA000, c.chr0);
    mmc1_reg(0xC000, c.chr1);
    mmc1_reg(0xE000, c.prg);
    for (size_t i = 0; i < c.prg_banks.size(); i++)
      EXPECT_EQ(prg_bank_at((uint16_t)(0x8000 + i * 0x1000)), c.prg_banks[i]) << c.what << " prg " << i;
    for (size_t i = 0; i < c.chr_banks.size(); i++)
      EXPECT_EQ(chr_bank_at((int)i), c.chr_banks[i]) << c.what << " chr " << i;
    EXPECT_EQ(cyc_cart.mirroring, c.mirroring) << c.what;
  }
}

TEST(Mmc1, OuterBankFollowsA12In4KbChrMode) {
  // SUROM: 512 KB PRG, CHR-RAM; CHR bit 4 selects the 256 KB half.
  load(InesImage::make(1, 32, 0));
  mmc1_reg(0x8000, 0x1C);
  mmc1_reg(0xA000, 0x10);
  mmc1_reg(0xC000, 0x00);
  cyc_board_ppu_bus_watch(0x0000);
  EXPECT_EQ(prg_bank_at(0xC000), 64u + 60u) << "A12 low: upper half from chr0";
  EXPECT_FALSE(cyc_board_outer_bank_consistent());
  cyc_board_ppu_bus_watch(0x1000);
  EXPECT_EQ(prg_bank_at(0xC000), 60u) << "A12 high: lower half from chr1";
  mmc1_reg(0xC000, 0x10);
  EXPECT_TRUE(cyc_board_outer_bank_consistent());
  mmc1_reg(0x8000, 0x0C);
  mmc1_reg(0xC000, 0x00);
  EXPECT_TRUE(cyc_board_outer_bank_consistent()) << "8 KB CHR mode";
}

TEST(Mmc1, WorkRamVariants) {
  auto readable = [] {
    uint8_t v = 0;
    return cyc_board_read(0x6000, &v);
  };
  // SNROM: 8 KB CHR-RAM, 8 KB work RAM; chr0 bit 4 closes it; prg bit 4 closes it except on MMC1A.
  InesImage snrom = InesImage::make_nes2(1, 0, 16, 0, 0, 0x07, 0x07, 262144, 0);
  load(snrom);
  EXPECT_TRUE(readable());
  mmc1_reg(0xA000, 0x10);
  EXPECT_FALSE(readable());
  mmc1_reg(0xA000, 0x00);
  mmc1_reg(0xE000, 0x10);
  EXPECT_FALSE(readable());
  InesImage snrom_a = InesImage::make_nes2(155, 0, 16, 0, 0, 0x07, 0x07, 262144, 0);
  load(snrom_a);
  mmc1_reg(0xE000, 0x10);
  EXPECT_TRUE(readable());

  // SXROM: 32 KB work RAM, CHR-RAM; chr0 = 0x0C selects RAM bank 3.
  InesImage sxrom = InesImage::make_nes2(1, 0, 16, 0, 0, 0x09, 0x07, 262144, 0);
  load(sxrom);
  mmc1_reg(0xA000, 0x0C);
  EXPECT_EQ(cyc_cart.wram_base, 0x6000u);
  cyc_board_write(0x6001, 0x77);
  EXPECT_EQ(cyc_cart.wram[0x6001], 0x77);

  // Submapper 7 ignores the mirroring bits.
  InesImage sub7 = InesImage::make_nes2(1, 7, 8, 0, 0, 0, 0x07, 131072, 0, 0x01);
  load(sub7);
  mmc1_reg(0x8000, 0x03);
  EXPECT_EQ(cyc_cart.mirroring, 1);
}

TEST(Mmc1, FixedWorkRamQueries) {
  // SNROM-like: 8 KB CHR-RAM, 8 KB PRG-RAM, 256 KB PRG: the RAM never moves.
  load(InesImage::make_nes2(1, 0, 16, 0, 0, 0x07, 0x07, 262144, 0));
  EXPECT_TRUE(cyc_board_mmc1_fixed_wram());
  EXPECT_TRUE(cyc_board_mmc1_fixed_wram_now());
  mmc1_reg(0xE000, 0x10);
  EXPECT_FALSE(cyc_board_mmc1_fixed_wram_now()) << "PRG bit 4 disables the RAM";
  mmc1_reg(0xE000, 0x00);
  mmc1_reg(0x8000, 0x1C);
  mmc1_reg(0xC000, 0x10);
  EXPECT_FALSE(cyc_board_mmc1_fixed_wram_now()) << "CHR 1 bit 4 in 4 KB mode";
  // Not for MMC1A, CHR ROM or 32 KB of RAM.
  load(InesImage::make_nes2(155, 0, 16, 0, 0, 0x07, 0x07, 262144, 0));
  EXPECT_FALSE(cyc_board_mmc1_fixed_wram());
  load(InesImage::make_nes2(1, 0, 16, 1, 0, 0x07, 0, 262144, 8192));
  EXPECT_FALSE(cyc_board_mmc1_fixed_wram());
  load(InesImage::make_nes2(1, 0, 16, 0, 0, 0x09, 0x07, 262144, 0));
  EXPECT_FALSE(cyc_board_mmc1_fixed_wram());
}
