// The driver's calls into the machine, the cartridge and the save-state
// services. Operations whose module has not been built yet answer as an empty
// machine would (no cartridge, nothing counted).
#include "runtime/driver_link.h"

#include <cstring>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/apu.h"
#include "core/audio_out.h"
#include "core/bus.h"
#include "core/event_ring.h"
#include "core/exec.h"
#include "core/machine.h"
#include "core/ram_views.h"
#include "core/run_control.h"
#include "core/hooks.h"
#include "core/trace.h"
#include "core/fast/native_interval.h"
#include "core/ppu.h"
#include "core/zapper.h"
#include "native/program.h"
#include "runtime/diagnostic_files.h"
#include "runtime/disk_control.h"
#include "runtime/state/cheats.h"
#include "runtime/state/state.h"

namespace {
int64_t g_host_frame = 0;
int64_t g_loaded_state_frame = -1;
}  // namespace

bool driver_link_parse_header(const uint8_t* bytes, size_t size, CycDriverHeader* out) {
  CycRomHeader h{};
  if (!cyc_media_parse_ines_header(bytes, size, &h)) return false;
  *out = CycDriverHeader{h.prg_rom_size, h.chr_rom_size, h.prg_ram_size, h.prg_nvram_size, h.chr_ram_size,
                         h.chr_nvram_size, h.mapper, h.submapper, h.nes2, h.four_screen, h.vertical, h.battery,
                         h.trainer, h.timing, h.console_type, h.prg_offset};
  return true;
}
bool driver_link_load_cartridge(const uint8_t* bytes, size_t size) { return cyc_cart_load_ines(bytes, size); }

bool driver_link_set_region(uint32_t region) { return cyc_machine_set_region(region); }
int driver_link_region() { return cyc_machine_region(); }
bool driver_link_set_extra_scanlines(uint32_t n) { return cyc_machine_set_extra_scanlines(n); }
void driver_link_set_output_stage(int stage) { cyc_audio_set_output_stage(stage); }
int driver_link_output_stage() { return cyc_audio_output_stage(); }
const char* driver_link_ppu_implementation_name() { return cyc_ppu_implementation_name(); }
const char* driver_link_backend_name() { return cyc_machine_backend_name(); }
const char* driver_link_console_name(int value) { return cyc_machine_console_name(value); }
void driver_link_power_on(uint32_t align) { cyc_machine_power_on(align); }
void driver_link_exec_reset() { cyc_exec_reset(); }
void driver_link_set_native_enabled(bool on) { cyc_native_enabled = on ? 1 : 0; }
bool driver_link_datach_set_barcode(const char* digits, uint32_t module_cycles) {
  return cyc_datach_set_barcode(digits, module_cycles);
}
uint32_t driver_link_hash_prg() { return cyc_machine_hash_prg(); }

void driver_link_run_frame() { cyc_exec_run_frame(); }
uint32_t driver_link_frame_counter() { return cyc_ring_frame(); }
void driver_link_pad_set(int port, uint8_t buttons) { cyc_pad_set(port, buttons); }
bool driver_link_zapper_set_port(int port) { return cyc_zapper_set_port(static_cast<uint32_t>(port)); }
int driver_link_zapper_port() {
  CycZapperStatus st{};
  cyc_zapper_status(&st);
  return st.port;
}
void driver_link_zapper_set(int32_t x, int32_t y, uint8_t trigger) {
  cyc_zapper_set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), trigger);
}
void driver_link_cpu_status(CycDriverCpuStatus* out) {
  CycCpuStatus st{};
  cyc_cpu_get_status(&st);
  *out = CycDriverCpuStatus{st.pc, st.a, st.x, st.y, st.s, st.p, st.nmi_pending, st.irq_pending};
}
uint64_t driver_link_cycles() { return cyc_machine_cycles(); }
uint64_t driver_link_hash_memory() { return cyc_machine_hash_memory(); }
uint64_t driver_link_hash_hw() { return cyc_machine_hash_hw(); }
void driver_link_trace_enable() { cyc_trace_on = 1; }
void driver_link_trace_set_file(FILE* f) { cyc_trace_file = f; }
uint64_t driver_link_trace_hash() { return cyc_trace_hash(); }
void driver_link_set_mid_frame_callback(void (*callback)(), int32_t line) {
  cyc_run.mid_frame_callback = callback;
  cyc_run.callback_line = callback ? line : -1;
}
double driver_link_frame_seconds() { return cyc_machine_frame_seconds(); }
void driver_link_dump_state(FILE* f) { cyc_machine_dump_state(f); }
void driver_link_dump_memory(FILE* f) { cyc_machine_dump_memory(f); }
const uint32_t* driver_link_render_argb() { return cyc_machine_render_argb(); }
const uint8_t* driver_link_cpu_ram() { return cyc_machine_view_cpu_ram(); }
bool driver_link_audio_enable(int rate) { return cyc_audio_enable(rate); }
int driver_link_audio_read(int16_t* buffer, int max_count) {
  return static_cast<int>(cyc_audio_read(buffer, static_cast<uint64_t>(max_count)));
}

const uint8_t* driver_link_view_palette() { return cyc_machine_view_palette(); }
const uint8_t* driver_link_view_oam() { return cyc_machine_view_oam(); }
const uint8_t* driver_link_view_ciram(uint64_t* size) { return cyc_machine_view_ciram(size); }
const uint8_t* driver_link_view_wram(uint64_t* size) { return cyc_machine_view_wram(size); }
const uint8_t* driver_link_view_chr_ram(uint64_t* size) { return cyc_machine_view_chr_ram(size); }
const uint16_t* driver_link_view_picture() { return cyc_machine_view_picture(); }

