// MMC5 (5), CPU side: four program banking modes over ROM and work RAM in 8 KB
// units, the two write-protect registers, the 1 KB expansion RAM, the CHR
// registers as stored values, the multiplier, the CPU-cycle timer and the
// general-purpose pins. The picture side (fetch tracker, split screen,
// extended attributes, nametables) is in mmc5_picture.cpp; the pulse and PCM
// sound registers belong to the expansion sound unit.
#include <cstring>

#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "cart/expaudio.h"
#include "core/bus.h"

namespace {

// Window entry for an 8 KB work RAM bank: an offset with the work RAM flag,
// or open bus where the bank selects a chip that is not fitted.
uint32_t mmc5_ram_window(uint8_t r) {
  const CycCart& c = cyc_cart;
  const uint32_t s = c.wram_size, pr = c.header.prg_ram_size, pn = c.header.prg_nvram_size;
  if (s == 0) return CYC_PRG_OPEN_BUS;
  if (pr && pn) {
    // Bit 2 picks the chip: set the volatile one, clear the battery-backed one behind it.
    const uint32_t o = (r & 3u) * 8192;
    return CYC_PRG_WRAM | ((r & 4) ? o % pr : pr + o % pn);
  }
  switch (s) {
    case 8192: return (r & 4) ? CYC_PRG_OPEN_BUS : CYC_PRG_WRAM;
    case 16384: return CYC_PRG_WRAM | ((r & 4) ? 0x2000u : 0u);
    case 32768: return (r & 4) ? CYC_PRG_OPEN_BUS : CYC_PRG_WRAM | ((r & 3u) * 8192);
    default: return CYC_PRG_WRAM | (((r & 0xFu) * 8192) % s);
  }
}

void set_ram8(int window, uint32_t entry) {
  cyc_cart.prg_off[window] = entry;
  cyc_cart.prg_off[window + 1] = (entry & CYC_PRG_OPEN_BUS) ? entry : entry + 0x1000;
}

// An 8 KB bank value: bit 7 set selects ROM, clear selects work RAM.
void set_bank8(int window, uint8_t b) {
  if (b & 0x80) cyc_prg8(window, b & 0x7F);
  else set_ram8(window, mmc5_ram_window(b));
}

// The lower 16 KB of modes 1 and 2 from $5115.
void set_bank16_low(uint8_t p) {
  if (p & 0x80) {
    cyc_prg8(0, p & 0x7E);
    cyc_prg8(2, (p & 0x7F) | 1);
  } else {
    set_ram8(0, mmc5_ram_window(p & 0xFE));
    set_ram8(2, mmc5_ram_window(p | 1));
  }
}

void mmc5_prg_sync() {
  const CycMmc5& m = cyc_cart.mmc5;
  const uint8_t* p = m.mmc5_prg;
  switch (m.mmc5_prg_mode) {
    case 0:
      for (int i = 0; i < 4; i++) cyc_prg8(2 * i, (p[3] & 0x7Cu) + i);
      break;
    case 1:
      set_bank16_low(p[1]);
      cyc_prg8(4, p[3] & 0x7E);
      cyc_prg8(6, (p[3] & 0x7E) | 1);
      break;
    case 2:
      set_bank16_low(p[1]);
      set_bank8(4, p[2]);
      cyc_prg8(6, p[3] & 0x7F);
      break;
    default:
      set_bank8(0, p[0]);
      set_bank8(2, p[1]);
      set_bank8(4, p[2]);
      cyc_prg8(6, p[3] & 0x7F);
      break;
  }
}

// Work RAM byte behind a window entry, or null for ROM and open bus.
uint8_t* ram_byte(uint32_t entry, uint16_t address) {
  if (entry & CYC_PRG_OPEN_BUS || !(entry & CYC_PRG_WRAM)) return nullptr;
  return &cyc_cart.wram[(entry | (address & 0xFFFu)) & 0x1FFFF];
}

uint32_t entry_for(uint16_t address) {
  if (address < 0x8000) {
    const uint32_t e = mmc5_ram_window(cyc_cart.mmc5.mmc5_ram_bank);
    return (e & CYC_PRG_OPEN_BUS) ? e : e + (address & 0x1000);
  }
  return cyc_cart.prg_off[(address >> 12) & 7];
}

}  // namespace

void cyc_mmc5_power_on() {
  CycMmc5& m = cyc_cart.mmc5;
  std::memset(&m, 0, sizeof m);
  m.mmc5_prg_mode = 3;
  m.mmc5_ram_protect[0] = 1;
  m.mmc5_ram_protect[1] = 2;  // writes locked until the game unlocks them
  m.exram_mode = 3;
  m.mmc5_prg[0] = 0x80;
  m.mmc5_prg[1] = 0x81;
  m.mmc5_prg[2] = 0x82;
  m.mmc5_prg[3] = 0xFF;
  m.io_dir = 0xC0;
  m.last_read_addr = 0xFFFF;
  m.pcm_out = 0xFF;
  mmc5_prg_sync();
  for (int i = 0; i < 8; i++) cyc_set_chr1(i, i);
}

