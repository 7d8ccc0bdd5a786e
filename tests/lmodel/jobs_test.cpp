// Background jobs with fake host callbacks: success, failure with and without
// a text, progress, refusals, and a second launcher run while a worker from the
// first still runs. Run under ThreadSanitizer as well (README).
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "launcher/model/bios_check.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/mod_provider.h"
#include "lmodel_fixture.h"

namespace {

// The fake host: each call may report progress, then waits until the test
// releases it.
struct FakeHost {
  // fake_job spins until this turns true, so a job stays running until the test lets it go. It is
  // atomic because the worker thread reads it while the test thread writes it.
  std::atomic<bool> release{false};
  // Counts entries into fake_job. A refused start must leave this unchanged, which is how the
  // tests see that no worker was launched.
  std::atomic<int> calls{0};
  int result = 1;
  std::string output = "/tmp/built.bin";
  std::string error;
  std::string progress_text;
  float progress = -1.0f;
  bool report = false;
};
// The host callback signature carries no pointer to the fake host, so fake_job reaches it through
// this global. SetUp points it at the fixture's host, and TearDown clears it only after the worker
// is idle.
FakeHost* fake = nullptr;

// Stands in for the host's rebuild callback. It optionally reports progress through the launcher's
// callback and context, then blocks until released. After that it fills the launcher's output
// buffer, fills the error buffer only when a text is set, and returns result (1 by default, 0 for
// failure).
int fake_job(const char* path, char* output, int output_size, char* error, int error_size, LauncherProgressFn progress,
             void* context) {
  fake->calls++;
  // Progress is reported before blocking, so the test can poll and see it while the job still
  // counts as running.
  if (fake->report) progress(context, fake->progress_text.c_str(), fake->progress);
  while (!fake->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  snprintf(output, output_size, "%s", fake->output.c_str());
  // With an empty error the buffer is left as the launcher passed it, which lets FailureTexts
  // reach the launcher's own fallback text.
  if (!fake->error.empty()) snprintf(error, error_size, "%s", fake->error.c_str());
  return fake->result;
}

int fake_import(void*, const char*, const char*, const char*, const char*, const char*, HaldenLauncherCModProgress,
                void*, char*, int) {
  return 1;
}

class Jobs : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    fake = &host_;
    d_.build_features = 1;
    d_.job_rebuild = fake_job;
    // Gives the model a game file; without one, starting a rebuild is refused (see
    // MissingCallbacksAndGates).
    game_ = write("game.nes", "game");
    vog_model_init(m_.get(), nullptr, &d_, game_.c_str());
  }
  void TearDown() override {
    // Release comes before waiting: a worker still blocked in fake_job would otherwise keep
    // wait_idle spinning until its limit. The worker would then still be using fake after it is
    // cleared.
    host_.release = true;
    wait_idle();
    fake = nullptr;
    ScratchDir::TearDown();
  }
  static void wait_idle() {
    // Gives up after about 5000 one-millisecond sleeps without failing the test; callers check the
    // outcome themselves.
    for (int i = 0; i < 5000 && vog_job_worker_busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Polls until the job is collected.
  void finish(LauncherModel* m) {
    // Without the release the worker never returns and the loop below only times out.
    host_.release = true;
    for (int i = 0; i < 5000 && m->job_running; ++i) {
      // job_running only clears when a poll collects the finished worker, so polling is what
      // completes a job from the test's side.
      vog_job_poll(m);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(m->job_running);
  }
  FakeHost host_;
  LauncherDescriptor d_{};
  std::unique_ptr<LauncherModel> m_ = new_model();
  std::string game_;
};

TEST_F(Jobs, RebuildSucceedsWithProgress) {
  host_.report = true;
  host_.progress_text = "Linking";
  host_.progress = 0.5f;
  vog_job_start_rebuild(m_.get());
  ASSERT_TRUE(m_->job_running);
  // The starting status is set at once, before the worker has reported anything.
  EXPECT_STREQ(m_->job_status, "Building game…");
  for (int i = 0; i < 5000 && std::strcmp(m_->job_status, "Linking") != 0; ++i) {
    vog_job_poll(m_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_STREQ(m_->job_status, "Linking");
  EXPECT_FLOAT_EQ(m_->job_progress, 0.5f);
  // A second start while one runs is refused.
  vog_job_start_rebuild(m_.get());
  finish(m_.get());
  EXPECT_EQ(host_.calls.load(), 1);
  EXPECT_STREQ(m_->job_status, "Build complete.");
  EXPECT_STREQ(m_->build_output_path, "/tmp/built.bin");
  EXPECT_TRUE(m_->prepared);
  // Collecting the job resets the fraction to -1, the same value a fresh model has.
  EXPECT_EQ(m_->job_progress, -1.0f);
}

TEST_F(Jobs, ProgressWithEmptyTextOrNegativeFraction) {
  host_.report = true;
  host_.progress_text = "";
  host_.progress = 0.25f;
  vog_job_start_rebuild(m_.get());
  for (int i = 0; i < 5000 && m_->job_progress < 0.0f; ++i) {
    vog_job_poll(m_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FLOAT_EQ(m_->job_progress, 0.25f);
  // A report with an empty text updates the fraction but keeps the earlier status text.
  EXPECT_STREQ(m_->job_status, "Building game…");
  finish(m_.get());

  // finish left release true, so it is cleared again; the second job then stays running while its
  // progress is polled.
  host_.release = false;
  host_.progress_text = "Negative";
  host_.progress = -3.0f;
  vog_job_start_rebuild(m_.get());
  for (int i = 0; i < 5000 && std::strcmp(m_->job_status, "Negative") != 0; ++i) {
    vog_job_poll(m_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A negative fraction is stored as -1 while its text is still shown.
  EXPECT_EQ(m_->job_progress, -1.0f);
  finish(m_.get());
}

TEST_F(Jobs, FailureTexts) {
  host_.result = 0;
  host_.error = "Compiler exploded.";
  vog_job_start_rebuild(m_.get());
  finish(m_.get());
  EXPECT_STREQ(m_->job_message, "Compiler exploded.");
  // On failure the host's error text goes to job_message and the status line is emptied.
  EXPECT_STREQ(m_->job_status, "");

  host_.release = false;
  host_.error = "";
  vog_job_start_rebuild(m_.get());
  finish(m_.get());
  EXPECT_STREQ(m_->job_message, "Rebuild failed.");
}

TEST_F(Jobs, MissingCallbacksAndGates) {
  // No game file: a message and no thread.
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d_, nullptr);
  vog_job_start_rebuild(m.get());
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->job_message, "Select a ROM before rebuilding.");
  // A call count of zero shows that no worker thread reached the host.
  EXPECT_EQ(host_.calls.load(), 0);

  // With the build switch off every gate is closed.
  LauncherDescriptor off = d_;
  off.build_features = 0;
  // uses_bios is set so that the BIOS gates are checked too; they stay closed only because
  // build_features is 0.
  off.uses_bios = 1;
  vog_model_init(m.get(), nullptr, &off, game_.c_str());
  EXPECT_FALSE(vog_job_can_prepare_disc(m.get()));
  EXPECT_FALSE(vog_job_can_prepare_bios(m.get()));
  EXPECT_FALSE(vog_bios_needs_prepare(m.get()));
  EXPECT_EQ(vog_job_bios_prepare_blocker(m.get()), nullptr);
  vog_job_start_rebuild(m.get());
  vog_job_start_bios_prepare(m.get());
  vog_job_start_disc_prepare(m.get(), game_.c_str());
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(vog_job_bios_prepare_button(m.get()), "Prepare BIOS");

  // The worker's refusal text when the callback is missing.
  LauncherJob job{};
  job.kind = LAUNCHER_JOB_DISC_PREPARE;
  // Runs the worker body directly on the test thread. The job is zeroed, so it has no prepare
  // callback and finishes at once with the refusal text.
  vog_job_thread(&job);
  EXPECT_STREQ(job.error, "No prepare callback.");
  EXPECT_EQ(job.result, 0);
  EXPECT_EQ(job.done, 1);
  vog_job_progress(nullptr, "x", 1.0f);  // a null job is ignored
}

TEST_F(Jobs, ContentImportIsArmedThenStarted) {
  HaldenLauncherCModProvider provider{};
  provider.import_content = fake_import;
  m_->mod_provider = &provider;
  // A 96-character package name is refused with the resource-path message, and no job is armed.
  std::string long_text(96, 'a');
  vog_job_request_content_import(m_.get(), long_text.c_str(), "f", "k", "/res");
  EXPECT_STREQ(m_->mods_message, "The selected resource path is too long or invalid.");
  EXPECT_FALSE(m_->job_running);
  vog_job_request_content_import(m_.get(), "pkg", "feat", "key", "/res");
  // A valid request arms the job with its title before any worker exists; vog_job_start_pending is
  // what launches it.
  ASSERT_TRUE(m_->job_running);
  EXPECT_STREQ(m_->job_title, "Importing game content");
  vog_job_start_pending(m_.get());
  finish(m_.get());
  EXPECT_STREQ(m_->mods_message, "Content imported. Changes apply on PLAY.");
}

// A new launcher run (a new model, even at the same address) never takes over
// or restarts the record while the first run's worker is still busy.
TEST_F(Jobs, SecondRunWhileWorkerStillRuns) {
  vog_job_start_rebuild(m_.get());
  ASSERT_TRUE(m_->job_running);
  // Re-initialising the same memory stands for a new launcher run; it clears job_running although
  // the first worker is still blocked.
  vog_model_init(m_.get(), nullptr, &d_, game_.c_str());  // the next run reuses the memory
  EXPECT_FALSE(m_->job_running);
  vog_job_start_rebuild(m_.get());
  EXPECT_FALSE(m_->job_running);  // refused: the earlier worker is still busy
  host_.release = true;
  // The first worker is released and allowed to end, but its result is never collected.
  wait_idle();
  // A poll must not hand the earlier run's output to this model, so build_output_path stays empty.
  m_->job_running = true;  // even a model that believes it runs a job takes no stranger's result
  vog_job_poll(m_.get());
  EXPECT_STREQ(m_->build_output_path, "");
  m_->job_running = false;
  // The fresh job must block again until finish releases it.
  host_.release = false;
  vog_job_start_rebuild(m_.get());
  EXPECT_TRUE(m_->job_running);
  finish(m_.get());
  EXPECT_STREQ(m_->build_output_path, "/tmp/built.bin");
}

// The launcher downloads nothing itself: automatic download is the mode it
// hands the host's ensure callback (1 install, 2 update), with no zip; a zip
// the user chose goes with mode 0.
struct EnsureCall {
  // -1 marks that the ensure callback was never called.
  int mode = -1;
  std::string zip;
  bool zip_given = false;
};
EnsureCall ensure_call;

// Records the mode and whether a zip pointer was passed at all; a null zip is stored as an empty
// string so the test can compare with strings.
int record_ensure(int mode, const char* zip, char*, int, LauncherProgressFn, void*) {
  ensure_call.mode = mode;
  ensure_call.zip_given = zip != nullptr;
  ensure_call.zip = zip ? zip : "";
  return 1;
}

TEST_F(Jobs, ToolchainModeGoesToTheHost) {
  struct Case {
    bool automatic;
    const char* zip;
    bool update;
    int mode;
    const char* title;
    const char* status;
  } cases[] = {
      {true, "", false, 1, "Installing build tools…", "Downloading portable cmake/clang…"},
      {true, "/tmp/tools.zip", true, 2, "Updating build tools…", "Downloading toolchain update…"},
      {false, "/tmp/tools.zip", false, 0, "Installing build tools…", "Installing toolchain from zip…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LauncherDescriptor d = d_;
    d.toolchain_check = 1;
    d.toolchain_ensure = record_ensure;
    // Each case starts from a fresh init, so readiness flags set by an earlier case do not carry
    // over.
    vog_model_init(m_.get(), nullptr, &d, game_.c_str());
    ensure_call = EnsureCall{};
    vog_job_start_toolchain(m_.get());
    // With automatic download off and no zip chosen, the start is refused with this message and
    // the toolchain is not ready.
    EXPECT_STREQ(m_->job_message, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    EXPECT_FALSE(vog_job_toolchain_ready(m_.get()));
    m_->toolchain_auto_download = c.automatic;
    vog_str_copy(m_->toolchain_zip_path, sizeof m_->toolchain_zip_path, c.zip);
    // Offering an update on a ready toolchain turns automatic download into mode 2. In that case
    // the zip path is set but is not passed to the host.
    if (c.update) m_->toolchain_ready = m_->toolchain_update_offered = true;
    EXPECT_TRUE(vog_job_toolchain_ready(m_.get()));
    vog_job_start_toolchain(m_.get());
    ASSERT_TRUE(m_->job_running);
    EXPECT_STREQ(m_->job_message, "");
    EXPECT_STREQ(m_->job_title, c.title);
    EXPECT_STREQ(m_->job_status, c.status);
    finish(m_.get());
    EXPECT_EQ(ensure_call.mode, c.mode);
    EXPECT_EQ(ensure_call.zip_given, !c.automatic);
    EXPECT_EQ(ensure_call.zip, c.automatic ? "" : c.zip);
    EXPECT_STREQ(m_->job_status, "Build tools ready — continue with BIOS and disc.");
    EXPECT_TRUE(m_->toolchain_ready);
  }
}

}  // namespace

namespace {

// Read by fake_bios_prepare on every call; each test phase sets it before starting a prepare.
int bios_prepare_result = 1;
// Reports progress and returns at once without blocking. On failure it writes an empty error, so
// the launcher falls back to its own failure text.
int fake_bios_prepare(const char* path, char* error, int error_size, LauncherProgressFn progress, void* context) {
  progress(context, "Compiling", 0.5f);
  if (!bios_prepare_result) snprintf(error, error_size, "%s", "");
  return bios_prepare_result;
}

int retail_check(void*, const char* bios, const char*, LauncherBiosCheck* out) {
  // Any BIOS named retail.rom must be prepared first; others are fine.
  bool retail = bios && std::strstr(bios, "retail.rom");
  out->ok = !retail;
  out->needs_prepare = retail;
  return 1;
}

class BiosJobs : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    good_ = write("good.rom", "g");
    retail_ = write("retail.rom", "r");
    d_.build_features = 1;
    d_.uses_bios = 1;
    d_.bios_check = retail_check;
    d_.job_bios_prepare = fake_bios_prepare;
    // host_persists_selection is set on the descriptor for every BiosJobs test.
    d_.host_persists_selection = 1;
    LauncherSettings s{};
    vog_str_copy(s.bios_path, sizeof s.bios_path, good_.c_str());
    vog_model_init(m_.get(), &s, &d_, write("game.fds", "disk").c_str());
  }
  // No release is needed here because fake_bios_prepare never blocks; this only polls until the
  // job is collected.
  void collect() {
    for (int i = 0; i < 5000 && m_->job_running; ++i) {
      vog_job_poll(m_.get());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(m_->job_running);
  }
  std::string good_, retail_;
  LauncherDescriptor d_{};
  std::unique_ptr<LauncherModel> m_ = new_model();
};

TEST_F(BiosJobs, PendingRetailBiosIsPreparedOrRolledBack) {
  // Choosing a BIOS that retail_check marks as needing preparation opens the retail notice instead
  // of switching at once.
  vog_bios_select(m_.get(), retail_.c_str());
  ASSERT_TRUE(m_->retail_notice_open);
  bios_prepare_result = 1;
  vog_job_prepare_pending_bios(m_.get());
  ASSERT_TRUE(m_->job_running);
  EXPECT_FALSE(m_->retail_notice_open) << "the notice was answered";
  EXPECT_STREQ(m_->job_status, "Compiling your BIOS for this build…");
  collect();
  EXPECT_STREQ(m_->job_status, "BIOS ready.");
  // Only after a successful prepare does the pending retail BIOS become the settings path.
  EXPECT_EQ(std::string(m_->settings.bios_path), retail_);

  // A failed preparation puts the BIOS used before back.
  vog_bios_set_path(m_.get(), good_.c_str());
  vog_bios_select(m_.get(), retail_.c_str());
  bios_prepare_result = 0;
  vog_job_prepare_pending_bios(m_.get());
  collect();
  EXPECT_STREQ(m_->job_message, "BIOS prepare failed.");
  EXPECT_EQ(std::string(m_->settings.bios_path), good_);
  EXPECT_FALSE(m_->undo_bios_available);
  // After the rollback no undo is offered, and the restored BIOS passes the check again.
  EXPECT_TRUE(m_->bios_ok);
}

}  // namespace
