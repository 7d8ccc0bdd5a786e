// Outputs written from their start: regular files, FIFOs and character devices,
// opened without ever waiting for a reader.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/files/file_access.h"
#include "runtime/files/line_out.h"
#include "runtime/files/run_files.h"

namespace {

void set_reason(char* reason, size_t size, const char* text) {
  if (reason && size) std::snprintf(reason, size, "%s", text);
}

// A writer the run's table does not know is refused once the table is checked.
bool admitted(const char* path, char* reason, size_t size) {
  if (cyc_run_files_admit(path)) return true;
  set_reason(reason, size, "is not one of this run's outputs");
  return false;
}

void input_reason(char* reason, size_t size, const char* label) {
  if (reason && size) std::snprintf(reason, size, "is an input of this run (the %s)", label);
}

// The kind of output an existing file of this mode is, or the refusal.
CycOutputKind kind_of(mode_t mode, char* reason, size_t reason_size) {
  if (S_ISREG(mode)) return CYC_OUTPUT_FILE;
  if (S_ISFIFO(mode) || S_ISCHR(mode)) return CYC_OUTPUT_STREAM;
  // A block device is a disk: a picture written over it would destroy it.
  set_reason(reason, reason_size,
             S_ISDIR(mode)    ? "is a directory"
             : S_ISSOCK(mode) ? "is a socket"
             : S_ISBLK(mode)  ? "is a block device"
                              : "is not a regular file");
  return CYC_OUTPUT_REFUSED;
}

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

// Writes to an output (a stream's own description does not wait: O_NONBLOCK)
// as far as it takes it: a stream's reader sets the pace, for as long as it
// takes, until the run is asked to stop; then a reader that takes nothing
// for a second is given up (ECANCELED), and the run ends with its saves.
// *given_up (when given) says so to later writes, which then fail at once.
ssize_t write_waiting(int fd, const char* p, size_t length, bool* given_up) {
  if (given_up && *given_up) {
    errno = ECANCELED;
    return -1;
  }
  size_t done = 0;
  int64_t progress = now_ms();
  while (done < length) {
    const ssize_t n = write(fd, p + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      progress = now_ms();
    } else if (n < 0 && errno == EAGAIN) {
      if (cyc_run_files_stopping() && now_ms() - progress >= kCycLinesPatienceMs) {
        if (given_up) *given_up = true;
        errno = ECANCELED;
        break;
      }
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, 100);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0) errno = ENOSPC;
      break;
    }
  }
  return done > 0 ? static_cast<ssize_t>(done) : -1;
}

