// config.ini's one writer (see settings_writer.h).
#include "frontend/settings_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "frontend/command_server.h"
#include "frontend/config_ini.h"
#include "frontend/line_trickle.h"
#include "runtime/files/file_access.h"
#include "runtime/files/line_out.h"

namespace {

std::atomic<uint64_t> g_generation{0};  // of the last record stamped

// The keys as taken, written back as they were.
void write_taken_keys(void* user, FILE* out) {
  const std::string& text = *static_cast<const std::string*>(user);
  std::fwrite(text.data(), 1, text.size(), out);
}

// A lock with a bounded wait (see cyc_settings_store_within), made of a mutex
// and a condition: std::timed_mutex's bounded lock (pthread_mutex_clocklock)
// is one the thread sanitizer does not see, which would hide the order of the
// writes from it (scripts/tsan.sh) and call the unlock after it a fault.
class StoreLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    free_.wait(lock, [this] { return !held_; });
    held_ = true;
  }
  bool try_lock() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) return false;
    held_ = true;
    return true;
  }
  template <class Clock, class Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& until) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!free_.wait_until(lock, until, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_lock_until(std::chrono::steady_clock::now() + wait);
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool held_ = false;
};

// One write of config.ini at a time.
StoreLock& g_store_lock = *new StoreLock;
uint64_t g_stored_generation = 0;
uint64_t g_failed_generation = 0;  // of the newest record whose write failed
// Why the newest write of the file failed; empty once a later one worked (the
// file then holds what was last handed or written).
std::string& g_lost_why = *new std::string;
std::atomic<bool> g_store_stall{false};     // the next write waits (a test's)
std::atomic<bool> g_store_stalled{false};  // one waits
std::atomic<bool> g_store_release{false};  // and may go on

// What failed, for stderr and the window. A lock of its own: the window's
// pass never waits for a write in progress.
struct Failures {
  std::mutex mutex;
  CycTrickle said{"the settings file could not be written", "times", false, 0, 0, {}};
  std::string unshown;  // the last failure the window has not shown
  // A failure was said since the file was last written: the next write that
  // works takes the word back (a change told "Not saved" while the cause was
  // mended before its write is kept, and must not stay said as lost).
  bool failed = false;
  std::string written_again;  // the file's name, once written again, until shown
};
Failures& g_failures = *new Failures;

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// quiet: a file the session leaves as it is, said on stderr at start.
void note_failure(const std::string& path, const char* why, const std::string& reason, bool quiet) {
  std::lock_guard<std::mutex> lock(g_failures.mutex);
  g_failures.unshown = reason;
  g_failures.failed = true;
  g_failures.written_again.clear();
  if (quiet) return;
  const std::string where = path + ": " + why;
  // Only the same failure again is counted: another is said in full, after
  // the count of the one before.
  if (g_failures.said.said && g_failures.said.last != where) {
    cyc_trickle_flush(&g_failures.said, now_ms(), CYC_QA_REFUSAL_REPORT_MS, true);
    g_failures.said.said = false;
  }
  cyc_trickle_say(&g_failures.said, "cannot write the settings file " + where, where, now_ms(),
                  CYC_QA_REFUSAL_REPORT_MS);
}

// The writer thread: writes the last record it was handed. Never destroyed:
// it outlives exit's destructors.
struct Writer {
  std::mutex mutex;
  std::condition_variable wake, idle;
  bool started = false;
  bool asked = false;  // a record waits
  bool writing = false;
  bool held = false;  // by a test, to see what waits for the writer
  CycSettingsRecord record;
};
Writer& g_writer = *new Writer;

void* writer_thread(void*) {
  std::unique_lock<std::mutex> lock(g_writer.mutex);
  for (;;) {
    g_writer.wake.wait(lock, [] { return g_writer.asked && !g_writer.held; });
    const CycSettingsRecord record = g_writer.record;
    g_writer.asked = false;
    g_writer.writing = true;
    lock.unlock();
    cyc_settings_store(record, nullptr, 0);
    lock.lock();
    g_writer.writing = false;
    g_writer.idle.notify_all();
  }
}

}  // namespace

void cyc_settings_record_stamp(CycSettingsRecord* record, const CycGameKeyHandler* game) {
  record->game_keys_kept = game && game->write_keys;
  record->game_keys.clear();
  if (record->game_keys_kept) {
    char* text = nullptr;
    size_t size = 0;
    if (FILE* f = open_memstream(&text, &size)) {
      game->write_keys(game->user, f);
      std::fclose(f);
      if (text) record->game_keys.assign(text, size);
    }
    std::free(text);
  }
  record->generation = ++g_generation;
}

