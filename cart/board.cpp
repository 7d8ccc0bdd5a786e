// Board dispatch: power-on, CPU register writes and reads, the cycle tick, the
// IRQ line and the picture-side hooks. Each entry point is one switch on the
// board number; the families live in cart/boards/.
#include "cart/board.h"

#include <cmath>
#include <cstring>

#include "cart/board_wram_watch.h"
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "cart/cart.h"
#include "cart/expaudio.h"
#include "cart/fds.h"
#include "core/bus.h"

uint8_t cyc_board_wram_watch_armed;

// Sunsoft 5B level table, derived once per process from constants (not machine state).
double cyc_5b_volume[32];

namespace {

void default_layout() {
  for (int i = 0; i < 8; i++) {
    cyc_set_prg4(i, i);
    cyc_set_chr1(i, i);
  }
}

void chr_identity() {
  for (int i = 0; i < 8; i++) cyc_set_chr1(i, i);
}

void set_prg_windows(const uint32_t (&banks)[8]) {
  for (int i = 0; i < 8; i++) cyc_set_prg4(i, banks[i]);
}

bool board_needs_m2_tick(uint16_t board, uint8_t submapper) {
  switch (board) {
    case 5: case 16: case 18: case 19: case 21: case 24: case 26: case 40: case 48: case 64:
    case 65: case 67: case 69: case 73: case 85: case 153: case 157: case 158: case 159:
      return true;
    case 23: case 25:
      return submapper != 3;
    default:
      return false;
  }
}

void reset_eeprom_bus(CycEeprom& e) {
  e.scl = 1;
  e.sda = 1;
  e.sda_low = e.state = e.next_state = e.bit_count = e.shift = e.address = 0;
  std::memset(e.page_buf, 0, sizeof e.page_buf);
  e.page_mask = e.page_base = e.ack_phase = 0;
  std::memset(e.reserved, 0, sizeof e.reserved);
  e.busy_until = 0;
}

// Board-specific power-on state (registers already cleared).
void board_power_on_state() {
  CycCart& c = cyc_cart;
  uint32_t a = cyc_prg_mask();
  uint32_t cm = cyc_chr_mask();
  switch (c.board) {
    case 20:
      // $8000-$DFFF is adapter RAM (after its first 8 KB at $6000), $E000 the BIOS.
      for (int i = 0; i < 6; i++) c.prg_off[i] = CYC_PRG_WRAM | uint32_t(0x2000 + 0x1000 * i);
      cyc_set_prg4(6, 0);
      cyc_set_prg4(7, a & 1);
      chr_identity();
      cyc_fds_power_on();
      break;
    case 1: case 155:
      c.ctrl = 0x0C;
      cyc_mmc1_sync();
      break;
    case 2: case 67: case 70: case 71: case 72: case 73: case 78: case 89: case 92: case 94:
      cyc_prg_first_last16();
      chr_identity();
      break;
    case 4: case 118: case 119:
      c.reg[7] = 1;
      c.a12 = 0;
      c.a12_low_cycle = 0;
      c.wram_readable = c.wram_writable = 1;
      cyc_mmc3_sync();
      c.mirroring = 1;
      break;
    case 88: case 95: case 206:
      c.reg[7] = 1;
      cyc_mmc3_sync();
      break;
    case 154:
      c.reg[7] = 1;
      cyc_mmc3_sync();
      c.mirroring = 2;
      break;
    case 7:
      default_layout();
      c.mirroring = 2;
      break;
    case 9:
      set_prg_windows({0, a & 1, a & ~5u, a & ~4u, a & ~3u, a & ~2u, a & ~1u, a});
      c.chr0 = c.chr1 = 1;
      cyc_mmc24_chr_update();
      break;
    case 10:
      cyc_prg_first_last16();
      c.chr0 = c.chr1 = 1;
      cyc_mmc24_chr_update();
      break;
    case 13:
      default_layout();
      for (int i = 0; i < 4; i++) {
        cyc_set_chr1(i, i);
        cyc_set_chr1(4 + i, i);
      }
      c.mirroring = 1;
      break;
    case 19: case 210:
      c.n163_channel = 7;
      cyc_namco_sync();
      break;
    case 16: case 153: case 157: case 159:
      cyc_bandai_sync();
      break;
    case 33: case 48:
      cyc_taito_tc_sync();
      break;
    case 64: case 158:
      cyc_rambo_sync();
      break;
    case 68: case 69:
      cyc_sunsoft_sync();
      break;
    case 80: case 82: case 207: case 552:
      cyc_taito_x1_sync();
      break;
    case 5:
      cyc_mmc5_power_on();
      break;
    case 18:
      cyc_ss88006_sync();
      break;
    case 21: case 22: case 23: case 25:
      c.reg[1] = 1;
      c.irq_prescaler = 341;
      cyc_vrc_sync();
      break;
    case 24: case 26:
      c.vrc6_step[0] = c.vrc6_step[1] = 0x0F;
      c.ctrl = 0x20;
      c.irq_prescaler = 341;
      cyc_vrc_sync();
      break;
    case 32:
      cyc_irem_sync();
      chr_identity();
      break;
    case 31:
      set_prg_windows({0, 0, 0, 0, 0, 0, 0, a & 0xFF});
      chr_identity();
      break;
    case 40:
      set_prg_windows({8, 9, 10, 11, 0, a & 1, a & 0xE, a & 0xF});
      chr_identity();
      break;
    case 41:
      default_layout();
      c.mirroring = 1;
      break;
    case 65:
      c.reg[1] = 1;
      cyc_irem_sync();
      chr_identity();
      break;
    case 75:
      set_prg_windows({0, 1, 2, 3, 4, 5, a & ~1u, a});
      for (int i = 0; i < 4; i++) {
        cyc_set_chr1(i, i);
        cyc_set_chr1(4 + i, i);
      }
      c.mirroring = 1;
      break;
    case 76:
      cyc_prg_first_last16();
      c.reg[7] = 1;
      for (int i = 0; i < 8; i++) cyc_set_chr1(i, (i & 1) ? (cm & 1) : 0);
      break;
    case 77:
      default_layout();
      cyc_set_chr1(0, 0);
      cyc_set_chr1(1, cm & 1);
      for (int i = 2; i < 8; i++) {
        c.chr_off[i] = c.chr_ram_offset + (uint32_t)(i - 2) * 0x400;
        c.chr_writable[i] = 1;
      }
      c.chr_writable[0] = c.chr_writable[1] = 0;
      break;
    case 85:
      c.reg[1] = 1;
      c.reg[2] = 2;
      c.irq_prescaler = 341;
      cyc_vrc_sync();
      break;
    case 93:
      cyc_prg_first_last16();
      chr_identity();
      c.ctrl = 1;
      break;
    case 96:
      default_layout();
      c.pattern_addr = 0;
      for (int i = 0; i < 4; i++) {
        cyc_set_chr1(i, i);
        cyc_set_chr1(4 + i, 12 + i);
      }
      break;
    case 97:
      set_prg_windows({a & ~3u, a & ~2u, a & ~1u, a, 0, a & 1, a & 2, a & 3});
      chr_identity();
      break;
    case 152:
      cyc_prg_first_last16();
      chr_identity();
      c.mirroring = 2;
      break;
    case 180:
      set_prg_windows({0, a & 1, a & 2, a & 3, 0, a & 1, a & 2, a & 3});
      chr_identity();
      break;
    case 184:
      default_layout();
      for (int i = 0; i < 4; i++) {
        cyc_set_chr1(i, i);
        cyc_set_chr1(4 + i, 16 + i);
      }
      break;
    case 228:
      c.latch = 0;
      c.chr0 = 0;
      c.chr1 = 0x80;
      cyc_discrete_sync_228();
      break;
    case 232:
      set_prg_windows({0, a & 1, a & 2, a & 3, a & 0xC, a & 0xD, a & 0xE, a & 0xF});
      chr_identity();
      break;
    default:
      // Boards without a listed state, and the families not modelled here
      // (their own bank sync would run): the first 32 KB and the first 8 KB.
      default_layout();
      break;
  }
}

}  // namespace

