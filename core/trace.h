// Instruction and bus traces and the running trace hash. The callers (the
// interpreter, the generated code, the bus and the DMA unit) test cyc_trace_on
// before calling, so tracing costs nothing while it is off.
#pragma once
#include <cstdint>
#include <cstdio>

// What an observer sees at every traced cycle end.
struct CycTraceCycle {
  uint32_t cycle;  // index of the bus cycle in the trace
  uint16_t address;
  uint8_t value;
  uint8_t data_bus;
  uint8_t kind;       // 'R', 'W' or '-'
  uint8_t halted;     // the cycle belongs to a DMA or the halted CPU
  uint8_t halt_kind;  // 0 DMA cycle, 1 halted CPU's repeated read
  uint8_t last;       // last cycle of an instruction
};
using CycTraceObserver = void (*)(const CycTraceCycle* cycle, uint8_t data_bus);

constexpr uint32_t CYC_TRAC_SIZE = 12;  // "TRAC" section: u64 hash, u32 cycle index

extern uint8_t cyc_trace_on;           // tracing switched on (hash lines or a trace file)
extern FILE* cyc_trace_file;           // text lines go here when set
extern CycTraceObserver cyc_trace_observer;

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void cyc_trace_latch_access(uint16_t address, uint8_t value, bool write);
void cyc_trace_mark_halt(uint8_t kind);
void cyc_trace_end_cycle(uint8_t last, uint8_t data_bus);

uint64_t cyc_trace_hash();
uint32_t cyc_trace_cycle();
// Power-on: hash and cycle index 0, nothing latched.
void cyc_trace_reset();
// "TRAC" section, 12 bytes little-endian: u64 trace hash, u32 cycle index.
void cyc_trace_state_save(uint8_t out[CYC_TRAC_SIZE]);
void cyc_trace_state_load(const uint8_t in[CYC_TRAC_SIZE]);

// Text dump of the machine's memories (the blocks of cyc_hash_memories).
void cyc_trace_dump_memory(FILE* f, uint64_t cycles, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_len,
                           const uint8_t* oam, const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_len,
                           const uint8_t* wram, uint64_t wram_len, const uint16_t* picture);
