/*
 * Lets mods read and write machine memory and CPU registers, run 6502 subroutines in isolated
 * scopes, patch ROM reads, and edit PRG, CHR and nametable bytes. cyc_mod_isolate_begin takes a
 * lean machine snapshot and silences interrupts, tracing and the event ring. cyc_mod_call runs one
 * subroutine under a cycle budget until its RTS reaches $5FFF, and cyc_mod_isolate_end rolls
 * everything back from the snapshot. The commit variants wrap that sequence and then replay the
 * call's RAM and work-RAM changes onto the restored machine, announcing each changed byte to
 * RAM-view watchers. Per-address call counts build up across a frame and are written to the event
 * ring at frame end. Edits that would alter ROM, CHR or nametables are refused while a scope is
 * open.
 */
#include "runtime/state/mod.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cart/board.h"
#include "cart/cart.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/event_ring.h"
#include "core/run_control.h"
#include "core/trace.h"
#include "runtime/state/hook_sites.h"
#include "runtime/state/machine_link.h"
#include "runtime/state/snapshot.h"

namespace {
// Per-address totals of isolated calls and the cycles they spent, kept until the next frame-end
// flush.
struct ModCallEntry {
  uint16_t address;
  uint32_t calls;
  uint32_t cycles;
};
}  // namespace

// Caps on the three tables. Once 64 call addresses are held, a new address counts only toward the
// overall totals. Failure messages are printed for at most 64 distinct addresses. The patch table
// holds 64 entries.
enum { MOD_STATS_MAX = 64, MOD_REPORTED_MAX = 64, MOD_PATCH_MAX = 64 };
static constexpr uint16_t mod_return_pc = 0x5FFF;  // the routine's final RTS lands here

static CycModCallStats mod_stats;
// Each address appears at most once, so repeated calls add to the existing entry.
static ModCallEntry mod_call_entries[MOD_STATS_MAX];
static int mod_call_entry_count;
// Addresses whose failure message has already been printed, so each address prints only once.
static uint16_t mod_reported[MOD_REPORTED_MAX];
static int mod_reported_count;

// mod_in_scope and mod_isolate_scope_open are set and cleared together by begin and end.
static bool mod_in_scope;
static bool mod_hooks_allowed;
// Reused across scopes and allocated again only when the CHR RAM size differs from the size
// recorded when it was allocated.
static CycSnapshot* mod_snapshot;
static uint64_t mod_snapshot_chr_ram_size;
static uint8_t mod_saved_trace_on;
// Cycle limit for each cyc_mod_call; 2,000,000 by default.
static uint64_t mod_call_budget = 2000000;
static bool mod_isolate_scope_open;
static CycReturnHook mod_return_callback;

// The first mod_patch_used entries are live. The read path sees the table itself through
// cyc_mod_set_read_patches, so an entry edited in place needs no new publish.
static CycReadPatch mod_patch_table[MOD_PATCH_MAX];
static uint32_t mod_patch_used;

// ---------------------------------------------------------------------------
// Reads, RAM writes, registers

bool cyc_mod_peek_into(uint16_t address, uint8_t* out) {
  // out may be null. When the address cannot be read, out receives 0.
  uint8_t v = 0;
  bool ok = state_link_peek(address, &v);
  if (out) *out = ok ? v : 0;
  return ok;
}

// An unreadable address returns 0, which looks the same as a stored 0.
uint8_t cyc_mod_peek(uint16_t address) {
  uint8_t v = 0;
  return cyc_mod_peek_into(address, &v) ? v : 0;
}

// A change to a byte that a compiled RAM view watches is announced first, as a
// CPU store would.
static void watch_store(uint32_t index, uint8_t old_value, uint8_t value) {
  // Unchanged bytes, indices past the watch table and unwatched bytes raise no announcement.
  if (old_value == value || index >= sizeof cyc_bus_store_watch || !cyc_bus_store_watch[index]) return;
  if (cyc_bus_store_watch_cb) cyc_bus_store_watch_cb(index, value);
}