// Work RAM at $6000-$7FFF through the window flags (offset reduced modulo the size).
void cyc_common_wram_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  if (!c.wram_enabled || !c.wram_writable || c.wram_size == 0) return;
  uint32_t offset = ((address & 0x1FFFu) + c.wram_base) % c.wram_size;
  if (cyc_board_wram_watch_armed && offset < 0x8000 && cyc_bus_store_watch[0x800 + offset] &&
      c.wram[offset] != value)
    cyc_bus_store_watch_cb(0x800 + offset, value);
  c.wram[offset] = value;
}

bool cyc_common_wram_read(uint16_t address, uint8_t* value) {
  const CycCart& c = cyc_cart;
  if (!c.wram_enabled || !c.wram_readable || c.wram_size == 0) return false;
  *value = c.wram[((address & 0x1FFFu) + c.wram_base) % c.wram_size];
  return true;
}

namespace {


}  // namespace

bool cyc_board_modelled(int32_t mapper) {
  switch (mapper) {
    case 20:
      return false;  // the disk system has its own loader and drive
    default:
      return cyc_board_info(mapper) != nullptr;
  }
}

void cyc_board_power_on() {
  CycCart& c = cyc_cart;
  std::memset(reinterpret_cast<uint8_t*>(&c) + CYC_CART_REGS_OFFSET, 0, CYC_CART_REGS_SIZE);
  if (!c.header.battery && c.header.prg_nvram_size == 0) std::memset(c.exram, 0, sizeof c.exram);
  std::memset(c.chr_writable, c.chr_is_ram, sizeof c.chr_writable);
  c.chr_ciram_mask = 0;
  std::memset(c.prg_off, 0, sizeof c.prg_off);
  std::memset(c.chr_off, 0, sizeof c.chr_off);

  const CycBoardInfo* row = cyc_board_info(c.board);
  c.watch_ppu_bus = row ? row->watches_ppu_bus : 0;
  c.m2_tick = board_needs_m2_tick(c.board, c.header.submapper) ? 1 : 0;
  c.wram_base = 0;
  c.mirroring = c.header.vertical ? 1 : 0;

  if (c.header.prg_rom_size != 0) {
    c.wram_enabled = c.wram_readable = c.wram_writable = c.wram_size != 0;
  } else {
    uint8_t flag = row ? row->wram_default : 0;
    if (c.board == 34) flag = c.chr_banks > 8;
    c.wram_enabled = c.wram_readable = c.wram_writable = flag;
    c.wram_size = flag ? 8192 : 0;
  }
  if (c.header.prg_nvram_size != 0) {
    std::memset(c.wram, 0, c.header.prg_ram_size < sizeof c.wram ? c.header.prg_ram_size : sizeof c.wram);
  } else {
    std::memset(c.wram, 0, sizeof c.wram);
  }
  if (c.board == 16 || c.board == 157 || c.board == 159) c.wram_enabled = c.wram_readable = c.wram_writable = 0;

  reset_eeprom_bus(c.eeprom[0]);
  reset_eeprom_bus(c.eeprom[1]);
  std::memset(c.barcode_bits, 0, sizeof c.barcode_bits);
  c.barcode_count = c.barcode_module_cycles = 0;
  c.barcode_start = 0;

  c.s5b_lfsr = 1;
  if (cyc_5b_volume[31] == 0.0)
    for (int i = 2; i < 32; i++) cyc_5b_volume[i] = std::pow(10.0, (i - 31) * 1.5 / 20.0);
  c.is_fds = c.board == 20;
  cyc_vrc7_core_create(1);

  board_power_on_state();
  // Nothing loaded: no window may lead the bus into a missing buffer.
  if (!c.prg_data)
    for (uint32_t& w : c.prg_off) w = CYC_PRG_OPEN_BUS;
}