bool write_all(int fd, const void* bytes, size_t length, char* reason, size_t reason_size) {
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t n = write_waiting(fd, p, length, nullptr);
    if (n <= 0) {
      const int error = errno;
      set_reason(reason, reason_size, cyc_run_files_failure_text(error));
      errno = error;
      return false;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// An output's FILE: its writes wait as write_waiting does, and the first
// that fails keeps its errno for the close, which then fails with it (a
// stream's flag alone would say only that some write failed, never that the
// disk was full).
struct OutputCookie {
  int fd;
  bool given_up;
  int error;  // the first failed write's errno, or 0
};

ssize_t cookie_write(void* cookie, const char* text, size_t length) {
  OutputCookie* c = static_cast<OutputCookie*>(cookie);
  const ssize_t n = write_waiting(c->fd, text, length, &c->given_up);
  if (n < 0 && c->error == 0) c->error = errno ? errno : EIO;
  return n;
}

// A regular file's only (a WAV file's header is written again at its end).
int cookie_seek(void* cookie, off64_t* position, int whence) {
  const off64_t at = lseek64(static_cast<OutputCookie*>(cookie)->fd, *position, whence);
  if (at < 0) return -1;
  *position = at;
  return 0;
}

int cookie_close(void* cookie) {
  OutputCookie* c = static_cast<OutputCookie*>(cookie);
  const int closed = close(c->fd);
  const int error = c->error;
  delete c;
  if (error == 0) return closed;
  errno = error;
  return -1;
}

// Removes the empty file this run's open of path made (the target, when path
// is a link), while the name is still that file.
void remove_made(const char* path, int fd) {
  std::string real;
  struct stat named, opened;
  if (cyc_file_resolve_target(path, &real) && stat(real.c_str(), &named) == 0 && fstat(fd, &opened) == 0 &&
      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && opened.st_size == 0)
    unlink(real.c_str());
}

}  // namespace

CycOutputKind cyc_file_output_kind(const char* path, char* reason, size_t reason_size) {
  if (!path || !*path) {
    set_reason(reason, reason_size, "the path is empty");
    return CYC_OUTPUT_REFUSED;
  }
  if (!cyc_file_path_fits(path, reason, reason_size)) return CYC_OUTPUT_REFUSED;
  if (const char* input = cyc_fileset_clash(path)) {
    input_reason(reason, reason_size, input);
    return CYC_OUTPUT_REFUSED;
  }
  // The name as the system opens it: /dev/stdout is the pipe or file it
  // stands for, not a name in /proc.
  struct stat st;
  if (stat(path, &st) == 0) {
    const CycOutputKind kind = kind_of(st.st_mode, reason, reason_size);
    if (kind == CYC_OUTPUT_FILE && access(path, W_OK) != 0) {
      set_reason(reason, reason_size, std::strerror(errno));
      return CYC_OUTPUT_REFUSED;
    }
    return kind;
  }
  if (errno != ENOENT) {
    set_reason(reason, reason_size, std::strerror(errno));
    return CYC_OUTPUT_REFUSED;
  }
  // A new file (or the missing target of a link) needs a folder it may be made in.
  return cyc_file_replaceable(path, reason, reason_size) ? CYC_OUTPUT_FILE : CYC_OUTPUT_REFUSED;
}

int cyc_file_open_output(const char* path, char* reason, size_t reason_size) {
  if (!path || !*path) {
    set_reason(reason, reason_size, "the path is empty");
    return -1;
  }
  if (!cyc_file_path_fits(path, reason, reason_size)) return -1;
  if (!admitted(path, reason, reason_size)) return -1;
  if (const char* input = cyc_fileset_clash(path)) {
    input_reason(reason, reason_size, input);
    return -1;
  }
  // A stream the run's check opened at start: its reader was there then.
  if (const int held = cyc_run_files_held(path); held >= 0) {
    const int fd = fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) set_reason(reason, reason_size, std::strerror(errno));
    return fd;
  }
  // Non-blocking: a FIFO without a reader fails at once (ENXIO) instead of
  // waiting. No truncation yet: what the file is gets checked first. Whether
  // this open made the file is known, so that a refused one is not left.
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = open(path, kFlags);
  const bool made = fd < 0 && errno == ENOENT && (fd = open(path, kFlags | O_CREAT, 0666)) >= 0;
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    if (error == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
      set_reason(reason, reason_size, "no process is reading this FIFO");
    else if (error == ENXIO && stat(path, &st) == 0 && S_ISSOCK(st.st_mode))
      set_reason(reason, reason_size, "is a socket");
    else if (error == EISDIR)
      set_reason(reason, reason_size, "is a directory");
    else if (error == ENOENT)  // with O_CREAT: a folder on the way is missing
      set_reason(reason, reason_size, "its folder does not exist");
    else
      set_reason(reason, reason_size, std::strerror(error));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    set_reason(reason, reason_size, std::strerror(errno));
    close(fd);
    return -1;
  }
  const CycOutputKind kind = kind_of(st.st_mode, reason, reason_size);
  bool refused = kind == CYC_OUTPUT_REFUSED;
  if (kind == CYC_OUTPUT_FILE) {
    // The name may have been switched to an input (a link) since it was checked.
    if (const char* input = cyc_fileset_clash_fd(fd)) {
      input_reason(reason, reason_size, input);
      refused = true;
    } else if (ftruncate(fd, 0) != 0) {
      set_reason(reason, reason_size, std::strerror(errno));
      refused = true;
    }
  }
  if (refused) {
    if (made) remove_made(path, fd);
    close(fd);
    return -1;
  }
  // A stream's own description stays O_NONBLOCK: its writers wait in poll
  // (write_waiting), where a stop of the run can end the wait.
  return fd;
}

