#include "runtime/rom_identity.h"

#include <cstdio>
#include <cstring>

#include "cart/board.h"
#include "cart/cart.h"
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
    if (!image || size < 16 || std::memcmp(image, "NES\x1A", 4) != 0)
      std::snprintf(why, why_size, "not an iNES, NES 2.0 or disk image");
    else
      std::snprintf(why, why_size, "its iNES header does not match the file");
    return CYC_ROM_UNLOADABLE;
  }
  if (!cyc_board_supported(h.mapper) || !cyc_board_modelled(h.mapper)) {
    std::snprintf(why, why_size, "mapper %u is not supported", static_cast<unsigned>(h.mapper));
    return CYC_ROM_UNLOADABLE;
  }
  // The loader's own refusals of a supported board, named as such.
  if (h.console_type != 0) {
    std::snprintf(why, why_size, "its header is for another console than the NES (console type %u)",
                  static_cast<unsigned>(h.console_type));
    return CYC_ROM_UNLOADABLE;
  }
  if (h.nes2 && h.timing == 3) {
    std::snprintf(why, why_size, "its NES 2.0 header asks for Dendy timing, which is not supported (NTSC, PAL and "
                  "multi-region are)");
    return CYC_ROM_UNLOADABLE;
  }
  if (!program.program_name) return CYC_ROM_RUNS;
  if (!region_fits(h, region_pal)) {
    static const char* const kTiming[4] = {"NTSC", "PAL", "multi-region", "Dendy"};
    std::snprintf(why, why_size, "its header asks for %s timing and this run is %s", kTiming[h.timing & 3],
                  region_pal ? "PAL" : "NTSC");
    return CYC_ROM_OTHER_CARTRIDGE;
  }
  if (!cyc_driver_metadata_matches(h, region_pal, program.cart_hash)) {
    std::snprintf(why, why_size, "its cartridge header differs from %s's", original);
    return CYC_ROM_OTHER_CARTRIDGE;
  }
  // The parse keeps the program ROM inside the file; the loader copies exactly these bytes.
  const uint32_t actual = cyc_fnv1a32(image + h.prg_offset, h.prg_rom_size);
  if (actual != program.prg_hash) {
    std::snprintf(why, why_size, "its program ROM differs from %s's (hash %08X, expected %08X)", original, actual,
                  program.prg_hash);
    return CYC_ROM_OTHER_CARTRIDGE;
  }
  return CYC_ROM_RUNS;
}
