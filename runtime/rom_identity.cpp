#include "runtime/rom_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/digest.h"
#include "native/program.h"
#include "runtime/driver_link.h"
#include "runtime/fds_startup.h"
#include "runtime/files/file_digest.h"

void cyc_rom_body_sha256_hex(const uint8_t* image, size_t size, char out[65]) {
  const size_t skip = cyc_image_body_offset(image, size);
  cyc_digest_sha256_hex(image + skip, size - skip, out);
}

bool cyc_rom_is_program_image(const uint8_t* image, size_t size) {
  const char* expected = cyc_program_descriptor.rom_sha256;
  if (!expected || std::strlen(expected) != 64 || !image) return false;
  char actual[65];
  cyc_rom_body_sha256_hex(image, size, actual);
  for (int i = 0; i < 64; ++i)
    if ((expected[i] | 0x20) != actual[i]) return false;
  return true;
}

namespace {

// Whether the header's timing suits the run's region: NES 2.0 PAL or Dendy
// headers need a PAL run, NTSC ones an NTSC run; multi-region suits both.
bool region_fits(const CycDriverHeader& h, bool region_pal) {
  if (!region_pal) return h.timing == 0 || h.timing == 2;
  return !h.nes2 || h.timing == 1 || h.timing == 2;
}

// The header fields the cartridge check covers, with the values a header can
// give each: a file whose game data is right is told which of its header's
// fields keep it from starting.
struct HeaderField {
  const char* name;
  uint32_t CycDriverHeader::*size;  // a size field, or
  uint8_t CycDriverHeader::*small;  // a flag or number
  uint32_t mapper;                  // 1: the 16-bit mapper
  const char* on;                   // a flag's words for 1 and 0, or null for a number
  const char* off;
};
const HeaderField kFields[] = {
    {"PRG ROM size", &CycDriverHeader::prg_rom_size, nullptr, 0, nullptr, nullptr},
    {"CHR ROM size", &CycDriverHeader::chr_rom_size, nullptr, 0, nullptr, nullptr},
    {"mapper", nullptr, nullptr, 1, nullptr, nullptr},
    {"battery flag", nullptr, &CycDriverHeader::battery, 0, "set", "clear"},
    {"trainer flag", nullptr, &CycDriverHeader::trainer, 0, "set", "clear"},
    {"four-screen flag", nullptr, &CycDriverHeader::four_screen, 0, "set", "clear"},
    {"mirroring", nullptr, &CycDriverHeader::vertical, 0, "vertical", "horizontal"},
    {"submapper", nullptr, &CycDriverHeader::submapper, 0, nullptr, nullptr},
    {"PRG RAM size", &CycDriverHeader::prg_ram_size, nullptr, 0, nullptr, nullptr},
    {"PRG NVRAM size", &CycDriverHeader::prg_nvram_size, nullptr, 0, nullptr, nullptr},
    {"CHR RAM size", &CycDriverHeader::chr_ram_size, nullptr, 0, nullptr, nullptr},
    {"CHR NVRAM size", &CycDriverHeader::chr_nvram_size, nullptr, 0, nullptr, nullptr},
};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];
// The flags, the submapper and the RAM sizes, which a header conversion
// changes together, are also searched two and three at a time, the mapper
// with one of them.
constexpr int kFirstTogether = 3;

uint32_t field_get(const HeaderField& f, const CycDriverHeader& h) {
  return f.size ? h.*f.size : f.small ? h.*f.small : h.mapper;
}
void field_set(const HeaderField& f, CycDriverHeader& h, uint32_t v) {
  if (f.size) h.*f.size = v;
  else if (f.small) h.*f.small = static_cast<uint8_t>(v);
  else h.mapper = static_cast<uint16_t>(v);
}

// The values a header can give field i: how many, and the k-th.
int field_value_count(int i) {
  const HeaderField& f = kFields[i];
  return i == 0 ? 256 : i == 1 ? 257 : f.size ? 16 : f.mapper ? 4096 : f.on ? 2 : 16;
}
uint32_t field_value(int i, int k) {
  const HeaderField& f = kFields[i];
  if (i == 0) return uint32_t(k + 1) * 16384;  // PRG ROM: 16 KiB units
  if (i == 1) return uint32_t(k) * 8192;       // CHR ROM: 8 KiB units
  if (f.size) return k ? 64u << k : 0;         // RAM: none, or 64 bytes shifted (NES 2.0)
  return uint32_t(k);
}