// The byte of work RAM (or disk RAM) a write at $6000+ lands on, or null.
static uint8_t* wram_byte(uint16_t address, uint32_t* watch_index) {
  // On disk programs, $6000-$DFFF maps straight onto wram. For example, $6010 gives wram[$10] with
  // watch index $810.
  if (cyc_cart.is_fds || cyc_cart.board == CYC_BOARD_DISK) {
    if (address < 0x6000 || address > 0xDFFF) return nullptr;
    uint32_t i = address - 0x6000u;
    *watch_index = 0x800 + i;
    return &cyc_cart.wram[i];
  }
  if (address < 0x6000 || address > 0x7FFF) return nullptr;
  // Disabled work RAM, or a wram_size of zero or larger than the wram buffer, refuses the write.
  if (!cyc_cart.wram_enabled || cyc_cart.wram_size == 0 || cyc_cart.wram_size > sizeof cyc_cart.wram) return nullptr;
  // The bank base is added and the sum wraps by size. With base $2000 and size $8000, $6100 gives
  // index $2100 and watch index $2900. Indices of $8000 and above get an index that watch_store
  // drops.
  uint32_t i = static_cast<uint32_t>((uint64_t(cyc_cart.wram_base) + (address & 0x1FFF)) % cyc_cart.wram_size);
  *watch_index = i < 0x8000 ? 0x800 + i : 0xFFFFFFFFu;
  return &cyc_cart.wram[i];
}

bool cyc_mod_write_ram(uint16_t address, uint8_t value) {
  // The 2 KB of internal RAM is mirrored across $0000-$1FFF, so $0800 writes ram[0].
  if (address <= 0x1FFF) {
    uint8_t& b = cyc_hw.ram[address & 0x7FF];
    watch_store(address & 0x7FFu, b, value);
    b = value;
    return true;
  }
  uint32_t index = 0xFFFFFFFFu;
  uint8_t* b = wram_byte(address, &index);
  // Register and ROM addresses have no byte here and are refused.
  if (!b) return false;
  watch_store(index, *b, value);
  *b = value;
  return true;
}

static uint8_t pack_p() { return cyc_cpu_status(0); }
static void unpack_p(uint8_t p) { cyc_cpu_unpack_status(cyc_cpu, p); }

void cyc_mod_get_cpu_regs(CycCpuRegs* out) {
  if (!out) return;
  *out = CycCpuRegs{cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, pack_p(), cyc_cpu.pc};
}

// PC is not taken from r and keeps its current value.
void cyc_mod_set_cpu_regs(const CycCpuRegs& r) {
  cyc_cpu.a = r.a;
  cyc_cpu.x = r.x;
  cyc_cpu.y = r.y;
  cyc_cpu.s = r.s;
  unpack_p(r.p);
}

// ---------------------------------------------------------------------------
// Statistics

void cyc_mod_get_call_stats(CycModCallStats* out) {
  if (out) *out = mod_stats;
}

// One ring event is written for each address, and then the table is emptied for the next frame.
void cyc_mod_flush_call_stats() {
  for (int i = 0; i < mod_call_entry_count; i++)
    cyc_ring_record_detail(CYC_EV_MOD_CALL, mod_call_entries[i].address, mod_call_entries[i].calls,
                           mod_call_entries[i].cycles);
  mod_call_entry_count = 0;
}

static void count_call(uint16_t address, uint64_t cycles) {
  // Set on every call so the frame end flushes any entries gathered during this frame.
  cyc_core_calls.mod_calls_end_frame = cyc_mod_flush_call_stats;  // the frame end records the entries
  mod_stats.calls++;
  mod_stats.cycles += cycles;
  for (int i = 0; i < mod_call_entry_count; i++) {
    if (mod_call_entries[i].address == address) {
      mod_call_entries[i].calls++;
      // Per-entry cycles are held in 32 bits. The overall total in mod_stats is 64-bit.
      mod_call_entries[i].cycles += static_cast<uint32_t>(cycles);
      return;
    }
  }
  if (mod_call_entry_count < MOD_STATS_MAX)
    mod_call_entries[mod_call_entry_count++] = ModCallEntry{address, 1, static_cast<uint32_t>(cycles)};
}

// ---------------------------------------------------------------------------
// Isolated scopes and calls

bool cyc_mod_in_scope() { return mod_in_scope; }

// A budget of zero is stored as one cycle.
void cyc_mod_set_call_budget(uint64_t cycles) { mod_call_budget = cycles ? cycles : 1; }

void cyc_mod_set_scope_hooks(bool on) {
  // Outside a scope the request is ignored. Turning hooks off also isolates the hook sites.
  if (!mod_in_scope) return;
  mod_hooks_allowed = on;
  cyc_hook_set_isolated(!on);
}

