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
#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/kept_folders.h"
#include "runtime/files/utf8_cut.h"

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

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a path names, as the system finds it: an existing file by its device
// and inode (name empty), a file not made yet by its folder's and its name.
struct Place {
  dev_t dev;
  ino_t ino;
  std::string name;
};

bool look_at(const char* path, Place* place, std::string* why) {
  std::string real;
  struct stat st;
  char overlong[96];
  if (!cyc_file_path_fits(path, overlong, sizeof overlong)) {
    if (why) *why = std::string(path) + ": " + overlong;
    return false;
  }
  if (cyc_file_resolve_target(path, &real)) {
    if (stat(real.c_str(), &st) == 0) {
      *place = Place{st.st_dev, st.st_ino, ""};
      return true;
    }
    if (errno == ENOENT && stat(cyc_media_folder_of(real.c_str()).c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        *place = Place{st.st_dev, st.st_ino, name_of(real)};
        return true;
      }
      errno = ENOTDIR;
    }
  }
  if (why) *why = std::string(path) + ": " + std::strerror(errno);
  return false;
}

// The longest name beside a save: its owner record ("SAVE.owner") when it
// has one, else its lock file ("SAVE.lock").
const char* beside_suffix(bool recorded) { return recorded ? ".owner" : ".lock"; }

// stem + tail as a save's name, the stem cut (never inside a UTF-8 character)
// only where the name beside the save would not fit a file name: a name that
// fits is the one earlier runs used.
std::string fit_save_name(const std::string& stem, const std::string& tail, bool recorded) {
  const size_t room = NAME_MAX - std::strlen(beside_suffix(recorded));
  return cyc_utf8_name_part(stem, room > tail.size() ? room - tail.size() : 0) + tail;
}

}  // namespace

bool cyc_media_paths_differ(const char* a, const char* b, std::string* why) {
  if (why) why->clear();
  if (!a || !b) return false;
  Place pa, pb;
  if (!look_at(a, &pa, why) || !look_at(b, &pb, why)) return false;
  return pa.dev != pb.dev || pa.ino != pb.ino || pa.name != pb.name;
}

