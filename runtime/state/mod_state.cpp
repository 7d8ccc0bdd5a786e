#include "runtime/state/mod_state.h"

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
void cyc_mod_set_read_hook(CycReadHook hook) { cyc_read_hook = hook; }
void cyc_mod_return_trampoline() {}
