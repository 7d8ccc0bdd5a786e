// The run's table of files: the names the options gave, the outputs and the
// numbered series, the streams open on them and what failed.
#include "runtime/files/run_files.h"

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/line_out.h"

namespace {

struct Named {
  std::string key, option, value;
};

struct Output {
  std::string option, path;
  int64_t every = 0;       // > 0: a numbered series besides the file itself
  FILE* stream = nullptr;  // open through the file module
  int fd = -1;             // the stream's descriptor
  int held = -1;           // a stream output opened by the check, kept to the end
  bool is_stream = false;  // a FIFO or a character device
  bool failed = false;
  bool told = false;  // its failure was reported already
  std::string reason;
};

struct Table {
  std::vector<Named> named;
  std::vector<Output> outputs;
  bool sealed = false;
  bool refused = false;       // the check refused the outputs
  bool lost = false;          // a stream's reader has left: the run ends
  bool lost_told = false;     // ... and the poll said so
  bool failed = false;        // any output failed
};
Table g_table;
std::atomic<bool> g_stopping{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void put(char* out, size_t size, const std::string& text) {
  if (out && size) std::snprintf(out, size, "%s", text.c_str());
}
void put(std::string* out, const std::string& text) {
  if (out) *out = text;
}

const char* failure_text(int error) { return cyc_run_files_failure_text(error); }

bool same_file(const CycFileSpot& a, const CycFileSpot& b) {
  // A character device (a terminal, /dev/null) takes several streams.
  return cyc_file_same_spot(a, b) && !(a.exists && S_ISCHR(a.mode));
}

// A series' names: its folder (as the system knows it), the name up to the
// number, the extension. The numbers go beside the name as written, in the
// folder it names.
struct Pattern {
  dev_t folder_dev = 0;
  ino_t folder_ino = 0;
  std::string stem, ext;
};

bool pattern_of(const std::string& path, Pattern* p) {
  size_t base = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\') base = i + 1;
  const size_t dot = path.rfind('.');
  const bool has_ext = dot != std::string::npos && dot >= base;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const size_t stem_start = slash == std::string::npos ? 0 : slash + 1;
  p->folder_dev = st.st_dev;
  p->folder_ino = st.st_ino;
  p->stem = path.substr(stem_start, (has_ext ? dot : path.size()) - stem_start);
  p->ext = has_ext ? path.substr(dot) : ".png";
  return true;
}

bool same_pattern(const Pattern& a, const Pattern& b) {
  return a.folder_dev == b.folder_dev && a.folder_ino == b.folder_ino && a.stem == b.stem && a.ext == b.ext;
}

// The number of the series' name a file at spot is, or -1 when it is none of them.
int64_t number_in(const Pattern& p, const CycFileSpot& spot) {
  if (!spot.placed || spot.folder_dev != p.folder_dev || spot.folder_ino != p.folder_ino) return -1;
  const std::string& name = spot.name;
  const std::string prefix = p.stem + "_";
  if (name.size() < prefix.size() + 5 + p.ext.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - p.ext.size(), p.ext.size(), p.ext) != 0)
    return -1;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - p.ext.size());
  if (digits.size() > 18) return -1;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  // Only the name the writer makes: five digits at least, no more zeros.
  char again[32];
  std::snprintf(again, sizeof again, "%05lld", static_cast<long long>(n));
  return digits == again ? n : -1;
}

bool series_makes(const Output& s, const Pattern& p, const CycFileSpot& spot, int64_t frames) {
  const int64_t n = number_in(p, spot);
  return n >= 0 && n % s.every == 0 && (frames < 0 || n < frames);
}

Output* output_of_path(const char* path) {
  for (Output& o : g_table.outputs)
    if (o.path == path) return &o;
  return nullptr;
}

Output* output_of_stream(FILE* f) {
  for (Output& o : g_table.outputs)
    if (f && o.stream == f) return &o;
  return nullptr;
}

