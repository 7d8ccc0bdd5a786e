#include "runtime/state/machine_link.h"

#include <cstring>

#include "cart/board.h"
#include "cart/cart.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/native_interval.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "runtime/state/mod_state.h"
#include "native/native.h"

// Until the trace and the frame counter expose theirs, the values the container
// saves live here.
static uint64_t link_trace_hash;
static uint32_t link_trace_counter;
static uint32_t link_frame;

bool state_link_peek(uint16_t address, uint8_t* out) {
  *out = 0;
  if (address <= 0x1FFF) {
    *out = cyc_hw.ram[address & 0x7FF];
    return true;
  }
  if (address >= 0x8000) {
    uint32_t e = cyc_cart.prg_off[(address >> 12) & 7];
    if (e & CYC_PRG_OPEN_BUS) return false;
    if (e & CYC_PRG_WRAM) {
      *out = cyc_cart.wram[((e | (address & 0xFFF)) & 0x1FFFF)];
      return true;
    }
    if (!cyc_cart.prg_data || uint64_t(e | (address & 0xFFF)) >= uint64_t(cyc_cart.prg_banks) * 4096) return false;
    *out = cyc_cart.prg_data[e | (address & 0xFFF)];
    return true;
  }
  if (address >= 0x6000) {
    if (cyc_cart.is_fds) {
      *out = cyc_cart.wram[address - 0x6000];
      return true;
    }
    if (!cyc_cart.wram_enabled || cyc_cart.wram_size == 0 || cyc_cart.wram_size > sizeof cyc_cart.wram) return false;
    *out = cyc_cart.wram[(uint64_t(cyc_cart.wram_base) + (address & 0x1FFF)) % cyc_cart.wram_size];
    return true;
  }
  return false;
}

uint32_t state_link_hash_prg() {
  uint32_t h = 0x811C9DC5u;
  if (cyc_cart.prg_data)
    for (uint32_t i = 0; i < cyc_cart.prg_size; i++) h = (h ^ cyc_cart.prg_data[i]) * 16777619u;
  return h;
}

uint32_t state_link_frame() { return link_frame; }
void state_link_set_frame(uint32_t frame) { link_frame = frame; }
void state_link_flush_native_interval() { cyc_bus_flush_native_interval(); }
void state_link_drop_native_interval() {
  cyc_native_interval.budget = 0;
  cyc_native_interval.batched = 0;
  cyc_native_interval.enabled = 0;
}
void state_link_ppu_reset_fast_path() { cyc_ppu_reset_fast_path(); }
void state_link_after_load() { state_link_ppu_reset_fast_path(); }
void state_link_clear_break() {}
// Until the execution step offers its own run-until loop: the same rules over
// the interpreter.
int state_link_run_until(uint16_t target_pc, uint8_t target_s) {
  for (;;) {
    if (cyc_cpu.pc == target_pc && cyc_cpu.s == target_s) return 0;
    if (cyc_run.stop) return 1;
    if (cyc_cpu.jammed) return 3;
    if (static_cast<int8_t>(static_cast<uint8_t>(cyc_cpu.s - target_s)) > 0) return 2;
    if (cyc_hooks_armed) {
      cyc_break_request = 0;
      if (cyc_hook_is_armed(cyc_cpu.pc)) {
        uint16_t pc = cyc_cpu.pc;
        cyc_hook_dispatch(pc);
        if (cyc_cpu.pc == pc) cyc_last_hook_site = pc;
        continue;
      }
    }
    cyc_cpu_step();
    cyc_last_hook_site = -1;
  }
}
void state_link_set_ring_suppressed(bool) {}
bool state_link_extra_scanlines_supported() { return cyc_cart.board == 1 || cyc_cart.board == 4; }

uint16_t* state_link_picture() { return cyc_ppu_picture; }
uint8_t* state_link_line_states() { return reinterpret_cast<uint8_t*>(cyc_ppu_lines); }
uint8_t* state_link_bg_opaque() { return cyc_ppu_bg_opaque; }
uint64_t* state_link_trace_hash() { return &link_trace_hash; }
uint32_t* state_link_trace_counter() { return &link_trace_counter; }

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

uint64_t state_link_fds_store_size() { return 0; }
uint64_t state_link_fds_hle_size() { return 0; }
uint64_t state_link_vrc7_core_size() { return 0; }
uint64_t state_link_views_state_size() { return 0; }
void state_link_fds_store_capture(uint8_t*) {}
void state_link_fds_store_restore(const uint8_t*) {}
void state_link_fds_hle_copy(uint8_t*, bool) {}
void state_link_vrc7_core_save(uint8_t*) {}
void state_link_vrc7_core_load(const uint8_t*) {}
void state_link_views_save(uint8_t*) {}
void state_link_views_load(const uint8_t*) {}
void state_link_view_counters(uint64_t*, uint8_t*, bool) {}

// The disk system is not part of this build: every program is a cartridge.
bool state_link_is_disk_program() { return false; }
bool state_link_fds_sides_check(const uint8_t*, size_t) { return false; }
void state_link_fds_sides_apply(const uint8_t*, size_t) {}
void state_link_fds_hle_apply(const uint8_t*, size_t) {}

bool state_link_is_baked_byte(uint32_t prg_offset) { return cyc_native_is_baked_byte(prg_offset); }

bool state_link_chr_offset(uint16_t address, uint64_t* offset) {
  int slot = (address >> 10) & 7;
  if (!cyc_cart.chr_writable[slot] || (cyc_cart.chr_ciram_mask & (1u << slot))) return false;
  uint64_t o = cyc_cart.board == 5 ? cyc_board_mmc5_chr_address(address)
                                   : uint64_t(cyc_cart.chr_off[slot]) + (address & 0x3FF);
  uint64_t rom = uint64_t(cyc_cart.chr_banks) * 1024, ram_end = uint64_t(cyc_cart.chr_ram_offset) + cyc_cart.chr_ram_size;
  if (o >= (rom > ram_end ? rom : ram_end)) return false;
  *offset = o;
  return true;
}

uint8_t* state_link_ciram(uint32_t* size) {
  *size = cyc_cart.header.four_screen ? 4096 : 2048;
  return cyc_ppu.ciram;
}
