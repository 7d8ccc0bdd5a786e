// Request paths of the command server, confined to one output folder.
#include "frontend/command_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/config_ini.h"
#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"

namespace {

std::string g_output_folder_override;
int g_root = -1;                 // the output folder, open while the server runs
char g_start_failure[320] = "the qa_output folder is not open (no server)";  // why it is not open

// The bound is judged by a running total of what the folder holds (bytes on
// the disk and entries), kept by every write decided here and counted again
// from the disk off the main thread (qa_output_recount: another program, or
// another copy of the game, may write there too), plus this process's
// writes decided and not yet in place. No write walks the folder.
std::mutex g_usage_mutex;
uint64_t g_usage_bytes = 0;
uint64_t g_usage_files = 0;
uint64_t g_in_flight = 0;
uint64_t g_in_flight_files = 0;
uint64_t g_bound = CYC_QA_OUTPUT_BOUND_BYTES;
uint64_t g_file_bound = CYC_QA_OUTPUT_BOUND_FILES;
bool g_recount_asked = false;    // a refusal asks for a fresh count
int64_t g_last_recount_ms = 0;   // 0: never counted
uint64_t g_writes_since_recount = 0;

constexpr int kDeepestFolder = 32;
// A folder counted this long ago is counted again before the next write.
constexpr int64_t kRecountAfterMs = 1000;

uint64_t disk_bytes(const struct stat& st) { return static_cast<uint64_t>(st.st_blocks) * 512; }

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Disk space used under folder and the entries in it (its files and folders,
// no link followed).
void usage_under(int folder, int depth, uint64_t* bytes, uint64_t* files) {
  std::vector<std::string> names;
  cyc_file_names_at(folder, &names);
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    *bytes += disk_bytes(st);
    *files += 1;
    if (!S_ISDIR(st.st_mode) || depth >= kDeepestFolder) continue;
    const int sub = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (sub < 0) continue;
    usage_under(sub, depth + 1, bytes, files);
    close(sub);
  }
}

enum class Room { fits, bytes, files };

// Makes room for a write that adds added bytes where replaced bytes were (a
// new entry when nothing was there); refused when the folder would pass a
// bound. Until release_space the write counts as in flight.
Room reserve_space(uint64_t replaced, bool new_entry, uint64_t added) {
  std::lock_guard<std::mutex> lock(g_usage_mutex);
  const uint64_t usage = g_usage_bytes + g_in_flight;
  if ((usage > replaced ? usage - replaced : 0) + added > g_bound) {
    g_recount_asked = true;
    return Room::bytes;
  }
  if (new_entry && g_usage_files + g_in_flight_files + 1 > g_file_bound) {
    g_recount_asked = true;
    return Room::files;
  }
  g_in_flight += added;
  g_in_flight_files += new_entry ? 1 : 0;
  return Room::fits;
}

// The write is in place (or failed): the running total counts it now.
void release_space(uint64_t replaced, bool new_entry, uint64_t added, bool written) {
  std::lock_guard<std::mutex> lock(g_usage_mutex);
  g_in_flight = g_in_flight > added ? g_in_flight - added : 0;
  if (new_entry) g_in_flight_files = g_in_flight_files > 0 ? g_in_flight_files - 1 : 0;
  if (!written) return;
  g_usage_bytes = (g_usage_bytes > replaced ? g_usage_bytes - replaced : 0) + added;
  g_usage_files += new_entry ? 1 : 0;
  g_writes_since_recount++;
}

// The words before every refusal of a file: its command, and its name whole
// when it has one ("COMMAND: NAME: "), so that each of several pipelined
// requests can be told by its refusal.
std::string refusal_head(const char* command, const char* name) {
  std::string head = command ? std::string(command) + ": " : std::string();
  if (name && name[0]) head += std::string(name) + ": ";
  return head;
}

void put_refusal(const std::string& text, char* message, size_t message_size) {
  if (message_size) std::snprintf(message, message_size, "%s", text.c_str());
}

// Why a write was refused for want of room: "COMMAND: NAME: the qa_output
// folder is full (it may hold ...); nothing written".
void full_message(const char* command, const char* name, Room room, char* message, size_t message_size) {
  char why[160];
  if (room == Room::files) {
    std::snprintf(why, sizeof why, "the qa_output folder is full (it may hold %llu files and folders); nothing written",
                  static_cast<unsigned long long>(g_file_bound));
  } else {
    const bool mib = g_bound >= (uint64_t{1} << 20);
    std::snprintf(why, sizeof why, "the qa_output folder is full (it may hold %llu %s); nothing written",
                  static_cast<unsigned long long>(mib ? g_bound >> 20 : g_bound >> 10), mib ? "MiB" : "KiB");
  }
  put_refusal(refusal_head(command, name) + why, message, message_size);
}

// Whether the process has no descriptor left to open anything with.
bool out_of_descriptors() {
  const int probe = fcntl(g_root, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

}  // namespace

bool qa_output_start(char* message, size_t message_size) {
  qa_output_stop();
  std::string folder = g_output_folder_override;
  if (folder.empty()) {
    char buffer[kCycPathMax + 1];
    if (!cyc_config_sibling_path(buffer, sizeof buffer, CYC_QA_OUTPUT_FOLDER)) {
      // Said as every path too long is: whole, with how much.
      std::string settings = cyc_config_default_path();
      settings.resize(settings.rfind('/') + 1);
      char why[160] = "";
      cyc_file_path_fits((settings + CYC_QA_OUTPUT_FOLDER).c_str(), why, sizeof why);
      std::snprintf(g_start_failure, sizeof g_start_failure, "the qa_output folder beside the program: %s", why);
      std::snprintf(message, message_size, "%s", g_start_failure);
      return false;
    }
    folder = buffer;
  }
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    std::snprintf(g_start_failure, sizeof g_start_failure, "the qa_output folder beside the program cannot be made: %s",
                  std::strerror(errno));
  } else {
    g_root = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    struct stat st;
    const bool link = g_root < 0 && lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (g_root < 0)
      std::snprintf(g_start_failure, sizeof g_start_failure, "the qa_output folder beside the program cannot be opened: %s",
                    link ? "it is a symbolic link (not followed)" : std::strerror(error));
  }
  if (g_root < 0) {
    std::snprintf(message, message_size, "%s", g_start_failure);
    return false;
  }
  // Counted once here, at the start; later by the writer thread only.
  qa_output_recount();
  return true;
}

void qa_output_stop() {
  if (g_root >= 0) close(g_root);
  g_root = -1;
  std::snprintf(g_start_failure, sizeof g_start_failure, "the qa_output folder is not open (no server)");
}

bool qa_output_open(const char* name, CycQaFile* file, char* message, size_t message_size) {
  // Every refusal names the name whole (a client may have sent several).
  auto refuse = [&](const char* why) {
    put_refusal(refusal_head(nullptr, name) + why, message, message_size);
    return false;
  };
  file->folder = -1;
  file->leaf = nullptr;
  if (!name || !name[0]) return refuse("path is empty");
  if (name[0] == '/') return refuse("path must be relative to the qa_output folder beside the program");
  for (const char* p = name; *p;) {
    const char* end = std::strchr(p, '/');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return refuse("path must not contain \"..\"");
    p += n + (end ? 1 : 0);
  }
  if (g_root < 0) return refuse(g_start_failure);
  const char* leaf = nullptr;
  const char* failed = name;
  char reason[128];
  const int folder = cyc_file_open_folder_at(g_root, name, &leaf, reason, sizeof reason, &failed);
  if (folder < 0) {
    const int error = errno;
    // The process's limit, not the name, when nothing can be opened at all.
    if (out_of_descriptors()) return refuse("too many open files");
    // The folder of the path that could not be opened, as the client wrote it.
    const std::string part(name, static_cast<size_t>(failed - name));
    std::string why;
    if (error == ENOENT) why = "path has no such folder: " + part;
    else if (error == ELOOP || (error == ENOTDIR && !std::strcmp(reason, cyc_file_type_refusal(S_IFLNK))))
      why = "path goes through " + part + ", a symbolic link (links are not followed)";
    else if (error == ENOTDIR) why = "path goes through " + part + ", which is not a folder";
    else why = "path goes through " + part + ", which cannot be opened: " + reason;
    return refuse(why.c_str());
  }
  char why[160] = "";
  struct stat st {};
  if (!leaf[0] || std::strcmp(leaf, ".") == 0) {
    std::snprintf(why, sizeof why, "path must name a file");
  } else if (fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) std::snprintf(why, sizeof why, "path is a symbolic link (links are not followed)");
    else if (!S_ISREG(st.st_mode)) std::snprintf(why, sizeof why, "path is not a regular file");
    // Another name of the file would see it change (or, replaced, not): neither is asked for.
    else if (st.st_nlink > 1) std::snprintf(why, sizeof why, "path is a file with more than one link");
  }
  const char* input = why[0] ? nullptr : cyc_fileset_clash_at(folder, leaf);
  if (input) std::snprintf(why, sizeof why, "path is the %s this run reads", input);
  if (why[0]) {
    close(folder);
    return refuse(why);
  }
  file->folder = folder;
  file->leaf = leaf;
  return true;
}

