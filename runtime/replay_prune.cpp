// Replay files of earlier runs, grouped by run and deleted oldest run first.
#include "runtime/replay_prune.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// "NAME-replay-STAMP-PID-NNNNNN.cycreplay" and its sidecars: the run's key is
// everything before "-NNNNNN".
bool run_key(const std::string& name, std::string* key) {
  // Each ending is a segment or one of its sidecars; a name needs "-replay-" and one of these
  // endings to join a run.
  static const char* const kEndings[] = {".cycreplay", ".cycreplay.state", ".cycreplay.config.ini",
                                         ".cycreplay.mods.toml"};
  if (name.find("-replay-") == std::string::npos) return false;
  for (const char* ending : kEndings) {
    const size_t n = std::strlen(ending);
    // At least eight characters must precede the ending: "-", six digits and a non-empty key. For
    // "A-replay-S-7-000012.cycreplay.state" the ending has 16 characters, the digits start 22 from
    // the end, and the key is "A-replay-S-7".
    if (name.size() < n + 8 || name.compare(name.size() - n, n, ending) != 0) continue;
    const size_t digits = name.size() - n - 6;
    if (name[digits - 1] != '-') continue;
    bool ok = true;
    for (size_t i = digits; i < digits + 6; ++i) ok = ok && name[i] >= '0' && name[i] <= '9';
    if (!ok) continue;
    *key = name.substr(0, digits - 1);
    return true;
  }
  return false;
}

struct Run {
  std::vector<std::string> files;
  uint64_t bytes = 0;
  int64_t newest = 0;  // modification time of its newest file, in nanoseconds
};

}  // namespace

int cyc_replay_prune_runs(const char* folder, const char* own_base, uint64_t bound) {
  if (!folder || !*folder) return 0;
  const std::string own = own_base ? own_base : "";
  // The running session is recognised by the last path component of own_base; a null own_base
  // gives an empty key, which no run has, so then no run is spared.
  const std::string own_key = own.substr(own.find_last_of('/') == std::string::npos ? 0 : own.find_last_of('/') + 1);
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  std::map<std::string, Run> runs;
  uint64_t total = 0;
  while (const dirent* e = readdir(dir)) {
    std::string key;
    if (!run_key(e->d_name, &key)) continue;
    const std::string path = std::string(folder) + "/" + e->d_name;
    struct stat st;
    // Only regular files count: lstat keeps symlinks and other entries out of both the total and
    // the deletions.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Run& run = runs[key];
    run.files.push_back(path);
    run.bytes += static_cast<uint64_t>(st.st_size);
    run.newest = std::max<int64_t>(run.newest, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    total += static_cast<uint64_t>(st.st_size);
  }
  closedir(dir);
  std::vector<std::pair<int64_t, std::string>> oldest_first;
  for (const auto& [key, run] : runs)
    if (key != own_key) oldest_first.emplace_back(run.newest, key);
  // Pairs sort by newest time and then by key, so the run whose newest file is oldest goes first.
  std::sort(oldest_first.begin(), oldest_first.end());
  int deleted = 0;
  for (const auto& [when, key] : oldest_first) {
    // The bound is checked before each run, so deletion stops at the first run that brings the
    // total within it.
    if (total <= bound) break;
    const Run& run = runs[key];
    for (const std::string& path : run.files)
      if (unlink(path.c_str()) == 0) ++deleted;
    total -= run.bytes;
  }
  return deleted;
}