FILE* cyc_file_fopen_output(const char* path, char* reason, size_t reason_size) {
  const int fd = cyc_file_open_output(path, reason, reason_size);
  if (fd < 0) {
    cyc_run_files_failed(path, EIO);
    return nullptr;
  }
  struct stat st;
  const bool stream = fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
  OutputCookie* c = new OutputCookie{fd, false, 0};
  FILE* f = fopencookie(c, "wb", cookie_io_functions_t{nullptr, cookie_write, stream ? nullptr : cookie_seek,
                                                       cookie_close});
  if (!f) delete c;
  if (!f) {
    set_reason(reason, reason_size, std::strerror(errno));
    close(fd);
    return nullptr;
  }
  cyc_run_files_track(path, f, fd, stream);
  return f;
}

bool cyc_file_close_output(FILE* f, char* reason, size_t reason_size) {
  return cyc_run_files_close(f, reason, reason_size);
}

namespace {

// A whole output; errno tells why it failed. replace: a regular file is
// replaced atomically instead of emptied and written.
bool write_whole_output(const char* path, const void* bytes, size_t length, bool replace, char* reason,
                        size_t reason_size) {
  errno = EIO;
  if (!admitted(path, reason, reason_size)) return false;
  const CycOutputKind kind = cyc_file_output_kind(path, reason, reason_size);
  if (kind == CYC_OUTPUT_REFUSED) return false;
  if (kind == CYC_OUTPUT_FILE && replace) return cyc_file_write_atomic(path, bytes, length, reason, reason_size);
  const int fd = cyc_file_open_output(path, reason, reason_size);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes, length, reason, reason_size);
  const int error = errno;
  if (close(fd) != 0 && ok) {
    set_reason(reason, reason_size, std::strerror(errno));
    ok = false;
  } else {
    errno = error;
  }
  return ok;
}

}  // namespace

bool cyc_file_write_output(const char* path, const void* bytes, size_t length, char* reason, size_t reason_size) {
  if (write_whole_output(path, bytes, length, false, reason, reason_size)) return true;
  // The run's table remembers it: the run cannot end with 0.
  cyc_run_files_failed(path, errno);
  return false;
}

bool cyc_file_replace_output(const char* path, const void* bytes, size_t length, char* reason, size_t reason_size) {
  if (write_whole_output(path, bytes, length, true, reason, reason_size)) return true;
  cyc_run_files_failed(path, errno);
  return false;
}

int cyc_file_open_new(const char* path, unsigned mode, char* reason, size_t reason_size) {
  if (!cyc_file_path_fits(path, reason, reason_size)) return -1;
  const int fd = path && *path ? open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                      static_cast<mode_t>(mode))
                               : -1;
  if (fd < 0) {
    const int error = path && *path ? errno : ENOENT;
    set_reason(reason, reason_size, error == ENOENT ? "its folder does not exist" : std::strerror(error));
    errno = error;
  }
  return fd;
}

FILE* cyc_file_fopen_new(const char* path, char* reason, size_t reason_size) {
  const int fd = cyc_file_open_new(path, 0666, reason, reason_size);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    set_reason(reason, reason_size, std::strerror(errno));
    close(fd);
    unlink(path);
  }
  return f;
}

bool cyc_file_write_new(const char* path, const void* bytes, size_t length, char* reason, size_t reason_size) {
  const int fd = cyc_file_open_new(path, 0666, reason, reason_size);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes, length, reason, reason_size);
  if (close(fd) != 0 && ok) {
    set_reason(reason, reason_size, std::strerror(errno));
    ok = false;
  }
  if (!ok) unlink(path);
  errno = ok ? 0 : EIO;
  return ok;
}
