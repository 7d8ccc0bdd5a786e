// Master clock and bus decode: tick schedules of every alignment and PAL
// phase, the picture unit's dot count per CPU cycle, the PAL phase cycle,
// isolated mode, open bus, store watch and read patches.
#include <gtest/gtest.h>

#include <set>

#include "core/zapper.h"

#include "cpu_fixture.h"

namespace {

std::set<uint32_t> ticks_with(int pal, uint32_t position, uint8_t bits) {
  std::set<uint32_t> out;
  for (uint32_t t = 0; t < (pal ? 16u : 12u); t++)
    if (cyc_bus_tick_work(pal, position, t) & bits) out.insert(t);
  return out;
}

struct ScheduleCase {
  int pal;
  uint32_t position;  // NTSC alignment or PAL phase
  std::set<uint32_t> first_halves, second_halves;
};

const ScheduleCase kSchedules[] = {
    {0, 0, {0, 4, 8}, {2, 6, 10}},
    {0, 1, {3, 7, 11}, {1, 5, 9}},
    {0, 2, {2, 6, 10}, {0, 4, 8}},
    {0, 3, {1, 5, 9}, {3, 7, 11}},
    {1, 0, {0, 5, 10, 15}, {2, 7, 12}},
    {1, 1, {4, 9, 14}, {1, 6, 11}},
    {1, 2, {3, 8, 13}, {0, 5, 10, 15}},
    {1, 3, {2, 7, 12}, {4, 9, 14}},
    {1, 4, {1, 6, 11}, {3, 8, 13}},
};

TEST(CycBusClock, DotHalvesOfEveryAlignmentAndPhase) {
  for (const ScheduleCase& tc : kSchedules) {
    SCOPED_TRACE(testing::Message() << (tc.pal ? "PAL phase " : "NTSC align ") << tc.position);
    EXPECT_EQ(ticks_with(tc.pal, tc.position, CYC_TICK_FIRST_HALF), tc.first_halves);
    EXPECT_EQ(ticks_with(tc.pal, tc.position, CYC_TICK_SECOND_HALF | CYC_TICK_SECOND_HALF_LATE), tc.second_halves);
    // The fixed work does not move with the alignment.
    const bool pal = tc.pal != 0;
    EXPECT_EQ(ticks_with(tc.pal, tc.position, CYC_TICK_APU), std::set<uint32_t>{0});
    EXPECT_EQ(ticks_with(tc.pal, tc.position, CYC_TICK_M2), std::set<uint32_t>{0});
    EXPECT_EQ(ticks_with(tc.pal, tc.position, CYC_TICK_NMI), std::set<uint32_t>{pal ? 6u : 4u});
    EXPECT_EQ(ticks_with(tc.pal, tc.position, CYC_TICK_IRQ), std::set<uint32_t>{pal ? 9u : 7u});
    EXPECT_EQ(ticks_with(tc.pal, tc.position, CYC_TICK_DRIVE), std::set<uint32_t>{pal ? 15u : 11u});
  }
  // On PAL tick 0 a second half follows the audio cycle.
  EXPECT_EQ(cyc_bus_tick_work(1, 2, 0) & (CYC_TICK_SECOND_HALF | CYC_TICK_SECOND_HALF_LATE),
            CYC_TICK_SECOND_HALF_LATE);
}

class CycBusTest : public CycCpuTest {
 protected:
  // Dots the picture unit advanced over `n` idle CPU cycles.
  int dots_over(int n) {
    const int before = cyc_ppu.scanline * 341 + cyc_ppu.dot;
    for (int k = 0; k < n; k++) {
      cyc_bus_begin_cycle(0, CYC_BUS_IDLE);
      cyc_bus_end_cycle(0);
    }
    return cyc_ppu.scanline * 341 + cyc_ppu.dot - before;
  }
};

TEST_F(CycBusTest, ThreeDotsPerNtscCycleAndSixteenPerFivePalCycles) {
  for (uint32_t align = 0; align < 4; align++) {
    SCOPED_TRACE(align);
    SetUp();
    cyc_ppu_power_on();
    cyc_bus_power_on(align);
    EXPECT_EQ(dots_over(100), 300);
  }
  for (uint8_t phase = 0; phase < 5; phase++) {
    SCOPED_TRACE(phase);
    SetUp();
    cyc_region.pal = 1;
    cyc_region.phase = phase;
    cyc_ppu_power_on();
    cyc_bus_power_on(0);
    EXPECT_EQ(dots_over(50), 160);
  }
}

TEST_F(CycBusTest, PalPhaseAdvancesOncePerCycle) {
  cyc_region.pal = 1;
  cyc_region.phase = 4;
  cyc_bus_power_on(0);
  cyc_bus_begin_cycle(0, CYC_BUS_IDLE);
  cyc_bus_end_cycle(0);
  EXPECT_EQ(cyc_region.phase, 0);
  for (int k = 0; k < 5; k++) {
    cyc_bus_begin_cycle(0, CYC_BUS_IDLE);
    cyc_bus_end_cycle(0);
  }
  EXPECT_EQ(cyc_region.phase, 0);
  EXPECT_EQ(cyc_hw.tick, 1);
}

TEST_F(CycBusTest, AdvancedTicksAreMissingFromTheNextCycle) {
  // A register access may run ticks early; the cycle keeps its length.
  const int before = cyc_ppu.scanline * 341 + cyc_ppu.dot;
  cyc_bus_begin_cycle(0x2002, CYC_BUS_READ);
  EXPECT_EQ(cyc_hw.tick, 0);
  cyc_bus_advance_ticks(7);
  EXPECT_EQ(cyc_hw.tick, 7);
  cyc_bus_end_cycle(0);
  EXPECT_EQ(cyc_hw.tick, 8);
  cyc_bus_begin_cycle(0, CYC_BUS_IDLE);
  cyc_bus_end_cycle(0);
  EXPECT_EQ(cyc_hw.tick, 1);
  EXPECT_EQ(cyc_ppu.scanline * 341 + cyc_ppu.dot - before, 6);
  // PAL runs 8 ticks for the same request.
  SetUp();
  cyc_region.pal = 1;
  cyc_bus_power_on(0);
  cyc_bus_begin_cycle(0x2002, CYC_BUS_READ);
  cyc_bus_advance_ticks(7);
  EXPECT_EQ(cyc_hw.tick, 8);
}

TEST_F(CycBusTest, IsolatedModeCountsCyclesWithoutRunningTheClock) {
  const uint64_t cycles = cyc_hw.cycles;
  const int dot = cyc_ppu.dot;
  cyc_isolated.active = 1;
  cyc_isolated.cycle_budget = 10;
  for (int k = 0; k < 10; k++) {
    cyc_bus_begin_cycle(0x8000, CYC_BUS_READ);
    cyc_bus_read(0x8000);
    cyc_bus_end_cycle(0);
  }
  EXPECT_EQ(cyc_hw.cycles, cycles);
  EXPECT_EQ(cyc_ppu.dot, dot);
  EXPECT_EQ(cyc_isolated.cycles, 10u);
  EXPECT_EQ(cyc_run.stop, 0);
  cyc_bus_begin_cycle(0x8000, CYC_BUS_READ);
  cyc_bus_end_cycle(0);
  EXPECT_EQ(cyc_run.stop, 1) << "the eleventh cycle exceeds the budget";
  // Device stores are counted; work RAM and internal RAM are not.
  cyc_bus_write(0x0010, 1);
  cyc_bus_write(0x6000, 1);
  cyc_bus_write(0x4016, 1);
  cyc_bus_write(0x8000, 1);
  EXPECT_EQ(cyc_isolated.device_stores, 2u);
  cyc_isolated = CycIsolatedCall{};
  cyc_run.stop = 0;
}

TEST_F(CycBusTest, StatusReadLeavesTheExternalBusAlone) {
  // LDA $4015: the status value reaches only the CPU's internal bus; the
  // external bus keeps the operand's high byte, which a following read of an
  // unmapped register returns.
  poke(0x8000, {0xAD, 0x15, 0x40, 0xAD, 0x18, 0x40});
  cyc_cpu_step();
  EXPECT_EQ(cyc_hw.data_bus, 0x40);
  EXPECT_EQ(cyc_hw.data_driven, 0);
  cyc_cpu_step();
  EXPECT_EQ(cyc_cpu.a, 0x40);
}

TEST_F(CycBusTest, ReadsOutsideTheCpuCycleAddressSkipTheIoBlock) {
  // The I/O registers answer by the CPU cycle's address: a read of $4016
  // inside a cycle addressed elsewhere returns the open bus untouched.
  cyc_hw.data_bus = 0x41;
  cyc_bus_begin_cycle(0x0000, CYC_BUS_READ);
  EXPECT_EQ(cyc_bus_read_decode(0x4016), 0x41);
  cyc_bus_end_cycle(0);
}

TEST_F(CycBusTest, ControllerReadKeepsTheUpperOpenBusBits) {
  cyc_hw.data_bus = 0xE1;
  cyc_bus_begin_cycle(0x4017, CYC_BUS_READ);
  uint8_t v = cyc_bus_read(0x4017);
  cyc_bus_end_cycle(0);
  EXPECT_EQ(v & 0xE0, 0xE0);
  EXPECT_EQ(cyc_hw.data_driven, 0);
}

struct WatchLog {
  static inline std::vector<std::pair<uint32_t, uint8_t>> calls;
  static inline uint8_t old_seen;
  static void watch(uint32_t index, uint8_t value) {
    calls.push_back({index, value});
    old_seen = cyc_hw.ram[index];
  }
};

TEST_F(CycBusTest, StoreWatchSeesChangesBeforeTheyLand) {
  WatchLog::calls.clear();
  cyc_bus_store_watch_cb = WatchLog::watch;
  cyc_bus_store_watch[0x123] = 1;
  cyc_hw.ram[0x123] = 7;
  cyc_cpu_write_poll(0x0923, 7, 0);  // same value through a mirror: no call
  EXPECT_TRUE(WatchLog::calls.empty());
  cyc_cpu_write_poll(0x1123, 9, 0);
  ASSERT_EQ(WatchLog::calls.size(), 1u);
  EXPECT_EQ(WatchLog::calls[0], (std::pair<uint32_t, uint8_t>{0x123, 9}));
  EXPECT_EQ(WatchLog::old_seen, 7);
  EXPECT_EQ(cyc_hw.ram[0x123], 9);
}

TEST_F(CycBusTest, ReadPatchesReplaceProgramBytes) {
  prg[0x0100] = 0x11;  // $8100
  prg[0x0200] = 0x22;  // $8200
  prg[0x0300] = 0x33;  // $8300
  CycReadPatch patches[3] = {};
  patches[0].address = 0x8100;
  patches[0].replacement = 0xA1;
  patches[1].by_rom_offset = 1;
  patches[1].rom_offset = 0x0200;
  patches[1].compare = 0x22;
  patches[1].replacement = 0xA2;
  patches[2].by_rom_offset = 1;
  patches[2].rom_offset = 0x0300;
  patches[2].compare = 0x99;  // compare byte differs: no match
  patches[2].replacement = 0xA3;
  cyc_mod_set_read_patches(patches, 3);
  auto read = [](uint16_t a) {
    cyc_bus_begin_cycle(a, CYC_BUS_READ);
    uint8_t v = cyc_bus_read(a);
    cyc_bus_end_cycle(0);
    return v;
  };
  EXPECT_EQ(read(0x8100), 0xA1);
  EXPECT_EQ(read(0x8200), 0xA2);
  EXPECT_EQ(read(0x8300), 0x33);
  // Compiled program bytes: the compiled value unless the ROM changed at run
  // time, and read patches still apply.
  cyc_bus_begin_cycle(0x8400, CYC_BUS_READ);
  EXPECT_EQ(cyc_bus_read_program_byte(0x8400, 0x5C), 0x5C);
  cyc_bus_end_cycle(0);
  cyc_bus_begin_cycle(0x8200, CYC_BUS_READ);
  EXPECT_EQ(cyc_bus_read_program_byte(0x8200, 0x22), 0xA2);
  cyc_bus_end_cycle(0);
  cyc_exec_flags.prg_live = 1;
  cyc_bus_begin_cycle(0x8400, CYC_BUS_READ);
  EXPECT_EQ(cyc_bus_read_program_byte(0x8400, 0x5C), 0xEA);
  cyc_bus_end_cycle(0);
  EXPECT_EQ(cyc_hw.data_driven, 1);
}

TEST_F(CycBusTest, OpenBusProgramWindowsAndShortImages) {
  cyc_cart.prg_off[1] = CYC_PRG_OPEN_BUS;  // $9000-$9FFF
  cyc_cart.prg_off[2] = CYC_PRG_WRAM | 0x1000;
  cyc_cart.wram[0x1005] = 0x77;
  cyc_cart.prg_off[3] = 0x40000;  // beyond the image
  cyc_hw.data_bus = 0x5D;
  cyc_bus_begin_cycle(0x9000, CYC_BUS_READ);
  EXPECT_EQ(cyc_bus_read(0x9000), 0x5D);
  EXPECT_EQ(cyc_hw.data_driven, 0);
  cyc_bus_end_cycle(0);
  cyc_bus_begin_cycle(0xA005, CYC_BUS_READ);
  EXPECT_EQ(cyc_bus_read(0xA005), 0x77);
  EXPECT_EQ(cyc_hw.data_driven, 1);
  cyc_bus_end_cycle(0);
  cyc_bus_begin_cycle(0xB000, CYC_BUS_READ);
  EXPECT_EQ(cyc_bus_read(0xB000), 0x77);
  EXPECT_EQ(cyc_hw.data_driven, 0);
  cyc_bus_end_cycle(0);
  EXPECT_EQ(cyc_bus_prg_bank_at(0xA123), (CYC_PRG_WRAM | 0x1000) >> 12);
}

}  // namespace

