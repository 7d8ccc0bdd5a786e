// The line writer: stdout and stderr as streams whose lines go to a channel
// per destination (a pipe, a terminal, a socket), written without waiting;
// one thread writes what waits as the destinations take it.
#include "runtime/files/line_out.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/exe_path.h"
#include "runtime/files/shown_text.h"

namespace {

// What waits for one destination: as much again as a pipe holds by default,
// for a burst of lines while a reader is slow; a stalled one costs no more.
constexpr size_t kWaitingBytes = 64 * 1024;
// A line not ended within this many bytes goes out as far as it came.
constexpr size_t kLongestLine = 4096;
constexpr int kChannels = 16;

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

size_t lines_in(const char* text, size_t length) {
  size_t lines = 0;
  for (size_t i = 0; i < length; ++i) lines += text[i] == '\n';
  return lines + (length > 0 && text[length - 1] != '\n');
}

// How a destination is written without waiting: a description of its own
// with O_NONBLOCK (a pipe, FIFO or terminal opened again through /proc), a
// socket's send with MSG_DONTWAIT, or, where neither can be had, a write of
// at most PIPE_BUF bytes when poll says there is room. Gone: its reader left.
enum Way : int { kOwn, kSocket, kPolled, kGone };

enum Writer : int { kNobody, kLockHolder, kHandler };
enum Slot : int { kSlotEmpty, kSlotFilling, kSlotFull, kSlotTaking };

// A piece waiting: a line, or, where lines were dropped, their count (text
// empty until the count is said).
struct Piece {
  std::string text;
  uint64_t dropped = 0;
};

struct Channel {
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t rdev = 0;
  int fd = -1;
  std::atomic<int> way{kGone};
  std::mutex mutex;
  std::deque<Piece> waiting;
  size_t front_done = 0;  // bytes of the first piece written
  size_t bytes = 0;       // of the pieces waiting
  int64_t since = 0;      // the last progress, or when lines began to wait
  bool given_up = false;
  // Who writes to fd now, for a handler's line (which takes no lock): nobody,
  // a thread holding the lock, a handler; and whether the destination holds
  // a line begun but not ended.
  std::atomic<int> writing{kNobody};
  std::atomic<bool> mid_line{false};
  // A handler's line that could not go now without landing inside a line:
  // empty, being filled, full, being taken. The next to write takes it.
  std::atomic<int> deferred_state{kSlotEmpty};
  size_t deferred_length = 0;
  char deferred[4096];
};

// Published once made (release); a handler reads only the published ones.
// Never freed: the writer thread may still look at them while the process exits.
Channel* g_channels[kChannels];
std::atomic<int> g_channel_count{0};
std::mutex g_table_mutex;
std::atomic<uint64_t> g_dropped{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The writer thread and what wakes it.
std::once_flag g_thread_once;
int g_wake[2] = {-1, -1};
// g_wake[1] for a handler (set once the thread runs).
std::atomic<int> g_wake_fd{-1};
// (Never destroyed: the library flushes the streams after the destructors.)
std::mutex& g_progress_mutex = *new std::mutex;
std::condition_variable& g_progress = *new std::condition_variable;
// In a child forked from a thread (the error box): the locks may be held by
// a thread it does not have, so it writes as a handler does.
std::atomic<bool> g_in_child{false};
// After the last settle at exit: no thread is started, nothing waits.
std::atomic<bool> g_final{false};

// The run's own stdout and stderr as the program found them (descriptors 1
// and 2 at install, by what they lead to): a write of a line to either that
// fails (a full disk, /dev/full, a terminal that hung up) is the run's
// failure, said at its end. A pipe's or socket's reader that left is none:
// what nobody reads is dropped and counted, as for a reader that stalls.
// Set from handlers too: atomics only.
struct RunStream {
  std::atomic<bool> known{false};
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t rdev = 0;
  mode_t mode = 0;
  std::atomic<int> failed{0};  // the first failure's errno
};
RunStream g_run_streams[3];

void note_run_stream(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  RunStream& r = g_run_streams[fd];
  r.dev = st.st_dev;
  r.ino = st.st_ino;
  r.rdev = st.st_rdev;
  r.mode = st.st_mode;
  r.known = true;
}

// A write to what dev/ino/rdev name failed with error: remembered for each
// run stream that leads there (both, when they are one file).
void note_failed(dev_t dev, ino_t ino, dev_t rdev, int error) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    RunStream& r = g_run_streams[fd];
    if (!r.known.load() || r.dev != dev || r.ino != ino || r.rdev != rdev) continue;
    if (error == EPIPE && (S_ISFIFO(r.mode) || S_ISSOCK(r.mode))) continue;  // its reader left
    int none = 0;
    r.failed.compare_exchange_strong(none, error ? error : EIO);
  }
}