// The output a write to path is: the file itself, or one of a series' names.
Output* output_written(const char* path) {
  if (!path) return nullptr;
  if (Output* o = output_of_path(path)) return o;
  const std::string p(path);
  for (Output& o : g_table.outputs) {
    if (o.every <= 0) continue;
    // The writer names its files from the same text.
    const size_t under = p.rfind('_');
    if (under == std::string::npos) continue;
    const char* digits = path + under + 1;
    int64_t n = 0;
    while (*digits >= '0' && *digits <= '9' && n < INT64_MAX / 10) n = n * 10 + (*digits++ - '0');
    if (p == cyc_run_files_numbered_name(o.path.c_str(), n)) return &o;
  }
  return nullptr;
}

// Only the table's outputs count: a file a host writes outside the run is its own.
void mark_failed(Output* o, int error) {
  if (!o) return;
  g_table.failed = true;
  o->failed = true;
  if (o->reason.empty()) o->reason = error ? failure_text(error) : "a write to it failed";
  // Only a pipe, a FIFO or a socket answers EPIPE: its reader has left.
  if (error == EPIPE) g_table.lost = true;
}

// Lets go of the streams the check opened.
void release_held() {
  for (Output& o : g_table.outputs) {
    if (o.held >= 0) close(o.held);
    o.held = -1;
  }
}

// Whether the series' names fit the system: the highest number the run can
// reach (five digits at least), in the folder it names. False with why.
bool numbers_fit(const Output& s, int64_t frames, std::string* why) {
  const int64_t highest = frames > 0 ? (frames - 1) / s.every * s.every : 0;
  const std::string numbered = cyc_run_files_numbered_name(s.path.c_str(), highest);
  const std::string name = cyc_file_name_part(numbered);
  const long name_max = pathconf(cyc_file_folder_part(s.path).c_str(), _PC_NAME_MAX);
  const size_t limit = name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX;
  std::string problem = cyc_path_overlong("its path", numbered.size());
  if (problem.empty() && name.size() > limit)
    problem = "its name is " + std::to_string(name.size()) + " bytes, more than a file name may have (" +
              std::to_string(limit) + ")";
  if (problem.empty()) return true;
  put(why,
      s.option + ": the numbered pictures of " + s.path + " cannot be made (" + numbered + ": " + problem +
          "); give a shorter name");
  return false;
}

// Descriptors 1 and 2 are members of the table: the file or stream each
// writes to, as a spot (by its name too when the system still has one, so
// that a series' numbers are held against it).
CycFileSpot standard_spot(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return CycFileSpot{};
  char link[64], name[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = S_ISREG(st.st_mode) ? readlink(link, name, sizeof name - 1) : -1;
  if (n > 0 && name[0] == '/') {
    name[n] = 0;
    CycFileSpot named = cyc_file_spot(name);
    if (named.exists && named.dev == st.st_dev && named.ino == st.st_ino) return named;
  }
  CycFileSpot spot;
  spot.exists = true;
  spot.dev = st.st_dev;
  spot.ino = st.st_ino;
  spot.mode = st.st_mode;
  return spot;
}

const char* standard_name(int fd) { return fd == STDOUT_FILENO ? "standard output" : "standard error"; }

// Whether an output is the stream descriptor fd writes to (a pipe, a
// terminal, a FIFO): the run's lines stay out of it. A device that takes
// anything (/dev/null) holds no stream to spoil.
bool is_standard_stream(int fd, const CycFileSpot& standard, const std::vector<CycFileSpot>& ids) {
  if (!standard.exists || S_ISREG(standard.mode) || (S_ISCHR(standard.mode) && !isatty(fd))) return false;
  for (const CycFileSpot& id : ids)
    if (id.exists && id.dev == standard.dev && id.ino == standard.ino) return true;
  return false;
}

// An output that is the regular file descriptor 1 or 2 writes to (> f,
// 2>> f, by any name of it: /dev/stdout, a link): the run's lines and the
// output would write over each other. False with why.
bool apart_from_standard(const std::vector<Output>& outs, const std::vector<CycFileSpot>& ids,
                         const CycFileSpot (&standard)[3], int64_t frames, std::string* why) {
  for (size_t i = 0; i < outs.size(); ++i) {
    bool on[3] = {false, false, false};
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (!standard[fd].exists || !S_ISREG(standard[fd].mode)) continue;
      Pattern p;
      on[fd] = outs[i].every > 0
                   ? frames != 0 && pattern_of(outs[i].path, &p) && series_makes(outs[i], p, standard[fd], frames)
                   : cyc_file_same_spot(ids[i], standard[fd]);
    }
    if (!on[STDOUT_FILENO] && !on[STDERR_FILENO]) continue;
    const std::string streams = on[STDOUT_FILENO] && on[STDERR_FILENO] ? "standard output and standard error go"
                                : std::string(standard_name(on[STDOUT_FILENO] ? STDOUT_FILENO : STDERR_FILENO)) +
                                      " goes";
    put(why,
        outs[i].option + " " + outs[i].path + (outs[i].every > 0 ? " is numbered into the file " : " is the file ") +
            streams + " to; give the output its own file, or send the run's lines elsewhere");
    return false;
  }
  return true;
}

