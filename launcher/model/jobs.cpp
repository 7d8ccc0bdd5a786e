// Background jobs: one detached worker at a time, one process-wide job record
// guarded by one mutex, polled by the launcher's main loop once per frame.
//
// The worker only touches the record and the callbacks captured in it, never
// the model, which may be gone before the worker ends. A start is refused while
// any worker still runs, even one left over from an earlier launcher run, and
// each start stamps the record with a generation the model keeps, so a later
// model never mistakes an earlier run's result for its own.
#include "launcher/model/jobs.h"

#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "launcher/model/bios_check.h"
#include "launcher/model/disc_sets.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/selection_files.h"

namespace {

// Guards job_record, job_armed, worker_active and job_generation against the worker thread.
std::mutex job_mutex;
// The single record every job uses; the worker receives a pointer to it, so it outlives any model.
LauncherJob job_record;
bool job_armed = false;         // a content import waits for its thread
bool worker_active = false;     // a worker thread has not finished yet
// Increased by every claim and never reset, so generation 0 never belongs to a claimed record.
uint64_t job_generation = 0;

const char kThreadFailed[] = "Failed to start prepare thread.";

// Null and empty host texts both fall back to the given default.
const char* host_text(const char* text, const char* fallback) { return (text && *text) ? text : fallback; }
void set_text(char* field, size_t size, const char* text) { vog_str_copy(field, size, text); }
// sizeof(field) gives the buffer size only for arrays, so SET must be used with array fields,
// never with pointers.
#define SET(field, text) set_text(field, sizeof(field), text)

bool worker_running() {
  std::lock_guard<std::mutex> lock(job_mutex);
  return worker_active;
}

// A path too long to hold leaves the file selected with an empty path, which fails here.
bool has_game_path(const LauncherModel* m) { return m->file.selected && m->file.path[0]; }

// Fills the record for a new job and claims it for this model. False when a
// worker from any run is still busy.
bool claim_record(LauncherModel* m, int32_t kind, const char* path) {
  // Zeroing the record clears done, result, output, error and status left by the last job before
  // the new job is described.
  std::lock_guard<std::mutex> lock(job_mutex);
  if (worker_active) return false;
  std::memset(&job_record, 0, sizeof job_record);
  job_record.owner = m;
  job_record.generation = ++job_generation;
  job_record.kind = kind;
  // -1 marks an indeterminate progress; vog_job_poll copies only values of 0 or more to the model.
  job_record.progress = -1.0f;
  set_text(job_record.path, sizeof job_record.path, path);
  const LauncherDescriptor& h = m->host;
  switch (kind) {
    // The host callback for the kind is copied into the record so the worker never reads the
    // model's descriptor.
    case LAUNCHER_JOB_DISC_PREPARE:
      job_record.file_fn = h.job_disc_prepare;
      job_record.file_plain_fn = h.job_disc_prepare_plain;
      break;
    case LAUNCHER_JOB_REBUILD: job_record.file_fn = h.job_rebuild; break;
    case LAUNCHER_JOB_FMV_OPTIMIZE: job_record.file_fn = h.job_fmv_optimize; break;
    case LAUNCHER_JOB_FMV_TIMING: job_record.file_fn = h.job_fmv_timing; break;
    case LAUNCHER_JOB_TOOLCHAIN: job_record.toolchain_fn = h.toolchain_ensure; break;
    case LAUNCHER_JOB_BIOS_PREPARE: job_record.bios_fn = h.job_bios_prepare; break;
    // Only the provider is captured here; the import texts and paths are written into the record
    // by the caller after the claim.
    case LAUNCHER_JOB_CONTENT_IMPORT: job_record.mod_provider = m->mod_provider; break;
  }
  // The model keeps the record's generation; owns_record compares the two.
  m->job_generation = job_record.generation;
  return true;
}

// Creates the detached worker; false (record released) when that fails.
bool spawn_worker() {
  {
    std::lock_guard<std::mutex> lock(job_mutex);
    // Marked active before the thread exists, so a claim made while the thread starts is refused.
    worker_active = true;
  }
  try {
    // The thread is detached and never joined; it reports its end through done and worker_active
    // under the mutex.
    std::thread(vog_job_thread, &job_record).detach();
    return true;
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(job_mutex);
    worker_active = false;
    job_record.owner = nullptr;
    return false;
  }
}

// The common start: the record, the model's job state, then the thread.
bool start_job(LauncherModel* m, int32_t kind, const char* path, const char* title, const char* status) {
  // Refused when this model already runs a job or any worker is still busy; after a failed spawn
  // the model's job state is rolled back and the failure text shown.
  if (m->job_running || !claim_record(m, kind, path)) return false;
  m->job_running = true;
  m->job_progress = -1.0f;
  m->job_message[0] = 0;
  SET(m->job_title, title);
  SET(m->job_status, status);
  if (!spawn_worker()) {
    m->job_running = false;
    m->job_status[0] = 0;
    SET(m->job_message, kThreadFailed);
    return false;
  }
  return true;
}

bool owns_record(const LauncherModel* m) {
  // A later model can share an address with an earlier one, so the owner pointer must also agree
  // in a non-zero generation; callers hold job_mutex.
  return job_record.owner == m && job_record.generation == m->job_generation && m->job_generation != 0;
}

// Forwards a content-import progress report to vog_job_progress and always returns 1.
int import_progress(void* context, const char* text, float fraction) {
  vog_job_progress(context, text, fraction);
  return 1;
}

// Step U: the BIOS used before a failed preparation comes back.
void restore_undo_bios(LauncherModel* m) {
  SET(m->settings.bios_path, m->undo_bios_path);
  m->undo_bios_path[0] = 0;
  m->undo_bios_available = false;
  m->pending_bios_path[0] = 0;
  m->pending_bios_prompt_open = false;
  vog_bios_verify(m);
  vog_file_save_selection(m);
}

// Step T: a failed job sends the user back to the setup step when asked to.
void failure_tail(LauncherModel* m) {
  // Only a retry request or a host with job_switch sends the user back to setup step 1; the retry
  // flag is cleared in every case.
  if (m->job_retry || m->host.job_switch) {
    m->setup_required = true;
    m->setup_step = 1;
  }
  m->job_retry = false;
}

void start_rebuild_job(LauncherModel* m) {
  start_job(m, LAUNCHER_JOB_REBUILD, m->file.path, "", host_text(m->host.rebuild_status_text, "Building game…"));
}

// False when the host gives no presence callback.
bool toolchain_present(const LauncherModel* m) { return m->host.toolchain_present && m->host.toolchain_present(); }

// The flow shared by the three ways of preparing a BIOS from the setup pages.
void prepare_bios_flow(LauncherModel* m) {
  const LauncherDescriptor& h = m->host;
  if (!h.build_features) {
    if (m->undo_bios_available) restore_undo_bios(m);
    m->job_retry = false;
    return;
  }
  m->setup_required = false;
  m->bios_prompt_open = m->pending_bios_prompt_open = false;
  if (h.job_bios_prepare && m->settings.bios_path[0]) {
    vog_job_start_bios_prepare(m);
    return;
  }
  if (h.toolchain_check) {
    // A present toolchain only sets toolchain_ready; an earlier true value is never cleared here.
    if (toolchain_present(m)) m->toolchain_ready = true;
    if (!m->toolchain_ready) {
      // A missing toolchain sends a retry or a job_switch host to setup step 0; otherwise the
      // previous BIOS comes back unless setup is already required.
      if (m->job_retry || h.job_switch) {
        m->setup_required = true;
        m->setup_step = 0;
        m->job_retry = false;
      } else if (!m->setup_required && m->undo_bios_available) {
        restore_undo_bios(m);
      }
      return;
    }
  }
  if (has_game_path(m) && (h.job_disc_prepare || h.job_disc_prepare_plain)) {
    // The selection is saved before the job so the game path is stored, and the path is copied
    // because it is passed on as the job's path.
    vog_file_save_selection(m);
    char path[512];
    SET(path, m->file.path);
    start_job(m, LAUNCHER_JOB_DISC_PREPARE, path, "", host_text(h.disc_prepare_status_text, "Preparing disc image…"));
    return;
  }
  if (m->undo_bios_available) restore_undo_bios(m);
  // Without a retry or job_switch, setup that is already required is left as it is; otherwise it
  // reopens at step 1.
  if (!m->job_retry && !h.job_switch && m->setup_required) return;
  m->setup_required = true;
  m->setup_step = 1;
  m->job_retry = false;
}

}  // namespace

