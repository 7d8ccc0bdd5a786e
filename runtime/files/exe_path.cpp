#include "runtime/files/exe_path.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The executable's path and where its file name starts, or false with errno
// (ENAMETOOLONG past the 4,095 characters the system names a program by).
bool exe_path(char (&exe)[4096], char** name) {
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  if (n >= static_cast<ssize_t>(sizeof exe)) errno = ENAMETOOLONG;
  if (n == 0) errno = ENOENT;
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe)) return false;
  exe[n] = 0;
  char* slash = std::strrchr(exe, '/');
  if (!slash || !slash[1]) return false;
  *name = slash + 1;
  return true;
}

}  // namespace

bool cyc_exe_folder(char* out, size_t size) {
  char exe[4096];
  char* name = nullptr;
  if (!exe_path(exe, &name)) return false;
  name[-1] = 0;
  if (std::snprintf(out, size, "%s", exe) < static_cast<int>(size)) return true;
  errno = ENAMETOOLONG;
  return false;
}

bool cyc_exe_name(char* out, size_t size) {
  char exe[4096];
  char* name = nullptr;
  return exe_path(exe, &name) && std::snprintf(out, size, "%s", name) < static_cast<int>(size);
}