bool cyc_mod_isolate_begin() {
  // Only one scope can be open at a time, because there is a single snapshot.
  if (mod_in_scope) {
    std::fprintf(stderr, "[cyc mod] isolated scopes do not nest\n");
    return false;
  }
  if (!mod_snapshot || mod_snapshot_chr_ram_size != cyc_cart.chr_ram_size) {
    cyc_snapshot_free(mod_snapshot);
    mod_snapshot = cyc_snapshot_alloc();
    if (!mod_snapshot) {
      std::fprintf(stderr, "[cyc mod] out of memory for the machine snapshot\n");
      return false;
    }
    mod_snapshot_chr_ram_size = cyc_cart.chr_ram_size;
  }
  // Everything the scope changes is undone from this capture in cyc_mod_isolate_end.
  cyc_snapshot_capture_lean(mod_snapshot);
  mod_stats.scopes++;
  mod_in_scope = true;
  mod_isolate_scope_open = 1;
  mod_hooks_allowed = false;
  cyc_isolated.active = 1;
  // A new scope has spent nothing yet: an earlier call's count would refuse
  // compiled views before the first call of this one.
  cyc_isolated.cycles = 0;
  // Interrupts, pending resets and stop or frame flags left over from the outer run are cleared,
  // so they cannot fire inside the called routines.
  cyc_cpu.nmi_edge = 0;
  cyc_cpu.nmi_pending = 0;
  cyc_cpu.irq_pending = 0;
  cyc_cpu.reset_pending = 0;
  cyc_hw.irq_line = 0;
  cyc_run.frame_done = 0;
  cyc_run.callback_due = 0;
  cyc_run.stop = 0;
  cyc_hook_set_isolated(true);
  // Tracing and ring recording are paused for the whole scope, and the trace flag is put back at
  // the end.
  mod_saved_trace_on = cyc_trace_on;
  cyc_trace_on = 0;
  state_link_set_ring_suppressed(true);
  return true;
}

void cyc_mod_isolate_end() {
  if (!mod_in_scope) return;
  // The active flag is cleared before the snapshot is restored.
  cyc_isolated.active = 0;
  cyc_snapshot_restore(mod_snapshot);
  cyc_trace_on = mod_saved_trace_on;
  state_link_set_ring_suppressed(false);
  cyc_hook_set_isolated(false);
  mod_in_scope = false;
  mod_isolate_scope_open = 0;
  mod_hooks_allowed = false;
}

// Result codes come from state_link_run_until: 1 is reported as budget, 2 as stack, and anything
// else as jam.
static const char* failure_word(int result) {
  switch (result) {
    case 1: return "budget";
    case 2: return "stack";
    default: return "jam";
  }
}

// Counts the failure and records one ring event by lifting the scope's suppression for that event
// alone. The cycle detail saturates at $FFFFFFFF. The stderr message appears only for the first
// failure at each address.
static void report_failure(uint16_t address, int result, uint64_t cycles) {
  mod_stats.failures++;
  uint32_t detail = cycles > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles);
  state_link_set_ring_suppressed(false);  // this one event is recorded inside the scope
  cyc_ring_record_detail(CYC_EV_MOD_FAIL, address, static_cast<uint32_t>(result), detail);
  state_link_set_ring_suppressed(true);
  for (int i = 0; i < mod_reported_count; i++)
    if (mod_reported[i] == address) return;
  if (mod_reported_count < MOD_REPORTED_MAX) mod_reported[mod_reported_count++] = address;
  std::fprintf(stderr, "[cyc mod] isolated call to $%04X did not return (%s after %llu cycles, pc $%04X)\n", address,
               failure_word(result), static_cast<unsigned long long>(cycles), cyc_cpu.pc);
}

