// Diagnostics session log. Each opening creates a new file (the open count and
// the process id are in its name, creation is exclusive); while it is open,
// terminal stdout/stderr are moved into it so a window session's output is kept.
#include "runtime/diag_log.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "cyc_source_revision.h"  // generated at build time: CYC_SOURCE_REVISION
#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/line_out.h"
#include "runtime/files/shown_text.h"
#include "runtime/run_stop.h"

namespace {

struct CycDiagState {
  FILE* log;
  int signal_fd;
  int saved_stdout, saved_stderr;
  bool stderr_redirected;
  unsigned open_count;
  bool started;
  bool exit_recorded;
  bool exit_handler_registered;
  uint64_t frame, cycles;
  uint16_t pc;
  void (*previous_abort)(int);
  std::string path;         // the open log's
  std::string failed_path;  // the first log a write to failed, and why
  int failed_errno;
  bool create_failure_told;  // a log that could not be made was said on stderr
};

CycDiagState g_diag = {nullptr, -1, -1, -1, false, 0, false, false, false, 0, 0, 0, SIG_DFL, {}, {}, 0, false};
volatile sig_atomic_t g_signal_fd = -1;  // what the abort handler may touch
// Where a handler's warning goes besides stderr: the log, or the terminal
// when stderr itself went into the log; -1 for nowhere. Read by the held end's
// thread too (lock-free, so a handler may read it as well).
std::atomic<int> g_handler_warn_fd{-1};

// Lines a reader did not take (line_out.h), said in the log as the count grows.
uint64_t g_dropped_logged = 0;

void log_dropped() {
  const uint64_t dropped = cyc_lines_dropped();
  if (dropped == g_dropped_logged || !g_diag.log) return;
  g_dropped_logged = dropped;
  cyc_diag_log("output: %llu line%s dropped so far, nobody reading them", static_cast<unsigned long long>(dropped),
               dropped == 1 ? "" : "s");
}

void diag_on_abort(int sig) {
  static const char line[] = "[diagnostics] CRASH signal=SIGABRT\n";
  if (g_signal_fd >= 0) {
    ssize_t ignored = write(g_signal_fd, line, sizeof line - 1);
    (void)ignored;
  }
  _exit(128 + sig);
}

// A write to the log that failed (a full disk) is remembered: the session ends
// with exit code 2 and a line on the terminal, never with a log cut short in
// silence. The process's own output moved into the log counts too.
void note_write(bool ok) {
  if (ok || !g_diag.failed_path.empty() || g_diag.path.empty()) return;
  g_diag.failed_path = g_diag.path;
  g_diag.failed_errno = errno;
}

void note_stream(FILE* stream, int saved) {
  if (saved >= 0) note_write(std::fflush(stream) == 0 && !std::ferror(stream));
}

void diag_at_exit() {
  if (!g_diag.exit_recorded) cyc_diag_log("process exit without recorded return code");
  if (g_diag.log) diag_close();
}

bool is_kept_stream(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode);
}

void diag_redirect_stream(FILE* stream, int fd, int log_fd, int* saved) {
  if (is_kept_stream(fd)) return;
  const int dup_fd = dup(fd);
  if (dup_fd < 0) return;
  fflush(stream);
  if (dup2(log_fd, fd) < 0) {
    close(dup_fd);
    return;
  }
  clearerr(stream);  // from here on, an error of the stream is one of the log
  *saved = dup_fd;
  setvbuf(stream, nullptr, _IONBF, 0);
}

void restore_stream(FILE* stream, int fd, int* saved) {
  if (*saved < 0) return;
  fflush(stream);
  dup2(*saved, fd);
  close(*saved);
  *saved = -1;
}

// "brasslyre-YYYYMMDD-HHMMSS-PID-N.log": a session log's name and nothing else.
bool session_log_name(const char* name) {
  const char* p = name;
  if (std::strncmp(p, "brasslyre-", 10) != 0) return false;
  p += 10;
  for (int group : {8, 6}) {
    for (int i = 0; i < group; ++i, ++p)
      if (*p < '0' || *p > '9') return false;
    if (*p++ != '-') return false;
  }
  for (int number = 0; number < 2; ++number) {
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p++ != (number == 0 ? '-' : '.')) return false;
  }
  return std::strcmp(p, "log") == 0;
}

