// MMC2 (9) and MMC4 (10): each 4 KB pattern half switches between two banks
// when the picture unit fetches tile $FD or $FE from it.
//
//   $A000 PRG bank (MMC2 8 KB, MMC4 16 KB)   $B000/$C000 CHR $0000 for latch 0 = $FD / 1 = $FE
//   $D000/$E000 CHR $1000 for latch 0 / 1    $F000 mirroring
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"

void cyc_mmc24_chr_update() {
  CycCart& c = cyc_cart;
  cyc_chr4lo(c.reg[c.chr0 & 1]);
  cyc_chr4hi(c.reg[2 + (c.chr1 & 1)]);
}

void cyc_mmc24_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  switch (address >> 12) {
    case 0xA:
      c.prg = value & 0xF;
      if (c.board == 9) {
        cyc_prg8(0, c.prg);
      } else {
        cyc_prg16lo(c.prg);
      }
      break;
    case 0xB: case 0xC: case 0xD: case 0xE:
      c.reg[(address >> 12) - 0xB] = value & 0x1F;
      cyc_mmc24_chr_update();
      break;
    case 0xF:
      c.mirroring = (~value) & 1;
      break;
    default:
      break;
  }
}

// The latch test of the last recorded pattern read, at the first dot step with
// the read strobe inactive: the new bank applies from the next fetch on. MMC2
// switches table 0 only on the exact rows $0FD8/$0FE8; everything else matches
// any row of tiles $FD/$FE.
void cyc_mmc24_latch_check() {
  CycCart& c = cyc_cart;
  c.pattern_pending = 0;
  uint16_t key = c.pattern_addr;
  if (c.board == 10 || (key & 0x1000)) key &= 0x1FF8;
  switch (key) {
    case 0x0FD8: c.chr0 = 0; break;
    case 0x0FE8: c.chr0 = 1; break;
    case 0x1FD8: c.chr1 = 0; break;
    case 0x1FE8: c.chr1 = 1; break;
    default: return;
  }
  cyc_mmc24_chr_update();
}

void cyc_mmc24_power_on() {
  CycCart& c = cyc_cart;
  if (c.board == CYC_BOARD_MMC2) {
    const uint32_t a = cyc_prg_mask();
    cyc_set_prg_windows({0, a & 1, a & ~5u, a & ~4u, a & ~3u, a & ~2u, a & ~1u, a});
  } else {
    cyc_prg_first_last16();
  }
  c.chr0 = c.chr1 = 1;
  cyc_mmc24_chr_update();
}
