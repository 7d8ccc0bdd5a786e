// MMC5 (5), picture side. The chip has no scanline input: it infers the
// picture unit's progress from the stream of its memory reads. Three reads of
// one nametable address in a row end a line, the reads of a line are counted
// to know which tile is being fetched, and a pause of the read strobe or a CPU
// read of the NMI vector ends the frame. On that it builds the scanline IRQ,
// the vertical split, the per-tile ExRAM attributes, separate CHR sets for
// 8x16 sprites and background, and nametables from CIRAM, ExRAM or a fill tile.
//
// Read numbering within a line: the four reads of a tile are 4k..4k+3 (column
// k + 2), sprites 128..159, the next line's two tiles 160..167; the line's
// three dummy nametable reads make the repeat that starts the next line.
#include <cstdio>
#include <cstdlib>

#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "core/env_switch.h"
#include "core/ppu.h"

namespace {

bool rendering_on() { return (cyc_cart.mmc5.ppumask & 0x18) != 0; }

bool trace_wanted() {
  static const bool on = cyc_switch_on(CYC_SWITCH_MMC5_TRACE);
  return on;
}

void leave_frame_common(CycMmc5& m) {
  m.repeats = 0;
  m.frame = 0;
  m.last_read_addr = 0xFFFF;
  m.y = m.split_scroll;
}

// ExRAM attribute byte of a split tile, repeated into all four palette fields.
uint8_t split_attribute(uint16_t nt) {
  const uint32_t row = nt >> 5, column = nt & 31;
  const uint8_t byte = cyc_cart.exram[0x3C0 + (row >> 2) * 8 + (column >> 2)];
  const uint32_t shift = (column & 2) | ((row & 2) * 2);
  return (uint8_t)(((byte >> shift) & 3) * 0x55);
}

}  // namespace

void cyc_mmc5_write_ppumask(uint8_t v) {
  CycMmc5& m = cyc_cart.mmc5;
  const bool was = rendering_on(), now = (v & 0x18) != 0;
  if (!now) {
    m.fetch_active = 0;
    m.split = 0;
  } else if (!was) {
    // Rendering switched on: the line count starts over at the next line start.
    leave_frame_common(m);
    m.scanline_irq_pending = 0;
    m.line = 0;
  }
  m.ppumask = v;
}

void cyc_mmc5_track_fetch(uint16_t a) {
  CycCart& c = cyc_cart;
  CycMmc5& m = c.mmc5;
  if (trace_wanted())
    std::fprintf(stderr, "M5 %04x fetch=%u line=%u frame=%u repeats=%u split=%u y=%u nt=%u\n", a, m.fetch, m.line,
                 m.frame, m.repeats, m.split, m.y, m.nt);
  m.fetch_seen = 1;
  if (m.repeats == 3) {
    if (m.frame) {
      if (++m.line == 240) {
        m.line = 0;
        m.last_read_addr = 0xFFFF;
        m.scanline_irq_pending = 0;
        m.frame = 0;
        m.y = m.split_scroll == 239 ? 0 : (uint8_t)(m.split_scroll + 1);
      } else {
        if (m.irq_compare && m.irq_compare == m.line) m.scanline_irq_pending = 1;
        m.y = m.y == 239 ? 0 : (uint8_t)(m.y + 1);
      }
    } else {
      m.line = 0;
      m.scanline_irq_pending = 0;
      m.frame = 1;
      m.y = m.split_scroll;
    }
    m.fetch = 1;
    m.repeats = 0;
  } else if (m.frame) {
    m.fetch++;
  }

  const bool nametable_area = a >= 0x2000 && a < 0x3000;
  bool line_start = false;
  if (nametable_area && a == m.last_read_addr) {
    if (++m.repeats == 3) {
      m.fetch = 0;
      if (!rendering_on()) {
        m.fetch_active = 0;
        return;
      }
      m.fetch_active = 1;
      line_start = true;
    }
  } else {
    m.last_read_addr = a;
    m.repeats = nametable_area ? 1 : 0;
  }
  if (!line_start) {
    if (!rendering_on() || !m.frame || (m.fetch >= 128 && m.fetch < 160)) {
      m.fetch_active = 0;
      return;
    }
    m.fetch_active = 1;
  }

  // Only nametable-byte reads set the tile state; pattern and attribute reads keep it.
  if (a < 0x2000 || (a & 0x3FF) > 0x3BF) return;
  m.ext_attr = c.exram[a & 0x3FF];
  const bool prefetch = m.fetch >= 160;
  const uint32_t column = prefetch ? (m.fetch - 160u) >> 2 : ((m.fetch >> 2) + 2u) & 31;
  if ((m.split_ctrl & 0x80) && m.exram_mode <= 1) {
    const uint32_t t = m.split_ctrl & 31;
    m.split = (m.split_ctrl & 0x40) ? column >= t : column < t;
  } else {
    m.split = 0;
  }
  // The prefetched tiles and the line's first tile belong to the next line.
  const bool next_line = prefetch || (line_start && m.frame);
  const uint32_t row = next_line ? (m.y == 239 ? 0u : (uint8_t)(m.y + 1) >> 3) : (uint32_t)(m.y >> 3);
  m.nt = (uint16_t)((row * 32 + column) & 0x3FF);
  m.split_tile = c.exram[m.nt];
}

