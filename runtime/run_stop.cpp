// The stop request and the signal handlers that make it.
#include "runtime/run_stop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include "runtime/diag_log.h"
#include "runtime/files/line_out.h"
#include "runtime/files/run_files.h"

namespace {

// -1 while no stop was requested. A lock-free atomic is safe in a handler.
std::atomic<int> g_code{-1};
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Every signal that asks the process to end and that nothing in it uses: by
// default each would end it at once and lose the saves. Signals of a fault,
// a limit or a profiler keep their own action.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];
// Who the handlers speak for: a headless run exits 128 + the signal, the
// window and its launcher 0.
std::atomic<int> g_mode{CYC_STOP_HEADLESS};

// Deliveries of the first signal within this long of it are that one request:
// a wrapper that hands a signal on to the game which its sender also sent to
// the game (run.sh and `pkill -f`, `timeout` signalling its child and then
// its group, a service manager or a task manager ending a process tree).
// Only a delivery after it is the user asking again.
constexpr int64_t kRepeatNs = 1'000'000'000;
// When the handler took the first signal; -1 before it has read its clock.
std::atomic<int64_t> g_first_at{-1};
static_assert(std::atomic<int64_t>::is_always_lock_free);
int64_t (*g_stop_clock_for_tests)() = nullptr;

// Monotonic nanoseconds (clock_gettime is safe in a handler).
int64_t stop_clock_ns() {
  if (g_stop_clock_for_tests) return g_stop_clock_for_tests();
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void on_broken_pipe(int) {}

std::atomic<int (*)(int)> g_finish{nullptr};

void finish_at_exit() { cyc_run_finish(0); }

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    default: return "";
  }
}

// The files the end of the run writes. An entry's text is complete before it
// counts (release); a handler reads only the entries counted (acquire).
constexpr int kExitWrites = 6;
constexpr size_t kExitWriteText = 4400;  // a path of 4,095 bytes and its words
struct ExitWrite {
  char what[kExitWriteText];
  std::atomic<bool> pending;
  bool save;  // a save of the game's, not another output of the run (its last picture)
};
ExitWrite g_exit_writes[kExitWrites];
std::atomic<int> g_exit_write_count{0};
static_assert(std::atomic<bool>::is_always_lock_free);

// A line a handler says, made in place (no allocation, no stdio). Each line
// is made once: the first signal's by the handler that took the request, the
// second's by the first handler to get here.
struct Line {
  char* at;
  char* end;
  void put(const char* text) {
    while (*text && at < end) *at++ = *text++;
  }
};
char g_ending_line[256];
char g_unwritten_line[kExitWrites * kExitWriteText + 256];
std::atomic<bool> g_unwritten_said{false};

void say(const char* start, const Line& line) {
  cyc_diag_warn_from_handler(start, static_cast<size_t>(line.at - start));
}

// Whether the end of the run has a save of the game's to write.
bool any_save() {
  const int count = g_exit_write_count.load(std::memory_order_acquire);
  for (int k = 0; k < count; ++k)
    if (g_exit_writes[k].save) return true;
  return false;
}

// The first signal in the window or its launcher: each closes as its close
// button closes it, which takes a moment (the window's files, the saves).
void say_ending(int sig) {
  Line line{g_ending_line, g_ending_line + sizeof g_ending_line - 1};
  const bool launcher = g_mode.load() == CYC_STOP_LAUNCHER;
  const bool saves = !launcher && any_save();
  line.put(signal_name(sig));
  if (launcher) line.put(": the launcher is closing as if its window were closed, keeping what was changed in it (");
  else line.put(saves ? ": the session is ending as if the window were closed, its saves written first ("
                      : ": the session is ending as if the window were closed (");
  line.put(signal_name(sig));
  line.put(" again a second or more later ends it at once");
  line.put(launcher ? ", without that)\n" : saves ? ", without them)\n" : ")\n");
  say(g_ending_line, line);
}

// "; not written: WHAT, WHAT" for the files the end of the run has yet to
// write; their count.
int put_unwritten(Line* line) {
  const int count = g_exit_write_count.load(std::memory_order_acquire);
  int unwritten = 0;
  for (int k = 0; k < count; ++k) {
    if (!g_exit_writes[k].pending.load()) continue;
    line->put(unwritten++ ? ", " : "; not written: ");
    line->put(g_exit_writes[k].what);
  }
  return unwritten;
}

