// Cycle and scanline IRQ counters driven by the board's M2 tick and A12 watch.
#include <gtest/gtest.h>

#include "cart/board.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"

namespace {

void load(uint16_t mapper, uint32_t prg16 = 8, uint32_t chr8 = 16) {
  ASSERT_TRUE(InesImage::make(mapper, prg16, chr8).load()) << mapper;
  ASSERT_EQ(cyc_cart.m2_tick, 1) << mapper;
  cyc_hw.cycles = 1000;
}

void tick(int n = 1) {
  for (int i = 0; i < n; i++) {
    cyc_hw.cycles++;
    cyc_board_m2_tick();
  }
}

void a12_rise_after(uint32_t low_cycles) {
  cyc_board_ppu_bus_watch(0x0000);
  cyc_hw.cycles += low_cycles;
  cyc_board_ppu_bus_watch(0x1000);
}

}  // namespace

TEST(BoardCounters, VrcScanlinePrescaler) {
  load(21);
  cyc_cart.irq_latch = 0xFE;
  cyc_cart.irq_counter = 0xFE;
  cyc_cart.irq_enable = 1;
  std::vector<uint64_t> fired;
  for (int i = 0; i < 2000; i++) {
    tick();
    if (cyc_cart.irq_out) {
      fired.push_back(cyc_hw.cycles);
      cyc_cart.irq_out = 0;
    }
  }
  ASSERT_GE(fired.size(), 3u);
  for (size_t i = 1; i < fired.size(); i++) {
    EXPECT_GE(fired[i] - fired[i - 1], 227u);  // 2 x 341 / 3 = 227.33
    EXPECT_LE(fired[i] - fired[i - 1], 228u);
  }
  // The stamped cycle is skipped.
  cyc_cart.irq_mode = 4;
  cyc_cart.irq_counter = 0;
  cyc_cart.write_cycle = cyc_hw.cycles + 1;
  tick();
  EXPECT_EQ(cyc_cart.irq_counter, 0);
  tick();
  EXPECT_EQ(cyc_cart.irq_counter, 1);
}

TEST(BoardCounters, OtherCycleCounters) {
  // VRC3 in 8-bit mode reloads only the low byte.
  load(73, 8, 0);
  cyc_cart.irq_enable = 1;
  cyc_cart.irq_mode = 4;
  cyc_cart.irq_latch16 = 0x12F0;
  cyc_cart.irq_counter16 = 0x34FF;
  tick();
  EXPECT_EQ(cyc_cart.irq_counter16, 0x34F0);
  EXPECT_EQ(cyc_cart.irq_out, 1);

  // Bandai: a counter of 0 raises on the first counted tick.
  load(16);
  cyc_cart.irq_enable = 1;
  tick();
  EXPECT_EQ(cyc_cart.irq_out, 1);
  EXPECT_EQ(cyc_cart.irq_counter16, 0xFFFF);

  // Irem H3001: a zero counter never fires.
  load(65);
  cyc_cart.irq_enable = 1;
  tick(10);
  EXPECT_EQ(cyc_cart.irq_out, 0);
  cyc_cart.irq_counter16 = 2;
  tick(2);
  EXPECT_EQ(cyc_cart.irq_out, 1);

  // Sunsoft-3: a zero counter fires on the first tick and disables itself.
  load(67);
  cyc_cart.irq_enable = 1;
  tick();
  EXPECT_EQ(cyc_cart.irq_out, 1);
  EXPECT_EQ(cyc_cart.irq_enable, 0);

  // SS88006 4-bit mode: $1230 fires and becomes $123F.
  load(18);
  cyc_cart.ss88006_irq_ctrl = 0x09;
  cyc_cart.ss88006_irq_counter = 0x1230;
  tick();
  EXPECT_EQ(cyc_cart.irq_out, 1);
  EXPECT_EQ(cyc_cart.ss88006_irq_counter, 0x123F);
}

TEST(BoardCounters, Rambo1ReloadAndCycleMode) {
  struct Case {
    uint8_t latch, expect;
  };
  for (Case c : {Case{4, 5}, Case{5, 5}, Case{0, 0}}) {
    load(64);
    a12_rise_after(5);  // A12 starts low: this rise clocks once
    cyc_cart.irq_latch = c.latch;
    cyc_cart.irq_reload = 1;
    a12_rise_after(5);
    EXPECT_EQ(cyc_cart.irq_counter, c.expect) << (int)c.latch;
  }
  // Cycle mode: one step per 4 CPU cycles; the IRQ follows one tick after the zero.
  load(64);
  cyc_cart.irq_cycle_mode = 1;
  cyc_cart.irq_enable = 1;
  cyc_cart.irq_counter = 2;
  tick(4);
  EXPECT_EQ(cyc_cart.irq_counter, 1);
  tick(4);
  EXPECT_EQ(cyc_cart.irq_counter, 0);
  EXPECT_EQ(cyc_cart.irq_out, 0);
  tick();
  EXPECT_EQ(cyc_cart.irq_out, 1);
}

TEST(BoardCounters, Tc0690DelaysTheIrq) {
  load(48);
  a12_rise_after(5);
  cyc_cart.irq_latch = 1;
  cyc_cart.irq_counter = 1;
  cyc_cart.irq_enable = 1;
  a12_rise_after(5);
  EXPECT_EQ(cyc_cart.irq_counter, 0);
  tick(21);
  EXPECT_EQ(cyc_cart.irq_out, 0);
  tick();
  EXPECT_EQ(cyc_cart.irq_out, 1) << "rises on the 22nd M2 tick after the edge";
}