// Changes `depth` of the fields from `first` on, each to every other value it
// can take, until the program takes the header t in a run of the region.
bool search_fields(CycDriverHeader& t, int first, int depth, bool region_pal, uint32_t expected) {
  if (depth == 0) return cyc_driver_metadata_matches(t, region_pal, expected);
  for (int i = first; i < kFieldCount; ++i) {
    const uint32_t kept = field_get(kFields[i], t);
    for (int k = 0, n = field_value_count(i); k < n; ++k) {
      const uint32_t v = field_value(i, k);
      if (v == kept) continue;
      field_set(kFields[i], t, v);
      if (search_fields(t, i + 1, depth - 1, region_pal, expected)) return true;
    }
    field_set(kFields[i], t, kept);
  }
  return false;
}

void field_value_text(const HeaderField& f, uint32_t v, char* out, size_t size) {
  if (f.on) std::snprintf(out, size, "%s", v ? f.on : f.off);
  else if (!f.size) std::snprintf(out, size, "%u", static_cast<unsigned>(v));
  else if (v && v % 1024 == 0) std::snprintf(out, size, "%u KiB", static_cast<unsigned>(v / 1024));
  else std::snprintf(out, size, "%u bytes", static_cast<unsigned>(v));
}

// "its header differs from demo.nes's: battery flag set (not clear) and PRG
// RAM size 0 bytes (not 8 KiB)": the fields where h and the original differ.
void describe_fields(const CycDriverHeader& h, const CycDriverHeader& original, const char* rom, char* out,
                     size_t size) {
  int left = 0;
  for (const HeaderField& f : kFields) left += field_get(f, h) != field_get(f, original);
  size_t used = std::snprintf(out, size, "its header differs from %s's:", rom);
  for (const HeaderField& f : kFields) {
    const uint32_t mine = field_get(f, h), theirs = field_get(f, original);
    if (mine == theirs || used >= size) continue;
    char a[24], b[24];
    field_value_text(f, mine, a, sizeof a);
    field_value_text(f, theirs, b, sizeof b);
    --left;
    used += std::snprintf(out + used, size - used, " %s %s (not %s)%s", f.name, a, b,
                          left > 1 ? "," : left == 1 ? " and" : "");
  }
}

// The header with one field set otherwise, or two (the mapper with the RAM
// size it implies, say) or three that change together, that the program
// takes in a run of the region; false when there is none.
bool nearest_program_header(const CycDriverHeader& h, bool region_pal, uint32_t expected, CycDriverHeader* out) {
  *out = h;
  return search_fields(*out, 0, 1, region_pal, expected) ||
         search_fields(*out, kFirstTogether - 1, 2, region_pal, expected) ||
         search_fields(*out, kFirstTogether, 3, region_pal, expected);
}

// Whether the image, with bytes 7 to 15 of its header cleared, is refused for
// the same reason as it is with them.
bool refused_alike_without_junk(const uint8_t* image, size_t size, const char* refused) {
  std::vector<uint8_t> clean(image, image + size);
  std::fill(clean.begin() + 7, clean.begin() + 16, uint8_t{0});
  CycRomHeader h{};
  char why[300] = "";
  if (!cyc_media_parse_ines_header(clean.data(), clean.size(), &h)) return false;
  return !cyc_cart_ines_header_loads(h, why, sizeof why) && std::strcmp(why, refused) == 0;
}

}  // namespace

bool cyc_driver_metadata_matches(const CycDriverHeader& h, bool region_pal, uint32_t expected) {
  // A header that names another region than the run is a metadata mismatch.
  if (!region_fits(h, region_pal)) return false;
  const CycMetaFields f{h.prg_rom_size, h.chr_rom_size, h.prg_ram_size, h.prg_nvram_size, h.chr_ram_size,
                        h.chr_nvram_size, h.mapper, h.submapper, h.four_screen, h.vertical, h.battery, h.trainer,
                        h.console_type};
  const uint8_t pairs[3][2] = {{0, 0}, {1, static_cast<uint8_t>(region_pal ? 1 : 0)}, {1, 2}};
  for (const auto& p : pairs) {
    if (h.mapper == 71 && p[0] != (h.nes2 ? 1 : 0)) continue;
    if (cyc_program_metadata_hash(f, p[0], p[1]) == expected) return true;
  }
  return false;
}

