// PLAY and the per-pass steps of the launcher loop with the commit job.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "launcher/model/launcher_model.h"
#include "launcher/mods/mod_commit_job.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"
#include "support/headless_imgui.h"

namespace {

struct Prov {
  HaldenLauncherCModProvider table{};
  int prepare_result = 0;
  int commit_result = 1;
  int prepares = 0;
  int commits = 0;
  uint64_t token = 1;
  int token_throws = 0;  // 1: a standard exception, 2: something else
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
    table.prepare_token = [](void* u) {
      auto* p = static_cast<Prov*>(u);
      if (p->token_throws == 1) throw std::runtime_error("Token store is gone");
      if (p->token_throws == 2) throw 7;
      return p->token;
    };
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
      quit = mod_commit_loop_step(&job, m.get(), false, false) || quit;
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
  EXPECT_FALSE(mod_commit_loop_step(&job, m.get(), false, false));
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
  mod_commit_loop_step(&job, m.get(), false, false);
  EXPECT_EQ(p.prepares, 2);
  EXPECT_STREQ(m->status_line, "Selection is broken");
  p.token = 3;
  mod_commit_loop_step(&job, m.get(), false, false);
  EXPECT_EQ(p.prepares, 2);
  EXPECT_FALSE(mod_commit_press_play(&job, m.get()));
  EXPECT_EQ(p.prepares, 3);