void cyc_board_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  switch (c.board) {
    case 20:
      cyc_fds_write(address, value);
      return;
    case 5:
      cyc_mmc5_write(address, value);
      return;
    case 40:
      if (address >= 0x8000) cyc_discrete_ntdec_write(address, value);
      return;
    case 69:
      if (address >= 0x8000) cyc_sunsoft_write(address, value);
      else if (address >= 0x6000) cyc_common_wram_write(address, value);
      return;
    case 19: case 210:
      if (address >= 0x8000) cyc_namco_write(address, value);
      else if (c.board == 19) cyc_namco_write_low(address, value);
      else if (address >= 0x6000) cyc_common_wram_write(address, value);
      return;
    case 16: case 153: case 157: case 159:
      cyc_bandai_write(address, value);
      return;
    case 80: case 82: case 207: case 552:
      cyc_taito_x1_write(address, value);
      return;
    default:
      break;
  }
  if (address < 0x8000) {
    if (address >= 0x6000 && c.board >= 21 && c.board <= 25 && c.board != 24) {
      cyc_vrc_wram_write(address, value, cyc_common_wram_write);
      return;
    }
    if (cyc_discrete_write_low(address, value)) return;
    if (address >= 0x6000) cyc_common_wram_write(address, value);
    return;
  }
  switch (c.board) {
    case 2: case 3: case 7:
      if (c.header.submapper == 2) value = cyc_bus_conflict(address, value);
      cyc_discrete_write(address, value);
      break;
    case 1: case 155:
      cyc_mmc1_write(address, value);
      break;
    case 4: case 118: case 119: case 88: case 95: case 154: case 206:
      cyc_mmc3_write(address, value);
      break;
    case 9: case 10:
      cyc_mmc24_write(address, value);
      break;
    case 21: case 22: case 23: case 24: case 25: case 26: case 73: case 75: case 85:
      cyc_vrc_write(address, value);
      break;
    case 18:
      cyc_ss88006_write(address, value);
      break;
    case 32: case 65:
      cyc_irem_write(address, value);
      break;
    case 67: case 68:
      cyc_sunsoft_write(address, value);
      break;
    case 64: case 158:
      cyc_rambo_write(address, value);
      break;
    case 33: case 48:
      cyc_taito_tc_write(address, value);
      break;
    default:
      cyc_discrete_write(address, value);
      break;
  }
}

