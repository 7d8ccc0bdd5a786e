// The records, switches and run frame the driver and the window share; see
// driver_link.h for what goes to the owning modules directly.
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
#include "runtime/disk_save.h"
#include "runtime/disk_control.h"
#include "runtime/state/cheats.h"
#include "runtime/state/state.h"

namespace {
// Both frames live here as plain values that the driver and the window read through the calls
// below, not through the core.
int64_t g_host_frame = 0;
// -1 means no frame has been recorded for a loaded state; each call to driver_link_state_load sets
// it back to -1 before loading.
int64_t g_loaded_state_frame = -1;
}  // namespace

// On a header the loader rejects, out is left untouched. The copy below fills CycDriverHeader by
// position, so its fields must stay in the same order as that struct's declaration, or values land
// in the wrong fields without any error.
bool driver_link_parse_header(const uint8_t* bytes, size_t size, CycDriverHeader* out) {
  CycRomHeader h{};
  if (!cyc_media_parse_ines_header(bytes, size, &h)) return false;
  *out = CycDriverHeader{h.prg_rom_size, h.chr_rom_size, h.prg_ram_size, h.prg_nvram_size, h.chr_ram_size,
                         h.chr_nvram_size, h.mapper, h.submapper, h.nes2, h.four_screen, h.vertical, h.battery,
                         h.trainer, h.timing, h.console_type, h.prg_offset};
  return true;
}

// The core's switch is an int, so the bool becomes 0 or 1.
void driver_link_set_native_enabled(bool on) { cyc_native_enabled = on ? 1 : 0; }

int driver_link_zapper_port() {
  CycZapperStatus st{};
  cyc_zapper_status(&st);
  return st.port;
}
// Like the header copy, this fills the record by position and relies on the field order of
// CycDriverCpuStatus.
void driver_link_cpu_status(CycDriverCpuStatus* out) {
  CycCpuStatus st{};
  cyc_cpu_get_status(&st);
  *out = CycDriverCpuStatus{st.pc, st.a, st.x, st.y, st.s, st.p, st.nmi_pending, st.irq_pending};
}
uint64_t driver_link_cycles() { return cyc_machine_cycles(); }
void driver_link_trace_enable() { cyc_trace_on = 1; }
void driver_link_trace_set_file(FILE* f) { cyc_trace_file = f; }
// With a null callback the line is stored as -1, so the core never keeps a line without a
// callback.
void driver_link_set_mid_frame_callback(void (*callback)(), int32_t line) {
  cyc_run.mid_frame_callback = callback;
  cyc_run.callback_line = callback ? line : -1;
}

// The record is zeroed first, so any counter not copied below reads 0. That includes all of
// view_counters when there are no view totals.
void driver_link_exec_stats(CycDriverExecStats* out) {
  *out = CycDriverExecStats{};
  out->native_cycles = cyc_exec_stats.native_cycles;
  out->view_cycles = cyc_exec_stats.view_cycles;
  out->interp_rom_cycles = cyc_exec_stats.interp_rom_cycles;
  out->interp_ram_cycles = cyc_exec_stats.interp_ram_cycles;
  out->interp_cart_ram_cycles = cyc_exec_stats.interp_cart_ram_cycles;
  out->interp_io_cycles = cyc_exec_stats.interp_io_cycles;
  out->ram_instr_total = cyc_exec_stats.ram_instr_total;
  // Only the first five view counters come from the totals, at indices 0 to 4 in the header's
  // order.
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
// Returns 0 while no PRG data is loaded, whatever prg_banks still holds.
uint32_t driver_link_prg_bank_count() { return cyc_cart.prg_data ? cyc_cart.prg_banks : 0; }
void driver_link_set_miss_tables(uint32_t* rom_counts, uint32_t* ram_counts, uint8_t* opcode_bits) {
  cyc_rom_instr_counts = rom_counts;
  cyc_ram_instr_counts = ram_counts;
  cyc_ram_opcode_bits = opcode_bits;
}
void driver_link_reset_run_leftovers() {
  cyc_exec_capture_reset();
  cyc_isolated = CycIsolatedCall{};
}

// The loaded-state frame is cleared before loading, so a frame from an earlier load never carries
// over. Afterwards it holds only what this load set.
bool driver_link_state_load(const char* path, char* message, size_t size) {
  g_loaded_state_frame = -1;
  return cyc_state_load_file(path, message, size);
}
// A parse failure leaves the parser's own reason in message. A scheduling failure writes its own
// reason here.
bool driver_link_cheat_schedule_text(int64_t frame, const char* command, char* message, size_t size) {
  CycCheat cheat{};
  if (!cyc_cheat_parse(command, &cheat, message, size)) return false;
  if (!cyc_cheat_schedule(frame, cheat)) {
    std::snprintf(message, size, "out of memory");
    return false;
  }
  return true;
}

void driver_link_set_host_frame(int64_t frame) { g_host_frame = frame; }

int64_t driver_link_host_frame() { return g_host_frame; }
void driver_link_set_loaded_state_frame(int64_t frame) { g_loaded_state_frame = frame; }

namespace {

// The "HOST" section is the disk-action controller's payload.
size_t host_write(uint8_t* buffer, size_t capacity) { return cyc_disk_host_state_save(buffer, capacity); }
// The disk controller's nonzero result becomes true.
bool host_read(const uint8_t* data, size_t length, int apply) {
  return cyc_disk_host_state_load(data, length, apply) != 0;
}

// Every load, whichever route made it, tells the disk save what it did to the disk.
const CycStateHostOps kHostOps = {host_write, host_read, cyc_disk_save_state_loaded};

}  // namespace

// kHostOps has static storage, so the pointer handed to the state service stays valid for the
// whole run.
void driver_link_install_host_section() { cyc_state_set_host_ops(&kHostOps); }
int64_t driver_link_loaded_state_frame() { return g_loaded_state_frame; }
