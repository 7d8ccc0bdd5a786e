// Discrete and simple boards: latches, bank-select pairs and address decoders
// without a mapper chip (NROM 0, UxROM 2, CNROM 3, AxROM 7, Color Dreams 11/144,
// CPROM 13, NSF 31, BNROM/NINA-001 34, NTDEC 2722 40, Caltron 41, GxROM 66,
// Bandai 70/152, Camerica 71/232, Jaleco 72/92/86/101/140, Namco 109 76,
// Irem 77/78/97, NINA-003/006 79, Sachen 146/148, J87 87, Sunsoft-2 89/93,
// UN1ROM 94, Oeka Kids 96, HES 113, Crazy Climber 180, Sunsoft-1 184,
// CNROM with protection 185, Active Enterprises 228).
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "core/bus.h"

// The written value is ANDed with the byte the program space puts out at that address. That byte
// is the data bus for an open-bus window, work RAM for a RAM window, and otherwise the ROM, or the
// data bus when there is no ROM. Writing 0x0F over a ROM byte 0x3C latches 0x0C.
uint8_t cyc_bus_conflict(uint16_t address, uint8_t value) {
  const CycCart& c = cyc_cart;
  uint32_t slot = c.prg_off[(address >> 12) & 7];
  uint8_t seen;
  if (slot & CYC_PRG_OPEN_BUS) {
    seen = cyc_hw.data_bus;
  } else if (slot & CYC_PRG_WRAM) {
    seen = c.wram[(slot | (address & 0xFFF)) & 0x1FFFF];
  } else {
    seen = c.prg_data ? c.prg_data[slot | (address & 0xFFF)] : cyc_hw.data_bus;
  }
  return value & seen;
}

namespace {

bool board34_is_nina001() {
  const CycCart& c = cyc_cart;
  // With no PRG size in the header, more than eight 1 KB CHR banks means NINA-001. Otherwise it is
  // submapper 1, or submapper 0 with more than 8 KB of CHR ROM.
  if (c.header.prg_rom_size == 0) return c.chr_banks > 8;
  return c.header.submapper == 1 || (c.header.submapper == 0 && c.header.chr_rom_size > 8192);
}

void board77_chr(uint8_t v) {
  CycCart& c = cyc_cart;
  // The first 2 KB come from CHR ROM and are read-only; the other six 1 KB windows map consecutive
  // CHR RAM from chr_ram_offset and are writable.
  cyc_chr2(0, v >> 4);
  c.chr_writable[0] = c.chr_writable[1] = 0;
  for (int i = 2; i < 8; i++) {
    c.chr_off[i] = c.chr_ram_offset + (uint32_t)(i - 2) * 0x400;
    c.chr_writable[i] = 1;
  }
}

void board96_chr() {
  CycCart& c = cyc_cart;
  // ctrl bit 2 picks the 4 KB bank group 0-3 or 4-7. chr0 picks within it for the low window, and
  // the high window is always the group's last bank. chr0 1 with ctrl 4 gives banks 5 and 7.
  cyc_chr4lo(c.chr0 | (c.ctrl & 4));
  cyc_chr4hi((c.ctrl & 4) | 3);
}

}  // namespace

// Board 228: the address carries the data. chr1 holds address bits 8-15,
// latch bits 0-7; a 1.5 MB image leaves chip position 2 empty (open bus).
void cyc_discrete_sync_228() {
  CycCart& c = cyc_cart;
  uint32_t h = c.chr1, l = c.latch;
  // Address bits 11-12 pick a 512 KB chip of 32 16 KB banks. A 1.5 MB image has no chip 2, so chip
  // 3 takes the third 512 KB.
  uint32_t k = (h >> 3) & 3;
  bool size_1_5m = c.prg_size == 0x180000;
  uint32_t base = (size_1_5m && k == 3) ? 64 : k * 32;
  // Address bits 8-10 (chr1 bits 0-2) and 6-7 (latch bits 6-7) pick the 16 KB bank within the
  // chip: chr1 0x09 with latch 0x40 gives 32 + 4 + 1 = 37.
  uint32_t d = base + ((h << 2) & 0x1F) + (l >> 6);
  // Latch bit 5 set shows one 16 KB bank in both halves; clear, the even/odd pair forms 32 KB.
  if (l & 0x20) {
    cyc_prg16lo(d);
    cyc_prg16hi(d);
  } else {
    cyc_prg16lo(d & ~1u);
    cyc_prg16hi(d | 1);
  }
  // Chip 2 of a 1.5 MB image reads as open bus in every window.
  if (size_1_5m && k == 2)
    for (uint32_t& w : c.prg_off) w |= CYC_PRG_OPEN_BUS;
  // Address bit 13 set gives horizontal mirroring, clear vertical. CHR takes latch bits 0-3 above
  // the two data bits.
  c.mirroring = (h & 0x20) ? 0 : 1;
  cyc_chr8(((l & 0xF) << 2) | (c.chr0 & 3));
}

