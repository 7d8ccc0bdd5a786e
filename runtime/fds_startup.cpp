// Start-up of a disk image: find and check the BIOS, load the image into the
// disk store as board 20, and print the summary line.
#include "runtime/fds_startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cart/fds.h"
#include "core/machine.h"
#include "native/program.h"
#include "runtime/disk_control.h"
#include "runtime/diag_log.h"
#include "runtime/disk_save.h"
#include "runtime/fds_ips.h"
#include "runtime/media_save.h"
#include "runtime/media_script.h"
#include "runtime/driver.h"
#include "runtime/files/file_access.h"
#include "runtime/files/shown_text.h"
#include "runtime/host_ops.h"

namespace {

bool raw_sides_name(const char* path) {
  const size_t n = path ? std::strlen(path) : 0;
  return n >= 3 && (std::strcmp(path + n - 3, ".qd") == 0 || std::strcmp(path + n - 3, ".QD") == 0);
}

// config: the settings file --config named, or null for config.ini beside the program.
std::string bios_hint(const CycRunOptions& o, const char* config) {
  if (o.fds_bios_path && *o.fds_bios_path) return "give --fds-bios the RAM Adapter BIOS";
  if (o.headless)
    return "give --fds-bios FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios in its "
           "config.ini; headless runs do not)";
  return std::string("choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in ") +
         (config ? cyc_shown_text(config) : "config.ini beside the program");
}

// Puts the sides of a Mesen IPS disk save into the drive. 0, or the exit code.
int import_ips(const CycRunOptions& o, const CycDriverRun& run) {
  const char* path = o.fds_import_ips;
  size_t patch_length = 0;
  char reason[160] = "";
  uint8_t* patch = cyc_media_read_file_kind(path, CYC_FILE_PATCH, &patch_length, nullptr, reason, sizeof reason);
  if (!patch) {
    return cyc_driver_refuse("cannot read %s (--fds-import-ips): %s", path, reason[0] ? reason : "unknown reason");
  }
  const std::unique_ptr<uint8_t, void (*)(void*)> owner(patch, std::free);
  size_t size = 0;
  uint32_t count = 0;
  bool ok = cyc_media_apply_ips(patch, patch_length, run.image, run.image_size, nullptr, 0, &size);
  std::vector<uint8_t> patched(size ? size : 1);
  CycDiskLayout layout;
  ok = ok && cyc_media_apply_ips(patch, patch_length, run.image, run.image_size, patched.data(), patched.size(), &size) &&
       cyc_media_probe_disk_image(patched.data(), size, o.fds_options.qd_sides ? 3 : 0, &layout) &&
       layout.side_count == cyc_fds_side_count();
  const bool strict = o.fds_options.profile != 0, mesen_crc = o.fds_options.crc_mode == 1;
  for (uint32_t side = 0; ok && side < layout.side_count; side++) {
    const uint64_t length = cyc_media_build_side_track(&layout, side, strict, mesen_crc, nullptr, 0);
    if (length == 0 || length > CYC_FDS_MAX_TRACK) {
      ok = false;
      break;
    }
    std::vector<uint8_t> track(length);
    ok = cyc_media_build_side_track(&layout, side, strict, mesen_crc, track.data(), length) == length;
    uint32_t current_length = 0;
    const uint8_t* current = cyc_fds_side_data(side, &current_length);
    if (ok && (current_length != length || std::memcmp(current, track.data(), length) != 0)) {
      ok = cyc_fds_set_side_data(side, track.data(), static_cast<uint32_t>(length));
      ++count;
    }
  }
  if (!ok) {
    return cyc_driver_refuse("%s (--fds-import-ips) is not a Mesen disk save for this image", path);
  }
  std::printf("fds: Mesen save %s: %u side%s from it%s\n", path, count, count == 1 ? "" : "s",
              cyc_disk_save_path() ? " (written to the disk save at the next save)" : "");
  // Records past the sides change no side: a patch taken in part is said,
  // never as if it were taken whole. Counted are the patch's own bytes there,
  // not the zeros of the gap up to them nor the image's own extra bytes.
  const uint64_t sides_end = layout.header_length + uint64_t(layout.side_count) * layout.side_size;
  if (const uint64_t unused = cyc_ips_bytes_from(patch, patch_length, run.image_size, sides_end); unused > 0) {
    char past[400];
    std::snprintf(past, sizeof past,
                  "%llu byte%s of it %s past the disk's %u side%s (from offset %llu) and %s not applied",
                  static_cast<unsigned long long>(unused), unused == 1 ? "" : "s", unused == 1 ? "lies" : "lie",
                  layout.side_count, layout.side_count == 1 ? "" : "s", static_cast<unsigned long long>(sides_end),
                  unused == 1 ? "was" : "were");
    cyc_diag_warn("--fds-import-ips %s: %s\n", path, past);
    if (!o.headless)
      cyc_host().win_notice("PATCH PART UNUSED",
                            (cyc_shown_text(cyc_file_name_part(path).c_str()) + ": " + past).c_str());
  }
  cyc_disk_save_note_import(count, patch_length);
  return 0;
}

// Where the disk save lives: --save-file, else (window runs only) the saves
// folder beside the program; none with --no-save. Null: in memory only.
const char* disk_save_path(const CycRunOptions& o, CycDriverRun& run) {
  if (o.no_save) return nullptr;
  if (o.save_path) return o.save_path;
  if (o.headless) return nullptr;
  std::string why;
  if (!cyc_media_default_save_path(o.rom_path, "fdssave", false, &run.save_storage, &why)) {
    std::fprintf(stderr, "the disk save cannot be kept: %s; this session's disk writes stay in memory\n",
                 why.c_str());
    cyc_host().win_notice("NO DISK SAVE", (why + "; disk writes stay in memory").c_str());
    return nullptr;
  }
  return run.save_storage.c_str();
}

// The window's disk save belongs to one image, found by the image its
// container names: the usual name when it is this image's (or free), else
// the image's own name ("NAME-1a2b3c4d.fdssave") when another image with the
// same file name holds the usual one, as battery saves do. A save the user
// named is never moved: one of another image is refused when it is read.
int claim_disk_save(const CycRunOptions& o, CycDriverRun& run, const char** save_path) {
  if (!*save_path || o.save_path) return 0;
  CycDiskLayout layout;
  cyc_media_probe_disk_image(run.image, run.image_size, o.fds_options.qd_sides ? 3 : 0, &layout);
  const CycDiskIdentity id = cyc_disk_identity(layout);
  const CycSaveOwner usual = cyc_disk_save_owner(*save_path, id);
  std::string own = cyc_media_distinct_save_path(*save_path, run.cartridge);
  if (std::string real; cyc_file_resolve_target(own.c_str(), &real)) own = real;
  const CycSaveOwner mine = cyc_disk_save_owner(own.c_str(), id);
  // Neither: the usual one is read and refused as another image's.
  if (cyc_media_choose_save_name(usual, mine) != CYC_NAME_OWN) return 0;
  if (usual == CYC_SAVE_OTHERS) {
    cyc_diag_warn("disk save %s belongs to another disk image; this disk saves to %s\n", *save_path, own.c_str());
    if (mine == CYC_SAVE_FREE) {
      const size_t slash = own.rfind('/');
      const std::string text = "another disk's save has this name; this disk saves to " +
                               own.substr(slash == std::string::npos ? 0 : slash + 1);
      cyc_host().win_notice("SEPARATE SAVE", text.c_str());
    }
  } else {
    cyc_diag_log("this disk's save is %s", own.c_str());
  }
  run.save_storage = own;
  *save_path = run.save_storage.c_str();
  return cyc_driver_check_save_file(*save_path, "disk save", false);
}

// The disk save held for the run (cyc_driver_hold_save). One in use by
// another run, or a --save-file that cannot be written, stops the start (2);
// the window's own save in a folder that cannot be written is still read
// (the player's progress is there), and *unwritable says why the session's
// writes stay in memory (start-up says both).
int hold_disk_save(const CycRunOptions& o, const char* save_path, std::string* unwritable) {
  if (!save_path) return 0;
  bool busy = false;
  const std::string why = cyc_driver_hold_save(save_path, &busy);
  if (why.empty()) return 0;
  if (busy || o.save_path) {
    std::string text = "The disk save " + cyc_shown_text(save_path);
    if (busy) {
      std::fprintf(stderr, "disk save %s is in use by another run; nothing was loaded or written\n", save_path);
      text += " is in use by another run. End that one first.";
    } else {
      std::fprintf(stderr, "cannot write disk save %s: %s\n", save_path, why.c_str());
      text += " cannot be written: " + cyc_shown_text(why) + ".";
    }
    cyc_driver_show_start_box(o, "Cannot start game", text.c_str());
    return 2;
  }
  *unwritable = why;
  return 0;
}

// Nothing the disk system writes may land on the image, and the save and its
// IPS form are two files.
int check_save_paths(const CycRunOptions& o, const char* save_path) {
  // A patch to write needs its folder; one to read in a missing folder, or
  // at a path too long to name, is not the image either (reading it says it
  // cannot be read).
  if (const int code = cyc_driver_check_save_folder(o.fds_export_ips, "--fds-export-ips")) return code;
  const bool import_folder = o.fds_import_ips && cyc_file_path_fits(o.fds_import_ips, nullptr, 0) &&
                             access(cyc_media_folder_of(o.fds_import_ips).c_str(), F_OK) == 0;
  std::string why;
  for (const char* path : {save_path, o.fds_export_ips, import_folder ? o.fds_import_ips : nullptr}) {
    if (!path || cyc_media_paths_differ(path, o.rom_path, &why)) continue;
    if (why.empty()) return cyc_driver_refuse("%s is the disk image; saves never write the image", path);
    return cyc_driver_refuse("cannot tell whether %s is the disk image: %s", path, why.c_str());
  }
  if (save_path && o.fds_export_ips && !cyc_media_paths_differ(save_path, o.fds_export_ips, &why)) {
    if (why.empty()) return cyc_driver_refuse("the disk save and --fds-export-ips must be different files");
    return cyc_driver_refuse("cannot tell whether the disk save and --fds-export-ips are one file: %s", why.c_str());
  }
  return cyc_driver_check_saves_apart(save_path, nullptr, false);
}

// The IPS exchange needs whole 65,500-byte sides.
int check_ips_shape(const CycRunOptions& o, const CycDriverRun& run) {
  if (!o.fds_import_ips && !o.fds_export_ips) return 0;
  CycDiskLayout layout;
  cyc_media_probe_disk_image(run.image, run.image_size, o.fds_options.qd_sides ? 3 : 0, &layout);
  if (layout.format == 3) {
    return cyc_driver_refuse("--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves");
  }
  if (layout.size_mismatch != 0) {
    return cyc_driver_refuse("--fds-export-ips / --fds-import-ips: the image is not a whole number of sides (%zu bytes)",
                 run.image_size);
  }
  return 0;
}

// The helper's words of one source into its slot; false after printing the
// message for an unknown word.
bool hle_words(int32_t source, const char* text, const char* message) {
  uint8_t pair[2] = {CYC_FDS_HLE_UNSET, CYC_FDS_HLE_UNSET};
  const char* bad = nullptr;
  if (text && !cyc_fds_hle_parse_words(text, pair, &bad)) {
    char line[1400];
    std::snprintf(line, sizeof line, message, bad);
    line[std::strcspn(line, "\n")] = 0;
    cyc_driver_refuse("%s", line);
    return false;
  }
  cyc_fds_hle_set_source(source, pair);
  return true;
}

// Where the BIOS calls its disk-ID check, when the call is really there: the
// standard BIOS by its CRC-32, any other by the keys of its sidecar. False
// (with its line on stderr) when that sidecar cannot be read as written.
bool find_id_anchor(const CycFdsBiosCheck& check, uint16_t* anchor, uint8_t* pointer) {
  static const uint8_t kStandardCall[3] = {0x20, 0xE3, 0xE6};
  static const uint8_t kAnyCall[1] = {0x20};
  const uint8_t* expected = kAnyCall;
  size_t count = 1;
  if (check.crc32 == CYC_FDS_BIOS_CRC32) {
    *anchor = 0xE445;
    *pointer = 0;
    expected = kStandardCall;
    count = 3;
  } else {
    std::string why;
    if (!cyc_fds_bios_read_anchor(check.path.c_str(), anchor, pointer, &why)) {
      cyc_driver_refuse("%s", why.c_str());
      return false;
    }
    if (*anchor < 0xE000) *anchor = 0;
  }
  for (size_t i = 0; *anchor && i < count; i++) {
    uint8_t byte = 0;
    if (!cyc_machine_peek(static_cast<uint16_t>(*anchor + i), &byte) || byte != expected[i]) *anchor = 0;
  }
  return true;
}

// The automatic side handling: its sources, the BIOS's anchor, the side
// census, then one resolution (which prints its own line). 0 or the exit code.
int resolve_hle(const CycRunOptions& o, const CycFdsBiosCheck& check) {
  if (!hle_words(CYC_FDS_HLE_GAME_TOML, cyc_program_descriptor.default_fds_hle,
                 "game.toml [fds] hle: unknown word at '%s'\n") ||
      !hle_words(CYC_FDS_HLE_ENV, std::getenv("BRASSLYRE_FDS_HLE"),
                 "BRASSLYRE_FDS_HLE: unknown word at '%s' (auto-swap, fast-load, all, off)\n") ||
      !hle_words(CYC_FDS_HLE_CLI, o.fds_hle_words,
                 "--fds-hle: unknown word at '%s' (auto-swap, fast-load, all, off)\n"))
    return 2;
  uint8_t settings[2] = {CYC_FDS_HLE_UNSET, CYC_FDS_HLE_UNSET};
  if (!o.headless) cyc_host().win_config_fds_hle(settings);
  cyc_fds_hle_set_source(CYC_FDS_HLE_SETTINGS, settings);
  const uint8_t unset[2] = {CYC_FDS_HLE_UNSET, CYC_FDS_HLE_UNSET};
  cyc_fds_hle_set_source(CYC_FDS_HLE_TOGGLE, unset);
  CycFdsHleInputs inputs{};
  inputs.is_disk = 1;
  if (!find_id_anchor(check, &inputs.id_check, &inputs.id_pointer)) return 2;
  inputs.side_count = cyc_fds_side_count();
  for (uint32_t side = 0; side < inputs.side_count; side++)
    if (cyc_fds_side_info_block(side)) inputs.header_sides++;
  cyc_fds_hle_set_inputs(inputs);
  cyc_fds_hle_apply_settings();
  return 0;
}

// A side the options or the input script name must be on the disk: a boot
// side the image lacks would start with the drive empty, a command for one
// would be refused late. The script's disk lines join the schedule first.
int check_named_sides(const CycRunOptions& o) {
  if (o.input_script && !cyc_script_settle_disk(true)) return 2;
  const int32_t sides = static_cast<int32_t>(cyc_fds_side_count());
  char last[16], missing[16];
  cyc_disk_side_name(sides - 1, last, sizeof last);
  const std::string has = sides == 1 ? "1 side (1A)" : std::to_string(sides) + " sides (1A.." + last + ")";
  const char* origin = "--fds-event";
  const int32_t command_side = cyc_disk_command_side_beyond(sides, &origin);
  const struct {
    const char* origin;
    int32_t side;
  } named[] = {{"--fds-boot-disk", o.fds_options.boot_side}, {origin, command_side}};
  for (const auto& n : named) {
    if (n.side < sides) continue;
    // A name past 9B is the index itself.
    const std::string index = n.side < 18 ? " (index " + std::to_string(n.side) + ")" : "";
    return cyc_driver_refuse("%s: %s has %s, no side %s%s", n.origin, o.rom_path, has.c_str(),
                 cyc_disk_side_name(n.side, missing, sizeof missing), index.c_str());
  }
  return 0;
}

// An image whose header counts more sides than the file holds loads (the
// missing bytes read as blank disk), but never without a word on what is
// missing: a cut download would otherwise play as a disk wiped clean. Bytes
// past the sides counted (a side the header leaves out, a part side) are not
// loaded, and said as well: a side the game needs would otherwise be gone
// without a word.
void tell_size_mismatch(const CycRunOptions& o, const CycDriverRun& run) {
  CycDiskLayout layout;
  cyc_media_probe_disk_image(run.image, run.image_size, o.fds_options.qd_sides ? 3 : 0, &layout);
  if (layout.size_mismatch == 0 || layout.side_size == 0) return;
  const uint64_t held = layout.size > layout.header_length ? layout.size - layout.header_length : 0;
  const uint64_t counted = uint64_t(layout.side_count) * layout.side_size;
  const char* sides_s = layout.side_count == 1 ? "" : "s";
  char name[16];
  char count[300];
  if (layout.size_mismatch == 1) {
    const uint64_t whole = held / layout.side_size, part = held % layout.side_size;
    char holds[160];
    if (held == 0) {
      std::snprintf(holds, sizeof holds, "no side's data (a header alone)");
    } else {
      std::snprintf(holds, sizeof holds, "%llu whole side%s", static_cast<unsigned long long>(whole),
                    whole == 1 ? "" : "s");
      if (part)
        std::snprintf(holds + std::strlen(holds), sizeof holds - std::strlen(holds),
                      " and %llu of the %u bytes of side %s", static_cast<unsigned long long>(part),
                      layout.side_size, cyc_disk_side_name(static_cast<int32_t>(whole), name, sizeof name));
    }
    std::snprintf(count, sizeof count,
                  "the header counts %u side%s, but the file holds %s; what is missing (%llu bytes) reads as blank disk",
                  layout.side_count, sides_s, holds, static_cast<unsigned long long>(counted - held));
  } else {
    const uint64_t extra = held - counted, whole = extra / layout.side_size, part = extra % layout.side_size;
    char more[160] = "";
    if (whole)
      std::snprintf(more, sizeof more, " (%llu whole side%s%s)", static_cast<unsigned long long>(whole),
                    whole == 1 ? "" : "s", part ? " and a part of one" : "");
    if (layout.format == 1)
      std::snprintf(count, sizeof count,
                    "the header counts %u side%s, but the file holds %llu more bytes after %s%s; they are not loaded",
                    layout.side_count, sides_s, static_cast<unsigned long long>(extra),
                    layout.side_count == 1 ? "it" : "them", more);
    else
      std::snprintf(count, sizeof count,
                    "the file holds %u whole side%s and %llu more bytes, less than a side of %u; they are not loaded",
                    layout.side_count, sides_s, static_cast<unsigned long long>(extra), layout.side_size);
  }
  // The line has the whole path; the screen the file's name, as its other words do.
  std::fprintf(stderr, "fds: %s: %s\n", cyc_shown_text(o.rom_path).c_str(), count);
  const std::string shown = cyc_shown_text(cyc_file_name_part(o.rom_path).c_str()) + ": " + count;
  if (!o.headless)
    cyc_host().win_notice(layout.size_mismatch == 1 ? "SHORT DISK IMAGE" : "LONG DISK IMAGE", shown.c_str());
}

}  // namespace

