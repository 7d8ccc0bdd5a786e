// A folder whose path is exactly as long as a test needs, for paths near the
// 4,095 characters the system takes.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>

// Folders below base, names of at most 200 characters, until the path has
// length characters (base itself when it is that long already).
inline std::string cyc_long_folder(const std::string& base, size_t length) {
  std::string path = base;
  while (path.size() < length) {
    size_t n = std::min<size_t>(200, length - path.size() - 1);
    if (length - path.size() - 1 - n == 1) --n;  // never a last name of no characters
    path += "/" + std::string(n, 'd');
  }
  std::filesystem::create_directories(path);
  return path;
}
