// Instruction and bus traces and the trace hash.
#pragma once
#include <cstdint>

extern uint8_t cyc_trace_on;  // tracing switched on (hash lines or a trace file)

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void cyc_trace_latch_access(uint16_t address, uint8_t value, bool write);
void cyc_trace_mark_halt(uint8_t kind);
void cyc_trace_end_cycle(uint8_t last, uint8_t data_bus);