// Only valid inside a scope. A, X, Y and P come from regs, or from the current CPU when regs is
// null. The stack pointer stays at the CPU's current value.
bool cyc_mod_call(uint16_t address, CycCpuRegs* regs) {
  if (!mod_in_scope) {
    std::fprintf(stderr, "[cyc mod] cyc_mod_call($%04X) outside cyc_mod_isolate_begin/end\n", address);
    return false;
  }
  CycCpuRegs in = regs ? *regs : CycCpuRegs{cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, pack_p(), cyc_cpu.pc};
  cyc_cpu.pc = address;
  cyc_run.stop = 0;
  cyc_cpu.a = in.a;
  cyc_cpu.x = in.x;
  cyc_cpu.y = in.y;
  unpack_p(in.p);
  cyc_cpu.jammed = 0;
  cyc_isolated.cycles = 0;
  cyc_isolated.cycle_budget = mod_call_budget;
  // Push the return address as a JSR would, so the final RTS lands on $5FFF.
  uint8_t entry_s = cyc_cpu.s;
  cyc_hw.ram[0x100 + entry_s] = static_cast<uint8_t>((mod_return_pc - 1) >> 8);
  // The uint8_t cast wraps the second slot, so S=0 writes $100 and then $1FF.
  cyc_hw.ram[0x100 + static_cast<uint8_t>(entry_s - 1)] = static_cast<uint8_t>((mod_return_pc - 1) & 0xFF);
  cyc_cpu.s = static_cast<uint8_t>(entry_s - 2);
  int result = state_link_run_until(mod_return_pc, entry_s);
  cyc_run.stop = 0;
  uint64_t cycles = cyc_isolated.cycles;
  // regs receives the registers left by the call, even when the call failed.
  if (regs) cyc_mod_get_cpu_regs(regs);
  count_call(address, cycles);
  if (result != 0) report_failure(address, result, cycles);
  return result == 0;
}

// Opens its own scope, runs the call, and refuses to commit when the call failed or stored to
// device registers. Because isolate_end restores the snapshot, the after-state is copied out
// first. Only bytes that differ from the snapshot are written back afterward.
static bool commit_call(uint16_t address, CycCpuRegs* regs, bool hooked, const char* name) {
  if (mod_in_scope) {
    std::fprintf(stderr, "[cyc mod] %s($%04X) inside an isolated scope\n", name, address);
    return false;
  }
  if (!cyc_mod_isolate_begin()) return false;
  cyc_mod_set_scope_hooks(hooked);
  cyc_isolated.device_stores = 0;
  CycCpuRegs r = regs ? *regs : CycCpuRegs{cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, pack_p(), cyc_cpu.pc};
  if (!cyc_mod_call(address, &r)) {
    cyc_mod_isolate_end();
    return false;
  }
  if (cyc_isolated.device_stores) {
    std::fprintf(stderr, "[cyc mod] committed call to $%04X stored to %llu device register(s); not committed\n",
                 address, static_cast<unsigned long long>(cyc_isolated.device_stores));
    cyc_mod_isolate_end();
    return false;
  }
  // Keep the RAM results: what the call left against what the snapshot holds.
  uint8_t ram_after[sizeof cyc_hw.ram];
  std::memcpy(ram_after, cyc_hw.ram, sizeof ram_after);
  uint64_t wram_length = 0;
  uint8_t* wram_before = cyc_snapshot_wram(mod_snapshot, &wram_length);
  uint8_t* wram_after = wram_length ? static_cast<uint8_t*>(std::malloc(wram_length)) : nullptr;
  if (wram_length && !wram_after) {
    cyc_mod_isolate_end();
    return false;
  }
  if (wram_length) std::memcpy(wram_after, cyc_cart.wram, wram_length);
  uint8_t ram_before[sizeof cyc_hw.ram];
  // The snapshot's RAM is what the restore puts back, so comparing against it finds exactly the
  // bytes the call changed.
  std::memcpy(ram_before, cyc_snapshot_cpu_ram(mod_snapshot), sizeof ram_before);
  uint8_t* wram_snapshot = wram_length ? static_cast<uint8_t*>(std::malloc(wram_length)) : nullptr;
  if (wram_length && !wram_snapshot) {
    std::free(wram_after);
    cyc_mod_isolate_end();
    return false;
  }
  if (wram_length) std::memcpy(wram_snapshot, wram_before, wram_length);
  cyc_mod_isolate_end();
  for (uint32_t i = 0; i < sizeof ram_after; i++) {
    if (ram_after[i] == ram_before[i]) continue;
    // Each changed byte is announced against its restored value before it is stored, as a CPU
    // store would be.
    watch_store(i, cyc_hw.ram[i], ram_after[i]);
    cyc_hw.ram[i] = ram_after[i];
  }
  for (uint64_t i = 0; i < wram_length; i++) {
    if (wram_after[i] == wram_snapshot[i]) continue;
    // Watch indices are raised only where wram_byte would produce one: below $8000, or on disk
    // programs.
    if (i < 0x8000 || cyc_cart.is_fds) watch_store(static_cast<uint32_t>(0x800 + i), cyc_cart.wram[i], wram_after[i]);
    cyc_cart.wram[i] = wram_after[i];
  }
  std::free(wram_after);
  std::free(wram_snapshot);
  // A, X, Y and P take the call's results. S and PC keep their restored values.
  cyc_cpu.a = r.a;
  cyc_cpu.x = r.x;
  cyc_cpu.y = r.y;
  unpack_p(r.p);
  if (regs) *regs = r;
  return true;
}