// The input of the run (its label) that descriptor fd writes into, or null.
const char* standard_input(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? cyc_fileset_clash_fd(fd) : nullptr;
}

// The run's lines kept off descriptors 1 and 2 where they hold a file of the
// run: an input (from the moment it is known) or a stream output.
bool g_standard_output_stream[3];

void route_lines() {
  bool off[3] = {false, false, false};
  for (int fd : {STDOUT_FILENO, STDERR_FILENO})
    off[fd] = g_standard_output_stream[fd] || standard_input(fd) != nullptr;
  cyc_lines_keep_off(off[STDOUT_FILENO], off[STDERR_FILENO]);
}

// Opens the stream outputs (FIFOs, pipes, character devices) now, so that a
// FIFO nobody reads is refused at start and not after the whole run; the
// writers take their descriptors from here. False with why.
bool open_streams(const std::vector<CycFileSpot>& ids, std::string* why) {
  std::vector<Output>& outs = g_table.outputs;
  for (size_t i = 0; i < outs.size(); ++i) {
    if (outs[i].every > 0 || !ids[i].exists || !(S_ISFIFO(ids[i].mode) || S_ISCHR(ids[i].mode))) continue;
    if (output_of_path(outs[i].path.c_str())->held >= 0) continue;
    const int fd = open(outs[i].path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      const int error = errno;
      put(why,
          outs[i].option + " " + outs[i].path + ": " +
              (error == ENXIO && S_ISFIFO(ids[i].mode) ? "no process is reading this FIFO" : std::strerror(error)));
      release_held();
      return false;
    }
    // Kept O_NONBLOCK: the writers wait in poll, where a stop can end the wait.
    outs[i].held = fd;
  }
  return true;
}

}  // namespace

void cyc_run_files_clear() {
  // A stream still open belongs to a writer of an earlier run in this process
  // (a test); it closes its own. What the check opened is the table's.
  release_held();
  g_table = Table{};
  g_standard_output_stream[STDOUT_FILENO] = g_standard_output_stream[STDERR_FILENO] = false;
  route_lines();
}

void cyc_run_files_route_lines() { route_lines(); }

const char* cyc_run_files_standard_input(int* fd) {
  for (int k : {STDOUT_FILENO, STDERR_FILENO}) {
    if (const char* input = standard_input(k)) {
      *fd = k;
      return input;
    }
  }
  return nullptr;
}

const char* cyc_run_files_standard_name(int fd) { return standard_name(fd); }

bool cyc_run_files_name(const char* option, const char* value, const char* key, bool repeatable, std::string* why) {
  if (!option || !value || repeatable) return true;
  const std::string k = key ? key : option;
  for (const Named& n : g_table.named) {
    if (n.key != k) continue;
    if (n.option == option)
      put(why, std::string(option) + " is given twice (" + n.value + " and " + value + "); give it once");
    else
      put(why, n.option + " and " + option + " both name the " + k + "; give one of them");
    return false;
  }
  cyc_lines_name(value);
  g_table.named.push_back(Named{k, option, value});
  return true;
}

