#include "core/exec.h"

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/fds.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/event_ring.h"
#include "core/machine.h"
#include "core/fast/native_interval.h"
#include "core/ram_views.h"
#include "core/run_control.h"
#include "native/native.h"
#include "native/program.h"
#include "core/hooks.h"

CycExecStats cyc_exec_stats;

namespace {

// The instruction's start address is RAM-resident when it lies in CPU RAM, or at
// $6000 and above in a slot that does not map ROM.
bool ram_resident(uint16_t pc) {
  if (pc < 0x2000) return true;
  if (pc < 0x6000) return false;
  return !cyc_cart_addr_is_rom(pc);
}

// The ROM table exists only while the driver's miss log is on.
void count_miss(uint16_t pc) {
  if (cyc_rom_instr_counts && cyc_cart_addr_is_rom(pc)) {
    uint32_t key = cyc_exec_rom_key(pc);
    if (key < cyc_exec_rom_key_space() && cyc_rom_instr_counts[key] != 0xFFFFFFFFu) cyc_rom_instr_counts[key] += 1;
    return;
  }
  if (!ram_resident(pc)) return;
  if (cyc_ram_instr_counts) {
    if (cyc_ram_instr_counts[pc] != 0xFFFFFFFFu) cyc_ram_instr_counts[pc] += 1;
    uint8_t opcode = 0;
    if (cyc_ram_opcode_bits && cyc_machine_peek(pc, &opcode))
      cyc_ram_opcode_bits[uint32_t(pc) * 32 + opcode / 8] |= uint8_t(1u << (opcode % 8));
  }
  cyc_exec_note_ram_instruction(pc);
}

void run_native(uint16_t pc) {
  uint64_t before = cyc_machine_cycles();
  cyc_bus_update_native_interval();
  cyc_native_run(pc);
  cyc_bus_end_native_interval();
  cyc_exec_stats.native_cycles += cyc_machine_cycles() - before;
}

void run_views(int32_t view) {
  uint64_t before = cyc_machine_cycles();
  cyc_exec_views_run(view);
  uint64_t spent = cyc_machine_cycles() - before;
  cyc_exec_stats.native_cycles += spent;
  cyc_exec_stats.view_cycles += spent;
}

// Interpreted cycles that read internal RAM or ROM, or write internal RAM,
// join a native interval as generated code's do. The frame runner keeps the
// interval open from one interpreted instruction to the next, so a stretch of
// such cycles reaches the picture and audio units in one step; every other
// caller sees it closed after each instruction.
void interpret(uint16_t pc) {
  uint64_t before = cyc_machine_cycles();
  count_miss(pc);
  if (!cyc_native_interval.enabled) cyc_bus_update_native_interval();
  cyc_cpu_step();
  uint64_t spent = cyc_machine_cycles() - before;
  // The bucket follows the mapping in force after the instruction.
  if (pc < 0x2000) cyc_exec_stats.interp_ram_cycles += spent;
  else if (cyc_cart_addr_is_rom(pc)) cyc_exec_stats.interp_rom_cycles += spent;
  else if (pc < 0x6000) cyc_exec_stats.interp_io_cycles += spent;
  else cyc_exec_stats.interp_cart_ram_cycles += spent;
}

// A hook-site pass instead of a step; returns true when the pass was taken.
bool hook_pass() {
  if (!cyc_hooks_armed) return false;
  cyc_break_request = 0;
  uint16_t pc = cyc_cpu.pc;
  if (!cyc_core_calls.hook_site_armed || !cyc_core_calls.hook_site_armed(pc)) return false;
  cyc_bus_end_native_interval();  // the hook sees the machine in step
  cyc_core_calls.hook_site_dispatch(pc);
  if (cyc_cpu.pc == pc) cyc_last_hook_site = pc;  // next time the instruction runs
  return true;
}

// One instruction (or a native run or RAM views); an interval an interpreted
// instruction leaves open is closed before anything else runs.
void step(bool keep_open) {
  if (cyc_cpu.jammed) {
    cyc_bus_end_native_interval();
    cyc_cpu_halted_cycle();
    return;
  }
  uint16_t pc = cyc_cpu.pc;
  if (cyc_native_enabled) {
    int32_t view = -1;
    // The empty program (cyc_interp) has no entries and, unless a test declares
    // some, no views: both questions are answered here without a call.
    if (!cyc_exec_flags.native_off) {
      if (cyc_program_descriptor.bank_count != 0 && cyc_native_has_entry(pc)) {
        cyc_bus_end_native_interval();
        run_native(pc);
        return;
      }
      if (cyc_exec_views_declared) view = cyc_exec_view_lookup(pc);
    } else if (cyc_exec_views_declared && pc >= 0x6000 && pc < 0x8000 && cyc_board_mmc1_fixed_wram()) {
      view = cyc_exec_view_lookup(pc);
    }
    if (view >= 0) {
      cyc_bus_end_native_interval();
      run_views(view);
      return;
    }
  }
  interpret(pc);
  if (!keep_open) cyc_bus_end_native_interval();
}

}  // namespace