void note_failed(const struct stat& st, int error) { note_failed(st.st_dev, st.st_ino, st.st_rdev, error); }

bool never_waits(const struct stat& st, int fd) {
  return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || (S_ISCHR(st.st_mode) && !isatty(fd));
}

Channel* published(const struct stat& st) {
  const int count = g_channel_count.load(std::memory_order_acquire);
  for (int k = 0; k < count; ++k) {
    Channel* c = g_channels[k];
    if (c->dev == st.st_dev && c->ino == st.st_ino && c->rdev == st.st_rdev) return c;
  }
  return nullptr;
}

// The channel of fd's destination, made at its first line.
Channel* channel_of(int fd, const struct stat& st) {
  if (Channel* c = published(st)) return c;
  std::lock_guard<std::mutex> lock(g_table_mutex);
  if (Channel* c = published(st)) return c;
  const int count = g_channel_count.load();
  if (count >= kChannels) return nullptr;
  Channel* c = new Channel;
  c->dev = st.st_dev;
  c->ino = st.st_ino;
  c->rdev = st.st_rdev;
  char own[64];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
  c->fd = open(own, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (c->fd >= 0) {
    c->way = kOwn;
  } else if (errno == ENXIO && S_ISFIFO(st.st_mode)) {
    c->way = kGone;  // a pipe nobody reads any more
    note_failed(st, EPIPE);
  } else if ((c->fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) >= 0) {
    c->way = S_ISSOCK(st.st_mode) ? kSocket : kPolled;
  }
  g_channels[count] = c;
  g_channel_count.store(count + 1, std::memory_order_release);
  return c;
}

// One write that never waits; SIGPIPE is never raised (the reader's leaving
// is EPIPE here). Safe in a handler.
ssize_t put(int way, int fd, const char* text, size_t length) {
  if (way == kSocket) return send(fd, text, length, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (way == kPolled) {
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) {
      errno = (ready.revents & (POLLERR | POLLHUP)) ? EPIPE : EAGAIN;
      return -1;
    }
    length = std::min<size_t>(length, PIPE_BUF);
  }
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  const ssize_t n = write(fd, text, length);
  const int error = errno;
  if (n < 0 && error == EPIPE && !sigismember(&before, SIGPIPE)) {
    const timespec zero{};
    sigtimedwait(&pipe_signal, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return n;
}

// Bytes of text the destination took now; -1 once its reader is gone.
// Lock held; a handler writing on another thread is waited for.
ssize_t put_now(Channel& c, const char* text, size_t length) {
  for (int nobody = kNobody; !c.writing.compare_exchange_weak(nobody, kLockHolder); nobody = kNobody) sched_yield();
  struct Release {
    Channel& c;
    ~Release() { c.writing.store(kNobody); }
  } release{c};
  size_t done = 0;
  while (done < length) {
    const int way = c.way.load();
    if (way == kGone) return -1;
    const ssize_t n = put(way, c.fd, text + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      c.mid_line.store(text[done - 1] != '\n');
      c.since = now_ns();
      c.given_up = false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      note_failed(c.dev, c.ino, c.rdev, n < 0 ? errno : EIO);
      c.way = kGone;
      return -1;
    }
  }
  return static_cast<ssize_t>(done);
}

// Drops what waits for c; the lines dropped.
uint64_t drop_waiting(Channel& c) {
  uint64_t lines = 0;
  for (size_t k = 0; k < c.waiting.size(); ++k) {
    const Piece& p = c.waiting[k];
    if (p.text.empty()) continue;  // a count: those lines were counted when dropped
    const size_t from = k == 0 ? c.front_done : 0;
    lines += lines_in(p.text.data() + from, p.text.size() - from);
  }
  g_dropped += lines;
  c.waiting.clear();
  c.front_done = c.bytes = 0;
  return lines;
}

// A handler's line left for the next writer joins what waits: after the
// line the destination holds begun, else first (lock held).
void take_deferred(Channel& c) {
  int full = kSlotFull;
  if (!c.deferred_state.compare_exchange_strong(full, kSlotTaking)) return;
  const size_t at = (c.mid_line.load() || c.front_done > 0) && !c.waiting.empty() ? 1 : 0;
  c.waiting.insert(c.waiting.begin() + static_cast<ptrdiff_t>(at), {std::string(c.deferred, c.deferred_length), 0});
  c.bytes += c.deferred_length;
  c.deferred_state.store(kSlotEmpty);
}

// Writes what waits, as far as the destination takes it now (lock held).
void push(Channel& c) {
  for (;;) {
    take_deferred(c);
    if (c.waiting.empty()) return;
    Piece& p = c.waiting.front();
    if (p.text.empty()) {
      char line[96];
      std::snprintf(line, sizeof line, "[output] %llu line%s dropped here: nobody was reading them\n",
                    static_cast<unsigned long long>(p.dropped), p.dropped == 1 ? "" : "s");
      p.text = line;
      c.bytes += p.text.size();
    }
    const ssize_t n = put_now(c, p.text.data() + c.front_done, p.text.size() - c.front_done);
    if (n < 0) {
      drop_waiting(c);
      return;
    }
    c.front_done += static_cast<size_t>(n);
    if (c.front_done < p.text.size()) return;
    c.bytes -= p.text.size();
    c.front_done = 0;
    c.waiting.pop_front();
  }
}

void writer_thread() {
  for (;;) {
    pollfd ready[1 + kChannels];
    Channel* whose[kChannels];
    ready[0] = {g_wake[0], POLLIN, 0};
    int n = 0;
    const int count = g_channel_count.load(std::memory_order_acquire);
    for (int k = 0; k < count; ++k) {
      Channel* c = g_channels[k];
      std::lock_guard<std::mutex> lock(c->mutex);
      take_deferred(*c);
      if (c->waiting.empty() || c->way.load() == kGone) continue;
      whose[n] = c;
      ready[1 + n] = {c->fd, POLLOUT, 0};
      ++n;
    }
    if (poll(ready, static_cast<nfds_t>(1 + n), -1) < 0) continue;
    if (ready[0].revents) {
      char drain[64];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    for (int k = 0; k < n; ++k) {
      if (!ready[1 + k].revents) continue;
      std::lock_guard<std::mutex> lock(whose[k]->mutex);
      push(*whose[k]);
    }
    std::lock_guard<std::mutex> lock(g_progress_mutex);
    g_progress.notify_all();
  }
}

void start_writer() {
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // SIGPIPE never comes here either.
  if (!cyc_start_thread_without_signals([](void*) -> void* {
        writer_thread();
        return nullptr;
      })) {
    close(g_wake[0]);
    close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
  }
  g_wake_fd.store(g_wake[1]);
}

void wake_writer() {
  if (g_final.load()) return;
  std::call_once(g_thread_once, start_writer);
  if (g_wake[1] < 0) return;
  const char one = 1;
  ssize_t ignored = write(g_wake[1], &one, 1);
  (void)ignored;
}

// Whole lines (or a line cut at kLongestLine) to a channel: what the
// destination takes goes now, the rest waits, past the bound dropped.
void send_lines(Channel& c, const char* text, size_t length) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    push(c);
    if (c.waiting.empty()) {
      const ssize_t n = put_now(c, text, length);
      if (n < 0) {
        g_dropped += lines_in(text, length);
        return;
      }
      text += n;
      length -= static_cast<size_t>(n);
      if (length == 0) return;
      c.since = now_ns();
      // The rest of a line begun waits whatever the bound: a line is never cut.
      const char* end = static_cast<const char*>(std::memchr(text, '\n', length));
      const size_t rest = end ? static_cast<size_t>(end - text) + 1 : length;
      if (n > 0) {
        c.waiting.push_back({std::string(text, rest), 0});
        c.bytes += rest;
        text += rest;
        length -= rest;
      }
    }
    while (length > 0) {
      const char* end = static_cast<const char*>(std::memchr(text, '\n', length));
      const size_t line = end ? static_cast<size_t>(end - text) + 1 : length;
      if (c.bytes + line <= kWaitingBytes) {
        c.waiting.push_back({std::string(text, line), 0});
        c.bytes += line;
      } else if (!c.waiting.empty() && c.waiting.back().text.empty()) {
        ++c.waiting.back().dropped;
        ++g_dropped;
      } else {
        c.waiting.push_back({std::string(), 1});
        ++g_dropped;
      }
      text += line;
      length -= line;
    }
    // A handler's line left while this one was written.
    take_deferred(c);
    wake = !c.waiting.empty();
  }
  if (wake) wake_writer();
}

bool write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// write_all to a destination that never waits, a failure noted against the
// run's streams.
bool write_all_noted(int fd, const struct stat& st, const char* text, size_t length) {
  if (write_all(fd, text, length)) return true;
  note_failed(st, errno);
  return false;
}

// Descriptors 1 and 2 as the run keeps its lines off them (one is a file or
// stream of the run), and where lines go when both are: the session log, or
// nowhere (-1).
std::atomic<bool> g_kept_off[3];
std::atomic<int> g_elsewhere{-1};

// The regular files the command line names (an argument, or the value after
// "=" or "N:" in one), as a line printed before the run's inputs are known
// (a refused option) must not land in one of them (`2>> game.sav`). Filled
// once at install; read by handlers too.
constexpr int kArgumentFiles = 64;
struct FileId {
  dev_t dev;
  ino_t ino;
};
FileId g_argument_files[kArgumentFiles];
int g_argument_file_count = 0;
std::atomic<bool> g_inputs_known{false};

// A word of the command line and what follows its first "=" or ":" in it
// ("--option=FILE", "N:FILE": a numbered state), each as a name it may hold.
template <typename Each>
void each_named_part(const char* word, Each each) {
  each(word);
  for (const char* mark : {"=", ":"})
    if (const char* at = std::strstr(word, mark)) each(at + 1);
}

void note_argument_file(const char* path) {
  struct stat st;
  if (g_argument_file_count >= kArgumentFiles || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
  g_argument_files[g_argument_file_count++] = {st.st_dev, st.st_ino};
}

// Whether fd writes into a file the command line names, while the run's own
// table does not know its inputs yet.
bool named_by_arguments(int fd) {
  if (g_inputs_known.load() || g_argument_file_count == 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  for (int k = 0; k < g_argument_file_count; ++k)
    if (g_argument_files[k].dev == st.st_dev && g_argument_files[k].ino == st.st_ino) return true;
  return false;
}

// Descriptors 1 and 2 that wrote into a file of the saves folder beside the
// program at install, and the file: a save there becomes an input of the run
// only once the cartridge is loaded (its default save), so none of them takes
// a line of the run at all (2>> saves/game.sav).
FileId g_save_files[3];
std::atomic<bool> g_on_save[3];

void note_saves_folder() {
  char folder[4096];
  struct stat saves;
  if (!cyc_exe_folder(folder, sizeof folder)) return;
  const std::string saves_path = std::string(folder) + "/saves";
  if (stat(saves_path.c_str(), &saves) != 0 || !S_ISDIR(saves.st_mode)) return;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st, parent;
    char own[64], path[4096];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(own, path, sizeof path - 1);
    if (n <= 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) continue;
    *slash = 0;
    if (stat(slash == path ? "/" : path, &parent) != 0) continue;
    if (parent.st_dev != saves.st_dev || parent.st_ino != saves.st_ino) continue;
    g_save_files[fd] = {st.st_dev, st.st_ino};
    g_on_save[fd] = true;
  }
}

bool on_save(int fd) {
  struct stat st;
  return g_on_save[fd].load() && fstat(fd, &st) == 0 && st.st_dev == g_save_files[fd].dev &&
         st.st_ino == g_save_files[fd].ino;
}

bool kept_off(int fd) { return g_kept_off[fd].load() || named_by_arguments(fd) || on_save(fd); }

// The descriptor lines meant for fd go to now, or -1.
int route(int fd) {
  if (fd != STDOUT_FILENO && fd != STDERR_FILENO) return fd;
  if (!kept_off(fd)) return fd;
  const int other = fd == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO;
  return kept_off(other) ? g_elsewhere.load() : other;
}

void write_raw_unlocked(int fd, const char* text, size_t length);

// The channel a handler's line to fd goes through, or null (a file, or a
// destination no line of the run's went to yet).
Channel* handler_channel(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || never_waits(st, fd)) return nullptr;
  Channel* c = published(st);
  return c && c->way.load() != kGone ? c : nullptr;
}

// A handler's line that would land inside a line begun (or beside a writer
// that may begin one): left in c's slot, for the next writer (lock held) to
// put after that line; the writer thread is woken for it. Dropped and
// counted when the slot holds another already.
void defer_line(Channel& c, const char* text, size_t length) {
  int empty = kSlotEmpty;
  if (!c.deferred_state.compare_exchange_strong(empty, kSlotFilling)) {
    g_dropped += lines_in(text, length);
    return;
  }
  std::string_view rest(text, length);
  size_t at = 0;
  while (!rest.empty() && at < sizeof c.deferred) {
    size_t written = 0;
    rest.remove_prefix(cyc_shown_text_part(rest, true, c.deferred + at, sizeof c.deferred - at, &written));
    if (written == 0) break;
    at += written;
  }
  if (!rest.empty()) g_dropped += 1;  // longer than the slot: its end is lost
  c.deferred_length = at;
  c.deferred_state.store(kSlotFull);
  const int wake = g_wake_fd.load();
  const char one = 1;
  if (wake >= 0 && write(wake, &one, 1) < 0) {
  }
}

// Where the handler's and the child's lines go: the channel's own
// description as it takes them now, without a lock or an allocation, what
// cannot be printed written out as on every other route. A line is never
// cut: with a line begun on the channel, or another thread writing to it,
// the handler's line waits for the next writer.
void write_unlocked(int fd, const char* text, size_t length) {
  fd = route(fd);
  Channel* c = g_in_child.load() ? nullptr : handler_channel(fd);
  if (c) {
    int nobody = kNobody;
    if (c->mid_line.load() || !c->writing.compare_exchange_strong(nobody, kHandler)) {
      defer_line(*c, text, length);
      return;
    }
    if (c->mid_line.load()) {
      c->writing.store(kNobody);
      defer_line(*c, text, length);
      return;
    }
  }
  std::string_view rest(text, length);
  char part[512];
  while (!rest.empty()) {
    size_t written = 0;
    rest.remove_prefix(cyc_shown_text_part(rest, true, part, sizeof part, &written));
    write_raw_unlocked(fd, part, written);
  }
  if (c) c->writing.store(kNobody);
}

void write_raw_unlocked(int fd, const char* text, size_t length) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return;
  if (never_waits(st, fd)) {
    write_all_noted(fd, st, text, length);
    return;
  }
  const Channel* c = published(st);
  const int way = c ? c->way.load() : kPolled;
  const int to = c && way != kPolled ? c->fd : fd;
  size_t done = 0;
  while (done < length && way != kGone) {
    // Whole lines at a time, at most what a pipe takes whole or not at all:
    // what it does not take now is dropped, never half a line left in it.
    size_t chunk = std::min<size_t>(length - done, PIPE_BUF);
    if (done + chunk < length)
      for (size_t end = chunk; end > 0; --end)
        if (text[done + end - 1] == '\n') {
          chunk = end;
          break;
        }
    const ssize_t n = put(way, to, text + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) note_failed(st, errno);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (way == kGone) note_failed(st, EPIPE);
  if (done < length) g_dropped += lines_in(text + done, length - done);
}

// How many bytes at the end of text may begin a UTF-8 character that the
// next write finishes: kept back, so that a character cut between two writes
// is never written out as two bytes that are no character.
size_t unfinished_tail(const char* text, size_t length) {
  for (size_t back = 1; back <= 3 && back <= length; ++back) {
    const auto b = static_cast<unsigned char>(text[length - back]);
    if ((b & 0xC0) == 0x80) continue;
    const size_t need = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

// The run's names that hold a line feed (a cartridge called "a\nb.nes"): a
// line feed of the text where one of them stands is the name's, written out
// as the rest of what cannot be printed is, never the end of a line.
std::mutex g_names_mutex;
std::vector<std::string>& g_names = *new std::vector<std::string>;
std::atomic<bool> g_any_name{false};

enum Feed { kOwnFeed, kNameFeed, kUndecided };

// The line feed at text[at]: one of a name's (the part of the name's path
// component before its line feed stands before it, and the part after, up to
// an extension, after it), the text's own, or undecided while the text ends
// where the name could still go on. Names lock held.
Feed feed_at(std::string_view text, size_t at) {
  bool undecided = false;
  for (const std::string& name : g_names) {
    for (size_t i = name.find('\n'); i != std::string::npos; i = name.find('\n', i + 1)) {
      const size_t slash = name.rfind('/', i);
      const size_t from = slash == std::string::npos ? 0 : slash + 1;
      size_t to = name.find('/', i + 1);
      if (to == std::string::npos) to = name.size();
      const std::string_view before(name.data() + from, i - from);
      std::string_view after(name.data() + i + 1, to - i - 1);
      // A name may be shown without its extension (a game's name).
      if (const size_t dot = after.find('.'); dot != std::string_view::npos && dot > 0) after = after.substr(0, dot);
      if (before.empty() && after.empty()) continue;
      if (at < before.size() || text.substr(at - before.size(), before.size()) != before) continue;
      const std::string_view rest = text.substr(at + 1, after.size());
      if (rest == after) return kNameFeed;
      if (rest.size() < after.size() && after.substr(0, rest.size()) == rest) undecided = true;
    }
  }
  return undecided ? kUndecided : kOwnFeed;
}

// Every line the programs write shows what cannot be printed written out (a
// name holding a line break or a terminal's escape sequence never splits a
// line or drives the terminal), as the messages that show a name do.
std::string shown(const char* text, size_t length) {
  const std::string_view all(text, length);
  if (!g_any_name.load()) return cyc_shown_text(all, true);
  std::lock_guard<std::mutex> lock(g_names_mutex);
  std::string out;
  size_t from = 0;
  for (size_t at = all.find('\n'); at != std::string_view::npos; at = all.find('\n', at + 1)) {
    if (feed_at(all, at) != kNameFeed) continue;
    out += cyc_shown_text(all.substr(from, at - from), true);
    out += "\\n";
    from = at + 1;
  }
  return out + cyc_shown_text(all.substr(from), true);
}

// How much of text (a stream's lines not written yet) can go now: up to
// the end of its last line (whole: only where that line ended), stopping
// before a line where a name could still be cut by the end of the text.
size_t ready_part(const std::string& text, bool whole) {
  std::unique_lock<std::mutex> lock(g_names_mutex, std::defer_lock);
  if (g_any_name.load()) lock.lock();
  size_t line_start = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    const Feed feed = g_any_name.load() ? feed_at(text, at) : kOwnFeed;
    if (feed == kUndecided) return line_start;
    if (feed == kOwnFeed) line_start = at + 1;
  }
  return whole ? line_start : text.size();
}

// stdout and stderr: whole lines to the channel of the descriptor's
// destination now (the session log may have taken its place).
struct Stream {
  int fd;
  std::string partial;  // a line not ended yet
};
Stream& g_out = *new Stream{STDOUT_FILENO, {}};
Stream& g_err = *new Stream{STDERR_FILENO, {}};

// What stderr said while the recall is on (see cyc_lines_recall).
struct Recall {
  std::mutex mutex;
  bool on = false;
  std::string text;
};
Recall& g_recall = *new Recall;
constexpr size_t kRecalledBytes = 8192;

void recall(const char* text, size_t length) {
  std::lock_guard<std::mutex> lock(g_recall.mutex);
  if (!g_recall.on) return;
  g_recall.text.append(text, length);
  if (g_recall.text.size() <= kRecalledBytes) return;
  // The latest whole lines.
  size_t cut = g_recall.text.size() - kRecalledBytes;
  const size_t feed = g_recall.text.find('\n', cut);
  g_recall.text.erase(0, feed == std::string::npos ? cut : feed + 1);
}

// Called with the stream's lock held.
ssize_t stream_write(void* cookie, const char* text, size_t length) {
  Stream& s = *static_cast<Stream*>(cookie);
  if (&s == &g_err && !g_in_child.load()) recall(text, length);
  if (g_in_child.load()) {
    write_unlocked(s.fd, text, length);
    return static_cast<ssize_t>(length);
  }
  const int fd = route(s.fd);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return static_cast<ssize_t>(length);
  Channel* c = never_waits(st, fd) ? nullptr : channel_of(fd, st);
  if (!c && !never_waits(st, fd)) {
    write_unlocked(fd, text, length);
    return static_cast<ssize_t>(length);
  }
  s.partial.append(text, length);
  if (!c) {
    // A file: written as it comes, and a failure (a full disk) is the stream's.
    const size_t sent = std::min(ready_part(s.partial, false),
                                 s.partial.size() - unfinished_tail(s.partial.data(), s.partial.size()));
    const std::string line = shown(s.partial.data(), sent);
    s.partial.erase(0, sent);
    return write_all_noted(fd, st, line.data(), line.size()) ? static_cast<ssize_t>(length) : -1;
  }
  size_t sent = ready_part(s.partial, true);
  if (s.partial.size() - sent > kLongestLine) sent = s.partial.size() - unfinished_tail(s.partial.data(), s.partial.size());
  if (sent > 0) {
    const std::string lines = shown(s.partial.data(), sent);
    send_lines(*c, lines.data(), lines.size());
    s.partial.erase(0, sent);
  }
  return static_cast<ssize_t>(length);
}

FILE* line_stream(Stream* s, int buffering) {
  cookie_io_functions_t calls{nullptr, stream_write, nullptr, nullptr};
  FILE* f = fopencookie(s, "w", calls);
  if (f) setvbuf(f, nullptr, buffering, buffering == _IONBF ? 0 : BUFSIZ);
  return f;
}

int owned_close(void* cookie) {
  Stream* s = static_cast<Stream*>(cookie);
  std::string rest;
  rest.swap(s->partial);
  const std::string line = shown(rest.data(), rest.size());
  const bool written = write_all(s->fd, line.data(), line.size());
  const int closed = close(s->fd);
  delete s;
  return written && closed == 0 ? 0 : -1;
}

void flush_partial(Stream& s) {
  if (s.partial.empty()) return;
  std::string rest;
  rest.swap(s.partial);
  cyc_lines_write(s.fd, rest.data(), rest.size());
}

void settle_at_exit() {
  cyc_lines_settle();
  g_final = true;
}

}  // namespace

void cyc_lines_install(int argc, char** argv) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  note_run_stream(STDOUT_FILENO);
  note_run_stream(STDERR_FILENO);
  note_saves_folder();
  for (int k = 1; k < argc && argv; ++k) {
    cyc_lines_name(argv[k]);
    each_named_part(argv[k], note_argument_file);
  }
  // A background job on a terminal that stops its writers (`stty tostop`)
  // would be stopped by its first line until the shell brought it back:
  // ignored, SIGTTOU lets the line go to the terminal instead.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, nullptr);
  // Buffered as the library would have buffered them.
  FILE* out = line_stream(&g_out, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF);
  FILE* err = line_stream(&g_err, _IONBF);
  if (!out || !err) return;
  std::fflush(stdout);
  std::fflush(stderr);
  stdout = out;
  stderr = err;
  pthread_atfork(nullptr, nullptr, [] { g_in_child = true; });
  // Registered first, so it runs after every other exit handler has written.
  std::atexit(settle_at_exit);
}

FILE* cyc_lines_fdopen_file(int fd) {
  Stream* s = new Stream{fd, {}};
  FILE* f = fopencookie(s, "w", cookie_io_functions_t{nullptr, stream_write, nullptr, owned_close});
  if (!f) delete s;
  return f;
}

void cyc_lines_write(int fd, const char* raw, size_t raw_length) {
  if (raw_length == 0) return;
  // A child forked from a thread may not allocate: it writes as a handler does.
  if (g_in_child.load()) {
    write_unlocked(fd, raw, raw_length);
    return;
  }
  fd = route(fd);
  const std::string lines = shown(raw, raw_length);
  const char* text = lines.data();
  const size_t length = lines.size();
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return;
  Channel* c = never_waits(st, fd) ? nullptr : channel_of(fd, st);
  if (c) send_lines(*c, text, length);
  else if (never_waits(st, fd)) write_all_noted(fd, st, text, length);
  else write_raw_unlocked(fd, text, length);  // routed and shown already
}

void cyc_lines_keep_off(bool out, bool err) {
  // What was written so far goes where it was meant to.
  std::fflush(stdout);
  std::fflush(stderr);
  flockfile(stdout);
  flockfile(stderr);
  if (g_kept_off[STDOUT_FILENO].load() != out) flush_partial(g_out);
  if (g_kept_off[STDERR_FILENO].load() != err) flush_partial(g_err);
  g_kept_off[STDOUT_FILENO] = out;
  g_kept_off[STDERR_FILENO] = err;
  funlockfile(stderr);
  funlockfile(stdout);
}

void cyc_lines_keep_elsewhere(int fd) { g_elsewhere = fd; }

void cyc_lines_inputs_known(bool known) { g_inputs_known = known; }

void cyc_lines_name(const char* name) {
  if (!name || !std::strchr(name, '\n')) return;
  std::lock_guard<std::mutex> lock(g_names_mutex);
  if (std::find(g_names.begin(), g_names.end(), name) != g_names.end()) return;
  each_named_part(name, [](const char* part) {
    if (std::strchr(part, '\n')) g_names.emplace_back(part);
  });
  g_any_name = true;
}

int cyc_lines_destination(int fd) { return route(fd); }

void cyc_lines_write_from_handler(int fd, const char* text, size_t length) {
  const int saved_errno = errno;
  write_unlocked(fd, text, length);
  errno = saved_errno;
}

uint64_t cyc_lines_dropped() { return g_dropped.load(); }

namespace {

// Writes what the channels hold while their readers take it: one that took
// nothing for kCycLinesPatienceMs (a reader stopped, not a slow one) is given
// up, its lines dropped and counted, and not waited for again; at until
// (monotonic ns; -1: no bound) what still waits is dropped too. The lines dropped.
uint64_t settle_channels(int64_t until) {
  const int64_t patience = int64_t{kCycLinesPatienceMs} * 1'000'000;
  uint64_t dropped = 0;
  for (;;) {
    const bool last = until >= 0 && now_ns() >= until;
    bool waiting = false;
    const int count = g_channel_count.load(std::memory_order_acquire);
    for (int k = 0; k < count; ++k) {
      Channel& c = *g_channels[k];
      std::lock_guard<std::mutex> lock(c.mutex);
      push(c);
      if (c.waiting.empty()) continue;
      if (last || c.given_up || now_ns() - c.since > patience) {
        dropped += drop_waiting(c);
        c.given_up = true;
        continue;
      }
      waiting = true;
    }
    if (!waiting) return dropped;
    std::unique_lock<std::mutex> lock(g_progress_mutex);
    g_progress.wait_for(lock, std::chrono::milliseconds(20));
  }
}

}  // namespace

void cyc_lines_settle() {
  if (g_final.load() || g_in_child.load()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  flockfile(stdout);
  flush_partial(g_out);
  funlockfile(stdout);
  flockfile(stderr);
  flush_partial(g_err);
  funlockfile(stderr);
  settle_channels(-1);
}

uint64_t cyc_lines_settle_within(int ms) {
  if (g_in_child.load()) return 0;
  return settle_channels(now_ns() + int64_t{ms} * 1'000'000);
}

int cyc_lines_run_stream_failure(int fd) {
  return fd == STDOUT_FILENO || fd == STDERR_FILENO ? g_run_streams[fd].failed.load() : 0;
}

void cyc_lines_check_close(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0 && close(copy) != 0 && errno != EINTR) note_failed(st, errno);
}

bool cyc_start_thread_without_signals(void* (*body)(void*)) {
  // The signals are the main thread's to take: the new thread starts with
  // all of them blocked.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const bool started = pthread_create(&thread, &attr, body, nullptr) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void cyc_lines_recall(bool on) {
  std::lock_guard<std::mutex> lock(g_recall.mutex);
  g_recall.on = on;
  g_recall.text.clear();
}

std::string cyc_lines_recalled() {
  std::lock_guard<std::mutex> lock(g_recall.mutex);
  return g_recall.text;
}
