// Battery saves (written with the atomic writer, so a crash or a full disk
// leaves the old save whole), whole-file reads and save paths.
#include "runtime/media_save.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/machine.h"

uint8_t* cyc_media_read_file(const char* path, size_t* length, bool* missing) {
  return cyc_media_read_file_kind(path, CYC_FILE_IMAGE, length, missing, nullptr, 0);
}

uint8_t* cyc_media_read_file_kind(const char* path, CycFileKind kind, size_t* length, bool* missing, char* reason,
                                  size_t reason_size) {
  if (missing) *missing = false;
  if (length) *length = 0;
  std::vector<uint8_t> bytes;
  const CycFileStatus status = cyc_file_read(path, cyc_file_cap(kind), &bytes, reason, reason_size);
  if (status != CYC_FILE_OK) {
    if (missing && status == CYC_FILE_MISSING) *missing = true;
    return nullptr;
  }
  if (length) *length = bytes.size();
  auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (buffer && !bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return buffer;
}

namespace {

// Canonical path of a file, or of its folder joined with the final name when
// the file does not exist yet.
bool canonical(const char* path, std::string* out) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved)) {
    *out = resolved;
    return true;
  }
  if (errno != ENOENT) return false;
  std::string p(path);
  const size_t slash = p.rfind('/');
  std::string folder, name;
  if (slash == std::string::npos) {
    folder = ".";
    name = p;
  } else {
    folder = slash == 0 ? "/" : p.substr(0, slash);
    name = p.substr(slash + 1);
  }
  if (!realpath(folder.c_str(), resolved)) return false;
  *out = std::string(resolved) + "/" + name;
  return true;
}

}  // namespace

bool cyc_media_paths_differ(const char* a, const char* b) {
  if (!a || !b) return false;
  std::string ca, cb;
  if (!canonical(a, &ca) || !canonical(b, &cb)) return false;
  return ca != cb;
}

bool cyc_media_same_file(const char* a, const char* b) {
  if (!a || !b) return false;
  struct stat sa, sb;
  if (stat(a, &sa) == 0 && stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::string ca, cb;
  return canonical(a, &ca) && canonical(b, &cb) && ca == cb;
}

bool cyc_media_default_save_path(const char* image_path, const char* extension, char out[1024]) {
  char exe[900];
  const ssize_t n = readlink("/proc/self/exe", exe, 899);
  std::string folder = ".";
  if (n > 0) {
    exe[n] = 0;
    std::string e(exe);
    const size_t cut = e.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string(".") : e.substr(0, cut);
  }
  const char* base = image_path;
  if (const char* s = std::strrchr(base, '/')) base = s + 1;
  if (const char* s = std::strrchr(base, '\\')) base = s + 1;
  const char* dot = std::strrchr(base, '.');
  const int base_len = dot ? static_cast<int>(dot - base) : static_cast<int>(std::strlen(base));
  char saves[1000];
  if (std::snprintf(saves, sizeof saves, "%s/saves", folder.c_str()) >= static_cast<int>(sizeof saves)) return false;
  if (mkdir(saves, 0755) != 0 && errno != EEXIST) return false;
  const int w = std::snprintf(out, 1024, "%s/%.*s.%s", saves, base_len, base, extension);
  return w >= 0 && w < 1024;
}

bool cyc_media_load_battery_save(const char* path, uint32_t region) {
  const size_t size = cyc_cart_battery_size(region);
  if (size == 0) {
    std::fprintf(stderr, "save region %u has no nonvolatile storage\n", region);
    return false;
  }
  // One byte more than the region: a longer file is refused as the wrong size.
  std::vector<uint8_t> bytes;
  char reason[128] = "";
  const CycFileStatus status = cyc_file_read(path, size + 1, &bytes, reason, sizeof reason);
  if (status == CYC_FILE_MISSING) return true;  // fresh memory; the first store creates it
  const bool too_long = status == CYC_FILE_REFUSED && std::strncmp(reason, "larger than", 11) == 0;
  if (status != CYC_FILE_OK && !too_long) {
    std::fprintf(stderr, "cannot read save %s: %s\n", path, reason);
    return false;
  }
  const bool ok = status == CYC_FILE_OK && bytes.size() == size;
  if (!ok || !cyc_cart_battery_import(region, bytes.data(), size)) {
    std::fprintf(stderr, "invalid save %s: expected exactly %zu bytes\n", path, size);
    return false;
  }
  return true;
}

namespace {

constexpr char kOwnerKey[] = "cartridge-sha256 = ";

bool hex_digest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

bool cyc_media_owner_path(const char* save_path, char* out, size_t size) {
  const int n = std::snprintf(out, size, "%s.owner", save_path ? save_path : "");
  return save_path && n > 0 && static_cast<size_t>(n) < size;
}

CycSaveOwner cyc_media_battery_owner(const char* save_path, const char* digest_hex) {
  struct stat st;
  if (stat(save_path, &st) != 0 && errno == ENOENT) return CYC_SAVE_FREE;
  char owner[1100];
  std::string text;
  if (!cyc_media_owner_path(save_path, owner, sizeof owner) ||
      cyc_file_read_text(owner, cyc_file_cap(CYC_FILE_CONFIG), &text, nullptr, 0) != CYC_FILE_OK)
    return CYC_SAVE_UNOWNED;
  // A record that cannot be read is as good as none: the save stays usable.
  const size_t at = text.find(kOwnerKey);
  if (at == std::string::npos) return CYC_SAVE_UNOWNED;
  const std::string recorded = text.substr(at + sizeof kOwnerKey - 1, 64);
  if (!hex_digest(recorded)) return CYC_SAVE_UNOWNED;
  return recorded == digest_hex ? CYC_SAVE_OURS : CYC_SAVE_OTHERS;
}

bool cyc_media_store_battery_owner(const char* save_path, const char* digest_hex) {
  char owner[1100];
  if (!cyc_media_owner_path(save_path, owner, sizeof owner)) return false;
  const std::string text = std::string("# The cartridge whose battery save ") +
                           "this is: SHA-256 of its ROM after the header.\n" + kOwnerKey + digest_hex + "\n";
  return write_file_atomic(owner, text.data(), text.size());
}

bool cyc_media_distinct_save_path(const char* save_path, const char* digest_hex, char out[1024]) {
  const std::string path(save_path);
  const size_t slash = path.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  const size_t stem = dot == std::string::npos || dot < base ? path.size() : dot;
  const int n = std::snprintf(out, 1024, "%s-%.8s%s", path.substr(0, stem).c_str(), digest_hex, path.c_str() + stem);
  return n > 0 && n < 1024;
}

bool cyc_media_store_battery_save(const char* path, uint32_t region) {
  const size_t size = cyc_cart_battery_size(region);
  if (size == 0) return false;
  std::vector<uint8_t> bytes(size);
  if (!cyc_cart_battery_export(region, bytes.data(), size) || !write_file_atomic(path, bytes.data(), size)) {
    std::fprintf(stderr, "cannot write save %s; previous file retained\n", path);
    return false;
  }
  return true;
}