// The same signal again ends the run now: which of its files were not written.
void say_unwritten(int sig) {
  if (g_unwritten_said.exchange(true)) return;
  Line line{g_unwritten_line, g_unwritten_line + sizeof g_unwritten_line - 1};
  line.put(signal_name(sig));
  switch (g_mode.load()) {
    case CYC_STOP_HEADLESS: line.put(" again: the run ended at once"); break;
    case CYC_STOP_WINDOW: line.put(" again: the session ended at once"); break;
    case CYC_STOP_LAUNCHER: line.put(" again: the launcher ended at once, without what was changed in it"); break;
  }
  const int count = g_exit_write_count.load(std::memory_order_acquire);
  if (count > 0 && put_unwritten(&line) == 0) line.put(any_save() ? ", its saves written" : ", its files written");
  line.put("\n");
  say(g_unwritten_line, line);
}

// The held end (see cyc_run_set_held_end): a thread woken by the first stop
// signal (sem_post is safe in a handler).
std::atomic<int (*)()> g_held_end{nullptr};
sem_t g_held_wake;
std::once_flag g_held_thread;
// Who ends the program: nobody yet, the main thread's end, the held end; or
// the main thread's end wrote its files.
enum : int { kSavesOpen, kSavesByEnd, kSavesByHeldEnd, kSavesWritten };
std::atomic<int> g_end_saves{kSavesOpen};
std::atomic<int> g_end_code{0};
std::atomic<int64_t> g_saves_written_at{-1};

