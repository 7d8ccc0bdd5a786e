// Register file, interrupt sequence, reset entry, JAM and the CPU's read and
// write cycles with interrupt polling. Every cycle goes through the bus bracket
// or, inside a native interval, through the batched internal-RAM path.
#include "core/cpu.h"

#include "cart/cart.h"
#include "core/bus.h"
#include "core/fast/native_interval.h"
#include "core/run_control.h"
#include "core/hooks.h"

CycCpu cyc_cpu;

void cyc_cpu_request_reset() {
  cyc_cpu = CycCpu{};
  cyc_cpu.reset_pending = 1;
  cyc_cpu.reset_entry = 1;
}

bool cyc_cpu_batched_read(uint16_t address, uint8_t kind, uint8_t* value) {
  return cyc_cpu_batched_read_inline(address, kind, value);
}

uint8_t cyc_cpu_call_read_hook(uint16_t pc, uint16_t address, uint8_t value) {
  cyc_bus_flush_native_interval();
  return cyc_read_hook(pc, static_cast<uint16_t>(address & 0x7FF), value);
}

static inline void push_cycle(uint8_t value, uint8_t flags) {
  cyc_cpu_write_poll(static_cast<uint16_t>(0x100 | cyc_cpu.s), value, flags);
  cyc_cpu.s--;
}

// Cycles 2 to 7 of BRK, IRQ, NMI and reset. The vector is chosen after the
// pushes, so an NMI latched by cycle 5 hijacks a BRK or IRQ (the pushed P keeps
// the B bit of the sequence that began) and counts as served.
void cyc_cpu_interrupt(int brk) {
  CycCpu& c = cyc_cpu;
  uint16_t ret = brk ? static_cast<uint16_t>(c.pc + 2) : c.pc;
  cyc_cpu_read_poll(brk ? static_cast<uint16_t>(c.pc + 1) : c.pc, 0);
  if (c.reset_pending) {
    // Reset runs the stack cycles as reads: nothing is stored.
    cyc_cpu_read_poll(static_cast<uint16_t>(0x100 | c.s), 0);
    c.s--;
    cyc_cpu_read_poll(static_cast<uint16_t>(0x100 | c.s), 0);
    c.s--;
    cyc_cpu_read_poll(static_cast<uint16_t>(0x100 | c.s), CYC_POLL);
    c.s--;
  } else {
    push_cycle(static_cast<uint8_t>(ret >> 8), 0);
    push_cycle(static_cast<uint8_t>(ret), 0);
    push_cycle(cyc_cpu_status(brk), CYC_POLL);
  }
  uint16_t vector;
  if (c.nmi_pending) {
    c.nmi_edge = 0;
    vector = 0xFFFA;
  } else if (c.reset_pending) {
    vector = 0xFFFC;
  } else {
    vector = 0xFFFE;
  }
  uint8_t lo = cyc_cpu_read_poll(vector, 0);
  uint8_t hi = cyc_cpu_read_poll(static_cast<uint16_t>(vector + 1), CYC_POLL_LAST);
  c.reset_pending = 0;
  c.nmi_pending = 0;
  c.irq_pending = 0;
  c.pc = static_cast<uint16_t>(hi << 8 | lo);
  c.i = 1;
}

void cyc_cpu_reset_entry() {
  cyc_cpu.reset_entry = 0;
  cyc_bus_begin_cycle(0x0000, CYC_BUS_IDLE);  // stands for the opcode fetch
  cyc_bus_end_cycle(0);
  cyc_cpu_interrupt(0);
}

void cyc_cpu_jam() {
  cyc_cpu_read_poll(static_cast<uint16_t>(cyc_cpu.pc + 1), 0);
  cyc_cpu_read_poll(0xFFFF, 0);
  cyc_cpu_read_poll(0xFFFE, 0);
  cyc_cpu_read_poll(0xFFFE, CYC_POLL_LAST);
  cyc_cpu.jammed = 1;
}

void cyc_cpu_halted_cycle() { cyc_cpu_read_poll(0xFFFF, CYC_POLL_LAST); }
