// iNES / NES 2.0 loading. Header bytes: 0-3 "NES\x1A"; 4 PRG size; 5 CHR size;
// 6 flags 6 (mirroring, battery, trainer, four-screen, mapper low nibble);
// 7 flags 7 (console type, NES 2.0 id, mapper high nibble); 8 NES 2.0 mapper
// bits 8-11 and submapper, or the iNES PRG-RAM count; 9 NES 2.0 size high
// nibbles; 10/11 NES 2.0 RAM shifts; 12 NES 2.0 timing; 13 NES 2.0 extended
// console type. Bytes 14-15 unused.
#include "cart/ines_loader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cart/board.h"
#include "cart/header_db.h"
#include "core/digest.h"
#include "core/hooks.h"

namespace {

// Caps both the exponent size form and any size the loader will accept.
constexpr uint64_t kMaxRomBytes = 67108864;  // 64 MiB, the exponent form's limit

// NES 2.0 ROM size from its size byte and high nibble; false when impossible.
bool nes2_rom_size(uint8_t low, uint8_t nibble, uint32_t unit, uint32_t* out) {
  // A 0x0F nibble selects the exponent form, size = (2 * (low & 3) + 1) << (low >> 2); for
  // example, low 21 gives 3 << 5 = 96 bytes. Refusing values above 107 keeps the shift at 26 or
  // below, and 7 << 26 is then refused by the next check.
  if (nibble == 0x0F) {
    uint32_t e = low;
    if (e > 107) return false;
    uint64_t size = (uint64_t)((e & 3) * 2 + 1) << (e >> 2);
    if (size > kMaxRomBytes) return false;
    *out = (uint32_t)size;
  } else {
    *out = (((uint32_t)nibble << 8) | low) * unit;
  }
  return true;
}

// 0 means no RAM; otherwise the size is 64 << n, so a nibble of 7 gives 8192 bytes.
uint32_t ram_shift_size(uint8_t nibble) { return nibble ? 64u << nibble : 0; }

// Gives the smallest power of two that is not below n; 0 and 1 both give 1, and 384 KiB gives 512
// KiB.
uint32_t pow2_at_least(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// iNES PRG work RAM default when byte 8 does not state it.
uint32_t ines_default_wram(const CycRomHeader& h, uint8_t byte8) {
  // A nonzero byte 8 counts 8 KiB units and overrides every per-mapper default.
  if (byte8) return byte8 * 8192u;
  switch (h.mapper) {
    case 5: return 65536;
    case 1: case 155: return 32768;
    case 4: case 10: case 21: case 23: case 24: case 25: case 26: case 68: case 69: case 73: case 85: case 118:
      return 8192;
    case 34: return h.chr_rom_size > 8192 ? 8192 : 0;
    case 18: case 19: case 206: case 210: return h.battery ? 8192 : 0;
    default: return 0;
  }
}

void ines_ram_sizes(CycRomHeader& h, uint8_t byte5, uint8_t byte8) {
  uint32_t d = ines_default_wram(h, byte8);
  // The default goes to NVRAM when the header has the battery flag, and to volatile RAM otherwise.
  if (h.battery) {
    h.prg_nvram_size = d;
  } else {
    h.prg_ram_size = d;
  }
  auto set = [&](uint32_t ram, uint32_t nvram) {
    h.prg_ram_size = ram;
    h.prg_nvram_size = nvram;
  };
  // These boards have fixed small memories, so both fields are replaced whatever byte 8 said.
  switch (h.mapper) {
    case 16: set(0, h.battery ? 256 : 0); break;
    case 153: set(0, 8192); break;
    case 157: set(0, h.battery ? 128 : 0); break;
    case 159: set(0, 128); break;
    case 80: case 207: h.battery ? set(0, 128) : set(128, 0); break;
    case 82: h.battery ? set(0, 5120) : set(5120, 0); break;
    // Clears a count that byte 8 may have given, so mapper 210 without a battery ends with no work
    // RAM.
    case 210: if (!h.battery) set(0, 0); break;
    default: break;
  }
  // A CHR count of 0 means CHR RAM; mapper 13 gets 16 KiB, mapper 96 gets 32 KiB, and any other
  // mapper gets 8 KiB.
  if (byte5 == 0) h.chr_ram_size = h.mapper == 13 ? 16384 : h.mapper == 96 ? 32768 : 8192;
  // Mappers 119 and 77 always get 8 KiB of CHR RAM beside their CHR ROM, and mapper 77 is forced
  // to four-screen mirroring.
  if (h.mapper == 119) h.chr_ram_size = 8192;
  if (h.mapper == 77) {
    h.chr_ram_size = 8192;
    h.four_screen = 1;
  }
}

// A size as a player reads it: "512 KiB", "2 MiB", "128 bytes".
std::string bytes_text(uint64_t n) {
  char text[32];
  // Whole MiB or KiB are used only when the value divides exactly: 5120 becomes "5 KiB", but 1536
  // stays "1536 bytes".
  if (n >= 1048576 && n % 1048576 == 0) std::snprintf(text, sizeof text, "%llu MiB", (unsigned long long)(n >> 20));
  else if (n >= 1024 && n % 1024 == 0) std::snprintf(text, sizeof text, "%llu KiB", (unsigned long long)(n >> 10));
  else std::snprintf(text, sizeof text, "%llu byte%s", (unsigned long long)n, n == 1 ? "" : "s");
  return text;
}

// "LABEL SIZE", or "no LABEL".
std::string field_text(const char* label, uint64_t size) {
  return size ? std::string(label) + " " + bytes_text(size) : std::string("no ") + label;
}

// One or two memories that a rule counts together ("PRG RAM 8 KiB and PRG NVRAM 8 KiB").
std::string pair_text(const char* first, uint32_t a, const char* second, uint32_t b) {
  // When both are nonzero the two are joined; otherwise the nonzero one is named, and when both
  // are zero the text is "no" plus the first label.
  if (a && b) return field_text(first, a) + " and " + field_text(second, b);
  return b ? field_text(second, b) : field_text(first, a);
}

// The loader's first refusal of a header: the field it refused and its value,
// said by the caller after "is not supported: ". Each helper answers false.
struct Refusal {
  std::string why;
  // Returns false so a rule can end with `return r.say(...)`; a later call overwrites why, but
  // each path stops at its first refusal.
  bool say(std::string text) {
    why = std::move(text);
    return false;
  }
  bool submapper(uint32_t s, const char* allowed) {
    return say("submapper " + std::to_string(s) + " (only " + allowed + ")");
  }
  // in_all: what names two memories counted together.
  bool at_most(const std::string& what, uint64_t limit, bool in_all = false) {
    return say(what + " (at most " + bytes_text(limit) + (in_all ? " in all)" : ")"));
  }
  bool at_least(const std::string& what, uint64_t limit) { return say(what + " (at least " + bytes_text(limit) + ")"); }
  bool needs(const std::string& what, const std::string& need) { return say(what + " (it needs " + need + ")"); }
  bool four_screen() { return say("four-screen mirroring"); }
};

// Steps 1 to 7 of the header rules, shared by the parse and the loader. A
// size the header gives that cannot be is said in r; a file that does not
// hold what the header says is not.
bool parse_header(const uint8_t* image, size_t size, CycRomHeader* out, Refusal& r) {
  // A missing signature returns false with why left empty, so the callers read it as "not an iNES
  // image".
  if (!image || size < 16 || std::memcmp(image, "NES\x1A", 4) != 0) return false;
  CycRomHeader h;
  std::memset(&h, 0, sizeof h);
  const uint8_t f6 = image[6], f7 = image[7];
  // Flags 7 bits 2-3 equal to binary 10 mark NES 2.0; any other value is read as plain iNES.
  h.nes2 = (f7 & 0x0C) == 0x08;
  // The low nibble of the mapper comes from the top of flags 6 and the high nibble from the top of
  // flags 7; NES 2.0 adds bits 8-11 below.
  h.mapper = (uint16_t)((f6 >> 4) | (f7 & 0xF0));
  h.vertical = f6 & 1;
  h.battery = (f6 >> 1) & 1;
  h.trainer = (f6 >> 2) & 1;
  h.four_screen = (f6 >> 3) & 1;
  h.console_type = f7 & 3;
  // NES 2.0 console type 3 with extended console type 0 (byte 13): the
  // regular NES, Famicom or Dendy.
  if (h.nes2 && h.console_type == 3 && (image[13] & 0x0F) == 0) h.console_type = 0;
  // A trainer puts 512 bytes between the 16-byte header and the PRG data.
  h.prg_offset = h.trainer ? 528 : 16;

  bool ok = true;
  if (h.nes2) {
    h.mapper |= (uint16_t)((image[8] & 0x0F) << 8);
    h.submapper = image[8] >> 4;
    // A refusal only clears ok, so the remaining fields are still parsed and copied to *out before
    // the return.
    if (!nes2_rom_size(image[4], image[9] & 0x0F, 16384, &h.prg_rom_size)) ok = r.say("PRG ROM above 64 MiB");
    else if (!nes2_rom_size(image[5], image[9] >> 4, 8192, &h.chr_rom_size)) ok = r.say("CHR ROM above 64 MiB");
    h.prg_ram_size = ram_shift_size(image[10] & 0x0F);
    h.prg_nvram_size = ram_shift_size(image[10] >> 4);
    h.chr_ram_size = ram_shift_size(image[11] & 0x0F);
    h.chr_nvram_size = ram_shift_size(image[11] >> 4);
    h.timing = image[12] & 3;
  } else {
    h.prg_rom_size = image[4] * 16384u;
    h.chr_rom_size = image[5] * 8192u;
    ines_ram_sizes(h, image[5], image[8]);
  }
  *out = h;
  // *out is written before each failing return, so cyc_media_ines_file_short can list what the
  // header promised.
  if (!ok) return false;
  // An iNES PRG count of 0, for example, gives 0 bytes and is refused here with a reason.
  if (h.prg_rom_size < 4096) return r.at_least(field_text("PRG ROM", h.prg_rom_size), 4096);
  // A trainer longer than the file fails with no reason, so the file is treated as short.
  if (size < h.prg_offset) return false;

  // CHR size repair for iNES dumps whose file length does not match the header.
  const uint8_t* data = image + h.prg_offset;
  const size_t data_size = size - h.prg_offset;
  // The repair applies only to iNES files without a trainer whose length disagrees with the
  // header; the CRC below covers everything after the header, not only the declared sizes.
  if (!h.nes2 && !h.trainer && data_size != (uint64_t)h.prg_rom_size + h.chr_rom_size &&
      cyc_header_db.count != 0) {
    uint32_t crc = cyc_crc32(data, data_size);
    if (const CycHeaderFix* row =
            cyc_header_db_find_chr_repair(crc, h.prg_rom_size, h.chr_rom_size, h.mapper, size, h.prg_offset))
      h.chr_rom_size = row->dump_chr_size;
  }
  // A file that is still too short after any repair fails without a reason; that is how "short
  // file" is told apart from "refused size".
  if (data_size < (uint64_t)h.prg_rom_size + h.chr_rom_size) {
    *out = h;
    return false;
  }

  // Board correction.
  bool takes_part = h.nes2 ? ((h.mapper == 210 || h.mapper == 185) && h.submapper == 0) : true;
  const uint32_t kept_ram = h.prg_ram_size, kept_nvram = h.prg_nvram_size;
  // An iNES header that states its RAM in byte 8 keeps those sizes for boards 1, 2, 4 and 155,
  // even when a database row replaces them.
  const bool keep_ram =
      !h.nes2 && image[8] != 0 && (h.mapper == 1 || h.mapper == 2 || h.mapper == 4 || h.mapper == 155);
  const CycHeaderFix* row = nullptr;
  if (takes_part && cyc_header_db.count != 0)
    row = cyc_header_db_find_board(cyc_crc32(data, (size_t)h.prg_rom_size + h.chr_rom_size), h.mapper);
  if (row) {
    cyc_header_db_apply(*row, h);
  } else {
    // Without a row, an iNES mapper 78 with the four-screen bit becomes submapper 3 and loses the
    // bit.
    if (h.mapper == 78 && h.submapper == 0 && !h.nes2 && h.four_screen) {
      h.submapper = 3;
      h.four_screen = 0;
    }
    // These boards have built-in RAM, so a header that declares none gets 5 KiB (82, 552) or 128
    // bytes (80, 207).
    if ((h.mapper == 80 || h.mapper == 82 || h.mapper == 207 || h.mapper == 552) && h.prg_ram_size == 0 &&
        h.prg_nvram_size == 0)
      h.prg_ram_size = (h.mapper == 82 || h.mapper == 552) ? 5120 : 128;
    // Submapper 0 of board 210 is resolved by the battery flag: 1 with a battery, 2 without.
    if (h.mapper == 210 && h.submapper == 0) h.submapper = h.battery ? 1 : 2;
  }
  if (keep_ram) {
    h.prg_ram_size = kept_ram;
    h.prg_nvram_size = kept_nvram;
    // The battery flag is taken again from the kept NVRAM size, overriding any row.
    h.battery = h.prg_nvram_size != 0;
  }
  *out = h;
  return true;
}

// Per-board memory rules of the loader (step 7), the first one broken named.
bool board_accepts(const CycRomHeader& h, Refusal& r) {
  // w is the total of volatile and battery-backed PRG RAM; the message texts are built up front so
  // every rule can quote them.
  const uint32_t w = h.prg_ram_size + h.prg_nvram_size;
  const uint32_t s = h.submapper;
  const uint32_t prg = h.prg_rom_size, chr = h.chr_rom_size;
  const std::string wram = pair_text("PRG RAM", h.prg_ram_size, "PRG NVRAM", h.prg_nvram_size);
  const bool wram_pair = h.prg_ram_size && h.prg_nvram_size;
  const std::string prg_rom = field_text("PRG ROM", prg);
  const std::string chr_rom = field_text("CHR ROM", chr);
  const std::string chr_ram = pair_text("CHR RAM", h.chr_ram_size, "CHR NVRAM", h.chr_nvram_size);
  // Submapper 0 and no four-screen mirroring.
  auto plain = [&] { return s != 0 ? r.submapper(s, "0") : h.four_screen ? r.four_screen() : true; };
  switch (h.mapper) {
    case 1: case 155: {
      // t counts CHR ROM and both CHR RAMs together; for example, 512 KiB of PRG with 16 KiB of
      // CHR passes the size caps but is refused at the next-but-one rule.
      const uint32_t t = chr + h.chr_ram_size + h.chr_nvram_size;
      const std::string all_chr = chr ? chr_rom : chr_ram;
      if (h.four_screen) return r.four_screen();
      if (prg > 524288) return r.at_most(prg_rom, 524288);
      if (t > 131072) return r.at_most(all_chr, 131072, !chr && h.chr_ram_size && h.chr_nvram_size);
      if (w > 32768) return r.at_most(wram, 32768, wram_pair);
      if (prg > 262144 && t > 8192)
        return r.say(prg_rom + " with " + all_chr + " (above 256 KiB of PRG ROM, at most 8 KiB of CHR)");
      // Applies only to NES 2.0; for example, 32 KiB of PRG RAM with 16 KiB of CHR is refused,
      // while 16 KiB with 64 KiB passes.
      if (h.nes2 && w > 8192 && t > 8192 && !(w == 16384 && t <= 65536))
        return r.say(wram + " with " + all_chr +
                     " (both above 8 KiB only as 16 KiB of PRG RAM with at most 64 KiB of CHR)");
      const std::string sub = "submapper " + std::to_string(s) + " with ";
      switch (s) {
        // Submappers 0, 3 and 7 add no memory rules beyond those above.
        case 0: case 3: case 7: return true;
        case 1:
          if (prg != 524288) return r.needs(sub + prg_rom, "512 KiB");
          if (t != 8192) return r.needs(sub + all_chr, "8 KiB");
          // In the `cond || r.needs(...)` form, a rule that holds returns true, and a broken one
          // records its text and returns false.
          return w == 8192 || r.needs(sub + wram, "8 KiB");
        case 2:
          if (prg > 262144) return r.at_most(sub + prg_rom, 262144);
          if (t != 8192) return r.needs(sub + all_chr, "8 KiB");
          return w == 16384 || r.needs(sub + wram, "16 KiB");
        case 4:
          if (t != 8192) return r.needs(sub + all_chr, "8 KiB");
          return w == 32768 || r.needs(sub + wram, "32 KiB");
        case 5: return prg == 32768 || r.needs(sub + prg_rom, "32 KiB");
        default: return r.submapper(s, "0, 1, 2, 3, 4, 5 or 7");
      }
    }
    case 2: case 3: case 7: case 21: case 34: case 85: return s <= 2 || r.submapper(s, "0, 1 or 2");
    case 5: {
      if (!plain()) return false;
      if (prg > 1048576) return r.at_most(prg_rom, 1048576);
      if (chr > 1048576) return r.at_most(chr_rom, 1048576);
      // With both RAM kinds present, each must be 8 or 32 KiB on its own; with one kind, only the
      // listed totals are accepted.
      if (h.prg_ram_size && h.prg_nvram_size) {
        auto ok = [](uint32_t v) { return v == 8192 || v == 32768; };
        return (ok(h.prg_ram_size) && ok(h.prg_nvram_size)) || r.needs(wram, "8 or 32 KiB of each");
      }
      return w == 0 || w == 8192 || w == 16384 || w == 32768 || w == 65536 || w == 131072 ||
             r.needs(wram, "8, 16, 32, 64 or 128 KiB");
    }
    case 16:
      if (s != 0 && s != 4 && s != 5) return r.submapper(s, "0, 4 or 5");
      if (h.prg_ram_size) return r.needs(field_text("PRG RAM", h.prg_ram_size), "none");
      // NVRAM may be absent or exactly 256 bytes, and with submapper 4 it must be absent.
      if (h.prg_nvram_size != 0 && (h.prg_nvram_size != 256 || s == 4))
        return r.needs(field_text("PRG NVRAM", h.prg_nvram_size),
                       s == 4 ? "none with submapper 4" : "none or 256 bytes");
      if (prg > 262144) return r.at_most(prg_rom, 262144);
      return chr <= 262144 || r.at_most(chr_rom, 262144);
    case 18: return plain() && (w <= 8192 || r.at_most(wram, 8192, wram_pair));
    case 19:
      if (chr == 0) return r.say("no CHR ROM");
      if (s > 5) return r.submapper(s, "0 to 5");
      if (h.four_screen) return r.four_screen();
      if (w > 8192) return r.at_most(wram, 8192, wram_pair);
      // Submapper 1 of board 19 must have no PRG RAM of either kind.
      return s != 1 || w == 0 || r.needs("submapper 1 with " + wram, "none");
    case 23: case 25: return s <= 3 || r.submapper(s, "0 to 3");
    case 32: return s > 1 ? r.submapper(s, "0 or 1") : !h.four_screen || r.four_screen();
    case 40:
      if (!plain()) return false;
      if (prg != 65536) return r.needs(prg_rom, "64 KiB");
      if (chr > 8192) return r.at_most(chr_rom, 8192);
      return w == 0 || r.needs(wram, "none");
    case 68:
      if (!plain()) return false;
      if (chr == 0) return r.say("no CHR ROM");
      return w <= 8192 || r.at_most(wram, 8192, wram_pair);
    case 71: case 206: case 232: return s <= 1 || r.submapper(s, "0 or 1");
    // Submapper 2 and those above 3 are refused, then four-screen is refused; an iNES header with
    // four-screen was already moved to submapper 3 by parse_header.
    case 78: return s == 2 || s > 3 ? r.submapper(s, "0, 1 or 3") : !h.four_screen || r.four_screen();
    case 80: case 82: case 207: case 552: return plain() && (w <= 8192 || r.at_most(wram, 8192, wram_pair));
    case 96:
      if (s != 0) return r.submapper(s, "0");
      if (chr != 0) return r.needs(chr_rom, "CHR RAM instead");
      if (h.chr_ram_size != 32768) return r.needs(field_text("CHR RAM", h.chr_ram_size), "32 KiB");
      return prg <= 131072 || r.at_most(prg_rom, 131072);
    case 118: return plain();
    case 153:
      if (s != 0) return r.submapper(s, "0");
      if (h.prg_ram_size != 0 || h.prg_nvram_size != 8192) return r.needs(wram, "PRG NVRAM 8 KiB alone");
      if (chr != 0) return r.needs(chr_rom, "CHR RAM instead");
      if (h.chr_ram_size != 8192 || h.chr_nvram_size != 0) return r.needs(chr_ram, "CHR RAM 8 KiB alone");
      return prg <= 524288 || r.at_most(prg_rom, 524288);
    case 157:
      if (s != 0) return r.submapper(s, "0");
      if (chr != 0) return r.needs(chr_rom, "CHR RAM instead");
      if (h.prg_ram_size != 0 || (w != 0 && w != 128)) return r.needs(wram, "none or PRG NVRAM 128 bytes");
      if (h.chr_ram_size != 8192 || h.chr_nvram_size != 0) return r.needs(chr_ram, "CHR RAM 8 KiB alone");
      return prg <= 262144 || r.at_most(prg_rom, 262144);
    case 159:
      if (s != 0) return r.submapper(s, "0");
      if (h.prg_ram_size != 0 || h.prg_nvram_size != 128) return r.needs(wram, "PRG NVRAM 128 bytes alone");
      if (prg > 262144) return r.at_most(prg_rom, 262144);
      return chr <= 262144 || r.at_most(chr_rom, 262144);
    case 185:
      if (s != 0 && (s < 4 || s > 7)) return r.submapper(s, "0, 4, 5, 6 or 7");
      // Board 185 needs exactly 8 KiB of CHR ROM; the wording of the refusal depends on whether
      // CHR ROM is present at all.
      if (chr != 8192) return chr ? r.needs(chr_rom, "8 KiB") : r.needs(chr_ram, "CHR ROM 8 KiB instead");
      if (prg > 32768) return r.at_most(prg_rom, 32768);
      return w == 0 || r.needs(wram, "none");
    case 210:
      // An iNES header never arrives here with submapper 0, because parse_header already chose 1
      // or 2.
      if (s != 1 && s != 2) return r.submapper(s, "1 or 2");
      if (chr == 0) return r.say("no CHR ROM");
      if (h.four_screen) return r.four_screen();
      if (s == 1) return w <= 8192 || r.at_most("submapper 1 with " + wram, 8192, wram_pair);
      return w == 0 || r.needs("submapper 2 with " + wram, "none");
    // Every other supported board accepts only submapper 0 and has no memory rules of its own.
    default: return s == 0 || r.submapper(s, "0");
  }
}

// The loader's rules of a header: its board, console, timing and memories.
bool header_loads(const CycRomHeader& h, Refusal& r) {
  static const char* const kConsoles[4] = {"NES", "VS System", "PlayChoice-10", "extended"};
  // The checks run in a fixed order: board, disk, console, timing, RAM totals, the two
  // CHR-beside-CHR boards, CHR presence, and finally the per-board rules.
  if (!cyc_board_supported(h.mapper)) return r.say("its board is not one this build has");
  // The disk system's number on a cartridge header: nothing else the header
  // says would make it load.
  if (h.mapper == CYC_BOARD_DISK) return r.say("the disk system starts from disk images");
  if (h.console_type != 0)
    return r.say("console type " + std::to_string(h.console_type) + " (" + kConsoles[h.console_type & 3] + ")");
  // Only NES 2.0 headers carry timing; iNES headers leave it at 0.
  if (h.nes2 && h.timing == 3) return r.say("timing 3 (Dendy)");
  const uint64_t w = (uint64_t)h.prg_ram_size + h.prg_nvram_size;
  const uint64_t chr_ram_total = (uint64_t)h.chr_ram_size + h.chr_nvram_size;
  const std::string chr_ram = pair_text("CHR RAM", h.chr_ram_size, "CHR NVRAM", h.chr_nvram_size);
  // The RAM totals are summed in 64 bits so they cannot wrap before the comparison.
  if (w > 131072)
    return r.at_most(pair_text("PRG RAM", h.prg_ram_size, "PRG NVRAM", h.prg_nvram_size), 131072,
                     h.prg_ram_size && h.prg_nvram_size);
  if (chr_ram_total > 1048576) return r.at_most(chr_ram, 1048576, h.chr_ram_size && h.chr_nvram_size);
  // TQROM and the Mindkids board: CHR ROM with CHR RAM beside it.
  if (h.mapper == 119 || h.mapper == 77) {
    // Board 119 refuses four-screen and allows up to 64 KiB of CHR ROM; board 77 requires
    // four-screen, allows up to 32 KiB of CHR ROM, and caps PRG ROM at 512 KiB.
    const bool tqrom = h.mapper == 119;
    if (h.submapper != 0) return r.submapper(h.submapper, "0");
    if (tqrom && h.four_screen) return r.four_screen();
    if (!tqrom && !h.four_screen) return r.say("no four-screen mirroring");
    const uint32_t chr_limit = tqrom ? 65536 : 32768;
    if (h.chr_rom_size == 0) return r.say("no CHR ROM");
    if (h.chr_rom_size > chr_limit) return r.at_most(field_text("CHR ROM", h.chr_rom_size), chr_limit);
    if (h.chr_ram_size != 8192 || h.chr_nvram_size != 0) return r.needs(chr_ram, "CHR RAM 8 KiB beside its CHR ROM");
    return tqrom || h.prg_rom_size <= 524288 || r.at_most(field_text("PRG ROM", h.prg_rom_size), 524288);
  }
  const bool has_chr_ram = chr_ram_total != 0;
  // Every other board must have exactly one kind of CHR memory.
  if (h.chr_rom_size != 0 && has_chr_ram) return r.say("CHR ROM and CHR RAM both present");
  if (h.chr_rom_size == 0 && !has_chr_ram) return r.say("neither CHR ROM nor CHR RAM");
  return board_accepts(h, r);
}

}  // namespace

bool cyc_cart_ines_header_loads(const CycRomHeader& h, char* why, size_t why_size) {
  Refusal r;
  const bool loads = header_loads(h, r);
  // When a buffer is given, why is always written, and it is empty when the header loads; snprintf
  // cuts a long reason to fit why_size.
  if (why && why_size) std::snprintf(why, why_size, "%s", r.why.c_str());
  return loads;
}

bool cyc_media_parse_ines_header(const uint8_t* image, size_t size, CycRomHeader* out) {
  if (!out) return false;
  if (!image || size < 16 || std::memcmp(image, "NES\x1A", 4) != 0) return false;
  Refusal ignored;
  return parse_header(image, size, out, ignored);
}

bool cyc_media_ines_size_refused(const uint8_t* image, size_t size, char* why, size_t why_size) {
  if (!image || size < 16 || std::memcmp(image, "NES\x1A", 4) != 0) return false;
  CycRomHeader h;
  Refusal r;
  // Returns true only when parse_header refused with a reason, meaning a ROM above 64 MiB or PRG
  // ROM below 4 KiB.
  if (parse_header(image, size, &h, r) || r.why.empty()) return false;
  if (why && why_size) std::snprintf(why, why_size, "%s", r.why.c_str());
  return true;
}

bool cyc_media_ines_file_short(const uint8_t* image, size_t size, char* why, size_t why_size) {
  // Files of 4 to 15 bytes that start with the signature count as short.
  if (!image || size < 4 || std::memcmp(image, "NES\x1A", 4) != 0) return false;
  std::string text;
  if (size < 16) {
    text = "it ends inside its iNES header (" + bytes_text(size) + " of 16)";
  } else {
    CycRomHeader h;
    Refusal r;
    // Returns true only when parsing failed without a reason, which happens when the trainer or
    // the data ends early.
    if (parse_header(image, size, &h, r) || !r.why.empty()) return false;
    // What the header says the file holds, part by part.
    std::vector<std::string> parts = {"a 16-byte header"};
    if (h.trainer) parts.push_back("a 512-byte trainer");
    parts.push_back(field_text("PRG ROM", h.prg_rom_size));
    if (h.chr_rom_size) parts.push_back(field_text("CHR ROM", h.chr_rom_size));
    std::string listed;
    // Parts are joined with commas and " and " before the last, as in "a 16-byte header, PRG ROM
    // 128 KiB and CHR ROM 8 KiB".
    for (size_t i = 0; i < parts.size(); ++i)
      listed += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    // need is always above size on this path; for example, 16 + 131072 + 8192 = 139280 against a
    // file of 139264 gives "16 bytes shorter".
    const uint64_t need = (uint64_t)h.prg_offset + h.prg_rom_size + h.chr_rom_size;
    text = "it is " + bytes_text(need - size) + " shorter than its " + (h.nes2 ? "NES 2.0" : "iNES") +
           " header says (" + listed + " make " + std::to_string(need) + " bytes)";
  }
  if (why && why_size) std::snprintf(why, why_size, "%s", text.c_str());
  return true;
}

bool cyc_media_ines_header_junk(const uint8_t* image, size_t size, char* text, size_t text_size) {
  if (!image || size < 16 || std::memcmp(image, "NES\x1A", 4) != 0) return false;
  // Flags 7 bits 2-3 are 0 in an iNES header (2 in NES 2.0), and bytes 12-15 unused.
  const uint8_t kind = image[7] & 0x0C;
  // A NES 2.0 header is never junk; any other nonzero kind value, or any nonzero byte from 12 to
  // 15, counts as junk.
  if (kind == 0x08) return false;
  const bool junk = kind != 0 || image[12] || image[13] || image[14] || image[15];
  // Read as flags 7 and the PRG-RAM count.
  if (!junk || !(image[7] || image[8])) return false;
  // Trailing zeros are trimmed; the loop stops by byte 8 at the latest, because byte 7 or byte 8
  // is nonzero.
  size_t end = 16;
  while (image[end - 1] == 0) --end;
  std::string quoted = "\"";
  for (size_t at = 7; at < end; ++at) {
    char byte[8];
    const uint8_t b = image[at];
    // Printable ASCII is kept as it is, except the quote and backslash; every other byte becomes
    // an escape such as \x0A.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') std::snprintf(byte, sizeof byte, "%c", b);
    else std::snprintf(byte, sizeof byte, "\\x%02X", b);
    quoted += byte;
  }
  if (text && text_size) std::snprintf(text, text_size, "%s\"", quoted.c_str());
  return true;
}

bool cyc_cart_load_ines(const uint8_t* image, size_t size) {
  CycRomHeader h;
  if (!image || size < 16 || std::memcmp(image, "NES\x1A", 4) != 0) return false;
  Refusal refusal;
  // Any refusal or short file returns false before anything in the current cartridge is touched.
  if (!parse_header(image, size, &h, refusal) || !header_loads(h, refusal)) return false;

  const bool appended_ram = h.mapper == 119 || h.mapper == 77;
  // For a CHR-RAM board, the CHR size is the sum of its two RAM sizes.
  const uint32_t chr_data_size = h.chr_rom_size ? h.chr_rom_size : h.chr_ram_size + h.chr_nvram_size;
  // PRG is padded with zeros to a power of two, so 384 KiB becomes a 512 KiB buffer of 128 banks
  // of 4 KiB.
  const uint32_t prg_len = pow2_at_least(h.prg_rom_size);
  const uint32_t chr_pow2 = pow2_at_least(chr_data_size > 4096 ? chr_data_size : 4096);
  // CHR is at least 4 KiB, rounded up to a power of two; boards 119 and 77 put their 8 KiB of RAM
  // after it, so 64 KiB of CHR ROM gives 73728 bytes with the RAM at offset 65536.
  const uint32_t chr_len = chr_pow2 + (appended_ram ? h.chr_ram_size : 0);
  std::unique_ptr<uint8_t[]> prg(new (std::nothrow) uint8_t[prg_len]());
  std::unique_ptr<uint8_t[]> chr(new (std::nothrow) uint8_t[chr_len]());
  // A failed nothrow allocation returns false while the old buffers are still in place.
  if (!prg || !chr) return false;
  const uint8_t* data = image + h.prg_offset;
  std::memcpy(prg.get(), data, h.prg_rom_size);
  // With no CHR ROM nothing is copied, and CHR RAM starts as zeros from the value-initialised
  // allocation.
  std::memcpy(chr.get(), data + h.prg_rom_size, h.chr_rom_size);

  cyc_cart_replace_buffers(std::move(prg), std::move(chr));
  cyc_exec_flags.prg_live = 0;
  cyc_exec_flags.native_off = 0;
  CycCart& c = cyc_cart;
  c.prg_size = h.prg_rom_size;
  c.prg_banks = prg_len / 4096;
  c.chr_size = chr_data_size;
  c.chr_banks = chr_pow2 / 1024;
  c.chr_is_ram = h.chr_rom_size == 0;
  c.chr_ram_offset = appended_ram ? chr_pow2 : 0;
  c.chr_ram_size = appended_ram ? h.chr_ram_size : (h.chr_rom_size ? 0 : h.chr_ram_size + h.chr_nvram_size);
  c.header = h;
  // Every EEPROM starts filled with 0xFF, with both of its lines high.
  for (CycEeprom& e : c.eeprom) {
    std::memset(e.data, 0xFF, sizeof e.data);
    e.scl = e.sda = 1;
  }
  // Boards 16 and 159 use the NVRAM size as the EEPROM size; board 157 has a fixed 256-byte first
  // EEPROM and its NVRAM size (0 or 128) as the second.
  if (h.mapper == 16 || h.mapper == 159) c.eeprom[0].size = (uint16_t)h.prg_nvram_size;
  if (h.mapper == 157) {
    c.eeprom[0].size = 256;
    c.eeprom[1].size = (uint16_t)h.prg_nvram_size;
  }
  c.wram_size = h.prg_ram_size + h.prg_nvram_size;
  c.board = h.mapper;
  c.mirroring = h.vertical ? 1 : 0;
  // Board 153's 8 KiB of NVRAM starts filled with 0xFF.
  if (h.mapper == 153) std::memset(c.wram, 0xFF, 8192);
  // Runs last, after every cartridge field has been set.
  cyc_board_power_on();
  return true;
}