bool cyc_mod_call_commit(uint16_t address, CycCpuRegs* regs) {
  return commit_call(address, regs, false, "cyc_mod_call_commit");
}

bool cyc_mod_call_commit_hooked(uint16_t address, CycCpuRegs* regs) {
  // The same commit path with hooks allowed inside the call. Its messages use the same function
  // name as the unhooked variant.
  return commit_call(address, regs, true, "cyc_mod_call_commit");
}

// ---------------------------------------------------------------------------
// Return hook

void cyc_mod_set_read_hook(CycReadHook hook) { cyc_read_hook = hook; }

// The trampoline is installed as the return hook only while a callback is set. It is returned
// either way.
CycReturnHook cyc_mod_set_return_hook(CycReturnHook callback) {
  mod_return_callback = callback;
  cyc_return_trampoline = cyc_mod_return_trampoline;
  cyc_return_hook = callback ? cyc_mod_return_trampoline : nullptr;
  return cyc_mod_return_trampoline;
}

// Inside an isolated scope the mod's callback runs only while hooks are allowed
// and a call is running (the scope's own bookkeeping never triggers it).
void cyc_mod_return_trampoline() {
  // Batched cycles are applied on every pass, even when no mod callback is set.
  state_link_flush_native_interval();
  if (!mod_return_callback) return;
  // Outside a scope the callback always runs.
  if (mod_isolate_scope_open && (!mod_hooks_allowed || !cyc_isolated.active)) return;
  mod_return_callback();
}

// ---------------------------------------------------------------------------
// ROM read patches

void cyc_mod_set_read_patches(CycReadPatch* list, uint32_t count) {
  // A count of zero clears the patches, and counts above 64 are clamped to 64.
  cyc_mod_patches = count ? list : nullptr;
  cyc_mod_patches_in_use = count > uint32_t(MOD_PATCH_MAX) ? uint32_t(MOD_PATCH_MAX) : count;
}

static void publish_patches() { cyc_mod_set_read_patches(mod_patch_table, mod_patch_used); }

bool rom_patch_add(uint16_t address, uint8_t value) {
  // Only addresses from $8000 up can be patched. An existing entry for the same address just gets
  // the new value.
  if (address < 0x8000) return false;
  for (uint32_t i = 0; i < mod_patch_used; i++) {
    if (!mod_patch_table[i].by_rom_offset && mod_patch_table[i].address == address) {
      mod_patch_table[i].replacement = value;
      return true;
    }
  }
  if (mod_patch_used >= MOD_PATCH_MAX) return false;
  mod_patch_table[mod_patch_used++] = CycReadPatch{address, value, 0, 0, {0, 0, 0}, 0};
  publish_patches();
  return true;
}

bool rom_patch_add_at_offset(uint32_t rom_offset, uint8_t compare, uint8_t value) {
  // When PRG is loaded, the offset must lie inside it and its byte must equal compare. Without
  // loaded PRG the patch is accepted unchecked.
  if (cyc_cart.prg_data && cyc_cart.prg_size) {
    if (rom_offset >= cyc_cart.prg_size || cyc_cart.prg_data[rom_offset] != compare) return false;
  }
  for (uint32_t i = 0; i < mod_patch_used; i++) {
    if (mod_patch_table[i].by_rom_offset && mod_patch_table[i].rom_offset == rom_offset) {
      mod_patch_table[i].compare = compare;
      mod_patch_table[i].replacement = value;
      return true;
    }
  }
  if (mod_patch_used >= MOD_PATCH_MAX) return false;
  mod_patch_table[mod_patch_used++] = CycReadPatch{0, value, compare, 1, {0, 0, 0}, rom_offset};
  publish_patches();
  return true;
}