// Runs on the worker through the callbacks, with context being the job record; an empty text keeps
// the previous status, and status_changed tells vog_job_poll to copy both.
void vog_job_progress(void* context, const char* text, float fraction) {
  if (!context) return;
  LauncherJob* job = (LauncherJob*)context;
  std::lock_guard<std::mutex> lock(job_mutex);
  job->progress = fraction;
  if (text && *text) vog_str_copy(job->status, sizeof job->status, text);
  job->status_changed = 1;
}

// Runs on the worker: calls the callback captured for the kind with 512-byte output and 256-byte
// error buffers; a missing callback leaves result 0 with a refusal text.
void vog_job_thread(LauncherJob* job) {
  // Output, error and result belong to the worker until done is set.
  job->output[0] = 0;
  job->error[0] = 0;
  job->result = 0;
  const char* refusal = nullptr;
  switch (job->kind) {
    case LAUNCHER_JOB_DISC_PREPARE:
      if (job->file_fn)
        job->result = job->file_fn(job->path, job->output, 512, job->error, 256, vog_job_progress, job);
      else if (job->file_plain_fn)
        job->result = job->file_plain_fn(job->path, job->output, 512, job->error, 256);
      else
        refusal = "No prepare callback.";
      break;
    case LAUNCHER_JOB_REBUILD:
    case LAUNCHER_JOB_FMV_OPTIMIZE:
    case LAUNCHER_JOB_FMV_TIMING:
      if (job->file_fn)
        job->result = job->file_fn(job->path, job->output, 512, job->error, 256, vog_job_progress, job);
      else
        refusal = job->kind == LAUNCHER_JOB_REBUILD        ? "No rebuild callback."
                  : job->kind == LAUNCHER_JOB_FMV_OPTIMIZE ? "No PGO optimize callback."
                                                           : "No FMV timing optimize callback.";
      break;
    case LAUNCHER_JOB_TOOLCHAIN:
      if (job->toolchain_fn)
        job->result = job->toolchain_fn(job->argument, job->zip_path[0] ? job->zip_path : nullptr, job->error, 256,
                                        vog_job_progress, job);
      else
        refusal = "No toolchain ensure callback.";
      break;
    case LAUNCHER_JOB_BIOS_PREPARE:
      if (job->bios_fn) {
        job->result = job->bios_fn(job->path, job->error, 256, vog_job_progress, job);
        // The BIOS callback has no output of its own, so "ok" is written on success.
        if (job->result) vog_str_copy(job->output, sizeof job->output, "ok");
      } else {
        refusal = "No BIOS prepare callback.";
      }
      break;
    case LAUNCHER_JOB_CONTENT_IMPORT: {
      // Without a provider or its import callback the result stays 0 with an empty error, and
      // vog_job_poll then shows its generic failure text.
      const HaldenLauncherCModProvider* p = job->mod_provider;
      if (p && p->import_content)
        job->result = p->import_content(p->user_data, job->import_text[0], job->import_text[1], job->import_text[2],
                                        job->import_resource, job->game_path, import_progress, job, job->error, 256);
      break;
    }
  }
  if (refusal) vog_str_copy(job->error, sizeof job->error, refusal);
  // Terminators are forced in case a callback filled its whole buffer.
  job->error[sizeof job->error - 1] = 0;
  job->output[sizeof job->output - 1] = 0;
  std::lock_guard<std::mutex> lock(job_mutex);
  // done and worker_active change together under the lock; after this the worker touches nothing,
  // so the next claim may reuse the record.
  job->done = 1;
  worker_active = false;
}

