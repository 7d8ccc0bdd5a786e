// Taito X1-005 (80, and 207 whose character registers pick the nametable
// page) and X1-017 (82, and 552 with its program bank bits in reverse order).
// All registers sit at $7EF0-$7EFF; the small internal RAM answers only while
// its protect registers hold the magic values. Writes at $8000 and above are
// ignored.
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"

namespace {

bool x1_017() { return cyc_cart.board == 82 || cyc_cart.board == 552; }

uint32_t prg_bank(uint8_t r) {
  switch (cyc_cart.board) {
    case 82: return (r >> 2) & 0xF;
    case 552: {
      uint32_t out = 0;
      for (int i = 0; i < 6; i++) out |= ((r >> i) & 1u) << (5 - i);
      return out;
    }
    default: return r & 0x3F;
  }
}

// Offset of the internal RAM byte at a CPU address, or -1 while it is closed.
int32_t ram_offset(uint16_t address) {
  const CycCart& c = cyc_cart;
  if (address < 0x6000 || !c.wram_enabled || c.wram_size == 0) return -1;
  if (!x1_017()) {
    if (address < 0x7F00 || c.vrc_chr[0] != 0xA3) return -1;
    return (int32_t)((address & 0x7Fu) % c.wram_size);
  }
  uint16_t key;
  if (address < 0x6800) key = 0xCA;
  else if (address < 0x7000) key = 0x69;
  else if (address < 0x7400) key = 0x84;
  else return -1;
  const int which = (address - 0x6000) >> 11;
  if (c.vrc_chr[which] != key) return -1;
  return (int32_t)((address - 0x6000u) % c.wram_size);
}

}  // namespace

void cyc_taito_x1_sync() {
  CycCart& c = cyc_cart;
  cyc_prg8(0, prg_bank(c.reg[6]));
  cyc_prg8(2, prg_bank(c.reg[7]));
  cyc_prg8(4, prg_bank(c.chr0));
  cyc_prg_last8();
  // X1-017 with $7EF6 bit 1 swaps the 2 KB and 1 KB halves.
  const int two_k = (x1_017() && (c.ctrl & 2)) ? 4 : 0;
  cyc_chr2(two_k, c.reg[0] >> 1);
  cyc_chr2(two_k + 2, c.reg[1] >> 1);
  for (int i = 0; i < 4; i++) cyc_set_chr1((two_k ^ 4) + i, c.reg[2 + i]);
  if (c.board != 207) c.mirroring = c.ctrl & 1;
}

void cyc_taito_x1_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  if (address >= 0x7EF0 && address <= 0x7EFF) {
    const uint32_t r = address & 0xF;
    if (r < 6) {
      c.reg[r] = v;
    } else if (r == 6) {
      c.ctrl = v;
    } else if (!x1_017()) {
      if (r == 8 || r == 9) c.vrc_chr[0] = v;
      else if (r == 10 || r == 11) c.reg[6] = v;
      else if (r == 12 || r == 13) c.reg[7] = v;
      else if (r >= 14) c.chr0 = v;
    } else {
      if (r <= 9) c.vrc_chr[r - 7] = v;
      else if (r == 10) c.reg[6] = v;
      else if (r == 11) c.reg[7] = v;
      else if (r == 12) c.chr0 = v;
    }
    cyc_taito_x1_sync();
    return;
  }
  const int32_t offset = address < 0x8000 ? ram_offset(address) : -1;
  if (offset >= 0) c.wram[offset] = v;
}

bool cyc_taito_x1_read(uint16_t address, uint8_t* value) {
  const int32_t offset = ram_offset(address);
  if (offset < 0) return false;
  *value = cyc_cart.wram[offset];
  return true;
}