bool rom_patch_remove(uint32_t rom_offset) {
  for (uint32_t i = 0; i < mod_patch_used; i++) {
    if (mod_patch_table[i].by_rom_offset && mod_patch_table[i].rom_offset == rom_offset) {
      // Later entries slide down one place, which keeps their order. Removing the last entry moves
      // nothing.
      std::memmove(&mod_patch_table[i], &mod_patch_table[i + 1], (mod_patch_used - i - 1) * sizeof(CycReadPatch));
      mod_patch_used--;
      publish_patches();
      return true;
    }
  }
  return false;
}

void rom_patch_clear() {
  mod_patch_used = 0;
  publish_patches();
}

// ---------------------------------------------------------------------------
// ROM, CHR and nametable edits

static bool cart_program() { return cyc_cart.prg_data && cyc_cart.prg_size && !cyc_cart.is_fds && cyc_cart.board != CYC_BOARD_DISK; }

// CHR RAM counts as zero, so ROM images carry only CHR ROM after PRG.
static uint64_t chr_rom_size() { return cyc_cart.chr_is_ram ? 0 : cyc_cart.chr_size; }

uint8_t* cyc_mod_prg_rom(uint64_t* size) {
  if (mod_in_scope || !cart_program()) return nullptr;
  // The caller may change these bytes through the returned pointer, so compiled code is switched
  // off first.
  cyc_exec_flags.native_off = 1;  // compiled code may no longer match the bytes
  if (size) *size = cyc_cart.prg_size;
  return cyc_cart.prg_data;
}

// The image is PRG followed by CHR ROM and must match their sizes exactly; for example, 32768 +
// 8192 = 40960 bytes. With keep_native set, the image is refused if any changed PRG byte is baked
// into compiled code, and otherwise PRG is marked live. Without it, compiled code is switched off.
// CHR is copied even when PRG is unchanged.
static bool replace_rom(const uint8_t* image, uint64_t size, bool keep_native) {
  if (mod_in_scope || !cart_program() || !image) return false;
  uint64_t chr = chr_rom_size();
  if (size != cyc_cart.prg_size + chr) return false;
  if (chr && !cyc_cart.chr_data) return false;
  bool differs = std::memcmp(cyc_cart.prg_data, image, cyc_cart.prg_size) != 0;
  if (differs && keep_native) {
    for (uint64_t i = 0; i < cyc_cart.prg_size; i++)
      if (cyc_cart.prg_data[i] != image[i] && state_link_is_baked_byte(static_cast<uint32_t>(i))) return false;
  }
  if (differs) {
    std::memcpy(cyc_cart.prg_data, image, cyc_cart.prg_size);
    if (keep_native) cyc_exec_flags.prg_live = 1;
    else cyc_exec_flags.native_off = 1;
  }
  if (chr) std::memcpy(cyc_cart.chr_data, image + cyc_cart.prg_size, chr);
  state_link_ppu_reset_fast_path();
  return true;
}

bool cyc_mod_replace_rom(const uint8_t* image, uint64_t size) { return replace_rom(image, size, false); }
bool cyc_mod_patch_rom(const uint8_t* image, uint64_t size) { return replace_rom(image, size, true); }
// The character windows are plain offsets into the CHR buffer, so the copied
// CHR is what the picture unit fetches next; replace_rom also drops the picture
// unit's fast-path state that was worked out from the old bytes.
bool cyc_mod_replace_rom_image(const uint8_t* image, uint64_t size) { return replace_rom(image, size, true); }

// Always returns the size needed and copies only when capacity is enough. A null buffer therefore
// asks just for the size.
uint64_t cyc_mod_copy_rom(uint8_t* buffer, uint64_t capacity) {
  if (!cart_program()) return 0;
  uint64_t chr = chr_rom_size();
  uint64_t need = cyc_cart.prg_size + chr;
  if (buffer && capacity >= need) {
    std::memcpy(buffer, cyc_cart.prg_data, cyc_cart.prg_size);
    if (chr && cyc_cart.chr_data) std::memcpy(buffer + cyc_cart.prg_size, cyc_cart.chr_data, chr);
  }
  return need;
}

void cyc_mod_set_audio_mute(uint8_t mask) { state_link_apu_set_mute(mask); }

