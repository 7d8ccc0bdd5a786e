// What the driver and the window need of the machine beyond the owning
// modules' own calls, which they make directly (core/machine.h, exec.h,
// audio_out.h, zapper.h, event_ring.h, the save-state and cheat services):
// records copied or gathered from several modules, switches that are the
// core's variables, and the run's frame as save states carry it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The parsed image header fields the driver reads (a copy of the loader's).
struct CycDriverHeader {
  uint32_t prg_rom_size, chr_rom_size, prg_ram_size, prg_nvram_size, chr_ram_size, chr_nvram_size;
  uint16_t mapper;
  uint8_t submapper, nes2, four_screen, vertical, battery, trainer, timing, console_type;
  uint32_t prg_offset;
};

struct CycDriverCpuStatus {
  uint16_t pc;
  uint8_t a, x, y, s, p;
  uint8_t nmi_pending, irq_pending;
};

// Execution statistics read by the end-of-run report.
struct CycDriverExecStats {
  uint64_t native_cycles, view_cycles;
  uint64_t interp_rom_cycles, interp_ram_cycles, interp_cart_ram_cycles, interp_io_cycles;
  uint64_t interval_cycles, interval_spans;
  uint64_t sprite_spans, sprite_dots;
  uint64_t raster_tiles;
  uint64_t apu_spans, apu_cycles;
  uint64_t apu_catch_ups, apu_owed_cycles;  // the lazy audio unit's catch-ups and the cycles they ran
  uint64_t view_counters[7];  // entries, validated, rejected, invalidated, exits, (unused), RAM instructions
  uint64_t ram_instr_total;
};

// The image header, copied out of the loader's record.
bool driver_link_parse_header(const uint8_t* bytes, size_t size, CycDriverHeader* out);

// Switches and hooks that are the core's variables rather than calls.
void driver_link_set_native_enabled(bool on);
void driver_link_trace_enable();
void driver_link_trace_set_file(FILE* f);
void driver_link_set_mid_frame_callback(void (*callback)(), int32_t line);
void driver_link_set_miss_tables(uint32_t* rom_counts, uint32_t* ram_counts, uint8_t* opcode_bits);

// Status gathered into the driver's records.
int driver_link_zapper_port();
void driver_link_cpu_status(CycDriverCpuStatus* out);
// CPU cycles since power-on, an open batch of the fast paths included.
uint64_t driver_link_cycles();
void driver_link_exec_stats(CycDriverExecStats* out);
uint32_t driver_link_prg_bank_count();  // 4 KB banks of the loaded PRG ROM, 0 without one
// Forgets what an earlier run in this process left: captures, isolated-call counters.
void driver_link_reset_run_leftovers();

// Save states and cheats.
// Loads a state file; the frame its HOST section carries is known afterwards.
bool driver_link_state_load(const char* path, char* message, size_t size);
// Parses one cheat command and schedules it for the frame; false with the reason.
bool driver_link_cheat_schedule_text(int64_t frame, const char* command, char* message, size_t size);

// The host frame carried by a save state's "HOST" section (-1 when none).
void driver_link_set_host_frame(int64_t frame);
int64_t driver_link_host_frame();
int64_t driver_link_loaded_state_frame();
void driver_link_set_loaded_state_frame(int64_t frame);
// Installs the "HOST" save-state section that carries the run's frame.
void driver_link_install_host_section();
