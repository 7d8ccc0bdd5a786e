/*
 * Implements the machine-level calls over the shared hardware, cartridge, picture and audio
 * records. Power-on clears the hardware record, takes the region stored earlier by
 * cyc_machine_set_region, fills CPU RAM, powers the board, picture and audio units in that order,
 * and runs a partial first tick. The views and cyc_machine_peek hand out memory without advancing
 * time. Battery size, export and import all walk the same piece list from battery_pieces, so their
 * byte layouts agree. The digests and dumps add optional parts only when those parts are in use.
 */
#include "core/machine.h"

#include <cstring>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/fds.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/digest.h"
#include "core/event_ring.h"
#include "core/fast/native_interval.h"
#include "core/palette.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/trace.h"
#include "core/zapper.h"
#include "core/hooks.h"

CycRegion cyc_region;
CycExtraLines cyc_extra;

namespace {

// Survives power-on: cyc_machine_set_region writes it and only cyc_machine_power_on reads it.
uint32_t requested_region;  // 0 NTSC, 1 PAL, for the next power-on
uint32_t argb_frame[CYC_PPU_PIXELS];  // cyc_machine_render_argb output

// One region's constants, in one place.
struct CycRegionTiming {
  double cpu_hz;
  double frame_seconds;  // 29780.5 (NTSC) or 33247.5 (PAL) CPU cycles
};
constexpr CycRegionTiming ntsc_timing{.cpu_hz = 1789772.6666666667, .frame_seconds = 0.016639267339780495};
constexpr CycRegionTiming pal_timing{.cpu_hz = 1662607.03125, .frame_seconds = 0.019997208826311463};

// Follows the region in effect since the last power-on, not the one requested for the next, so a
// pending cyc_machine_set_region does not change the reported clock or frame length.
const CycRegionTiming& timing() { return cyc_region.pal ? pal_timing : ntsc_timing; }

// Battery data: up to three pieces per save region, copied back to back.
struct BatteryPiece {
  uint8_t* data;
  uint32_t size;
};

// Lists the battery-backed buffers of a save region into out and returns how many there are.
// Region 1 exists only for mapper 157, which maps region 0 to the second EEPROM and region 1 to
// the first. Any other region, or a board with nothing battery-backed, yields 0 pieces.
int battery_pieces(uint32_t region, BatteryPiece out[3]) {
  const CycRomHeader& h = cyc_cart.header;
  int n = 0;
  if (h.mapper == 157) {
    if (region > 1) return 0;
    CycEeprom& e = cyc_cart.eeprom[region == 0 ? 1 : 0];
    // The EEPROM's reported size is clamped to its data array, so the piece never reaches past it.
    out[n++] = {e.data, e.size > sizeof e.data ? uint32_t(sizeof e.data) : e.size};
    return n;
  }
  if (region != 0) return 0;
  if (h.mapper == 16 || h.mapper == 159) {
    CycEeprom& e = cyc_cart.eeprom[0];
    out[n++] = {e.data, e.size > sizeof e.data ? uint32_t(sizeof e.data) : e.size};
    return n;
  }
  // Pieces that would lie outside their buffer are left out rather than read past it.
  if (h.prg_nvram_size && uint64_t(h.prg_ram_size) + h.prg_nvram_size <= sizeof cyc_cart.wram)
    out[n++] = {cyc_cart.wram + h.prg_ram_size, h.prg_nvram_size};
  // Battery CHR needs a CHR buffer and lies just after the volatile CHR RAM, as battery PRG RAM
  // lies just after the volatile PRG RAM in wram.
  if (h.chr_nvram_size && cyc_cart.chr_data && uint64_t(h.chr_ram_size) + h.chr_nvram_size <= cyc_cart_chr_buffer_length())
    out[n++] = {cyc_cart.chr_data + h.chr_ram_size, h.chr_nvram_size};
  // The extra RAM pieces have fixed lengths of 1024 and 128 bytes and come after any WRAM and CHR
  // pieces.
  if (h.mapper == 5 && (h.battery || h.prg_nvram_size)) out[n++] = {cyc_cart.exram, 1024};
  if (h.mapper == 19 && (h.battery || h.submapper == 1)) out[n++] = {cyc_cart.exram, 128};
  return n;
}

// EAN-13 symbol tables: L, G and R codes (most significant bit first, 1 = bar)
// and the L/G pattern of the six left digits chosen by the first digit (1 = G).
constexpr uint8_t ean_l[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
constexpr uint8_t ean_g[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
constexpr uint8_t ean_parity[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

}  // namespace

// align gives the NTSC alignment from its low two bits and, on PAL, the clock phase from its low
// byte mod 5. For example, align 7 gives alignment 3 and PAL phase 2, and that phase takes the
// half dot below.
void cyc_machine_power_on(uint32_t align) {
  if (!cyc_palette_built) {
    cyc_palette_build();
    cyc_palette_built = 1;
  }
  // Zeroing the hardware record first leaves the cycle count, bus state and tick at 0 before the
  // fields below are set.
  std::memset(&cyc_hw, 0, sizeof cyc_hw);
  cyc_bus_opcode_fetch = 0;
  cyc_native_interval_power_on();
  cyc_region = CycRegion{};
  // The region takes effect only here, from the value stored by cyc_machine_set_region.
  cyc_region.pal = uint8_t(requested_region);
  cyc_region.phase = cyc_region.pal ? uint8_t((align & 0xFF) % 5) : 0;
  cyc_hw.align = uint8_t(align & 3);
  cyc_extra = CycExtraLines{};
  cyc_zapper.ppu_dots = 0;
  cyc_zapper.light_until = 0;
  cyc_zapper.x = -1;
  cyc_zapper.y = -1;
  cyc_zapper.port = 0;
  cyc_zapper.trigger = 0;
  cyc_trace_reset();
  cyc_ring_reset();
  // ram_init 1 fills zeros, 2 fills ones, and any other value the striped pattern. For example,
  // index 0 gets $F0, index 2 gets $0F and index 18 gets $F0.
  for (int i = 0; i < 2048; i++) {
    switch (cyc_exec_flags.ram_init) {
      case 1: cyc_hw.ram[i] = 0x00; break;
      case 2: cyc_hw.ram[i] = 0xFF; break;
      // $F0 where bits 1 and 4 of the index agree, $0F where they differ.
      default: cyc_hw.ram[i] = (((i >> 1) ^ (i >> 4)) & 1) ? 0x0F : 0xF0; break;
    }
  }
  cyc_board_power_on();
  cyc_ppu_power_on();
  cyc_apu_power_on();
  cyc_run.stop = 0;
  cyc_run.dma_stall = 0;
  // Partial tick 0: the second half of a dot when tick 0 sits at picture
  // position 2, then one audio cycle; no first half and no board M2 tick.
  bool half_dot = cyc_region.pal ? cyc_region.phase == 2 : cyc_hw.align == 2;
  if (half_dot) ppu_finish_dot();
  apu_tick();
  cyc_hw.tick = 1;
}

// Rejects values other than 0 and 1, and rejects PAL while the disk board is loaded; an accepted
// choice waits for the next power-on.
bool cyc_machine_set_region(uint32_t region) {
  if (region > 1) return false;
  if (region == 1 && cyc_cart.board == CYC_BOARD_DISK) return false;  // the disk system is NTSC only
  requested_region = region;
  return true;
}

int cyc_machine_region() { return cyc_region.pal; }
double cyc_machine_cpu_hz() { return timing().cpu_hz; }
double cyc_machine_frame_seconds() { return timing().frame_seconds; }

bool cyc_machine_extra_scanlines_supported() { return cyc_cart.board == CYC_BOARD_MMC1 || cyc_cart.board == CYC_BOARD_MMC3; }

// Zero is always accepted; a non-zero count must be at most 262 and needs an MMC1 or MMC3 board.
bool cyc_machine_set_extra_scanlines(uint32_t n) {
  if (n > 262) return false;
  if (n != 0 && !cyc_machine_extra_scanlines_supported()) return false;
  cyc_extra.scanlines = uint16_t(n);
  return true;
}

uint16_t cyc_machine_extra_scanlines() { return cyc_extra.scanlines; }

bool cyc_machine_header_says_pal() { return cyc_cart.header.nes2 && cyc_cart.header.timing == 1; }

// Consistent means active and line are set together, active is 0 or 1, both counts are at most
// 262, the reserved bytes are zero, and a non-zero count sits on a supported board.
bool cyc_machine_time_consistent(const CycExtraLines* e) {
  if ((e->active != 0) != (e->line != 0) || e->active > 1) return false;
  if (e->scanlines > 262 || e->line > 262) return false;
  for (uint8_t b : e->reserved)
    if (b) return false;
  return e->scanlines == 0 || cyc_machine_extra_scanlines_supported();
}

uint8_t* cyc_machine_view_cpu_ram() { return cyc_hw.ram; }

// While WRAM is disabled the view is null with size 0.
uint8_t* cyc_machine_view_wram(uint64_t* size) {
  bool on = cyc_cart.wram_enabled;
  if (size) *size = on ? cyc_cart.wram_size : 0;
  return on ? cyc_cart.wram : nullptr;
}

// Four-screen carts expose 4 KB of nametable RAM, all others 2 KB.
uint8_t* cyc_machine_view_ciram(uint64_t* size) {
  if (size) *size = cyc_cart.header.four_screen ? 4096 : 2048;
  return cyc_ppu.ciram;
}

uint8_t* cyc_machine_view_palette() { return cyc_ppu.palette; }
uint8_t* cyc_machine_view_oam() { return cyc_ppu.oam; }

// The view starts at chr_ram_offset inside the CHR buffer. It is null with size 0 when there is no
// CHR RAM or no buffer.
uint8_t* cyc_machine_view_chr_ram(uint64_t* size) {
  bool has = cyc_cart.chr_ram_size != 0 && cyc_cart.chr_data;
  if (size) *size = has ? cyc_cart.chr_ram_size : 0;
  return has ? cyc_cart.chr_data + cyc_cart.chr_ram_offset : nullptr;
}

// Addresses $2000 to $5FFF always fail. RAM mirrors every 2 KB, so $0800 reads the byte at $0000.
bool cyc_machine_peek(uint16_t address, uint8_t* out) {
  uint8_t value = 0;
  bool ok = false;
  if (address <= 0x1FFF) {
    value = cyc_hw.ram[address & 0x7FF];
    ok = true;
  } else if (address >= 0x8000) {
    // Each 4 KB slot's word holds a bank offset with flag bits, and the address's low 12 bits are
    // ORed in; $C123 uses slot 4 and adds $123.
    uint32_t word = cyc_cart.prg_off[(address >> 12) & 7];
    uint32_t offset = word | (address & 0xFFFu);
    if (word & CYC_PRG_OPEN_BUS) {
      ok = false;
    } else if (word & CYC_PRG_WRAM) {
      value = cyc_cart.wram[offset & 0x1FFFF];
      ok = true;
    } else if (cyc_cart.prg_data && offset < uint64_t(cyc_cart.prg_banks) * 4096) {
      value = cyc_cart.prg_data[offset];
      ok = true;
    }
  } else if (address >= 0x6000) {
    if (cyc_cart.wram_enabled && cyc_cart.wram_size) {
      // The disk board maps $6000 straight to offset 0. Other boards add wram_base and wrap by
      // wram_size: with size $2000 and base $1000, $7800 maps to $0800.
      uint32_t offset = cyc_cart.board == CYC_BOARD_DISK ? address - 0x6000u
                                             : ((address & 0x1FFFu) + cyc_cart.wram_base) % cyc_cart.wram_size;
      value = cyc_cart.wram[offset & 0x1FFFF];
      ok = true;
    }
  }
  if (out) *out = value;
  return ok;
}

// Only the port's low bit is used, so port 2 means port 0.
void cyc_pad_set(int port, uint8_t buttons) { apu_pad_set_buttons(port & 1, buttons); }

// Accepts 8, 12 or 13 digits on the barcode board, with a module length from 1 to the maximum. Any
// other input, or a bad check digit, returns false and leaves the previous barcode in place.
bool cyc_datach_set_barcode(const char* digits, uint32_t module_cycles) {
  if (cyc_cart.board != CYC_BOARD_DATACH || !digits || module_cycles < 1 || module_cycles > CYC_BARCODE_MODULE_CYCLES_MAX) return false;
  size_t len = std::strlen(digits);
  if (len != 8 && len != 12 && len != 13) return false;
  uint8_t d[13];
  size_t off = len == 12 ? 1 : 0;  // a 12-digit code gains a leading 0
  d[0] = 0;
  for (size_t i = 0; i < len; i++) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    d[off + i] = uint8_t(digits[i] - '0');
  }
  size_t n = len + off;
  // Weights 1 for the last digit, 3 for the one before, alternating.
  uint32_t sum = 0;
  // For example, 96385074 sums to 4+21+0+15+8+9+6+27 = 90 and passes.
  for (size_t i = 0; i < n; i++) sum += d[n - 1 - i] * ((i & 1) ? 3 : 1);
  if (sum % 10) return false;

  // A 13-digit code takes 33+3+42+5+42+3+32 = 160 modules and an 8-digit code 132, both within the
  // 192 entries.
  uint8_t bits[192];
  uint32_t count = 0;
  auto put = [&](uint8_t module) { bits[count++] = module; };
  // Bars are 0 and spaces 1; the code tables mark bars with 1.
  auto put_code = [&](uint8_t code) {
    for (int b = 6; b >= 0; b--) put(((code >> b) & 1) ? 0 : 1);
  };
  // 33 space modules precede the start guard, and 32 follow the end guard.
  for (int i = 0; i < 33; i++) put(1);
  put(0), put(1), put(0);
  if (n == 13) {
    // The first digit of a 13-digit code is never drawn itself. It only selects, through
    // ean_parity from the top of six bits, whether each left digit uses its L or G code.
    uint8_t parity = ean_parity[d[0]];
    for (int i = 1; i <= 6; i++) put_code(((parity >> (6 - i)) & 1) ? ean_g[d[i]] : ean_l[d[i]]);
  } else {
    // An 8-digit code has four left digits, all in L codes.
    for (int i = 0; i < 4; i++) put_code(ean_l[d[i]]);
  }
  put(1), put(0), put(1), put(0), put(1);
  size_t right = n == 13 ? 7 : 4;
  // Right-hand digits use the L code inverted and masked to seven modules.
  for (size_t i = right; i < n; i++) put_code(uint8_t(~ean_l[d[i]] & 0x7F));
  put(0), put(1), put(0);
  for (int i = 0; i < 32; i++) put(1);

  // Clearing the whole buffer removes any modules of a longer earlier code. Reading of the new
  // code is timed from the current machine cycle.
  std::memset(cyc_cart.barcode_bits, 0, sizeof cyc_cart.barcode_bits);
  std::memcpy(cyc_cart.barcode_bits, bits, count);
  cyc_cart.barcode_count = count;
  cyc_cart.barcode_module_cycles = module_cycles;
  cyc_cart.barcode_start = cyc_machine_cycles();
  return true;
}

// Total bytes of the region's pieces; 0 when it has none.
uint32_t cyc_cart_battery_size(uint32_t region) {
  BatteryPiece pieces[3];
  int n = battery_pieces(region, pieces);
  uint32_t total = 0;
  for (int i = 0; i < n; i++) total += pieces[i].size;
  return total;
}

// size must equal the total exactly, and a null dst is allowed only when the total is 0. Pieces
// are written back to back in battery_pieces' order, the same order import reads.
bool cyc_cart_battery_export(uint32_t region, uint8_t* dst, uint64_t size) {
  BatteryPiece pieces[3];
  int n = battery_pieces(region, pieces);
  uint64_t total = 0;
  for (int i = 0; i < n; i++) total += pieces[i].size;
  if (size != total || (!dst && total)) return false;
  for (int i = 0; i < n; i++) {
    std::memcpy(dst, pieces[i].data, pieces[i].size);
    dst += pieces[i].size;
  }
  return true;
}

bool cyc_cart_battery_import(uint32_t region, const uint8_t* src, uint64_t size) {
  BatteryPiece pieces[3];
  int n = battery_pieces(region, pieces);
  uint64_t total = 0;
  for (int i = 0; i < n; i++) total += pieces[i].size;
  if (size != total || (!src && total)) return false;
  for (int i = 0; i < n; i++) {
    std::memcpy(pieces[i].data, src, pieces[i].size);
    src += pieces[i].size;
  }
  return true;
}

uint32_t cyc_machine_hash_prg() {
  // Without PRG data the hash of an empty input is returned, so every such cart gets the same
  // value.
  if (!cyc_cart.prg_data) return cyc_fnv1a32(nullptr, 0);
  return cyc_fnv1a32(cyc_cart.prg_data, cyc_cart.prg_size);
}

const char* cyc_machine_backend_name() { return "brasslyre"; }

const char* cyc_machine_console_name(int setting) {
  switch (setting) {
    case 1: return "nes";
    case 2: return "famicom";
    default: return "default";
  }
}

// ---------------------------------------------------------------------------
// Picture, digests and dumps.

const uint16_t* cyc_machine_view_picture() { return cyc_ppu_picture; }

// Each picture entry's low 9 bits index the ARGB palette. The result lives in one static buffer
// that the next call overwrites.
const uint32_t* cyc_machine_render_argb() {
  const uint32_t* palette = cyc_palette.argb;
  for (uint32_t i = 0; i < CYC_PPU_PIXELS; i++) argb_frame[i] = palette[cyc_ppu_picture[i] & 0x1FF];
  return argb_frame;
}

namespace {

struct MemoryBlocks {
  uint8_t* ciram;
  uint64_t ciram_len;
  uint8_t* chr;
  uint64_t chr_len;
  uint8_t* wram;
  uint64_t wram_len;
};

// The WRAM length is clamped to the WRAM array, so hashing and dumping never read past it.
MemoryBlocks memory_blocks() {
  MemoryBlocks m{};
  m.ciram = cyc_machine_view_ciram(&m.ciram_len);
  m.chr = cyc_machine_view_chr_ram(&m.chr_len);
  m.wram = cyc_machine_view_wram(&m.wram_len);
  if (m.wram && m.wram_len > sizeof cyc_cart.wram) m.wram_len = sizeof cyc_cart.wram;
  return m;
}

}  // namespace

uint64_t cyc_machine_hash_memory() {
  MemoryBlocks m = memory_blocks();
  uint64_t h = cyc_hash_memories(cyc_hw.cycles, cyc_hw.ram, m.ciram, m.ciram_len, cyc_ppu.oam, cyc_ppu.palette,
                                 m.chr, m.chr_len, m.wram, m.wram_len, cyc_ppu_picture);
  // EEPROMs, board extra RAM and disk state are folded in after the common memories. The EEPROMs
  // use the same size clamp as battery_pieces.
  for (int e = 0; e < 2; e++) {
    const CycEeprom& ee = cyc_cart.eeprom[e];
    uint32_t size = ee.size > sizeof ee.data ? uint32_t(sizeof ee.data) : ee.size;
    for (uint32_t i = 0; i < size; i++) h = cyc_hash_combine(h, ee.data[i]);
  }
  if (cyc_cart.board == CYC_BOARD_MMC5)
    for (int i = 0; i < 1024; i++) h = cyc_hash_combine(h, cyc_cart.exram[i]);
  if (cyc_cart.board == CYC_BOARD_NAMCO163)
    for (int i = 0; i < 128; i++) h = cyc_hash_combine(h, cyc_cart.exram[i]);
  if (cyc_cart.board == CYC_BOARD_DISK) h = cyc_fds_state_hash(h);
  return h;
}

uint64_t cyc_machine_hash_hw() {
  // Scanline, dot, tick and alignment are packed into one word. The bus fields are then folded by
  // repeated multiplying by 131 and combined once.
  uint64_t h = uint64_t(cyc_ppu.scanline) | uint64_t(cyc_ppu.dot) << 16 | uint64_t(cyc_hw.tick) << 32 |
               uint64_t(cyc_hw.align) << 40;
  uint64_t v = cyc_hw.cpu_addr;
  v = v * 131 + cyc_hw.cpu_reading;
  v = v * 131 + cyc_hw.data_bus;
  v = v * 131 + cyc_hw.internal_bus;
  v = v * 131 + cyc_hw.data_driven;
  v = v * 131 + cyc_hw.irq_line;
  h = cyc_hash_combine(h, v);
  // Extra-line, zapper and PAL parts join the hash only when in use, so machines without them keep
  // the same digest. The PAL part carries a set low bit, so phase 0 still changes it.
  if (cyc_extra.scanlines || cyc_extra.active)
    h = cyc_hash_combine(h, uint64_t(cyc_extra.scanlines) | uint64_t(cyc_extra.line) << 16 |
                                uint64_t(cyc_extra.active) << 32);
  if (cyc_zapper.port) {
    h = cyc_hash_combine(h, cyc_zapper.ppu_dots);
    h = cyc_hash_combine(h, cyc_zapper.light_until);
    h = cyc_hash_combine(h, uint64_t(uint16_t(cyc_zapper.x)) | uint64_t(uint16_t(cyc_zapper.y)) << 16 |
                                uint64_t(cyc_zapper.port) << 32 | uint64_t(cyc_zapper.trigger) << 40);
  }
  if (cyc_region.pal) h = cyc_hash_combine(h, uint64_t(cyc_region.phase) << 8 | 1);
  // The cart, picture and audio hashes are chained in this order; reordering them changes every
  // digest.
  h = cyc_cart_state_hash(h);
  h = ppu_state_hash(h);
  h = cyc_apu_hash(h);
  return h;
}

void cyc_machine_dump_memory(FILE* f) {
  MemoryBlocks m = memory_blocks();
  cyc_trace_dump_memory(f, cyc_hw.cycles, cyc_hw.ram, m.ciram, m.ciram_len, cyc_ppu.oam, cyc_ppu.palette, m.chr,
                        m.chr_len, m.wram, m.wram_len, cyc_ppu_picture);
  int exram = cyc_cart.board == CYC_BOARD_MMC5 ? 1024 : cyc_cart.board == CYC_BOARD_NAMCO163 ? 128 : 0;
  // Extra RAM prints 32 bytes per line, each line prefixed with exram and the last ending in a
  // newline.
  for (int i = 0; i < exram; i++)
    std::fprintf(f, "%s%02X%s", i == 0 ? "exram " : (i % 32 == 0 ? "\nexram " : " "), cyc_cart.exram[i],
                 i == exram - 1 ? "\n" : "");
}

void cyc_machine_dump_state(FILE* f) {
  std::fprintf(f,
               "hw.tick %02X\nhw.align %02X\nhw.cycles %llu\nhw.cpu_addr %04X\nhw.cpu_reading %02X\nhw.data_bus "
               "%02X\nhw.internal_bus %02X\nhw.data_driven %02X\nhw.irq_line %02X\n",
               cyc_hw.tick, cyc_hw.align, (unsigned long long)cyc_hw.cycles, cyc_hw.cpu_addr, cyc_hw.cpu_reading,
               cyc_hw.data_bus, cyc_hw.internal_bus, cyc_hw.data_driven, cyc_hw.irq_line);
  // The region lines appear only on PAL.
  if (cyc_region.pal) std::fprintf(f, "region.pal 1\nregion.phase %u\n", cyc_region.phase);
  cyc_cart_dump_state(f);
  std::fprintf(f, "extra.scanlines %u\nextra.line %u\nextra.active %u\n", cyc_extra.scanlines, cyc_extra.line,
               cyc_extra.active);
  cyc_ppu_dump_state(f);
  cyc_apu_dump_state(f);
}
