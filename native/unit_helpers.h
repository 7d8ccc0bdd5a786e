// Bus routines of the generated native units. Every unit includes this header
// and gets its own file-local copies, so each call can be expanded in place.
// They are the native counterparts of the interpreter's read and write cycles,
// plus the two cycles only compiled code has: the opcode fetch and the
// program-byte read, both handed the byte the generator compiled in. Inside a
// native interval, internal-RAM cycles and compiled bytes take the batched
// path (no bus bracket, no poll, no trace); everything else is one exact bus
// cycle with the poll the flags ask for.
#pragma once
#include <cstdint>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/fast/native_interval.h"
#include "core/run_control.h"
#include "core/trace.h"
#include "native/program.h"
#include "core/hooks.h"

namespace {

// Claims one batched cycle; false sends the caller to the exact cycle.
[[gnu::always_inline]] inline bool cyc_native_batch_gate() {
  return cyc_native_interval.enabled && cyc_native_interval_claim();
}

[[gnu::always_inline]] inline uint8_t cyc_native_pack_status(uint8_t b) { return cyc_cpu_pack_status(cyc_cpu, b); }

// True when an interrupt is pending after the fetch; the caller then runs the
// interrupt sequence in place of the instruction.
[[gnu::always_inline]] inline bool cyc_native_fetch_opcode(uint16_t pc, uint8_t opcode) {
  if (cyc_native_batch_gate()) {
    cyc_native_interval.last = CycLastAccess{pc, opcode, 3, 1};
    return false;
  }
  CycCpu& c = cyc_cpu;
  cyc_bus_begin_cycle(pc, CYC_BUS_FETCH);
  if (cyc_trace_on) cyc_trace_instruction(pc, c.a, c.x, c.y, c.s, uint8_t(cyc_native_pack_status(0) & 0xCF));
  cyc_bus_read_program_byte(pc, opcode);
  cyc_bus_end_cycle(0);
  return c.nmi_pending || c.irq_pending || c.reset_pending;
}

[[gnu::always_inline]] inline uint8_t cyc_native_read_program_byte(uint16_t address, uint8_t compiled, uint8_t flags) {
  if (cyc_native_batch_gate()) {
    cyc_native_interval.last = CycLastAccess{address, compiled, 1, 1};
    return compiled;
  }
  cyc_bus_begin_cycle(address, CYC_BUS_READ);
  if (flags & 3) cyc_cpu_poll(flags);
  const uint8_t value = cyc_bus_read_program_byte(address, compiled);
  cyc_bus_end_cycle((flags >> 2) & 1);
  return value;
}

[[gnu::always_inline]] inline uint8_t cyc_native_read(uint16_t address, uint8_t flags) {
  if (address <= 0x1FFF && cyc_native_batch_gate()) {
    const uint8_t value = cyc_native_interval.ram[address & 0x7FF];
    cyc_native_interval.last = CycLastAccess{address, value, 1, 1};
    return value;
  }
  return cyc_bus_read_cycle(address, flags);
}

[[gnu::always_inline]] inline void cyc_native_write(uint16_t address, uint8_t value, uint8_t flags) {
  if (address <= 0x1FFF && !cyc_bus_store_watch[address & 0x7FF] && cyc_native_batch_gate()) {
    cyc_native_interval_store(address, value);
    return;
  }
  cyc_bus_write_cycle(address, value, flags);
}

// A tight loop's passes as one batch: at the taken branch back to the loop's
// start, takes as many whole passes of `cycles` each as the open grant holds
// (at most `room`) and returns how many. Every cycle of a pass is a batched one
// that reads a program byte or internal RAM, which nothing else writes while
// the batch is open, so each pass would leave what the first one left; the
// last access stays the branch's, as the pass just run left it. None once a
// stop is requested: the window returns at the next instruction start.
[[gnu::always_inline]] inline uint32_t cyc_native_loop_passes(uint32_t cycles, uint32_t room) {
  CycNativeInterval& ni = cyc_native_interval;
  if (!ni.enabled || cyc_run.stop || ni.budget < static_cast<int32_t>(cycles)) return 0;
  uint32_t passes = static_cast<uint32_t>(ni.budget) / cycles;
  if (passes > room) passes = room;
  const int32_t n = static_cast<int32_t>(passes * cycles);
  ni.budget -= n;
  ni.batched += n;
  return passes;
}

// Callers invoke it only while the read hook is set.
[[gnu::noinline]] inline uint8_t cyc_native_call_read_hook(uint16_t pc, uint16_t address, uint8_t value) {
  cyc_bus_flush_native_interval();
  return cyc_read_hook(pc, uint16_t(address & 0x7FF), value);
}

[[gnu::always_inline]] inline void cyc_native_adc(uint8_t m) {
  CycCpu& c = cyc_cpu;
  const unsigned r = unsigned(c.a) + m + c.c;
  c.c = r > 0xFF;
  c.z = (r & 0xFF) == 0;
  c.v = ((~(c.a ^ m) & (c.a ^ r)) >> 7) & 1;
  c.n = (r >> 7) & 1;
  c.a = uint8_t(r);
}

[[gnu::always_inline]] inline void cyc_native_sbc(uint8_t m) {
  CycCpu& c = cyc_cpu;
  const int r = int(c.a) - int(m) - (1 - c.c);
  c.c = r >= 0;
  c.z = (r & 0xFF) == 0;
  c.v = (((c.a ^ m) & (c.a ^ r)) >> 7) & 1;
  c.n = (r >> 7) & 1;
  c.a = uint8_t(r);
}

}  // namespace
