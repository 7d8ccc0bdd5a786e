// Sunsoft FME-7 (69, with the 5B sound chip), Sunsoft-3 (67) and Sunsoft-4
// (68). The FME-7 is a command/parameter pair with ROM or RAM at $6000 and a
// 16-bit CPU-cycle down-counter; the Sunsoft-3 has 2 KB character banks and a
// 16-bit counter written in two halves; the Sunsoft-4 may take its nametables
// from character ROM (served by the nametable hooks in cart/board.cpp).
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "cart/expaudio.h"

void cyc_sunsoft_sync() {
  CycCart& c = cyc_cart;
  if (c.board == 69) {
    for (int i = 0; i < 8; i++) cyc_set_chr1(i, c.fme7_chr[i]);
    for (int i = 0; i < 3; i++) cyc_prg8(2 * i, c.fme7_prg[1 + i] & 0x3F);
    cyc_prg_last8();
    c.mirroring = cyc_vrc_mirroring[c.fme7_mirror & 3];
    c.wram_base = c.wram_size ? ((c.fme7_prg[0] & 0x3Fu) * 8192) % c.wram_size : 0;
    c.wram_readable = c.wram_writable = c.fme7_prg[0] >= 0xC0;
    return;
  }
  if (c.board == 68) {
    cyc_prg16lo(c.prg & 0xF);
    cyc_prg16hi(cyc_prg_mask() >> 2);
    c.wram_readable = c.wram_writable = (c.prg >> 4) & 1;
    for (int k = 0; k < 4; k++) cyc_chr2(2 * k, c.reg[k]);
    c.mirroring = cyc_vrc_mirroring[c.ctrl & 3];
  }
}

void cyc_sunsoft_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  if (c.board == 69) {
    switch (address & 0xE000) {
      case 0x8000:
        c.fme7_command = v & 0xF;
        return;
      case 0xA000: {
        const uint8_t cmd = c.fme7_command;
        if (cmd < 8) {
          c.fme7_chr[cmd] = v;
        } else if (cmd < 12) {
          c.fme7_prg[cmd - 8] = v;
        } else if (cmd == 12) {
          c.fme7_mirror = v & 3;
        } else if (cmd == 13) {
          c.fme7_irq_ctrl = v;
          c.irq_out = 0;
          return;
        } else if (cmd == 14) {
          c.fme7_counter = (uint16_t)((c.fme7_counter & 0xFF00) | v);
          return;
        } else {
          c.fme7_counter = (uint16_t)((c.fme7_counter & 0x00FF) | (v << 8));
          return;
        }
        cyc_sunsoft_sync();
        return;
      }
      default:  // $C000 address and $E000 data of the 5B
        cyc_expaudio_write(address, v);
        return;
    }
  }
  if (c.board == 67) {
    switch (address & 0xF800) {
      case 0x8000: c.irq_out = 0; return;
      case 0x8800: case 0x9800: case 0xA800: case 0xB800:
        cyc_chr2(((address >> 12) & 3) * 2, v);
        return;
      case 0xC800:
        if (c.irq_mode == 0) c.irq_counter16 = (uint16_t)((c.irq_counter16 & 0x00FF) | (v << 8));
        else c.irq_counter16 = (uint16_t)((c.irq_counter16 & 0xFF00) | v);
        c.irq_mode ^= 1;
        return;
      case 0xD800:
        c.irq_mode = 0;
        c.irq_enable = (v >> 4) & 1;
        return;
      case 0xE800: c.mirroring = cyc_vrc_mirroring[v & 3]; return;
      case 0xF800: cyc_prg16lo(v); return;
      default: return;
    }
  }
  // Sunsoft-4
  switch (address >> 12) {
    case 0x8: case 0x9: case 0xA: case 0xB: c.reg[(address >> 12) - 8] = v; break;
    case 0xC: case 0xD: c.reg[4 + ((address >> 12) - 0xC)] = v | 0x80; break;
    case 0xE: c.ctrl = v; break;
    default: c.prg = v; break;
  }
  cyc_sunsoft_sync();
}

// FME-7 $6000-$7FFF while command 8 selects ROM (bit 6 clear).
bool cyc_fme7_rom_read(uint16_t address, uint8_t* value) {
  const CycCart& c = cyc_cart;
  if (!c.prg_data) return false;
  *value = c.prg_data[cyc_prg8_byte_offset((c.fme7_prg[0] & 0x3Fu) * 2, address)];
  return true;
}

void cyc_sunsoft_power_on() {
  if (cyc_cart.board == CYC_BOARD_SUNSOFT3) {
    cyc_prg_first_last16();
    cyc_chr_identity();
    return;
  }
  cyc_sunsoft_sync();
}
