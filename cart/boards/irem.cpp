// Irem G-101 (32) and H3001 (65): two switchable 8 KB program banks whose
// position can swap, eight directly written 1 KB CHR banks and, on the H3001,
// a 16-bit CPU-cycle IRQ counter (counted in cycle_counters.cpp).
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"

void cyc_irem_sync() {
  CycCart& c = cyc_cart;
  const uint32_t a = cyc_prg_mask();
  if (c.board == 32) {
    const uint32_t p = (c.reg[0] & 0x1Fu) * 2;
    // Submapper 1 (Major League) wires neither the swap nor the mirroring bit.
    const bool one_screen = c.header.submapper == 1;
    if ((c.ctrl & 2) && !one_screen) {
      cyc_set_prg4(4, p);
      cyc_set_prg4(5, p + 1);
      cyc_set_prg4(0, a & ~3u);
      cyc_set_prg4(1, a & ~2u);
    } else {
      cyc_set_prg4(0, p);
      cyc_set_prg4(1, p + 1);
      cyc_set_prg4(4, a & ~3u);
      cyc_set_prg4(5, a & ~2u);
    }
    cyc_prg8(2, c.reg[1] & 0x1F);
    cyc_set_prg4(6, a & ~1u);
    cyc_set_prg4(7, a);
    c.mirroring = one_screen ? 3 : (uint8_t)(1 - (c.ctrl & 1));
    return;
  }
  const uint32_t p = 2u * c.reg[0];
  if (c.ctrl & 0x80) {
    cyc_set_prg4(4, p);
    cyc_set_prg4(5, p + 1);
    cyc_set_prg4(0, a & 0x7C);
    cyc_set_prg4(1, a & 0x7D);
  } else {
    cyc_set_prg4(0, p);
    cyc_set_prg4(1, p + 1);
    cyc_set_prg4(4, a & 0x7C);
    cyc_set_prg4(5, a & 0x7D);
  }
  cyc_prg8(2, c.reg[1]);
  cyc_set_prg4(6, a & 0x7E);
  cyc_set_prg4(7, a & 0x7F);
  switch (c.mirror_reg >> 6) {
    case 0: c.mirroring = 1; break;
    case 2: c.mirroring = 0; break;
    default: c.mirroring = 2; break;
  }
}

void cyc_irem_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  const uint32_t block = address & 0xF000;
  if (block == 0xB000) {  // CHR banks are written straight into the windows
    cyc_set_chr1(address & 7, v);
    return;
  }
  if (block == 0x8000) {
    c.reg[0] = v;
  } else if (block == 0xA000) {
    c.reg[1] = v;
  } else if (block == 0x9000 && c.board == 32) {
    c.ctrl = v;
  } else if (block == 0x9000) {
    switch (address & 7) {
      case 0: c.ctrl = v; break;
      case 1: c.mirror_reg = v; break;
      case 3:
        c.irq_out = 0;
        c.irq_enable = v >> 7;
        return;
      case 4:
        c.irq_out = 0;
        c.irq_counter16 = c.irq_latch16;
        return;
      case 5: c.irq_latch16 = (uint16_t)((c.irq_latch16 & 0x00FF) | (v << 8)); return;
      case 6: c.irq_latch16 = (uint16_t)((c.irq_latch16 & 0xFF00) | v); return;
      default: return;
    }
  } else {
    return;
  }
  cyc_irem_sync();
}

void cyc_irem_power_on() {
  if (cyc_cart.board == CYC_BOARD_IREM_H3001) cyc_cart.reg[1] = 1;
  cyc_irem_sync();
  cyc_chr_identity();
}
