// MMC1 family: MMC1 (1) and MMC1A (155). Four 5-bit registers loaded through a
// one-bit serial port at $8000-$FFFF; the variant (SNROM, SOROM, SUROM, SXROM,
// ...) follows from the sizes in the record and the submapper.
//
//   $8000-$9FFF control   (bits 0-1 mirroring, 2-3 PRG mode, 4 CHR 4 KB mode)
//   $A000-$BFFF CHR 0     $C000-$DFFF CHR 1     $E000-$FFFF PRG (bit 4 RAM disable)
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "core/bus.h"

void cyc_mmc1_sync() {
  CycCart& c = cyc_cart;
  uint8_t s = c.header.submapper;
  static constexpr uint8_t kMirror[4] = {2, 3, 1, 0};
  c.mirroring = (s == 7) ? (c.header.vertical ? 1 : 0) : kMirror[c.ctrl & 3];

  uint8_t d = ((c.ctrl & 0x10) && c.a12) ? c.chr1 : c.chr0;
  uint32_t l = (c.prg_banks <= 64) ? 0 : (d & 0x10);
  bool mmc1a = c.board == 155 || s == 3;
  uint32_t last = 15, first = 0;
  if (mmc1a && (c.prg & 0x10)) {
    last = (c.prg & 8) | 7;
    first = c.prg & 8;
  }
  uint32_t p = (c.prg & 0xF) | l;
  if (c.ctrl & 0x08) {
    uint32_t m = p * 4;
    if (((c.ctrl >> 2) & 3) == 2) {
      for (int i = 0; i < 4; i++) {
        cyc_set_prg4(i, (l | first) * 4 + i);
        cyc_set_prg4(4 + i, m + i);
      }
    } else {
      for (int i = 0; i < 4; i++) {
        cyc_set_prg4(i, m + i);
        cyc_set_prg4(4 + i, (l | last) * 4 + i);
      }
    }
  } else {
    for (int i = 0; i < 8; i++) cyc_set_prg4(i, (p >> 1) * 8 + i);
  }
  if (s == 5)
    for (int i = 0; i < 8; i++) cyc_set_prg4(i, i);

  if (c.ctrl & 0x10) {
    cyc_chr4lo(c.chr0);
    cyc_chr4hi(c.chr1);
  } else {
    cyc_chr8(c.chr0 >> 1);
  }

  uint32_t w = c.wram_size;
  uint8_t lock = mmc1a ? 0 : ((c.prg >> 4) & 1);
  bool open;
  if (c.chr_banks > 8) {
    c.wram_base = (w >= 0x4000) ? ((d >> 4) & 1) * 0x2000u : 0;
    open = (w >= 0x4000 && mmc1a) ? true : lock == 0;
  } else {
    if (w == 0x8000) {
      c.wram_base = ((d >> 2) & 3) * 0x2000u;
    } else if (w == 0x4000) {
      c.wram_base = ((d >> 3) & 1) * 0x2000u;
    } else {
      c.wram_base = 0;
    }
    open = !(lock == 1 || (c.prg_banks <= 64 && w == 0x2000 && (d & 0x10)));
  }
  c.wram_readable = c.wram_writable = open ? 1 : 0;
}

void cyc_mmc1_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  // The second write of a read-modify-write instruction lands one cycle after
  // the first; the serial port ignores it.
  if (cyc_hw.cycles == c.write_cycle + 1) return;
  c.write_cycle = cyc_hw.cycles;
  if (value & 0x80) {
    c.ctrl |= 0x0C;
    c.shift = 0;
    c.shift_count = 0;
    cyc_mmc1_sync();
    return;
  }
  c.shift = (uint8_t)((c.shift >> 1) | ((value & 1) << 4));
  c.shift_count++;
  if (c.shift_count <= 4) return;
  uint8_t result = c.shift;
  c.shift = 0;
  c.shift_count = 0;
  switch ((address >> 13) & 3) {
    case 0: c.ctrl = result; break;
    case 1: c.chr0 = result; break;
    case 2: c.chr1 = result; break;
    case 3: c.prg = result; break;
  }
  cyc_mmc1_sync();
}

// In 4 KB CHR mode the outer program bit and RAM bank come from the CHR
// register the picture unit is currently reading through (PPU A12).
void cyc_mmc1_a12_watch(uint16_t address) {
  CycCart& c = cyc_cart;
  uint8_t level = (address >> 12) & 1;
  if (level == c.a12) return;
  c.a12 = level;
  if ((c.ctrl & 0x10) && ((c.chr0 ^ c.chr1) & 0x1C)) cyc_mmc1_sync();
}

void cyc_mmc1_power_on() {
  cyc_cart.ctrl = 0x0C;
  cyc_mmc1_sync();
}
