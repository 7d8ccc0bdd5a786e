// Background jobs: one detached worker at a time, one process-wide record.
#include "launcher/model/jobs.h"

#include <cstring>

#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_strings.h"

void vog_job_init_setup_state(LauncherModel* m) {
  const LauncherDescriptor& h = m->host;
  if (h.build_features) {
    bool bios_unresolved = h.uses_bios && !m->bios_ok && !m->bios_needs_prepare;
    if (!m->file.selected || std::strcmp(m->file.size_text, "--") == 0 || bios_unresolved || h.build_force_setup)
      m->setup_required = true;
  }
  if (!h.toolchain_check) {
    m->setup_step = 1;
    m->toolchain_ready = true;
    return;
  }
  if (h.toolchain_present && h.toolchain_present()) {
    m->toolchain_ready = true;
    m->toolchain_update_offered = false;
    if (h.toolchain_versions) {
      char installed[64] = "", latest[64] = "";
      if (h.toolchain_versions(installed, sizeof installed, latest, sizeof latest)) m->toolchain_update_offered = true;
      vog_str_copy(m->toolchain_installed_text, sizeof m->toolchain_installed_text, installed);
      vog_str_copy(m->toolchain_latest_text, sizeof m->toolchain_latest_text, latest);
    }
    m->setup_step = !m->setup_required ? 1 : m->toolchain_update_offered ? 0 : 1;
    return;
  }
  m->toolchain_ready = false;
  m->toolchain_update_offered = false;
  m->toolchain_installed_text[0] = m->toolchain_latest_text[0] = 0;
  if (h.toolchain_text) {
    const char* t = h.toolchain_text();
    if (t) vog_str_copy(m->job_status, sizeof m->job_status, t);
  }
  m->setup_step = m->setup_required ? 0 : 1;
}