// Three M2 ticks without a picture-unit read: rendering is off or the frame
// is over, so the chip leaves the frame.
void cyc_mmc5_idle_tick() {
  CycMmc5& m = cyc_cart.mmc5;
  if (cyc_ppu.rd) {
    m.mmc5_idle_ticks = 0;
    return;
  }
  if (m.mmc5_idle_ticks >= 3) return;
  if (++m.mmc5_idle_ticks < 3) return;
  m.split = 0;
  m.fetch_active = 0;
  leave_frame_common(m);
}

// A CPU read of the NMI vector marks vertical blank.
void cyc_mmc5_prg_read_snoop(uint16_t address) {
  if (address != 0xFFFA && address != 0xFFFB) return;
  CycMmc5& m = cyc_cart.mmc5;
  leave_frame_common(m);
  m.scanline_irq_pending = 0;
  m.line = 0;
}

uint32_t cyc_mmc5_chr_offset(uint16_t a) {
  const CycCart& c = cyc_cart;
  const CycMmc5& m = c.mmc5;
  const uint32_t d = a >> 10;
  uint32_t bank;
  if (m.fetch_active && m.split) {
    bank = m.split_bank * 4u + (d & 3);
  } else if (m.fetch_active && m.exram_mode == 1) {
    bank = (m.chr_upper * 64u + (m.ext_attr & 63u)) * 4 + (d & 3);
  } else {
    bool set_b = false;
    if (m.ppuctrl & 0x20) {  // 8x16 sprites: background and sprites have their own sets
      if (m.frame && rendering_on()) set_b = m.fetch_active;
      else set_b = m.chr_last_set;  // $2007 access: the set written last
    }
    const uint32_t b = 1u << (3 - m.chr_mode);
    const uint32_t reg = set_b ? m.chr_regs[8 + (((b - 1) | d) & 3)] : m.chr_regs[(d & 7) | (b - 1)];
    bank = (d & (b - 1)) | (reg & ~(b - 1));
  }
  uint32_t offset = (bank & cyc_chr_mask()) * 1024 + (a & 0x3FF);
  if (c.chr_is_ram && c.chr_size) offset %= c.chr_size;
  return offset;
}

uint8_t cyc_mmc5_chr_read(uint16_t a) {
  CycCart& c = cyc_cart;
  if (!c.mmc5.fetch_seen) cyc_mmc5_track_fetch(a);
  return c.chr_data ? c.chr_data[cyc_mmc5_chr_offset(a)] : 0;
}

void cyc_mmc5_nametable_read(uint16_t a, uint8_t rd, uint8_t* value) {
  CycCart& c = cyc_cart;
  CycMmc5& m = c.mmc5;
  if (!rd) return;
  if (!m.fetch_seen) cyc_mmc5_track_fetch(a);
  const uint32_t p = a & 0x3FF;
  if (m.fetch_active && m.split) {
    *value = p <= 0x3BF ? m.split_tile : split_attribute(m.nt);
    return;
  }
  if (m.fetch_active && m.exram_mode == 1 && p > 0x3BF) {
    *value = (uint8_t)((m.ext_attr >> 6) * 0x55);
    return;
  }
  switch ((m.nt_mapping >> (((a >> 10) & 3) * 2)) & 3) {
    case 0: *value = cyc_ppu.ciram[p]; break;
    case 1: *value = cyc_ppu.ciram[0x400 | p]; break;
    case 2: *value = m.exram_mode <= 1 ? c.exram[p] : 0; break;
    default: *value = p <= 0x3BF ? m.fill_tile : (uint8_t)(m.fill_attr * 0x55); break;
  }
}

void cyc_mmc5_nametable_write(uint16_t a, uint8_t value) {
  CycCart& c = cyc_cart;
  const uint32_t p = a & 0x3FF;
  switch ((c.mmc5.nt_mapping >> (((a >> 10) & 3) * 2)) & 3) {
    case 0: cyc_ppu.ciram[p] = value; break;
    case 1: cyc_ppu.ciram[0x400 | p] = value; break;
    case 2:
      if (c.mmc5.exram_mode <= 1) c.exram[p] = value;
      break;
    default: break;  // fill mode drops writes
  }
}
