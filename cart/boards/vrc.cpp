// Konami VRC family: VRC1 (75), VRC2/VRC4 (21, 22, 23, 25), VRC3 (73), VRC6
// (24, 26) and VRC7 (85). The chips decode 4 KB address blocks; inside a block
// two register-select pins pick one of four registers, and each board wires
// those pins to different CPU address lines, so the address is first turned
// into the chip's register index x (0-3).
//
// The IRQ counters count in the board's M2 tick (cycle_counters.cpp); the
// sound registers of VRC6 and VRC7 go to the expansion sound unit.
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "cart/expaudio.h"
#include "core/bus.h"

namespace {

// VRC mirroring bits -> record mirroring: vertical, horizontal, page 0, page 1.
uint8_t vrc24_index(uint16_t a) {
  const CycCart& c = cyc_cart;
  const uint8_t sub = c.header.submapper;
  uint8_t lines1 = 0, lines2 = 0;  // the submapper-1/3 wiring and the submapper-2 wiring
  switch (c.board) {
    case 21:
      lines1 = (a >> 1) & 3;
      lines2 = (a >> 6) & 3;
      break;
    case 23:
      lines1 = a & 3;
      lines2 = (a >> 2) & 3;
      break;
    case 25:
      lines1 = (uint8_t)(((a & 1) << 1) | ((a >> 1) & 1));
      lines2 = (uint8_t)(((a >> 3) & 1) | ((a >> 1) & 2));
      break;
    default:  // 22
      return (uint8_t)(((a & 1) << 1) | ((a >> 1) & 1));
  }
  if (sub == 1 || sub == 3) return lines1;
  if (sub == 2) return lines2;
  return lines1 | lines2;  // unknown wiring: both pairs of lines reach the pins
}

// The IRQ control bits of every counting VRC: acknowledge, mode and enable;
// an enabling write stamps the cycle the counter skips. True when it enables
// (the caller then reloads its counter from the latch).
bool vrc_irq_control_bits(uint8_t v) {
  CycCart& c = cyc_cart;
  c.irq_out = 0;
  c.irq_mode = v & 7;
  c.irq_enable = (v >> 1) & 1;
  if (c.irq_enable) c.write_cycle = cyc_hw.cycles + 1;
  return c.irq_enable;
}

// IRQ control shared by VRC4 $F002, VRC6 $F001 and VRC7 $F000.
void vrc_irq_control(uint8_t v) {
  CycCart& c = cyc_cart;
  c.irq_prescaler = 341;
  if (vrc_irq_control_bits(v)) c.irq_counter = c.irq_latch;
}

void vrc_irq_acknowledge() {
  CycCart& c = cyc_cart;
  c.irq_out = 0;
  c.irq_enable = c.irq_mode & 1;
}

void vrc24_sync() {
  CycCart& c = cyc_cart;
  const uint32_t a = cyc_prg_mask();
  const bool vrc2 = cyc_vrc2_mode();
  const bool swap = !vrc2 && (c.ctrl & 2);
  // The fixed second-to-last 8 KB and the switchable reg[0] trade places.
  if (swap) {
    cyc_set_prg4(0, a & ~3u);
    cyc_set_prg4(1, a & ~2u);
    cyc_prg8(4, c.reg[0]);
  } else {
    cyc_prg8(0, c.reg[0]);
    cyc_set_prg4(4, a & ~3u);
    cyc_set_prg4(5, a & ~2u);
  }
  cyc_prg8(2, c.reg[1]);
  cyc_set_prg4(6, a & ~1u);
  cyc_set_prg4(7, a);
  // Board 22 leaves the lowest CHR line unconnected.
  for (int i = 0; i < 8; i++) cyc_set_chr1(i, c.board == 22 ? (uint32_t)(c.vrc_chr[i] >> 1) : c.vrc_chr[i]);
  c.mirroring = cyc_vrc_mirroring[c.mirror_reg & (vrc2 ? 1 : 3)];
  c.wram_readable = c.wram_writable = vrc2 ? 1 : (c.ctrl & 1);
}

void vrc24_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  const uint8_t x = vrc24_index(address);
  const bool vrc2 = cyc_vrc2_mode();
  const uint32_t block = address >> 12;
  switch (block) {
    case 0x8: c.reg[0] = v & 0x1F; break;
    case 0xA: c.reg[1] = v & 0x1F; break;
    case 0x9:
      if (vrc2 || x == 0) c.mirror_reg = v;
      else if (x == 2) c.ctrl = v & 3;  // bit 0 work RAM, bit 1 program swap
      break;
    case 0xB: case 0xC: case 0xD: case 0xE: {
      const uint32_t k = (block - 0xB) * 2 + (x >> 1);
      uint16_t& r = c.vrc_chr[k];
      if (x & 1) r = (uint16_t)((r & 0xF) | ((v & (vrc2 ? 0xF : 0x1F)) << 4));
      else r = (uint16_t)((r & 0x1F0) | (v & 0xF));
      break;
    }
    default:  // $F000: the IRQ (VRC4 only)
      if (vrc2) return;
      switch (x) {
        case 0: c.irq_latch = (uint8_t)((c.irq_latch & 0xF0) | (v & 0xF)); break;
        case 1: c.irq_latch = (uint8_t)((c.irq_latch & 0x0F) | ((v & 0xF) << 4)); break;
        case 2: vrc_irq_control(v); break;
        default: vrc_irq_acknowledge(); break;
      }
      return;
  }
  vrc24_sync();
}