namespace {

// The write, the store's lock held.
// reason: "NAME could not be written (WHY)"; why: WHY alone.
bool store_locked(std::unique_lock<StoreLock>& lock, const CycSettingsRecord& record, char* reason,
                  size_t reason_size, std::string* why_out = nullptr) {
  if (g_store_stall.exchange(false)) {
    g_store_stalled.store(true);
    while (!g_store_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_store_release.store(false);
    g_store_stalled.store(false);
  }
  if (record.generation <= g_stored_generation || record.path.empty()) return true;
  if (!record.refused.empty()) {
    g_failed_generation = std::max(g_failed_generation, record.generation);
    lock.unlock();
    note_failure(record.path, "", record.refused, true);
    if (reason && reason_size) std::snprintf(reason, reason_size, "%s", record.refused.c_str());
    if (why_out) *why_out = record.refused_why;
    return false;
  }
  const CycGameKeyHandler taken = {const_cast<std::string*>(&record.game_keys), nullptr, write_taken_keys};
  char why[300] = "";
  if (!write_settings_file(&record.settings, record.path.c_str(), record.game_keys_kept ? &taken : nullptr, why,
                           sizeof why, record.real.empty() ? nullptr : record.real.c_str())) {
    g_failed_generation = std::max(g_failed_generation, record.generation);
    g_lost_why = why;
    lock.unlock();
    char said[600];
    std::snprintf(said, sizeof said, "%s could not be written (%s)", cyc_file_name_part(record.path).c_str(), why);
    note_failure(record.path, why, said, false);
    if (reason && reason_size) std::snprintf(reason, reason_size, "%s", said);
    if (why_out) *why_out = why;
    return false;
  }
  g_stored_generation = record.generation;
  g_lost_why.clear();
  lock.unlock();
  // Written again: the failures counted until now are said first, and a
  // failure the window said (or was about to) gives way to the write.
  std::lock_guard<std::mutex> said(g_failures.mutex);
  cyc_trickle_flush(&g_failures.said, now_ms(), CYC_QA_REFUSAL_REPORT_MS, true);
  if (g_failures.failed) {
    g_failures.failed = false;
    g_failures.unshown.clear();
    g_failures.written_again = cyc_file_name_part(record.path);
  }
  return true;
}

}  // namespace

bool cyc_settings_store(const CycSettingsRecord& record, char* reason, size_t reason_size) {
  std::unique_lock<StoreLock> lock(g_store_lock);
  return store_locked(lock, record, reason, reason_size);
}

namespace {

// Why a bounded end did not write the file: a write it waited for.
std::string unfinished(int64_t wait_ms) {
  char why[120];
  std::snprintf(why, sizeof why, "a write of it begun before did not finish within %g seconds",
                static_cast<double>(wait_ms) / 1000);
  return why;
}

}  // namespace

bool cyc_settings_store_within(const CycSettingsRecord& record, int64_t wait_ms, std::string* why) {
  std::unique_lock<StoreLock> lock(g_store_lock, std::chrono::milliseconds(wait_ms));
  if (lock.owns_lock()) return store_locked(lock, record, nullptr, 0, why);
  if (why) *why = unfinished(wait_ms);
  return false;
}

bool cyc_settings_settle_within(int64_t wait_ms, std::string* why) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  {
    std::unique_lock<std::mutex> lock(g_writer.mutex);
    if (!g_writer.idle.wait_until(lock, until, [] { return !g_writer.asked && !g_writer.writing; })) {
      if (why) *why = unfinished(wait_ms);
      return false;
    }
  }
  // A write on another thread (the main thread's own) is done too.
  std::unique_lock<StoreLock> lock(g_store_lock, until);
  if (!lock.owns_lock()) {
    if (why) *why = unfinished(wait_ms);
    return false;
  }
  if (g_lost_why.empty()) return true;
  if (why) *why = g_lost_why;
  return false;
}

void cyc_settings_store_stall_for_tests(bool stall) {
  if (stall) g_store_stall.store(true);
  else if (g_store_stalled.load()) g_store_release.store(true);
  else g_store_stall.store(false);
}

bool cyc_settings_store_stalled_for_tests() { return g_store_stalled.load(); }

bool cyc_settings_writer_hand(const CycSettingsRecord& record) {
  std::lock_guard<std::mutex> lock(g_writer.mutex);
  if (!g_writer.started) g_writer.started = cyc_start_thread_without_signals(writer_thread);
  if (!g_writer.started) return false;
  g_writer.record = record;
  g_writer.asked = true;
  g_writer.wake.notify_one();
  return true;
}

uint64_t cyc_settings_next_generation() { return g_generation.load() + 1; }

CycSettingsOutcome cyc_settings_outcome(uint64_t generation) {
  std::lock_guard<StoreLock> lock(g_store_lock);
  if (g_stored_generation >= generation) return CycSettingsOutcome::written;
  return g_failed_generation >= generation ? CycSettingsOutcome::failed : CycSettingsOutcome::waiting;
}

bool cyc_settings_writer_settle(int64_t ms) {
  std::unique_lock<std::mutex> lock(g_writer.mutex);
  return g_writer.idle.wait_for(lock, std::chrono::milliseconds(ms),
                                [] { return !g_writer.asked && !g_writer.writing; });
}

void cyc_settings_writer_hold(bool hold) {
  std::lock_guard<std::mutex> lock(g_writer.mutex);
  g_writer.held = hold;
  g_writer.wake.notify_one();
}

bool cyc_settings_failure_unshown(char* reason, size_t reason_size) {
  std::lock_guard<std::mutex> lock(g_failures.mutex);
  if (g_failures.unshown.empty()) return false;
  if (reason && reason_size) std::snprintf(reason, reason_size, "%s", g_failures.unshown.c_str());
  g_failures.unshown.clear();
  return true;
}

bool cyc_settings_written_again_unshown(std::string* name) {
  std::lock_guard<std::mutex> lock(g_failures.mutex);
  if (g_failures.written_again.empty()) return false;
  if (name) *name = g_failures.written_again;
  g_failures.written_again.clear();
  return true;
}

void cyc_settings_failures_flush(bool final) {
  std::lock_guard<std::mutex> lock(g_failures.mutex);
  cyc_trickle_flush(&g_failures.said, now_ms(), CYC_QA_REFUSAL_REPORT_MS, final);
}
