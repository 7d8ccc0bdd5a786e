/*
 * Defines the records the core consults; all start zero or null, except that the last hook site
 * starts at -1 and native code starts enabled.
 */
#include "core/hooks.h"

CycReadPatch* cyc_mod_patches;
uint32_t cyc_mod_patches_in_use;
CycReadHook cyc_read_hook;
CycReturnHook cyc_return_hook;
CycReturnHook cyc_return_trampoline;
CycIsolatedCall cyc_isolated;
CycExecFlags cyc_exec_flags;
uint8_t cyc_hook_bitmap[65536 / 8];
uint8_t cyc_hooks_armed;
uint8_t cyc_break_request;
int32_t cyc_last_hook_site = -1;
CycCoreCalls cyc_core_calls;
uint8_t cyc_native_enabled = 1;
uint32_t* cyc_rom_instr_counts;
uint32_t* cyc_ram_instr_counts;
uint8_t* cyc_ram_opcode_bits;