bool cyc_board_read(uint16_t address, uint8_t* value) {
  const CycCart& c = cyc_cart;
  if (c.board == 5) return cyc_mmc5_read(address, value);
  if (c.board == 20) return cyc_fds_read(address, value);
  if (c.board == 19 && address < 0x6000) return cyc_namco_read(address, value);
  if (address < 0x6000) return false;
  switch (c.board) {
    case 16: case 153: case 157: case 159:
      return cyc_bandai_read(address, value);
    case 80: case 82: case 207: case 552:
      return cyc_taito_x1_read(address, value);
    case 69:
      if (c.fme7_prg[0] & 0x40) return cyc_common_wram_read(address, value);
      return cyc_fme7_rom_read(address, value);
    case 40: {
      uint32_t bank = cyc_prg_mask() & 0xC;
      if (!c.prg_data) return false;
      *value = c.prg_data[(address & 0x1FFFu) + bank * 4096];
      return true;
    }
    case 22: case 23: case 25:
      // VRC2 without work RAM: bit 0 of $6000-$6FFF is a one-bit latch.
      if ((c.board == 22 || c.header.submapper == 3) && !c.wram_enabled) {
        if (address >= 0x7000) return false;
        *value = (uint8_t)((*value & 0xFE) | c.latch);
        return true;
      }
      if (c.board != 22 && c.wram_size == 2048 && address >= 0x7000) return false;
      return cyc_common_wram_read(address, value);
    case 21:
      if (c.wram_size == 2048 && address >= 0x7000) return false;
      return cyc_common_wram_read(address, value);
    default:
      return cyc_common_wram_read(address, value);
  }
}

