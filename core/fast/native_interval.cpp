// Native intervals: batching of internal-RAM cycles of generated code, and the
// flush that applies a batch to the picture and audio units in one step.
#include "core/fast/native_interval.h"

#include "cart/board.h"
#include "cart/cart.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/trace.h"
#include "core/hooks.h"

CycNativeInterval cyc_native_interval;

void cyc_native_interval_power_on() { cyc_native_interval = CycNativeInterval{}; }


static inline bool return_hook_allows_batching() {
  return cyc_return_hook == nullptr || cyc_return_hook == cyc_return_trampoline;
}

void cyc_bus_update_native_interval() {
  CycNativeInterval& ni = cyc_native_interval;
  ni.ram = cyc_hw.ram;
  ni.enabled = (!cyc_isolated.active && !cyc_trace_on && !cyc_region.pal && cyc_extra.scanlines == 0 &&
                cyc_board_allows_bulk_cycles(cyc_cart.board) && !cyc_exec_flags.prg_live && cyc_mod_patches == nullptr &&
                return_hook_allows_batching())
                   ? 1
                   : 0;
}

int cyc_bus_native_interval_budget() {
  // A batch may start part-way through a CPU cycle (a picture-unit register
  // access ran the first ticks of the next one): the flush runs that cycle's
  // remaining ticks exactly. The budget counts that cycle as a whole one, which
  // leaves it short by the dots already run. Tick 0 would mean the cycle's end
  // has not run.
  if (cyc_hw.tick == 0) return 0;
  // Every test here is free of side effects, so their order only decides how
  // fast a refusal comes: the interrupt lines first (a program waiting with an
  // interrupt line up refuses every cycle), then the picture unit (rendering
  // past the batchable dots), then the machine's settings.
  // Batched cycles skip the CPU's polls. With I clear a poll would take a raised
  // line, so the line must be low and stay low. With I set every poll finds
  // nothing, whatever the line: the batch ends where I is cleared
  // (cyc_cpu_clear_i), and the sources must only hold still, so that the flush's
  // sample equals the last exact one (the picture unit's budget stops before
  // the board's output rises, the audio unit's room before any of its flags move).
  const bool masked = cyc_cpu.i != 0;
  if (!masked) {
    if (cyc_hw.irq_line) return 0;
    if (cyc_cart_irq_line()) return 0;  // the board's IRQ raised since the last sample
  }
  const uint8_t nmi_out = cyc_ppu_nmi_output();
  if (cyc_cpu.nmi_edge || cyc_cpu.nmi_line != nmi_out) return 0;
  const uint64_t budget = cyc_ppu_batch_budget();
  if (budget == 0) return 0;
  if (cyc_region.pal || cyc_isolated.active || cyc_trace_on) return 0;
  if (cyc_extra.scanlines != 0 || cyc_cart.m2_tick || cyc_cart.is_fds) return 0;
  if (!cyc_board_allows_bulk_cycles(cyc_cart.board)) return 0;
  // MMC1 in 4 KB CHR mode with banks differing in bits 2-4 switches its outer
  // bank on the picture unit's fetches.
  if (cyc_cart.board == CYC_BOARD_MMC1 && (cyc_cart.ctrl & 0x10) && ((cyc_cart.chr0 ^ cyc_cart.chr1) & 0x1C)) return 0;
  // The batch must end before the audio unit's next interrupt or DMA event.
  const uint64_t apu_room = apu_quiet_cycles(masked);
  const uint64_t n = budget < apu_room ? budget : apu_room;
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

void cyc_bus_flush_native_interval() {
  CycNativeInterval& ni = cyc_native_interval;
  const int32_t n = ni.batched;
  if (n == 0) {
    ni.budget = 0;
    return;
  }
  uint32_t whole = static_cast<uint32_t>(n);
  if (cyc_hw.tick != 1) {
    // The batch's first cycle began part-way: its remaining ticks (samples
    // included; the budget keeps the lines still) run one by one.
    cyc_bus_finish_open_cycle();
    whole--;
  }
  if (whole != 0) {
    cyc_ppu_run_cycles(whole, cyc_hw.align);  // moves the clock on by whole
    apu_owe_cycles(whole);
  }
  cyc_cpu_nmi_input(cyc_ppu_nmi_output());
  apu_update_irq_line();
  CycHw& hw = cyc_hw;
  hw.cpu_addr = ni.last.addr;
  cyc_run.dma_stall = 0;
  ni.budget = 0;
  ni.batched = 0;
  hw.cpu_reading = ni.last.kind != 2 ? 1 : 0;
  cyc_bus_opcode_fetch = ni.last.kind == 3 ? 1 : 0;
  hw.data_bus = hw.internal_bus = ni.last.value;
  hw.data_driven = ni.last.driven;
  ni.cycles += static_cast<uint64_t>(n);
  ni.spans++;
}

void cyc_bus_end_native_interval() {
  cyc_bus_flush_native_interval();
  cyc_native_interval.enabled = 0;
}

bool cyc_bus_rearm_native_interval() {
  CycNativeInterval& ni = cyc_native_interval;
  // Most re-arms find nothing batched; the flush then only clears the budget.
  if (ni.batched != 0)
    cyc_bus_flush_native_interval();
  else
    ni.budget = 0;
  if (cyc_cpu.nmi_pending || cyc_cpu.irq_pending || cyc_cpu.reset_pending) return false;
  if (!return_hook_allows_batching() || cyc_exec_flags.prg_live || cyc_mod_patches != nullptr) return false;
  ni.budget = cyc_bus_native_interval_budget();
  if (ni.budget <= 0) return false;
  if (cyc_hw.irq_line) ni.masked_grants++;  // only I lets a batch start with the line up
  ni.last.driven = cyc_hw.data_driven;
  // Batched cycles are never halted by DMA; cleared once here, not per cycle.
  cyc_run.dma_stall = 0;
  return true;
}

void cyc_bus_catch_up(uint32_t n) {
  cyc_ppu_run_cycles(n, cyc_hw.align);  // moves the clock on by n
  apu_run_cycles(n);
  cyc_cpu_nmi_input(cyc_ppu_nmi_output());
  apu_update_irq_line();
  cyc_run.dma_stall = 0;
}