bool vog_job_worker_busy() { return worker_running(); }

// Gates and texts.

bool vog_job_can_prepare_disc(const LauncherModel* m) {
  // A host with job_switch cannot prepare a disc from here, even when it has a prepare callback.
  return m->host.build_features && !m->host.job_switch && (m->host.job_disc_prepare || m->host.job_disc_prepare_plain);
}

bool vog_job_can_prepare_bios(const LauncherModel* m) { return m->host.build_features && m->host.job_bios_prepare; }

bool vog_bios_needs_prepare(const LauncherModel* m) {
  return m->host.build_features && vog_bios_is_required(m) && m->settings.bios_path[0] && m->bios_needs_prepare;
}

const char* vog_job_bios_prepare_title(const LauncherModel* m) {
  return host_text(m->host.bios_prepare_title, "Prepare this BIOS");
}

const char* vog_job_bios_prepare_hint(const LauncherModel* m) {
  return host_text(m->host.bios_prepare_hint,
                   "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on "
                   "this machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.");
}

const char* vog_job_bios_prepare_button(const LauncherModel* m) {
  return host_text(m->host.bios_prepare_button, "Prepare BIOS");
}

const char* vog_job_bios_prepare_blocker(const LauncherModel* m) {
  // Null when no preparation is needed; otherwise the first reason that blocks generating, or null
  // when nothing does.
  return vog_bios_needs_prepare(m) ? vog_job_bios_generate_blocker(m) : nullptr;
}

