// Picture unit CPU side: $2000-$2007, the open-bus latch with per-bit decay, power-on.
//
//   $2000 PPUCTRL   w   NMI enable, sprite size, pattern tables, increment, nametable
//   $2001 PPUMASK   w   emphasis, show sprites/background (delayed), left columns, greyscale
//   $2002 PPUSTATUS r   vblank, sprite-0 hit, overflow; clears the write toggle
//   $2003 OAMADDR   w
//   $2004 OAMDATA   rw
//   $2005 PPUSCROLL w   applied twice: early from the previous bus byte, then delayed
//   $2006 PPUADDR   w   second write copies t to v after a delay
//   $2007 PPUDATA   rw  carried onto the VRAM bus by the access pipeline of the dot step
#include <cstring>

#include "cart/board.h"
#include "core/bus.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/ppu_step.h"
#include "core/hooks.h"

CycPpu cyc_ppu;
uint16_t cyc_ppu_picture[CYC_PPU_PIXELS];
CycPpuLine cyc_ppu_lines[CYC_PPU_HEIGHT];
uint8_t cyc_ppu_bg_opaque[CYC_PPU_PIXELS];
uint8_t ppu_step_mode;
uint8_t ppu_io_idle;

namespace {

CycPpuWriteWatch ppu_write_watch = nullptr;

// Power-on palette RAM contents of the 2C02 this model follows.
constexpr uint8_t ppu_power_palette[32] = {0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01,
                                           0x20, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                           0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};

// Lines on which a mask change can disturb OAM: visible, post-render and pre-render.
bool ppu_mask_sensitive_line() {
  return cyc_ppu.scanline <= 240 || cyc_ppu.scanline == ppu_prerender_line();
}

bool ppu_rendering_now() {
  return ppu_enabled() && (cyc_ppu.scanline <= 239 || cyc_ppu.scanline == ppu_prerender_line());
}

void ppu_call_write_watch(int reg, uint16_t address, uint8_t value) {
  if (ppu_write_watch && !cyc_isolated.active) ppu_write_watch(reg, address & 0x3FFF, value, cyc_ppu.inc32 ? 32 : 1);
}

// The scroll write's bit mapping, used for both of its effects.
void ppu_apply_2005(uint8_t value) {
  CycPpu& p = cyc_ppu;
  if (p.addr_latch == 0) {
    p.fine_x = value & 7;
    p.t = static_cast<uint16_t>((p.t & ~0x001F) | (value >> 3));
  } else {
    p.t = static_cast<uint16_t>((p.t & ~0x73E0) | ((value & 7) << 12) | ((value >> 3) << 5));
  }
}

}  // namespace

void ppu_apply_2005_delayed() {
  ppu_apply_2005(cyc_ppu.w2005_value);
  cyc_ppu.addr_latch ^= 1;
}

void ppu_io_refresh(uint8_t bits) {
  CycPpu& p = cyc_ppu;
  const uint64_t deadline = p.io_decay_clock + CYC_PPU_IO_DECAY_DOTS;
  for (int b = 0; b < 8; ++b)
    if (bits & (1u << b)) p.io_decay_deadline[b] = deadline;
  uint64_t next = ~0ull;
  for (int b = 0; b < 8; ++b)
    if (p.io_decay_deadline[b] > p.io_decay_clock && p.io_decay_deadline[b] < next) next = p.io_decay_deadline[b];
  p.io_decay_next = next;
}

uint8_t ppu_read_register(uint16_t address) {
  CycPpu& p = cyc_ppu;
  ppu_step_mode = 0;
  switch (address & 7) {
    case 2: {  // PPUSTATUS: the flag is sampled before the access lets the clock run on
      const uint8_t vblank = p.vblank;
      p.read2002 = 1;
      cyc_bus_advance_ticks(7);
      p.addr_latch = 0;
      const uint8_t value =
          static_cast<uint8_t>((vblank << 7) | (p.s0hit_late << 6) | (p.overflow_late << 5) | (p.io_bus & 0x1F));
      p.io_bus = value;
      ppu_io_refresh(0xE0);
      return value;
    }
    case 4: {  // OAMDATA: while rendering the evaluation's byte is on the OAM bus
      cyc_bus_advance_ticks(7);
      const bool busy = (ppu_enabled() && p.scanline <= 239) || ppu_pal_refresh_line(p.scanline);
      const uint8_t value = busy ? p.oam_latch : p.oam[p.oam_addr];
      p.io_bus = value;
      ppu_io_refresh(0xFF);
      return value;
    }
    case 7: {  // PPUDATA: palette bytes come back at once, everything else via the buffer
      cyc_board_note_ppudata_read();
      uint8_t value = p.read_buffer;
      if ((p.vbus & 0x3FFF) >= 0x3F00) {
        const uint8_t i = (p.v & 3) ? (p.v & 0x1F) : (p.v & 0x0F);
        value = static_cast<uint8_t>((p.io_bus & 0xC0) | (p.palette[i] & (p.greyscale ? 0x30 : 0x3F)));
      }
      p.io_bus = value;
      ppu_io_refresh(0xFF);
      cyc_bus_advance_ticks(7);
      p.rd_sr = 1;
      ppu_io_idle = 0;
      ppu_step_mode = 0;  // the halves run inside the access may have chosen a mode
      return value;
    }
    default:  // write-only registers read back the latch
      return p.io_bus;
  }
}

