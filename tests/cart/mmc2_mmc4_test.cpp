// MMC2 and MMC4: CPU registers and the tile latches switched by pattern fetches.
#include <gtest/gtest.h>

#include "cart/board.h"
#include "tests/cart/cart_fixture.h"

namespace {

// One pattern fetch followed by a dot step with the read strobe inactive.
void fetch(uint16_t address) {
  cyc_board_chr_read(address);
  cyc_board_chr_latch_update(1);
  cyc_board_chr_latch_update(0);
}

}  // namespace

TEST(Mmc2Mmc4, PrgRegisterAndPowerOn) {
  ASSERT_TRUE(InesImage::make(9, 8, 16).load());
  const uint32_t mmc2_power[8] = {0, 1, 26, 27, 28, 29, 30, 31};
  for (int i = 0; i < 8; i++) EXPECT_EQ(prg_bank_at((uint16_t)(0x8000 + i * 0x1000)), mmc2_power[i]);
  cyc_board_write(0xA000, 0x13);
  EXPECT_EQ(prg_bank_at(0x8000), 6u);
  EXPECT_EQ(prg_bank_at(0x9000), 7u);
  cyc_board_write(0xF000, 1);
  EXPECT_EQ(cyc_cart.mirroring, 0);

  ASSERT_TRUE(InesImage::make(10, 8, 16).load());
  EXPECT_EQ(prg_bank_at(0xC000), 28u);
  cyc_board_write(0xA000, 0x13);
  EXPECT_EQ(prg_bank_at(0x8000), 12u);
  EXPECT_EQ(prg_bank_at(0xB000), 15u);
}

TEST(Mmc2Mmc4, LatchesTable) {
  struct Case {
    const char* what;
    uint16_t board;
    uint16_t address;
    uint8_t chr0, chr1;  // latches after the fetch (both start at 1)
  };
  const Case cases[] = {
      {"MMC2 $0FD8 switches table 0", 9, 0x0FD8, 0, 1},
      {"MMC2 $0FD9 does not", 9, 0x0FD9, 1, 1},
      {"MMC2 $1FD9 switches table 1", 9, 0x1FD9, 1, 0},
      {"MMC4 $0FD9 switches table 0", 10, 0x0FD9, 0, 1},
      {"MMC4 $1FDF switches table 1", 10, 0x1FDF, 1, 0},
      {"other tiles change nothing", 9, 0x0FC8, 1, 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(InesImage::make(c.board, 8, 16).load());
    fetch(c.address);
    EXPECT_EQ(cyc_cart.chr0, c.chr0) << c.what;
    EXPECT_EQ(cyc_cart.chr1, c.chr1) << c.what;
    EXPECT_EQ(cyc_cart.pattern_pending, 0) << c.what;
  }
}

TEST(Mmc2Mmc4, BankChangesWhenTheLatchFlips) {
  ASSERT_TRUE(InesImage::make(9, 8, 16).load());
  cyc_board_write(0xB000, 3);  // table 0, latch $FD
  cyc_board_write(0xC000, 5);  // table 0, latch $FE
  EXPECT_EQ(chr_bank_at(0), 20u) << "latch 0 is 1: $C000 register shows";
  cyc_board_write(0xB000, 4);
  EXPECT_EQ(chr_bank_at(0), 20u) << "writing the hidden register changes nothing visible";
  // The fetch that triggers the switch still reads the old bank; the next one the new.
  cyc_board_chr_read(0x0FD8);
  EXPECT_EQ(chr_bank_at(3), 23u);
  cyc_board_chr_latch_update(0);
  EXPECT_EQ(chr_bank_at(0), 16u);
  // Only the first read after a latch check is recorded.
  cyc_board_chr_read(0x0FE8);
  cyc_board_chr_read(0x0FD8);
  cyc_board_chr_latch_update(0);
  EXPECT_EQ(cyc_cart.chr0, 1);
}
