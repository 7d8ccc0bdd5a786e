// Execution step and frame runner: for each instruction choose native code, a
// RAM view or the interpreter; run whole frames and do the frame-end work.
#pragma once
#include <cstdint>

// Statistics of the execution step; zero at process start. The three miss
// tables (cyc_rom_instr_counts, cyc_ram_instr_counts, cyc_ram_opcode_bits) are
// the driver's, allocated only by its miss log.
struct CycExecStats {
  uint64_t interp_io_cycles;        // interpreted instructions starting at $2000-$5FFF
  uint64_t interp_cart_ram_cycles;  // ... at $6000+ in a slot that does not map ROM
  uint64_t interp_ram_cycles;       // ... in CPU RAM $0000-$1FFF
  uint64_t interp_rom_cycles;       // ... in a ROM-mapped slot
  uint64_t native_cycles;           // CPU cycles run by native code and RAM views
  uint64_t view_cycles;             // CPU cycles run by RAM views (also in native_cycles)
  uint64_t ram_instr_total;         // interpreted RAM-resident instructions
};
extern CycExecStats cyc_exec_stats;

// Register snapshot for hash lines and replay records; p has bits 5 and 4 clear.
struct CycCpuStatus {
  uint16_t pc;
  uint8_t a, x, y, s;
  uint8_t p;
  uint8_t nmi_pending;
  uint8_t irq_pending;
};

enum CycRunUntilResult { CYC_RUN_REACHED = 0, CYC_RUN_STOPPED = 1, CYC_RUN_RETURNED = 2, CYC_RUN_JAMMED = 3 };

void cyc_exec_step();
// One instruction that leaves an interpreted batch open, as inside the frame
// runner; cyc_bus_flush_native_interval brings the machine in step.
void cyc_exec_step_keep_batch();
void cyc_exec_run_frame();
int cyc_exec_run_until(uint16_t target_pc, uint8_t target_s);
void cyc_cpu_get_status(CycCpuStatus* out);
void cyc_exec_reset();

// ROM location key: bank << 15 | (address & 0x7FFF), bank = 4 KB PRG bank mapped there.
uint32_t cyc_exec_rom_key(uint16_t address);
uint64_t cyc_exec_rom_key_space();
void cyc_exec_rom_key_split(uint32_t key, uint32_t* bank, uint16_t* address);
