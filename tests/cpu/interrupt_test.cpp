// Interrupt polling: which instruction boundary takes an IRQ or NMI, and NMI
// hijacking of BRK and IRQ sequences. The IRQ source is the cartridge's IRQ
// output (held level); the NMI source is the picture unit's NMI output, both
// changed at the end of a chosen cycle so the next cycle's sample sees them.
#include <gtest/gtest.h>

#include "cpu_fixture.h"

namespace {

constexpr uint16_t kIrqHandler = 0x9000;
constexpr uint16_t kNmiHandler = 0xA000;

class CycInterruptTest : public CycCpuTest {
 protected:
  void SetUp() override {
    CycCpuTest::SetUp();
    set_vector(0xFFFE, kIrqHandler);
    set_vector(0xFFFA, kNmiHandler);
  }
  // Runs instructions until pc reaches a handler; returns how many steps ran
  // before the sequence that entered it (0 = the first step was the sequence).
  int steps_before_handler(uint16_t handler, int limit = 8) {
    for (int k = 0; k < limit; k++) {
      cyc_cpu_step();
      if (cyc_cpu.pc == handler) return k;
    }
    return -1;
  }
};

struct PollCase {
  const char* name;
  std::vector<uint8_t> program;  // at $8000
  void (*setup)();
  int instructions_before_irq;   // instructions executed before the IRQ sequence
  uint16_t return_address;       // pushed by the IRQ sequence
  uint8_t pushed_p;              // P on the stack
};

const PollCase kPollCases[] = {
    // CLI is polled with the old I: the IRQ comes after the following NOP.
    {"CLI then NOP", {0x58, 0xEA, 0xEA}, [] { cyc_cpu.i = 1; }, 2, 0x8002, 0x20},
    // SEI is polled with the old I: the IRQ pending before SEI is still taken after it.
    {"SEI", {0x78, 0xEA}, [] { cyc_cpu.i = 0; }, 1, 0x8001, 0x24},
    // PLP applies I after its poll, like CLI.
    {"PLP clearing I", {0x28, 0xEA, 0xEA},
     [] {
       cyc_cpu.i = 1;
       cyc_cpu.s = 0xFC;
       cyc_hw.ram[0x1FD] = 0x00;
     },
     2, 0x8002, 0x20},
    // RTI applies the pulled flags before its last cycle: the IRQ follows at once.
    {"RTI clearing I", {0x40},
     [] {
       cyc_cpu.i = 1;
       cyc_cpu.s = 0xFA;
       cyc_hw.ram[0x1FB] = 0x00;
       cyc_hw.ram[0x1FC] = 0x00;
       cyc_hw.ram[0x1FD] = 0x81;
     },
     1, 0x8100, 0x20},
};

TEST_F(CycInterruptTest, IrqPollingLatencyOfFlagInstructions) {
  for (const PollCase& tc : kPollCases) {
    SCOPED_TRACE(tc.name);
    SetUp();
    uint16_t at = 0x8000;
    for (uint8_t b : tc.program) poke(at++, {b});
    poke(0x8100, {0xEA, 0xEA});
    tc.setup();
    cyc_cart.irq_out = 1;
    ASSERT_EQ(steps_before_handler(kIrqHandler), tc.instructions_before_irq);
    EXPECT_EQ(stacked_word(uint8_t(cyc_cpu.s + 2)), tc.return_address);
    EXPECT_EQ(cyc_hw.ram[0x100 | uint8_t(cyc_cpu.s + 1)], tc.pushed_p);
    EXPECT_EQ(cyc_cpu.i, 1);
  }
}

TEST_F(CycInterruptTest, InterruptReplacesTheFetchedOpcodeWithARereadOfItsAddress) {
  cyc_cpu.i = 0;
  poke(0x8000, {0xEA, 0xE8, 0xE8});
  cyc_cpu_step();  // NOP with the line low
  cyc_cart.irq_out = 1;
  cyc_cpu_step();  // INX: its last-cycle poll finds the IRQ
  EXPECT_EQ(cyc_cpu.irq_pending, 1);
  record();
  cyc_cpu_step();  // the second INX is fetched, dropped, and its address read again
  EXPECT_EQ(text(cycles), "R8002 R8002 W01FD=80 W01FC=02 W01FB=20 RFFFE RFFFF");
  EXPECT_EQ(cyc_cpu.x, 1);
  EXPECT_EQ(cyc_cpu.pc, kIrqHandler);
}

struct BranchCase {
  const char* name;
  uint16_t pc;
  uint8_t operand;
  int irq_rise_at, irq_fall_at;  // cycle index within the branch, -1 none
  uint8_t irq_pending_after;     // after the branch's own cycles
};

const BranchCase kBranchCases[] = {
    // A taken branch polls on its second cycle only: an IRQ first seen on the third waits.
    {"taken, same page, IRQ on cycle 3", 0x8000, 0x02, 1, -1, 0},
    {"taken, same page, IRQ on cycle 2", 0x8000, 0x02, 0, -1, 1},
    // Across a page it polls again on cycle 4, raise-only: a new IRQ is seen...
    {"taken, crossing, IRQ on cycle 4", 0x80F0, 0x20, 2, -1, 1},
    // ...and one found on cycle 2 stays pending even when the line drops.
    {"taken, crossing, IRQ gone by cycle 4", 0x80F0, 0x20, -1, 1, 1},
};

TEST_F(CycInterruptTest, BranchPollingCycles) {
  for (const BranchCase& tc : kBranchCases) {
    SCOPED_TRACE(tc.name);
    SetUp();
    cyc_cpu.i = 0;
    cyc_cpu.pc = tc.pc;
    poke(tc.pc, {0xD0, tc.operand});
    irq_rise_at = tc.irq_rise_at;
    irq_fall_at = tc.irq_fall_at;
    if (tc.irq_rise_at < 0) cyc_cart.irq_out = 1;
    // Let the line settle at its start level for the branch's first sample.
    step();
    EXPECT_EQ(cyc_cpu.irq_pending, tc.irq_pending_after);
  }
}

struct HijackCase {
  const char* name;
  bool brk;         // BRK instruction, else an IRQ sequence
  int nmi_rise_at;  // cycle index of the sequence's instruction (0 = fetch)
  uint16_t handler;
  uint8_t pushed_p;
  uint8_t nmi_edge_left;
};

const HijackCase kHijackCases[] = {
    // The NMI sampled by cycle 5 wins the vector; P keeps the B bit of BRK.
    {"NMI by cycle 5 hijacks BRK", true, 3, kNmiHandler, 0x34, 0},
    {"NMI on cycle 6 leaves BRK alone", true, 4, kIrqHandler, 0x34, 1},
    {"NMI by cycle 5 hijacks an IRQ", false, 3, kNmiHandler, 0x20, 0},
    {"NMI on cycle 6 waits for the IRQ handler's first instruction", false, 4, kIrqHandler, 0x20, 1},
};

TEST_F(CycInterruptTest, NmiHijacksBrkAndIrq) {
  for (const HijackCase& tc : kHijackCases) {
    SCOPED_TRACE(tc.name);
    SetUp();
    poke(0x8000, {uint8_t(tc.brk ? 0x00 : 0xEA), 0xEA});
    poke(kIrqHandler, {0xEA, 0xEA});
    if (!tc.brk) {
      cyc_cpu.i = 0;
      cyc_cpu.irq_pending = 1;  // found by the previous instruction's poll
      cyc_cart.irq_out = 1;
    }
    nmi_rise_at = tc.nmi_rise_at;
    step();
    EXPECT_EQ(cyc_cpu.pc, tc.handler);
    EXPECT_EQ(cyc_hw.ram[0x1FB], tc.pushed_p);
    EXPECT_EQ(cyc_cpu.nmi_edge, tc.nmi_edge_left);
    EXPECT_EQ(cyc_cpu.nmi_pending, 0);
    cyc_cart.irq_out = 0;
    if (tc.nmi_edge_left) {
      // The latched edge is served after one instruction of the handler.
      cyc_cpu_step();
      EXPECT_EQ(cyc_cpu.pc, kIrqHandler + 1);
      cyc_cpu_step();
      EXPECT_EQ(cyc_cpu.pc, kNmiHandler);
      EXPECT_EQ(stacked_word(uint8_t(cyc_cpu.s + 2)), kIrqHandler + 1);
    }
  }
}

TEST_F(CycInterruptTest, NmiDuringResetTakesTheNmiVectorAndClearsTheReset) {
  set_vector(0xFFFC, 0x8000);
  cyc_cpu_request_reset();
  record();
  nmi_rise_at = 3;
  cyc_cpu_reset_entry();
  EXPECT_EQ(cyc_cpu.pc, kNmiHandler);
  EXPECT_EQ(cyc_cpu.reset_pending, 0);
  EXPECT_EQ(cyc_cpu.nmi_edge, 0);
}

}  // namespace
