// Start-up of a disk image: find and check the BIOS, load the image into the
// disk store as board 20, and print the summary line.
#include "runtime/fds_startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cart/fds.h"
#include "native/program.h"
#include "runtime/seams.h"

namespace {

bool raw_sides_name(const char* path) {
  const size_t n = path ? std::strlen(path) : 0;
  return n >= 3 && (std::strcmp(path + n - 3, ".qd") == 0 || std::strcmp(path + n - 3, ".QD") == 0);
}

const char* bios_hint(const CycRunOptions& o) {
  if (o.fds_bios_path && *o.fds_bios_path) return "give --fds-bios the RAM Adapter BIOS";
  if (o.headless)
    return "give --fds-bios FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios in its "
           "config.ini; headless runs do not)";
  return "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in config.ini beside the program";
}

}  // namespace

bool cyc_driver_is_disk_image(const char* path, const uint8_t* bytes, size_t size) {
  CycDiskLayout layout;
  return cyc_media_probe_disk_image(bytes, size, raw_sides_name(path) ? 3 : 0, &layout);
}

int cyc_driver_fds_startup(CycRunOptions& o, CycDriverRun& run, CycDriverHeader* header) {
  if (o.acccoin || o.spam_page >= 0) {
    std::fprintf(stderr, "--acccoin/--spam need a cartridge\n");
    return 2;
  }
  // Headless runs never read config.ini; this program compiles in no game.toml BIOS.
  CycFdsBiosSources sources{o.fds_bios_path, o.headless ? nullptr : cyc_win_config_fds_bios(), nullptr,
                            cyc_program_descriptor.fds_bios_crc};
  CycFdsBiosCheck check{};
  if (cyc_fds_bios_select(&sources, true, &check) != 0) {
    char text[1600];
    if (check.status == 2) {
      std::snprintf(text, sizeof text,
                    "%s (%s) is not the FDS BIOS: %zu bytes, CRC32 %08X; expected %u bytes, CRC32 %08X.\nTo use the "
                    "right file, %s.",
                    check.path, check.source ? check.source : "", static_cast<size_t>(check.size), check.crc32,
                    check.expected_size, check.expected_crc32, bios_hint(o));
    } else if (check.source) {
      std::snprintf(text, sizeof text, "Cannot read the FDS BIOS %s (--fds-bios).", check.path);
    } else {
      std::snprintf(text, sizeof text,
                    "%s needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, %s.", o.rom_path,
                    bios_hint(o));
    }
    std::fprintf(stderr, "%s\n", text);
    if (!o.headless) cyc_win_show_error("FDS BIOS required", text);
    return 2;
  }
  o.fds_options.qd_sides = raw_sides_name(o.rom_path) ? 1 : 0;
  const bool loaded = cyc_cart_load_fds(check.bytes, CYC_FDS_BIOS_SIZE, run.image, run.image_size, &o.fds_options);
  std::free(check.bytes);
  if (!loaded) {
    std::fprintf(stderr, "cannot load disk image %s\n", o.rom_path);
    return 2;
  }
  run.disk = true;
  *header = CycDriverHeader{};
  header->prg_rom_size = 8192;
  header->prg_ram_size = 32768;
  header->chr_ram_size = 8192;
  header->mapper = 20;
  header->vertical = 1;
  const uint32_t sides = cyc_fds_side_count();
  std::printf("fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n", o.rom_path, sides, sides == 1 ? "" : "s",
              check.path, check.crc32, cyc_fds_inserted_side() < 0 ? "empty" : "loaded");
  return 0;
}
