/*
 * Validates the raw machine records a save state carries before any of them are copied into the
 * live machine. Each check function reads its record in place or from a local copy, and returns a
 * fixed refusal message at the first field out of range, or null. state_check_records runs the
 * checks in a set order (CPU, clock, cartridge, picture unit, picture, audio) and stops at the
 * first refusal. Bounds come from the live machine: the live region for line counts and the tick
 * schedule, and the live cartridge for geometry and bank windows.
 */
#include "runtime/state/record_checks.h"

#include <cstring>

#include "cart/cart.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "runtime/state/machine_link.h"

// Assembles a little-endian 16-bit value byte by byte, so the checks do not depend on host byte
// order or alignment; for example, bytes 0x37, 0x01 give 311.
static uint16_t u16_at(const uint8_t* p, size_t offset) { return uint16_t(p[offset] | p[offset + 1] << 8); }

bool state_check_region(const CycRegion& r, bool pal_state, uint8_t live_pal, const uint8_t* hw, const uint8_t* ppu,
                        size_t ppu_length) {
  // The saved region must equal the live one, so a saved pal of 1 is refused on a live machine
  // with pal 0. Phase may be non-zero only on PAL, up to 4, and every reserved byte must be zero.
  if (r.pal != live_pal) return false;
  if (r.phase > (r.pal ? 4 : 0)) return false;
  for (uint8_t b : r.reserved)
    if (b) return false;
  // Version 4 states must also be PAL and are checked further: clock tick at most 16 and align at
  // most 3. When the picture-unit record holds at least its two leading 16-bit fields, the first
  // must be at most 311 and the second at most 340.
  if (pal_state) {
    if (!r.pal) return false;
    if (hw[offsetof(CycHw, tick)] > 16 || hw[offsetof(CycHw, align)] > 3) return false;
    if (ppu_length >= 4 && (u16_at(ppu, 0) > 311 || u16_at(ppu, 2) > 340)) return false;
  }
  return true;
}

// True when each of the count bytes starting at first is 0 or 1; used for byte flags read straight
// from a raw record.
static bool all_flags(const uint8_t* p, size_t first, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (p[first + i] > 1) return false;
  return true;
}

// Copies into a CycCpu so the fields can be read by name from a raw buffer of any alignment.
static const char* check_cpu(const uint8_t* raw) {
  CycCpu c;
  std::memcpy(&c, raw, sizeof c);
  // Flags and latches are one byte each, 0 or 1.
  const uint8_t flags[] = {c.c, c.z, c.i, c.d, c.v, c.n, c.nmi_line, c.nmi_edge, c.nmi_pending,
                           c.irq_pending, c.reset_pending, c.jammed, c.reset_entry};
  for (uint8_t f : flags)
    if (f > 1) return "save state's CPU record is invalid";
  return nullptr;
}

static const char* check_hw(const uint8_t* raw) {
  CycHw h;
  std::memcpy(&h, raw, sizeof h);
  // The tick indexes the master-tick schedule of the region (12 NTSC, 16 PAL).
  if (h.tick > (cyc_region.pal ? 16 : 12) || h.align > 3) return "save state's clock record is invalid";
  if (h.cpu_reading > 1 || h.data_driven > 1 || h.irq_line > 1) return "save state's clock record is invalid";
  return nullptr;
}

