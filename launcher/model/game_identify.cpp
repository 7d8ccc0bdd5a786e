// Identifying the chosen game file: header skip, digests, the host's expected
// digests and known dumps, archives, and the verdict with its texts.
#include "launcher/model/game_identify.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/files/file_access.h"
#include "runtime/files/file_digest.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/disc_sets.h"
#include "launcher/model/launcher_strings.h"

namespace {

bool non_empty(const char* t) { return t && *t; }
// True only when a profile exists and marks disc media; such files are sized but never read or
// digested.
bool disc_media(const LauncherModel* m) { return m->profile && m->profile->disc_media; }

// Compares the first bytes with the signatures of common archive formats, each test guarded by a
// size check so a short file is never read past its end; the returned name goes into the user's
// message, null for none.
const char* archive_kind(const uint8_t* d, size_t size) {
  if (size >= 4 && d[0] == 0x50 && d[1] == 0x4B &&
      ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
    return "ZIP";
  static const uint8_t k7z[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  static const uint8_t kRar[6] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
  if (size >= 6 && std::memcmp(d, k7z, 6) == 0) return "7-Zip";
  if (size >= 6 && std::memcmp(d, kRar, 6) == 0) return "RAR";
  if (size >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
  return nullptr;
}

// A dump row matches when it gives at least one digest and every one it gives
// equals the computed text.
bool dump_matches(const LauncherKnownDump& k, const LauncherFileIdent& f) {
  // Comparisons are case-insensitive against the texts digest_body filled from the header-stripped
  // body, so a row with lower-case hex still matches.
  bool any = false;
  if (non_empty(k.sha256)) {
    if (!vog_str_equal_nocase(k.sha256, f.sha256_text)) return false;
    any = true;
  }
  if (non_empty(k.sha1)) {
    if (!vog_str_equal_nocase(k.sha1, f.sha1_text)) return false;
    any = true;
  }
  if (non_empty(k.crc32)) {
    if (!vog_str_equal_nocase(k.crc32, f.crc32_text)) return false;
    any = true;
  }
  return any;
}

// The program's own start-up check, for a file the digests would let through:
// the launcher never calls a file verified (or playable) that PLAY refuses.
// False when the program starts it.
bool program_refuses(LauncherModel* m, const uint8_t* data, size_t size) {
  const LauncherDescriptor& h = m->host;
  char why[512] = "";
  // No callback, or a callback returning false, means the program would start the file; only a
  // true return carries a refusal, with its reason in why.
  if (!h.game_check || !h.game_check(h.game_check_user_data, m->file.path, data, size, why, sizeof why)) return false;
  why[sizeof why - 1] = 0;
  LauncherFileIdent& f = m->file;
  // The wording depends on whether the host expects a particular identity at all; the verdict is
  // WRONG when it does and NOT_RECOGNIZED otherwise.
  if (vog_file_expects_identity(m)) {
    // The digests matched: the game data is the one asked for, and what the
    // program refuses is the rest of the file (its header, for this program).
    f.verdict = LAUNCHER_VERDICT_WRONG;
    snprintf(f.message, sizeof f.message, "Its game data is the one %s needs, but this file does not start: %s.",
             non_empty(m->game_title) ? m->game_title : "this game", why[0] ? why : "refused");
  } else {
    f.verdict = LAUNCHER_VERDICT_NOT_RECOGNIZED;
    snprintf(f.message, sizeof f.message, "This file does not start: %s.", why[0] ? why : "refused");
  }
  return true;
}

// Hashes the body after the header reported by cyc_image_body_offset, records the digest texts and
// match flags, picks a matching known dump, then settles the verdict in order: verified, archive,
// not verified, wrong dump or not recognized.
void digest_body(LauncherModel* m, const uint8_t* data, size_t size) {
  LauncherFileIdent& f = m->file;
  const size_t skip = cyc_image_body_offset(data, size);
  const uint8_t* body = data + skip;
  size_t body_size = size - skip;
  uint32_t crc = cyc_digest_crc32(body, body_size);
  uint8_t sha256[32], sha1[20];
  cyc_digest_sha256(body, body_size, sha256);
  cyc_digest_sha1(body, body_size, sha1);
  cyc_digest_hex(sha256, 32, f.sha256_text);
  cyc_digest_hex(sha1, 20, f.sha1_text);
  // E.g. crc 0x1A2B3C4D becomes "1A2B3C4D": always eight upper-case hex digits.
  snprintf(f.crc32_text, sizeof f.crc32_text, "%08X", crc);

  const LauncherDescriptor& h = m->host;
  // vog_file_identify clears all three flags before calling here, so the loops below only need to
  // set a flag when one entry matches.
  f.crc_match = h.has_expected_crc32 && crc == h.expected_crc32;
  for (uint64_t i = 0; i < h.expected_sha256_count; ++i)
    if (std::memcmp(h.expected_sha256[i], sha256, 32) == 0) f.sha256_match = true;
  for (uint64_t i = 0; i < h.expected_sha1_count; ++i)
    if (non_empty(h.expected_sha1[i]) && vog_str_equal_nocase(h.expected_sha1[i], f.sha1_text)) f.sha1_match = true;

  const LauncherKnownDump* pick = nullptr;
  for (int32_t i = 0; i < h.known_dump_count; ++i) {
    const LauncherKnownDump& k = h.known_dumps[i];
    if (!dump_matches(k, f)) continue;
    // Among matching rows the first supported one replaces an unsupported pick; with no supported
    // match the first matching row stays.
    if (!pick || (!pick->supported && k.supported)) pick = &k;
  }
  if (pick) vog_str_copy(f.identified_as, sizeof f.identified_as, pick->name);

  bool kinds = h.has_expected_crc32 || h.expected_sha256_count > 0 || h.expected_sha1_count > 0;
  // Every declared kind must match: a host with a CRC32 and one SHA-1 verifies only when both
  // agree, while kinds false leaves all true with nothing checked.
  bool all = (!h.has_expected_crc32 || f.crc_match) && (h.expected_sha256_count == 0 || f.sha256_match) &&
             (h.expected_sha1_count == 0 || f.sha1_match);
  // Either path counts as verified, but the program's own start-up check can still turn it into
  // WRONG or NOT_RECOGNIZED.
  if ((kinds && all) || (pick && pick->supported)) {
    if (!program_refuses(m, data, size)) f.verdict = LAUNCHER_VERDICT_VERIFIED;
    return;
  }
  // Only a file no known dump matched is tested for an archive signature, and the raw data with
  // its header is tested, not the body.
  if (!pick && size > 1) {
    if (const char* kind = archive_kind(data, size)) {
      f.verdict = LAUNCHER_VERDICT_ARCHIVE;
      snprintf(f.message, sizeof f.message,
               "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.", kind,
               vog_file_noun(m), vog_file_noun(m));
      return;
    }
  }
  // When the host gives neither expected digests nor a supported dump there is nothing to compare
  // with, so a readable file is only NOT_VERIFIED.
  if (!kinds && !vog_file_first_supported_dump(m)) {
    if (!program_refuses(m, data, size)) f.verdict = LAUNCHER_VERDICT_NOT_VERIFIED;
    return;
  }
  char required[640];
  vog_file_required_text(m, required);
  const char* title = non_empty(m->game_title) ? m->game_title : "This game";
  if (pick) {
    f.verdict = LAUNCHER_VERDICT_WRONG;
    snprintf(f.message, sizeof f.message, "This is %s. %s needs %s.",
             non_empty(pick->name) ? pick->name : "a different ROM", title, required);
    if (non_empty(pick->note)) vog_str_appendf(f.message, sizeof f.message, " %s", pick->note);
  } else {
    f.verdict = LAUNCHER_VERDICT_NOT_RECOGNIZED;
    char described[256] = "";
    // The host's description is used only when its callback returns true and writes at least one
    // character.
    if (h.describe_unknown_dump &&
        h.describe_unknown_dump(h.describe_user_data, body, body_size, described, sizeof described) && described[0]) {
      described[sizeof described - 1] = 0;
      snprintf(f.message, sizeof f.message, "This file matches no known dump. %s %s needs %s.", described, title,
               required);
    } else {
      snprintf(f.message, sizeof f.message,
               "This file matches no known dump: it may be another revision or region, a hack, a translation or a "
               "bad dump. %s needs %s.",
               title, required);
    }
  }
  // The host's note ends every WRONG and NOT_RECOGNIZED message built here.
  if (non_empty(h.identify_note)) vog_str_appendf(f.message, sizeof f.message, " %s", h.identify_note);
}

// Keeps disc_current inside the set and moves it to the row the identified file belongs to, first
// by exact chosen or default path, else by lower-case stem; then stores that disc's number in the
// settings.
void disc_bookkeeping(LauncherModel* m) {
  if (m->disc_count <= 0) {
    m->disc_current = -1;
    return;
  }
  if (m->disc_current < 0 || m->disc_current >= m->disc_count) m->disc_current = 0;
  const LauncherFileIdent& f = m->file;
  if (f.selected) {
    char stem[128], entry_stem[128];
    vog_path_stem_lower(f.path, stem);
    int found = -1;
    for (int i = 0; i < m->disc_count && found < 0; ++i) {
      const char* def = m->host.discs[i].default_path;
      // The exact-path test and the stem test run for the same row before the next, so the first
      // row matching by either rule wins.
      if (std::strcmp(m->disc_chosen[i], f.path) == 0 || (def && std::strcmp(def, f.path) == 0)) found = i;
      vog_path_stem_lower(vog_disc_path(m, i), entry_stem);
      if (found < 0 && entry_stem[0] && std::strcmp(entry_stem, stem) == 0) found = i;
    }
    // A file that matches no row becomes the chosen path of the current row, so a disc picked by
    // hand joins the set there.
    if (found >= 0)
      m->disc_current = found;
    else
      vog_str_copy(m->disc_chosen[m->disc_current], 512, f.path);
  }
  m->settings.disc_number = vog_disc_number(m, m->disc_current);
}

// The file's name matches one of the game-file patterns of the host, else of
// the profile (".cue", ".bin", ... for a disc console).
bool has_disc_image_type(const LauncherModel* m, const char* path) {
  // The host's own game-file patterns take precedence; the profile's are used only when the host
  // gives none.
  const char* const* patterns = m->host.game_file_filters;
  int count = m->host.game_file_filter_count;
  if (!patterns || count <= 0) {
    patterns = m->profile ? m->profile->file_filters : nullptr;
    count = m->profile ? m->profile->file_filter_count : 0;
  }
  const char* name = vog_path_file_name(path);
  for (int i = 0; patterns && i < count; ++i)
    if (patterns[i] && fnmatch(patterns[i], name, FNM_CASEFOLD) == 0) return true;
  return false;
}

// Clears the disc record and disc verdict, then asks the host's disc reader; when it declines, a
// file of a disc-image type is given fixed defaults and anything else stays unidentified.
void disc_identify(LauncherModel* m) {
  std::memset(&m->disc, 0, sizeof m->disc);
  m->disc_verdict = 0;
  m->mods_blocked = false;
  const LauncherFileIdent& f = m->file;
  LauncherDiscInfo info;
  std::memset(&info, 0, sizeof info);
  if (m->host.disc_identify && f.selected && m->host.disc_identify(f.path, &info, m->profile, 0)) {
    m->disc = info;
    // Each text field is forced to end inside its array, whatever the reader wrote.
    m->disc.serial[sizeof m->disc.serial - 1] = 0;
    m->disc.region[sizeof m->disc.region - 1] = 0;
    m->disc.title[sizeof m->disc.title - 1] = 0;
    m->disc.detail[sizeof m->disc.detail - 1] = 0;
    m->disc.track_warning[sizeof m->disc.track_warning - 1] = 0;
    m->mods_blocked = info.blocks_mods != 0;
  } else if (f.selected && has_disc_image_type(m, f.path)) {
    // No reader recognised it: a disc image is taken as the build's default
    // disc with the host's region, its header as matching. Any other file
    // (a cartridge image picked on a disc console) is not a disc at all.
    vog_str_copy(m->disc.serial, sizeof m->disc.serial, "SLUS-00000");
    vog_str_copy(m->disc.region, sizeof m->disc.region, non_empty(m->region) ? m->region : "NTSC-U");
    m->disc.region_present = 1;
    m->disc.iso_header_ok = 1;
    m->disc.state = 1;
  }
  // The verdict mirrors disc.state: 0 when nothing was identified, 1 for the fallback above,
  // otherwise whatever the host's reader set.
  m->disc_verdict = m->disc.state;
}

}  // namespace

bool vog_path_is_sbi(const char* path) {
  size_t n = path ? std::strlen(path) : 0;
  // E.g. "GAME.SBI" has n = 8, so its last four characters ".SBI" are compared case-insensitively
  // with ".sbi".
  return n >= 4 && vog_str_equal_nocase(path + n - 4, ".sbi");
}

const LauncherKnownDump* vog_file_first_supported_dump(const LauncherModel* m) {
  if (!m) return nullptr;
  for (int32_t i = 0; i < m->host.known_dump_count; ++i)
    if (m->host.known_dumps[i].supported) return &m->host.known_dumps[i];
  return nullptr;
}

bool vog_file_host_expects_digest(const LauncherModel* m) {
  return m && (m->host.has_expected_crc32 || m->host.expected_sha256_count > 0 || m->host.expected_sha1_count > 0);
}

// Resets the file record, reads the file (only its size for disc media), digests it and sets the
// verdict, then updates the disc row, disc info, MSU-1 offer and BIOS check, all of which read the
// new record.
void vog_file_identify(LauncherModel* m, const char* path) {
  LauncherFileIdent& f = m->file;
  // With a fixed game file only the same path may be identified again; any other path, or null,
  // leaves the record unchanged.
  if (m->fixed_game_file && (!path || std::strcmp(path, f.path) != 0)) return;
  if (path && vog_path_is_sbi(path)) {
    m->disc_message[0] = 0;
    if (f.selected && m->host.sbi_pair) {
      char current[512], out[512] = "";
      vog_str_copy(current, sizeof current, f.path);
      if (m->host.sbi_pair(current, path, out, m->disc_message, sizeof m->disc_message)) {
        out[sizeof out - 1] = 0;
        // The paired path is identified by a recursive call, as if it had been chosen directly; a
        // failed pairing leaves the host's text in disc_message.
        vog_file_identify(m, out);
      }
    } else {
      vog_str_copy(m->disc_message, sizeof m->disc_message,
                   "Select a supported disc first, then select its matching SBI file.");
    }
    return;
  }
  m->disc_message[0] = 0;
  // A path longer than the record holds is chosen and told, never cut into
  // another name.
  const size_t path_length = path ? std::strlen(path) : 0;
  // f.path holds 4096 bytes, so a path of 4096 characters or more is not copied: f.path stays
  // empty yet selected is true, and the file name comes from the full path.
  const bool too_long = path_length >= sizeof f.path;
  vog_str_copy(f.path, sizeof f.path, too_long ? "" : path);
  f.selected = too_long || f.path[0] != 0;

  m->patched_rom_path[0] = 0;
  vog_str_copy(f.file_name, sizeof f.file_name, f.selected ? vog_path_file_name(too_long ? path : f.path) : "(none)");
  vog_str_copy(f.size_text, sizeof f.size_text, "--");
  f.crc_match = f.sha256_match = f.sha1_match = false;
  f.verdict = LAUNCHER_VERDICT_NONE;
  f.sha256_text[0] = f.sha1_text[0] = f.crc32_text[0] = 0;
  f.identified_as[0] = 0;
  f.message[0] = 0;

  bool opened = false;
  if (too_long) {
    f.verdict = LAUNCHER_VERDICT_UNREADABLE;
    vog_str_copy(f.message, sizeof f.message, vog_path_too_long_text(path_length).c_str());
    static_assert(sizeof f.path == 4096, "the record holds what the system takes");
  } else if (f.selected) {
    // Opened once and without blocking: a FIFO or device must not stall the
    // launcher, and a file larger than any game image is not read at all.
    char why[160] = "";
    CycFileStatus status = CYC_FILE_REFUSED;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    // For disc media the file is opened only to learn its size and is closed at once; bytes stays
    // empty, so no digest is computed.
    if (disc_media(m)) {
      // Only the size of a disc image is taken.
      const int fd = cyc_file_open_read(f.path, UINT64_MAX, &status, &size, why, sizeof why);
      if (fd >= 0) close(fd);
    } else {
      // At most kLauncherIdentifyMaxBytes (128 MiB) are read; a larger regular file comes back
      // REFUSED and gets its real size from stat and a size-based reason.
      status = cyc_file_read(f.path, kLauncherIdentifyMaxBytes, &bytes, why, sizeof why);
      size = bytes.size();
      struct stat st;
      if (status == CYC_FILE_REFUSED && stat(f.path, &st) == 0 && S_ISREG(st.st_mode) &&
          (uint64_t)st.st_size > kLauncherIdentifyMaxBytes) {
        size = (uint64_t)st.st_size;
        // Shifting by 20 turns the byte limit into MiB, so the reason reads "is larger than 128
        // MiB".
        std::snprintf(why, sizeof why, "is larger than %zu MiB", kLauncherIdentifyMaxBytes >> 20);
      }
    }
    // Anything but MISSING counts as opened, which later separates "This file is empty." from
    // "could not be opened".
    opened = status != CYC_FILE_MISSING;
    if (size > 0)
      snprintf(f.size_text, sizeof f.size_text, "%.2f MB (%llu Mbit)", (double)size / 1048576.0,
               (unsigned long long)(size >> 17));
    if (status == CYC_FILE_REFUSED) {
      // What the driver would say of it: "is a FIFO", "Permission denied"...
      f.verdict = LAUNCHER_VERDICT_UNREADABLE;
      snprintf(f.message, sizeof f.message, "This file could not be read: %s.", why[0] ? why : "unknown reason");
    } else if (status == CYC_FILE_OK && !bytes.empty()) {
      // Only a successful read with at least one byte is digested; an empty file keeps verdict
      // NONE.
      digest_body(m, bytes.data(), bytes.size());
    }
  }
  // A non-disc file that still has no verdict was empty or missing; disc media are exempt because
  // they are never digested.
  if (f.selected && !disc_media(m) && f.verdict == LAUNCHER_VERDICT_NONE) {
    f.verdict = LAUNCHER_VERDICT_UNREADABLE;
    vog_str_copy(f.message, sizeof f.message,
                 opened ? "This file is empty." : "This file could not be opened. It may have been moved or deleted.");
  }
  // Bookkeeping runs even with nothing selected, so disc_current and the disc number stay
  // consistent.
  disc_bookkeeping(m);
  if (disc_media(m)) disc_identify(m);
  // The MSU-1 offer needs a CRC32 match in particular; a SHA match alone does not make it.
  m->msu1_offer = m->host.msu1_supported && non_empty(m->host.msu1_patch_path) && f.selected && f.crc_match &&
                  !m->msu1_declined;
  if (m->host.uses_bios && m->host.bios_check) vog_bios_verify(m);
}

// NONE, e.g. a selected disc image that is never digested, reads "not recognized" when a file is
// selected and "No ... loaded" otherwise.
int vog_file_status_line(const LauncherModel* m, char* buffer, size_t size) {
  const char* n = vog_file_noun(m);
  switch (m->file.verdict) {
    case LAUNCHER_VERDICT_VERIFIED: return snprintf(buffer, size, "%s verified", n);
    case LAUNCHER_VERDICT_NOT_VERIFIED: return snprintf(buffer, size, "%s not verified", n);
    case LAUNCHER_VERDICT_WRONG: return snprintf(buffer, size, "Wrong %s", n);
    case LAUNCHER_VERDICT_NOT_RECOGNIZED: return snprintf(buffer, size, "%s not recognized", n);
    case LAUNCHER_VERDICT_ARCHIVE: return snprintf(buffer, size, "Archive, not a %s", n);
    case LAUNCHER_VERDICT_UNREADABLE: return snprintf(buffer, size, "%s unreadable", n);
    default:
      return m->file.selected ? snprintf(buffer, size, "%s not recognized", n) : snprintf(buffer, size, "No %s loaded", n);
  }
}

// Lists every supported known dump joined by " or ", each with its strongest digest given; with
// none, it names the host's first expected digest, and with nothing declared it stays empty.
void vog_file_required_text(const LauncherModel* m, char out[640]) {
  out[0] = 0;
  const LauncherDescriptor& h = m->host;
  bool any = false;
  for (int32_t i = 0; i < h.known_dump_count; ++i) {
    const LauncherKnownDump& k = h.known_dumps[i];
    if (!k.supported) continue;
    if (any) vog_required_appendf(out, " or ");
    any = true;
    vog_required_appendf(out, "%s", non_empty(k.name) ? k.name : "the supported ROM");
    if (non_empty(k.sha256))
      vog_required_appendf(out, " (SHA-256 %s)", k.sha256);
    else if (non_empty(k.sha1))
      vog_required_appendf(out, " (SHA-1 %s)", k.sha1);
    else if (non_empty(k.crc32))
      vog_required_appendf(out, " (CRC32 %s)", k.crc32);
  }
  if (any) return;
  if (h.expected_sha256_count > 0) {
    // 65 bytes hold the 64 hex digits of a 32-byte SHA-256 and the terminator.
    char hex[65];
    cyc_digest_hex(h.expected_sha256[0], 32, hex);
    vog_required_appendf(out, "the ROM it was built from (SHA-256 %s)", hex);
  } else if (h.expected_sha1_count > 0 && non_empty(h.expected_sha1[0])) {
    vog_required_appendf(out, "the ROM it was built from (SHA-1 %s)", h.expected_sha1[0]);
  } else if (h.has_expected_crc32) {
    vog_required_appendf(out, "the ROM it was built from (CRC32 %08X)", h.expected_crc32);
  }
}

// Builds the title and status line, the file, the digests when they were computed, the identified
// dump, the required text and the message; returns the text length.
size_t vog_file_report(const LauncherModel* m, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  const LauncherFileIdent& f = m->file;
  char status[64];
  vog_file_status_line(m, status, sizeof status);
  vog_str_appendf(buffer, size, "%s: %s\n", m->has_descriptor && m->host.title ? m->host.title : "", status);
  // A path too long to hold is named by its file name (the message says why).
  vog_str_appendf(buffer, size, "File: %s\n", !f.selected ? "(none)" : f.path[0] ? f.path : f.file_name);
  if (f.sha256_text[0]) {
    vog_str_appendf(buffer, size, "SHA-256: %s\n", f.sha256_text);
    vog_str_appendf(buffer, size, "SHA-1: %s\n", f.sha1_text);
    vog_str_appendf(buffer, size, "CRC32: %s\n", f.crc32_text);
  }
  if (f.identified_as[0]) vog_str_appendf(buffer, size, "Identified as: %s\n", f.identified_as);
  char required[640];
  vog_file_required_text(m, required);
  if (required[0]) vog_str_appendf(buffer, size, "Required: %s\n", required);
  if (f.message[0]) vog_str_appendf(buffer, size, "%s\n", f.message);
  return std::strlen(buffer);
}

const char* vog_file_path(const LauncherModel* m) { return m->file.path; }

const char* vog_file_noun(const LauncherModel* m) { return m->file_noun && *m->file_noun ? m->file_noun : "ROM"; }

const char* vog_file_launch_path(const LauncherModel* m) {
  if (!m) return "";
  // A patched ROM path, cleared by every identification, is launched instead of the chosen file
  // while it is set.
  return m->patched_rom_path[0] ? m->patched_rom_path : m->file.path;
}

// Identifies the file in a separate model holding a copy of the host descriptor with the callbacks
// that touch BIOS, SBI pairing, MSU-1 and disc reading switched off.
bool vog_file_acceptable(const LauncherDescriptor* host, const char* path) {
  if (!host || !path || !*path) return false;
  // A model of its own that knows only the host's identity: nothing of a
  // running launcher (BIOS, discs, patches) is read or changed.
  auto m = std::make_unique<LauncherModel>();
  m->has_descriptor = true;
  m->host = *host;
  m->host.uses_bios = 0;
  m->host.bios_check = nullptr;
  m->host.sbi_pair = nullptr;
  m->host.msu1_supported = 0;
  m->host.disc_identify = nullptr;
  vog_file_identify(m.get(), path);
  if (m->file.verdict == LAUNCHER_VERDICT_VERIFIED) return true;
  // NOT_VERIFIED passes only when the host expects no identity; otherwise only VERIFIED does.
  return m->file.verdict == LAUNCHER_VERDICT_NOT_VERIFIED && !vog_file_expects_identity(m.get());
}

bool vog_file_program_accepts(const LauncherModel* m) {
  if (!m) return false;
  const int32_t v = m->file.verdict;
  // Without a game_check every verdict is accepted; with one, only VERIFIED and NOT_VERIFIED are,
  // the two verdicts program_refuses leaves in place.
  return !m->host.game_check || v == LAUNCHER_VERDICT_VERIFIED || v == LAUNCHER_VERDICT_NOT_VERIFIED;
}

bool vog_file_is_verified(const LauncherModel* m) {
  return m && m->file.selected && m->file.verdict == LAUNCHER_VERDICT_VERIFIED;
}

bool vog_file_expects_identity(const LauncherModel* m) {
  // An identity is expected when the host declares any digest or lists at least one supported
  // known dump.
  return m && (vog_file_host_expects_digest(m) || vog_file_first_supported_dump(m));
}
