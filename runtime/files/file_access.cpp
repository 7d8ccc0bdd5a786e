// Guarded reading and atomic writing of user files, and the run's file set.
#include "runtime/files/file_access.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/files/exe_path.h"
#include "runtime/files/line_out.h"
#include "runtime/files/run_files.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

void set_reason(char* reason, size_t size, const char* text) {
  if (reason && size) std::snprintf(reason, size, "%s", text);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool process_alive(unsigned long pid) {
  if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The marker in the writer's temporary names: a user's own "NAME.tmp-1-0"
// is never taken for one of ours.
constexpr char kTempMarker[] = ".cyctmp-";

// The start of the writer's temporary names for name: the whole name, or as
// much of it as leaves the marker, a process id and an attempt number room
// within a file name's NAME_MAX bytes (a legal long name must stay writable).
std::string temp_stem(const std::string& name) {
  constexpr size_t kRoom = NAME_MAX - (sizeof kTempMarker - 1) - 10 - 1 - 2;
  return name.size() <= kRoom ? name : name.substr(0, kRoom);
}

// "STEM.cyctmp-PID-N" with N of 0..99: the writer's temporary names for a
// name of that stem.
bool stale_temp_of(const char* entry, const std::string& name, unsigned long* pid) {
  if (std::strncmp(entry, name.c_str(), name.size()) != 0) return false;
  const char* p = entry + name.size();
  if (std::strncmp(p, kTempMarker, sizeof kTempMarker - 1) != 0) return false;
  p += sizeof kTempMarker - 1;
  char* end = nullptr;
  if (*p < '0' || *p > '9') return false;
  *pid = std::strtoul(p, &end, 10);
  if (*end != '-' || end[1] < '0' || end[1] > '9') return false;
  const unsigned long attempt = std::strtoul(end + 1, &end, 10);
  return *end == 0 && attempt < 100;
}

struct FileSetEntry {
  CycFileSpot spot;
  std::string label;
  std::string path;     // as named: the file it names now is the input
  int64_t birth = 0;    // when spot's file was made (ns), 0 unknown
};

// When the file was made, in nanoseconds (0 where the system does not say):
// an inode number freed and given to a new file is told apart by it.
int64_t birth_at(int folder, const char* path, int flags) {
  struct statx sx {};
  if (statx(folder, path, flags, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return 0;
  return int64_t{sx.stx_btime.tv_sec} * 1'000'000'000 + sx.stx_btime.tv_nsec;
}

// The run's inputs; cleared at the start of every run in a process.
std::vector<FileSetEntry> g_inputs;

// The label of the input that is this file (by device and inode when it
// exists, else by its folder and name), or null.
// birth: when the file at spot was made, or 0.
const char* clash_with_inputs(const CycFileSpot& spot, int64_t birth) {
  for (const FileSetEntry& e : g_inputs) {
    // An input replaced by rename since (the settings or a save rewritten)
    // is the file its name holds now: the old inode was freed, and a new
    // output may be given its number. One whose name is gone keeps the
    // identity it had, unless the file there now was made after it.
    struct stat now;
    const bool named = stat(e.path.c_str(), &now) == 0;
    const dev_t dev = named ? now.st_dev : e.spot.dev;
    const ino_t ino = named ? now.st_ino : e.spot.ino;
    const bool reborn = !named && e.birth && birth && e.birth != birth;
    if (spot.exists && (named || e.spot.exists) && !reborn && dev == spot.dev && ino == spot.ino)
      return e.label.c_str();
    // An input made during the run (a save, its record) is known by its place.
    if (spot.placed && e.spot.placed && e.spot.folder_dev == spot.folder_dev &&
        e.spot.folder_ino == spot.folder_ino && e.spot.name == spot.name)
      return e.label.c_str();
  }
  return nullptr;
}

// The reader's checks on a file opened without waiting: a regular file of at
// most cap bytes, handed back blocking.
int checked_reader(int fd, uint64_t cap, CycFileStatus* status, uint64_t* size, char* reason, size_t reason_size) {
  CycFileStatus dummy;
  if (!status) status = &dummy;
  *status = CYC_FILE_REFUSED;
  if (size) *size = 0;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    set_reason(reason, reason_size, std::strerror(errno));
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    set_reason(reason, reason_size, cyc_file_type_refusal(st.st_mode));
    close(fd);
    return -1;
  }
  if (static_cast<uint64_t>(st.st_size) > cap) {
    if (reason && reason_size)
      std::snprintf(reason, reason_size, "larger than %llu bytes", static_cast<unsigned long long>(cap));
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = static_cast<uint64_t>(st.st_size);
  *status = CYC_FILE_OK;
  return fd;
}

// Reads an open file of size bytes to its end, never past the cap: a file
// may grow while it is read. Closes fd.
CycFileStatus read_whole(int fd, uint64_t size, uint64_t cap, std::vector<uint8_t>* out, char* reason,
                         size_t reason_size) {
  out->resize(static_cast<size_t>(size));
  size_t got = 0;
  bool failed = false;
  for (;;) {
    if (got == out->size()) {
      if (out->size() >= cap) {
        uint8_t probe;
        const ssize_t n = read(fd, &probe, 1);
        if (n > 0) {
          if (reason && reason_size)
            std::snprintf(reason, reason_size, "larger than %llu bytes", static_cast<unsigned long long>(cap));
          failed = true;
        } else if (n < 0) {
          if (errno == EINTR) continue;
          set_reason(reason, reason_size, std::strerror(errno));
          failed = true;
        }
        break;
      }
      out->resize(std::min<uint64_t>(cap, out->size() + 65536));
    }
    const ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      set_reason(reason, reason_size, std::strerror(errno));
      failed = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (failed) {
    out->clear();
    return CYC_FILE_REFUSED;
  }
  out->resize(got);
  return CYC_FILE_OK;
}

// One part of a path (no '/', not "", "." or ".."): all that the
// folder-relative functions open, so no step of theirs leaves their folder.
bool single_name(const char* name, char* reason, size_t reason_size) {
  if (name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
    return true;
  set_reason(reason, reason_size, "does not name a file in its folder");
  return false;
}

// Why opening name in folder failed with error: the kind of file when it is
// one that is refused (a link, a FIFO without a reader, a socket, a folder),
// else the error.
void open_refusal(int folder, const char* name, int error, char* reason, size_t reason_size) {
  struct stat st;
  if (error != ENOENT && fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    set_reason(reason, reason_size, cyc_file_type_refusal(st.st_mode));
  else
    set_reason(reason, reason_size, std::strerror(error));
}

int remove_stale_temps_at(int folder, const std::string& target_name) {
  const std::string name = temp_stem(target_name);
  std::vector<std::string> names;
  cyc_file_names_at(folder, &names);
  int removed = 0;
  for (const std::string& entry : names) {
    unsigned long pid = 0;
    if (!stale_temp_of(entry.c_str(), name, &pid) || process_alive(pid)) continue;
    struct stat st;
    // Only our own regular files; never follow a link planted under that name.
    if (fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        unlinkat(folder, entry.c_str(), 0) == 0)
      ++removed;
  }
  return removed;
}

// A folder named by a trusted path (a real target's folder), for the *_at writers.
int open_folder(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }


// The bytes in a new temporary beside name (the writer's own name for it,
// so that a killed write's leftover is known and removed), synced. mode:
// the permissions to give it, or -1 for what the umask leaves of 0666.
bool stage_at(int folder, const char* name, const void* bytes, size_t length, int mode, CycFileStaged* staged,
              char* reason, size_t reason_size) {
  staged->folder = folder;
  staged->temp.clear();
  remove_stale_temps_at(folder, name);
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp = temp_stem(name) + kTempMarker + std::to_string(getpid()) + "-" + std::to_string(attempt);
    // A new file gets the permissions the umask leaves, like any file the user makes.
    fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    set_reason(reason, reason_size, std::strerror(error));
    errno = error;
    return false;
  }
  if (mode >= 0) fchmod(fd, static_cast<mode_t>(mode));
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  int error = 0;
  while (done < length) {
    const ssize_t n = write(fd, p + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (error) {
    unlinkat(folder, temp.c_str(), 0);
    set_reason(reason, reason_size, std::strerror(error));
    errno = error;
    return false;
  }
  staged->temp = temp;
  return true;
}
}  // namespace

const char* cyc_file_type_refusal(unsigned mode) {
  if (S_ISLNK(mode)) return "is a symbolic link";
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a regular file";
}

uint64_t cyc_file_cap(CycFileKind kind) {
  switch (kind) {
    case CYC_FILE_IMAGE: return 129 * kMiB;  // twice the largest NES 2.0 ROM, plus headers
    case CYC_FILE_BIOS: return 1 * kMiB;     // the BIOS is 8 KiB; room to report a wrong file's size
    case CYC_FILE_SAVE: return 16 * kMiB;
    case CYC_FILE_STATE: return 64 * kMiB;
    case CYC_FILE_SCRIPT: return 64 * kMiB;
    case CYC_FILE_CONFIG: return 1 * kMiB;
    case CYC_FILE_BINDINGS: return 1 * kMiB;
    case CYC_FILE_PATCH: return 129 * kMiB;
  }
  return 0;
}

bool cyc_file_path_fits(const char* path, char* reason, size_t reason_size) {
  const std::string why = cyc_path_overlong("its path", path ? std::strlen(path) : 0);
  if (why.empty()) return true;
  set_reason(reason, reason_size, why.c_str());
  errno = ENAMETOOLONG;
  return false;
}

int cyc_file_open_read(const char* path, uint64_t cap, CycFileStatus* status, uint64_t* size, char* reason,
                       size_t reason_size) {
  if (size) *size = 0;
  if (!path || !*path) {
    if (status) *status = CYC_FILE_REFUSED;
    set_reason(reason, reason_size, "the path is empty");
    return -1;
  }
  if (!cyc_file_path_fits(path, reason, reason_size)) {
    if (status) *status = CYC_FILE_REFUSED;
    return -1;
  }
  // Non-blocking: opening a FIFO with no writer would otherwise wait for ever.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (status) *status = errno == ENOENT ? CYC_FILE_MISSING : CYC_FILE_REFUSED;
    set_reason(reason, reason_size, std::strerror(errno));
    return -1;
  }
  return checked_reader(fd, cap, status, size, reason, reason_size);
}

int cyc_file_open_read_at(int folder, const char* name, uint64_t cap, CycFileStatus* status, uint64_t* size,
                          char* reason, size_t reason_size) {
  if (size) *size = 0;
  if (status) *status = CYC_FILE_REFUSED;
  if (!single_name(name, reason, reason_size)) return -1;
  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (status && errno == ENOENT) *status = CYC_FILE_MISSING;
    open_refusal(folder, name, errno, reason, reason_size);
    return -1;
  }
  return checked_reader(fd, cap, status, size, reason, reason_size);
}
FILE* cyc_file_fopen_read(const char* path, uint64_t cap, CycFileStatus* status, char* reason, size_t reason_size) {
  const int fd = cyc_file_open_read(path, cap, status, nullptr, reason, reason_size);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    set_reason(reason, reason_size, std::strerror(errno));
    if (status) *status = CYC_FILE_REFUSED;
    close(fd);
  }
  return f;
}

CycFileStatus cyc_file_read(const char* path, uint64_t cap, std::vector<uint8_t>* out, char* reason,
                            size_t reason_size) {
  out->clear();
  CycFileStatus status;
  uint64_t size = 0;
  const int fd = cyc_file_open_read(path, cap, &status, &size, reason, reason_size);
  if (fd < 0) return status;
  return read_whole(fd, size, cap, out, reason, reason_size);
}

CycFileStatus cyc_file_read_at(int folder, const char* name, uint64_t cap, std::vector<uint8_t>* out, char* reason,
                               size_t reason_size) {
  out->clear();
  CycFileStatus status;
  uint64_t size = 0;
  const int fd = cyc_file_open_read_at(folder, name, cap, &status, &size, reason, reason_size);
  if (fd < 0) return status;
  return read_whole(fd, size, cap, out, reason, reason_size);
}

CycFileStatus cyc_file_read_text(const char* path, uint64_t cap, std::string* out, char* reason, size_t reason_size) {
  std::vector<uint8_t> bytes;
  const CycFileStatus status = cyc_file_read(path, cap, &bytes, reason, reason_size);
  out->assign(bytes.begin(), bytes.end());
  return status;
}

bool cyc_file_readable(const char* path, uint64_t cap) {
  const int fd = cyc_file_open_read(path, cap, nullptr, nullptr, nullptr, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool cyc_file_resolve_target(const char* path, std::string* out) {
  // As open() answers an empty path; a caller's message reads errno.
  if (!path || !*path) {
    errno = ENOENT;
    return false;
  }
  std::string p(path);
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = p;
      return true;
    }
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(p.c_str(), link.data(), link.size() - 1);
    if (n < 0) return false;
    const std::string to(link.data(), static_cast<size_t>(n));
    p = (to[0] == '/' || p.find('/') == std::string::npos) ? to : folder_of(p) + "/" + to;
  }
  errno = ELOOP;
  return false;
}

CycFileSpot cyc_file_spot(const char* path) {
  CycFileSpot spot;
  if (!path || !*path) return spot;
  struct stat st;
  if (stat(path, &st) == 0) {
    spot.exists = true;
    spot.dev = st.st_dev;
    spot.ino = st.st_ino;
    spot.mode = st.st_mode;
  }
  std::string real;
  if (!cyc_file_resolve_target(path, &real)) return spot;
  // A name the system resolves itself (/dev/stdout to "pipe:[...]") has no
  // folder; the file is still known by its inode.
  struct stat folder;
  if (stat(folder_of(real).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return spot;
  spot.placed = true;
  spot.folder_dev = folder.st_dev;
  spot.folder_ino = folder.st_ino;
  spot.name = name_of(real);
  return spot;
}

bool cyc_file_same_spot(const CycFileSpot& a, const CycFileSpot& b) {
  if (a.exists || b.exists) return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
  return a.placed && b.placed && a.folder_dev == b.folder_dev && a.folder_ino == b.folder_ino && a.name == b.name;
}

int cyc_file_remove_stale_temps(const char* target) {
  if (!target || !*target) return 0;
  const std::string t(target);
  const int folder = open_folder(folder_of(t));
  if (folder < 0) return 0;
  const int removed = remove_stale_temps_at(folder, name_of(t));
  close(folder);
  return removed;
}

bool cyc_file_replaceable(const char* target, char* reason, size_t reason_size) {
  if (!cyc_file_path_fits(target, reason, reason_size)) return false;
  std::string real;
  if (!cyc_file_resolve_target(target, &real)) {
    set_reason(reason, reason_size, std::strerror(errno));
    return false;
  }
  struct stat st;
  if (lstat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    set_reason(reason, reason_size, cyc_file_type_refusal(st.st_mode));
    return false;
  }
  // The temporary file is made in the folder and renamed there.
  const std::string folder = folder_of(real);
  if (cyc_file_folder_writable(folder.c_str(), reason, reason_size)) return true;
  // A link's own folder may well exist: the one that does not is its target's.
  char link[4096];
  const ssize_t n = errno == ENOENT && real != target ? readlink(target, link, sizeof link - 1) : -1;
  if (n > 0) {
    link[n] = 0;
    set_reason(reason, reason_size, (std::string("it links to ") + link + ", whose folder does not exist").c_str());
    errno = ENOENT;
  }
  return false;
}

bool cyc_file_folder_writable(const char* folder, char* reason, size_t reason_size) {
  if (!cyc_file_path_fits(folder, reason, reason_size)) return false;
  struct stat st;
  if (stat(folder, &st) != 0) {
    set_reason(reason, reason_size, errno == ENOENT ? "its folder does not exist" : std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    set_reason(reason, reason_size, "its folder is not a folder");
    return false;
  }
  if (access(folder, W_OK) != 0) {
    set_reason(reason, reason_size, std::strerror(errno));
    return false;
  }
  return true;
}

std::string cyc_file_folder_part(const std::string& path) { return folder_of(path); }
std::string cyc_file_name_part(const std::string& path) { return name_of(path); }

bool cyc_file_make_folders(const char* folder) {
  const std::string path(folder ? folder : "");
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // Each prefix that ends a part, then the whole path ("a//b/" makes a and a//b).
  for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

bool cyc_file_write_atomic(const char* target, const void* bytes, size_t length, char* reason, size_t reason_size) {
  if (!cyc_file_path_fits(target, reason, reason_size)) return false;
  std::string real;
  if (!cyc_file_resolve_target(target, &real)) {
    set_reason(reason, reason_size, std::strerror(errno));
    return false;
  }
  const int folder = open_folder(folder_of(real));
  if (folder < 0) {
    set_reason(reason, reason_size, std::strerror(errno));
    return false;
  }
  const bool written = cyc_file_write_atomic_at(folder, name_of(real).c_str(), bytes, length, reason, reason_size);
  close(folder);
  return written;
}

bool cyc_file_write_atomic_at(int folder, const char* name, const void* bytes, size_t length, char* reason,
                              size_t reason_size) {
  if (!single_name(name, reason, reason_size)) return false;
  struct stat st;
  const bool exists = fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    set_reason(reason, reason_size, cyc_file_type_refusal(st.st_mode));
    return false;
  }
  CycFileStaged staged;
  // A replaced file keeps its permissions (not set-id bits: the name may
  // have been another file's second name when it was looked at).
  if (!stage_at(folder, name, bytes, length, exists ? static_cast<int>(st.st_mode & 0777) : -1, &staged, reason,
                reason_size))
    return false;
  // Whatever the name has become since it was looked at, the rename replaces
  // the name itself: a link put there is replaced, never followed.
  return cyc_file_commit_at(&staged, name, true, reason, reason_size);
}

bool cyc_file_stage_at(int folder, const char* name, const void* bytes, size_t length, int mode,
                       CycFileStaged* staged, char* reason, size_t reason_size) {
  return single_name(name, reason, reason_size) &&
         stage_at(folder, name, bytes, length, mode, staged, reason, reason_size);
}

bool cyc_file_commit_at(CycFileStaged* staged, const char* name, bool replace, char* reason, size_t reason_size) {
  if (staged->temp.empty()) {
    set_reason(reason, reason_size, "nothing to write");
    errno = EINVAL;
    return false;
  }
  if (!single_name(name, reason, reason_size)) {
    cyc_file_discard_staged(staged);
    errno = EINVAL;
    return false;
  }
  const int folder = staged->folder;
  const char* temp = staged->temp.c_str();
  int error = 0;
  if (replace) {
    if (renameat(folder, temp, folder, name) != 0) error = errno;
  } else if (renameat2(folder, temp, folder, name, RENAME_NOREPLACE) != 0) {
    error = errno;
    // A file system without the no-replace rename: a second name, which
    // link() never puts over an existing one, then the first one removed;
    // one without hard links too: a rename once the name is seen free.
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
      error = linkat(folder, temp, folder, name, 0) == 0 ? 0 : errno;
      if (!error) {
        unlinkat(folder, temp, 0);
      } else if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
        struct stat st;
        if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) error = EEXIST;
        else error = errno != ENOENT ? errno : renameat(folder, temp, folder, name) == 0 ? 0 : errno;
      }
    }
  }
  if (error == EEXIST && !replace) {
    // The name is taken: the bytes stay staged for another one.
    set_reason(reason, reason_size, std::strerror(error));
    errno = error;
    return false;
  }
  if (error) {
    cyc_file_discard_staged(staged);
    set_reason(reason, reason_size, std::strerror(error));
    errno = error;
    return false;
  }
  staged->temp.clear();
  // Makes the rename itself durable.
  fsync(folder);
  return true;
}

void cyc_file_discard_staged(CycFileStaged* staged) {
  if (!staged->temp.empty()) unlinkat(staged->folder, staged->temp.c_str(), 0);
  staged->temp.clear();
}

bool cyc_file_write_new_at(int folder, const char* name, const void* bytes, size_t length, char* reason,
                           size_t reason_size) {
  CycFileStaged staged;
  if (!cyc_file_stage_at(folder, name, bytes, length, -1, &staged, reason, reason_size)) return false;
  if (cyc_file_commit_at(&staged, name, false, reason, reason_size)) return true;
  const int error = errno;
  cyc_file_discard_staged(&staged);
  errno = error;
  return false;
}

int cyc_file_open_folder_at(int folder, const char* relative, const char** leaf, char* reason, size_t reason_size,
                            const char** failed) {
  if (failed) *failed = relative;
  if (!relative || !*relative || relative[0] == '/') {
    set_reason(reason, reason_size, "is not a relative path");
    errno = EINVAL;
    return -1;
  }
  const char* last = std::strrchr(relative, '/');
  *leaf = last ? last + 1 : relative;
  int current = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (current < 0) {
    set_reason(reason, reason_size, std::strerror(errno));
    return -1;
  }
  for (const char* p = relative; last && p <= last;) {
    const char* end = std::strchr(p, '/');
    const std::string part(p, static_cast<size_t>(end - p));
    p = end + 1;
    if (part.empty() || part == ".") continue;
    int next = -1;
    int error = EINVAL;
    if (part == "..") {
      set_reason(reason, reason_size, "goes up out of its folder");
    } else {
      next = openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      error = errno;
      if (next < 0) open_refusal(current, part.c_str(), error, reason, reason_size);
    }
    close(current);
    if (next < 0) {
      if (failed) *failed = end;
      errno = error;
      return -1;
    }
    current = next;
  }
  return current;
}

bool cyc_file_names_at(int folder, std::vector<std::string>* names) {
  names->clear();
  const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return false;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return false;
  }
  // The copy shares its read position with the folder's descriptor.
  rewinddir(dir);
  while (const dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
  closedir(dir);
  return true;
}

int cyc_file_open_lock_at(int folder, const char* name, bool* made) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  // Made here, or there already: a lock another run removes meanwhile is made again.
  for (int tries = 0; tries < 100; ++tries) {
    int fd = openat(folder, name, kFlags | O_CREAT | O_EXCL, 0666);
    if (made) *made = fd >= 0;
    if (fd >= 0 || errno != EEXIST) return fd;
    fd = openat(folder, name, kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

bool cyc_file_still_named_at(int folder, const char* name, int fd) {
  struct stat named, opened;
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void cyc_file_release_shared_lock_at(int folder, const char* name, int held) {
  // Opened again by name while held still is the file (a name given to
  // another file meanwhile is not this run's to remove).
  int writable = cyc_file_still_named_at(folder, name, held)
                     ? openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                     : -1;
  if (writable >= 0 && !cyc_file_still_named_at(folder, name, writable)) {
    close(writable);
    writable = -1;
  }
  close(held);
  if (writable < 0) return;
  struct flock alone {};
  alone.l_type = F_WRLCK;
  alone.l_whence = SEEK_SET;
  // Others lock, then check the name is still their file's: one that locked
  // before this blocks the write lock, one after finds the name gone.
  if (fcntl(writable, F_OFD_SETLK, &alone) == 0 && cyc_file_still_named_at(folder, name, writable))
    unlinkat(folder, name, 0);
  close(writable);
}

bool write_file_atomic(const char* target, const void* bytes, size_t length) {
  return cyc_file_write_atomic(target, bytes, length, nullptr, 0);
}

void cyc_fileset_clear() {
  g_inputs.clear();
  cyc_run_files_route_lines();
}

void cyc_fileset_add_input(const char* path, const char* label) {
  if (!path || !*path) return;
  cyc_lines_name(path);
  FileSetEntry e{cyc_file_spot(path), label ? label : "", path, birth_at(AT_FDCWD, path, 0)};
  if (!e.spot.exists && !e.spot.placed) return;
  g_inputs.push_back(std::move(e));
  // No line of the run may land in an input from now on (2>> game.sav).
  cyc_run_files_route_lines();
}

int cyc_fileset_count() { return static_cast<int>(g_inputs.size()); }

const char* cyc_fileset_label(int index) { return g_inputs[static_cast<size_t>(index)].label.c_str(); }

const char* cyc_fileset_clash_fd(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return nullptr;
  CycFileSpot spot;
  spot.exists = true;
  spot.dev = st.st_dev;
  spot.ino = st.st_ino;
  return clash_with_inputs(spot, birth_at(fd, "", AT_EMPTY_PATH));
}

const char* cyc_fileset_clash(const char* path) {
  if (!path || !*path) return nullptr;
  return clash_with_inputs(cyc_file_spot(path), birth_at(AT_FDCWD, path, 0));
}

const char* cyc_fileset_clash_at(int folder, const char* name) {
  if (!name || !*name) return nullptr;
  CycFileSpot spot;
  struct stat st;
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    spot.exists = true;
    spot.dev = st.st_dev;
    spot.ino = st.st_ino;
  }
  if (fstat(folder, &st) == 0) {
    spot.placed = true;
    spot.folder_dev = st.st_dev;
    spot.folder_ino = st.st_ino;
    spot.name = name;
  }
  return clash_with_inputs(spot, birth_at(folder, name, AT_SYMLINK_NOFOLLOW));
}