bool cyc_mod_write_chr(uint16_t address, uint8_t value) {
  if (mod_in_scope || address > 0x1FFF || !cyc_cart.chr_data) return false;
  uint64_t offset = 0;
  // The write goes through the current bank mapping. Windows that are not writable, or that map to
  // nametable RAM, refuse it.
  if (!state_link_chr_offset(address, &offset)) return false;
  cyc_cart.chr_data[offset] = value;
  state_link_ppu_reset_fast_path();
  return true;
}

bool cyc_mod_write_nametable(uint32_t offset, const uint8_t* bytes, uint32_t length) {
  if (mod_in_scope || !bytes) return false;
  uint32_t size = 0;
  uint8_t* ciram = state_link_ciram(&size);
  // The bounds are checked without overflow. With 2048 bytes, offset 2000 takes up to 48 bytes,
  // and 49 is refused.
  if (!ciram || offset > size || length > size - offset) return false;
  std::memcpy(ciram + offset, bytes, length);
  state_link_ppu_reset_fast_path();
  return true;
}

// ---------------------------------------------------------------------------
// Compiled code inside a scope

// The RAM byte a compiled routine's run covers, or null where runs may not lie.
static const uint8_t* run_byte(uint32_t address) {
  // Only $0000-$07FF counts, not its mirrors. Work RAM counts only while MMC1's fixed work-RAM
  // mapping is in effect.
  if (address < 0x800) return &cyc_hw.ram[address];
  if (address >= 0x6000 && address <= 0x7FFF && cyc_board_mmc1_fixed_wram_now() && cyc_cart.wram_size)
    return &cyc_cart.wram[(uint64_t(cyc_cart.wram_base) + (address & 0x1FFF)) % cyc_cart.wram_size];
  return nullptr;
}

// A compiled view may run only in a scope with hooks allowed and no trace, read hook, return hook
// or patch active. There must be no pending interrupt or jam, and the budget must have room. Every
// byte of every run must match memory, and no armed hook site may lie inside a run except at the
// current PC.
bool cyc_mod_view_may_run(const CycModRun* runs, uint32_t count, uint64_t cycles_needed) {
  if (!mod_in_scope || !cyc_isolated.active || !mod_hooks_allowed) return false;
  if (cyc_trace_on || cyc_read_hook || cyc_return_hook || cyc_mod_patch_count()) return false;
  if (cyc_cpu.nmi_pending || cyc_cpu.irq_pending || cyc_cpu.reset_pending || cyc_hw.irq_line || cyc_cpu.jammed)
    return false;
  // With 1,999,990 of a 2,000,000 budget spent, a view needing 20 cycles is refused.
  if (cyc_isolated.cycles + cycles_needed > cyc_isolated.cycle_budget) return false;
  for (uint32_t r = 0; r < count; r++) {
    if (!runs || !runs[r].bytes) return false;
    for (uint32_t i = 0; i < runs[r].length; i++) {
      uint32_t address = uint32_t(runs[r].address) + i;
      const uint8_t* b = run_byte(address);
      if (!b || *b != runs[r].bytes[i]) return false;
      // address may run past $FFFF when a run ends near the top of memory, so the bitmap is
      // consulted only up to $FFFF.
      if (address != cyc_cpu.pc && address <= 0xFFFF && cyc_hooks_armed &&
          (cyc_hook_bitmap[address >> 3] & (1u << (address & 7))))
        return false;
    }
  }
  return true;
}

uint8_t cyc_mod_native_read_cycle(uint32_t extra_cycles, uint16_t address, uint16_t pc) {
  // All but one of the extra cycles are added here. Values of 0 or 1 add nothing.
  if (extra_cycles > 1) cyc_isolated.cycles += extra_cycles - 1;
  cyc_cpu.pc = pc;
  return cyc_cpu_read_poll(address, 0);  // batching is off while the call is active
}

// Closes any open scope and puts statistics, the budget, patches and the return hook back to their
// starting values.
void cyc_mod_reset_for_tests() {
  if (mod_in_scope) cyc_mod_isolate_end();
  mod_stats = CycModCallStats{};
  mod_call_entry_count = 0;
  mod_reported_count = 0;
  mod_call_budget = 2000000;
  rom_patch_clear();
  cyc_mod_set_return_hook(nullptr);
}
