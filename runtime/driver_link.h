// What the driver needs of the machine, the cartridge and the save-state
// services, gathered in one place so that the driver reads like the run it
// performs. Each call goes straight to the owning module's operation.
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

// Cartridge.
bool driver_link_parse_header(const uint8_t* bytes, size_t size, CycDriverHeader* out);
bool driver_link_load_cartridge(const uint8_t* bytes, size_t size);

// Machine set-up.
bool driver_link_set_region(uint32_t region);
int driver_link_region();
bool driver_link_set_extra_scanlines(uint32_t n);
void driver_link_set_output_stage(int stage);
int driver_link_output_stage();
const char* driver_link_ppu_implementation_name();
const char* driver_link_backend_name();
const char* driver_link_console_name(int value);
void driver_link_power_on(uint32_t align);
void driver_link_exec_reset();
void driver_link_set_native_enabled(bool on);
bool driver_link_datach_set_barcode(const char* digits, uint32_t module_cycles);
uint32_t driver_link_hash_prg();

// Frames, input and outputs.
void driver_link_run_frame();
uint32_t driver_link_frame_counter();
void driver_link_pad_set(int port, uint8_t buttons);
bool driver_link_zapper_set_port(int port);
int driver_link_zapper_port();
void driver_link_zapper_set(int32_t x, int32_t y, uint8_t trigger);
void driver_link_cpu_status(CycDriverCpuStatus* out);
uint64_t driver_link_cycles();
uint64_t driver_link_hash_memory();
uint64_t driver_link_hash_hw();
void driver_link_trace_enable();
void driver_link_trace_set_file(FILE* f);
uint64_t driver_link_trace_hash();
void driver_link_set_mid_frame_callback(void (*callback)(), int32_t line);
double driver_link_frame_seconds();
void driver_link_dump_state(FILE* f);
void driver_link_dump_memory(FILE* f);
const uint32_t* driver_link_render_argb();
const uint8_t* driver_link_cpu_ram();
bool driver_link_audio_enable(int rate);
int driver_link_audio_read(int16_t* buffer, int max_count);

// Views of the machine's memories, for the frame log.
const uint8_t* driver_link_view_palette();
const uint8_t* driver_link_view_oam();
const uint8_t* driver_link_view_ciram(uint64_t* size);
const uint8_t* driver_link_view_wram(uint64_t* size);
const uint8_t* driver_link_view_chr_ram(uint64_t* size);
const uint16_t* driver_link_view_picture();

// Event ring and coverage.
void driver_link_ring_arm_exit_dump();  // BRASSLYRE_CYC_RING_DUMP
void driver_link_ring_dump(FILE* f, uint32_t first, uint32_t last);
uint64_t driver_link_ring_count();
void driver_link_exec_stats(CycDriverExecStats* out);
uint32_t driver_link_rom_key_space();
void driver_link_rom_key_split(uint32_t key, uint32_t* bank, uint16_t* address);
uint32_t driver_link_prg_bank_at(uint16_t address);
uint32_t driver_link_prg_bank_count();  // 4 KB banks of the loaded PRG ROM
void driver_link_set_miss_tables(uint32_t* rom_counts, uint32_t* ram_counts, uint8_t* opcode_bits);
void driver_link_enable_capture();
// Forgets what an earlier run in this process left: captures, isolated-call counters.
void driver_link_reset_run_leftovers();
long driver_link_write_capture_log(const char* path, const char* program_name);
void driver_link_write_view_list(FILE* f);
uint32_t driver_link_views_usable();

// Save states and cheats.
bool driver_link_state_load(const char* path, char* message, size_t size);
bool driver_link_state_save(const char* path, char* message, size_t size);
void driver_link_cheat_run_frame(int64_t frame);
void driver_link_cheat_fast_forward(int64_t frame);
bool driver_link_cheats_scheduled();
// Parses one cheat command and schedules it for the frame; false with the reason.
bool driver_link_cheat_schedule_text(int64_t frame, const char* command, char* message, size_t size);

// Battery data of a save region (0 cartridge, 1 Datach internal EEPROM).
uint32_t driver_link_battery_size(uint32_t region);
bool driver_link_battery_export(uint32_t region, uint8_t* out, uint64_t size);
bool driver_link_battery_import(uint32_t region, const uint8_t* in, uint64_t size);

// The host frame carried by a save state's "HOST" section (-1 when none).
void driver_link_set_host_frame(int64_t frame);
int64_t driver_link_host_frame();
int64_t driver_link_loaded_state_frame();
void driver_link_set_loaded_state_frame(int64_t frame);
// Installs the "HOST" save-state section that carries the run's frame.
void driver_link_install_host_section();