bool cyc_discrete_write_low(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  // Returns true when the board took the write below $8000; false leaves it to the common path,
  // such as work RAM.
  switch (c.board) {
    case 31:
      // NSF: the low three address bits pick the 4 KB window that the value banks.
      if (address < 0x5000 || address > 0x5FFF) return false;
      c.reg[address & 7] = v;
      cyc_set_prg4(address & 7, v);
      return true;
    case 34:
      // NINA-001 registers sit on top of the work RAM: the byte is stored as well.
      if (address < 0x7FFD || !board34_is_nina001()) return false;
      if (address == 0x7FFD) cyc_prg32(v & 1);
      if (address == 0x7FFE) cyc_chr4lo(v & 0xF);
      if (address == 0x7FFF) cyc_chr4hi(v & 0xF);
      return false;
    case 41:
      if (address < 0x6000 || address > 0x67FF) return false;
      // The data is ignored. Address bits 0-2 give the 32 KB PRG bank, bits 3-4 the outer CHR
      // bank, and bit 5 set gives horizontal mirroring. The inner two CHR bits stay in latch.
      c.prg = address & 7;
      c.chr0 = (address >> 3) & 3;
      c.mirroring = 1 - ((address >> 5) & 1);
      cyc_prg32(c.prg);
      cyc_chr8(c.chr0 * 4u + (c.latch & 3));
      return true;
    case 79: case 146: case 113:
      // Matches $4000-$5FFF with A8 set, such as $4100-$41FF or $4300-$43FF.
      if ((address & 0xE100) != 0x4100) return false;
      c.latch = v;
      if (c.board == 113) {
        // Board 113 takes mirroring from bit 7 and PRG from bits 3-5, and forms CHR from bits 0-2
        // with bit 6 as its bit 3.
        c.mirroring = v >> 7;
        cyc_prg32((v >> 3) & 7);
        cyc_chr8((v & 7) | ((v >> 3) & 8));
      } else {
        cyc_prg32((v >> 3) & 1);
        cyc_chr8(v & 7);
      }
      return true;
    case 86:
      if (address < 0x6000) return false;
      // Only $6000-$6FFF holds the register; writes to $7000-$7FFF are taken and dropped.
      if (address < 0x7000) {
        cyc_prg32((v >> 4) & 3);
        cyc_chr8((v & 3) | ((v >> 4) & 4));
      }
      return true;
    case 87:
      if (address < 0x6000) return false;
      // The two CHR bits arrive swapped: a value of 1 selects bank 2.
      cyc_chr8(((v & 1) << 1) | ((v >> 1) & 1));
      return true;
    case 101:
      if (address < 0x6000) return false;
      cyc_chr8(v);
      return true;
    case 140:
      if (address < 0x6000) return false;
      cyc_prg32((v >> 4) & 3);
      cyc_chr8(v & 0xF);
      return true;
    case 184:
      if (address < 0x6000) return false;
      cyc_chr4lo(v & 7);
      // The upper window always has bit 2 set, so it draws from 4 KB banks 4-7: 0x21 gives banks 1
      // and 6.
      cyc_chr4hi(((v >> 4) & 3) | 4);
      return true;
    default:
      return false;
  }
}

