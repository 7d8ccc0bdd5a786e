// What the launcher thread does with the commit job each pass and at PLAY.
#include <cstdio>
#include <exception>

#include "ui/imgui_compat.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/mods/mod_commit_job.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace {

void show_failure(LauncherModCommitJob* job, LauncherModel* m) {
  vog_str_copy(m->status_line, sizeof m->status_line, job->prepare_error[0] ? job->prepare_error : job->error);
  vog_model_set_view(m, 4);
}

ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The provider's state token; a callback that throws fails the preparation
// for this provider and path (remembered without a token, so the next pass
// does not ask again) and shows why.
bool read_token(LauncherModCommitJob* job, LauncherModel* m, const HaldenLauncherCModProvider* p, const char* path,
                uint64_t* token) {
  try {
    *token = p->prepare_token(p->user_data);
    return true;
  } catch (const std::exception& e) {
    job->set_prepare_error(e.what());
  } catch (...) {
    job->set_prepare_error("The mod preparation callback raised an exception.");
  }
  if (job->set_pending_prepare(p, path, 0)) job->prepare_failed = true;
  show_failure(job, m);
  return false;
}

// The views of the netplay lobbies, where the selection is not being readied
// for play.
bool lobby_view(int32_t view) {
  return view == LAUNCHER_VIEW_NETPLAY || view == LAUNCHER_VIEW_LOBBY || view == LAUNCHER_VIEW_NETPLAY_CHOOSER ||
         view == LAUNCHER_VIEW_SIGN_IN;
}

// Runs the provider's preparation ahead of PLAY when the selection changed;
// never while the user is in the middle of something or the launcher ends.
void precheck(LauncherModCommitJob* job, LauncherModel* m, bool quit_requested, bool ui_busy) {
  if (job->active || m->exit_action != 0 || quit_requested) return;
  if (!vog_file_path(m)[0] || m->job_running || lobby_view(m->view)) return;
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (ui_busy || m->host.resume_mode || !p || !p->prepare_async || !p->commit || !p->prepare || !p->prepare_token)
    return;
  const char* path = vog_file_launch_path(m);
  if (!path || !*path) return;
  bool same = job->pending && job->pending_provider == p && job->pending_path == path;
  if (job->prepare_failed && same) return;  // not retried until something changes
  uint64_t token = 0;
  if (!read_token(job, m, p, path, &token)) return;
  if (same && job->pending_token == token) return;
  if (!job->set_pending_prepare(p, path, token)) {
    show_failure(job, m);
    return;
  }
  int r = job->run_prepare(p, path, false);
  if (r == 3) {
    job->prepare_failed = true;
    show_failure(job, m);
  } else if (r == 1) {
    m->status_line[0] = 0;
  }
}

}  // namespace

bool mod_commit_loop_step(LauncherModCommitJob* job, LauncherModel* m, bool quit_requested, bool ui_busy) {
  if (job->collect()) {
    if (job->close_when_done) return true;
    if (job->cancel.load()) {
      job->set_prepare_error("Preparation canceled.");
      show_failure(job, m);
    } else if (!job->ok) {
      show_failure(job, m);
    } else {
      m->status_line[0] = 0;
      if (job->launch_when_done) m->exit_action = 1;
    }
    return false;
  }
  precheck(job, m, quit_requested, ui_busy);
  // A commit armed while the launcher is closing closes it when done.
  if (job->start_pending && quit_requested) job->close_when_done = true;
  job->start_if_pending();
  return false;
}

bool mod_commit_press_play(LauncherModCommitJob* job, LauncherModel* m) {
  if (job->active) return false;
  job->prepare_failed = false;
  job->prepare_error[0] = 0;
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->commit) {
    m->status_line[0] = 0;
    return true;
  }
  const char* path = vog_file_launch_path(m);
  if (!path) path = "";
  if (m->host.resume_mode || !p->prepare_async) {
    if (p->commit(p->user_data, path)) {
      m->status_line[0] = 0;
      return true;
    }
    job->set_prepare_error(p->last_error ? p->last_error(p->user_data) : nullptr);
    show_failure(job, m);
    return false;
  }
  if (!p->prepare || !p->prepare_token) {
    job->launch_when_done = true;
    if (!job->queue(p->commit, p->last_error, p->user_data, path, p->commit_with_progress)) show_failure(job, m);
    return false;
  }
  uint64_t token = 0;
  if (!read_token(job, m, p, path, &token)) return false;
  if (!job->set_pending_prepare(p, path, token)) {
    show_failure(job, m);
    return false;
  }
  switch (job->run_prepare(p, path, true)) {
    case 1:
      m->status_line[0] = 0;
      return true;
    case 2:
      return false;  // the game starts when the worker succeeds
    default:
      show_failure(job, m);
      return false;
  }
}

void draw_mod_commit_window(LauncherModCommitJob* job, const LauncherTheme& theme) {
  // Closing the launcher stops a commit that can be stopped, instead of
  // waiting for the whole preparation.
  if (job->close_when_done && job->run_with_progress) job->cancel.store(true);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  draw_backdrop(vp->Pos, vp->Size);
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_Always);  // height: the content's
  ImGui::PushStyleColor(ImGuiCol_WindowBg, v4(theme.background));
  const bool shown = ImGui::Begin("Preparing game##launch_commit", nullptr,
                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor();
  if (shown) {
    ImGui::TextUnformatted(vog_translate("Preparing your game..."));
    float fraction = -1.0f;
    char status[1024];
    job->read_progress(&fraction, status, sizeof status);
    if (fraction >= 0.0f) {
      ImGui::ProgressBar(fraction, ImVec2(-1, 12), "");
    } else {
      // No fraction: a bar that sweeps.
      float t = (float)ImGui::GetTime();
      ImGui::ProgressBar(t - (float)(int)t, ImVec2(-1, 12), "");
    }
    if (status[0]) ImGui::TextWrapped("%s", status);
    ImGui::TextWrapped("%s", vog_translate(job->close_when_done
                                               ? "Closing when preparation finishes."
                                               : "Checking and preparing your selected content. Please wait."));
    if (job->cancel.load()) {
      ImGui::TextUnformatted(vog_translate("Canceling preparation..."));
    } else if (job->run_with_progress && launcher_button(vog_translate("Cancel"))) {
      job->cancel.store(true);
    }
  }
  ImGui::End();
}