void cyc_mmc5_write(uint16_t address, uint8_t v) {
  CycCart& c = cyc_cart;
  CycMmc5& m = c.mmc5;
  if (address < 0x5000) {
    if (address == 0x2000) m.ppuctrl = v;
    else if (address == 0x2001) cyc_mmc5_write_ppumask(v);
    return;
  }
  if (address <= 0x5015) {
    cyc_expaudio_write(address, v);
    return;
  }
  if (address >= 0x5C00 && address < 0x6000) {
    // During rendering the picture side owns ExRAM in modes 0 and 1: the CPU
    // can write it only then, and outside the frame the write stores 0.
    if (m.exram_mode <= 1) c.exram[address & 0x3FF] = m.frame ? v : 0;
    else if (m.exram_mode == 2) c.exram[address & 0x3FF] = v;
    return;
  }
  if (address >= 0x6000) {
    uint8_t* b = ram_byte(entry_for(address), address);
    if (b && m.mmc5_ram_protect[0] == 2 && m.mmc5_ram_protect[1] == 1) *b = v;
    return;
  }
  switch (address) {
    case 0x5100: m.mmc5_prg_mode = v & 3; mmc5_prg_sync(); break;
    case 0x5101: m.chr_mode = v & 3; break;
    case 0x5102: m.mmc5_ram_protect[0] = v & 3; break;
    case 0x5103: m.mmc5_ram_protect[1] = v & 3; break;
    case 0x5104: m.exram_mode = v & 3; break;
    case 0x5105: m.nt_mapping = v; break;
    case 0x5106: m.fill_tile = v; break;
    case 0x5107: m.fill_attr = v & 3; break;
    case 0x5113: m.mmc5_ram_bank = v; mmc5_prg_sync(); break;
    case 0x5114: case 0x5115: case 0x5116: case 0x5117:
      m.mmc5_prg[address - 0x5114] = v;
      mmc5_prg_sync();
      break;
    case 0x5130: m.chr_upper = v & 3; break;
    case 0x5200: m.split_ctrl = v; break;
    case 0x5201:
      m.split_scroll = v;
      if (!m.frame) m.y = v;
      break;
    case 0x5202: m.split_bank = v; break;
    case 0x5203: m.irq_compare = v; break;
    case 0x5204: m.scanline_irq_enable = v >> 7; break;
    case 0x5205: m.mul_a = v; break;
    case 0x5206: m.mul_b = v; break;
    case 0x5207: m.io_dir = v; break;
    case 0x5208: m.io_out = v; break;
    case 0x5209:
      m.mmc5_timer = (uint16_t)((m.mmc5_timer & 0xFF00) | v);
      m.mmc5_timer_running = m.mmc5_timer != 0;
      m.mmc5_timer_cycle = cyc_hw.cycles + 1;
      break;
    case 0x520A:
      m.mmc5_timer = (uint16_t)((m.mmc5_timer & 0x00FF) | (v << 8));
      m.mmc5_timer_cycle = cyc_hw.cycles + 1;
      break;
    default:
      if (address >= 0x5120 && address <= 0x512B) {
        // Stored in 1 KB units for the mode in force when written.
        const uint32_t k = address - 0x5120;
        m.chr_regs[k] = (uint16_t)((v & 1) | ((((m.chr_upper * 256u) + v) << (3 - m.chr_mode)) & 0x3FF));
        m.chr_last_set = k >= 8;
      }
      break;
  }
}

bool cyc_mmc5_read(uint16_t address, uint8_t* value) {
  CycCart& c = cyc_cart;
  CycMmc5& m = c.mmc5;
  if (address >= 0x6000) {
    const uint8_t* b = ram_byte(entry_for(address), address);
    if (!b) return false;
    *value = *b;
    return true;
  }
  if (address >= 0x5C00) {
    if (m.exram_mode < 2) return false;
    *value = c.exram[address & 0x3FF];
    return true;
  }
  const uint32_t product = (uint32_t)m.mul_a * m.mul_b;
  switch (address) {
    case 0x5010:
      *value = m.pcm_irq ? (uint8_t)((m.pcm_mode & 0x80) + 1) : 1;
      m.pcm_irq = 0;
      return true;
    case 0x5015:
      *value = (uint8_t)((m.pulse[0].length ? 1 : 0) | (m.pulse[1].length ? 2 : 0));
      return true;
    case 0x5204:
      *value = (uint8_t)((m.scanline_irq_pending ? 0x80 : 0) | (m.frame ? 0x40 : 0));
      m.scanline_irq_pending = 0;
      return true;
    case 0x5205: *value = (uint8_t)product; return true;
    case 0x5206: *value = (uint8_t)(product >> 8); return true;
    case 0x5208:
      *value = (uint8_t)((~m.io_dir & m.io_out & 0xC0) | (*value & 0x3F));
      return true;
    case 0x5209:
      *value = m.mmc5_timer_irq ? 0x80 : 0;
      m.mmc5_timer_irq = 0;
      return true;
    default:
      return false;
  }
}

bool cyc_mmc5_irq_line() {
  const CycMmc5& m = cyc_cart.mmc5;
  return (m.scanline_irq_enable && m.scanline_irq_pending) || m.mmc5_timer_irq ||
         (m.pcm_irq && (m.pcm_mode & 0x80));
}

void cyc_mmc5_m2_tick() {
  CycMmc5& m = cyc_cart.mmc5;
  cyc_mmc5_idle_tick();
  if (m.mmc5_timer_running && cyc_hw.cycles != m.mmc5_timer_cycle && --m.mmc5_timer == 0) {
    m.mmc5_timer_running = 0;
    m.mmc5_timer_irq = 1;
  }
  cyc_expaudio_m2_tick();
}
