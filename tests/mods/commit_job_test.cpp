// The mod commit job: arming, the worker's result texts, progress reports and
// cancellation, and the preparation step. Also built under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "launcher/mods/mod_commit_job.h"

namespace {

// A provider double: answers and a log of what was called.
struct Double {
  // Value commit_fn returns when it does not throw. The cases use 1 for success and 0 for failure.
  int commit_result = 1;
  int prepare_result = 0;
  const char* error = "";
  int throw_kind = 0;  // 1 std exception, 2 an int
  // Atomic because the callbacks run on the job's worker thread while the test thread reads these
  // fields.
  std::atomic<int> commits{0};
  std::atomic<bool> stopped{false};
  std::atomic<int> progress_steps{0};
};

// Counts the call before throwing or answering, so every case in WorkerResultsAndTexts sees
// exactly one commit, throwing ones included.
int commit_fn(void* u, const char*) {
  auto* d = static_cast<Double*>(u);
  ++d->commits;
  if (d->throw_kind == 1) throw std::runtime_error("disk full");
  if (d->throw_kind == 2) throw 7;
  return d->commit_result;
}
const char* error_fn(void* u) { return static_cast<Double*>(u)->error; }
int prepare_fn(void* u, const char*) { return static_cast<Double*>(u)->prepare_result; }
// Reports progress until told to stop (or 50 steps), like a long unpacking.
int commit_progress_fn(void* u, const char*, HaldenLauncherCModProgress report, void* ru) {
  // Up to 2000 steps of 200 µs each, about 0.4 s, with the fraction i / 2000 always inside [0, 1).
  // The loop ends early only when report answers zero.
  auto* d = static_cast<Double*>(u);
  for (int i = 0; i < 2000; ++i) {
    ++d->progress_steps;
    // A zero from report is the stop request. ProgressReportsAreClamped shows
    // commit_job_report_progress answering 0 once the job's cancel flag is set.
    if (!report(ru, "Unpacking", i / 2000.0f)) {
      d->stopped = true;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return 1;
}

void wait_collect(LauncherModCommitJob& job) {
  // Polls collect up to 5000 times at 1 ms, about 5 s, then requires the job to be idle. The
  // ASSERT returns only from this helper, not from the calling test.
  for (int i = 0; i < 5000 && !job.collect(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(job.active);
}

HaldenLauncherCModProvider provider_for(Double* d) {
  HaldenLauncherCModProvider p;
  // Zeroing leaves every slot this helper does not set null, including commit_with_progress.
  // PrepareAnswers later relies on this when it also nulls commit.
  std::memset(&p, 0, sizeof p);
  p.user_data = d;
  p.commit = commit_fn;
  p.last_error = error_fn;
  p.prepare = prepare_fn;
  return p;
}

}  // namespace

// For each case, the worker's outcome becomes ok plus an error text. A zero result takes the
// provider's last_error, falling back to a fixed text when that is empty. A thrown std exception
// gives its what() text, and any other thrown value gives a fixed text.
TEST(ModCommitJob, WorkerResultsAndTexts) {
  struct Case {
    int result;
    int throw_kind;
    const char* provider_error;
    bool ok;
    const char* error;
  } cases[] = {
      {1, 0, "", true, ""},
      {0, 0, "Missing textures", false, "Missing textures"},
      {0, 0, "", false, "The mod operation failed."},
      {1, 1, "", false, "disk full"},
      {1, 2, "", false, "The mod operation raised an exception."},
  };
  for (const Case& c : cases) {
    Double d;
    d.commit_result = c.result;
    d.throw_kind = c.throw_kind;
    d.error = c.provider_error;
    LauncherModCommitJob job;
    // queue only arms the job. The worker starts with start_if_pending below.
    ASSERT_TRUE(job.queue(commit_fn, error_fn, &d, "/games/x.nes", nullptr));
    EXPECT_TRUE(job.active);
    // While armed, a second queue is refused and leaves path as the first call set it.
    EXPECT_FALSE(job.queue(commit_fn, error_fn, &d, "/other", nullptr)) << "armed job refuses another";
    EXPECT_EQ(job.path, "/games/x.nes");
    job.start_if_pending();
    wait_collect(job);
    EXPECT_EQ(job.ok, c.ok);
    EXPECT_STREQ(job.error, c.error);
    EXPECT_EQ(d.commits.load(), 1);
  }
}

// Fractions inside [0, 1] are kept, and anything else becomes -1. For example, 1.5, -0.1 and NaN
// all read back as -1.0.
TEST(ModCommitJob, ProgressReportsAreClamped) {
  LauncherModCommitJob job;
  struct {
    float in;
    float out;
  } cases[] = {{0.5f, 0.5f}, {1.5f, -1.0f}, {-0.1f, -1.0f}, {NAN, -1.0f}, {1.0f, 1.0f}};
  for (auto c : cases) {
    EXPECT_EQ(commit_job_report_progress(&job, "Step", c.in), 1);
    float f;
    char text[64];
    job.read_progress(&f, text, sizeof text);
    EXPECT_EQ(f, c.out);
    EXPECT_STREQ(text, "Step");
  }
  // A null text reads back as an empty string.
  commit_job_report_progress(&job, nullptr, 0.2f);
  char text[64];
  // read_progress accepts a null fraction pointer when only the text is wanted.
  job.read_progress(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "");
  job.cancel = true;
  // Once cancel is set, reports answer 0, which is how a provider learns to stop.
  EXPECT_EQ(commit_job_report_progress(&job, "x", 0.3f), 0);
}

TEST(ModCommitJob, CancelReachesTheProviderThroughProgress) {
  Double d;
  LauncherModCommitJob job;
  ASSERT_TRUE(job.queue(commit_fn, error_fn, &d, "/g", commit_progress_fn));
  job.start_if_pending();
  while (d.progress_steps.load() < 3) std::this_thread::yield();
  float f;
  char text[64];
  // Reading here races with the worker's reports on purpose, so the ThreadSanitizer build checks
  // the shared progress state.
  job.read_progress(&f, text, sizeof text);  // read while the worker writes
  job.cancel = true;
  wait_collect(job);
  EXPECT_TRUE(d.stopped.load());
  EXPECT_FALSE(job.ok);
  // The job was queued with a progress function, so it calls that one, and commit_fn never runs.
  EXPECT_EQ(d.commits.load(), 0) << "the progress commit is preferred";
  // The job is reusable after collection.
  ASSERT_TRUE(job.queue(commit_fn, error_fn, &d, "/g", nullptr));
  // Queuing again after collection clears the earlier cancel, so the new commit runs to success.
  EXPECT_FALSE(job.cancel.load());
  job.start_if_pending();
  wait_collect(job);
  EXPECT_TRUE(job.ok);
}

// Leaving the scope while the provider is still reporting must set cancel and join the worker.
// stopped being true afterwards shows the worker saw the cancel before the destructor returned.
TEST(ModCommitJob, DestructorCancelsAndJoins) {
  Double d;
  {
    LauncherModCommitJob job;
    ASSERT_TRUE(job.queue(commit_fn, error_fn, &d, "/g", commit_progress_fn));
    job.start_if_pending();
    while (d.progress_steps.load() < 1) std::this_thread::yield();
  }
  EXPECT_TRUE(d.stopped.load());
}

// Answers seen here: a prepare result of 1 gives 1 without arming the job. Another nonzero result
// gives 3 with the provider's last_error. A result of 0 gives 2, arms a commit and copies the
// launch flag into launch_when_done.
TEST(ModCommitJob, PrepareAnswers) {
  Double d;
  HaldenLauncherCModProvider p = provider_for(&d);
  LauncherModCommitJob job;
  d.prepare_result = 1;
  EXPECT_EQ(job.run_prepare(&p, "/g", true), 1);
  EXPECT_FALSE(job.active);

  d.prepare_result = 5;
  d.error = "Feature conflict";
  EXPECT_EQ(job.run_prepare(&p, "/g", true), 3);
  EXPECT_STREQ(job.prepare_error, "Feature conflict");

  d.prepare_result = 0;
  EXPECT_EQ(job.run_prepare(&p, "/g", true), 2);
  EXPECT_TRUE(job.launch_when_done);
  EXPECT_TRUE(job.start_pending);
  // While a commit is armed, preparation answers 3 and leaves prepare_error empty.
  EXPECT_EQ(job.run_prepare(&p, "/g", false), 3) << "a second commit while one is armed";
  EXPECT_STREQ(job.prepare_error, "");
  job.start_if_pending();
  wait_collect(job);
  EXPECT_TRUE(job.ok);

  // prepare still answers 0, but with no commit slot there is nothing to arm, so the answer is 3.
  p.commit = nullptr;
  EXPECT_EQ(job.run_prepare(&p, "/g", true), 3);
}

TEST(ModCommitJob, PrepareExceptionsAndPendingRecord) {
  HaldenLauncherCModProvider p;
  std::memset(&p, 0, sizeof p);
  // A captureless lambda converts to the plain function pointer the table slot holds.
  p.prepare = [](void*, const char*) -> int { throw std::runtime_error("bad manifest"); };
  LauncherModCommitJob job;
  EXPECT_EQ(job.run_prepare(&p, "/g", false), 3);
  EXPECT_STREQ(job.prepare_error, "bad manifest");
  EXPECT_TRUE(job.prepare_failed);
  p.prepare = [](void*, const char*) -> int { throw 3; };
  EXPECT_EQ(job.run_prepare(&p, "/g", false), 3);
  EXPECT_STREQ(job.prepare_error, "The mod preparation callback raised an exception.");

  // Recording a pending preparation clears the earlier failure and keeps the token and path for
  // later comparison.
  EXPECT_TRUE(job.set_pending_prepare(&p, "/g", 42));
  EXPECT_FALSE(job.prepare_failed);
  EXPECT_TRUE(job.pending);
  EXPECT_EQ(job.pending_token, 42u);
  EXPECT_EQ(job.pending_path, "/g");
  // A null message falls back to the generic failure text.
  job.set_prepare_error(nullptr);
  EXPECT_STREQ(job.prepare_error, "The mod operation failed.");
}
