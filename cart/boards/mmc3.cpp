// MMC3 family: MMC3 (4), TxSROM (118), TQROM (119) and the Namco 118 / DxROM
// boards (88, 95, 154, 206), which have only the bank-select register pair.
// The scanline counter is clocked by filtered rising edges of PPU A12.
//
//   $8000/$8001  bank select / bank data (R0-R7)      (address AND $E001)
//   $A000/$A001  mirroring / work RAM protect
//   $C000/$C001  IRQ latch / IRQ reload
//   $E000/$E001  IRQ disable + acknowledge / IRQ enable
#include <cstdio>
#include <cstdlib>

#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "core/bus.h"
#include "core/ppu.h"
#include "core/trace.h"

namespace {

// One pattern window for a bank value, with the board's CHR wiring.
void mmc3_chr_window(int window, uint32_t b) {
  CycCart& c = cyc_cart;
  switch (c.board) {
    case 88:
    case 154:
      // CHR A16 follows PPU A12: the upper pattern half reads 64 KB further on.
      if (window >= 4) b += 0x40;
      break;
    case 119:
      // TQROM: bank bit 6 selects the 8 KB of CHR-RAM beside the ROM.
      if (b & 0x40) {
        c.chr_off[window] = c.chr_ram_offset + (b & 7) * 1024;
        c.chr_writable[window] = 1;
        return;
      }
      c.chr_off[window] = ((b & 0x3F) & cyc_chr_mask()) << 10;
      c.chr_writable[window] = 0;
      return;
    default:
      break;
  }
  cyc_set_chr1(window, b);
  c.chr_writable[window] = c.chr_is_ram;
}

// CYC_MMC3_TRACE, looked up once per process (-1 = not yet); diagnostic
// switch, not machine state.
int8_t g_mmc3_trace = -1;

bool mmc3_trace_on() {
  if (g_mmc3_trace < 0) g_mmc3_trace = std::getenv("CYC_MMC3_TRACE") != nullptr;
  return g_mmc3_trace != 0;
}

}  // namespace

void cyc_mmc3_sync() {
  CycCart& c = cyc_cart;
  uint32_t a = cyc_prg_mask();
  uint32_t p6 = 2u * c.reg[6], p7 = 2u * c.reg[7];
  uint32_t prg[8];
  if (c.bank_select & 0x40) {
    prg[0] = a & ~3u; prg[1] = a & ~2u; prg[4] = p6; prg[5] = p6 + 1;
  } else {
    prg[0] = p6; prg[1] = p6 + 1; prg[4] = a & ~3u; prg[5] = a & ~2u;
  }
  prg[2] = p7; prg[3] = p7 + 1; prg[6] = a & ~1u; prg[7] = a;
  if (c.board == 206 && c.header.submapper == 1)
    for (uint32_t i = 0; i < 8; i++) prg[i] = i;
  for (int i = 0; i < 8; i++) cyc_set_prg4(i, prg[i]);

  uint32_t r0 = c.reg[0], r1 = c.reg[1];
  uint32_t r[4] = {c.reg[2], c.reg[3], c.reg[4], c.reg[5]};
  if (c.board == 88 || c.board == 154) {
    r0 &= 0x3E; r1 &= 0x3E;
    for (uint32_t& v : r) v &= 0x3F;
  }
  int h = (c.bank_select & 0x80) ? 4 : 0;
  mmc3_chr_window(h + 0, r0 & ~1u);
  mmc3_chr_window(h + 1, r0 | 1);
  mmc3_chr_window(h + 2, r1 & ~1u);
  mmc3_chr_window(h + 3, r1 | 1);
  for (int i = 0; i < 4; i++) mmc3_chr_window((h ^ 4) + i, r[i]);
}

void cyc_mmc3_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  switch (c.board) {
    case 88: case 95: case 154: case 206:
      if (c.board == 154) c.mirroring = 2 + ((value >> 6) & 1);
      if (address >= 0xA000) return;
      if (address & 1) {
        c.reg[c.bank_select] = value & (c.bank_select < 6 ? 0x3F : 0x0F);
      } else {
        c.bank_select = value & 7;
      }
      cyc_mmc3_sync();
      return;
    default:
      break;
  }
  switch (address & 0xE001) {
    case 0x8000: c.bank_select = value; cyc_mmc3_sync(); break;
    case 0x8001: c.reg[c.bank_select & 7] = value; cyc_mmc3_sync(); break;
    case 0xA000:
      c.mirror_reg = value;
      if (c.board != 118) c.mirroring = (~value) & 1;
      break;
    case 0xA001:
      c.ram_protect = value;
      c.wram_readable = (value >> 7) & 1;
      c.wram_writable = ((value & 0xC0) == 0x80) ? 1 : 0;
      break;
    case 0xC000: c.irq_latch = value; break;
    case 0xC001: c.irq_counter = 0; c.irq_reload = 1; break;
    case 0xE000: c.irq_enable = 0; c.irq_out = 0; break;
    case 0xE001: c.irq_enable = 1; break;
  }
}

// A rising A12 edge clocks the counter only after A12 stayed low for at least
// three CPU cycles: the short low gaps between 8x16 sprite fetches and brief
// $2006 toggles are filtered, as the real chip's M2-based filter does.
bool cyc_a12_filtered_rise(uint16_t address) {
  CycCart& c = cyc_cart;
  const uint64_t now = cyc_hw.cycles;
  if (!(address & 0x1000)) {
    if (c.a12) {
      c.a12 = 0;
      c.a12_low_cycle = now;
    }
    return false;
  }
  if (c.a12) return false;
  c.a12 = 1;
  return now - c.a12_low_cycle > 2;
}

void cyc_mmc3_a12_watch(uint16_t address) {
  CycCart& c = cyc_cart;
  if (!cyc_a12_filtered_rise(address)) return;

  if (c.irq_counter == 0 || c.irq_reload) {
    c.irq_counter = c.irq_latch;
  } else {
    c.irq_counter--;
  }
  if (c.irq_counter == 0 && c.irq_enable) c.irq_out = 1;
  c.irq_reload = 0;
  cyc_mmc3_trace_clock(address);
}

void cyc_mmc3_trace_clock(uint16_t address) {
  if (!mmc3_trace_on()) return;
  const CycCart& c = cyc_cart;
  std::fprintf(stderr, "MMC3 clk tc=%u sl=%u dot=%u ctr=%02X out=%u vbus=%04X\n", cyc_trace_cycle(),
               (unsigned)cyc_ppu.scanline, (unsigned)cyc_ppu.dot, c.irq_counter, c.irq_out, address);
}

void cyc_mmc3_power_on() {
  CycCart& c = cyc_cart;
  c.reg[7] = 1;
  switch (c.board) {
    case CYC_BOARD_MMC3: case CYC_BOARD_TXSROM: case CYC_BOARD_TQROM:
      c.a12 = 0;
      c.a12_low_cycle = 0;
      c.wram_readable = c.wram_writable = 1;
      cyc_mmc3_sync();
      c.mirroring = 1;
      break;
    case CYC_BOARD_NAMCO118_1S:
      cyc_mmc3_sync();
      c.mirroring = 2;
      break;
    default:
      cyc_mmc3_sync();
      break;
  }
}