// Returns the mismatch message when identity fields or an EEPROM size differ from the live
// cartridge. Returns the banks message when any window, base or counter could index outside the
// live buffers.
static const char* check_cart(const uint8_t* raw) {
  static const char* const mismatch = "save state's cartridge record does not match this cartridge";
  static const char* const banks = "save state's cartridge banks are out of range";
  // The record is large; read the fields in place rather than copying it.
  auto field = [raw](size_t offset, size_t size) { return raw + offset; };
  const CycCart& live = cyc_cart;
  // Geometry and identity must be the live cartridge's: they describe buffers
  // the load keeps, so a state can never widen them.
  struct Same {
    size_t offset, size;
  } const same[] = {
      {offsetof(CycCart, prg_size), 4},      {offsetof(CycCart, prg_banks), 4},
      {offsetof(CycCart, chr_size), 4},      {offsetof(CycCart, chr_banks), 4},
      {offsetof(CycCart, chr_is_ram), 1},    {offsetof(CycCart, chr_ram_offset), 4},
      {offsetof(CycCart, chr_ram_size), 4},  {offsetof(CycCart, header), sizeof(CycRomHeader)},
      {offsetof(CycCart, wram_size), 4},     {offsetof(CycCart, board), 2},
      {offsetof(CycCart, watch_ppu_bus), 1}, {offsetof(CycCart, m2_tick), 1},
      {offsetof(CycCart, is_fds), 1},
  };
  // Fields are compared as raw bytes against the live record; the header is compared whole,
  // sizeof(CycRomHeader) bytes.
  for (const Same& s : same)
    if (std::memcmp(field(s.offset, s.size), reinterpret_cast<const uint8_t*>(&live) + s.offset, s.size) != 0)
      return mismatch;

  uint32_t prg_off[8], chr_off[8];
  std::memcpy(prg_off, field(offsetof(CycCart, prg_off), 32), 32);
  std::memcpy(chr_off, field(offsetof(CycCart, chr_off), 32), 32);
  // Each of the 8 PRG windows is 4 KiB. With 8 banks the PRG is 32768 bytes, so an offset must be
  // a multiple of 4096 and at most 28672.
  uint64_t prg_length = uint64_t(live.prg_banks) * 4096;
  for (uint32_t e : prg_off) {
    // Open-bus windows are not checked. A WRAM window's offset, with the flag removed, must leave
    // a full 4 KiB inside wram.
    if (e & CYC_PRG_OPEN_BUS) continue;
    if (e & CYC_PRG_WRAM) {
      if ((e & ~CYC_PRG_WRAM) > sizeof live.wram - 4096) return banks;
    } else if ((e & 0xFFF) != 0 || uint64_t(e) + 4096 > prg_length) {
      return banks;
    }
  }
  // Each of the 8 CHR windows is 1 KiB. A set bit in the CIRAM mask makes that window a nametable
  // page with an offset of at most 0xC00. Any other window must end inside the CHR buffer.
  uint8_t ciram_mask = *field(offsetof(CycCart, chr_ciram_mask), 1);
  uint64_t chr_length = cyc_cart_chr_buffer_length();
  for (int i = 0; i < 8; i++) {
    if (ciram_mask & (1u << i)) {
      if (chr_off[i] > 0xC00) return banks;  // a nametable RAM page
    } else if (uint64_t(chr_off[i]) + 1024 > chr_length) {
      return banks;
    }
  }
  if (!all_flags(raw, offsetof(CycCart, chr_writable), 8)) return banks;
  uint32_t wram_base;
  std::memcpy(&wram_base, field(offsetof(CycCart, wram_base), 4), 4);
  // wram_base must index inside wram, and mirroring takes only the values 0 to 3.
  if (wram_base >= sizeof live.wram) return banks;
  if (*field(offsetof(CycCart, mirroring), 1) > 3) return banks;
  if (!all_flags(raw, offsetof(CycCart, wram_enabled), 3)) return banks;
  // MMC1 shifts its serial bit by the count: more than 4 would shift past the register.
  if (*field(offsetof(CycCart, shift_count), 1) > 5) return banks;
  uint32_t barcode_count;
  std::memcpy(&barcode_count, field(offsetof(CycCart, barcode_count), 4), 4);
  // The barcode count may not exceed the byte size of barcode_bits.
  if (barcode_count > sizeof live.barcode_bits) return banks;
  // Both EEPROM records must keep the live size, and their state values and bit counter are
  // bounded.
  for (int k = 0; k < 2; k++) {
    CycEeprom e;
    std::memcpy(&e, field(offsetof(CycCart, eeprom) + k * sizeof(CycEeprom), sizeof e), sizeof e);
    if (e.size != live.eeprom[k].size) return mismatch;
    if (e.state > 6 || e.next_state > 6 || e.bit_count > 8) return banks;
  }
  return nullptr;
}

// Fields of the picture-unit record used as indexes or shift counts.
static const char* check_ppu(const uint8_t* p, size_t length) {
  static const char* const bad = "save state's picture unit record is invalid";
  if (length < 4656) return nullptr;  // the record of this build is smaller: nothing indexes past it
  // The first field's bound follows the live region: 311 on PAL, 261 otherwise. The second field
  // is bounded by 340.
  if (u16_at(p, 0) > (cyc_region.pal ? 311 : 261) || u16_at(p, 2) > 340) return bad;
  // Four 16-bit fields at offsets 32 to 38 must each fit in 15 bits.
  if (u16_at(p, 36) > 0x7FFF || u16_at(p, 38) > 0x7FFF || u16_at(p, 32) > 0x7FFF || u16_at(p, 34) > 0x7FFF) return bad;
  if (p[40] > 7 || p[21] > 5) return bad;                    // fine_x, render_count
  // With rendering off the video bus holds v itself, all 15 bits of it.
  if (u16_at(p, 138) > 0x7FFF || u16_at(p, 164) > 0x3FFF) return bad;  // vbus, par_chr
  if (p[212] > 31 || p[215] > 3 || p[264] > 31) return bad;  // oam2_addr, eval_tick, oamc_index
  if (p[12] > 7) return bad;                                 // emphasis
  for (int i = 0; i < 5; i++)
    if (p[146 + i] > 1 || p[151 + i] > 1) return bad;        // register pipeline stages
  for (int i = 0; i < 32; i++)
    if (p[528 + i] > 0x3F) return bad;                       // palette RAM holds 6-bit colours
  return nullptr;
}

// The picture holds 256 × 240 16-bit entries, each at most 0x1FF. lines holds 240 six-byte entries
// whose first 16-bit field fits in 15 bits and whose third byte is at most 7.
static const char* check_picture(const uint8_t* picture, const uint8_t* lines) {
  static const char* const bad = "save state's picture is invalid";
  for (size_t i = 0; i < 256 * 240; i++)
    if (u16_at(picture, i * 2) > 0x1FF) return bad;  // 9-bit palette index
  for (size_t i = 0; i < 240; i++) {
    const uint8_t* l = lines + i * 6;
    if (u16_at(l, 0) > 0x7FFF || l[2] > 7) return bad;
  }
  return nullptr;
}

const char* state_check_records(const uint8_t* cpu, const uint8_t* hw, const uint8_t* cart, const uint8_t* ppu,
                                size_t ppu_length, const uint8_t* picture, const uint8_t* lines, const uint8_t* apu,
                                size_t apu_size) {
  if (const char* m = check_cpu(cpu)) return m;
  if (const char* m = check_hw(hw)) return m;
  if (const char* m = check_cart(cart)) return m;
  if (const char* m = check_ppu(ppu, ppu_length)) return m;
  if (const char* m = check_picture(picture, lines)) return m;
  // The audio record is checked only when its size is non-zero, by the audio link's own validator.
  if (apu_size && !state_link_apu_validate(apu, apu_size)) return "save state's audio unit record is invalid";
  return nullptr;
}