int diag_create_file(std::string* failure) {
  char path[4096];
  int fd = -1;
  // A name already taken (a file left by another process with this pid)
  // costs only that name: the next open count makes the next one.
  for (int tries = 1;; ++tries) {
    if (!diag_log_path(path, sizeof path, static_cast<long>(getpid()), g_diag.open_count, failure)) return -1;
    char reason[160] = "";
    fd = cyc_file_open_new(path, 0666, reason, sizeof reason);
    if (fd >= 0) break;
    if (errno != EEXIST || tries >= kDiagNamesTried) {
      *failure = std::string(path) + ": " + reason;
      return -1;
    }
    ++g_diag.open_count;
  }
  g_diag.path = path;
  std::string folder(path);
  folder.resize(folder.rfind('/'));
  diag_prune_logs(folder.c_str(), path, kDiagLogsKept);
  return fd;
}

}  // namespace

bool diag_log_path(char* out, unsigned size, long pid, unsigned open_count, std::string* failure) {
  std::string folder;
  const char* env = std::getenv("BRASSLYRE_DIAGNOSTICS_DIR");
  if (env && *env) {
    folder = env;
  } else {
    char exe[4096];
    errno = 0;
    if (!cyc_exe_folder(exe, sizeof exe)) {
      if (failure) *failure = "beside the program: " + cyc_exe_folder_refusal(errno);
      return false;
    }
    folder = std::string(exe) + "/diagnostics";
  }
  const time_t now = time(nullptr);
  struct tm t;
  gmtime_r(&now, &t);
  char name[96];
  std::snprintf(name, sizeof name, "brasslyre-%04d%02d%02d-%02d%02d%02d-%ld-%u.log", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, pid, open_count);
  const std::string path = folder + "/" + name;
  std::string why = cyc_path_overlong("its path", path.size());
  // With the folders above it: BRASSLYRE_DIAGNOSTICS_DIR may name a new tree.
  if (why.empty() && !cyc_file_make_folders(folder.c_str()))
    why = "its folder " + folder + " cannot be made (" + std::strerror(errno) + ")";
  if (why.empty() && path.size() >= size) why = "its path does not fit";
  if (!why.empty()) {
    if (failure) *failure = path + ": " + why;
    return false;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

int diag_prune_logs(const char* folder, const char* own, int keep) {
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  std::vector<std::pair<int64_t, std::string>> logs;  // modification time (ns), path
  while (const dirent* e = readdir(dir)) {
    if (!session_log_name(e->d_name)) continue;
    const std::string path = std::string(folder) + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    logs.emplace_back(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, path);
  }
  closedir(dir);
  std::sort(logs.begin(), logs.end());
  int deleted = 0;
  for (size_t i = 0; i < logs.size() && logs.size() - deleted > static_cast<size_t>(keep); ++i) {
    if (own && logs[i].second == own) continue;
    if (unlink(logs[i].second.c_str()) == 0) ++deleted;
  }
  return deleted;
}

void cyc_diag_log(const char* format, ...) {
  if (!g_diag.log) return;
  bool ok = std::fputs("[diagnostics] ", g_diag.log) >= 0;
  va_list ap;
  va_start(ap, format);
  ok = std::vfprintf(g_diag.log, format, ap) >= 0 && ok;
  va_end(ap);
  ok = std::fputc('\n', g_diag.log) != EOF && ok;
  note_write(std::fflush(g_diag.log) == 0 && ok);
}

void cyc_diag_warn(const char* format, ...) {
  va_list ap;
  // stderr may itself go into the log (a terminal's, or one kept off a file of the run).
  const bool stderr_logged =
      g_diag.stderr_redirected || (g_diag.log && cyc_lines_destination(STDERR_FILENO) == g_diag.signal_fd);
  if (g_diag.log && !stderr_logged) {
    va_start(ap, format);
    const bool ok = std::vfprintf(g_diag.log, format, ap) >= 0;
    va_end(ap);
    note_write(std::fflush(g_diag.log) == 0 && ok);
  }
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fflush(stderr);
  // With stderr moved into the log, a warning (a bad ROM, a refused option)
  // would otherwise never reach the terminal the user started the program from.
  // Whole: a warning names a path of up to 4,095 bytes and says why.
  if (g_diag.stderr_redirected && g_diag.saved_stderr >= 0) {
    va_start(ap, format);
    const std::string line = cyc_vformat(format, ap);
    va_end(ap);
    if (!line.empty()) cyc_lines_write(g_diag.saved_stderr, line.data(), line.size());
  }
}

void cyc_diag_result(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stdout, format, ap);
  va_end(ap);
  std::fflush(stdout);
  if (g_diag.saved_stdout < 0) return;
  va_start(ap, format);
  const std::string line = cyc_vformat(format, ap);
  va_end(ap);
  if (!line.empty()) cyc_lines_write(g_diag.saved_stdout, line.data(), line.size());
}

void cyc_diag_result_from_handler(const char* text, size_t length) {
  cyc_lines_write_from_handler(STDOUT_FILENO, text, length);
  const int terminal = g_diag.saved_stdout;
  if (terminal >= 0) cyc_lines_write_from_handler(terminal, text, length);
}

void cyc_diag_warn_from_handler(const char* text, size_t length) {
  cyc_lines_write_from_handler(STDERR_FILENO, text, length);
  const int other = g_handler_warn_fd;
  if (other >= 0) cyc_lines_write_from_handler(other, text, length);
}

bool cyc_diag_is_open() { return g_diag.log != nullptr; }

bool diag_open() {
  ++g_diag.open_count;
  std::string failure;
  const int fd = diag_create_file(&failure);
  if (fd < 0) {
    // Once: the session reopens its log at later steps, which would fail alike.
    if (!g_diag.create_failure_told)
      std::fprintf(stderr, "[diagnostics] cannot write the session log %s; this run keeps no session log\n",
                   failure.c_str());
    g_diag.create_failure_told = true;
    return false;
  }
  FILE* f = cyc_lines_fdopen_file(fd);
  if (!f) {
    close(fd);
    return false;
  }
  setvbuf(f, nullptr, _IONBF, 0);
  g_diag.log = f;
  g_diag.frame = g_diag.cycles = 0;
  g_diag.pc = 0;
  g_diag.exit_recorded = false;
  if (!g_diag.exit_handler_registered) {
    std::atexit(diag_at_exit);
    g_diag.exit_handler_registered = true;
  }
  diag_redirect_stream(stdout, STDOUT_FILENO, fd, &g_diag.saved_stdout);
  diag_redirect_stream(stderr, STDERR_FILENO, fd, &g_diag.saved_stderr);
  g_diag.stderr_redirected = g_diag.saved_stderr >= 0;
  cyc_diag_log("session version=%s revision=%s pointer_bits=%u time=UTC backend=cycle", "v1.0.0", CYC_SOURCE_REVISION,
               64u);
  g_diag.signal_fd = fd;
  g_signal_fd = fd;
  // A line with neither stdout nor stderr to go to (both hold files of the
  // run) still reaches the log.
  cyc_lines_keep_elsewhere(fd);
  g_handler_warn_fd = g_diag.stderr_redirected ? g_diag.saved_stderr : fd;
  g_diag.previous_abort = std::signal(SIGABRT, diag_on_abort);
  cyc_diag_log("POSIX pid=%ld (Windows minidumps unavailable)", static_cast<long>(getpid()));
  return true;
}

const char* cyc_diag_log_file() { return g_diag.log ? g_diag.path.c_str() : ""; }

void diag_start() {
  g_diag.started = true;
  if (!g_diag.log) diag_open();
  cyc_diag_log("startup: entered main; initializing host");
}

bool diag_ensure_open() { return g_diag.log ? true : diag_open(); }

bool cyc_diag_reopen_if_started() {
  if (g_diag.started && !g_diag.log) return diag_open();
  return false;
}

void diag_stop() {
  if (g_diag.log) diag_close();
}

void diag_close() {
  log_dropped();
  cyc_diag_log("diagnostics stopped frame=%llu cycles=%llu pc=%04X", static_cast<unsigned long long>(g_diag.frame),
               static_cast<unsigned long long>(g_diag.cycles), g_diag.pc);
  std::signal(SIGABRT, g_diag.previous_abort ? g_diag.previous_abort : SIG_DFL);
  g_diag.signal_fd = -1;
  g_signal_fd = -1;
  g_handler_warn_fd = -1;
  cyc_lines_keep_elsewhere(-1);
  note_stream(stdout, g_diag.saved_stdout);
  note_stream(stderr, g_diag.saved_stderr);
  restore_stream(stdout, STDOUT_FILENO, &g_diag.saved_stdout);
  restore_stream(stderr, STDERR_FILENO, &g_diag.saved_stderr);
  g_diag.stderr_redirected = false;
  if (g_diag.log) note_write(std::fclose(g_diag.log) == 0);
  g_diag.log = nullptr;
  g_diag.path.clear();
}

void cyc_diag_heartbeat(uint64_t frame, uint64_t cycles, uint16_t pc) {
  if (!g_diag.log) return;
  g_diag.frame = frame;
  g_diag.cycles = cycles;
  g_diag.pc = pc;
  if (frame == 1 || frame % 300 == 0) {
    log_dropped();
    cyc_diag_log("heartbeat frame=%llu cycles=%llu pc=%04X", static_cast<unsigned long long>(frame),
                 static_cast<unsigned long long>(cycles), pc);
  }
}

namespace {

// The run's stdout and stderr are outputs too: with their lines flushed, the
// close of their files is checked; one that failed is said on the other
// stream, or in the session log when both failed. False on a failure.
bool run_streams_written() {
  cyc_lines_check_close(g_diag.saved_stdout >= 0 ? g_diag.saved_stdout : STDOUT_FILENO);
  cyc_lines_check_close(g_diag.saved_stderr >= 0 ? g_diag.saved_stderr : STDERR_FILENO);
  const int out = cyc_lines_run_stream_failure(STDOUT_FILENO);
  const int err = cyc_lines_run_stream_failure(STDERR_FILENO);
  if (!out && !err) return true;
  if (!err) cyc_diag_warn("cannot write standard output: %s\n", std::strerror(out));
  if (!out) cyc_diag_result("cannot write standard error: %s\n", std::strerror(err));
  cyc_lines_settle();
  // Neither takes a line (or the one that was said on failed too).
  const int out_now = cyc_lines_run_stream_failure(STDOUT_FILENO);
  const int err_now = cyc_lines_run_stream_failure(STDERR_FILENO);
  if (out_now && err_now) {
    cyc_diag_log("cannot write standard output: %s", std::strerror(out_now));
    cyc_diag_log("cannot write standard error: %s", std::strerror(err_now));
  }
  return false;
}

}  // namespace

int diag_exit(int code) {
  // Every end of the process passes here: the held end, when it has not
  // taken the end already, leaves it to this one.
  cyc_run_end_take();
  g_diag.exit_recorded = true;
  // What still waits for a reader goes out first (one that takes nothing is
  // given up), so that the count the log keeps is the session's.
  cyc_lines_settle();
  if (!run_streams_written() && code == 0) code = 2;
  log_dropped();
  cyc_diag_log("exit code=%d frame=%llu cycles=%llu pc=%04X", code, static_cast<unsigned long long>(g_diag.frame),
               static_cast<unsigned long long>(g_diag.cycles), g_diag.pc);
  if (g_diag.log) {
    note_stream(stdout, g_diag.saved_stdout);
    note_stream(stderr, g_diag.saved_stderr);
  }
  if (!g_diag.failed_path.empty()) {
    // On the terminal: the log itself is what could not be written.
    const std::string line = cyc_format("[diagnostics] cannot write the session log %s: %s\n",
                                        g_diag.failed_path.c_str(), std::strerror(g_diag.failed_errno));
    const int fd = g_diag.stderr_redirected && g_diag.saved_stderr >= 0 ? g_diag.saved_stderr : STDERR_FILENO;
    cyc_lines_write(fd, line.data(), line.size());
    if (code == 0) code = 2;
  }
  cyc_run_end_written(code);
  return code;
}