void qa_output_close(CycQaFile* file) {
  if (file->folder >= 0) close(file->folder);
  file->folder = -1;
  file->leaf = nullptr;
}

bool qa_output_write(const char* command, const char* name, const void* bytes, size_t length, char* message,
                     size_t message_size, const CycQaWriteRules& rules) {
  CycQaFile file;
  char why[CYC_QA_REFUSAL_BYTES];
  if (!qa_output_open(name, &file, why, sizeof why)) {
    std::snprintf(message, message_size, "%s: %s", command, why);
    return false;
  }
  struct stat st {};
  const bool exists = fstatat(file.folder, file.leaf, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !rules.replace) {
    qa_output_close(&file);
    put_refusal(refusal_head(command, name) + "path is taken; nothing written", message, message_size);
    errno = EEXIST;
    return false;
  }
  const uint64_t replaced = exists && S_ISREG(st.st_mode) ? disk_bytes(st) : 0;
  const uint64_t added = (static_cast<uint64_t>(length) + 4095) / 4096 * 4096;
  const Room room = reserve_space(replaced, !exists, added);
  if (room != Room::fits) {
    qa_output_close(&file);
    full_message(command, name, room, message, message_size);
    errno = ENOSPC;
    return false;
  }
  char reason[128] = "";
  CycFileStaged staged;
  // A replaced file keeps its permissions (not set-id bits).
  const int mode = exists ? static_cast<int>(st.st_mode & 0777) : -1;
  bool written = cyc_file_stage_at(file.folder, file.leaf, bytes, length, mode, &staged, reason, sizeof reason);
  int error = written ? 0 : errno;
  if (written) {
    // The last word on whether the file goes in place, taken under the
    // caller's lock: a write given up meanwhile leaves nothing.
    std::unique_lock<std::mutex> gate;
    if (rules.gate) gate = std::unique_lock<std::mutex>(*rules.gate);
    if (rules.cancelled && *rules.cancelled) {
      cyc_file_discard_staged(&staged);
      std::snprintf(reason, sizeof reason, "given up");
      written = false;
      error = ECANCELED;
    } else {
      written = cyc_file_commit_at(&staged, file.leaf, rules.replace, reason, sizeof reason);
      error = written ? 0 : errno;
    }
  }
  cyc_file_discard_staged(&staged);
  release_space(replaced, !exists, added, written);
  qa_output_close(&file);
  if (!written) {
    if (error == EEXIST) put_refusal(refusal_head(command, name) + "path is taken; nothing written", message, message_size);
    else put_refusal(qa_write_failure(command, name, reason), message, message_size);
  }
  errno = error;
  return written;
}

