// The generated units' bus routines: batched internal-RAM and program-byte
// cycles inside a native interval, the exact path with its polls otherwise,
// and the status, ADC and SBC helpers.
#include <gtest/gtest.h>

#include "core/ppu.h"
#include "native/unit_helpers.h"

namespace {

class UnitHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_ppu_power_on();
    cyc_native_interval_power_on();
    cyc_bus_power_on(0);
    cyc_cpu = CycCpu{};
    cyc_bus_store_watch[0x001] = 0;
  }
  void TearDown() override {
    cyc_native_interval.enabled = 0;
    cyc_native_interval.budget = 0;
    cyc_native_interval.batched = 0;
    cyc_bus_store_watch[0x001] = 0;
  }
  // A granted budget, as the interval gives one inside a native run.
  static void open_interval(int32_t budget) {
    cyc_native_interval.ram = cyc_hw.ram;
    cyc_native_interval.enabled = 1;
    cyc_native_interval.budget = budget;
  }
};

TEST_F(UnitHelpers, BatchedRamCyclesUseTheMirrorsAndCostNoBusCycle) {
  open_interval(10);
  const uint64_t cycles = cyc_hw.cycles;
  cyc_native_write(0x0801, 0x5A, 5);
  EXPECT_EQ(cyc_hw.ram[0x001], 0x5A);
  cyc_hw.ram[0x7FF] = 0x33;
  EXPECT_EQ(cyc_native_read(0x1FFF, 5), 0x33);
  EXPECT_EQ(cyc_hw.cycles, cycles);
  EXPECT_EQ(cyc_native_interval.batched, 2);
  EXPECT_EQ(cyc_native_interval.budget, 8);
  EXPECT_EQ(cyc_native_interval.last.addr, 0x1FFF);
  EXPECT_EQ(cyc_native_interval.last.kind, 1);
}

TEST_F(UnitHelpers, WatchedRamByteTakesTheExactPath) {
  open_interval(10);
  cyc_bus_store_watch[0x001] = 1;
  cyc_native_write(0x0001, 0x77, 5);
  EXPECT_EQ(cyc_hw.ram[0x001], 0x77);
  EXPECT_EQ(cyc_native_interval.batched, 0);
}

TEST_F(UnitHelpers, BatchedProgramByteReturnsTheCompiledByteAsDriven) {
  open_interval(10);
  EXPECT_EQ(cyc_native_read_program_byte(0xC123, 0x9A, 0), 0x9A);
  EXPECT_EQ(cyc_native_interval.last.driven, 1);
  EXPECT_EQ(cyc_native_interval.last.value, 0x9A);
  EXPECT_FALSE(cyc_native_fetch_opcode(0xC124, 0xEA));
  EXPECT_EQ(cyc_native_interval.last.kind, 3);
}

TEST_F(UnitHelpers, ExactReadPollsAsItsFlagsSay) {
  // flags 6 (raise-only) keeps an IRQ an earlier poll found; flags 5 recomputes it.
  cyc_cpu.irq_pending = 1;
  cyc_native_read(0x0000, 6);
  EXPECT_EQ(cyc_cpu.irq_pending, 1);
  cyc_native_read(0x0000, 5);
  EXPECT_EQ(cyc_cpu.irq_pending, 0);
  // A latched NMI edge makes the next fetch hand over to the interrupt sequence.
  cyc_cpu.nmi_edge = 1;
  cyc_native_read(0x0000, 5);
  EXPECT_TRUE(cyc_native_fetch_opcode(0x8000, 0xEA));
}

TEST_F(UnitHelpers, LoopPassesTakeWholePassesOfTheGrantUnlessAStopIsRequested) {
  open_interval(23);
  EXPECT_EQ(cyc_native_loop_passes(5, ~0u), 4u);
  EXPECT_EQ(cyc_native_interval.budget, 3);
  EXPECT_EQ(cyc_native_interval.batched, 20);
  open_interval(100);
  cyc_native_interval.batched = 0;
  EXPECT_EQ(cyc_native_loop_passes(5, 7), 7u) << "at most the room the caller gives";
  // Once a stop is requested the window must return at the next instruction
  // start: no pass may run past it, whatever the grant holds.
  open_interval(100);
  cyc_native_interval.batched = 0;
  cyc_run.stop = 1;
  EXPECT_EQ(cyc_native_loop_passes(5, ~0u), 0u);
  cyc_run.stop = 0;
  EXPECT_EQ(cyc_native_interval.budget, 100);
  EXPECT_EQ(cyc_native_interval.batched, 0);
}

TEST_F(UnitHelpers, StatusAdcSbc) {
  EXPECT_EQ(cyc_native_pack_status(1), 0x30);
  cyc_cpu.n = cyc_cpu.v = cyc_cpu.d = cyc_cpu.i = cyc_cpu.z = cyc_cpu.c = 1;
  EXPECT_EQ(cyc_native_pack_status(0), 0xEF);

  cyc_cpu = CycCpu{};
  cyc_cpu.a = 0x50;
  cyc_native_adc(0x50);
  EXPECT_EQ(cyc_cpu.a, 0xA0);
  EXPECT_EQ(cyc_cpu.v, 1);
  EXPECT_EQ(cyc_cpu.n, 1);
  EXPECT_EQ(cyc_cpu.c, 0);

  cyc_cpu = CycCpu{};
  cyc_cpu.a = 0x50;
  cyc_cpu.c = 1;
  cyc_native_sbc(0xF0);
  EXPECT_EQ(cyc_cpu.a, 0x60);
  EXPECT_EQ(cyc_cpu.c, 0);
  EXPECT_EQ(cyc_cpu.v, 0);

  // Decimal mode takes no part.
  cyc_cpu = CycCpu{};
  cyc_cpu.a = 0x7F;
  cyc_cpu.d = 1;
  cyc_native_adc(0x01);
  EXPECT_EQ(cyc_cpu.a, 0x80);
  EXPECT_EQ(cyc_cpu.v, 1);
}

}  // namespace
