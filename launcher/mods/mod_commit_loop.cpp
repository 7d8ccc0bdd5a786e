// What the launcher thread does with the commit job each pass and at PLAY.
#include <cstdio>

#include "ui/imgui_compat.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/mods/mod_commit_job.h"
#include "launcher/shell/launcher_theme.h"
#include "launcher/shell/launcher_widgets.h"

namespace {

void show_failure(LauncherModCommitJob* job, LauncherModel* m) {
  vog_str_copy(m->status_line, sizeof m->status_line, job->prepare_error[0] ? job->prepare_error : job->error);
  vog_model_set_view(m, 4);
}

}  // namespace

bool mod_commit_loop_step(LauncherModCommitJob* job, LauncherModel* m) {
  job->start_if_pending();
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
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (job->active || m->host.resume_mode || !p || !p->prepare_async || !p->commit || !p->prepare ||
      !p->prepare_token)
    return false;
  const char* path = vog_file_launch_path(m);
  if (!path || !*path) return false;
  bool same = job->pending && job->pending_provider == p && job->pending_path == path;
  if (job->prepare_failed && same) return false;  // not retried until something changes
  uint64_t token = p->prepare_token(p->user_data);
  if (same && job->pending_token == token) return false;
  if (!job->set_pending_prepare(p, path, token)) {
    show_failure(job, m);
    return false;
  }
  int r = job->run_prepare(p, path, false);
  if (r == 3) {
    job->prepare_failed = true;
    show_failure(job, m);
  } else if (r == 1) {
    m->status_line[0] = 0;
  }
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
  if (!job->set_pending_prepare(p, path, p->prepare_token(p->user_data))) {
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

void draw_mod_commit_modal(LauncherModCommitJob* job, const LauncherTheme&) {
  const char* name = "Preparing game";
  if (!ImGui::IsPopupOpen(name)) {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::OpenPopup(name);
  }
  ImGui::SetNextWindowSize(ImVec2(460, 0));
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize)) return;
  float fraction = -1.0f;
  char status[1024];
  job->read_progress(&fraction, status, sizeof status);
  if (status[0]) ImGui::TextWrapped("%s", status);
  if (fraction >= 0.0f) {
    ImGui::ProgressBar(fraction, ImVec2(-1, 12), "");
  } else {
    // No fraction: a bar that sweeps.
    float t = (float)ImGui::GetTime();
    ImGui::ProgressBar(t - (float)(int)t, ImVec2(-1, 12), "");
  }
  ImGui::TextWrapped("%s", vog_translate(job->close_when_done
                                             ? "Closing when preparation finishes."
                                             : "Checking and preparing your selected content. Please wait."));
  if (job->cancel.load()) {
    ImGui::TextUnformatted(vog_translate("Canceling preparation..."));
  } else if (job->run_with_progress && ImGui::Button(vog_translate("Cancel"))) {
    job->cancel.store(true);
  }
  if (!job->active) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