void vrc6_sync() {
  CycCart& c = cyc_cart;
  const uint32_t a = cyc_prg_mask();
  cyc_prg16lo(c.prg);
  cyc_prg8(4, c.chr0);
  cyc_set_prg4(6, a & ~1u);
  cyc_set_prg4(7, a);
  c.wram_readable = c.wram_writable = (c.ctrl >> 7) & 1;
  const uint16_t* r = c.vrc_chr;
  const bool pairs = c.ctrl & 0x20;  // 2 KB banks from even/odd halves instead of doubled 1 KB banks
  if ((c.ctrl & 3) == 1) {
    for (int k = 0; k < 4; k++) {
      cyc_set_chr1(2 * k, pairs ? (r[k] & 0xFEu) : r[k]);
      cyc_set_chr1(2 * k + 1, pairs ? (r[k] | 1u) : r[k]);
    }
    return;
  }
  for (int i = 0; i < 4; i++) cyc_set_chr1(i, r[i]);
  if (!(c.ctrl & 2)) {
    for (int i = 4; i < 8; i++) cyc_set_chr1(i, r[i]);
  } else {
    for (int k = 0; k < 2; k++) {
      cyc_set_chr1(4 + 2 * k, pairs ? (r[4 + k] & 0xFEu) : r[4 + k]);
      cyc_set_chr1(5 + 2 * k, pairs ? (r[4 + k] | 1u) : r[4 + k]);
    }
  }
}

void vrc6_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  uint8_t x = address & 3;
  if (c.board == 26) x = (uint8_t)(((x & 1) << 1) | (x >> 1));
  const uint32_t block = address >> 12;
  switch (block) {
    case 0x8: c.prg = v & 0xF; break;
    case 0xC: c.chr0 = v & 0x1F; break;
    case 0x9: case 0xA: case 0xB:
      if (block == 0xB && x == 3) {
        c.ctrl = v;
        break;
      }
      cyc_expaudio_write((uint16_t)((address & 0xF000) | x), v);
      return;
    case 0xD: case 0xE: c.vrc_chr[(block - 0xD) * 4 + x] = v; break;
    case 0xF:
      if (x == 0) c.irq_latch = v;
      else if (x == 1) vrc_irq_control(v);
      else if (x == 2) vrc_irq_acknowledge();
      return;
    default:
      return;
  }
  vrc6_sync();
}

void vrc7_sync() {
  CycCart& c = cyc_cart;
  const uint32_t a = cyc_prg_mask();
  cyc_prg8(0, c.reg[0]);
  cyc_prg8(2, c.reg[1]);
  cyc_prg8(4, c.reg[2]);
  cyc_set_prg4(6, a & ~1u);
  cyc_set_prg4(7, a);
  for (int i = 0; i < 8; i++) cyc_set_chr1(i, c.vrc_chr[i]);
  c.wram_readable = c.wram_writable = (c.ctrl >> 7) & 1;
  c.mirroring = cyc_vrc_mirroring[c.ctrl & 3];
}

