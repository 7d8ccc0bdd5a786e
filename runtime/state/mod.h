// Mod host interface: side-effect-free reads, RAM writes, register access,
// ROM read patches, CPU hooks and isolated calls that run one of the game's own
// 6502 routines and put the machine back afterwards (or keep only its RAM
// results). This program has no mod host: the cheat engine uses the reads and
// the RAM write; everything else serves a host that embeds the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/hooks.h"

struct CycCpuRegs {
  uint8_t a, x, y, s;
  uint8_t p;  // N V 1 B D I Z C; produced with bit 5 set and B clear
  uint16_t pc;
};

struct CycModCallStats {
  uint64_t scopes;
  uint64_t calls;
  uint64_t failures;
  uint64_t cycles;
};

uint8_t cyc_mod_peek(uint16_t address);
bool cyc_mod_peek_into(uint16_t address, uint8_t* out);
bool cyc_mod_write_ram(uint16_t address, uint8_t value);
void cyc_mod_get_cpu_regs(CycCpuRegs* out);
void cyc_mod_set_cpu_regs(const CycCpuRegs& regs);
void cyc_mod_get_call_stats(CycModCallStats* out);
void cyc_mod_flush_call_stats();

bool cyc_mod_isolate_begin();
void cyc_mod_isolate_end();
bool cyc_mod_call(uint16_t address, CycCpuRegs* regs);
bool cyc_mod_call_commit(uint16_t address, CycCpuRegs* regs);
bool cyc_mod_call_commit_hooked(uint16_t address, CycCpuRegs* regs);
void cyc_mod_set_scope_hooks(bool on);
bool cyc_mod_in_scope();
void cyc_mod_set_call_budget(uint64_t cycles);

// Installs the read-patch list the bus consults (null and 0 while empty).
void cyc_mod_set_read_patches(CycReadPatch* list, uint32_t count);
void cyc_mod_set_read_hook(CycReadHook hook);
// Stores the mod's RTS callback; the return hook becomes the trampoline (null
// for a null callback). Returns the trampoline's address.
CycReturnHook cyc_mod_set_return_hook(CycReturnHook callback);
// Flushes the native interval, then calls the stored RTS callback unless it is
// null or an isolated scope is open while no isolated call runs.
void cyc_mod_return_trampoline();

bool rom_patch_add(uint16_t address, uint8_t value);
bool rom_patch_add_at_offset(uint32_t rom_offset, uint8_t compare, uint8_t value);
bool rom_patch_remove(uint32_t rom_offset);
void rom_patch_clear();

uint8_t* cyc_mod_prg_rom(uint64_t* size);
bool cyc_mod_replace_rom(const uint8_t* image, uint64_t size);
bool cyc_mod_patch_rom(const uint8_t* image, uint64_t size);
// PRG then CHR in one buffer: refused on a size mismatch or a changed baked
// byte; otherwise the PRG (read live when it differs) and the CHR are replaced.
bool cyc_mod_replace_rom_image(const uint8_t* image, uint64_t size);
uint64_t cyc_mod_copy_rom(uint8_t* buffer, uint64_t capacity);
void cyc_mod_set_audio_mute(uint8_t mask);
bool cyc_mod_write_chr(uint16_t address, uint8_t value);
bool cyc_mod_write_nametable(uint32_t offset, const uint8_t* bytes, uint32_t length);

// Compiled code running inside an isolated scope. A run is one byte range the
// compiled routine was made from, with the bytes it expects there.
struct CycModRun {
  uint16_t address;
  const uint8_t* bytes;
  uint16_t length;
};
bool cyc_mod_view_may_run(const CycModRun* runs, uint32_t count, uint64_t cycles_needed);
uint8_t cyc_mod_native_read_cycle(uint32_t extra_cycles, uint16_t address, uint16_t pc);

// Test support: forgets the reported-failure list, the statistics and the budget.
void cyc_mod_reset_for_tests();
