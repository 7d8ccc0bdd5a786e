// Jaleco SS88006 (18): every bank register is loaded as two 4-bit halves, and
// the CPU-cycle IRQ counter (counted in cycle_counters.cpp) has a selectable
// width of 16, 12, 8 or 4 bits.
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"

namespace {

void set_nibble(uint8_t& r, bool high, uint8_t n) {
  r = high ? (uint8_t)((r & 0x0F) | (n << 4)) : (uint8_t)((r & 0xF0) | n);
}

}  // namespace

void cyc_ss88006_sync() {
  CycCart& c = cyc_cart;
  const uint32_t a = cyc_prg_mask();
  for (int i = 0; i < 3; i++) cyc_prg8(2 * i, c.ss88006_prg[i] & 0x3F);
  cyc_set_prg4(6, a & ~1u);
  cyc_set_prg4(7, a);
  for (int i = 0; i < 8; i++) cyc_set_chr1(i, c.ss88006_chr[i]);
  c.mirroring = c.ss88006_mirror & 3;  // same order: horizontal, vertical, page 0, page 1
  if (c.wram_enabled) {
    c.wram_readable = c.ss88006_ram & 1;
    c.wram_writable = (c.ss88006_ram & 3) == 3;
  } else {
    c.wram_readable = c.wram_writable = 0;
  }
}

void cyc_ss88006_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  const uint32_t g = ((address >> 12) & 7) * 2 + ((address >> 1) & 1);
  const bool high = address & 1;
  const uint8_t n = v & 0xF;
  if (g <= 2) {
    set_nibble(c.ss88006_prg[g], high, n);
  } else if (g == 3) {
    if (!high) c.ss88006_ram = n;
  } else if (g <= 11) {
    set_nibble(c.ss88006_chr[g - 4], high, n);
  } else if (g <= 13) {
    c.ss88006_irq_reload[(g - 12) * 2 + (high ? 1 : 0)] = n;
  } else {
    switch (address & 3) {
      case 0: {
        c.irq_out = 0;
        const uint8_t* r = c.ss88006_irq_reload;
        c.ss88006_irq_counter = (uint16_t)(r[0] | (r[1] << 4) | (r[2] << 8) | (r[3] << 12));
        break;
      }
      case 1:
        c.ss88006_irq_ctrl = n;
        c.irq_out = 0;
        break;
      case 2: c.ss88006_mirror = v & 3; break;
      default: break;  // $F003: the speech chip, not present on these boards
    }
  }
  cyc_ss88006_sync();
}