void vrc7_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  const uint8_t sub = c.header.submapper;
  const uint16_t mask = sub == 1 ? 0x08 : sub == 2 ? 0x10 : 0x18;
  const uint8_t p0 = (address & mask) ? 1 : 0;
  const uint8_t pos = (uint8_t)((((address >> 5) & 1) << 1) | p0);
  const uint32_t block = address >> 12;
  switch (block) {
    case 0x8:
      if (pos > 1) return;
      c.reg[pos] = v & 0x3F;
      break;
    case 0x9:
      if (pos == 0) {
        c.reg[2] = v & 0x3F;
        break;
      }
      // The FM ports; bit 6 of $E000 holds the synthesiser silent and deaf.
      if (p0 && !(c.ctrl & 0x40)) cyc_expaudio_write(address, v);
      return;
    case 0xA: case 0xB: case 0xC: case 0xD:
      if (pos > 1) return;
      c.vrc_chr[(block - 0xA) * 2 + pos] = v;
      break;
    case 0xE:
      if (pos == 1) {
        c.irq_latch = v;
        return;
      }
      if (pos != 0) return;
      if ((v & 0x40) && !(c.ctrl & 0x40)) cyc_expaudio_vrc7_recreate();
      c.ctrl = v;
      break;
    case 0xF:
      if (pos == 0) vrc_irq_control(v);
      else if (pos == 1) vrc_irq_acknowledge();
      return;
    default:
      return;
  }
  vrc7_sync();
}

void vrc1_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  switch (address >> 12) {
    case 0x8: cyc_prg8(0, v & 0xF); break;
    case 0xA: cyc_prg8(2, v & 0xF); break;
    case 0xC: cyc_prg8(4, v & 0xF); break;
    case 0x9:
      c.ctrl = v;
      c.mirroring = (uint8_t)(1 - (v & 1));
      break;
    case 0xE: c.chr0 = v & 0xF; break;
    case 0xF: c.chr1 = v & 0xF; break;
    default: break;
  }
  // $9000 bits 1 and 2 are the fifth bit of each 4 KB CHR bank.
  cyc_chr4lo(((c.ctrl << 3) & 0x10) | c.chr0);
  cyc_chr4hi(((c.ctrl << 2) & 0x10) | c.chr1);
}

void vrc3_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  const uint32_t block = address >> 12;
  switch (block) {
    case 0x8: case 0x9: case 0xA: case 0xB: {
      const uint32_t shift = (block - 8) * 4;
      c.irq_latch16 = (uint16_t)((c.irq_latch16 & ~(0xFu << shift)) | ((v & 0xFu) << shift));
      break;
    }
    case 0xC:
      if (vrc_irq_control_bits(v)) c.irq_counter16 = c.irq_latch16;
      break;
    case 0xD:
      vrc_irq_acknowledge();
      break;
    case 0xF:
      c.prg = v & 7;
      cyc_prg16lo(c.prg);
      break;
    default:
      break;
  }
}

}  // namespace

bool cyc_vrc2_mode() {
  const CycCart& c = cyc_cart;
  return c.board == 22 || ((c.board == 23 || c.board == 25) && c.header.submapper == 3);
}

void cyc_vrc_sync() {
  switch (cyc_cart.board) {
    case 21: case 22: case 23: case 25: vrc24_sync(); break;
    case 24: case 26: vrc6_sync(); break;
    case 85: vrc7_sync(); break;
    default: break;
  }
}

void cyc_vrc_write(uint16_t address, uint8_t value) {
  switch (cyc_cart.board) {
    case 21: case 22: case 23: case 25: vrc24_write(address, value); break;
    case 24: case 26: vrc6_write(address, value); break;
    case 85: vrc7_write(address, value); break;
    case 75: vrc1_write(address, value); break;
    case 73: vrc3_write(address, value); break;
    default: break;
  }
}