const char* vog_job_bios_generate_blocker(const LauncherModel* m) {
  if (m->job_running) return "Wait for the current job to finish";
  // A host with its own BIOS preparation needs no disc, so the disc checks below apply only to
  // preparing through the disc job.
  if (m->host.job_bios_prepare) return nullptr;
  if (!m->host.job_disc_prepare && !m->host.job_disc_prepare_plain) return "Generate is unavailable (project/SDK not found)";
  // "--" is the size text vog_file_identify keeps until it learns a size, so it marks a file that
  // could not be sized.
  if (!has_game_path(m) || std::strcmp(m->file.size_text, "--") == 0) return "Select a disc image first";
  // Every disc of a multi-disc set must be present before the set can be prepared.
  if (m->disc_count > 1 && vog_disc_count_present(m) < m->disc_count) return "Locate every disc of the set first";
  // On disc media a disc verdict of 0 or 3 blocks generating.
  if (m->profile && m->profile->disc_media && (m->disc_verdict == 0 || m->disc_verdict == 3))
    return "Disc image not accepted";
  return nullptr;
}

bool vog_job_can_prepare_bios_now(const LauncherModel* m) {
  return vog_bios_needs_prepare(m) && !vog_job_bios_prepare_blocker(m);
}

bool vog_job_toolchain_ready(const LauncherModel* m) {
  if (!m->host.toolchain_check) return true;
  if (m->job_running) return false;
  // Ready once the toolchain is there and no update is pending or the offered update was skipped;
  // otherwise a start is possible only with automatic download or a chosen zip.
  if (m->toolchain_ready && (!m->toolchain_update_offered || m->toolchain_update_skipped)) return true;
  return m->toolchain_auto_download || m->toolchain_zip_path[0];
}

// Start operations.

void vog_job_start_disc_prepare(LauncherModel* m, const char* image_path) {
  if (m->job_running || !(m->host.job_disc_prepare || m->host.job_disc_prepare_plain)) return;
  if (!image_path || !*image_path) return;
  char path[512];
  SET(path, image_path);
  // The file is identified again only when the image differs from the current file, so the saved
  // selection names the image being prepared.
  if (!m->file.path[0] || std::strcmp(m->file.path, path) != 0) vog_file_identify(m, path);
  vog_file_save_selection(m);
  start_job(m, LAUNCHER_JOB_DISC_PREPARE, path, "", host_text(m->host.disc_prepare_status_text, "Preparing disc image…"));
}

