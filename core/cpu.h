// 6502 register file of the 2A03, interrupt latches and the interpreter entry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cart/cart.h"
#include "core/bus.h"
#include "core/fast/native_interval.h"

// Saved raw as the "CPU " section (20 bytes). Flags are one byte each, 0 or 1;
// the status byte P is assembled only when pushed, traced or reported.
struct CycCpu {
  uint16_t pc;
  uint8_t a, x, y, s;
  uint8_t c, z, i, d, v, n;
  uint8_t nmi_line;       // NMI input level at the last sample
  uint8_t nmi_edge;       // rising edge seen, not yet served
  uint8_t nmi_pending;    // NMI at the next instruction boundary
  uint8_t irq_pending;    // IRQ at the next instruction boundary
  uint8_t reset_pending;  // the next interrupt sequence is a reset
  uint8_t jammed;         // halted by a JAM opcode
  uint8_t reset_entry;    // the run loop must start with the reset entry
  uint8_t reserved;
};
static_assert(sizeof(CycCpu) == 20, "CPU section is 20 bytes");
static_assert(offsetof(CycCpu, a) == 2 && offsetof(CycCpu, c) == 6 && offsetof(CycCpu, nmi_line) == 12 &&
              offsetof(CycCpu, reset_entry) == 18, "CPU section layout");

extern CycCpu cyc_cpu;

// Poll flags of the read and write cycles.
enum : uint8_t {
  CYC_POLL = 1,       // latch NMI edge, recompute irq_pending
  CYC_POLL_RAISE = 2, // reads only: may raise but not cancel a pending IRQ
  CYC_POLL_LAST = 4,  // the instruction's last cycle (bus trace only)
};

void cyc_cpu_request_reset();
// The NMI sample of every CPU cycle: a rising level latches the edge. Inline
// because the bus and the picture unit's fast cycle call it on every cycle.
inline void cyc_cpu_nmi_input(uint8_t level) {
  if (level && !cyc_cpu.nmi_line) cyc_cpu.nmi_edge = 1;
  cyc_cpu.nmi_line = level;
}
// The one interrupt poll. Runs after the cycle's begin (its NMI and IRQ samples)
// and before its access. A raise-only poll cannot cancel an IRQ an earlier poll
// of the same instruction found (page-crossing branches).
inline void cyc_cpu_poll(uint8_t flags) {
  CycCpu& c = cyc_cpu;
  if (c.nmi_edge) c.nmi_pending = 1;
  if ((flags & CYC_POLL) || !c.irq_pending) c.irq_pending = (cyc_hw.irq_line && !c.i) ? 1 : 0;
}
void cyc_cpu_interrupt(int brk);
void cyc_cpu_reset_entry();
void cyc_cpu_jam();
void cyc_cpu_halted_cycle();
// Inside a native interval: takes a read of internal RAM or ROM (kind 1 read,
// 3 opcode fetch) as a batched cycle and returns true with its byte; false
// when the cycle must run on the bus. Batched cycles skip the poll: the
// interval's budget guarantees it would change nothing.
bool cyc_cpu_batched_read(uint16_t address, uint8_t kind, uint8_t* value);

// The byte a batched read would see: internal RAM, or a program window that
// maps ROM inside the image (no side effect, no open bus). False for every
// other address, which takes the exact cycle.
inline bool cyc_cpu_batchable_read(uint16_t address, uint8_t* value) {
  if (address <= 0x1FFF) {
    *value = cyc_native_interval.ram[address & 0x7FF];
    return true;
  }
  if (address < 0x8000) return false;
  const uint32_t slot = cyc_cart.prg_off[(address >> 12) & 7];
  const uint32_t offset = slot | (address & 0xFFFu);
  if ((slot & (CYC_PRG_OPEN_BUS | CYC_PRG_WRAM)) != 0 || offset >= cyc_cart.prg_size) return false;
  *value = cyc_cart.prg_data[offset];
  return true;
}

inline bool cyc_cpu_batched_read_inline(uint16_t address, uint8_t kind, uint8_t* value) {
  if (!cyc_native_interval.enabled || !cyc_cpu_batchable_read(address, value) || !cyc_native_interval_claim())
    return false;
  cyc_native_interval.last = CycLastAccess{address, *value, kind, 1};
  return true;
}

// The CPU's cycles: a batched cycle where the interval allows one, else the
// bus cycle (with its poll). Inline, as every interpreted cycle passes here.
inline uint8_t cyc_cpu_read_poll(uint16_t address, uint8_t flags) {
  uint8_t value;
  if (cyc_cpu_batched_read_inline(address, CYC_BUS_READ, &value)) return value;
  return cyc_bus_read_cycle(address, flags);
}
// The opcode fetch of an interpreted instruction: batched like a read, or the
// exact fetch cycle (which traces the instruction).
inline uint8_t cyc_cpu_fetch(uint16_t address) {
  uint8_t value;
  if (cyc_cpu_batched_read_inline(address, CYC_BUS_FETCH, &value)) return value;
  return cyc_bus_fetch_cycle(address);
}
inline void cyc_cpu_write_poll(uint16_t address, uint8_t value, uint8_t flags) {
  if (address <= 0x1FFF && !cyc_bus_store_watch[address & 0x7FF] && cyc_native_interval.enabled &&
      cyc_native_interval_claim()) {
    cyc_native_interval_store(address, value);
    return;
  }
  cyc_bus_write_cycle(address, value, flags);
}
uint8_t cyc_cpu_call_read_hook(uint16_t pc, uint16_t address, uint8_t value);

// The status byte P from the flags and back: bit 5 always set, bit 4 the B flag
// of a push (brk_bit), which a pull ignores as it ignores bit 5.
inline uint8_t cyc_cpu_pack_status(const CycCpu& c, int brk_bit) {
  return static_cast<uint8_t>(c.n << 7 | c.v << 6 | 0x20 | (brk_bit ? 0x10 : 0) | c.d << 3 | c.i << 2 | c.z << 1 |
                              c.c);
}
// Clearing I lets a raised IRQ line through at the following polls. A batch
// granted while I was set skips its polls without looking at the line, so it
// ends here: the next claim re-arms, and the budget sees I clear.
inline void cyc_cpu_clear_i(CycCpu& c) {
  c.i = 0;
  cyc_native_interval.budget = 0;
}
inline void cyc_cpu_unpack_status(CycCpu& c, uint8_t p) {
  c.n = (p >> 7) & 1;
  c.v = (p >> 6) & 1;
  c.d = (p >> 3) & 1;
  c.z = (p >> 1) & 1;
  c.c = p & 1;
  if (p & 0x04) c.i = 1;
  else cyc_cpu_clear_i(c);
}
inline uint8_t cyc_cpu_status(int brk_bit) { return cyc_cpu_pack_status(cyc_cpu, brk_bit); }

// Interprets one instruction (or the interrupt sequence in its place).
void cyc_cpu_step();
