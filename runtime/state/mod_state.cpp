#include "runtime/state/mod_state.h"

#include "core/cpu.h"
#include "core/native_interval.h"

CycReadPatch* cyc_mod_patches;
static uint32_t patch_count;
CycReadHook cyc_read_hook;
CycReturnHook cyc_return_hook;
CycIsolatedCall cyc_isolated;
CycExecFlags cyc_exec_flags;
uint8_t cyc_hooks_armed;
uint8_t cyc_break_request;
int32_t cyc_last_hook_site = -1;

uint32_t cyc_mod_patch_count() { return patch_count; }
void cyc_mod_set_read_patches(CycReadPatch* list, uint32_t count) {
  cyc_mod_patches = count ? list : nullptr;
  patch_count = count ? (count > 64 ? 64 : count) : 0;
}
void cyc_mod_set_read_hook(CycReadHook hook) { cyc_read_hook = hook; }

static CycReturnHook return_callback;
uint8_t cyc_mod_isolate_scope_open;
uint8_t cyc_hook_bitmap[65536 / 8];
uint8_t cyc_native_enabled = 1;
uint32_t* cyc_rom_instr_counts;
uint32_t* cyc_ram_instr_counts;
uint8_t* cyc_ram_opcode_bits;

CycReturnHook cyc_mod_set_return_hook(CycReturnHook callback) {
  return_callback = callback;
  cyc_return_hook = callback ? cyc_mod_return_trampoline : nullptr;
  return cyc_mod_return_trampoline;
}

void cyc_mod_return_trampoline() {
  cyc_bus_flush_native_interval();
  if (!return_callback) return;
  if (cyc_mod_isolate_scope_open && !cyc_isolated.active) return;
  return_callback();
}

bool cyc_hook_is_armed(uint16_t pc) {
  if (!(cyc_hook_bitmap[pc >> 3] & (1u << (pc & 7)))) return false;
  if (static_cast<int32_t>(pc) == cyc_last_hook_site) return false;
  return !(cyc_cpu.nmi_pending || cyc_cpu.irq_pending || cyc_cpu.reset_pending);
}

// No hook sites are declared in this program: nothing to run or to report.
void cyc_hook_dispatch(uint16_t) {}
void cyc_hook_end_frame() {}
void cyc_mod_flush_call_stats() {}