void cyc_discrete_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  switch (c.board) {
    case 2: c.latch = v; cyc_prg16lo(v); break;
    case 3: c.latch = v; cyc_chr8(v); break;
    case 7:
      c.latch = v;
      cyc_prg32(v & 7);
      c.mirroring = 2 + ((v >> 4) & 1);
      break;
    case 11: case 144:
      // Board 144 forces bit 0 before the conflict AND, so that bit follows the ROM byte.
      if (c.board == 144) v |= 1;
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg32(v & 3);
      cyc_chr8(v >> 4);
      break;
    case 13:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_chr4hi(v & 3);
      break;
    case 34:
      // NINA-001 banks only through $7FFD-$7FFF.
      if (board34_is_nina001()) break;
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg32(v);
      break;
    case 41:
      // The inner CHR latch listens only while the outer PRG bank has bit 2 set.
      if (!(c.prg & 4)) break;
      v = cyc_bus_conflict(address, v);
      c.latch = v & 3;
      cyc_chr8(c.chr0 * 4u + c.latch);
      break;
    case 66:
      c.latch = v;
      cyc_prg32((v >> 4) & 3);
      cyc_chr8(v & 3);
      break;
    case 70: case 152:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg16lo((v >> 4) & (c.board == 70 ? 15 : 7));
      cyc_chr8(v & 15);
      if (c.board == 152) c.mirroring = 2 + (v >> 7);
      break;
    case 71:
      // $C000 and up selects PRG. Mirroring comes from $9000-$9FFF on iNES headers and from
      // $8000-$9FFF on NES 2.0 submapper 1; other NES 2.0 submappers never change it.
      if (address >= 0xC000) {
        cyc_prg16lo(v & 0xF);
      } else if (!c.header.nes2) {
        if ((address & 0xF000) == 0x9000) c.mirroring = 2 + ((v >> 4) & 1);
      } else if (c.header.submapper == 1 && address < 0xA000) {
        c.mirroring = 2 + ((v >> 4) & 1);
      }
      break;
    case 72: case 92:
      // Banks change on rising edges of bits 7 (PRG) and 6 (CHR).
      v = cyc_bus_conflict(address, v);
      if ((v & 0x80) && !(c.latch & 0x80)) {
        if (c.board == 72) {
          cyc_prg16lo(v & 0xF);
        } else {
          cyc_prg16hi(v & 0xF);
        }
      }
      if ((v & 0x40) && !(c.latch & 0x40)) cyc_chr8(v & 0xF);
      c.latch = v;
      break;
    case 76:
      if (address >= 0xA000) break;
      // Even addresses select one of eight registers and odd ones write it. Each write reapplies
      // them all: registers 6 and 7 as 8 KB PRG at $8000 and $A000, and 2-5 as 2 KB CHR.
      if (address & 1) {
        c.reg[c.bank_select] = v & 0x3F;
      } else {
        c.bank_select = v & 7;
      }
      cyc_prg8(0, c.reg[6] & 0xF);
      cyc_prg8(2, c.reg[7] & 0xF);
      cyc_chr2(0, c.reg[2]);
      cyc_chr2(2, c.reg[3]);
      cyc_chr2(4, c.reg[4]);
      cyc_chr2(6, c.reg[5]);
      break;
    case 77:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg32(v & 0xF);
      board77_chr(v);
      break;
    case 78:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg16lo(v & 7);
      cyc_chr8(v >> 4);
      // Submapper 3 takes bit 3 as horizontal/vertical mirroring; the others take it as the
      // one-screen page.
      c.mirroring = (c.header.submapper == 3) ? ((v >> 3) & 1) : 2 + ((v >> 3) & 1);
      break;
    case 89:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg16lo((v >> 4) & 7);
      c.mirroring = (v & 8) ? 3 : 2;
      // CHR takes bits 0-2, with bit 7 as its bit 3.
      cyc_chr8((v & 7) | ((v >> 4) & 8));
      break;
    case 93:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg16lo((v >> 4) & 7);
      c.ctrl = v & 1;
      // Bit 0 enables CHR writes, but only where CHR is RAM.
      for (uint8_t& w : c.chr_writable) w = (v & 1) & c.chr_is_ram;
      break;
    case 94:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg16lo((v >> 2) & 7);
      break;
    case 96:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg32(v & 3);
      c.ctrl = v & 4;
      board96_chr();
      break;
    case 97:
      // Writes at $C000 and up are ignored; the bank goes to the $C000 window.
      if (address >= 0xC000) break;
      c.latch = v;
      cyc_prg16hi(v & 0x1F);
      c.mirroring = v >> 7;
      break;
    case 148:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg32((v >> 3) & 1);
      cyc_chr8(v & 7);
      break;
    case 180:
      v = cyc_bus_conflict(address, v);
      c.latch = v;
      cyc_prg16hi(v & 7);
      break;
    case 185:
      // Only the conflicted value is kept; no bank changes here.
      c.latch = cyc_bus_conflict(address, v);
      break;
    case 228:
      // The address carries the register; the data gives only the low two CHR bits.
      c.latch = address & 0xFF;
      c.chr0 = v & 3;
      c.chr1 = address >> 8;
      cyc_discrete_sync_228();
      break;
    case 232:
      // $C000 and up sets the inner 16 KB bank. Lower writes set the outer block, a multiple of
      // four banks, from bits 3-4, which submapper 1 takes swapped. The high half is always the
      // block's last bank.
      if (address >= 0xC000) {
        c.prg = v & 3;
      } else {
        c.ctrl = (c.header.submapper == 1) ? (((v >> 2) & 4) | (v & 8)) : ((v >> 1) & 0xC);
      }
      cyc_prg16lo(c.ctrl | c.prg);
      cyc_prg16hi(c.ctrl | 3);
      break;
    default:
      break;
  }
}

