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

uint8_t cyc_mod_isolate_scope_open;
uint8_t cyc_hook_bitmap[65536 / 8];
uint8_t cyc_native_enabled = 1;
uint32_t* cyc_rom_instr_counts;
uint32_t* cyc_ram_instr_counts;
uint8_t* cyc_ram_opcode_bits;

// The return trampoline, hook sites and call statistics live with the mod
// interface and the hook-site module (mod.cpp, hook_sites.cpp).
