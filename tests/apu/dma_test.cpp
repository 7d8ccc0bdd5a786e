// DMA cycle costs through the real bus halt loop: OAM DMA 513/514 by parity,
// DMC fetch 3/4, and the bytes that reach OAM.
#include <gtest/gtest.h>

#include "apu_fixture.h"
#include "core/ppu.h"
#include "core/run_control.h"

namespace {

void cpu_write(uint16_t a, uint8_t v) {
  cyc_bus_begin_cycle(a, CYC_BUS_WRITE);
  cyc_bus_write(a, v);
  cyc_bus_end_cycle(0);
}

// One CPU read cycle; returns the DMA cycles inserted before it.
int cpu_read_stall(uint16_t a) {
  cyc_bus_begin_cycle(a, CYC_BUS_READ);
  int stall = cyc_run.dma_stall;
  cyc_bus_read(a);
  cyc_bus_end_cycle(0);
  return stall;
}

void power_on() {
  apu_test_reset();
  cyc_machine_power_on(0);
}

}  // namespace

TEST(Dma, OamDmaCostsByParityAndCopiesThePage) {
  struct Case {
    int pre_reads;  // shifts the parity of the write
  } cases[] = {{0}, {1}};
  int costs[2];
  for (const Case& k : cases) {
    power_on();
    for (int i = 0; i < 256; i++) cyc_hw.ram[0x200 + i] = static_cast<uint8_t>(i ^ 0x5A);
    cpu_write(0x2003, 0);
    for (int i = 0; i < k.pre_reads; i++) cpu_read_stall(0);
    cpu_write(0x4014, 0x02);
    uint8_t put = cyc_apu.put;
    costs[k.pre_reads] = cpu_read_stall(0);
    EXPECT_EQ(costs[k.pre_reads], put ? 513 : 514);
    // Attribute bytes keep only bits 7-5 and 1-0 in OAM.
    for (int i = 0; i < 256; i++)
      ASSERT_EQ(cyc_ppu.oam[i], static_cast<uint8_t>((i ^ 0x5A) & (i % 4 == 2 ? 0xE3 : 0xFF))) << i;
    EXPECT_FALSE(apu_oam_dma_active());
  }
  EXPECT_NE(costs[0], costs[1]);
}

TEST(Dma, WriteCyclesAreNeverHalted) {
  power_on();
  cpu_write(0x4014, 0x02);
  cyc_bus_begin_cycle(0x0010, CYC_BUS_WRITE);
  EXPECT_EQ(cyc_run.dma_stall, 0);
  cyc_bus_write(0x0010, 1);
  cyc_bus_end_cycle(0);
  EXPECT_GE(cpu_read_stall(0), 513);
}

TEST(Dma, LoneDmcFetchCostsThreeOrFour) {
  for (int want_put : {0, 1}) {
    power_on();
    cyc_apu.dmc_playing = 1;
    cyc_apu.dmc_bytes = 5;
    cyc_apu.dmc_addr = 0x0300;
    cyc_hw.ram[0x300] = 0xA7;
    apu_sync();  // the bus may owe the unit cycles: make the record exact before poking it
    if (cyc_apu.put != want_put) cpu_read_stall(0);
    apu_sync();
    ASSERT_EQ(cyc_apu.put, want_put);
    cyc_apu.dmc_dma = 1;
    cyc_apu.dmc_dma_halt = 1;
    EXPECT_EQ(cpu_read_stall(0), want_put ? 4 : 3);
    EXPECT_EQ(cyc_apu.dmc_buffer, 0xA7);
    EXPECT_EQ(cyc_apu.dmc_bytes, 4);
    EXPECT_EQ(cyc_apu.dmc_addr, 0x0301);
  }
}