// NTDEC 2722 (40): $8000 stops and clears the 12-bit cycle counter, $A000
// starts it (not on the stamped cycle), $E000 selects the 8 KB bank at $C000.
void cyc_discrete_ntdec_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  // address >> 13 is 4 for $8000, 5 for $A000 and 7 for $E000; writes elsewhere are ignored.
  switch (address >> 13) {
    case 4:
      c.irq_enable = 0;
      c.irq_out = 0;
      c.irq_counter16 = 0;
      break;
    case 5:
      // The stamp is taken only when starting from stopped, so writes while the counter runs do
      // not skip a tick.
      if (!c.irq_enable) c.write_cycle = cyc_hw.cycles + 1;
      c.irq_enable = 1;
      break;
    case 7:
      c.prg = v & 7;
      // Windows 4-5 are $C000-$DFFF.
      cyc_prg8(4, v & 7);
      break;
    default:
      break;
  }
}

void cyc_discrete_ntdec_tick() {
  CycCart& c = cyc_cart;
  // Counts up from zero; at 0x1000, 4096 ticks after a clear, it raises the IRQ and stops.
  if (!c.irq_enable || cyc_hw.cycles == c.write_cycle || c.irq_counter16 > 0x0FFF) return;
  if (++c.irq_counter16 == 0x1000) c.irq_out = 1;
}

// Oeka Kids latches its lower CHR bank when the bus enters the nametable area.
void cyc_discrete_oeka_watch(uint16_t address) {
  CycCart& c = cyc_cart;
  // Only a step from outside the nametable area into it latches a bank; any other address is just
  // recorded.
  if ((c.pattern_addr & 0x3000) == 0x2000 || (address & 0x3000) != 0x2000) {
    c.pattern_addr = address;
    return;
  }
  // A8-A9 of the nametable address become the low CHR bank.
  c.chr0 = (address >> 8) & 3;
  board96_chr();
  c.pattern_addr = address;
}