void cyc_board_prg_read_snoop(uint16_t address, uint8_t value) {
  if (cyc_cart.board == CYC_BOARD_MMC5) [[unlikely]] {
    cyc_mmc5_prg_read_snoop(address);
    cyc_expaudio_mmc5_pcm_read(address, value);
  } else if (cyc_cart.board == CYC_BOARD_DISK) [[unlikely]] {
    cyc_fds_hle_watch_read(address);
  }
}

void cyc_board_m2_tick() { cyc_counter_m2_tick(); }

void cyc_board_drive_tick() {
  if (cyc_cart.board == CYC_BOARD_DISK) cyc_fds_drive_step();
}

bool cyc_board_irq_line() {
  switch (cyc_cart.board) {
    case 20: return cyc_fds_irq_line();
    case 5: return cyc_mmc5_irq_line();
    default: return cyc_cart.irq_out != 0;
  }
}

bool cyc_board_mmc1_fixed_wram() {
  const CycCart& c = cyc_cart;
  return c.board == 1 && c.header.submapper == 0 && c.wram_enabled && c.wram_size == 8192 &&
         c.header.prg_ram_size + c.header.prg_nvram_size == 8192 && c.chr_is_ram && c.chr_size <= 8192 &&
         c.prg_size <= 262144;
}

bool cyc_board_mmc1_fixed_wram_now() {
  const CycCart& c = cyc_cart;
  if (!cyc_board_mmc1_fixed_wram() || !c.wram_readable || c.wram_base != 0) return false;
  if (c.chr0 & 0x10) return false;
  if ((c.ctrl & 0x10) && (c.chr1 & 0x10)) return false;
  return !(c.prg & 0x10);
}

bool cyc_board_has_expansion_audio() {
  switch (cyc_cart.board) {
    case 19: case 20: case 24: case 26: case 85: return true;
    default: return false;
  }
}

void cyc_board_ppu_bus_watch(uint16_t address) {
  switch (cyc_cart.board) {
    case 4: case 118: case 119: cyc_mmc3_a12_watch(address); break;
    case 1: case 155: cyc_mmc1_a12_watch(address); break;
    case 96: cyc_discrete_oeka_watch(address); break;
    case 48: case 64: case 158: cyc_counter_a12_watch(address); break;
    case 153: case 157: cyc_bandai_ppu_watch(address); break;
    default: break;
  }
}

void cyc_board_note_ppudata_read() {
  CycCart& c = cyc_cart;
  if (c.board == 185 && c.ppudata_reads != 255) c.ppudata_reads++;
}

uint8_t cyc_board_chr_read(uint16_t address) {
  CycCart& c = cyc_cart;
  switch (c.board) {
    case 185: {
      // Copy-protection diodes: CHR answers only in the enabled state.
      uint8_t s = c.header.submapper;
      bool enabled = (s == 0) ? c.ppudata_reads > 2 : (s >= 4 && s <= 7 && (c.latch & 3) == s - 4);
      if (!enabled) return (uint8_t)(address | 1);
      break;
    }
    case 93:
      if (c.ctrl == 0) return (uint8_t)address;
      break;
    case 5:
      return cyc_mmc5_chr_read(address);
    default:
      break;
  }
  if (!c.chr_data) return 0;
  uint8_t value = c.chr_data[cyc_cart_chr_slot_offset(address)];
  if ((c.board == 9 || c.board == 10) && !c.pattern_pending) {
    c.pattern_addr = address;
    c.pattern_pending = 1;
  }
  return value;
}

