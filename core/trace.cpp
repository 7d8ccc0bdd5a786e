#include "core/trace.h"

uint8_t cyc_trace_on;

void cyc_trace_instruction(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void cyc_trace_latch_access(uint16_t, uint8_t, bool) {}
void cyc_trace_mark_halt(uint8_t) {}
void cyc_trace_end_cycle(uint8_t, uint8_t) {}