// Power-on banks of the discrete and simple boards; boards without a listed
// state take the first 32 KB and the first 8 KB.
void cyc_discrete_power_on() {
  CycCart& c = cyc_cart;
  const uint32_t a = cyc_prg_mask();
  const uint32_t cm = cyc_chr_mask();
  switch (c.board) {
    // These boards start with the first 16 KB at $8000 and the last at $C000.
    case CYC_BOARD_UXROM: case CYC_BOARD_BANDAI_74161: case CYC_BOARD_CAMERICA: case CYC_BOARD_JALECO_JF17:
    case CYC_BOARD_IREM_74HC161: case CYC_BOARD_SUNSOFT2: case CYC_BOARD_JALECO_JF19: case CYC_BOARD_UN1ROM:
      cyc_prg_first_last16();
      cyc_chr_identity();
      break;
    case CYC_BOARD_AXROM:
      cyc_default_layout();
      c.mirroring = 2;
      break;
    case CYC_BOARD_CPROM:
      cyc_default_layout();
      // The first 4 KB of CHR appear in both halves.
      for (int i = 0; i < 4; i++) {
        cyc_set_chr1(i, i);
        cyc_set_chr1(4 + i, i);
      }
      c.mirroring = 1;
      break;
    case CYC_BOARD_NSF:
      // Every window starts at bank 0 except the last, which takes the last bank masked to 8 bits.
      cyc_set_prg_windows({0, 0, 0, 0, 0, 0, 0, a & 0xFF});
      cyc_chr_identity();
      break;
    case CYC_BOARD_NTDEC2722:
      cyc_set_prg_windows({8, 9, 10, 11, 0, a & 1, a & 0xE, a & 0xF});
      cyc_chr_identity();
      break;
    case CYC_BOARD_CALTRON:
      cyc_default_layout();
      c.mirroring = 1;
      break;
    case CYC_BOARD_NAMCO109:
      cyc_prg_first_last16();
      c.reg[7] = 1;
      // Odd 1 KB windows take bank 1 when CHR has more than one bank. reg[7] = 1 puts bank 1 at
      // $A000 once the registers are reapplied.
      for (int i = 0; i < 8; i++) cyc_set_chr1(i, (i & 1) ? (cm & 1) : 0);
      break;
    case CYC_BOARD_IREM_LROG017:
      cyc_default_layout();
      cyc_set_chr1(0, 0);
      cyc_set_chr1(1, cm & 1);
      for (int i = 2; i < 8; i++) {
        c.chr_off[i] = c.chr_ram_offset + (uint32_t)(i - 2) * 0x400;
        c.chr_writable[i] = 1;
      }
      c.chr_writable[0] = c.chr_writable[1] = 0;
      break;
    case CYC_BOARD_SUNSOFT2R:
      cyc_prg_first_last16();
      cyc_chr_identity();
      c.ctrl = 1;
      break;
    case CYC_BOARD_OEKA_KIDS:
      cyc_default_layout();
      c.pattern_addr = 0;
      for (int i = 0; i < 4; i++) {
        cyc_set_chr1(i, i);
        // The upper window starts at 4 KB bank 3, the bank board96_chr gives it while ctrl is 0.
        cyc_set_chr1(4 + i, 12 + i);
      }
      break;
    case CYC_BOARD_IREM_TAMS1:
      // The last 16 KB start at $8000 and the first at $C000.
      cyc_set_prg_windows({a & ~3u, a & ~2u, a & ~1u, a, 0, a & 1, a & 2, a & 3});
      cyc_chr_identity();
      break;
    case CYC_BOARD_BANDAI_74161_1S:
      cyc_prg_first_last16();
      cyc_chr_identity();
      c.mirroring = 2;
      break;
    case CYC_BOARD_CRAZY_CLIMBER:
      // The first 16 KB appear in both halves.
      cyc_set_prg_windows({0, a & 1, a & 2, a & 3, 0, a & 1, a & 2, a & 3});
      cyc_chr_identity();
      break;
    case CYC_BOARD_SUNSOFT1:
      cyc_default_layout();
      for (int i = 0; i < 4; i++) {
        cyc_set_chr1(i, i);
        // The upper 4 KB start at bank 4, the lowest bank the register can give that window.
        cyc_set_chr1(4 + i, 16 + i);
      }
      break;
    case CYC_BOARD_ACTIVE_ENT:
      c.latch = 0;
      c.chr0 = 0;
      // chr1 0x80, the high byte of $8000, gives bank 0 in 32 KB mode and vertical mirroring.
      c.chr1 = 0x80;
      cyc_discrete_sync_228();
      break;
    case CYC_BOARD_QUATTRO:
      cyc_set_prg_windows({0, a & 1, a & 2, a & 3, a & 0xC, a & 0xD, a & 0xE, a & 0xF});
      cyc_chr_identity();
      break;
    default:
      cyc_default_layout();
      break;
  }
}
