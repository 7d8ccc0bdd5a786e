/*
 * Thin adapters through which the save-state, snapshot and mod code reaches the CPU core, event
 * ring, picture and audio units, cartridge and disk system. Most functions forward a single call.
 * The rest convert between raw byte buffers and unit records: disk capture and restore go through
 * a local CycFdsDisk, and the disk HLE block is restored without its first six bytes. A disk-side
 * load reports whether the drive changed by comparing the disk change count before and after. A
 * pattern address is turned into a CHR buffer offset through the current bank mapping.
 */
#include "runtime/state/machine_link.h"

#include <cstring>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/expaudio.h"
#include "cart/fds.h"
#include "core/apu.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/event_ring.h"
#include "core/exec.h"
#include "core/machine.h"
#include "core/ram_views.h"
#include "core/trace.h"
#include "core/fast/native_interval.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/hooks.h"
#include "native/native.h"


bool state_link_peek(uint16_t address, uint8_t* out) { return cyc_machine_peek(address, out); }

uint32_t state_link_hash_prg() { return cyc_machine_hash_prg(); }

uint32_t state_link_frame() { return cyc_ring_frame(); }
void state_link_set_frame(uint32_t frame) { cyc_ring_set_frame(frame); }
void state_link_flush_native_interval() { cyc_bus_flush_native_interval(); }
// Zeroing the budget and the batched count throws the pending cycles away without applying them,
// unlike the flush above. Clearing enabled then switches batching off.
void state_link_drop_native_interval() {
  cyc_native_interval.budget = 0;
  cyc_native_interval.batched = 0;
  cyc_native_interval.enabled = 0;
}
void state_link_ppu_reset_fast_path() { cyc_ppu_reset_fast_path(); }
// After a state load, the fast path, the VRC7 core and the RAM-view state are worked out again
// from the restored records.
void state_link_after_load() {
  cyc_ppu_reset_fast_path();
  cyc_vrc7_core_rebuild();
  cyc_exec_views_reset_state();
}
void state_link_clear_break() {}
int state_link_run_until(uint16_t target_pc, uint8_t target_s) { return cyc_exec_run_until(target_pc, target_s); }
void state_link_set_ring_suppressed(bool on) { cyc_ring_suppressed = on ? 1 : 0; }

uint16_t* state_link_picture() { return cyc_ppu_picture; }
uint8_t* state_link_line_states() { return reinterpret_cast<uint8_t*>(cyc_ppu_lines); }
uint8_t* state_link_bg_opaque() { return cyc_ppu_bg_opaque; }
void state_link_trace_save(uint8_t out[12]) { cyc_trace_state_save(out); }
void state_link_trace_load(const uint8_t in[12]) { cyc_trace_state_load(in); }

// The audio unit reports its size as 64 bits, and it is narrowed to size_t for the caller.
uint8_t* state_link_apu_block(size_t* size) {
  uint64_t n = 0;
  uint8_t* block = static_cast<uint8_t*>(cyc_apu_state_block(&n));
  *size = static_cast<size_t>(n);
  return block;
}
bool state_link_apu_validate(const uint8_t* data, size_t size) {
  return cyc_apu_state_check(data, size, nullptr, 0);
}
void state_link_apu_set_mute(uint8_t mask) { cyc_apu_set_mute_mask(mask); }

// Non-disk programs report 0 here, which marks the disk store as absent.
uint64_t state_link_fds_store_size() { return state_link_is_disk_program() ? cyc_fds_state_size() : 0; }
uint64_t state_link_fds_hle_size() {
  size_t size = 0;
  cyc_fds_hle_state(&size);
  return size;
}
uint64_t state_link_vrc7_core_size() { return cyc_vrc7_core_state_size(); }
uint64_t state_link_views_state_size() { return cyc_exec_views_state_size(); }
// The capture is copied byte for byte out of a local CycFdsDisk, so out must hold at least
// sizeof(CycFdsDisk) bytes.
void state_link_fds_store_capture(uint8_t* out) {
  CycFdsDisk disk;
  cyc_fds_state_capture(&disk);
  std::memcpy(out, &disk, sizeof disk);
}
// Copying into a local record first means in needs no particular alignment.
void state_link_fds_store_restore(const uint8_t* in) {
  CycFdsDisk disk;
  std::memcpy(&disk, in, sizeof disk);
  cyc_fds_state_restore(&disk);
}
// Saving copies the whole block, including its first six bytes. Restoring goes through
// state_link_fds_hle_apply, which checks the length and keeps those six bytes.
void state_link_fds_hle_copy(uint8_t* buffer, bool restore) {
  size_t size = 0;
  uint8_t* block = reinterpret_cast<uint8_t*>(cyc_fds_hle_state(&size));
  if (restore) state_link_fds_hle_apply(buffer, size);
  else std::memcpy(buffer, block, size);
}
void state_link_vrc7_core_save(uint8_t* out) { cyc_vrc7_core_state_save(out); }
void state_link_vrc7_core_load(const uint8_t* in) { cyc_vrc7_core_state_load(in); }
void state_link_views_save(uint8_t* out) { cyc_exec_views_save_state(out); }
void state_link_views_load(const uint8_t* in) { cyc_exec_views_load_state(in); }
void state_link_view_counters(uint64_t counters[7], uint8_t* invalidated, bool restore) {
  if (restore) cyc_exec_views_set_counters(counters, *invalidated);
  else cyc_exec_views_get_counters(counters, invalidated);
}

