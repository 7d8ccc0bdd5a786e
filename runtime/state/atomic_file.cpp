// The project's one atomic writer. The target file is never opened for
// writing: a uniquely named temporary beside it is written, flushed to disk and
// renamed over it, so a crash or a full disk leaves the old file whole.
#include "runtime/state/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

bool write_file_atomic(const char* target, const void* bytes, size_t length) {
  if (!target) return false;
  std::vector<char> name(std::strlen(target) + 64);
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(name.data(), name.size(), "%s.tmp-%lu-%u", target, static_cast<unsigned long>(getpid()), attempt);
    fd = open(name.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(name.data());
    return false;
  }
  bool ok = length == 0 || std::fwrite(bytes, 1, length, f) == length;
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fd) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  ok = ok && std::rename(name.data(), target) == 0;
  if (!ok) unlink(name.data());
  return ok;
}
