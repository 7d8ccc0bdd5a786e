// Two MMC3-like chips with their own register maps: the Tengen RAMBO-1 (64,
// and 158 whose character line A17 picks the nametable page) and the Taito
// TC0190 (33) with its IRQ-capable successor TC0690 (48). Their counters are
// clocked in cycle_counters.cpp (A12 watch and M2 tick).
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"

void cyc_rambo_sync() {
  CycCart& c = cyc_cart;
  const uint8_t* r = c.rambo_reg;
  // Bit 6 of the bank select swaps r[6] and r[15] between the windows at slots 0 and 4, while r[7]
  // always lands at slot 2.
  const bool swap = c.bank_select & 0x40;
  cyc_prg8(swap ? 4 : 0, r[6]);
  cyc_prg8(swap ? 0 : 4, r[15]);
  cyc_prg8(2, r[7]);
  cyc_prg_last8();
  // Bit 7 picks the half that takes the r[0]/r[1] banks; the other half takes r[2]-r[5]. For
  // example, 0x80 gives h = 4, so the pair banks fill slots 4-7 and r[2]-r[5] fill slots 0-3.
  const int h = (c.bank_select & 0x80) ? 4 : 0;
  uint8_t banks[8];
  if (c.bank_select & 0x20) {
    banks[h] = r[0];
    banks[h + 1] = r[8];
    banks[h + 2] = r[1];
    banks[h + 3] = r[9];
  } else {
    // Without bit 5, r[0] and r[1] each give an even/odd pair, and r[8]/r[9] are ignored.
    banks[h] = r[0] & 0xFE;
    banks[h + 1] = r[0] | 1;
    banks[h + 2] = r[1] & 0xFE;
    banks[h + 3] = r[1] | 1;
  }
  for (int i = 0; i < 4; i++) banks[(h ^ 4) + i] = r[2 + i];
  for (int i = 0; i < 8; i++) {
    cyc_set_chr1(i, banks[i]);
    // Bit 7 of each 1 KB bank number is kept per slot for the nametable-page use named above.
    c.rambo_chr_a17[i] = banks[i] >> 7;
  }
  if (c.board == 64) c.mirroring = (~c.mirror_reg) & 1;
}

void cyc_rambo_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  switch (address & 0xE001) {
    case 0x8000: c.bank_select = v; break;
    // The low four bits of the bank select address all 16 register slots, including r[8], r[9] and
    // r[15].
    case 0x8001: c.rambo_reg[c.bank_select & 0xF] = v; break;
    case 0xA000: c.mirror_reg = v; break;
    // IRQ registers return early because they leave the banks unchanged.
    case 0xC000: c.irq_latch = v; return;
    case 0xC001:
      c.irq_reload = 1;
      c.irq_cycle_mode = v & 1;
      c.irq_cycle_prescaler = 0;
      return;
    case 0xE000:
      c.irq_enable = c.irq_out = c.irq_delay = 0;
      return;
    case 0xE001: c.irq_enable = 1; return;
    default: return;
  }
  cyc_rambo_sync();
}

void cyc_taito_tc_sync() {
  CycCart& c = cyc_cart;
  cyc_prg8(0, c.reg[0] & 0x3F);
  cyc_prg8(2, c.reg[1] & 0x3F);
  cyc_prg16hi(cyc_prg_mask() >> 2);
  cyc_chr2(0, c.reg[2]);
  cyc_chr2(2, c.reg[3]);
  for (int i = 0; i < 4; i++) cyc_set_chr1(4 + i, c.reg[4 + i]);
  c.mirroring = (c.mirror_reg & 0x40) ? 0 : 1;
}

void cyc_taito_tc_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  if (c.board == 33) {
    const uint32_t r = address & 0xA003;
    if (r == 0x8000) c.mirror_reg = v;
    // On board 33, $8000 feeds both mirroring (bit 6) and reg[0], whose bank uses only bits 0-5.
    // $A00x lands in reg[4+x], so $A002 sets reg[6].
    c.reg[(r & 0x2000 ? 4 : 0) + (r & 3)] = v;
    cyc_taito_tc_sync();
    return;
  }
  switch (address & 0xE003) {
    case 0x8000: case 0x8001: case 0x8002: case 0x8003: c.reg[address & 3] = v; break;
    case 0xA000: case 0xA001: case 0xA002: case 0xA003: c.reg[4 + (address & 3)] = v; break;
    case 0xC000: c.irq_latch = (uint8_t)~v; break;
    case 0xC001:
      c.irq_counter = 0;
      c.irq_reload = 1;
      break;
    case 0xC002: c.irq_enable = 1; break;
    case 0xC003:
      c.irq_enable = c.irq_out = c.latch = 0;  // also cancels a pending delayed IRQ
      break;
    case 0xE000: c.mirror_reg = v; break;
    // Unmapped addresses skip the resync.
    default: return;
  }
  cyc_taito_tc_sync();
}
