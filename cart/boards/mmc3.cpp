// MMC3 family: MMC3 (4), TxSROM (118), TQROM (119) and the Namco 118 / DxROM
// boards (88, 95, 154, 206), which have only the bank-select register pair.
// The scanline counter is clocked by filtered rising edges of PPU A12.
//
//   $8000/$8001  bank select / bank data (R0-R7)      (address AND $E001)
//   $A000/$A001  mirroring / work RAM protect
//   $C000/$C001  IRQ latch / IRQ reload
//   $E000/$E001  IRQ disable + acknowledge / IRQ enable
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "core/bus.h"
#include "core/env_switch.h"
#include "core/fast/picture_bus_ahead.h"
#include "core/ppu.h"
#include "core/ppu_step.h"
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
  if (g_mmc3_trace < 0) g_mmc3_trace = cyc_switch_on(CYC_SWITCH_MMC3_TRACE);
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

// ---- foresight: the counter's interrupt ahead of a batch ---------------------
//
// Inside a batch the CPU polls no interrupt, so a batch must end before the
// IRQ output can rise; the counter itself still clocks as the picture unit
// catches up. The output rises only on the clock that leaves the counter at
// zero, and a clock is a rise of A12 seen at least three CPU cycles after its
// fall: seven first halves or more, since each cycle steps three. A rise
// after a four-dot low (a fetch group's name and attribute addresses) is too
// short to clock, so on a rendering line a clock can only come where a
// pattern group follows one whose A12 may be low, or at the first high dot
// when A12 is low now (its fall may be long past).

namespace {

constexpr uint32_t kA12Never = ~0u;

// Clocks until the output rises; 0 when it cannot rise (off, or up already).
uint32_t mmc3_clocks_to_irq() {
  const CycCart& c = cyc_cart;
  if (!c.irq_enable || c.irq_out) return 0;
  if (c.irq_reload || c.irq_counter == 0) return c.irq_latch == 0 ? 1u : c.irq_latch + 1u;
  return c.irq_counter;
}

// Distance in first halves (1 = the next) of the dot whose rise may bring the
// counter's `need`-th clock; kA12Never if none comes within `horizon`. The
// lines are walked in frame order; past the pre-render line an odd frame may
// skip a dot, so every dot there is counted one first half closer.
uint32_t mmc3_irq_distance(uint32_t need, uint32_t horizon) {
  const CycPpu& p = cyc_ppu;
  const bool low = !cyc_cart.a12;
  if (!ppu_enabled()) {  // the bus holds v, which no batch changes
    return low && (p.v & 0x1000) && need == 1 ? 1 : kA12Never;
  }
  const uint16_t pre = ppu_prerender_line();
  // Candidate clock dots of a fetching line: where a pattern group may be high
  // after one that may be low (groups 32-39 are the sprite slots, 40 and 41
  // the next line's first tiles).
  uint16_t candidates[9];
  uint32_t count = 0;
  for (uint16_t g = 32; g <= 40; g++)
    if (ppu_ahead_group_a12(g) && ppu_ahead_group_a12(static_cast<uint16_t>(g - 1)) != 1)
      candidates[count++] = static_cast<uint16_t>(8 * g + 5);
  // Line k of the walk (0 = this one) and the distance of its dot d.
  const auto line_of = [&](uint32_t k) {
    const uint32_t l = p.scanline + k;
    return static_cast<uint16_t>(l > pre ? l - pre - 1u : l);
  };
  const auto dist = [&](uint32_t k, uint32_t d, bool past_pre) {
    const uint32_t at = k * 341u + d - p.dot;
    return past_pre && at > 1 ? at - 1 : at;
  };
  uint32_t first = kA12Never;
  if (low) {
    if (ppu_ahead_bus_resting() && (p.vbus & 0x1000)) {
      first = 1;
    } else {
      bool past_pre = false;
      for (uint32_t k = 0; k * 341u <= horizon + p.dot; k++) {
        const uint16_t line = line_of(k);
        const uint32_t from = k == 0 ? p.dot + 1u : 0u;
        const uint16_t d = from <= 340 ? ppu_ahead_first_a12_high_on(line, static_cast<uint16_t>(from)) : 341;
        if (d <= 340) {
          first = dist(k, d, past_pre);
          break;
        }
        if (line == pre) past_pre = true;
      }
    }
    if (first != kA12Never && need == 1) return first;
  }
  uint32_t clocks = first != kA12Never && first <= horizon ? 1 : 0;
  bool past_pre = false;
  for (uint32_t k = 0;; k++) {
    const uint16_t line = line_of(k);
    if (k > 0 && count > 0 && line > 0 && line < 240 && clocks + count < need &&
        (first == kA12Never || dist(k, candidates[0], past_pre) > first)) {
      // Visible lines ahead each bring `count` clocks at the same dots: the
      // whole ones before the line of the clock asked for are counted at once.
      const uint32_t skip = std::min((need - clocks - 1) / count, 240u - line);
      if (dist(k + skip - 1, candidates[count - 1], past_pre) > horizon) return kA12Never;
      clocks += skip * count;
      k += skip - 1;
      if ((k + 1) * 341u - p.dot > horizon + 1) return kA12Never;
      continue;
    }
    if (line < 240 || line == pre) {
      // An odd frame's skipped dot 0 leaves A12 low from the pre-render line's
      // dot 337 to the frame's first pattern fetch: long enough to clock.
      if (line == 0 && past_pre && ppu_ahead_group_a12(0)) {
        const uint32_t at = dist(k, 5, true);
        if (at > horizon) return kA12Never;
        if (at != first && ++clocks == need) return at;
      }
      for (uint32_t i = 0; i < count; i++) {
        if (k == 0 && candidates[i] <= p.dot) continue;
        const uint32_t at = dist(k, candidates[i], past_pre);
        if (at > horizon) return kA12Never;
        if (at == first) continue;
        if (++clocks == need) return at;
      }
    }
    if (line == pre) past_pre = true;
    if ((k + 1) * 341u - p.dot > horizon + 1) return kA12Never;
  }
}

}  // namespace

// The budget cut so that every half a batch steps comes before the dot where
// the interrupt could rise.
uint64_t cyc_mmc3_batch_room(uint64_t budget) {
  const uint32_t need = mmc3_clocks_to_irq();
  if (need == 0) return budget;
  if (budget > 0x10000) budget = 0x10000;  // over two frames; keeps the dot counts in 32 bits
  const uint32_t horizon = static_cast<uint32_t>(3 * budget);
  // Clocks are eight first halves apart at the least (a rise, then seven low).
  if (need > (horizon - 1) / 8 + 1) return budget;
  const uint32_t at = mmc3_irq_distance(need, horizon);
  return at <= horizon ? (at - 1) / 3 : budget;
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
