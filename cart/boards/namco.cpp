// Namco 163 (19) and Namco 175 / 340 (210): three 8 KB program banks, eight
// 1 KB character banks (on the 163 also the console's nametable RAM), and on
// the 163 four nametable registers, 128 bytes of internal RAM behind an
// address/data port shared with its wavetable sound, a 15-bit CPU-cycle IRQ
// counter (counted in cycle_counters.cpp) and a work RAM write protect.
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "cart/expaudio.h"

namespace {

// One data-port access: the address advances after it, stopping at $7F.
uint8_t& n163_port_byte() {
  CycCart& c = cyc_cart;
  uint8_t& b = c.exram[c.n163_addr & 0x7F];
  if (c.n163_auto_inc && c.n163_addr < 0x7F) c.n163_addr++;
  return b;
}

}  // namespace

void cyc_namco_sync() {
  CycCart& c = cyc_cart;
  cyc_prg8(0, c.n163_prg0 & 0x3F);
  cyc_prg8(2, c.n163_prg1 & 0x3F);
  cyc_prg8(4, c.n163_prg2 & 0x3F);
  cyc_prg_last8();
  if (c.board == 19) {
    c.chr_ciram_mask = 0;
    for (int i = 0; i < 8; i++) {
      const uint8_t b = c.n163_chr[i];
      const bool ciram_off = (c.n163_prg1 >> (i < 4 ? 6 : 7)) & 1;
      if (b >= 0xE0 && !ciram_off) {
        c.chr_off[i] = (b & 1u) * 0x400;
        c.chr_writable[i] = 1;
        c.chr_ciram_mask |= (uint8_t)(1 << i);
      } else {
        cyc_set_chr1(i, b);
        c.chr_writable[i] = 0;
      }
    }
    // Writes go through the protect rule; reads through the common path.
    c.wram_readable = c.wram_enabled;
    c.wram_writable = 0;
    return;
  }
  for (int i = 0; i < 8; i++) {
    cyc_set_chr1(i, c.n163_chr[i]);
    c.chr_writable[i] = 0;
  }
  if (c.header.submapper == 2) {
    static constexpr uint8_t kMirror[4] = {2, 1, 3, 0};
    c.mirroring = kMirror[c.n163_prg0 >> 6];
  }
  c.wram_readable = c.wram_writable = (uint8_t)(c.wram_enabled && (c.n175_ram & 1));
}

// Board 19's writes below $8000 (board 210 takes the common work RAM write).
void cyc_namco_write_low(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  if (c.board != 19) return;
  if (address >= 0x4800 && address < 0x5000) {
    n163_port_byte() = v;
    cyc_expaudio_write(address, v);
  } else if (address >= 0x5000 && address < 0x5800) {
    c.n163_irq_counter = (uint16_t)((c.n163_irq_counter & 0xFF00) | v);
    c.irq_out = 0;
  } else if (address >= 0x5800 && address < 0x6000) {
    c.n163_irq_counter = (uint16_t)((c.n163_irq_counter & 0x00FF) | (v << 8));
    c.irq_out = 0;
  } else if (address >= 0x6000) {
    // Writable only with the $4x key in the high nibble and the 2 KB quarter's bit clear.
    if (!c.wram_enabled || c.wram_size == 0 || (c.n163_protect & 0xF0) != 0x40) return;
    if ((c.n163_protect >> ((address >> 11) & 3)) & 1) return;
    c.wram[((address & 0x1FFFu) + c.wram_base) % c.wram_size] = v;
  }
}

void cyc_namco_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  const uint32_t k = (address >> 11) & 0xF;
  if (k < 8) {
    c.n163_chr[k] = v;
  } else if (k < 12) {
    if (c.board == 19) c.n163_nt[k - 8] = v;
    else if (c.header.submapper == 1 && k == 8) c.n175_ram = v;
  } else if (k == 12) {
    c.n163_prg0 = v;
  } else if (k == 13) {
    c.n163_prg1 = v;
  } else if (k == 14) {
    c.n163_prg2 = v;
  } else if (c.board == 19) {
    c.n163_protect = v;
    c.n163_addr = v & 0x7F;
    c.n163_auto_inc = v >> 7;
    cyc_expaudio_write(address, v);
  }
  cyc_namco_sync();
}

bool cyc_namco_read(uint16_t address, uint8_t* value) {
  CycCart& c = cyc_cart;
  if (address >= 0x4800 && address < 0x5000) {
    *value = n163_port_byte();
    return true;
  }
  if (address >= 0x5000 && address < 0x6000) {
    *value = (address < 0x5800) ? (uint8_t)c.n163_irq_counter : (uint8_t)(c.n163_irq_counter >> 8);
    return true;
  }
  return false;  // $6000-$7FFF: the common work RAM read
}

void cyc_namco_power_on() {
  cyc_cart.n163_channel = 7;
  cyc_namco_sync();
}
