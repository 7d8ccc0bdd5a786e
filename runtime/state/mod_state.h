// Runtime state the console core reads: ROM read patches, read and return hooks,
// isolated-call counters, execution flags and hook-site state. All default to
// "nothing installed"; the mod interface and the driver change them.
#pragma once
#include <cstdint>

struct CycReadPatch {
  uint16_t address;      // CPU address (bit 15 set) when matched by address
  uint8_t replacement;
  uint8_t compare;
  uint8_t by_rom_offset; // 0 by CPU address, 1 by ROM offset
  uint8_t reserved[3];
  uint32_t rom_offset;
};
static_assert(sizeof(CycReadPatch) == 12, "read patch entry is 12 bytes");

using CycReadHook = uint8_t (*)(uint16_t pc, uint16_t index, uint8_t value);
using CycReturnHook = void (*)();

struct CycIsolatedCall {
  uint64_t device_stores;
  uint64_t cycle_budget;
  uint64_t cycles;
  uint8_t active;
};

struct CycExecFlags {
  uint8_t prg_live;    // PRG ROM changed at run time: compiled bytes are read live
  uint8_t native_off;  // no native code runs
  int32_t ram_init;    // 0 pattern, 1 zeros, 2 ones
};

extern CycReadPatch* cyc_mod_patches;  // null while empty
uint32_t cyc_mod_patch_count();
// Installs the read-patch list (null and 0 while empty); the mod interface owns the entries.
void cyc_mod_set_read_patches(CycReadPatch* list, uint32_t count);
extern CycReadHook cyc_read_hook;
extern CycReturnHook cyc_return_hook;
extern CycIsolatedCall cyc_isolated;
extern CycExecFlags cyc_exec_flags;
extern uint8_t cyc_hooks_armed;
extern uint8_t cyc_break_request;
extern int32_t cyc_last_hook_site;

void cyc_mod_set_read_hook(CycReadHook hook);
// Stores the mod's RTS callback; the return hook becomes the trampoline (null
// for a null callback). Returns the trampoline's address.
CycReturnHook cyc_mod_set_return_hook(CycReturnHook callback);
// Flushes the native interval, then calls the stored RTS callback unless it is
// null or an isolated scope is open while no isolated call runs.
void cyc_mod_return_trampoline();
extern uint8_t cyc_mod_isolate_scope_open;  // set by the mod interface's isolate begin/end

// Hook sites: one bit per CPU address, set by the hook-site registry.
extern uint8_t cyc_hook_bitmap[65536 / 8];
bool cyc_hook_is_armed(uint16_t pc);
void cyc_hook_dispatch(uint16_t pc);
void cyc_hook_end_frame();
void cyc_mod_flush_call_stats();

// Driver settings the execution step reads.
extern uint8_t cyc_native_enabled;         // cleared by --interp-only
extern uint32_t* cyc_rom_instr_counts;     // --miss-log: per ROM key, null otherwise
extern uint32_t* cyc_ram_instr_counts;     // --miss-log: per CPU address
extern uint8_t* cyc_ram_opcode_bits;       // --miss-log: 2,097,152 bytes
