// Instruction and bus traces and the trace hash.
#pragma once
#include <cstdint>

extern uint8_t cyc_trace_on;  // tracing switched on (hash lines or a trace file)

// One traced bus cycle as the observer sees it.
struct CycTraceCycle {
  uint32_t cycle;     // index of the cycle in the trace
  uint16_t address;   // latched access, 0 when none
  uint8_t value;
  uint8_t data_bus;
  uint8_t kind;       // 'R', 'W' or '-' (no access)
  uint8_t halted;     // the cycle belongs to a DMA
  uint8_t halt_kind;  // 0 DMA cycle, 1 the halted CPU's repeated read
  uint8_t last;       // last cycle of an instruction
};
using CycTraceObserver = void (*)(const CycTraceCycle* cycle, uint8_t data_bus);
extern CycTraceObserver cyc_trace_observer;  // called at every traced cycle end; null by default

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void cyc_trace_latch_access(uint16_t address, uint8_t value, bool write);
void cyc_trace_mark_halt(uint8_t kind);
void cyc_trace_end_cycle(uint8_t last, uint8_t data_bus);