void cyc_exec_step() { step(false); }
void cyc_exec_step_keep_batch() { step(true); }

void cyc_exec_run_frame() {
  cyc_run.frame_done = 0;
  cyc_run.stop = 0;
  const uint64_t horizon = cyc_run.spin_horizon;
  bool first = true;
  for (;;) {
    if (first && cyc_cpu.reset_entry) {
      cyc_cpu_reset_entry();
    } else if (!hook_pass()) {
      // Only here may a status wait batch hide the boundaries of its passes.
      cyc_run.spin_horizon = ~0ull;
      step(true);
      cyc_run.spin_horizon = horizon;
      cyc_last_hook_site = -1;
    }
    first = false;
    if (!cyc_run.stop) continue;
    cyc_bus_end_native_interval();
    if (!cyc_run.callback_due) break;
    cyc_run.callback_due = 0;
    if (cyc_run.mid_frame_callback) cyc_run.mid_frame_callback();
    if (cyc_run.frame_done) break;
    cyc_run.stop = 0;
  }
  // Frame-end work; its events still carry the number of the frame that ended.
  // The audio unit owes no cycles past here: the frame's sound is complete.
  apu_sync();
  cyc_exec_views_end_frame();
  if (cyc_core_calls.hook_sites_end_frame) cyc_core_calls.hook_sites_end_frame();
  if (cyc_core_calls.mod_calls_end_frame) cyc_core_calls.mod_calls_end_frame();
  if (cyc_cart.board == CYC_BOARD_DISK) {  // a disk program is loaded
    cyc_fds_audio_flush_stats();
    cyc_fds_hle_frame();
  }
  cyc_ring_advance_frame();
}

int cyc_exec_run_until(uint16_t target_pc, uint8_t target_s) {
  for (;;) {
    if (cyc_cpu.pc == target_pc && cyc_cpu.s == target_s) return CYC_RUN_REACHED;
    if (cyc_run.stop) return CYC_RUN_STOPPED;
    if (cyc_cpu.jammed) return CYC_RUN_JAMMED;
    // A signed 8-bit difference: a stack that wraps $FF -> $00 still rises.
    if (int8_t(uint8_t(cyc_cpu.s - target_s)) > 0) return CYC_RUN_RETURNED;
    if (hook_pass()) continue;
    cyc_exec_step();
    cyc_last_hook_site = -1;
  }
}

void cyc_cpu_get_status(CycCpuStatus* out) {
  const CycCpu& c = cyc_cpu;
  out->pc = c.pc;
  out->a = c.a;
  out->x = c.x;
  out->y = c.y;
  out->s = c.s;
  uint8_t p = uint8_t(c.n << 7 | c.v << 6 | 0x20 | c.d << 3 | c.i << 2 | c.z << 1 | c.c);
  out->p = p & 0xCF;
  out->nmi_pending = c.nmi_pending;
  out->irq_pending = c.irq_pending;
}

void cyc_exec_reset() {
  cyc_cpu_request_reset();
  cyc_exec_views_reset();
}

uint32_t cyc_exec_rom_key(uint16_t address) { return cyc_bus_prg_bank_at(address) << 15 | (address & 0x7FFFu); }

uint64_t cyc_exec_rom_key_space() { return uint64_t(cyc_cart.prg_banks) * 32768u; }

void cyc_exec_rom_key_split(uint32_t key, uint32_t* bank, uint16_t* address) {
  if (bank) *bank = key >> 15;
  if (address) *address = uint16_t(0x8000 | (key & 0x7FFF));
}