// Both tests must pass: the board must be the disk board and the disk system must also be active.
bool state_link_is_disk_program() { return cyc_cart.board == CYC_BOARD_DISK && cyc_fds_is_active(); }
// A null buffer with zero capacity asks the serializer only for the size it would write.
uint64_t state_link_fds_sides_size() { return cyc_fds_sides_serialize(nullptr, 0); }
void state_link_fds_sides_write(uint8_t* out, uint64_t size) { cyc_fds_sides_serialize(out, size); }
bool state_link_fds_sides_check(const uint8_t* data, size_t length) {
  // With the last argument false, the payload is only checked and the drive is left as it is.
  return cyc_fds_sides_deserialize(data, length, false);
}
bool state_link_fds_sides_apply(const uint8_t* data, size_t length) {
  // The disk counts as changed exactly when applying the payload moved the drive's change counter.
  const uint64_t changes = cyc_fds_change_count();
  cyc_fds_sides_deserialize(data, length, true);
  return cyc_fds_change_count() != changes;
}
// The live feature configuration (the first six bytes) stays: it follows the
// user's settings, not the moment the state was taken.
void state_link_fds_hle_apply(const uint8_t* data, size_t length) {
  size_t size = 0;
  uint8_t* block = reinterpret_cast<uint8_t*>(cyc_fds_hle_state(&size));
  // A block whose length differs from the live one is ignored without any notice.
  if (length != size) return;
  // Only the tail is copied: for a 40-byte block, bytes 6 through 39 (34 bytes) are replaced. The
  // loaded hook then runs on the merged block.
  std::memcpy(block + 6, data + 6, size - 6);
  cyc_fds_hle_state_loaded();
}

bool state_link_is_baked_byte(uint32_t prg_offset) { return cyc_native_is_baked_byte(prg_offset); }

bool state_link_chr_offset(uint16_t address, uint64_t* offset) {
  // Each 1 KB window is one slot. For example, $1C05 falls in slot 7 at offset $005 within the
  // window.
  int slot = (address >> 10) & 7;
  // Windows that are not writable, and windows mapped to nametable RAM, have no CHR buffer offset.
  if (!cyc_cart.chr_writable[slot] || (cyc_cart.chr_ciram_mask & (1u << slot))) return false;
  // MMC5 resolves the address through its own mapping. Other boards add the window's bank offset
  // to the low 10 bits.
  uint64_t o = cyc_cart.board == CYC_BOARD_MMC5 ? cyc_board_mmc5_chr_address(address)
                                   : uint64_t(cyc_cart.chr_off[slot]) + (address & 0x3FF);
  // The limit is the larger of the CHR ROM size and the end of CHR RAM. With 8 banks (8192 bytes)
  // and 8 KB of RAM at offset 8192, offsets up to 16383 are accepted.
  uint64_t rom = uint64_t(cyc_cart.chr_banks) * 1024, ram_end = uint64_t(cyc_cart.chr_ram_offset) + cyc_cart.chr_ram_size;
  if (o >= (rom > ram_end ? rom : ram_end)) return false;
  *offset = o;
  return true;
}

// Four-screen carts expose 4096 bytes of nametable RAM; all other carts expose 2048.
uint8_t* state_link_ciram(uint32_t* size) {
  *size = cyc_cart.header.four_screen ? 4096 : 2048;
  return cyc_ppu.ciram;
}
