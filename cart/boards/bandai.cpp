// Bandai FCG / LZ93D50 boards: 16 (with or without a serial EEPROM), 159
// (X24C01), 157 (Datach: two EEPROMs and a barcode reader) and 153 (BA-JUMP2:
// work RAM and a 512 KB program ROM whose half follows the pattern table the
// picture unit reads). Sixteen registers by address bits 0-3; the EEPROMs are
// I2C chips clocked bit by bit by the program through register 13. The 16-bit
// IRQ counter and the EEPROM write cycle are counted in cycle_counters.cpp.
#include <cstring>

#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "core/bus.h"

namespace {

// Cycles an EEPROM page write keeps the chip busy after the stop condition.
constexpr uint64_t kWriteCycles = 8949;

uint8_t data_bit(const CycEeprom& e, int bit) { return (e.data[e.address] >> bit) & 1; }

// The byte the master just clocked in, at its eighth bit.
uint8_t byte_received(CycEeprom& e) {
  switch (e.state) {
    case 1:
      if (e.size == 128) {  // X24C01: the address comes with the read bit
        e.address = e.shift >> 1;
        return (e.shift & 1) ? 5 : 3;
      }
      if (e.shift == 0xA0) return 2;
      if (e.shift == 0xA1) return 5;
      return 0;  // another device: no acknowledge, back to idle
    case 2:
      e.address = e.shift;
      return 3;
    default: {
      // Page write: four bytes, the address wrapping inside its page.
      const uint8_t slot = e.address & 3;
      e.page_buf[slot] = e.shift;
      e.page_mask |= (uint8_t)(1 << slot);
      e.page_base = e.address & 0xFC;
      e.address = (uint8_t)((e.address & 0xFC) | ((e.address + 1) & 3));
      return 3;
    }
  }
}

void eeprom_step(CycEeprom& e, uint8_t k, uint8_t d) {
  if (e.size == 0) return;
  const uint64_t now = cyc_hw.cycles;
  if (e.busy_until) {
    if (now < e.busy_until) {  // the chip ignores the bus while it writes
      e.scl = k;
      e.sda = d;
      return;
    }
    cyc_eeprom_commit(e);
  }
  if (k && !e.scl) {
    switch (e.state) {
      case 1: case 2: case 3:
        e.shift = (uint8_t)((e.shift << 1) | d);
        if (++e.bit_count == 8) {
          e.next_state = byte_received(e);
          e.state = 4;
          e.ack_phase = 0;
          e.bit_count = 0;
        }
        break;
      case 5: e.bit_count++; break;
      case 6:
        e.ack_phase = 1;
        e.next_state = d ? 0 : 5;
        break;
      case 4:
        if (e.ack_phase == 1) e.ack_phase = 2;
        break;
      default: break;
    }
  } else if (k && e.scl) {
    if (d != e.sda && !e.sda_low) {
      if (!d) {  // start
        e.state = 1;
        e.page_mask = 0;
        e.bit_count = e.shift = 0;
      } else {  // stop: a pending page starts its write cycle
        e.state = 0;
        if (e.page_mask) e.busy_until = now + kWriteCycles;
      }
    }
  } else if (!k && e.scl) {
    switch (e.state) {
      case 4:
        if (e.ack_phase == 0) {
          e.ack_phase = 1;
          e.sda_low = e.next_state != 0;
        } else if (e.ack_phase == 2) {
          e.sda_low = 0;
          e.bit_count = 0;
          e.state = e.next_state;
          if (e.state == 5) e.sda_low = !data_bit(e, 7);
        }
        break;
      case 5:
        if (e.bit_count == 8) {
          e.sda_low = 0;
          e.state = 6;
          e.ack_phase = 0;
          e.address = (uint8_t)((e.address + 1) & (e.size - 1));
        } else {
          e.sda_low = !data_bit(e, 7 - e.bit_count);
        }
        break;
      case 6:
        if (e.ack_phase) {
          e.bit_count = 0;
          e.state = e.next_state;
          e.sda_low = e.state == 5 ? !data_bit(e, 7) : 0;
        }
        break;
      default: break;
    }
  }
  e.scl = k;
  e.sda = d;
}

// Both Datach chips share the data line; three passes let an acknowledge or
// a data bit driven by one chip reach the other.
void datach_step() {
  CycCart& c = cyc_cart;
  for (int pass = 0; pass < 3; pass++) {
    const uint8_t d = (c.ctrl & 0xC0) && !c.eeprom[0].sda_low && !c.eeprom[1].sda_low;
    eeprom_step(c.eeprom[0], (c.ctrl >> 5) & 1, d);
    eeprom_step(c.eeprom[1], (c.reg[c.bank_select & 3] >> 3) & 1, d);
  }
}

// Whether board 16 decodes its registers in this half of the address space.
bool decodes(uint16_t address) {
  const CycCart& c = cyc_cart;
  if (address < 0x6000) return false;
  const bool low = address < 0x8000;
  if (c.board != 16) return !low;
  if (c.header.submapper == 4) return low;
  if (c.header.submapper == 5) return !low;
  return true;
}

}  // namespace

