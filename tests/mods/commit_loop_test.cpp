// PLAY and the per-pass steps of the launcher loop with the commit job.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "launcher/model/launcher_model.h"
#include "launcher/mods/mod_commit_job.h"

namespace {

struct Prov {
  HaldenLauncherCModProvider table{};
  int prepare_result = 0;
  int commit_result = 1;
  int prepares = 0;
  int commits = 0;
  uint64_t token = 1;
  bool slow = false;
  Prov() {
    table.user_data = this;
    table.commit = [](void* u, const char*) {
      ++static_cast<Prov*>(u)->commits;
      return static_cast<Prov*>(u)->commit_result;
    };
    table.last_error = [](void*) { return "Selection is broken"; };
    table.prepare = [](void* u, const char*) {
      ++static_cast<Prov*>(u)->prepares;
      return static_cast<Prov*>(u)->prepare_result;
    };
    table.prepare_token = [](void* u) { return static_cast<Prov*>(u)->token; };
    table.commit_with_progress = [](void* u, const char*, HaldenLauncherCModProgress report, void* ru) {
      auto* p = static_cast<Prov*>(u);
      ++p->commits;
      for (int i = 0; p->slow && i < 5000; ++i) {
        if (!report(ru, "Working", 0.5f)) return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      return p->commit_result;
    };
    table.prepare_async = 1;
  }
};

class CommitLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    m = std::make_unique<LauncherModel>();
    vog_model_init(m.get(), nullptr, nullptr, "/games/cinder.nes");
  }
  void run_until_idle(LauncherModCommitJob& job) {
    for (int i = 0; i < 5000; ++i) {
      quit = mod_commit_loop_step(&job, m.get()) || quit;
      if (!job.active) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the commit never finished";
  }
  std::unique_ptr<LauncherModel> m;
  bool quit = false;
};

}  // namespace

TEST_F(CommitLoop, PlayWithoutProviderStartsAtOnce) {
  LauncherModCommitJob job;
  EXPECT_TRUE(mod_commit_press_play(&job, m.get()));
  EXPECT_FALSE(mod_commit_loop_step(&job, m.get()));
  EXPECT_FALSE(job.active);
}

TEST_F(CommitLoop, SynchronousCommitFailureShowsTheModsView) {
  Prov p;
  p.table.prepare_async = 0;
  p.commit_result = 0;
  m->mod_provider = &p.table;
  LauncherModCommitJob job;
  EXPECT_FALSE(mod_commit_press_play(&job, m.get()));
  EXPECT_STREQ(m->status_line, "Selection is broken");
  EXPECT_EQ(m->view, 4);
  p.commit_result = 1;
  EXPECT_TRUE(mod_commit_press_play(&job, m.get()));
  EXPECT_STREQ(m->status_line, "");
}

TEST_F(CommitLoop, PrepareReadyFailedAndTokenChanges) {
  Prov p;
  m->mod_provider = &p.table;
  LauncherModCommitJob job;
  p.prepare_result = 1;
  EXPECT_TRUE(mod_commit_press_play(&job, m.get()));
  EXPECT_EQ(p.commits, 0);

  // A failing preparation is not retried ahead of time until PLAY clears it.
  p.prepare_result = 5;
  p.token = 2;
  mod_commit_loop_step(&job, m.get());
  EXPECT_EQ(p.prepares, 2);
  EXPECT_STREQ(m->status_line, "Selection is broken");
  p.token = 3;
  mod_commit_loop_step(&job, m.get());
  EXPECT_EQ(p.prepares, 2);
  EXPECT_FALSE(mod_commit_press_play(&job, m.get()));
  EXPECT_EQ(p.prepares, 3);

  // Ready again: a changed token re-runs it, the same token does not.
  p.prepare_result = 1;
  p.token = 4;
  mod_commit_loop_step(&job, m.get());
  EXPECT_EQ(p.prepares, 4);
  mod_commit_loop_step(&job, m.get());
  EXPECT_EQ(p.prepares, 4);
  p.token = 5;
  mod_commit_loop_step(&job, m.get());
  EXPECT_EQ(p.prepares, 5);
}

TEST_F(CommitLoop, BackgroundCommitStartsTheGameOrShowsCancel) {
  Prov p;
  m->mod_provider = &p.table;
  LauncherModCommitJob job;
  EXPECT_FALSE(mod_commit_press_play(&job, m.get()));
  EXPECT_TRUE(job.active);
  EXPECT_FALSE(mod_commit_press_play(&job, m.get())) << "PLAY does nothing while a commit runs";
  run_until_idle(job);
  EXPECT_EQ(m->exit_action, 1);
  EXPECT_EQ(p.commits, 1);

  m->exit_action = 0;
  p.slow = true;
  p.token = 9;
  EXPECT_FALSE(mod_commit_press_play(&job, m.get()));
  mod_commit_loop_step(&job, m.get());  // starts the worker
  job.cancel = true;
  run_until_idle(job);
  EXPECT_EQ(m->exit_action, 0);
  EXPECT_STREQ(m->status_line, "Preparation canceled.");
  EXPECT_EQ(m->view, 4);
}

TEST_F(CommitLoop, CloseDuringCommitQuitsWhenItEnds) {
  Prov p;
  p.commit_result = 0;
  m->mod_provider = &p.table;
  LauncherModCommitJob job;
  mod_commit_press_play(&job, m.get());
  job.close_when_done = true;
  run_until_idle(job);
  EXPECT_TRUE(quit);
  EXPECT_EQ(m->exit_action, 0);
}
