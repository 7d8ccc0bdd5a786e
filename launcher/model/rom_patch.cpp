// The ROM patch applied at PLAY into the patched-ROM cache, and the host's
// MSU-1 patch offer.
#include "launcher/model/rom_patch.h"

#include "runtime/files/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/model/game_identify.h"
#include "runtime/files/file_digest.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/patch_formats.h"

namespace {

void message(LauncherModel* m, const char* text) { vog_str_copy(m->patch_message, sizeof m->patch_message, text); }

// Called whenever the patch choice changes, so no earlier prepared path or digest remains.
void forget_prepared(LauncherModel* m) {
  m->patched_rom_path[0] = 0;
  m->patched_rom_sha1[0] = 0;
  m->patch_message[0] = 0;
}

// The 20-byte SHA-1 becomes 40 hex characters plus the terminator, hence out[41].
void sha1_text(const uint8_t* data, size_t size, char out[41]) {
  uint8_t digest[20];
  cyc_digest_sha1(data, size, digest);
  cyc_digest_hex(digest, 20, out);
}

// The extension of a path's file name, dot included, or "".
const char* extension_of(const char* path) {
  const char* name = vog_path_file_name(path);
  // Only the file name is searched, so a dot in a folder name is ignored: "/a.b/rom" gives "".
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : "";
}

// Largest file the patch step reads: game images and patches are far smaller.
constexpr size_t kPatchReadMax = (size_t)256 << 20;

}  // namespace

void vog_patch_set_file(LauncherModel* m, const char* path) {
  if (!m->host.offers_rom_patch) return;
  vog_str_copy(m->settings.patch_path, sizeof m->settings.patch_path, path);
  // An empty path turns the patch off, and a non-empty one turns it on.
  m->settings.patch_enabled = m->settings.patch_path[0] ? 1 : 0;
  forget_prepared(m);
}

void vog_patch_clear(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  s.patch_enabled = 0;
  s.patch_path[0] = s.source_rom_path[0] = s.patched_rom_sha1[0] = s.patched_rom_crc32[0] = 0;
  forget_prepared(m);
}

void vog_patch_toggle(LauncherModel* m) {
  if (!m->host.offers_rom_patch) return;
  // Without a patch file the switch stays off and the user is told why.
  if (m->settings.patch_path[0]) {
    forget_prepared(m);
    m->settings.patch_enabled = !m->settings.patch_enabled;
  } else {
    m->settings.patch_enabled = 0;
    message(m, "Select a patch file first.");
  }
}