void driver_link_ring_arm_exit_dump() { cyc_ring_arm_exit_dump(); }
void driver_link_ring_dump(FILE* f, uint32_t first, uint32_t last) { cyc_ring_dump(f, first, last); }
uint64_t driver_link_ring_count() { return cyc_ring_count(); }
void driver_link_exec_stats(CycDriverExecStats* out) {
  *out = CycDriverExecStats{};
  out->native_cycles = cyc_exec_stats.native_cycles;
  out->view_cycles = cyc_exec_stats.view_cycles;
  out->interp_rom_cycles = cyc_exec_stats.interp_rom_cycles;
  out->interp_ram_cycles = cyc_exec_stats.interp_ram_cycles;
  out->interp_cart_ram_cycles = cyc_exec_stats.interp_cart_ram_cycles;
  out->interp_io_cycles = cyc_exec_stats.interp_io_cycles;
  out->ram_instr_total = cyc_exec_stats.ram_instr_total;
  if (const CycRamViewTotals* v = cyc_exec_views_totals()) {
    out->view_counters[0] = v->views_entered;
    out->view_counters[1] = v->views_validated;
    out->view_counters[2] = v->views_rejected;
    out->view_counters[3] = v->views_invalidated;
    out->view_counters[4] = v->view_exits;
  }
  out->sprite_spans = cyc_ppu_sprite_output_spans[0];
  out->sprite_dots = cyc_ppu_sprite_output_spans[1];
  out->raster_tiles = cyc_ppu_raster_output_tiles;
  out->apu_spans = cyc_apu_mix.event_spans;
  out->apu_cycles = cyc_apu_mix.event_span_cycles;
  out->apu_catch_ups = cyc_apu_lazy.syncs;
  out->apu_owed_cycles = cyc_apu_lazy.lag_cycles;
  out->interval_cycles = cyc_native_interval.cycles;
  out->interval_spans = cyc_native_interval.spans;
}
uint32_t driver_link_rom_key_space() { return static_cast<uint32_t>(cyc_exec_rom_key_space()); }
void driver_link_rom_key_split(uint32_t key, uint32_t* bank, uint16_t* address) {
  cyc_exec_rom_key_split(key, bank, address);
}
uint32_t driver_link_prg_bank_at(uint16_t address) { return cyc_bus_prg_bank_at(address); }
uint32_t driver_link_prg_bank_count() { return cyc_cart.prg_data ? cyc_cart.prg_banks : 0; }
void driver_link_set_miss_tables(uint32_t* rom_counts, uint32_t* ram_counts, uint8_t* opcode_bits) {
  cyc_rom_instr_counts = rom_counts;
  cyc_ram_instr_counts = ram_counts;
  cyc_ram_opcode_bits = opcode_bits;
}
void driver_link_enable_capture() { cyc_exec_enable_capture(); }
void driver_link_reset_run_leftovers() {
  cyc_exec_capture_reset();
  cyc_isolated = CycIsolatedCall{};
}
long driver_link_write_capture_log(const char* path, const char* program_name) {
  return static_cast<long>(cyc_write_capture_log(path, program_name));
}
void driver_link_write_view_list(FILE* f) { cyc_exec_write_view_list(f); }
uint32_t driver_link_views_usable() { return cyc_exec_views_usable(); }

bool driver_link_state_load(const char* path, char* message, size_t size) {
  g_loaded_state_frame = -1;
  return cyc_state_load_file(path, message, size);
}
bool driver_link_state_save(const char* path, char* message, size_t size) {
  return cyc_state_save_file(path, message, size);
}
void driver_link_cheat_run_frame(int64_t frame) { cyc_cheat_run_frame(frame); }
void driver_link_cheat_fast_forward(int64_t frame) { cyc_cheat_fast_forward(frame); }
bool driver_link_cheats_scheduled() { return cyc_cheat_active(); }
bool driver_link_cheat_schedule_text(int64_t frame, const char* command, char* message, size_t size) {
  CycCheat cheat{};
  if (!cyc_cheat_parse(command, &cheat, message, size)) return false;
  if (!cyc_cheat_schedule(frame, cheat)) {
    std::snprintf(message, size, "out of memory");
    return false;
  }
  return true;
}

uint32_t driver_link_battery_size(uint32_t region) { return cyc_cart_battery_size(region); }
bool driver_link_battery_export(uint32_t region, uint8_t* out, uint64_t size) {
  return cyc_cart_battery_export(region, out, size);
}
bool driver_link_battery_import(uint32_t region, const uint8_t* in, uint64_t size) {
  return cyc_cart_battery_import(region, in, size);
}

void driver_link_set_host_frame(int64_t frame) { g_host_frame = frame; }

int64_t driver_link_host_frame() { return g_host_frame; }
void driver_link_set_loaded_state_frame(int64_t frame) { g_loaded_state_frame = frame; }

namespace {

// The "HOST" section is the disk-action controller's payload.
size_t host_write(uint8_t* buffer, size_t capacity) { return cyc_disk_host_state_save(buffer, capacity); }
bool host_read(const uint8_t* data, size_t length, int apply) {
  return cyc_disk_host_state_load(data, length, apply) != 0;
}

const CycStateHostOps kHostOps = {host_write, host_read};

}  // namespace

void driver_link_install_host_section() { cyc_state_set_host_ops(&kHostOps); }
int64_t driver_link_loaded_state_frame() { return g_loaded_state_frame; }