void cyc_eeprom_commit(CycEeprom& e) {
  for (int i = 0; i < 4; i++)
    if (e.page_mask & (1 << i)) e.data[(uint8_t)(e.page_base + i)] = e.page_buf[i];
  e.busy_until = 0;
  e.page_mask = 0;
}

void cyc_bandai_sync() {
  CycCart& c = cyc_cart;
  if (c.board == 153) {
    const uint32_t o = c.reg[c.bank_select & 3] & 1;
    cyc_prg16lo(o * 16 + (c.prg & 0xF));
    cyc_prg16hi(o ? 31 : 15);
    for (int i = 0; i < 8; i++) cyc_set_chr1(i, i);
    c.wram_readable = c.wram_writable = (c.ctrl >> 5) & 1;
  } else {
    cyc_prg16lo(c.prg & 0xF);
    cyc_prg16hi(cyc_prg_mask() >> 2);
    for (int i = 0; i < 8; i++) cyc_set_chr1(i, c.board == 157 ? (uint32_t)i : c.reg[i]);
  }
  c.mirroring = cyc_vrc_mirroring[c.mirror_reg & 3];
}

void cyc_bandai_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  if (c.board == 153 && address >= 0x6000 && address < 0x8000) {
    if (c.wram_writable) c.wram[address & 0x1FFF] = v;
    return;
  }
  if (!decodes(address)) return;
  const bool high = address >= 0x8000;
  const uint32_t r = address & 0xF;
  if (r < 8) {
    c.reg[r] = v;
    cyc_bandai_sync();
    if (c.board == 157) datach_step();
  } else if (r == 8) {
    c.prg = v;
    cyc_bandai_sync();
  } else if (r == 9) {
    c.mirror_reg = v;
    cyc_bandai_sync();
  } else if (r == 10) {
    c.irq_out = 0;
    c.irq_enable = v & 1;
    if (high) c.irq_counter16 = c.irq_latch16;
    c.write_cycle = cyc_hw.cycles + 1;
  } else if (r == 11 || r == 12) {
    uint16_t& target = high ? c.irq_latch16 : c.irq_counter16;
    target = (r == 11) ? (uint16_t)((target & 0xFF00) | v) : (uint16_t)((target & 0x00FF) | (v << 8));
  } else if (r == 13 && high) {
    c.ctrl = v;
    if (c.board == 153) cyc_bandai_sync();
    else if (c.board == 157) datach_step();
    else eeprom_step(c.eeprom[0], (v >> 5) & 1, (v & 0xC0) != 0);
  }
}

bool cyc_bandai_read(uint16_t address, uint8_t* value) {
  const CycCart& c = cyc_cart;
  if (address < 0x6000) return false;
  if (c.board == 153) {
    if (c.wram_readable) *value = c.wram[address & 0x1FFF];
    if (c.ctrl & 0x80) *value &= 0xEF;
    return c.wram_readable || (c.ctrl & 0x80);
  }
  if (!(c.ctrl & 0x80) || (c.board == 16 && c.header.submapper == 4)) return false;
  uint8_t low = c.eeprom[0].sda_low;
  uint8_t keep = 0xEF;
  uint8_t bits = 0;
  if (c.board == 157) {
    low |= c.eeprom[1].sda_low;
    keep = 0xE7;
    const uint64_t now = cyc_hw.cycles;
    if (c.barcode_module_cycles && now >= c.barcode_start) {
      const uint64_t m = (now - c.barcode_start) / c.barcode_module_cycles;
      if (m < c.barcode_count) bits = (uint8_t)((c.barcode_bits[m] & 1) << 3);
    }
  }
  if (!low) bits |= 0x10;
  *value = (uint8_t)((*value & keep) | bits);
  return true;
}

// BA-JUMP2 and Datach follow the CHR register that PPU A10-A11 select: its
// bit 0 is the BA-JUMP2's outer program half, its bit 3 the clock of the
// Datach cartridge's EEPROM.
void cyc_bandai_ppu_watch(uint16_t address) {
  CycCart& c = cyc_cart;
  const uint8_t s = (address >> 10) & 3;
  if (s == c.bank_select) return;
  c.bank_select = s;
  if (c.board == 153) cyc_bandai_sync();
  else datach_step();
}
