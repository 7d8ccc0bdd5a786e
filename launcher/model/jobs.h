// Background jobs: at most one long host operation at a time on a detached
// worker thread, one process-wide job record guarded by one mutex, polled by
// the launcher's main loop once per frame. Every job calls a host callback from
// the descriptor; without it the start operations refuse.
#pragma once
#include <cstdint>

#include "launcher/model/launcher_model.h"

enum LauncherJobKind : int32_t {
  LAUNCHER_JOB_DISC_PREPARE = 0,
  LAUNCHER_JOB_REBUILD = 1,
  LAUNCHER_JOB_TOOLCHAIN = 2,
  LAUNCHER_JOB_FMV_OPTIMIZE = 3,
  LAUNCHER_JOB_FMV_TIMING = 4,
  LAUNCHER_JOB_BIOS_PREPARE = 5,
  LAUNCHER_JOB_CONTENT_IMPORT = 6,
};

struct LauncherJob {
  LauncherModel* owner;  // null when no job result is pending
  uint64_t generation;   // which start filled the record
  char path[512];
  char output[512];
  char error[256];
  char status[256];
  char zip_path[512];
  char import_text[3][96];
  char import_resource[1024];
  float progress;        // -1 unknown
  int32_t kind;          // LauncherJobKind
  int32_t argument;      // toolchain: 1 install / 2 update, 0 from a zip
  int32_t result;        // non-zero: success
  int32_t done;
  int32_t status_changed;
  // What the worker calls, captured when the job starts.
  LauncherJobFileFn file_fn;
  LauncherJobFilePlainFn file_plain_fn;
  LauncherToolchainEnsureFn toolchain_fn;
  LauncherBiosPrepareFn bios_fn;
  const HaldenLauncherCModProvider* mod_provider;
  char game_path[512];
};

// The progress function handed to host callbacks (context = the job record).
void vog_job_progress(void* job, const char* text, float fraction);
// The worker body.
void vog_job_thread(LauncherJob* job);

bool vog_job_can_prepare_disc(const LauncherModel* model);
bool vog_job_can_prepare_bios(const LauncherModel* model);
bool vog_bios_needs_prepare(const LauncherModel* model);
const char* vog_job_bios_prepare_title(const LauncherModel* model);
const char* vog_job_bios_prepare_hint(const LauncherModel* model);
const char* vog_job_bios_prepare_button(const LauncherModel* model);
const char* vog_job_bios_prepare_blocker(const LauncherModel* model);
// The same reasons for any BIOS, also one not chosen yet (the retail notice's
// pending BIOS): whether a preparation could start now.
const char* vog_job_bios_generate_blocker(const LauncherModel* model);
bool vog_job_can_prepare_bios_now(const LauncherModel* model);
bool vog_job_toolchain_ready(const LauncherModel* model);

void vog_job_start_disc_prepare(LauncherModel* model, const char* image_path);
void vog_job_start_rebuild(LauncherModel* model);
void vog_job_open_fmv_optimize_prompt(LauncherModel* model);
void vog_job_close_fmv_optimize_prompt(LauncherModel* model);
void vog_job_start_fmv_optimize(LauncherModel* model);
void vog_job_open_fmv_timing_prompt(LauncherModel* model);
void vog_job_close_fmv_timing_prompt(LauncherModel* model);
void vog_job_start_fmv_timing(LauncherModel* model);
void vog_job_start_bios_prepare(LauncherModel* model);
void vog_job_start_toolchain(LauncherModel* model);
void vog_job_keep_toolchain(LauncherModel* model);
void vog_job_request_content_import(LauncherModel* model, const char* text1, const char* text2, const char* text3,
                                    const char* resource_path);
void vog_job_start_pending(LauncherModel* model);
void vog_job_poll(LauncherModel* model);
void vog_job_prepare_pending_bios(LauncherModel* model);
void vog_job_prepare_bios_checked(LauncherModel* model);
void vog_job_prepare_bios(LauncherModel* model);

// Setup state decided at model start (after its BIOS check).
void vog_job_init_setup_state(LauncherModel* model);
// True while a worker thread has not finished (for tests and shutdown).
bool vog_job_worker_busy();
