// What the console core consults of the code around it: ROM read patches, the
// read and return hooks, isolated-call counters, execution switches, hook sites
// and the miss-log counters. The core owns these records and only reads them;
// the runtime (mod interface, hook sites, driver) sets them. Everything starts
// as "nothing installed".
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

// ROM read patches: at most 64 contiguous entries; null and 0 while empty.
extern CycReadPatch* cyc_mod_patches;
extern uint32_t cyc_mod_patches_in_use;
inline uint32_t cyc_mod_patch_count() { return cyc_mod_patches_in_use; }

extern CycReadHook cyc_read_hook;
// Null, the runtime's return trampoline, or a mod's own callback; only the
// first two let native intervals batch.
extern CycReturnHook cyc_return_hook;
extern CycReturnHook cyc_return_trampoline;  // set by the runtime with the return hook
extern CycIsolatedCall cyc_isolated;
extern CycExecFlags cyc_exec_flags;

// Hook sites: one bit per CPU address. The execution step asks the runtime only
// while cyc_hooks_armed is set.
extern uint8_t cyc_hook_bitmap[65536 / 8];
extern uint8_t cyc_hooks_armed;
extern uint8_t cyc_break_request;
extern int32_t cyc_last_hook_site;

// Calls into the runtime; a null entry means nothing to do.
struct CycCoreCalls {
  bool (*hook_site_armed)(uint16_t pc);     // a hook site should run at pc now
  void (*hook_site_dispatch)(uint16_t pc);  // runs the site's plugins
  void (*hook_sites_end_frame)();           // per-frame hook-site records
  void (*mod_calls_end_frame)();            // per-frame isolated-call statistics
};
extern CycCoreCalls cyc_core_calls;

// Driver switches the execution step reads.
extern uint8_t cyc_native_enabled;         // cleared by --interp-only
extern uint32_t* cyc_rom_instr_counts;     // --miss-log: per ROM key, null otherwise
extern uint32_t* cyc_ram_instr_counts;     // --miss-log: per CPU address
extern uint8_t* cyc_ram_opcode_bits;       // --miss-log: 2,097,152 bytes