void vog_job_start_rebuild(LauncherModel* m) {
  if (m->job_running || !m->host.job_rebuild) return;
  if (!has_game_path(m)) {
    SET(m->job_message, "Select a ROM before rebuilding.");
    return;
  }
  start_rebuild_job(m);
}

void vog_job_open_fmv_optimize_prompt(LauncherModel* m) {
  if (m->host.job_fmv_optimize && !m->job_running) m->fmv_optimize_prompt_open = true;
}

void vog_job_close_fmv_optimize_prompt(LauncherModel* m) { m->fmv_optimize_prompt_open = false; }

namespace {

// The two FMV passes start alike: close the prompt, need a game file, start.
void start_fmv(LauncherModel* m, LauncherJobFileFn fn, bool* prompt, int32_t kind, const char* no_game,
               const char* title, const char* status) {
  // The prompt closes even when no game is selected, but stays open while a job runs or the host
  // has no callback for the pass.
  if (m->job_running || !fn) return;
  *prompt = false;
  if (!has_game_path(m)) {
    SET(m->job_message, no_game);
    return;
  }
  start_job(m, kind, m->file.path, title, status);
}

}  // namespace

void vog_job_start_fmv_optimize(LauncherModel* m) {
  start_fmv(m, m->host.job_fmv_optimize, &m->fmv_optimize_prompt_open, LAUNCHER_JOB_FMV_OPTIMIZE,
            "Select a disc image before optimizing FMV.", "Optimize FMV Playback",
            host_text(m->host.fmv_optimize_status_text, "Optimizing FMV (instrument → train → rebuild)…"));
}

void vog_job_open_fmv_timing_prompt(LauncherModel* m) {
  if (m->host.job_fmv_timing && !m->job_running) m->fmv_timing_prompt_open = true;
}

void vog_job_close_fmv_timing_prompt(LauncherModel* m) { m->fmv_timing_prompt_open = false; }

void vog_job_start_fmv_timing(LauncherModel* m) {
  start_fmv(m, m->host.job_fmv_timing, &m->fmv_timing_prompt_open, LAUNCHER_JOB_FMV_TIMING,
            "Select a disc image before applying FMV timing.", "Apply FMV Timing Opt",
            host_text(m->host.fmv_timing_status_text, "Regenerating sources and rebuilding…"));
}

void vog_job_start_bios_prepare(LauncherModel* m) {
  // The BIOS path is copied into a buffer of the settings field's own size before being handed to
  // the job.
  if (m->job_running || !m->host.job_bios_prepare || !m->settings.bios_path[0]) return;
  char path[sizeof m->settings.bios_path];
  SET(path, m->settings.bios_path);
  start_job(m, LAUNCHER_JOB_BIOS_PREPARE, path, vog_job_bios_prepare_title(m),
            host_text(m->host.bios_prepare_status, "Compiling your BIOS for this build…"));
}

