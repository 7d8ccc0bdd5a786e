// iNES / NES 2.0 loading: header rules, refusals and what a load leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "support/testroms.h"
#include "tests/cart/cart_fixture.h"

TEST(CartLoader, NromLoadsWithWindowsAndHeader) {
  InesImage img = InesImage::make(0, 2, 1, 0x01);
  ASSERT_TRUE(img.load());
  EXPECT_EQ(cyc_cart.board, 0);
  EXPECT_EQ(cyc_cart.prg_size, 32768u);
  EXPECT_EQ(cyc_cart.prg_banks, 8u);
  EXPECT_EQ(cyc_cart.chr_banks, 8u);
  EXPECT_EQ(cyc_cart.chr_is_ram, 0);
  EXPECT_EQ(cyc_cart.mirroring, 1);
  EXPECT_EQ(cyc_cart.header.prg_offset, 16u);
  for (int i = 0; i < 8; i++) EXPECT_EQ(cyc_cart.prg_off[i], (uint32_t)i << 12);
  EXPECT_EQ(cyc_board_chr_read(0x0400), 0x81);
  EXPECT_EQ(cyc_cart.wram_size, 0u);
}