void cyc_run_files_add_output(const char* option, const char* path) {
  if (!path || !*path) return;
  cyc_lines_name(path);
  Output o;
  o.option = option ? option : "";
  o.path = path;
  g_table.outputs.push_back(std::move(o));
}

void cyc_run_files_add_series(const char* option, const char* path, int64_t every) {
  if (!path || !*path || every <= 0) return;
  cyc_run_files_add_output(option, path);
  g_table.outputs.back().every = every;
}

int cyc_run_files_output_count() { return static_cast<int>(g_table.outputs.size()); }
const char* cyc_run_files_output_option(int i) { return g_table.outputs[static_cast<size_t>(i)].option.c_str(); }
const char* cyc_run_files_output_path(int i) { return g_table.outputs[static_cast<size_t>(i)].path.c_str(); }

bool cyc_run_files_check(int64_t frames, std::string* why) {
  g_table.refused = true;
  std::vector<Output>& outs = g_table.outputs;
  std::vector<CycFileSpot> ids;
  for (const Output& o : outs) ids.push_back(cyc_file_spot(o.path.c_str()));
  const CycFileSpot standard[3] = {{}, standard_spot(STDOUT_FILENO), standard_spot(STDERR_FILENO)};
  if (!apart_from_standard(outs, ids, standard, frames, why)) return false;
  // A series' own file is its final picture; each series once, with its numbers.
  for (size_t i = 0; i < outs.size(); ++i) {
    for (size_t k = 0; k < i; ++k) {
      if (!same_file(ids[i], ids[k])) continue;
      // --screenshot with --shot-every is one option pair, one file.
      if (outs[i].path == outs[k].path && (outs[i].every > 0) != (outs[k].every > 0)) continue;
      const std::string who = outs[k].option == outs[i].option ? outs[i].option + " names one file twice"
                                                                : outs[k].option + " and " + outs[i].option + " name one file";
      put(why, who + " (" + outs[i].path + "); give each output its own file");
      return false;
    }
  }
  if (frames != 0) {
    for (size_t i = 0; i < outs.size(); ++i) {
      if (outs[i].every <= 0) continue;
      const Output& s = outs[i];
      if (ids[i].exists && !S_ISREG(ids[i].mode)) {
        put(why,
            s.option + ": numbered pictures are files named after " + s.path + ", and it is " +
                (S_ISCHR(ids[i].mode) ? "a device" : S_ISFIFO(ids[i].mode) ? "a FIFO" : "not a regular file") +
                "; name a file");
        return false;
      }
      if (!numbers_fit(s, frames, why)) return false;
      Pattern p;
      if (!pattern_of(s.path, &p)) continue;  // the writability check names the folder
      for (size_t k = 0; k < outs.size(); ++k) {
        if (k == i) continue;
        if (outs[k].every > 0 && k < i) {
          Pattern q;
          if (pattern_of(outs[k].path, &q) && same_pattern(p, q)) {
            put(why,
                outs[k].option + " and " + s.option + " make the same numbered files (" + s.path +
                    " numbered); give each its own name");
            return false;
          }
        }
        if (series_makes(s, p, ids[k], frames)) {
          put(why,
              outs[k].option + " " + outs[k].path + " is one of the numbered pictures of " + s.option +
                  "; give it another name");
          return false;
        }
      }
    }
  }
  if (!open_streams(ids, why)) return false;
  // The run's own lines (its report, progress) stay out of a data stream.
  for (int fd : {STDOUT_FILENO, STDERR_FILENO})
    g_standard_output_stream[fd] = is_standard_stream(fd, standard[fd], ids);
  route_lines();
  g_table.sealed = true;
  g_table.refused = false;
  return true;
}

void cyc_run_files_refuse() {
  release_held();
  g_table.refused = true;
}

int cyc_run_files_held(const char* path) {
  const Output* o = path ? output_of_path(path) : nullptr;
  return o ? o->held : -1;
}

bool cyc_run_files_refused() { return g_table.refused; }

const char* cyc_netplay_launch_record() {
  const char* record = std::getenv("HALDEN_NETPLAY_LAUNCH");
  return record && *record ? record : nullptr;
}

std::string cyc_netplay_status_path(const char* record) { return std::string(record ? record : "") + ".status"; }