void ppu_write_register(uint16_t address, uint8_t value) {
  CycPpu& p = cyc_ppu;
  ppu_step_mode = 0;
  p.io_bus = value;
  ppu_io_refresh(0xFF);
  switch (address & 7) {
    case 0: {  // PPUCTRL: the previous bus byte shows on the nametable bits for two ticks
      p.t = static_cast<uint16_t>((p.t & ~0x0C00) | ((cyc_hw.data_bus & 3) << 10));
      cyc_bus_advance_ticks(2);
      p.nmi_enable = (value >> 7) & 1;
      p.inc32 = (value >> 2) & 1;
      p.sprite16 = (value >> 5) & 1;
      p.bg_table = (value >> 4) & 1;
      p.sprite_table = (value >> 3) & 1;
      p.t = static_cast<uint16_t>((p.t & ~0x0C00) | ((value & 3) << 10));
      break;
    }
    case 1: {  // PPUMASK
      static constexpr uint8_t oam_delay_ntsc[4] = {2, 3, 3, 2};
      const uint8_t align = cyc_hw.align & 3;
      const bool was = ppu_enabled();
      p.w2001_was_rendering = was;
      p.w2001_delay = 2;
      p.w2001_oam_delay = ppu_is_pal() ? 2 : oam_delay_ntsc[align];
      p.instant_bg = p.show_bg;
      p.instant_spr = p.show_spr;
      const bool turns_on = (value & 0x18) != 0;
      if (!turns_on && was && ppu_mask_sensitive_line()) {
        // Disabling mid-frame arms OAM corruption, and palette corruption while v
        // sits in the $3C00-$3FFF range early in a fetch group.
        p.oamc_disabled_now = 1;
        if ((p.dot & 6) == 0 && p.dot <= 250 && (p.v & 0x3FFF) >= 0x3C00) p.palc_disabled = 1;
      } else if (turns_on && !was && ppu_mask_sensitive_line() && p.oamc_pending && (align == 1 || align == 2)) {
        p.oamc_reenabled = 1;  // re-enabled before the pending copy could happen
      }
      if (align == 0 || align == 3) {
        // Greyscale and blue emphasis see the previous bus byte first.
        p.greyscale = cyc_hw.data_bus & 1;
        p.emphasis = static_cast<uint8_t>((p.emphasis & 3) | ((cyc_hw.data_bus >> 7) << 2));
      }
      p.w2001_emph_delay = 2;
      p.emphasis = static_cast<uint8_t>((p.emphasis & 4) | ((value >> 5) & 3));
      p.w2001_value = value;
      break;
    }
    case 2:
      break;
    case 3:
      p.oam_addr = value;
      break;
    case 4: {  // OAMDATA: no store while rendering, only the address glitch
      if (ppu_rendering_now() || ppu_pal_refresh_line(p.scanline)) {
        p.oam_addr = static_cast<uint8_t>((p.oam_addr + 4) & 0xFC);
      } else {
        p.oam[p.oam_addr] = (p.oam_addr & 3) == 2 ? (value & 0xE3) : value;
        p.oam_addr = static_cast<uint8_t>(p.oam_addr + 1);
      }
      break;
    }
    case 5: {  // PPUSCROLL
      p.w2005_value = value;
      p.w2005_delay = (!ppu_is_pal() && cyc_hw.align == 2) ? 2 : 1;
      ppu_apply_2005(cyc_hw.data_bus);
      break;
    }
    case 6: {  // PPUADDR
      if (p.addr_latch == 0) {
        p.t = static_cast<uint16_t>((p.t & 0x00FF) | ((value & 0x3F) << 8));
      } else {
        p.t = static_cast<uint16_t>((p.t & 0x7F00) | value);
        ppu_call_write_watch(6, p.t, value);
        p.w2006_value = p.t;
        p.w2006_old_v = p.v;
        p.w2006_delay = (!ppu_is_pal() && cyc_hw.align == 2) ? 5 : 4;
      }
      p.addr_latch ^= 1;
      break;
    }
    case 7: {  // PPUDATA
      ppu_call_write_watch(7, p.v, value);
      p.write_data = value;
      cyc_bus_advance_ticks(7);
      p.wr_sr = 1;
      ppu_io_idle = 0;
      ppu_step_mode = 0;  // the halves run inside the access may have chosen a mode
      break;
    }
  }
}

void cyc_ppu_power_on() {
  CycPpu& p = cyc_ppu;
  ppu_step_mode = 0;
  ppu_io_idle = 0;
  cyc_ppu_sprite_output_spans[0] = cyc_ppu_sprite_output_spans[1] = 0;
  cyc_ppu_raster_output_tiles = 0;
  cyc_ppu_fast_mode_entries = 0;
  std::memset(&p, 0, sizeof p);
  p.odd_frame = 1;
  for (int i = 0; i < 2048; ++i) p.ciram[i] = ((i >> 1) & 1) == ((i >> 4) & 1) ? 0xF0 : 0x0F;
  std::memset(p.oam2, 0xFF, sizeof p.oam2);
  p.io_decay_next = ~0ull;
  std::memcpy(p.palette, ppu_power_palette, sizeof p.palette);
  std::memset(cyc_ppu_picture, 0, sizeof cyc_ppu_picture);
  std::memset(cyc_ppu_lines, 0, sizeof cyc_ppu_lines);
  std::memset(cyc_ppu_bg_opaque, 0, sizeof cyc_ppu_bg_opaque);
}

const char* cyc_ppu_implementation_name() { return "LLE"; }

void cyc_ppu_reset_fast_path() {
  ppu_step_mode = 0;
  ppu_io_idle = 0;
}

const CycPpuLine* cyc_ppu_line_states() { return cyc_ppu_lines; }
const uint8_t* cyc_ppu_bg_opaque_map() { return cyc_ppu_bg_opaque; }

void cyc_ppu_set_write_watch(CycPpuWriteWatch watch) { ppu_write_watch = watch; }