bool vog_patch_prepare_rom(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  // With no patch wanted, the plain file is recorded as the source and the patched digests are
  // cleared. Returning true lets PLAY go on unpatched.
  if (!m->host.offers_rom_patch || !s.patch_enabled) {
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
    vog_str_copy(s.source_rom_path, sizeof s.source_rom_path, m->file.path);
    s.patched_rom_sha1[0] = s.patched_rom_crc32[0] = 0;
    return true;
  }
  // Patching only starts from a verified source, whose SHA-1 also names the cache file.
  if (!vog_file_is_verified(m) || !m->file.sha1_text[0]) {
    message(m, "The source ROM must verify before applying a patch.");
    return false;
  }
  const char* cache_dir = m->host.patch_cache_dir;
  // This check also keeps cache_dir non-empty, so dir_len - 1 below is a valid index.
  if (!s.patch_path[0] || !cache_dir || !*cache_dir) {
    message(m, "Patch file or cache directory is unavailable.");
    return false;
  }
  uint8_t *rom = nullptr, *patch = nullptr, *image = nullptr;
  size_t rom_size = 0, patch_size = 0, image_size = 0;
  bool ok = false;
  char patch_sha1[41], image_sha1[41], cache[512];
  size_t dir_len = std::strlen(cache_dir);
  bool slash = cache_dir[dir_len - 1] == '/' || cache_dir[dir_len - 1] == '\\';
  const char* ext = extension_of(m->file.path);
  // n has no initial value here because the gotos below may not jump past an initialized
  // declaration.
  int n;
  // Every failure jumps to done, which frees all three buffers; free on a still-null pointer does
  // nothing.
  if (!vog_file_read_all(m->file.path, &rom, &rom_size, kPatchReadMax) ||
      !vog_file_read_all(s.patch_path, &patch, &patch_size, kPatchReadMax)) {
    message(m, "Could not read the source ROM or patch file.");
    goto done;
  }
  if (!vog_patch_apply(rom, rom_size, patch, patch_size, &image, &image_size)) {
    message(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    goto done;
  }
  sha1_text(patch, patch_size, patch_sha1);
  sha1_text(image, image_size, image_sha1);
  // Hex digests are compared without regard to case; an absent or empty expected digest skips the
  // check.
  if (m->host.expected_patched_sha1 && *m->host.expected_patched_sha1 &&
      !vog_str_equal_nocase(m->host.expected_patched_sha1, image_sha1)) {
    message(m, "This executable was built for a different patch release.");
    goto done;
  }
  snprintf(s.patched_rom_crc32, sizeof s.patched_rom_crc32, "%08x", cyc_digest_crc32(image, image_size));
  // The cache name joins the source and patch digests, so the same pair always reuses one file.
  // With cache_dir "/c" and source "game.sfc" it is "/c/<source sha1>-<patch sha1>.sfc". A missing
  // extension, or one over 12 characters, becomes ".rom".
  n = snprintf(cache, sizeof cache, "%s%s%s-%s%s", cache_dir, slash ? "" : "/", m->file.sha1_text, patch_sha1,
               (*ext && std::strlen(ext) <= 12) ? ext : ".rom");
  // snprintf returns the length it needed, so a value equal to or above the buffer size means the
  // path was cut short.
  if (n < 0 || (size_t)n >= sizeof cache) {
    message(m, "The patched-ROM cache path is too long.");
    goto done;
  }
  // The previous cache file stays until the new one replaces it.
  if (!write_file_atomic(cache, image, image_size)) {
    message(m, "Could not write the patched-ROM cache.");
    goto done;
  }
  vog_str_copy(m->patched_rom_path, sizeof m->patched_rom_path, cache);
  vog_str_copy(m->patched_rom_sha1, sizeof m->patched_rom_sha1, image_sha1);
  vog_str_copy(s.source_rom_path, sizeof s.source_rom_path, m->file.path);
  vog_str_copy(s.patched_rom_sha1, sizeof s.patched_rom_sha1, image_sha1);
  message(m, "Patch prepared and checksum-verified.");
  ok = true;
done:
  std::free(rom);
  std::free(patch);
  std::free(image);
  return ok;
}

void vog_patch_apply_msu1(LauncherModel* m) {
  const char* patch_path = m->host.msu1_patch_path;
  // Runs only while the offer is open, a file is chosen and the host names a patch.
  if (!m->msu1_offer || !m->file.selected || !patch_path || !*patch_path) return;
  uint8_t *rom = nullptr, *patch = nullptr, *image = nullptr;
  size_t rom_size = 0, patch_size = 0, image_size = 0;
  if (!vog_file_read_all(m->file.path, &rom, &rom_size, kPatchReadMax) ||
      !vog_file_read_all(patch_path, &patch, &patch_size, kPatchReadMax)) {
    std::free(rom);
    std::free(patch);
    return;
  }
  // The host's MSU-1 patch is always applied as IPS, without format detection.
  bool applied = vog_patch_apply_ips(rom, rom_size, patch, patch_size, &image, &image_size);
  std::free(rom);
  std::free(patch);
  if (!applied) {
    std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", patch_path);
    return;
  }
  const char* path = m->file.path;
  const char* name = vog_path_file_name(path);
  const char* dot = std::strrchr(name, '.');
  int dir_len = (int)(name - path);
  int stem_len = dot ? (int)(dot - name) : (int)std::strlen(name);
  char out[600];
  // The copy sits beside the source with .msu1 before the extension: "/g/game.sfc" becomes
  // "/g/game.msu1.sfc", and "/g/game" becomes "/g/game.msu1".
  snprintf(out, sizeof out, "%.*s%.*s.msu1%s", dir_len, path, stem_len, name, dot ? dot : "");
  // Replaced through a temporary file: a failed write leaves no half copy, and
  // a link in the copy's place is replaced, not written through.
  // The shared writer follows links (a user's linked file keeps its link), so
  // a link planted in this generated copy's place goes first.
  struct stat st;
  if (lstat(out, &st) == 0 && S_ISLNK(st.st_mode)) unlink(out);
  const bool written = vog_file_write_replace(out, image, image_size);
  std::free(image);
  if (!written) {
    std::fprintf(stderr, "launcher: cannot write %s\n", out);
    return;
  }
  std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", out);
  // The offer closes as declined so it is not made again, and then the written copy is identified.
  m->msu1_declined = true;
  m->msu1_offer = false;
  vog_file_identify(m, out);
}

void vog_patch_skip_msu1(LauncherModel* m) {
  // Skipping when no offer is open changes nothing.
  if (!m->msu1_offer) return;
  m->msu1_offer = false;
  m->msu1_declined = true;
}