namespace {

// DMC DMA halts the CPU on any read cycle on NTSC, only on opcode fetches on PAL.
class CycDmaHaltTest : public CycCpuTest {
 protected:
  void run_dmc_loop(bool pal) {
    cyc_region.pal = pal ? 1 : 0;
    cyc_region.phase = 0;
    cyc_apu_power_on();
    cyc_bus_power_on(0);
    poke(0x8000, {0xA9, 0x4F, 0x8D, 0x10, 0x40,    // DMC: loop, fastest rate
                  0xA9, 0x00, 0x8D, 0x12, 0x40,    // sample at $C000
                  0xA9, 0xFF, 0x8D, 0x13, 0x40,    // longest sample
                  0xA9, 0x10, 0x8D, 0x15, 0x40,    // start it
                  0xAD, 0x00, 0x03,                // $8014 LDA $0300
                  0xBD, 0x00, 0x03,                //       LDA $0300,X
                  0x4C, 0x14, 0x80});              //       JMP $8014
    record();
    for (int k = 0; k < 3000; k++) cyc_cpu_step();
  }
  int halts_on(bool fetch) {
    int n = 0;
    for (size_t k = 0; k < cycles.size(); k++)
      if (cycles[k].halted && cycles[k].fetch == fetch && (k == 0 || !cycles[k - 1].halted)) n++;
    return n;
  }
};

TEST_F(CycDmaHaltTest, NtscHaltsOnAnyReadPalOnlyOnFetches) {
  run_dmc_loop(false);
  EXPECT_GT(halts_on(false), 0) << "NTSC: DMC fetches halt data reads too";
  SetUp();
  run_dmc_loop(true);
  EXPECT_GT(halts_on(true), 0) << "PAL: DMC fetches happen";
  EXPECT_EQ(halts_on(false), 0) << "PAL: never on a cycle that is not an opcode fetch";
}

TEST_F(CycDmaHaltTest, OamDmaHaltsTheNextReadAndCopiesThePage) {
  for (int k = 0; k < 256; k++) cyc_hw.ram[0x200 + k] = static_cast<uint8_t>(k ^ 0x5A);
  poke(0x8000, {0xA9, 0x02, 0x8D, 0x14, 0x40, 0xEA});  // LDA #$02; STA $4014; NOP
  cyc_cpu_step();
  cyc_cpu_step();
  const uint64_t before = cyc_hw.cycles;
  cyc_cpu_step();  // the NOP waits for the whole transfer
  const uint64_t spent = cyc_hw.cycles - before;
  EXPECT_TRUE(spent == 2 + 513 || spent == 2 + 514) << spent;
  for (int k = 0; k < 256; k++) {
    const uint8_t mask = (k & 3) == 2 ? 0xE3 : 0xFF;  // attribute bytes keep no bits 2-4
    ASSERT_EQ(cyc_ppu.oam[k], static_cast<uint8_t>((k ^ 0x5A) & mask)) << k;
  }
}

}  // namespace

