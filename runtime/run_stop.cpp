// The stop request and the signal handlers that make it.
#include "runtime/run_stop.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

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
// 128 + the signal for a headless run, 0 for the window.
std::atomic<bool> g_window{false};

void on_broken_pipe(int) {}

std::atomic<int (*)(int)> g_finish{nullptr};

void finish_at_exit() { cyc_run_finish(0); }

void on_signal(int sig) {
  int none = -1;
  g_code.compare_exchange_strong(none, g_window.load() ? 0 : 128 + sig);
  int no_signal = 0;
  if (g_signal.compare_exchange_strong(no_signal, sig)) return;
  // Asked again: the run did not end by itself, so the signal does what it
  // always did. It is blocked while this handler runs and arrives after it.
  if (no_signal == sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
  }
}

}  // namespace

void cyc_run_request_stop(int exit_code) {
  int none = -1;
  g_code.compare_exchange_strong(none, exit_code < 0 ? 0 : exit_code & 0xFF);
}

bool cyc_run_stop_requested() { return g_code.load() >= 0; }

int cyc_run_stop_signal() { return g_signal.load(); }

const char* cyc_run_stop_signal_name() {
  switch (g_signal.load()) {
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

int cyc_run_stop_exit_code(int code) {
  const int requested = g_code.load();
  return requested > 0 ? requested : code;
}

void cyc_run_stop_reset() {
  g_code.store(-1);
  g_signal.store(0);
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

void cyc_run_stop_on_signals(CycRunStopSignals which) {
  g_window.store(which == CYC_STOP_WINDOW);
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
