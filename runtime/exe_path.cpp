/*
 * Gives the running program's folder from the /proc/self/exe link, failing when the link can't be
 * read, fills the buffer, has no slash, or out is too small.
 */
#include "runtime/exe_path.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

bool cyc_exe_folder(char* out, size_t size) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe)) return false;
  exe[n] = 0;
  char* slash = std::strrchr(exe, '/');
  if (!slash) return false;
  *slash = 0;
  return std::snprintf(out, size, "%s", exe) < static_cast<int>(size);
}
