// The commit of the mod selection before PLAY, on one reusable worker thread
// with a progress report the "Preparing game" modal shows, plus the provider's
// optional preparation step that decides whether a commit is needed at all.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/model/mod_provider.h"

struct LauncherModCommitJob {
  using RunFn = int (*)(void*, const char*);
  using RunProgressFn = int (*)(void*, const char*, HaldenLauncherCModProgress, void*);
  using ErrorFn = const char* (*)(void*);

  std::thread thread;
  // Written by the worker and read by the launcher thread while it runs.
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  std::mutex mutex;  // guards progress and status
  float progress = -1.0f;
  char status[1024] = {};
  bool active = false;
  bool start_pending = false;
  bool ok = false;  // read only after done was seen and the worker joined
  RunFn run = nullptr;
  RunProgressFn run_with_progress = nullptr;
  ErrorFn error_text = nullptr;
  void* user_data = nullptr;
  std::string path;
  char error[1024] = {};
  const HaldenLauncherCModProvider* pending_provider = nullptr;
  std::string pending_path;
  uint64_t pending_token = 0;
  bool pending = false;
  bool launch_when_done = false;
  bool prepare_failed = false;
  char prepare_error[1024] = {};
  bool close_when_done = false;

  LauncherModCommitJob() = default;
  LauncherModCommitJob(const LauncherModCommitJob&) = delete;
  LauncherModCommitJob& operator=(const LauncherModCommitJob&) = delete;
  ~LauncherModCommitJob();

  bool queue(RunFn run, ErrorFn error_text, void* user_data, const char* path, RunProgressFn run_with_progress);
  void set_prepare_error(const char* text);
  bool set_pending_prepare(const HaldenLauncherCModProvider* provider, const char* path, uint64_t token);
  // 1 ready, 2 commit queued, 3 failed.
  int run_prepare(const HaldenLauncherCModProvider* provider, const char* path, bool launch);

  // Launcher thread, each frame: starts an armed worker.
  void start_if_pending();
  // Launcher thread: joins a finished worker; true when one was collected.
  bool collect();
  // Copies the progress report under the lock.
  void read_progress(float* fraction, char* text, size_t size);
};

void commit_job_thread_body(LauncherModCommitJob* job);
int commit_job_report_progress(void* job, const char* status, float fraction);

// The job of the running launcher loop, for the footer; null outside the loop.
extern LauncherModCommitJob* g_mod_commit_job;

struct LauncherModel;
struct LauncherTheme;

// The launcher loop's part, once per pass after the frame: collect a finished
// worker (true when the launcher must quit now), run the provider's
// preparation ahead of time when the selection changed, and start an armed
// worker. `quit_requested`: the launcher is closing; `ui_busy`: a popup is
// open or a control is in use (no preparation then).
bool mod_commit_loop_step(LauncherModCommitJob* job, LauncherModel* model, bool quit_requested, bool ui_busy);
// PLAY with a job object: true when the game may start at once; otherwise the
// commit runs (the game starts when it succeeds) or the failure is shown.
bool mod_commit_press_play(LauncherModCommitJob* job, LauncherModel* model);
// What the launcher shows instead of its pages while a commit is active: the
// backdrop and the "Preparing game" window. A close request asks a commit
// that reports progress to cancel.
void draw_mod_commit_window(LauncherModCommitJob* job, const LauncherTheme& theme);