bool cyc_driver_is_disk_image(const char* path, const uint8_t* bytes, size_t size) {
  CycDiskLayout layout;
  return cyc_media_probe_disk_image(bytes, size, raw_sides_name(path) ? 3 : 0, &layout);
}

bool cyc_driver_disk_without_side(const char* path, const uint8_t* bytes, size_t size, char* why, size_t why_size) {
  CycDiskLayout layout;
  if (cyc_media_probe_disk_image(bytes, size, raw_sides_name(path) ? 3 : 0, &layout) || layout.status != 2)
    return false;
  // The header's count, or a file shorter than one side.
  if (layout.format == 1)
    std::snprintf(why, why_size, "recognised as a disk image, but it has no whole side (its fwNES header says 0 "
                  "sides)");
  else
    std::snprintf(why, why_size, "recognised as a disk image, but it has no whole side (%zu bytes; a side has %u)",
                  size, static_cast<unsigned>(layout.side_size));
  return true;
}

int cyc_driver_fds_startup(CycRunOptions& o, CycDriverRun& run, CycDriverHeader* header) {
  if (o.acccoin || o.spam_page >= 0) {
    return cyc_driver_refuse("--acccoin/--spam need a cartridge");
  }
  // Headless runs never read config.ini; this program compiles in no game.toml BIOS.
  const char* config = nullptr;
  const char* selected = o.headless ? nullptr : cyc_host().win_config_fds_bios(&config);
  CycFdsBiosSources sources{o.fds_bios_path, selected, nullptr, cyc_program_descriptor.fds_bios_crc};
  CycFdsBiosCheck check{};
  if (cyc_fds_bios_select(&sources, true, &check) != 0) {
    std::string text;
    const std::string hint = bios_hint(o, config);
    // Where the file examined was named (this program compiles in no game.toml
    // BIOS), in the launcher's words: "[FDS] Bios in" the settings file.
    const std::string named = o.fds_bios_path && *o.fds_bios_path ? "--fds-bios"
                              : "[FDS] Bios in " + (config ? cyc_shown_text(config) : std::string("config.ini"));
    // The names as a message shows them (the box, and this line).
    const std::string bios = cyc_shown_text(check.path), shown_rom = cyc_shown_text(o.rom_path),
                      shown_reason = cyc_shown_text(check.reason);
    // A file judged without the sidecar that could have named other values says so.
    const std::string unnamed = check.sidecar_unnamed.empty()
                                    ? ""
                                    : "No sidecar could name other values: " + cyc_shown_text(check.sidecar_unnamed) +
                                          ".\n";
    if (check.status == 3) {
      // The sidecar's file, line and why, as the check tells them.
      text = cyc_shown_text(check.message);
    } else if (check.status == 2 && check.size > cyc_file_cap(CYC_FILE_BIOS)) {
      // Refused by its size alone: never read, so no CRC of it.
      text = cyc_format("%s (%s) is not the FDS BIOS: %llu bytes, too large to be read; expected %u bytes, CRC32 %08X.\n"
                        "%sTo use the right file, %s.",
                        bios.c_str(), named.c_str(), static_cast<unsigned long long>(check.size),
                        check.expected_size, check.expected_crc32, unnamed.c_str(), hint.c_str());
    } else if (check.status == 2) {
      text = cyc_format("%s (%s) is not the FDS BIOS: %zu bytes, CRC32 %08X; expected %u bytes, CRC32 %08X.\n%sTo use "
                        "the right file, %s.",
                        bios.c_str(), named.c_str(), static_cast<size_t>(check.size), check.crc32,
                        check.expected_size, check.expected_crc32, unnamed.c_str(), hint.c_str());
    } else if (check.source) {
      text = cyc_format("Cannot read the FDS BIOS %s (--fds-bios): %s.", bios.c_str(),
                        shown_reason.c_str());
    } else if (!check.path.empty()) {
      text = cyc_format("%s needs the Famicom Disk System BIOS, and the one selected, %s (%s), cannot be read: %s.\nTo "
                        "provide it, %s.",
                        shown_rom.c_str(), bios.c_str(), named.c_str(), shown_reason.c_str(), hint.c_str());
    } else {
      text = cyc_format("%s needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, %s.", shown_rom.c_str(),
                        hint.c_str());
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    cyc_driver_show_start_box(o, "FDS BIOS required", text.c_str());
    return 2;
  }
  // The BIOS chosen from the settings is an input of the run as well.
  cyc_fds_bios_add_inputs(check.path.c_str());
  o.fds_options.qd_sides = raw_sides_name(o.rom_path) ? 1 : 0;
  const bool loaded = cyc_cart_load_fds(check.bytes, CYC_FDS_BIOS_SIZE, run.image, run.image_size, &o.fds_options);
  std::free(check.bytes);
  if (!loaded) {
    return cyc_driver_refuse("cannot load disk image %s", cyc_shown_text(o.rom_path).c_str());
  }
  run.disk = true;
  tell_size_mismatch(o, run);
  if (const int code = check_named_sides(o)) return code;
  const char* save_path = disk_save_path(o, run);
  if (const int code = cyc_driver_settle_save(&save_path, &run.save_storage, "disk save", false)) return code;
  if (const int code = claim_disk_save(o, run, &save_path)) return code;
  if (const int code = check_save_paths(o, save_path)) return code;
  if (const int code = check_ips_shape(o, run)) return code;
  // The disk save's lock is made only for a run that goes on.
  if (!cyc_driver_check_outputs()) return 2;
  std::string unwritable;
  if (const int code = hold_disk_save(o, save_path, &unwritable)) return code;
  if (const int code = cyc_disk_save_start(save_path, o.fds_export_ips, !o.no_save, run.image, run.image_size,
                                           o.fds_options, unwritable.empty() ? nullptr : unwritable.c_str()))
    return code;
  if (o.fds_import_ips) {
    if (const int code = import_ips(o, run)) return code;
  }
  *header = CycDriverHeader{};
  header->prg_rom_size = 8192;
  header->prg_ram_size = 32768;
  header->chr_ram_size = 8192;
  header->mapper = 20;
  header->vertical = 1;
  if (const int code = resolve_hle(o, check)) return code;
  const uint32_t sides = cyc_fds_side_count();
  std::printf("fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n", cyc_shown_text(o.rom_path).c_str(), sides,
              sides == 1 ? "" : "s",
              check.path.c_str(), check.crc32, cyc_fds_inserted_side() < 0 ? "empty" : "loaded");
  return 0;
}