std::string qa_file_refusal(const char* command, const char* name, const char* why) {
  return refusal_head(command, name) + why;
}

std::string qa_write_failure(const char* command, const char* name, const char* reason) {
  return std::string(command) + ": cannot write " + name + ": " + reason;
}

bool qa_output_room(const char* command, const char* name, char* message, size_t message_size) {
  Room room = Room::fits;
  {
    std::lock_guard<std::mutex> lock(g_usage_mutex);
    if (g_usage_bytes + g_in_flight + 4096 > g_bound) room = Room::bytes;
    else if (g_usage_files + g_in_flight_files + 1 > g_file_bound) room = Room::files;
    if (room != Room::fits) g_recount_asked = true;
  }
  if (room == Room::fits) return true;
  full_message(command, name, room, message, message_size);
  return false;
}

bool qa_output_recount() {
  int root = -1;
  {
    std::lock_guard<std::mutex> lock(g_usage_mutex);
    if (g_root >= 0) root = fcntl(g_root, F_DUPFD_CLOEXEC, 0);
  }
  if (root < 0) return false;
  uint64_t bytes = 0, files = 0;
  usage_under(root, 0, &bytes, &files);
  close(root);
  std::lock_guard<std::mutex> lock(g_usage_mutex);
  g_usage_bytes = bytes;
  g_usage_files = files;
  g_recount_asked = false;
  g_writes_since_recount = 0;
  g_last_recount_ms = now_ms();
  return true;
}

bool qa_output_recount_due() {
  std::lock_guard<std::mutex> lock(g_usage_mutex);
  if (g_root < 0) return false;
  const bool stale = now_ms() - g_last_recount_ms >= kRecountAfterMs;
  return stale && (g_recount_asked || g_writes_since_recount > 0);
}

void qa_output_usage(uint64_t* bytes, uint64_t* files) {
  std::lock_guard<std::mutex> lock(g_usage_mutex);
  *bytes = g_usage_bytes;
  *files = g_usage_files;
}

bool qa_output_free_name(const char* pattern, int32_t* number, char* name, size_t name_size) {
  if (g_root < 0) return false;
  for (int32_t tries = 0; tries < 100000; ++tries, ++*number) {
    std::snprintf(name, name_size, pattern, *number);
    struct stat st;
    if (fstatat(g_root, name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return true;
  }
  return false;
}

void qa_set_output_folder_for_tests(const char* folder) {
  g_output_folder_override = folder ? folder : "";
  if (!folder) {
    qa_output_stop();
    return;
  }
  char message[320];
  qa_output_start(message, sizeof message);
}

void qa_set_output_bound_for_tests(uint64_t bytes, uint64_t files) {
  g_bound = bytes ? bytes : CYC_QA_OUTPUT_BOUND_BYTES;
  g_file_bound = files ? files : CYC_QA_OUTPUT_BOUND_FILES;
}
