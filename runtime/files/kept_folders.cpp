// Folders kept open for the run's saves: written where the folder is now,
// made again when it was deleted.
#include "runtime/files/kept_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct KeptFolder {
  std::string path;     // the folder's path when it was first named
  int fd = -1;          // the folder itself
  int holder = -1;      // the folder that holds it (O_PATH), to make it again in
  std::string leaf;     // its name there
  dev_t dev = 0;        // which folder it is, to tell a move
  ino_t ino = 0;
  bool move_told = false;
};

std::mutex g_kept_mutex;
std::vector<KeptFolder> g_kept;

// The folder's path as the system finds it through the descriptor now.
std::string place_of(int fd, const std::string& fallback) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return fallback;
  std::string place(target, static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  if (place.size() > deleted.size() && place.compare(place.size() - deleted.size(), deleted.size(), deleted) == 0)
    place.resize(place.size() - deleted.size());
  return place;
}

bool gone(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || st.st_nlink == 0;
}

void set_kept_reason(char* reason, size_t size, const std::string& text) {
  if (reason && size) std::snprintf(reason, size, "%s", text.c_str());
}

// Opens the folder, the folder holding it and its name there; false with errno.
bool open_kept(const std::string& path, KeptFolder* k) {
  k->path = path;
  k->fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (k->fd < 0) return false;
  struct stat st;
  if (fstat(k->fd, &st) != 0) {
    const int error = errno;
    close(k->fd);
    errno = error;
    return false;
  }
  k->dev = st.st_dev;
  k->ino = st.st_ino;
  k->holder = openat(k->fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  k->leaf = cyc_file_name_part(place_of(k->fd, path));
  return true;
}

// A deleted folder found again: made again (create) in the folder that held
// it, or, when that one is gone too, at the path it was named by (its
// folders made as mkdir -p does); without create only found where it was
// made again meanwhile. The note says what happened.
bool revive(KeptFolder* k, bool create, std::string* note, char* reason, size_t reason_size) {
  const std::string where = place_of(k->fd, k->path);
  const std::string told = "the folder " + where + " was deleted during the session";
  bool made = false;
  int fd = -1;
  if (k->holder >= 0 && !gone(k->holder) && !k->leaf.empty() && k->leaf != "/") {
    made = create && mkdirat(k->holder, k->leaf.c_str(), 0777) == 0;
    fd = openat(k->holder, k->leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    struct stat st;
    const bool there = stat(k->path.c_str(), &st) == 0;
    made = create && !there && cyc_file_make_folders(k->path.c_str());
    fd = open(k->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    set_kept_reason(reason, reason_size, told + (create ? " and cannot be made again (" : " (") +
                                             std::strerror(errno) + ")");
    return false;
  }
  struct stat st;
  fstat(fd, &st);
  close(k->fd);
  if (k->holder >= 0) close(k->holder);
  k->fd = fd;
  k->holder = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  k->dev = st.st_dev;
  k->ino = st.st_ino;
  const std::string place = place_of(fd, where);
  if (note) *note = told + (made ? " and was made again (" + place + ")" : "; its files go to " + place);
  return true;
}

// The folder moved away from the path it was named by (the program's folder
// was moved or renamed): said once, with where its files go now.
void tell_move(KeptFolder* k, std::string* note) {
  if (k->move_told) return;
  struct stat st;
  if (stat(k->path.c_str(), &st) == 0 && st.st_dev == k->dev && st.st_ino == k->ino) return;
  k->move_told = true;
  const std::string place = place_of(k->fd, k->path);
  if (place != k->path) *note = "the folder " + k->path + " was moved during the session; its files go to " + place;
}

KeptFolder* find_kept(const std::string& folder) {
  for (KeptFolder& k : g_kept)
    if (k.path == folder) return &k;
  return nullptr;
}

}  // namespace

bool cyc_kept_folder(const char* path, bool make, CycKeptFolder* out, char* reason, size_t reason_size) {
  out->fd = -1;
  out->note.clear();
  const std::string file(path ? path : "");
  out->name = cyc_file_name_part(file);
  const std::string folder = cyc_file_folder_part(file);
  std::lock_guard<std::mutex> lock(g_kept_mutex);
  KeptFolder* k = find_kept(folder);
  if (!k) {
    KeptFolder opened;
    const bool made = !make || cyc_file_make_folders(folder.c_str());
    if (!made || !open_kept(folder, &opened)) {
      set_kept_reason(reason, reason_size, std::strerror(errno));
      return false;
    }
    g_kept.push_back(opened);
    k = &g_kept.back();
  } else if (gone(k->fd)) {
    if (!revive(k, true, &out->note, reason, reason_size)) return false;
  } else {
    tell_move(k, &out->note);
  }
  out->fd = k->fd;
  return true;
}

int cyc_kept_folder_for_reading(const char* path, std::string* name) {
  const std::string file(path ? path : "");
  *name = cyc_file_name_part(file);
  const std::string folder = cyc_file_folder_part(file);
  std::lock_guard<std::mutex> lock(g_kept_mutex);
  KeptFolder* k = find_kept(folder);
  if (!k) {
    KeptFolder opened;
    if (!open_kept(folder, &opened)) return -1;
    g_kept.push_back(opened);
    k = &g_kept.back();
  }
  if (gone(k->fd) && !revive(k, false, nullptr, nullptr, 0)) {
    errno = ENOENT;
    return -1;
  }
  return fcntl(k->fd, F_DUPFD_CLOEXEC, 0);
}

bool cyc_kept_write(const char* path, bool make, const void* bytes, size_t length, std::string* note, char* reason,
                    size_t reason_size) {
  CycKeptFolder kept;
  const bool found = cyc_kept_folder(path, make, &kept, reason, reason_size);
  if (note) *note = kept.note;
  return found && cyc_file_write_atomic_at(kept.fd, kept.name.c_str(), bytes, length, reason, reason_size);
}

CycFileStatus cyc_kept_read(const char* path, uint64_t cap, std::vector<uint8_t>* out, char* reason,
                            size_t reason_size) {
  out->clear();
  std::string name;
  const int folder = cyc_kept_folder_for_reading(path, &name);
  if (folder < 0) {
    const int error = errno;
    set_kept_reason(reason, reason_size, std::strerror(error));
    return error == ENOENT ? CYC_FILE_MISSING : CYC_FILE_REFUSED;
  }
  const CycFileStatus status = cyc_file_read_at(folder, name.c_str(), cap, out, reason, reason_size);
  close(folder);
  return status;
}

bool cyc_kept_link_target(const char* path, std::string* target) {
  std::string name;
  const int folder = cyc_kept_folder_for_reading(path, &name);
  if (folder < 0) return false;
  struct stat st;
  std::vector<char> link;
  ssize_t n = -1;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    link.resize(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    n = readlinkat(folder, name.c_str(), link.data(), link.size() - 1);
  }
  close(folder);
  if (n <= 0) return false;
  const std::string to(link.data(), static_cast<size_t>(n));
  // The rest of the chain as a path, from where the folder is now.
  const std::string first = to[0] == '/' ? to : cyc_kept_folder_place(path) + "/" + to;
  return cyc_file_resolve_target(first.c_str(), target);
}

std::string cyc_kept_folder_place(const char* path) {
  const std::string folder = cyc_file_folder_part(path ? path : "");
  std::lock_guard<std::mutex> lock(g_kept_mutex);
  const KeptFolder* k = find_kept(folder);
  return k ? place_of(k->fd, folder) : folder;
}

void cyc_kept_folders_release() {
  std::lock_guard<std::mutex> lock(g_kept_mutex);
  for (KeptFolder& k : g_kept) {
    close(k.fd);
    if (k.holder >= 0) close(k.holder);
  }
  g_kept.clear();
}
