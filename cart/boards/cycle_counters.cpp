// CPU-cycle and scanline IRQ counters of the boards whose register decode lives
// with their families: VRC (21, 23, 25; 22 never ticks), VRC3 (73), Bandai
// (16, 153, 157, 159; also their EEPROM write cycles), Sunsoft-3 (67),
// Irem H3001 (65), Namco 163 (19), Jaleco SS88006 (18), FME-7 (69), and the
// A12-driven counters of Taito TC0690 (48) and Tengen RAMBO-1 (64, 158).
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "cart/expaudio.h"
#include "core/bus.h"

namespace {

// VRC counter: cycle mode clocks every tick; scanline mode through the 341/3 prescaler.
void vrc_irq_tick() {
  CycCart& c = cyc_cart;
  // The tick on the cycle stamped in write_cycle is skipped, as is every tick while the counter is
  // disabled.
  if (!c.irq_enable || cyc_hw.cycles == c.write_cycle) return;
  // Scanline mode (mode bit 2 clear): the prescaler loses 3 each CPU cycle and, once that would
  // leave it at zero or below, gains 341 and lets the counter clock. Starting from 341, the clocks
  // come after 114, 114 and 113 cycles, leaving 340, 339 and then 341 again: 341 cycles per three
  // clocks.
  if (!(c.irq_mode & 4)) {
    int16_t reduced = (int16_t)(c.irq_prescaler - 3);
    if (reduced > 0) {
      c.irq_prescaler = reduced;
      return;
    }
    c.irq_prescaler = (int16_t)(reduced + 341);
  }
  // The counter counts up; at 0xFF it reloads from the latch and raises the IRQ instead of
  // wrapping to zero.
  if (c.irq_counter == 0xFF) {
    c.irq_counter = c.irq_latch;
    c.irq_out = 1;
  } else {
    c.irq_counter++;
  }
}

void vrc3_tick() {
  CycCart& c = cyc_cart;
  if (!c.irq_enable || cyc_hw.cycles == c.write_cycle) return;
  // Mode bit 2 narrows the count to the low byte: only those bits count and reload, and the high
  // byte is kept.
  const uint16_t part = (c.irq_mode & 4) ? 0x00FF : 0xFFFF;
  if ((c.irq_counter16 & part) == part) {
    c.irq_counter16 = (uint16_t)((c.irq_counter16 & ~part) | (c.irq_latch16 & part));
    c.irq_out = 1;
  } else {
    c.irq_counter16++;
  }
}

void bandai_tick() {
  CycCart& c = cyc_cart;
  // Pending EEPROM page writes are committed on any cycle at or past busy_until, even with the IRQ
  // disabled.
  for (CycEeprom& e : c.eeprom)
    if (e.busy_until != 0 && e.busy_until <= cyc_hw.cycles) cyc_eeprom_commit(e);
  if (!c.irq_enable || cyc_hw.cycles == c.write_cycle) return;
  // Post-decrement: the IRQ rises on the tick that finds zero, and the counter wraps to 0xFFFF and
  // keeps counting. From 2 it fires on the third tick.
  if (c.irq_counter16-- == 0) c.irq_out = 1;
}

void sunsoft3_tick() {
  CycCart& c = cyc_cart;
  if (!c.irq_enable) return;
  // One-shot: passing zero also disables the counter, which is left at 0xFFFF.
  if (c.irq_counter16-- == 0) {
    c.irq_enable = 0;
    c.irq_out = 1;
  }
}

void h3001_tick() {
  CycCart& c = cyc_cart;
  // Holds at zero: a counter loaded with 1 fires on the next tick, and one loaded with 0 never
  // does.
  if (!c.irq_enable || c.irq_counter16 == 0) return;
  if (--c.irq_counter16 == 0) c.irq_out = 1;
}

void n163_tick() {
  CycCart& c = cyc_cart;
  uint16_t v = c.n163_irq_counter;
  // Bit 15 enables the counter; the low 15 bits count up and hold at 0x7FFF, and the IRQ rises on
  // the tick that reaches it.
  if (!(v & 0x8000) || (v & 0x7FFF) == 0x7FFF) return;
  c.n163_irq_counter = ++v;
  if ((v & 0x7FFF) == 0x7FFF) c.irq_out = 1;
}

void ss88006_tick() {
  CycCart& c = cyc_cart;
  const uint8_t ctrl = c.ss88006_irq_ctrl;
  if (!(ctrl & 1)) return;
  // Control bits 3, 2 and 1, in that priority, limit the count to the low 4, 8 or 12 bits, else
  // all 16; bits above the part hold. A zero part raises the IRQ and wraps to all ones: with bit 3
  // set, 0x1230 becomes 0x123F.
  const uint16_t part = (ctrl & 8) ? 0x000F : (ctrl & 4) ? 0x00FF : (ctrl & 2) ? 0x0FFF : 0xFFFF;
  uint16_t v = c.ss88006_irq_counter;
  if ((v & part) == 0) c.irq_out = 1;
  c.ss88006_irq_counter = (uint16_t)((v & ~part) | ((v - 1) & part));
}

void fme7_tick() {
  CycCart& c = cyc_cart;
  if (!(c.fme7_irq_ctrl & 0x80)) return;
  // Bit 7 runs the counter; bit 0 lets its pass through zero raise the IRQ.
  if (c.fme7_counter-- == 0 && (c.fme7_irq_ctrl & 1)) c.irq_out = 1;
}

// RAMBO-1 clock: the reload value is the latch with bit 0 forced on.
void rambo_clock(uint8_t delay) {
  CycCart& c = cyc_cart;
  if (c.irq_reload) {
    c.irq_counter = c.irq_latch ? (uint8_t)(c.irq_latch | 1) : 0;
  } else {
    c.irq_counter = c.irq_counter ? (uint8_t)(c.irq_counter - 1) : c.irq_latch;
  }
  c.irq_reload = 0;
  // The IRQ is armed, not raised: irq_delay counts down in rambo_tick, 1 cycle after a cycle-mode
  // clock and 2 after an A12 clock. It arms only when no delay is pending and the line is low.
  if (c.irq_enable && c.irq_delay == 0 && c.irq_out == 0 && c.irq_counter == 0) c.irq_delay = delay;
}

void rambo_tick() {
  CycCart& c = cyc_cart;
  if (c.irq_delay && --c.irq_delay == 0) c.irq_out = 1;
  // Cycle mode clocks the counter every fourth CPU cycle.
  if (c.irq_cycle_mode) {
    c.irq_cycle_prescaler = (c.irq_cycle_prescaler + 1) & 3;
    if (c.irq_cycle_prescaler == 0) rambo_clock(1);
  }
}

void tc0690_tick() {
  CycCart& c = cyc_cart;
  // latch serves as a countdown armed by the A12 watch; the IRQ rises when it reaches zero.
  if (c.latch && --c.latch == 0) c.irq_out = 1;
}

}  // namespace