CycRomVerdict cyc_rom_program_verdict(const char* path, const uint8_t* image, size_t size, bool region_pal,
                                      char* why, size_t why_size) {
  const CycProgramDescriptor& program = cyc_program_descriptor;
  const char* original = program.rom_name ? program.rom_name : "the original ROM";
  why[0] = 0;
  CycDriverHeader h{};
  if (!image || !driver_link_parse_header(image, size, &h)) {
    if (image && cyc_driver_is_disk_image(path ? path : "", image, size)) {
      if (!program.program_name) return CYC_ROM_RUNS;
      // The disk system's fixed cartridge record is never the game's.
      std::snprintf(why, why_size, "its cartridge header differs from %s's", original);
      return CYC_ROM_OTHER_CARTRIDGE;
    }
    if (image && cyc_driver_disk_without_side(path ? path : "", image, size, why, why_size))
      return CYC_ROM_UNLOADABLE;
    char refused[100];
    if (image && cyc_media_ines_size_refused(image, size, refused, sizeof refused))
      std::snprintf(why, why_size, "its header gives %s", refused);
    else if (!image || !cyc_media_ines_file_short(image, size, why, why_size))
      std::snprintf(why, why_size, "not an iNES, NES 2.0 or disk image");
    return CYC_ROM_UNLOADABLE;
  }
  CycRomHeader rom{};
  char refused[300] = "";
  const bool loads =
      cyc_media_parse_ines_header(image, size, &rom) && cyc_cart_ines_header_loads(rom, refused, sizeof refused);
  // Junk that old dumping tools wrote into the header is named only where it is
  // what the loader refused: the header read with those bytes cleared fares
  // otherwise.
  char junk[48];
  if (!loads && cyc_media_ines_header_junk(image, size, junk, sizeof junk) &&
      !refused_alike_without_junk(image, size, refused)) {
    std::snprintf(why, why_size,
                  "its iNES header has junk in bytes 7 to 15 (%s, as old dumping tools left it), read as mapper %u: "
                  "%s; with those bytes set to 0 it reads as mapper %u",
                  junk, static_cast<unsigned>(h.mapper), refused, static_cast<unsigned>(image[6] >> 4));
    return CYC_ROM_UNLOADABLE;
  }
  if (!cyc_board_supported(h.mapper)) {
    std::snprintf(why, why_size, "mapper %u is not supported", static_cast<unsigned>(h.mapper));
    return CYC_ROM_UNLOADABLE;
  }
  // The loader's own refusals of a supported board, named as such; the disk
  // system's number is refused before them, whatever else the header says.
  const bool disk_number = h.mapper == CYC_BOARD_DISK;
  if (h.console_type != 0 && !disk_number) {
    std::snprintf(why, why_size, "its header is for another console than the NES (console type %u)",
                  static_cast<unsigned>(h.console_type));
    return CYC_ROM_UNLOADABLE;
  }
  if (h.nes2 && h.timing == 3 && !disk_number) {
    std::snprintf(why, why_size, "its NES 2.0 header asks for Dendy timing, which is not supported (NTSC, PAL and "
                  "multi-region are)");
    return CYC_ROM_UNLOADABLE;
  }
  // The rest of the board's rules, by the field the loader refuses.
  if (!loads) {
    std::snprintf(why, why_size, "its cartridge (mapper %u, as its header describes it) is not supported: %s",
                  static_cast<unsigned>(h.mapper), refused);
    return CYC_ROM_UNLOADABLE;
  }
  if (!program.program_name) return CYC_ROM_RUNS;
  // The region the header's timing asks for, and whether the header suits it.
  const bool fits = region_fits(h, region_pal);
  const bool header_pal = fits ? region_pal : !region_pal;
  const bool header_ok = cyc_driver_metadata_matches(h, header_pal, program.cart_hash);
  // The parse keeps the program ROM inside the file; the loader copies exactly these bytes.
  const uint32_t actual = cyc_fnv1a32(image + h.prg_offset, h.prg_rom_size);
  // The game's data is right whatever the header says: then the header alone is wrong.
  const bool data_ok = cyc_rom_is_program_image(image, size) || (header_ok && actual == program.prg_hash);
  char fields[400] = "";
  CycDriverHeader nearest{};
  if (!header_ok && data_ok && nearest_program_header(h, header_pal, program.cart_hash, &nearest))
    describe_fields(h, nearest, original, fields, sizeof fields);
  if (!fits) {
    static const char* const kTiming[4] = {"NTSC", "PAL", "multi-region", "Dendy"};
    std::snprintf(why, why_size, "its header asks for %s timing and this run is %s", kTiming[h.timing & 3],
                  region_pal ? "PAL" : "NTSC");
    const size_t used = std::strlen(why);
    if (header_ok && data_ok)
      std::snprintf(why + used, why_size - used, "; --region %s starts it", header_pal ? "pal" : "ntsc");
    else if (fields[0])
      std::snprintf(why + used, why_size - used, ", and %s", fields);
    return CYC_ROM_OTHER_CARTRIDGE;
  }
  if (!header_ok) {
    if (fields[0]) std::snprintf(why, why_size, "%s", fields);
    else std::snprintf(why, why_size, "its cartridge header differs from %s's", original);
    return CYC_ROM_OTHER_CARTRIDGE;
  }
  if (actual != program.prg_hash) {
    std::snprintf(why, why_size, "its program ROM differs from %s's (hash %08X, expected %08X)", original, actual,
                  program.prg_hash);
    return CYC_ROM_OTHER_CARTRIDGE;
  }
  return CYC_ROM_RUNS;
}
