#include "runtime/files/exe_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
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

std::string grouped(size_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An open folder's whole path, found by walking up through ".." and looking
// for each folder's name in its parent: the system itself names no path that
// long. Takes the descriptor.
bool folder_path(int folder, std::string* path) {
  std::string names;
  for (int depth = 0; folder >= 0 && depth < 4096; ++depth) {
    struct stat self, up;
    const int parent = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool stepped = parent >= 0 && fstat(folder, &self) == 0 && fstat(parent, &up) == 0;
    close(folder);
    folder = parent;
    if (!stepped) break;
    if (same_file(self, up)) {  // the root
      close(parent);
      *path = names.empty() ? "/" : names;
      return true;
    }
    const int listing = dup(parent);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
      if (listing >= 0) close(listing);
      break;
    }
    bool found = false;
    while (const dirent* e = readdir(dir)) {
      struct stat st;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (fstatat(parent, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && same_file(st, self)) {
        names.insert(0, std::string("/") + e->d_name);
        found = true;
        break;
      }
    }
    closedir(dir);
    if (!found) break;
  }
  if (folder >= 0) close(folder);
  return false;
}

// The program's own folder whole and its file name when the system will not
// name them: the file it was started as (relative to the current folder when
// it still is that file), its folder found by walking up.
bool exe_path_whole(std::string* folder_whole, std::string* file_name) {
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  struct stat exe, named;
  if (!started || !*started || stat("/proc/self/exe", &exe) != 0) return false;
  const char* slash = std::strrchr(started, '/');
  const std::string folder = slash ? std::string(started, slash == started ? 1 : slash - started) : ".";
  const char* name = slash ? slash + 1 : started;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Its last name a link, or another file by now: the real path is another's.
  if (fstatat(fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) || !same_file(named, exe)) {
    close(fd);
    return false;
  }
  if (!folder_path(fd, folder_whole)) return false;
  *file_name = name;
  return true;
}

// The length of the program's own path when the system will not name it.
bool exe_path_length(size_t* length) {
  std::string folder, name;
  if (!exe_path_whole(&folder, &name)) return false;
  *length = (folder == "/" ? 0 : folder.size()) + 1 + name.size();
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

std::string cyc_exe_folder_text() {
  char exe[kCycPathMax + 1];
  return cyc_exe_folder(exe, sizeof exe) ? exe : "";
}

std::string cyc_exe_folder_whole() {
  char exe[kCycPathMax + 1];
  if (cyc_exe_folder(exe, sizeof exe)) return exe;
  if (errno != ENAMETOOLONG) return "";
  std::string folder, name;
  return exe_path_whole(&folder, &name) ? folder : "";
}

std::string cyc_current_folder() {
  char folder[kCycPathMax + 1];
  return getcwd(folder, sizeof folder) ? folder : "";
}

bool cyc_exe_name(char* out, size_t size) {
  char exe[4096];
  char* name = nullptr;
  if (exe_path(exe, &name)) return std::snprintf(out, size, "%s", name) < static_cast<int>(size);
  // Its own path too long to name: the name it was started as, where that is still it.
  std::string folder, whole;
  if (errno != ENAMETOOLONG || !exe_path_whole(&folder, &whole)) return false;
  return std::snprintf(out, size, "%s", whole.c_str()) < static_cast<int>(size);
}

std::string cyc_path_overlong(const char* what, size_t length) {
  if (length <= kCycPathMax) return "";
  return std::string(what) + " is " + grouped(length) + " characters, " + grouped(length - kCycPathMax) +
         " more than a path may have (" + grouped(kCycPathMax) + ")";
}

std::string cyc_exe_folder_refusal(int error) {
  if (error != ENAMETOOLONG)
    return std::string("the program's own path cannot be read (") +
           (error ? std::strerror(error) : "no path") + ")";
  size_t length = 0;
  if (exe_path_length(&length) && length > kCycPathMax) return cyc_path_overlong("the program's own path", length);
  return "the program's own path is longer than a path may have (" + grouped(kCycPathMax) + " characters)";
}