void cyc_counter_m2_tick() {
  // Runs once per CPU cycle. Boards with expansion audio run both their sound and their counter
  // each cycle.
  switch (cyc_cart.board) {
    case 21: case 23: case 25: vrc_irq_tick(); break;
    case 24: case 26: case 85:
      cyc_expaudio_m2_tick();
      vrc_irq_tick();
      break;
    case 5: cyc_mmc5_m2_tick(); break;
    case 73: vrc3_tick(); break;
    case 16: case 153: case 157: case 159: bandai_tick(); break;
    case 40: cyc_discrete_ntdec_tick(); break;
    case 48: tc0690_tick(); break;
    case 64: case 158: rambo_tick(); break;
    case 69:
      fme7_tick();
      cyc_expaudio_m2_tick();
      break;
    case 67: sunsoft3_tick(); break;
    case 65: h3001_tick(); break;
    case 19:
      n163_tick();
      cyc_expaudio_m2_tick();
      break;
    case 18: ss88006_tick(); break;
    default: break;
  }
}

// A12 watch of RAMBO-1 and TC0690: the MMC3 edge filter, their own clock rules.
void cyc_counter_a12_watch(uint16_t address) {
  CycCart& c = cyc_cart;
  if (!cyc_a12_filtered_rise(address)) return;
  if (c.board == 48) {
    // TC0690 reloads from the latch when the count is zero or a reload is flagged, else steps
    // down. A zero count with the IRQ enabled, no delay pending and the line low arms a 22-cycle
    // delay in tc0690_tick.
    if (c.irq_counter == 0 || c.irq_reload) {
      c.irq_counter = c.irq_latch;
    } else {
      c.irq_counter--;
    }
    if (c.irq_counter == 0 && c.irq_enable && c.latch == 0 && c.irq_out == 0) c.latch = 22;
    c.irq_reload = 0;
    cyc_mmc3_trace_clock(address);
    return;
  }
  // RAMBO-1 in cycle mode ignores A12.
  if (c.irq_cycle_mode) return;
  rambo_clock(2);
}