namespace {

struct ZapperCase {
  const char* name;
  uint8_t port;       // where the gun is attached
  uint16_t read;      // register read
  uint8_t trigger;
  bool light;
  uint8_t expect;     // with $40 on the open bus
};

const ZapperCase kZapperCases[] = {
    {"no light, trigger released", 2, 0x4017, 0, false, 0x48},
    {"light sensed, trigger held", 2, 0x4017, 1, true, 0x50},
    {"no light, trigger held", 1, 0x4016, 1, false, 0x58},
    {"the other port still reads its pad", 2, 0x4016, 1, false, 0x40},
};

TEST_F(CycBusTest, ZapperReplacesThePortBits) {
  for (const ZapperCase& tc : kZapperCases) {
    SCOPED_TRACE(tc.name);
    SetUp();
    cyc_zapper = CycZapper{};
    cyc_zapper.port = tc.port;
    cyc_zapper.trigger = tc.trigger;
    cyc_zapper.ppu_dots = 100;
    cyc_zapper.light_until = tc.light ? 200 : 50;
    cyc_hw.data_bus = 0x40;
    cyc_bus_begin_cycle(tc.read, CYC_BUS_READ);
    EXPECT_EQ(cyc_bus_read(tc.read), tc.expect);
    cyc_bus_end_cycle(0);
  }
  cyc_zapper = CycZapper{};
}

}  // namespace