void cyc_board_chr_latch_update(uint8_t rd) {
  if (rd) return;
  if (cyc_cart.board == CYC_BOARD_MMC5) cyc_cart.mmc5.fetch_seen = 0;  // the next read strobe is tracked again
  else if (cyc_cart.pattern_pending) cyc_mmc24_latch_check();
}

uint16_t cyc_board_nametable_map(uint16_t address) {
  const CycCart& c = cyc_cart;
  uint32_t q = (address >> 10) & 3;
  switch (c.board) {
    case 118: {
      uint32_t s = ((c.bank_select & 0x80) ? 4u : 0u) ^ ((address >> 10) & 7);
      uint8_t r = (s < 4) ? c.reg[s >> 1] : c.reg[2 + (s & 3)];
      return (r & 0x80) ? 0x400 : 0;
    }
    case 158:
      return c.rambo_chr_a17[q] ? 0x400 : 0;
    case 95:
      return ((c.reg[(address & 0x800) ? 1 : 0] >> 5) & 1) ? 0x400 : 0;
    case 207:
      return ((c.reg[(address & 0x800) ? 1 : 0] >> 7) & 1) ? 0x400 : 0;
    case 19:
      return (c.n163_nt[q] & 1) ? 0x400 : 0;
    case 24: case 26:
      return (cyc_board_vrc6_nametable_bank(q) & 1) ? 0x400 : 0;
    default:
      return cyc_cart_mirrored_page(address);
  }
}

namespace {

// Nametable bank served from CHR ROM by the board, or -1 when CIRAM answers.
int32_t board_nametable_bank(uint16_t address) {
  const CycCart& c = cyc_cart;
  const uint32_t q = (address >> 10) & 3;
  switch (c.board) {
    case 68: {
      // Sunsoft-4 with $E000 bit 4: nametables come from CHR ROM banks $C000/$D000.
      if (!(c.ctrl & 0x10)) return -1;
      bool second;
      if (c.header.four_screen) {
        second = q != 0;
      } else {
        switch (c.mirroring) {
          case 1: second = (address >> 10) & 1; break;
          case 0: second = (address >> 11) & 1; break;
          case 2: second = false; break;
          default: second = true; break;
        }
      }
      return c.reg[second ? 5 : 4];
    }
    case 19:
      // Namco 163: register values below $E0 select a CHR ROM bank.
      return c.n163_nt[q] < 0xE0 ? c.n163_nt[q] : -1;
    default:
      return -1;
  }
}

}  // namespace

uint8_t cyc_board_nametable_read(uint16_t address, uint8_t rd, uint8_t* value) {
  switch (cyc_cart.board) {
    case 5:
      cyc_mmc5_nametable_read(address, rd, value);
      return 1;
    case 24: case 26:
      return cyc_vrc6_nametable_read(address, rd, value) ? 1 : 0;
    default:
      break;
  }
  const int32_t bank = board_nametable_bank(address);
  if (bank < 0) return 0;
  const CycCart& c = cyc_cart;
  if (rd && c.chr_data) *value = c.chr_data[((uint32_t)bank & cyc_chr_mask()) * 1024 + (address & 0x3FF)];
  return 1;
}

uint8_t cyc_board_nametable_write(uint16_t address, uint8_t value) {
  switch (cyc_cart.board) {
    case 5:
      cyc_mmc5_nametable_write(address, value);
      return 1;
    case 24: case 26:
      return cyc_vrc6_nametable_write(address, value) ? 1 : 0;
    default:
      break;
  }
  // Nametables in CHR ROM take no writes; the board drops them.
  return board_nametable_bank(address) >= 0 ? 1 : 0;
}

uint32_t cyc_board_mmc5_chr_address(uint16_t address) {
  return cyc_cart.board == CYC_BOARD_MMC5 ? cyc_mmc5_chr_offset(address) : cyc_cart_chr_slot_offset(address);
}
