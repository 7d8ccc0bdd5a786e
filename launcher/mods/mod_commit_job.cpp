// The mod commit worker. Two threads touch a job: the launcher thread and at
// most one worker. done and cancel cross between them as atomics; progress and
// status go under the mutex; ok and error are read only after done and join.
#include "launcher/mods/mod_commit_job.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "runtime/files/utf8_cut.h"

// Set by the launcher loop to its own job so other code can read the commit's state.
LauncherModCommitJob* g_mod_commit_job = nullptr;

namespace {
// Fallback text for any failure whose callback or exception gives an empty message, so an error
// buffer is never left blank after a failure.
constexpr const char* kFailed = "The mod operation failed.";

// Takes the destination as a reference to an array, so N is always the real buffer length and no
// caller can pass a wrong size.
template <size_t N>
void set_text(char (&dst)[N], const char* text) {
  cyc_utf8_copy(dst, N, text);
}
}  // namespace

LauncherModCommitJob::~LauncherModCommitJob() {
  // Only a commit run through run_with_progress ever sees cancel, because
  // commit_job_report_progress checks it. A plain run cannot be stopped, and the join below waits
  // until it returns.
  if (run_with_progress) cancel.store(true);
  if (thread.joinable()) thread.join();
}

bool LauncherModCommitJob::queue(RunFn fn, ErrorFn err, void* user, const char* launch_path,
                                 RunProgressFn fn_progress) {
  // Refused while a job is active: the worker reads path, run and user_data without a lock, so
  // overwriting them mid-run would race.
  if (!fn || active) return false;
  try {
    // The string assignment can throw; the failure becomes the job's error text and nothing is
    // armed.
    path = launch_path ? launch_path : "";
  } catch (const std::exception& e) {
    set_text(error, e.what()[0] ? e.what() : kFailed);
    return false;
  }
  user_data = user;
  error_text = err;
  run = fn;
  run_with_progress = fn_progress;
  cancel.store(false);
  {
    std::lock_guard<std::mutex> lock(mutex);
    status[0] = 0;
    // -1 means no fraction is known yet; draw_mod_commit_window shows a sweeping bar for it.
    progress = -1.0f;
  }
  error[0] = 0;
  ok = false;
  done.store(false);
  // The thread is not started here. start_if_pending starts it later in the loop pass, which lets
  // mod_commit_loop_step set close_when_done first.
  active = true;
  start_pending = true;
  return true;
}

void LauncherModCommitJob::set_prepare_error(const char* text) {
  // A null or empty text becomes kFailed. show_failure prefers prepare_error whenever it is
  // non-empty, so this text always wins over job->error.
  set_text(prepare_error, text && *text ? text : kFailed);
}

// Records which provider, path and token were last prepared. precheck compares against them to
// skip a repeat preparation, and a new record clears prepare_failed.
bool LauncherModCommitJob::set_pending_prepare(const HaldenLauncherCModProvider* provider, const char* launch_path,
                                               uint64_t token) {
  try {
    pending_path = launch_path ? launch_path : "";
  } catch (const std::exception& e) {
    set_prepare_error(e.what());
    return false;
  }
  pending_provider = provider;
  pending_token = token;
  pending = true;
  prepare_failed = false;
  return true;
}

// The prepare callback returns 1 for ready (no commit needed), 0 for commit needed, and anything
// else for failure. For example, prepare returns 0, a commit exists and no job is active, so the
// commit is queued and 2 is returned.
int LauncherModCommitJob::run_prepare(const HaldenLauncherCModProvider* p, const char* launch_path, bool launch) {
  // Cleared first so a message from an earlier attempt cannot be shown for this one.
  prepare_error[0] = 0;
  if (!p || !p->prepare) {
    set_prepare_error(nullptr);
    return 3;
  }
  int r;
  try {
    r = p->prepare(p->user_data, launch_path ? launch_path : "");
  } catch (const std::exception& e) {
    set_prepare_error(e.what());
    prepare_failed = true;
    return 3;
  } catch (...) {
    set_text(prepare_error, "The mod preparation callback raised an exception.");
    prepare_failed = true;
    return 3;
  }
  if (r == 1) return 1;
  if (r != 0) {
    const char* text = p->last_error ? p->last_error(p->user_data) : nullptr;
    set_text(prepare_error, text && *text ? text : kFailed);
    return 3;
  }
  // Stored before queueing. mod_commit_loop_step reads it after collect to decide whether a
  // successful commit starts the game.
  launch_when_done = launch;
  if (!p->commit || active) return 3;
  if (!queue(p->commit, p->last_error, p->user_data, launch_path, p->commit_with_progress)) return 3;
  return 2;
}

// Assigning to a joinable std::thread terminates the process. Here the old thread is always
// joined: queue refuses while active, and active is cleared only in collect after the join.
void LauncherModCommitJob::start_if_pending() {
  if (!start_pending) return;
  start_pending = false;
  thread = std::thread(commit_job_thread_body, this);
}

// Returns false while the worker runs. After the join, active drops so queue accepts a new commit.
bool LauncherModCommitJob::collect() {
  if (!active || !done.load()) return false;
  if (thread.joinable()) thread.join();
  active = false;
  return true;
}

// Both values are copied under one lock, so the fraction and the status come from the same report.
void LauncherModCommitJob::read_progress(float* fraction, char* text, size_t size) {
  std::lock_guard<std::mutex> lock(mutex);
  if (fraction) *fraction = progress;
  if (text && size) cyc_utf8_copy(text, size, status);
}

// The progress variant is preferred and gets commit_job_report_progress with the job as its user
// pointer. A nonzero return means success.
void commit_job_thread_body(LauncherModCommitJob* job) {
  try {
    int r = job->run_with_progress
                ? job->run_with_progress(job->user_data, job->path.c_str(), commit_job_report_progress, job)
                : job->run(job->user_data, job->path.c_str());
    job->ok = r != 0;
    if (!r) {
      const char* text = job->error_text ? job->error_text(job->user_data) : nullptr;
      set_text(job->error, text && *text ? text : kFailed);
    }
  } catch (const std::exception& e) {
    job->ok = false;
    set_text(job->error, e.what()[0] ? e.what() : kFailed);
  } catch (...) {
    job->ok = false;
    set_text(job->error, "The mod operation raised an exception.");
  }
  // Stored last, after ok and error, because the launcher thread reads those only after it sees
  // done and joins.
  job->done.store(true);
}

// Returning 0 asks the provider to stop. Cancel is checked both before and after the lock. A
// fraction of 0.25 is kept; 1.5 becomes -1, which gives the sweeping bar.
int commit_job_report_progress(void* user, const char* status, float fraction) {
  auto* job = static_cast<LauncherModCommitJob*>(user);
  if (job->cancel.load()) return 0;
  std::lock_guard<std::mutex> lock(job->mutex);
  job->progress = (fraction >= 0.0f && fraction <= 1.0f) ? fraction : -1.0f;  // NaN fails both tests
  set_text(job->status, status);
  return job->cancel.load() ? 0 : 1;
}
