// Native intervals: internal-RAM cycles batched without the bus bracket and
// applied in one flush, leaving the machine as the exact cycles would.
#include <gtest/gtest.h>

#include "core/fast/switch.h"
#include "cpu_fixture.h"

namespace {

class CycNativeIntervalTest : public CycCpuTest {
 protected:
  void SetUp() override {
    CycCpuTest::SetUp();
    cyc_bus_update_native_interval();
  }
  void TearDown() override {
    cyc_native_interval_power_on();
    CycCpuTest::TearDown();
  }
  // Grants a budget as a re-arm would, without asking the picture unit.
  void grant(int budget) {
    cyc_native_interval.budget = budget;
    cyc_native_interval.last.driven = cyc_hw.data_driven;
  }
};

void foreign_return_hook() {}

// Fast paths on, the picture unit on a quiet vertical-blank line (dot 100 of
// line 250), no frame IRQ able to rise inside a batch, the I flag as given.
void set_quiet_vblank(uint8_t i_flag) {
  cyc_fast_paths_off = 0;
  cyc_ppu = CycPpu{};
  cyc_ppu.scanline = 250;
  cyc_ppu.dot = 100;
  cyc_ppu.vset_latch1 = 1;
  ppu_io_idle = 1;
  cyc_apu.irq_inhibit = 1;
  cyc_cpu.i = i_flag;
}

struct EnableCase {
  const char* name;
  void (*setup)();
  uint8_t enabled;
};

const EnableCase kEnableCases[] = {
    {"NTSC NROM without mods", [] {}, 1},
    {"MMC3", [] { cyc_cart.board = 4; }, 1},
    {"tracing", [] { cyc_trace_on = 1; }, 0},
    {"PAL", [] { cyc_region.pal = 1; }, 0},
    {"extra scanlines", [] { cyc_extra.scanlines = 20; }, 0},
    {"board outside NROM/MMC1/MMC3/GxROM", [] { cyc_cart.board = 2; }, 0},
    {"PRG rewritten at run time", [] { cyc_exec_flags.prg_live = 1; }, 0},
    {"isolated call", [] { cyc_isolated.active = 1; }, 0},
    {"foreign return hook", [] { cyc_return_hook = foreign_return_hook; }, 0},
    {"the standard return trampoline", [] { cyc_mod_set_return_hook(foreign_return_hook); }, 1},
};

TEST_F(CycNativeIntervalTest, SwitchingOnDependsOnTheMachine) {
  for (const EnableCase& tc : kEnableCases) {
    SCOPED_TRACE(tc.name);
    CycCpuTest::SetUp();
    tc.setup();
    cyc_bus_update_native_interval();
    EXPECT_EQ(cyc_native_interval.enabled, tc.enabled);
    EXPECT_EQ(cyc_native_interval.ram, cyc_hw.ram);
    cyc_trace_on = 0;
    cyc_isolated = CycIsolatedCall{};
    cyc_mod_set_return_hook(nullptr);
  }
}

TEST_F(CycNativeIntervalTest, BatchedCyclesAreAppliedByTheNextExactCycle) {
  ASSERT_EQ(cyc_native_interval.enabled, 1);
  cyc_hw.ram[0x7FF] = 0x3C;
  const uint64_t start = cyc_hw.cycles;
  grant(10);
  cyc_cpu_write_poll(0x0801, 0x55, CYC_POLL | CYC_POLL_LAST);  // mirror of $0001
  EXPECT_EQ(cyc_cpu_read_poll(0x1FFF, CYC_POLL | CYC_POLL_LAST), 0x3C);
  EXPECT_EQ(cyc_hw.ram[1], 0x55);
  EXPECT_EQ(cyc_hw.cycles, start) << "batched cycles count only once flushed";
  EXPECT_EQ(cyc_machine_cycles(), start + 2);
  EXPECT_EQ(cyc_native_interval.budget, 8);
  // A device access is an exact cycle: its begin applies the batch first.
  cyc_cpu_read_poll(0x4018, 0);
  EXPECT_EQ(cyc_hw.cycles, start + 3);
  EXPECT_EQ(cyc_native_interval.spans, 1u);
  EXPECT_EQ(cyc_native_interval.cycles, 2u);
  EXPECT_EQ(cyc_native_interval.budget, 0) << "the rest of the budget is dropped";
  EXPECT_EQ(cyc_native_interval.batched, 0);
}

// ROM reads batch like internal RAM (they have no side effect on these
// boards); a window that is open bus or work RAM, and any address below
// $8000 outside RAM, takes the exact cycle.
TEST_F(CycNativeIntervalTest, RomReadsBatchOtherWindowsDoNot) {
  prg[0x1234] = 0xA5;
  grant(10);
  EXPECT_EQ(cyc_cpu_read_poll(0x9234, 0), 0xA5);
  uint8_t op = 0;
  ASSERT_TRUE(cyc_cpu_batched_read(0x9234, CYC_BUS_FETCH, &op));
  EXPECT_EQ(op, 0xA5);
  EXPECT_EQ(cyc_native_interval.batched, 2);
  EXPECT_EQ(cyc_native_interval.budget, 8);
  cyc_bus_flush_native_interval();
  EXPECT_EQ(cyc_hw.data_bus, 0xA5);
  EXPECT_EQ(cyc_hw.cpu_addr, 0x9234);
  EXPECT_EQ(cyc_bus_opcode_fetch, 1);
  const struct {
    const char* name;
    uint16_t address;
    uint32_t slot_flags;
  } refused[] = {
      {"open-bus window", 0x9000, CYC_PRG_OPEN_BUS},
      {"work-RAM window", 0x9000, CYC_PRG_WRAM},
      {"cartridge space below $8000", 0x6000, 0},
      {"picture-unit register", 0x2002, 0},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const uint32_t kept = cyc_cart.prg_off[1];
    cyc_cart.prg_off[1] |= r.slot_flags;
    grant(10);
    EXPECT_FALSE(cyc_cpu_batched_read(r.address, CYC_BUS_READ, &op));
    EXPECT_EQ(cyc_native_interval.batched, 0);
    EXPECT_EQ(cyc_native_interval.budget, 10);
    cyc_cart.prg_off[1] = kept;
  }
  cyc_native_interval.budget = 0;
}

TEST_F(CycNativeIntervalTest, FlushLeavesTheBusAsTheLastBatchedAccess) {
  // Only writes: data_driven keeps the value it had when the budget was granted.
  cyc_hw.data_driven = 0;
  grant(4);
  cyc_cpu_write_poll(0x0010, 0x99, 0);
  cyc_bus_flush_native_interval();
  EXPECT_EQ(cyc_hw.data_driven, 0);
  EXPECT_EQ(cyc_hw.data_bus, 0x99);
  EXPECT_EQ(cyc_hw.internal_bus, 0x99);
  EXPECT_EQ(cyc_hw.cpu_addr, 0x0010);
  EXPECT_EQ(cyc_hw.cpu_reading, 0);
  // A read in the batch leaves it driven.
  grant(4);
  cyc_cpu_write_poll(0x0010, 0x98, 0);
  cyc_cpu_read_poll(0x0011, 0);
  cyc_bus_flush_native_interval();
  EXPECT_EQ(cyc_hw.data_driven, 1);
  EXPECT_EQ(cyc_hw.cpu_reading, 1);
  EXPECT_EQ(cyc_hw.cpu_addr, 0x0011);
  EXPECT_EQ(cyc_native_interval.spans, 2u);
  // An empty flush only drops the budget.
  grant(4);
  cyc_bus_flush_native_interval();
  EXPECT_EQ(cyc_native_interval.spans, 2u);
  EXPECT_EQ(cyc_native_interval.budget, 0);
}

TEST_F(CycNativeIntervalTest, BatchedCyclesAdvanceThePictureUnitLikeExactOnes) {
  const int before = cyc_ppu.scanline * 341 + cyc_ppu.dot;
  grant(20);
  for (int k = 0; k < 20; k++) cyc_cpu_read_poll(static_cast<uint16_t>(k), 0);
  cyc_bus_end_native_interval();
  EXPECT_EQ(cyc_native_interval.enabled, 0);
  EXPECT_EQ(cyc_ppu.scanline * 341 + cyc_ppu.dot - before, 60);
}

struct WatchCount {
  static inline int calls;
  static void watch(uint32_t, uint8_t) { calls++; }
};

TEST_F(CycNativeIntervalTest, WatchedRamBytesTakeTheExactPath) {
  WatchCount::calls = 0;
  cyc_bus_store_watch_cb = WatchCount::watch;
  cyc_bus_store_watch[0x20] = 1;
  const uint64_t start = cyc_hw.cycles;
  grant(10);
  cyc_cpu_write_poll(0x0020, 0x01, 0);
  EXPECT_EQ(WatchCount::calls, 1);
  EXPECT_EQ(cyc_hw.cycles, start + 1);
  EXPECT_EQ(cyc_native_interval.batched, 0);
  cyc_bus_store_watch[0x20] = 0;
}

TEST_F(CycNativeIntervalTest, RearmRefusesWhileAnInterruptIsPending) {
  cyc_cpu.irq_pending = 1;
  EXPECT_FALSE(cyc_bus_rearm_native_interval());
  cyc_cpu.irq_pending = 0;
  cyc_cpu.nmi_edge = 1;
  EXPECT_EQ(cyc_bus_native_interval_budget(), 0);
  cyc_cpu.nmi_edge = 0;
  // Without a budget every RAM cycle is exact.
  const uint64_t start = cyc_hw.cycles;
  cyc_cpu.irq_pending = 1;
  cyc_cpu_read_poll(0x0005, 0);
  EXPECT_EQ(cyc_hw.cycles, start + 1);
  cyc_cpu.irq_pending = 0;
}

TEST_F(CycNativeIntervalTest, BudgetNeedsTheClockAtTheStartOfACycle) {
  cyc_bus_begin_cycle(0x0000, CYC_BUS_READ);
  EXPECT_EQ(cyc_bus_native_interval_budget(), 0) << "tick 0 inside an open cycle";
  cyc_bus_end_cycle(0);
  cyc_cpu.i = 0;
  cyc_hw.irq_line = 1;
  EXPECT_EQ(cyc_bus_native_interval_budget(), 0);
  cyc_hw.irq_line = 0;
  cyc_cart.board = 4;
  cyc_cart.irq_out = 1;
  EXPECT_EQ(cyc_bus_native_interval_budget(), 0);
  cyc_cart.irq_out = 0;
  cyc_cart.board = 0;
}

// A quiet vertical-blank line grants a budget; every machine condition that
// makes batching unsafe must still refuse it, whatever the picture unit says.
// The table runs with I clear, where a raised IRQ line is taken at the next poll.
struct RefusalCase {
  const char* name;
  void (*setup)();
};

const RefusalCase kRefusalCases[] = {
    {"inside an open cycle", [] { cyc_hw.tick = 0; }},
    {"PAL", [] { cyc_region.pal = 1; }},
    {"isolated call", [] { cyc_isolated.active = 1; }},
    {"tracing", [] { cyc_trace_on = 1; }},
    {"extra scanlines", [] { cyc_extra.scanlines = 20; }},
    {"board wants the M2 tick", [] { cyc_cart.m2_tick = 1; }},
    {"disk drive", [] { cyc_cart.is_fds = 1; }},
    {"board outside NROM/MMC1/MMC3/GxROM", [] { cyc_cart.board = 2; }},
    {"IRQ line held", [] { cyc_hw.irq_line = 1; }},
    {"MMC3 IRQ raised since the last sample", [] { cyc_cart.board = 4; cyc_cart.irq_out = 1; }},
    {"MMC1 4 KB CHR banks with different outer bits",
     [] { cyc_cart.board = 1; cyc_cart.ctrl = 0x10; cyc_cart.chr0 = 0x00; cyc_cart.chr1 = 0x04; }},
    {"NMI edge latched", [] { cyc_cpu.nmi_edge = 1; }},
    {"NMI output rose since the last sample", [] { cyc_ppu.nmi_enable = cyc_ppu.vblank = 1; }},
    {"frame interrupt raised, not yet on the line", [] { cyc_apu.frame_irq_out = 1; }},
    {"frame interrupt flag up with interrupts allowed", [] { cyc_apu.irq_inhibit = 0; cyc_apu.frame_irq = 1; }},
    {"DMC interrupt flag up", [] { cyc_apu.dmc_irq = 1; }},
    {"DMC fetch requested", [] { cyc_apu.dmc_bytes = 1; cyc_apu.dmc_dma = 1; }},
    {"$4015 read clearing the frame flag at the next put cycle", [] { cyc_apu.frame_irq_clear = 1; cyc_apu.irq_inhibit = 0; }},
};

TEST_F(CycNativeIntervalTest, EveryUnsafeMachineStateRefusesAGrantedBudget) {
  const uint8_t saved_off = cyc_fast_paths_off;
  auto quiet_vblank = [] { set_quiet_vblank(0); };
  auto restore = [] {
    cyc_trace_on = 0;
    cyc_cart.ctrl = cyc_cart.chr0 = cyc_cart.chr1 = 0;
  };
  quiet_vblank();
  ASSERT_EQ(cyc_bus_native_interval_budget(), (337 - 100) / 3) << "the quiet line grants a budget";
  for (const RefusalCase& tc : kRefusalCases) {
    SCOPED_TRACE(tc.name);
    CycCpuTest::SetUp();
    quiet_vblank();
    tc.setup();
    EXPECT_EQ(cyc_bus_native_interval_budget(), 0);
    restore();
  }
  // A playing sample or an interrupting frame counter only shortens the
  // budget: it ends before the DMC timer's next event or the frame interrupt.
  CycCpuTest::SetUp();
  quiet_vblank();
  cyc_apu.dmc_bytes = 1;
  cyc_apu.dmc_timer = 20;
  const int dmc_room = cyc_apu.put + 18;
  EXPECT_EQ(cyc_bus_native_interval_budget(), dmc_room);
  CycCpuTest::SetUp();
  quiet_vblank();
  cyc_apu.irq_inhibit = 0;
  cyc_apu.dmc_timer = 1;  // an odd timer never reaches its event
  cyc_apu.counter = 29828 - 30;
  EXPECT_EQ(cyc_bus_native_interval_budget(), 29);
  cyc_fast_paths_off = saved_off;
  cyc_ppu = CycPpu{};
  ppu_io_idle = 0;
}

// With I set a poll takes no IRQ whatever the line: a raised line or source
// grants the batch, as long as the sources hold still through it. The flush
// samples the line once, after the last cycle's tail, where the exact path
// sampled it in the middle of that cycle.
struct MaskedCase {
  const char* name;
  void (*setup)();
  bool granted;
};

const MaskedCase kMaskedCases[] = {
    {"IRQ line held", [] { cyc_hw.irq_line = 1; cyc_cart.board = 4; cyc_cart.irq_out = 1; }, true},
    {"MMC3 IRQ raised since the last sample", [] { cyc_cart.board = 4; cyc_cart.irq_out = 1; }, true},
    {"line held, every source acknowledged since", [] { cyc_hw.irq_line = 1; }, true},
    {"frame interrupt on the line",
     [] { cyc_apu.irq_inhibit = 0; cyc_apu.frame_irq = cyc_apu.frame_irq_out = 1; cyc_hw.irq_line = 1; }, true},
    {"DMC interrupt flag up", [] { cyc_apu.dmc_irq = 1; cyc_hw.irq_line = 1; }, true},
    {"frame interrupt flag up, passed on by the next sample",
     [] { cyc_apu.irq_inhibit = 0; cyc_apu.frame_irq = 1; }, false},
    {"$4015 read dropping the frame interrupt at the next put cycle",
     [] { cyc_apu.irq_inhibit = 0; cyc_apu.frame_irq = cyc_apu.frame_irq_out = cyc_apu.frame_irq_clear = 1; }, false},
    {"DMC fetch requested", [] { cyc_apu.dmc_irq = 1; cyc_apu.dmc_bytes = 1; cyc_apu.dmc_dma = 1; }, false},
    {"NMI edge latched", [] { cyc_hw.irq_line = 1; cyc_cpu.nmi_edge = 1; }, false},
};

class CycMaskedBatchTest : public CycNativeIntervalTest {
 protected:
  void SetUp() override {
    CycNativeIntervalTest::SetUp();
    saved_off = cyc_fast_paths_off;
  }
  void TearDown() override {
    cyc_fast_paths_off = saved_off;
    cyc_ppu = CycPpu{};
    ppu_io_idle = 0;
    cyc_cart.board = 0;
    CycNativeIntervalTest::TearDown();
  }
  // A quiet vertical-blank line with I set; `put` picks the audio unit's parity.
  void quiet_vblank(uint8_t put) {
    CycCpuTest::SetUp();
    cyc_bus_update_native_interval();
    set_quiet_vblank(1);
    cyc_apu.put = put;
  }
  uint8_t saved_off = 0;
};

TEST_F(CycMaskedBatchTest, UnderIARaisedLineGrantsWhileItsSourcesHoldStill) {
  for (const MaskedCase& tc : kMaskedCases) {
    SCOPED_TRACE(tc.name);
    quiet_vblank(1);
    tc.setup();
    if (tc.granted) {
      EXPECT_GT(cyc_bus_native_interval_budget(), 0);
    } else {
      EXPECT_EQ(cyc_bus_native_interval_budget(), 0);
    }
    cyc_cpu.i = 0;
    EXPECT_EQ(cyc_bus_native_interval_budget(), 0) << "with I clear the line must be low";
    cyc_cart.board = 0;
  }
}

// From each state (both audio parities), n internal-RAM reads with I set, a
// sync point, then CLI and one polling read: batched, or exact with the fast
// paths off. At the sync point and at the end the CPU, the clock record (the
// line at its last sample) and the audio unit must be the same, and after CLI
// the poll must see the raised line.
struct MachineRecords {
  CycCpu cpu;
  CycHw hw;
  CycApu apu;
  uint8_t irq_out;
  bool operator==(const MachineRecords& o) const {
    return std::memcmp(&cpu, &o.cpu, sizeof cpu) == 0 && std::memcmp(&hw, &o.hw, sizeof hw) == 0 &&
           std::memcmp(&apu, &o.apu, sizeof apu) == 0 && irq_out == o.irq_out;
  }
};

TEST_F(CycMaskedBatchTest, BatchesUnderIThenCliLeaveWhatTheExactCyclesLeave) {
  int granted = 0;
  for (const MaskedCase& tc : kMaskedCases) {
    for (uint8_t put = 0; put < 2; put++) {
      for (int n = 1; n <= 5; n++) {
        SCOPED_TRACE(std::string(tc.name) + ", put " + std::to_string(put) + ", " + std::to_string(n) + " cycles");
        MachineRecords out[2], sync[2];
        for (int exact = 0; exact < 2; exact++) {
          quiet_vblank(put);
          tc.setup();
          cyc_fast_paths_off = static_cast<uint8_t>(exact);
          const uint64_t before = cyc_native_interval.cycles;
          for (int k = 0; k < n; k++) cyc_cpu_read_poll(static_cast<uint16_t>(0x10 + k), k == n - 1 ? CYC_POLL : 0);
          if (!exact && cyc_native_interval.batched == n) granted++;
          cyc_bus_flush_native_interval();
          apu_sync();
          sync[exact] = MachineRecords{cyc_cpu, cyc_hw, cyc_apu, cyc_cart.irq_out};
          cyc_cpu_clear_i(cyc_cpu);
          cyc_cpu_read_poll(0x0040, CYC_POLL);
          cyc_bus_flush_native_interval();
          apu_sync();
          if (exact) {
            EXPECT_EQ(cyc_native_interval.cycles, before);
          }
          out[exact] = MachineRecords{cyc_cpu, cyc_hw, cyc_apu, cyc_cart.irq_out};
        }
        EXPECT_EQ(sync[0].hw.irq_line, sync[1].hw.irq_line) << "at the sync point";
        EXPECT_TRUE(sync[0] == sync[1]) << "at the sync point";
        EXPECT_EQ(out[0].cpu.irq_pending, out[1].cpu.irq_pending);
        EXPECT_EQ(out[0].hw.irq_line, out[1].hw.irq_line);
        EXPECT_EQ(out[0].apu.frame_irq_out, out[1].apu.frame_irq_out);
        EXPECT_TRUE(out[0] == out[1]);
        cyc_cart.board = 0;
      }
    }
  }
  EXPECT_GT(granted, 0);
}

}  // namespace