  // Ready again: a changed token re-runs it, the same token does not.
  p.prepare_result = 1;
  p.token = 4;
  mod_commit_loop_step(&job, m.get(), false, false);
  EXPECT_EQ(p.prepares, 4);
  mod_commit_loop_step(&job, m.get(), false, false);
  EXPECT_EQ(p.prepares, 4);
  p.token = 5;
  mod_commit_loop_step(&job, m.get(), false, false);
  EXPECT_EQ(p.prepares, 5);
}

// A state token that throws fails the preparation with the exception's text
// (or a fixed one), once: the next pass does not ask again, PLAY does.
TEST_F(CommitLoop, ATokenThatThrowsFailsThePreparationOnce) {
  struct Case {
    int throws;
    const char* status;
  } cases[] = {{1, "Token store is gone"}, {2, "The mod preparation callback raised an exception."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Prov p;
    p.token_throws = c.throws;
    m->mod_provider = &p.table;
    m->status_line[0] = 0;
    vog_model_set_view(m.get(), 0);
    LauncherModCommitJob job;
    EXPECT_FALSE(mod_commit_loop_step(&job, m.get(), false, false));
    EXPECT_STREQ(m->status_line, c.status);
    EXPECT_EQ(m->view, 4);
    EXPECT_TRUE(job.prepare_failed);
    EXPECT_EQ(p.prepares, 0);
    m->status_line[0] = 0;
    mod_commit_loop_step(&job, m.get(), false, false);
    EXPECT_STREQ(m->status_line, "") << "asked again on the next pass";
    EXPECT_FALSE(mod_commit_press_play(&job, m.get()));
    EXPECT_STREQ(m->status_line, c.status);
    EXPECT_EQ(p.prepares, 0);
    EXPECT_EQ(p.commits, 0);
  }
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
  mod_commit_loop_step(&job, m.get(), false, false);  // starts the worker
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

// The preparation ahead of PLAY waits while the user is in a dialog or a
// control, in the netplay lobby views, without a game file or while a
// background job runs, and never starts once the launcher is ending.
TEST_F(CommitLoop, PrecheckSkipsUntilTheLauncherIsIdle) {
  struct Case {
    const char* what;
    std::function<void(LauncherModel&)> set;
    bool quit, busy;
  } cases[] = {
      {"nothing in the way (it runs)", [](LauncherModel&) {}, false, false},
      {"a popup open or a control in use", [](LauncherModel&) {}, false, true},
      {"quit requested", [](LauncherModel&) {}, true, false},
      {"an exit action set", [](LauncherModel& m) { m.exit_action = 1; }, false, false},
      {"a background job", [](LauncherModel& m) { m.job_running = true; }, false, false},
      {"no game file", [](LauncherModel& m) { m.file.path[0] = 0; }, false, false},
      {"the lobby list", [](LauncherModel& m) { m.view = LAUNCHER_VIEW_NETPLAY; }, false, false},
      {"a lobby", [](LauncherModel& m) { m.view = LAUNCHER_VIEW_LOBBY; }, false, false},
      {"the netplay chooser", [](LauncherModel& m) { m.view = LAUNCHER_VIEW_NETPLAY_CHOOSER; }, false, false},
      {"sign-in", [](LauncherModel& m) { m.view = LAUNCHER_VIEW_SIGN_IN; }, false, false},
  };
  for (const Case& c : cases) {
    SetUp();
    Prov p;
    p.prepare_result = 1;
    m->mod_provider = &p.table;
    c.set(*m);
    LauncherModCommitJob job;
    mod_commit_loop_step(&job, m.get(), c.quit, c.busy);
    EXPECT_EQ(p.prepares, &c == &cases[0] ? 1 : 0) << c.what;
  }
}

// A commit armed as the launcher closes (PLAY and a close in one pass)
// closes the launcher when it ends.
TEST_F(CommitLoop, CommitArmedWhileClosingClosesWhenDone) {
  Prov p;
  m->mod_provider = &p.table;
  LauncherModCommitJob job;
  EXPECT_FALSE(mod_commit_press_play(&job, m.get()));
  EXPECT_FALSE(mod_commit_loop_step(&job, m.get(), true, false));
  EXPECT_TRUE(job.close_when_done);
  run_until_idle(job);
  EXPECT_TRUE(quit);
}

namespace {

class CommitWindow : public CommitLoop {
 protected:
  void SetUp() override {
    CommitLoop::SetUp();
    theme = start_headless_imgui(kThemeDefault);
  }
  void TearDown() override { ImGui::DestroyContext(); }
  // One frame of the commit window; its text, one entry per drawn line (a
  // wrapped text spans several).
  std::vector<std::string> frame(LauncherModCommitJob& job) {
    ImGui::NewFrame();
    draw_mod_commit_window(&job, theme);
    ImGui::Render();
    std::vector<std::string> lines;
    std::istringstream in(drawn_text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (drawn_text_squeezed(l) == drawn_text_squeezed(text)) return true;
    return false;
  }
  LauncherTheme theme;
};

}  // namespace

TEST_F(CommitWindow, PreparingWindowAndCloseCancelsACommitThatReportsProgress) {
  Prov p;
  p.slow = true;
  m->mod_provider = &p.table;
  LauncherModCommitJob job;
  mod_commit_press_play(&job, m.get());
  mod_commit_loop_step(&job, m.get(), false, false);  // starts the worker
  frame(job);  // a window that fits its content shows from its second frame
  std::vector<std::string> lines = frame(job);
  for (const char* text : {"Preparing your game...", "Checking and preparing your selected content. Please wait."})
    EXPECT_TRUE(drew(drawn_text(), text)) << text << "\n" << drawn_text();
  EXPECT_TRUE(has(lines, "Cancel")) << drawn_text();
  const ImGuiWindow* w = ImGui::FindWindowByName("Preparing game##launch_commit");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Size.x, 420.0f);
  EXPECT_LT(w->Size.y, 300.0f) << "as high as its content";

  // The window is closed: the commit is asked to stop instead of running on.
  job.close_when_done = true;
  lines = frame(job);
  EXPECT_TRUE(job.cancel.load());
  EXPECT_TRUE(drew(drawn_text(), "Closing when preparation finishes.")) << drawn_text();
  EXPECT_TRUE(has(lines, "Canceling preparation...")) << drawn_text();
  EXPECT_FALSE(has(lines, "Cancel")) << "no Cancel button once cancelling";
  run_until_idle(job);
  EXPECT_TRUE(quit);
  EXPECT_EQ(m->exit_action, 0);

  // A commit without progress reports cannot be stopped: it runs to its end.
  p.table.commit_with_progress = nullptr;
  quit = false;
  LauncherModCommitJob plain;
  mod_commit_press_play(&plain, m.get());
  plain.close_when_done = true;
  frame(plain);
  lines = frame(plain);
  EXPECT_FALSE(plain.cancel.load());
  EXPECT_FALSE(has(lines, "Cancel"));
  run_until_idle(plain);
  EXPECT_TRUE(quit);
}
