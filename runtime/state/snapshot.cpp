/*
 * Captures and restores an in-memory checkpoint of the machine: CPU, clock, extra lines, zapper,
 * region, cartridge record, CHR RAM, picture unit, audio block, linked cores, views and
 * run-control flags. Allocation sizes every variable buffer from the live machine once. Capture
 * and restore then copy into those buffers, clamping CHR RAM to the smaller side. A lean capture
 * may skip some or all work RAM on the listed boards; wram_saved records how many bytes were kept.
 * Capture flushes the native interval first, while restore drops it.
 */
#include "runtime/state/snapshot.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/run_control.h"
#include "runtime/state/machine_link.h"

static constexpr uint64_t full_wram = sizeof(CycCart::wram);
static constexpr size_t wram_at = offsetof(CycCart, wram);
static constexpr size_t after_wram = wram_at + sizeof(CycCart::wram);

// Allocates at least 1 byte, so a zero-sized part still gets a non-null pointer and the allocation
// check in cyc_snapshot_alloc only fails on a real shortage.
static uint8_t* alloc_bytes(uint64_t size) { return static_cast<uint8_t*>(std::calloc(1, size ? size : 1)); }

CycSnapshot* cyc_snapshot_alloc() {
  CycSnapshot* s = static_cast<CycSnapshot*>(std::calloc(1, sizeof(CycSnapshot)));
  if (!s) return nullptr;
  size_t apu_size = 0;
  // Called here only to learn the size.
  state_link_apu_block(&apu_size);
  s->chr_ram_size = cyc_cart.chr_ram_size;
  s->apu_size = apu_size;
  s->fds_store_size = state_link_fds_store_size();
  s->fds_hle_size = state_link_fds_hle_size();
  s->vrc7_core_size = state_link_vrc7_core_size();
  s->view_states_size = state_link_views_state_size();
  s->cart = static_cast<CycCart*>(std::calloc(1, sizeof(CycCart)));
  s->chr_ram = alloc_bytes(s->chr_ram_size);
  s->apu = alloc_bytes(s->apu_size);
  s->fds_store = alloc_bytes(s->fds_store_size);
  s->fds_hle = alloc_bytes(s->fds_hle_size);
  s->vrc7_core = alloc_bytes(s->vrc7_core_size);
  s->view_states = alloc_bytes(s->view_states_size);
  // A failed allocation frees whatever did succeed, since free ignores null, and returns null.
  if (!s->cart || !s->chr_ram || !s->apu || !s->fds_store || !s->fds_hle || !s->vrc7_core || !s->view_states) {
    cyc_snapshot_free(s);
    return nullptr;
  }
  return s;
}

void cyc_snapshot_free(CycSnapshot* s) {
  if (!s) return;
  std::free(s->cart);
  std::free(s->chr_ram);
  std::free(s->apu);
  std::free(s->fds_store);
  std::free(s->fds_hle);
  std::free(s->vrc7_core);
  std::free(s->view_states);
  std::free(s);
}

// Only these boards allow a lean capture to save less than the whole work RAM.
static bool lean_board(uint16_t board) { return board == 0 || board == 1 || board == 4 || board == 66; }

// Copies the record in two pieces around the wram array, leaving dst's wram untouched.
static void copy_cart_without_wram(CycCart* dst, const CycCart* src) {
  std::memcpy(dst, src, wram_at);
  std::memcpy(reinterpret_cast<uint8_t*>(dst) + after_wram, reinterpret_cast<const uint8_t*>(src) + after_wram,
              sizeof(CycCart) - after_wram);
}