void vog_job_start_toolchain(LauncherModel* m) {
  if (m->job_running) return;
  const LauncherDescriptor& h = m->host;
  // Without a toolchain check there is nothing to install, so setup moves straight on to step 1.
  if (!h.toolchain_check) {
    m->toolchain_ready = true;
    m->setup_step = 1;
    return;
  }
  // Mode 2 is an update, chosen when an update was offered and not skipped; mode 1 is a first
  // install, which an existing toolchain makes unnecessary.
  int mode = (m->toolchain_update_offered && !m->toolchain_update_skipped) ? 2 : 1;
  bool present = m->toolchain_ready || toolchain_present(m);
  if (mode == 1 && present) {
    SET(m->job_status, "Using existing portable toolchain.");
    m->job_message[0] = 0;
    m->setup_step = 1;
    m->toolchain_ready = true;
    return;
  }
  if (!h.toolchain_ensure) {
    SET(m->job_message, "Toolchain install is not available in this build.");
    return;
  }
  const bool automatic = m->toolchain_auto_download;
  if (!automatic && !m->toolchain_zip_path[0]) {
    SET(m->job_message, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    return;
  }
  // The record is claimed directly instead of through start_job because the argument and zip path
  // must be in it before the worker starts.
  if (!claim_record(m, LAUNCHER_JOB_TOOLCHAIN, "")) return;
  // The launcher fetches and runs nothing itself: an automatic download is
  // only the mode handed to the host's ensure callback, which must verify
  // what it fetches before anything of it runs.
  job_record.argument = automatic ? mode : 0;
  if (!automatic) SET(job_record.zip_path, m->toolchain_zip_path);
  m->job_running = true;
  m->job_progress = -1.0f;
  m->job_message[0] = 0;
  SET(m->job_title, mode == 2 ? "Updating build tools…" : "Installing build tools…");
  SET(m->job_status, !automatic  ? "Installing toolchain from zip…"
                     : mode == 2 ? "Downloading toolchain update…"
                                 : "Downloading portable cmake/clang…");
  if (!spawn_worker()) {
    m->job_running = false;
    m->job_status[0] = 0;
    SET(m->job_message, kThreadFailed);
  }
}

void vog_job_keep_toolchain(LauncherModel* m) {
  if (!m->host.toolchain_check || !m->toolchain_ready || !m->toolchain_update_offered) return;
  // Marking the update skipped lets vog_job_toolchain_ready and start_toolchain treat the present
  // toolchain as final.
  m->toolchain_update_skipped = true;
  m->setup_step = 1;
  SET(m->job_status, "Keeping current toolchain — continue with BIOS and disc.");
  m->job_message[0] = 0;
}

// Claims and fills the record and marks the model running, but only arms the job; the thread
// starts later from vog_job_start_pending.
void vog_job_request_content_import(LauncherModel* m, const char* t1, const char* t2, const char* t3,
                                    const char* resource) {
  if (!m || m->job_running || !m->mod_provider || !m->mod_provider->import_content) return;
  // A patched ROM takes precedence over the selected game file as the import target.
  const char* game = m->patched_rom_path[0] ? m->patched_rom_path : (has_game_path(m) ? m->file.path : nullptr);
  if (!game) {
    SET(m->mods_message, "Select your game image before importing content.");
    return;
  }
  // A text must be strictly shorter than its buffer, so a 96-character title is refused rather
  // than cut short.
  auto fits = [](const char* t, size_t n) { return t && std::strlen(t) < n; };
  if (!fits(t1, 96) || !fits(t2, 96) || !fits(t3, 96) || !resource || !*resource || !fits(resource, 1024) ||
      !fits(game, 512)) {
    SET(m->mods_message, "The selected resource path is too long or invalid.");
    return;
  }
  // When another worker is busy the request ends without any message.
  if (!claim_record(m, LAUNCHER_JOB_CONTENT_IMPORT, game)) return;
  SET(job_record.game_path, game);
  SET(job_record.import_resource, resource);
  SET(job_record.import_text[0], t1);
  SET(job_record.import_text[1], t2);
  SET(job_record.import_text[2], t3);
  SET(m->job_title, "Importing game content");
  m->job_progress = -1.0f;
  SET(m->job_status, "Checking your files and preparing content...");
  m->job_running = true;
  m->job_message[0] = 0;
  std::lock_guard<std::mutex> lock(job_mutex);
  job_armed = true;
}

// Only the model owning the record may start an armed import; the flag is cleared before spawning
// so one request starts one thread.
void vog_job_start_pending(LauncherModel* m) {
  if (!m || !m->job_running) return;
  {
    std::lock_guard<std::mutex> lock(job_mutex);
    if (!owns_record(m) || !job_armed) return;
    job_armed = false;
  }
  // On failure the message is shown both as the job message and on the mods page.
  if (!spawn_worker()) {
    m->job_running = false;
    SET(m->job_message, kThreadFailed);
    SET(m->mods_message, kThreadFailed);
  }
}

// Called each frame: advances the busy animation, copies new progress and status, and once the
// worker is done takes its result, releases the record and updates the model for the kind that
// ran.
void vog_job_poll(LauncherModel* m) {
  if (!m || !m->job_running) return;
  // Steps of 0.02 wrap the phase back to 0 after about 50 polls.
  m->job_phase += 0.02f;
  if (m->job_phase > 1.0f) m->job_phase = 0.0f;
  int32_t result, kind;
  char output[512], error[256];
  {
    std::lock_guard<std::mutex> lock(job_mutex);
    // A record owned by another model or generation leaves this model marked running and
    // unchanged.
    if (!owns_record(m)) return;
    if (job_record.status_changed) {
      if (job_record.progress >= 0.0f) m->job_progress = job_record.progress;
      if (job_record.status[0]) SET(m->job_status, job_record.status);
      job_record.status_changed = 0;
    }
    if (!job_record.done) return;
    result = job_record.result;
    kind = job_record.kind;
    SET(output, job_record.output);
    SET(error, job_record.error);
    // Clearing the owner makes later polls ignore this finished record, so its result is handled
    // once.
    job_record.owner = nullptr;
  }
  m->job_running = false;
  m->job_progress = -1.0f;
  const LauncherDescriptor& h = m->host;
  switch (kind) {
    case LAUNCHER_JOB_REBUILD:
    case LAUNCHER_JOB_FMV_OPTIMIZE:
    case LAUNCHER_JOB_FMV_TIMING:
      // A build counts as successful only with both a true result and an output path.
      if (result && output[0]) {
        SET(m->build_output_path, output);
        m->built = true;
        vog_file_save_selection(m);
        m->job_retry = false;
        m->prepared = true;
        m->job_message[0] = 0;
        if (h.restart_after_build) {
          SET(m->job_status, kind == LAUNCHER_JOB_REBUILD        ? "Build complete — restarting…"
                             : kind == LAUNCHER_JOB_FMV_OPTIMIZE ? "FMV optimize complete — restarting…"
                                                                 : "FMV timing applied — restarting…");
          m->exit_action = LAUNCHER_ACTION_RESTART;
        } else {
          SET(m->job_status, kind == LAUNCHER_JOB_REBUILD ? host_text(h.job_build_complete_text, "Build complete.")
                             : kind == LAUNCHER_JOB_FMV_OPTIMIZE
                                 ? host_text(h.fmv_optimize_done_text, "FMV optimize complete.")
                                 : host_text(h.fmv_timing_done_text, "FMV timing applied."));
        }
      } else {
        // A failed build puts back the BIOS used before the preparation, shows the worker's error
        // or a default text and may send the user back to setup.
        if (m->undo_bios_available) restore_undo_bios(m);
        m->job_status[0] = 0;
        SET(m->job_message, error[0] ? error
                            : kind == LAUNCHER_JOB_REBUILD        ? "Rebuild failed."
                            : kind == LAUNCHER_JOB_FMV_OPTIMIZE   ? "FMV optimize failed."
                                                                  : "FMV timing apply failed.");
        failure_tail(m);
      }
      break;
    case LAUNCHER_JOB_TOOLCHAIN:
      m->job_title[0] = 0;
      if (result) {
        m->toolchain_ready = true;
        m->toolchain_update_offered = false;
        m->setup_step = 1;
        SET(m->job_status, "Build tools ready — continue with BIOS and disc.");
        m->job_message[0] = 0;
      } else {
        m->job_status[0] = 0;
        SET(m->job_message, error[0] ? error : "Toolchain install failed.");
      }
      break;
    case LAUNCHER_JOB_BIOS_PREPARE:
      m->job_title[0] = 0;
      if (result) {
        vog_file_save_selection(m);
        vog_bios_verify(m);
        m->job_message[0] = 0;
        SET(m->job_status, host_text(h.job_bios_ready_text, "BIOS ready."));
      } else {
        if (m->undo_bios_available) restore_undo_bios(m);
        m->job_status[0] = 0;
        SET(m->job_message, error[0] ? error : "BIOS prepare failed.");
        failure_tail(m);
      }
      break;
    case LAUNCHER_JOB_CONTENT_IMPORT:
      m->job_title[0] = 0;
      m->job_status[0] = 0;
      // The import's outcome goes to the mods page message; job_message is left as it was.
      SET(m->mods_message, result ? "Content imported. Changes apply on PLAY."
                           : error[0] ? error
                                      : "Content import failed; previous selection retained.");
      break;
    case LAUNCHER_JOB_DISC_PREPARE:
      if (result && output[0]) {
        // The prepared image becomes the selected game file, so its identification and disc rows
        // follow the new path.
        vog_file_identify(m, output);
        m->job_message[0] = 0;
        if (!h.rebuild_after_prepare || !h.job_rebuild) {
          vog_file_save_selection(m);
          m->job_retry = false;
          m->prepared = true;
          SET(m->job_status, host_text(h.disc_ready_text, "Disc ready."));
        } else {
          SET(m->job_status, host_text(h.disc_ready_text, "Sources ready — starting build…"));
          // job_running was cleared above and the worker cleared worker_active before setting
          // done, so the chained rebuild can claim the record now.
          start_rebuild_job(m);
        }
      } else {
        if (m->undo_bios_available) restore_undo_bios(m);
        m->job_status[0] = 0;
        SET(m->job_message, error[0] ? error : "Disc prepare failed.");
        failure_tail(m);
      }
      break;
  }
}

void vog_job_prepare_pending_bios(LauncherModel* m) {
  if (m->job_running) return;
  // The notice that offered the pending BIOS has been answered: left open, it
  // came back over the launcher once the job had ended.
  m->retail_notice_open = m->pending_bios_prompt_open = false;
  // The current BIOS is kept as the undo copy before the pending one replaces it, so a failed
  // preparation can restore it.
  SET(m->undo_bios_path, m->settings.bios_path);
  m->undo_bios_available = true;
  SET(m->settings.bios_path, m->pending_bios_path);
  vog_bios_verify(m);
  prepare_bios_flow(m);
}

void vog_job_prepare_bios_checked(LauncherModel* m) {
  if (!vog_job_can_prepare_bios_now(m)) return;
  // A retry request is recorded even while a job runs; the flow itself starts only when the model
  // is idle.
  if (m->setup_required) m->job_retry = true;
  if (m->job_running) return;
  prepare_bios_flow(m);
}

void vog_job_prepare_bios(LauncherModel* m) {
  if (m->job_running) return;
  m->bios_prompt_open = false;
  prepare_bios_flow(m);
}

void vog_job_init_setup_state(LauncherModel* m) {
  const LauncherDescriptor& h = m->host;
  if (h.build_features) {
    bool bios_unresolved = h.uses_bios && !m->bios_ok && !m->bios_needs_prepare;
    // With build features, setup is required when no file is selected, its size is unknown, the
    // BIOS is neither valid nor preparable, or the host forces it.
    if (!m->file.selected || std::strcmp(m->file.size_text, "--") == 0 || bios_unresolved || h.build_force_setup)
      m->setup_required = true;
  }
  if (!h.toolchain_check) {
    m->setup_step = 1;
    m->toolchain_ready = true;
    return;
  }
  if (toolchain_present(m)) {
    m->toolchain_ready = true;
    m->toolchain_update_offered = false;
    if (h.toolchain_versions) {
      char installed[64] = "", latest[64] = "";
      // A true return from the versions callback offers an update; the version texts are stored in
      // either case.
      if (h.toolchain_versions(installed, sizeof installed, latest, sizeof latest)) m->toolchain_update_offered = true;
      installed[63] = latest[63] = 0;
      SET(m->toolchain_installed_text, installed);
      SET(m->toolchain_latest_text, latest);
    }
    // Setup starts at the toolchain step 0 only when setup is required and an update is offered.
    m->setup_step = !m->setup_required ? 1 : m->toolchain_update_offered ? 0 : 1;
    return;
  }
  m->toolchain_ready = false;
  m->toolchain_update_offered = false;
  m->toolchain_installed_text[0] = m->toolchain_latest_text[0] = 0;
  if (h.toolchain_text) {
    const char* t = h.toolchain_text();
    if (t) SET(m->job_status, t);
  }
  // Without a toolchain, required setup starts at step 0 to install it; otherwise the toolchain
  // step is passed over.
  m->setup_step = m->setup_required ? 0 : 1;
}
