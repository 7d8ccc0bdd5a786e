// The synchronous launch check used when no mod commit job exists: the mod
// commit, then the BIOS check; a refusal explains itself in the status line.
#include "launcher/mods/launcher_launch_checks.h"

#include <cstdio>

#include "launcher/model/bios_check.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/mods/provider_glue.h"
#include "runtime/files/utf8_cut.h"

bool check_launch_preconditions(LauncherModel* model) {
  if (!model) return true;
  const HaldenLauncherCModProvider* p = model->mod_provider;
  if (p && p->commit && p->commit(p->user_data, vog_file_launch_path(model)) == 0) {
    report_mod_error(model);
    return false;
  }
  if (vog_bios_is_required(model) && (model->host.bios_check || model->host.bios_check_legacy)) {
    vog_bios_verify(model);
    if (!model->bios_ok) {
      cyc_utf8_copy(model->status_line, sizeof model->status_line, model->bios_message);
      return false;
    }
  }
  return true;
}