void machine_checkpoint_capture(CycSnapshot* s, bool lean) {
  state_link_flush_native_interval();
  s->cpu = cyc_cpu;
  s->hw = cyc_hw;
  s->extra_lines = cyc_extra;
  s->zapper = cyc_zapper;
  s->region = cyc_region;
  // Full work RAM is the default.
  s->wram_saved = full_wram;
  // When WRAM is disabled, nothing of it is saved. A size from 1 up to below the full array saves
  // only that prefix; for example, 8192 saves 8192 bytes. A size of 0 with WRAM enabled, or the
  // full size, copies the whole record.
  if (lean && lean_board(cyc_cart.board) && cyc_cart.wram_size <= full_wram) {
    uint32_t size = cyc_cart.wram_size;
    if (!cyc_cart.wram_enabled) {
      copy_cart_without_wram(s->cart, &cyc_cart);
      s->wram_saved = 0;
    } else if (size >= 1 && size < full_wram) {
      copy_cart_without_wram(s->cart, &cyc_cart);
      std::memcpy(s->cart->wram, cyc_cart.wram, size);
      s->wram_saved = size;
    } else {
      std::memcpy(s->cart, &cyc_cart, sizeof(CycCart));
    }
  } else {
    std::memcpy(s->cart, &cyc_cart, sizeof(CycCart));
  }
  // The buffers were sized at allocation; the isolated-call module reallocates
  // when the CHR-RAM size changes, so the copy never exceeds either side.
  uint64_t chr = s->chr_ram_size < cyc_cart.chr_ram_size ? s->chr_ram_size : cyc_cart.chr_ram_size;
  if (chr && cyc_cart.chr_data) std::memcpy(s->chr_ram, cyc_cart.chr_data + cyc_cart.chr_ram_offset, chr);
  s->ppu = cyc_ppu;
  size_t apu_size = 0;
  uint8_t* apu = state_link_apu_block(&apu_size);
  // The audio block is copied only while its size still matches the allocation.
  if (apu && apu_size == s->apu_size) std::memcpy(s->apu, apu, apu_size);
  if (s->fds_store_size) state_link_fds_store_capture(s->fds_store);
  if (s->fds_hle_size) state_link_fds_hle_copy(s->fds_hle, false);
  if (s->vrc7_core_size) state_link_vrc7_core_save(s->vrc7_core);
  if (s->view_states_size) state_link_views_save(s->view_states);
  // false copies the counters into the snapshot; restore passes true to write them back.
  state_link_view_counters(s->view_counters, &s->view_invalidated, false);
  s->stop = cyc_run.stop;
  s->callback_due = cyc_run.callback_due;
  s->frame_done = cyc_run.frame_done;
  s->dma_stall = cyc_run.dma_stall;
}

void cyc_snapshot_capture(CycSnapshot* s) { machine_checkpoint_capture(s, false); }
void cyc_snapshot_capture_lean(CycSnapshot* s) { machine_checkpoint_capture(s, true); }

void cyc_snapshot_restore(const CycSnapshot* s) {
  cyc_cpu = s->cpu;
  cyc_hw = s->hw;
  // Drops the native interval instead of flushing it, so no pending interval is applied on top of
  // the restored CPU and clock.
  state_link_drop_native_interval();
  cyc_extra = s->extra_lines;
  cyc_zapper = s->zapper;
  cyc_region = s->region;
  // A full save overwrites the whole record. Otherwise only the saved prefix of work RAM is
  // written back, and the rest of live work RAM keeps its bytes.
  if (s->wram_saved >= full_wram) {
    std::memcpy(&cyc_cart, s->cart, sizeof(CycCart));
  } else {
    copy_cart_without_wram(&cyc_cart, s->cart);
    if (s->wram_saved) std::memcpy(cyc_cart.wram, s->cart->wram, s->wram_saved);
  }
  uint64_t chr = s->chr_ram_size < cyc_cart.chr_ram_size ? s->chr_ram_size : cyc_cart.chr_ram_size;
  if (chr && cyc_cart.chr_data) std::memcpy(cyc_cart.chr_data + cyc_cart.chr_ram_offset, s->chr_ram, chr);
  cyc_ppu = s->ppu;
  size_t apu_size = 0;
  uint8_t* apu = state_link_apu_block(&apu_size);
  if (apu && apu_size == s->apu_size) std::memcpy(apu, s->apu, apu_size);
  if (s->fds_store_size) state_link_fds_store_restore(s->fds_store);
  if (s->fds_hle_size) state_link_fds_hle_copy(s->fds_hle, true);
  if (s->vrc7_core_size) state_link_vrc7_core_load(s->vrc7_core);
  if (s->view_states_size) state_link_views_load(s->view_states);
  // Copied to locals because the link call takes writable pointers in both directions.
  uint64_t counters[7];
  uint8_t invalidated = s->view_invalidated;
  std::memcpy(counters, s->view_counters, sizeof counters);
  state_link_view_counters(counters, &invalidated, true);
  cyc_run.stop = s->stop;
  cyc_run.callback_due = s->callback_due;
  cyc_run.frame_done = s->frame_done;
  cyc_run.dma_stall = s->dma_stall;
  // Resets the picture unit's fast path after its record has been replaced.
  state_link_ppu_reset_fast_path();
}

uint8_t* cyc_snapshot_cpu_ram(CycSnapshot* s) { return s->hw.ram; }

// The length is 32768 for board 20, the WRAM size when WRAM is enabled, and 0 otherwise, clamped
// to the bytes the snapshot saved. For example, a lean capture made with WRAM disabled yields 0.
uint8_t* cyc_snapshot_wram(CycSnapshot* s, uint64_t* length) {
  uint64_t n = 0;
  if (s->cart->board == 20) n = 32768;
  else if (s->cart->wram_enabled) n = s->cart->wram_size;
  if (n > s->wram_saved) n = s->wram_saved;
  if (length) *length = n;
  return s->cart->wram;
}
