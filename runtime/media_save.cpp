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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/machine.h"
#include "runtime/exe_path.h"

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
  // The folder config.ini goes to too: never a cut-off path's other folder.
  char exe_folder[4096];
  const std::string folder = cyc_exe_folder(exe_folder, sizeof exe_folder) ? exe_folder : ".";
  const char* base = image_path;
  if (const char* s = std::strrchr(base, '/')) base = s + 1;
  if (const char* s = std::strrchr(base, '\\')) base = s + 1;
  const char* dot = std::strrchr(base, '.');
  const int base_len = dot ? static_cast<int>(dot - base) : static_cast<int>(std::strlen(base));
  char saves[1000];
  if (std::snprintf(saves, sizeof saves, "%s/saves", folder.c_str()) >= static_cast<int>(sizeof saves)) return false;
  // The umask decides who else may write there, as for any folder the user makes.
  if (mkdir(saves, 0777) != 0 && errno != EEXIST) return false;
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
// A record is one line and a comment; anything much longer is not one.
constexpr uint64_t kOwnerCap = 4096;

bool hex_digest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The record's digest: exactly one "cartridge-sha256 = <64 lower-case hex>"
// line, the others blank or comments.
bool parse_owner(const std::string& text, std::string* digest) {
  bool found = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (found || line.compare(0, sizeof kOwnerKey - 1, kOwnerKey) != 0) return false;
    *digest = line.substr(sizeof kOwnerKey - 1);
    if (!hex_digest(*digest)) return false;
    found = true;
  }
  return found;
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The save's folder, open, and the save's name in it; -1 when the folder cannot be opened.
int open_save_folder(const char* save_path, std::string* name) {
  *name = name_of(save_path);
  return open(cyc_media_folder_of(save_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool exists_at(int folder, const std::string& name) {
  struct stat st;
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Lock files of the saves this process holds.
std::vector<int> g_save_locks;

}  // namespace

std::string cyc_media_folder_of(const char* path) {
  const std::string p(path ? path : "");
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string cyc_media_owner_path(const char* save_path) { return std::string(save_path ? save_path : "") + ".owner"; }

CycSaveOwner cyc_media_battery_owner(const char* save_path, const char* digest_hex, std::string* why) {
  std::string name;
  const int folder = open_save_folder(save_path, &name);
  if (folder < 0) return CYC_SAVE_FREE;  // nothing can be there
  const std::string record = name + ".owner";
  std::vector<uint8_t> bytes;
  char reason[128] = "";
  const CycFileStatus status = cyc_file_read_at(folder, record.c_str(), kOwnerCap, &bytes, reason, sizeof reason);
  const bool save = exists_at(folder, name);
  close(folder);
  if (status == CYC_FILE_MISSING) return save ? CYC_SAVE_UNOWNED : CYC_SAVE_FREE;
  std::string digest;
  if (status == CYC_FILE_OK && parse_owner(std::string(bytes.begin(), bytes.end()), &digest)) {
    // A record left without its save names nobody's save.
    if (!save) return CYC_SAVE_FREE;
    return digest == digest_hex ? CYC_SAVE_OURS : CYC_SAVE_OTHERS;
  }
  if (why) {
    if (status != CYC_FILE_OK) *why = reason;
    else if (bytes.empty()) *why = "is empty";
    else *why = "does not name a cartridge";
  }
  return CYC_SAVE_DAMAGED;
}

bool cyc_media_store_battery_owner(const char* save_path, const char* digest_hex) {
  std::string name;
  const int folder = open_save_folder(save_path, &name);
  if (folder < 0) return false;
  const std::string text = std::string("# The cartridge whose battery save ") +
                           "this is: SHA-256 of its ROM after the header.\n" + kOwnerKey + digest_hex + "\n";
  // In the folder itself: a link put in the record's place is replaced, never followed.
  const bool written = cyc_file_write_atomic_at(folder, (name + ".owner").c_str(), text.data(), text.size(), nullptr, 0);
  close(folder);
  return written;
}

std::string cyc_media_distinct_save_path(const char* save_path, const char* digest_hex) {
  const std::string path(save_path);
  const size_t slash = path.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  const size_t stem = dot == std::string::npos || dot < base ? path.size() : dot;
  return path.substr(0, stem) + "-" + std::string(digest_hex).substr(0, 8) + path.substr(stem);
}

CycSaveHold cyc_media_hold_save(const char* save_path, std::string* why) {
  const std::string folder_text = "its folder " + cyc_media_folder_of(save_path) + ": ";
  const std::string lock_text = "its lock file " + std::string(save_path) + ".lock";
  std::string name;
  const int folder = open_save_folder(save_path, &name);
  if (folder < 0) {
    *why = folder_text + std::strerror(errno);
    return CYC_SAVE_UNWRITABLE;
  }
  const std::string lock_name = name + ".lock";
  // Never through a link, never waiting on a FIFO put in its place. Read
  // access is enough to lock it, so a lock file another user made serves.
  const int lock = cyc_file_open_lock_at(folder, lock_name.c_str());
  const int open_error = errno;
  // Replacing the save needs a new file in its folder and a rename there.
  const bool writable = faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
  const int access_error = errno;
  struct stat st;
  const bool placed = fstatat(folder, lock_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(folder);
  if (!writable || lock < 0) {
    if (lock >= 0) close(lock);
    if (writable && placed && !S_ISREG(st.st_mode)) *why = lock_text + " is not a regular file";
    else *why = folder_text + std::strerror(writable ? open_error : access_error);
    return CYC_SAVE_UNWRITABLE;
  }
  if (fstat(lock, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(lock);
    *why = lock_text + " is not a regular file";
    return CYC_SAVE_UNWRITABLE;
  }
  // Held by the open file: released when the process ends, however it ends.
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(lock);
    if (error == EWOULDBLOCK) return CYC_SAVE_BUSY;
    *why = lock_text + ": " + std::strerror(error);
    return CYC_SAVE_UNWRITABLE;
  }
  g_save_locks.push_back(lock);
  return CYC_SAVE_HELD;
}

void cyc_media_release_saves() {
  for (int fd : g_save_locks) close(fd);
  g_save_locks.clear();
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