int64_t real_clock_ns() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void sleep_until_ns(int64_t when) {
  const struct timespec at = {static_cast<time_t>(when / 1'000'000'000), static_cast<long>(when % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The held end's own line may wait behind a line begun (line_out.h): it goes
// out, for a moment, before the process ends.
[[noreturn]] void end_process(int code) {
  cyc_lines_settle_within(kCycLinesPatienceMs);
  _exit(code);
}

// Ends the process for the main thread's end when it has not ended within
// the bound after its writes; returns when it wrote again since (a later end).
void end_after_written() {
  const int64_t written_at = g_saves_written_at.load();
  sleep_until_ns(written_at + int64_t{kCycHeldEndMs} * 1'000'000);
  if (g_end_saves.load() != kSavesWritten || g_saves_written_at.load() != written_at) return;
  // The lines waiting for their readers go out first, for a moment.
  const uint64_t dropped = cyc_lines_settle_within(kCycLinesPatienceMs);
  char lost[80] = "";
  if (dropped) std::snprintf(lost, sizeof lost, "; %llu line%s waiting for a reader dropped",
                             static_cast<unsigned long long>(dropped), dropped == 1 ? "" : "s");
  char line[240];
  const int n = std::snprintf(line, sizeof line,
                              "%s: the program did not end within %d seconds of writing its files%s; it ended then\n",
                              cyc_run_stop_signal_name(), kCycHeldEndMs / 1000, lost);
  cyc_diag_warn_from_handler(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
  end_process(g_end_code.load());
}

void* held_end_thread(void*) {
  for (;;) {
    while (sem_wait(&g_held_wake) != 0) {
    }
    sleep_until_ns(real_clock_ns() + int64_t{kCycHeldEndMs} * 1'000'000);
    for (;;) {
      int (*held_end)() = g_held_end.load();
      if (!held_end || !cyc_run_stop_requested()) break;  // the run it was armed for is over
      int state = kSavesOpen;
      if (g_end_saves.compare_exchange_strong(state, kSavesByHeldEnd)) end_process(held_end());
      if (state == kSavesWritten) end_after_written();
      // The main thread's end writes: it finishes (or gives the end back).
      else sleep_until_ns(real_clock_ns() + 20'000'000);
    }
  }
  return nullptr;
}

void start_held_end_thread() {
  if (sem_init(&g_held_wake, 0, 0) == 0) cyc_start_thread_without_signals(held_end_thread);
}

void on_signal(int sig) {
  const int64_t now = stop_clock_ns();
  const int mode = g_mode.load();
  int none = -1;
  g_code.compare_exchange_strong(none, mode == CYC_STOP_HEADLESS ? 128 + sig : 0);
  // A stream output whose reader takes nothing no longer holds the run.
  cyc_run_files_set_stopping(true);
  int no_signal = 0;
  if (g_signal.compare_exchange_strong(no_signal, sig)) {
    g_first_at.store(now);
    // A headless run says it stopped after the frame it is in.
    if (mode != CYC_STOP_HEADLESS) say_ending(sig);
    if (g_held_end.load()) sem_post(&g_held_wake);
    return;
  }
  if (no_signal != sig) return;
  // The same request handed on again (the first handler may still be on its
  // way in another thread, its clock not read yet).
  const int64_t first = g_first_at.load();
  if (first < 0 || now - first < kRepeatNs) return;
  // Asked again: the run did not end by itself, so the signal does what it
  // always did. It is blocked while this handler runs and arrives after it.
  say_unwritten(sig);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

}  // namespace

void cyc_run_request_stop(int exit_code) {
  int none = -1;
  g_code.compare_exchange_strong(none, exit_code < 0 ? 0 : exit_code & 0xFF);
  cyc_run_files_set_stopping(true);
}

bool cyc_run_stop_requested() { return g_code.load() >= 0; }

int cyc_run_stop_signal() { return g_signal.load(); }

const char* cyc_run_stop_signal_name() { return signal_name(g_signal.load()); }

namespace {
char g_cause[256];
}  // namespace

void cyc_run_stop_set_cause(const char* cause) { std::snprintf(g_cause, sizeof g_cause, "%s", cause ? cause : ""); }

const char* cyc_run_stop_cause() {
  if (g_signal.load()) return cyc_run_stop_signal_name();
  return g_cause[0] ? g_cause : nullptr;
}

int cyc_run_stop_exit_code(int code) {
  const int requested = g_code.load();
  return requested > 0 ? requested : code;
}

void cyc_run_stop_reset() {
  g_code.store(-1);
  cyc_run_files_set_stopping(false);
  g_cause[0] = 0;
  g_signal.store(0);
  g_first_at.store(-1);
  g_exit_write_count.store(0);
  g_unwritten_said.store(false);
  g_held_end.store(nullptr);
  g_end_saves.store(kSavesOpen);
  g_saves_written_at.store(-1);
}

void cyc_run_set_held_end(int (*held_end)()) {
  if (held_end) std::call_once(g_held_thread, start_held_end_thread);
  g_held_end.store(held_end);
}

void cyc_run_end_take() {
  int state = kSavesOpen;
  if (g_end_saves.compare_exchange_strong(state, kSavesByEnd) || state != kSavesByHeldEnd) return;
  // The held end writes and ends the process.
  for (;;) pause();
}

void cyc_run_end_give_back() {
  int state = kSavesByEnd;
  g_end_saves.compare_exchange_strong(state, kSavesOpen);
}

void cyc_run_end_written(int code) {
  g_end_code.store(code);
  g_saves_written_at.store(real_clock_ns());
  g_end_saves.store(kSavesWritten);
}

int cyc_run_exit_write_add(const char* what, bool pending, bool save) {
  const int k = g_exit_write_count.load();
  if (k >= kExitWrites) return -1;
  ExitWrite& w = g_exit_writes[k];
  const size_t n = std::min(std::strlen(what), sizeof w.what - 1);
  std::memcpy(w.what, what, n);
  w.what[n] = 0;
  w.pending.store(pending);
  w.save = save;
  g_exit_write_count.store(k + 1, std::memory_order_release);
  return k;
}

void cyc_run_exit_write_pending(int handle, bool pending) {
  if (handle >= 0 && handle < g_exit_write_count.load()) g_exit_writes[handle].pending.store(pending);
}

int cyc_run_exit_writes_unwritten(char* out, size_t size) {
  if (!out || size == 0) return 0;
  Line line{out, out + size - 1};
  const int unwritten = put_unwritten(&line);
  *line.at = 0;
  return unwritten;
}

void cyc_run_set_finish(int (*finish)(int)) {
  // Registered once, when the first run sets its end: later than whatever
  // that end writes through was made, so it runs before those go away.
  static std::once_flag registered;
  if (finish) std::call_once(registered, [] { std::atexit(finish_at_exit); });
  g_finish.store(finish);
}

int cyc_run_finish(int code) {
  int (*finish)(int) = g_finish.exchange(nullptr);
  return finish ? finish(code) : code;
}

void cyc_run_stop_set_clock_for_tests(int64_t (*now_ns)()) { g_stop_clock_for_tests = now_ns; }

void cyc_run_stop_on_signals(CycRunStopSignals which) {
  g_mode.store(which);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // System calls the signal interrupts go on: the request is looked at
  // between frames, and the code around them need not expect EINTR.
  action.sa_flags = SA_RESTART;
  for (int k = 0; k < kSignalCount; ++k) {
    if (g_installed[k]) continue;
    // A signal the run was started ignoring (nohup, a background job of a
    // script) stays ignored: whoever started it asked for that.
    struct sigaction current {};
    if (sigaction(kSignals[k], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    g_installed[k] = sigaction(kSignals[k], &action, &g_previous[k]) == 0;
  }
}

void cyc_run_stop_restore_signals() {
  for (int k = 0; k < kSignalCount; ++k) {
    if (!g_installed[k]) continue;
    sigaction(kSignals[k], &g_previous[k], nullptr);
    g_installed[k] = false;
  }
}

void cyc_run_catch_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = on_broken_pipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}