// $6000-$7FFF of VRC2/VRC4. Without work RAM a VRC2 keeps one bit at
// $6000-$6FFF; with it, its RAM fills the range (2 KB mirrored). A VRC4's
// 2 KB RAM does not decode $7000-$7FFF.
void cyc_vrc_wram_write(uint16_t address, uint8_t value, void (*common)(uint16_t, uint8_t)) {
  CycCart& c = cyc_cart;
  if (cyc_vrc2_mode() && !c.wram_enabled) {
    if (address < 0x7000) c.latch = value & 1;
    return;
  }
  if (!cyc_vrc2_mode() && c.wram_size == 2048 && address >= 0x7000) return;
  common(address, value);
}

bool cyc_vrc_wram_read(uint16_t address, uint8_t* value, bool (*common)(uint16_t, uint8_t*)) {
  const CycCart& c = cyc_cart;
  if (cyc_vrc2_mode() && !c.wram_enabled) {
    if (address >= 0x7000) return false;
    *value = (uint8_t)((*value & 0xFE) | c.latch);
    return true;
  }
  if (!cyc_vrc2_mode() && c.wram_size == 2048 && address >= 0x7000) return false;
  return common(address, value);
}

uint16_t cyc_board_vrc6_nametable_bank(uint32_t n) {
  const CycCart& c = cyc_cart;
  const uint8_t m = c.ctrl & 7;
  uint16_t r;
  if (m == 1 || m == 5) r = c.vrc_chr[4 + n];
  else if (m >= 2 && m <= 4) r = c.vrc_chr[6 + (n & 1)];
  else r = c.vrc_chr[6 + n / 2];
  if (!(c.ctrl & 0x20) || (c.ctrl & 3) == 1 || (c.ctrl & 3) == 2) return r;
  const uint8_t e = (uint8_t)((c.ctrl >> 2) ^ ((c.ctrl & 3) == 3 ? 1 : 0));
  const uint16_t f = (uint16_t)(((e & 1) ? c.vrc_chr[6 + (n & 1)] : c.vrc_chr[6 + n / 2]) & 0xFE);
  switch (e & 3) {
    case 0: return (uint16_t)(f | (n & 1));
    case 1: return (uint16_t)(f | (n / 2));
    case 2: return f;
    default: return (uint16_t)(f | 1);
  }
}

// With $B003 bit 4 set the nametables come from CHR; writes reach it only when it is RAM.
bool cyc_vrc6_nametable_read(uint16_t address, uint8_t rd, uint8_t* value) {
  const CycCart& c = cyc_cart;
  if (!(c.ctrl & 0x10)) return false;
  if (!rd || !c.chr_data || !c.chr_banks) return true;
  uint32_t offset = (cyc_board_vrc6_nametable_bank((address >> 10) & 3) % c.chr_banks) * 1024 + (address & 0x3FF);
  if (c.chr_is_ram && c.chr_size) offset %= c.chr_size;
  *value = c.chr_data[offset];
  return true;
}

bool cyc_vrc6_nametable_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  if (!(c.ctrl & 0x10)) return false;
  if (c.chr_is_ram && c.chr_size && c.chr_data) {
    const uint32_t bank = cyc_board_vrc6_nametable_bank((address >> 10) & 3);
    c.chr_data[((bank * 1024) | (address & 0x3FFu)) % c.chr_size] = value;
  }
  return true;
}

void cyc_vrc_power_on() {
  CycCart& c = cyc_cart;
  switch (c.board) {
    case CYC_BOARD_VRC3:
      cyc_prg_first_last16();
      cyc_chr_identity();
      return;
    case CYC_BOARD_VRC1: {
      const uint32_t a = cyc_prg_mask();
      cyc_set_prg_windows({0, 1, 2, 3, 4, 5, a & ~1u, a});
      for (int i = 0; i < 4; i++) {
        cyc_set_chr1(i, i);
        cyc_set_chr1(4 + i, i);
      }
      c.mirroring = 1;
      return;
    }
    case CYC_BOARD_VRC6A: case CYC_BOARD_VRC6B:
      c.vrc6_step[0] = c.vrc6_step[1] = 0x0F;
      c.ctrl = 0x20;
      break;
    case CYC_BOARD_VRC7:
      c.reg[1] = 1;
      c.reg[2] = 2;
      break;
    default:  // VRC2 and VRC4
      c.reg[1] = 1;
      break;
  }
  c.irq_prescaler = 341;
  cyc_vrc_sync();
}