std::string cyc_run_files_numbered_name(const char* path, int64_t number) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char* dot = std::strrchr(base, '.');
  const size_t stem = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
  char digits[32];
  std::snprintf(digits, sizeof digits, "_%05lld", static_cast<long long>(number));
  return std::string(path, stem) + digits + (dot ? dot : ".png");
}

bool cyc_run_files_admit(const char* path) { return !g_table.sealed || output_written(path) != nullptr; }

const char* cyc_run_files_failure_text(int error) {
  if (error == EPIPE) return "the process reading it has gone";
  if (error == ECANCELED) return "its reader took nothing for a second once the run was asked to stop";
  return std::strerror(error);
}

void cyc_run_files_set_stopping(bool stopping) { g_stopping.store(stopping); }

bool cyc_run_files_stopping() { return g_stopping.load(); }

bool cyc_run_files_is_stream(FILE* stream) {
  Output* o = output_of_stream(stream);
  return o && o->is_stream;
}

void cyc_run_files_track(const char* path, FILE* stream, int fd, bool is_stream) {
  Output* o = output_of_path(path);
  if (!o && !g_table.sealed && path) {
    // A writer outside a checked run (a test, a host): kept all the same.
    cyc_run_files_add_output("", path);
    o = &g_table.outputs.back();
  }
  if (!o) return;
  o->stream = stream;
  o->fd = fd;
  o->is_stream = is_stream;
}

bool cyc_run_files_is_open(FILE* stream) { return output_of_stream(stream) != nullptr; }

bool cyc_run_files_close(FILE* stream, char* reason, size_t reason_size) {
  if (!stream) return true;
  Output* o = output_of_stream(stream);
  const bool write_failed = std::ferror(stream) != 0;
  errno = 0;
  const bool closed = std::fclose(stream) == 0;
  const int close_error = errno ? errno : EIO;
  if (o) o->stream = nullptr;
  if (!write_failed && closed) return true;
  if (o && o->told) {
    put(reason, reason_size, "");
    return false;
  }
  // A write that failed earlier left no errno behind; a failed close (its
  // last flush) did. A stream's failure was recorded when it was flushed.
  if (!closed || !o || !o->failed) mark_failed(o, closed ? 0 : close_error);
  const std::string why = o && !o->reason.empty() ? o->reason
                          : closed                ? std::string("a write to it failed")
                                                  : failure_text(close_error);
  put(reason, reason_size, why);
  if (o) o->told = true;
  return false;
}

void cyc_run_files_failed(const char* path, int error) { mark_failed(output_written(path), error); }

std::string cyc_run_files_output_name(const char* path) {
  const Output* o = output_written(path);
  return o && !o->option.empty() ? o->option + " " + path : std::string(path ? path : "");
}

bool cyc_run_outputs_poll(std::string* why) {
  for (Output& o : g_table.outputs) {
    if (!o.stream || !o.is_stream || o.failed) continue;
    // A pipe or FIFO with no reader left reports an error on its write end,
    // whatever errno a writer's failed flush has been overwritten with since.
    pollfd p{o.fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)))
      mark_failed(&o, EPIPE);
    else if (std::fflush(o.stream) != 0 || std::ferror(o.stream))
      mark_failed(&o, errno ? errno : EIO);
  }
  if (!g_table.lost || g_table.lost_told) return false;
  g_table.lost_told = true;
  for (Output& o : g_table.outputs) {
    if (!o.failed || o.reason != failure_text(EPIPE)) continue;
    put(why, o.option + " " + o.path + ": " + o.reason + "; the run ends here");
    o.told = true;
    break;
  }
  return true;
}

bool cyc_run_outputs_finish() {
  release_held();
  for (Output& o : g_table.outputs) {
    if (!o.stream) continue;
    char reason[160] = "";
    if (!cyc_run_files_close(o.stream, reason, sizeof reason) && reason[0])
      std::fprintf(stderr, "cannot write %s: %s\n", cyc_run_files_output_name(o.path.c_str()).c_str(), reason);
  }
  g_table.sealed = false;
  return !g_table.failed;
}

