#include "core/trace.h"

uint8_t cyc_trace_on;
CycTraceObserver cyc_trace_observer;

// Placeholder until the trace hash and lines land: keeps the latched access and
// hands each closed cycle to the observer.
static CycTraceCycle current;
static uint8_t latched;

void cyc_trace_instruction(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void cyc_trace_latch_access(uint16_t address, uint8_t value, bool write) {
  if (latched) return;
  latched = 1;
  current.address = address;
  current.value = value;
  current.kind = write ? 'W' : 'R';
}
void cyc_trace_mark_halt(uint8_t kind) {
  current.halted = 1;
  current.halt_kind = kind;
}
void cyc_trace_end_cycle(uint8_t last, uint8_t data_bus) {
  if (!latched) current.kind = '-';
  current.data_bus = data_bus;
  current.last = last;
  if (cyc_trace_observer) cyc_trace_observer(&current, data_bus);
  uint32_t next = current.cycle + 1;
  current = CycTraceCycle{};
  current.cycle = next;
  latched = 0;
}