bool cyc_media_default_save_path(const char* image_path, const char* extension, bool recorded, std::string* out,
                                 std::string* why) {
  out->clear();
  // The folder config.ini goes to too: never a cut-off path's other folder.
  char exe_folder[4096];
  errno = 0;
  if (!cyc_exe_folder(exe_folder, sizeof exe_folder)) {
    *why = cyc_exe_folder_refusal(errno);
    return false;
  }
  const char* base = image_path;
  if (const char* s = std::strrchr(base, '/')) base = s + 1;
  if (const char* s = std::strrchr(base, '\\')) base = s + 1;
  const char* dot = std::strrchr(base, '.');
  const size_t base_len = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
  const std::string saves = std::string(exe_folder) + "/saves";
  const std::string name = fit_save_name(std::string(base, base_len), std::string(".") + extension, recorded);
  // Every check of the save goes by its path: one the system cannot take is
  // refused here, saying so, before anything is made. The path too long is
  // named whole: the program's folder is what makes it so.
  const std::string path = saves + "/" + name;
  *why = cyc_path_overlong(("the save's path (" + path + ")").c_str(), path.size());
  if (why->empty()) *why = cyc_media_save_beside_overlong(path, path, recorded);
  if (!why->empty()) return false;
  // The umask decides who else may write there, as for any folder the user makes.
  if (mkdir(saves.c_str(), 0777) != 0 && errno != EEXIST) {
    *why = "the saves folder beside the program cannot be made (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  // A file (or anything else) of that name holds no saves.
  struct stat st;
  if (stat(saves.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = saves + " is not a folder";
    return false;
  }
  *out = path;
  return true;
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

// The save's folder, kept open for the run from the first time it is looked
// at (a copy the caller closes), and the save's name in it; -1 with errno
// when the folder cannot be opened, or was deleted.
int open_save_folder(const char* save_path, std::string* name) {
  return cyc_kept_folder_for_reading(save_path, name);
}

bool exists_at(int folder, const std::string& name) {
  struct stat st;
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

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
  const CycFileStatus status = cyc_file_read_at(folder, record.c_str(), CYC_OWNER_RECORD_LIMIT, &bytes, reason, sizeof reason);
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

bool cyc_media_store_battery_owner(const char* save_path, const char* digest_hex, std::string* why) {
  const std::string text = std::string("# The cartridge whose save ") +
                           "this is: SHA-256 of its ROM after the header.\n" + kOwnerKey + digest_hex + "\n";
  // In the folder itself: a link put in the record's place is replaced, never followed.
  std::string reason;
  const bool written = cyc_media_write_save(cyc_media_owner_path(save_path).c_str(), text.data(), text.size(), &reason);
  if (!written && why) *why = reason;
  return written;
}

std::string cyc_media_fit_save_path(const char* save_path, const std::string& insert) {
  const std::string path(save_path);
  const size_t slash = path.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  const size_t stem = dot == std::string::npos || dot < base ? path.size() : dot;
  return path.substr(0, base) + fit_save_name(path.substr(base, stem - base), insert + path.substr(stem), true);
}

std::string cyc_media_distinct_save_path(const char* save_path, const char* digest_hex, const std::string& insert) {
  return cyc_media_fit_save_path(save_path, "-" + std::string(digest_hex).substr(0, 8) + insert);
}

CycSaveName cyc_media_choose_save_name(CycSaveOwner usual, CycSaveOwner own) {
  if (usual == CYC_SAVE_OURS) return CYC_NAME_USUAL;
  // Found by its owner, not by name order: the usual name freed later is not taken.
  if (own == CYC_SAVE_OURS || own == CYC_SAVE_UNOWNED) return CYC_NAME_OWN;
  if (usual == CYC_SAVE_FREE || usual == CYC_SAVE_UNOWNED) return CYC_NAME_USUAL;
  return own == CYC_SAVE_FREE ? CYC_NAME_OWN : CYC_NAME_NEITHER;
}

CycSaveFit cyc_media_check_save(const char* path, std::string* why) {
  const std::string name = name_of(path);
  struct stat st;
  if (name.empty() || name == "." || name == "..") {
    // "/", "." or "folder/..": never a file's name.
    if (stat(path, &st) != 0) {
      *why = std::strerror(errno);
      return CYC_SAVE_UNSEEN;
    }
    *why = cyc_file_type_refusal(st.st_mode);
    return CYC_SAVE_NOT_A_FILE;
  }
  std::string unused;
  const int folder = open_save_folder(path, &unused);
  if (folder < 0) {
    *why = "its folder " + cyc_media_folder_of(path) + ": " + std::strerror(errno);
    return CYC_SAVE_UNSEEN;
  }
  const bool found = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int error = errno;
  close(folder);
  if (!found && error != ENOENT) {
    *why = std::strerror(error);
    return CYC_SAVE_UNSEEN;
  }
  if (found && !S_ISREG(st.st_mode)) *why = cyc_file_type_refusal(st.st_mode);
  else if (found && st.st_nlink > 1) {
    // Its lock goes by this name: a run on another name would hold another
    // lock, and replacing the save would part the names without a word.
    *why = "is a file with more than one link (a hard link); a save has one name";
    return CYC_SAVE_LINKED;
  } else {
    return CYC_SAVE_FITS;
  }
  return CYC_SAVE_NOT_A_FILE;
}

std::string cyc_media_save_beside_overlong(const std::string& path, const std::string& shown, bool recorded) {
  const char* suffix = beside_suffix(recorded);
  const std::string what =
      std::string("the save's ") + (recorded ? "owner record (" : "lock file (") + shown + suffix + ")";
  return cyc_path_overlong(what.c_str(), path.size() + std::strlen(suffix));
}

std::string cyc_media_save_name_overflow(const char* path, bool recorded) {
  const std::string beside = std::string(path) + beside_suffix(recorded);
  return name_of(beside).size() > NAME_MAX ? beside : "";
}

namespace {

// The saves this process holds: each one's lock, the folder it is in,
// whether this run made the lock file and whether it wrote the save.
struct HeldSave {
  std::string path;
  int lock;
  dev_t dev;
  ino_t ino;
  bool made;
  bool used;
};
std::vector<HeldSave> g_held_saves;
// The shared locks of saves the run uses alongside others (the state slots):
// each one's lock, its folder (kept open until the release) and its name there.
struct SharedSave {
  int lock;
  int folder;
  std::string name;
};
std::vector<SharedSave> g_shared_locks;

// Opens the lock file name in folder (made when missing; made, when given,
// says whether this call made it); -1 with why (a lock that cannot be
// opened: open_text and the system's reason).
int open_lock(int folder, const std::string& lock_name, const std::string& lock_text, const std::string& open_text,
              bool* made, std::string* why) {
  // Never through a link, never waiting on a FIFO put in its place. Read
  // access is enough to lock it, so a lock file another user made serves.
  const int lock = cyc_file_open_lock_at(folder, lock_name.c_str(), made);
  struct stat st;
  if (lock >= 0 && fstat(lock, &st) == 0 && S_ISREG(st.st_mode)) return lock;
  const int error = errno;
  const bool placed = fstatat(folder, lock_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (lock >= 0 || (placed && !S_ISREG(st.st_mode))) *why = lock_text + " is not a regular file";
  else *why = open_text + std::strerror(error);
  if (lock >= 0) close(lock);
  return -1;
}

// Opens and takes the lock of name in folder; why says what failed. made
// says whether this run made the lock file.
CycSaveHold take_lock(int folder, const std::string& lock_name, const std::string& lock_text,
                      const std::string& open_text, int* out, bool* made, std::string* why) {
  // A run removes the lock it made and never used while it holds it: one
  // taken on a file no longer by that name is taken again on the new one.
  for (int tries = 0; tries < 100; ++tries) {
    const int lock = open_lock(folder, lock_name, lock_text, open_text, made, why);
    if (lock < 0) return CYC_SAVE_UNWRITABLE;
    // Held by the open file: released when the process ends, however it ends.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(lock);
      if (error == EWOULDBLOCK) return CYC_SAVE_BUSY;
      *why = lock_text + ": " + std::strerror(error);
      return CYC_SAVE_UNWRITABLE;
    }
    if (cyc_file_still_named_at(folder, lock_name.c_str(), lock)) {
      *out = lock;
      return CYC_SAVE_HELD;
    }
    close(lock);
  }
  return CYC_SAVE_BUSY;
}

// A lock file this run made for a save it never wrote goes with the run: a
// refused start leaves nothing beside the save. It is removed while held,
// and only while its name is still this lock's.
void remove_unused_lock(const HeldSave& held) {
  if (!held.made || held.used) return;
  std::string name;
  const int folder = open_save_folder(held.path.c_str(), &name);
  if (folder < 0) return;
  name += ".lock";
  if (cyc_file_still_named_at(folder, name.c_str(), held.lock)) unlinkat(folder, name.c_str(), 0);
  close(folder);
}

// A held save whose folder was made again during the session takes its lock
// again there before anything of it is written: another run may have
// started on that folder meanwhile. False (why says so) when it cannot.
bool lock_again(const char* path, int folder, std::string* why) {
  struct stat now;
  if (fstat(folder, &now) != 0) return true;
  const std::string where = cyc_media_folder_of(path);
  for (HeldSave& held : g_held_saves) {
    if (cyc_media_folder_of(held.path.c_str()) != where || (held.dev == now.st_dev && held.ino == now.st_ino)) continue;
    int lock = -1;
    bool made = false;
    std::string reason;
    const std::string lock_name = name_of(held.path) + ".lock";
    const std::string lock_text = "its lock file " + lock_name;
    switch (take_lock(folder, lock_name, lock_text, lock_text + ": ", &lock, &made, &reason)) {
      case CYC_SAVE_HELD:
        close(held.lock);
        held = HeldSave{held.path, lock, now.st_dev, now.st_ino, made, held.used};
        break;
      case CYC_SAVE_BUSY:
        *why = "its folder was made again during the session and another run uses " + held.path + " now";
        return false;
      case CYC_SAVE_UNWRITABLE:
        *why = "its folder was made again during the session: " + reason;
        return false;
    }
  }
  return true;
}

}  // namespace

CycSaveHold cyc_media_hold_save(const char* save_path, std::string* why) {
  const std::string folder_text = "its folder " + cyc_media_folder_of(save_path) + ": ";
  const std::string lock_text = "its lock file " + std::string(save_path) + ".lock";
  std::string name;
  const int folder = open_save_folder(save_path, &name);
  if (folder < 0) {
    *why = folder_text + std::strerror(errno);
    return CYC_SAVE_UNWRITABLE;
  }
  // Replacing the save needs a new file in its folder and a rename there.
  if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    *why = folder_text + std::strerror(errno);
    close(folder);
    return CYC_SAVE_UNWRITABLE;
  }
  int lock = -1;
  bool made = false;
  // A lock that cannot be opened for another reason than its kind is the folder's fault.
  const CycSaveHold held = take_lock(folder, name + ".lock", lock_text, folder_text, &lock, &made, why);
  struct stat st;
  fstat(folder, &st);
  close(folder);
  if (held != CYC_SAVE_HELD) return held;
  g_held_saves.push_back(HeldSave{save_path, lock, st.st_dev, st.st_ino, made, false});
  return CYC_SAVE_HELD;
}

bool cyc_media_share_save(const char* path, bool* others, std::string* why) {
  *others = false;
  CycKeptFolder kept;
  char reason[400] = "";
  if (!cyc_kept_folder(path, true, &kept, reason, sizeof reason)) {
    *why = reason;
    return false;
  }
  const std::string lock_text = "its lock file " + std::string(path) + ".lock";
  const std::string lock_name = kept.name + ".lock";
  // The last run to go removes the lock file (cyc_media_release_saves),
  // holding a write lock on it for that moment: a run starting then waits a
  // little for it, and opens again a file no longer named.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int lock = open_lock(kept.fd, lock_name, lock_text, lock_text + ": ", nullptr, why);
    if (lock < 0) return false;
    // A read lock of the open file (not of the process), which others' read
    // locks never block; asking for a write lock then finds any other run's.
    struct flock mine {}, asked{};
    mine.l_type = F_RDLCK;
    mine.l_whence = SEEK_SET;
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    bool locked = fcntl(lock, F_OFD_SETLK, &mine) == 0;
    for (int wait = 0; !locked && (errno == EAGAIN || errno == EACCES) && wait < 20; ++wait) {
      usleep(5000);
      locked = fcntl(lock, F_OFD_SETLK, &mine) == 0;
    }
    if (!locked || fcntl(lock, F_OFD_GETLK, &asked) != 0) {
      const int error = errno;
      // Only a write lock blocks a read lock: something else that uses the saves holds it.
      *others = !locked && (error == EAGAIN || error == EACCES);
      *why = lock_text + ": " + std::strerror(error);
      close(lock);
      return false;
    }
    if (!cyc_file_still_named_at(kept.fd, lock_name.c_str(), lock)) {
      close(lock);
      continue;
    }
    *others = asked.l_type != F_UNLCK;
    g_shared_locks.push_back(SharedSave{lock, kept.fd, lock_name});
    return true;
  }
  *why = lock_text + ": removed again each time it was opened";
  return false;
}

void cyc_media_release_saves() {
  for (const HeldSave& held : g_held_saves) {
    remove_unused_lock(held);
    close(held.lock);
  }
  g_held_saves.clear();
  // A shared lock file goes with the last run that uses it.
  for (const SharedSave& shared : g_shared_locks)
    cyc_file_release_shared_lock_at(shared.folder, shared.name.c_str(), shared.lock);
  g_shared_locks.clear();
  cyc_kept_folders_release();
}

bool cyc_media_write_save(const char* path, const void* bytes, size_t length, std::string* why) {
  // A save written (or its record), even in vain, keeps its lock file.
  for (HeldSave& held : g_held_saves)
    if (held.path == path || cyc_media_owner_path(held.path.c_str()) == path) held.used = true;
  CycKeptFolder kept;
  char reason[400] = "";
  bool written = cyc_kept_folder(path, false, &kept, reason, sizeof reason);
  // What became of the folder is said whether or not the file then reaches it.
  if (!kept.note.empty()) std::fprintf(stderr, "%s\n", kept.note.c_str());
  std::string locked;
  if (written && !lock_again(path, kept.fd, &locked)) {
    std::snprintf(reason, sizeof reason, "%s", locked.c_str());
    written = false;
  }
  written = written && cyc_file_write_atomic_at(kept.fd, kept.name.c_str(), bytes, length, reason, sizeof reason);
  if (!written && why) *why = reason;
  return written;
}

std::string cyc_media_unwritten(const char* path) {
  std::string name;
  const int folder = open_save_folder(path, &name);
  struct stat st;
  const bool there = folder >= 0 && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (folder >= 0) close(folder);
  return there ? "previous file retained" : "there is no previous file";
}

bool cyc_media_store_battery_save(const char* path, uint32_t region) {
  const size_t size = cyc_cart_battery_size(region);
  if (size == 0) return false;
  std::vector<uint8_t> bytes(size);
  if (!cyc_cart_battery_export(region, bytes.data(), size)) bytes.clear();
  return cyc_media_store_battery_bytes(path, bytes.data(), bytes.size());
}

bool cyc_media_store_battery_bytes(const char* path, const uint8_t* bytes, size_t size) {
  std::string why = "the cartridge's memory cannot be read";
  if (size == 0 || !cyc_media_write_save(path, bytes, size, &why)) {
    std::fprintf(stderr, "cannot write save %s: %s; %s\n", path, why.c_str(), cyc_media_unwritten(path).c_str());
    return false;
  }
  return true;
}
