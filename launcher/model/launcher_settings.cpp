// Restoring the host's default settings over the live block.
#include "launcher/model/launcher_settings.h"

#include <cstring>

#include "launcher/model/launcher_model.h"

// A value outside the launcher's own steps is the host's, in effect: it is
// kept and shown as it is. Only no value at all takes the default.
int32_t vog_settings_normal_rewind_buffer(int32_t value) { return value > 0 ? value : 50; }

int32_t vog_settings_normal_rewind_interval(int32_t value) { return value > 0 ? value : 15; }

bool vog_settings_has_defaults(const LauncherModel* model) { return model && model->defaults_present; }

void vog_settings_request_restore_defaults(LauncherModel* model) {
  if (model && model->defaults_present) model->restore_confirm_open = true;
}

void vog_settings_restore_defaults(LauncherModel* model) {
  if (!model || !model->defaults_present) return;
  // The BIOS is a chosen file like the game, not a choice of display, audio,
  // controller or launcher: the dialog promises those alone are reset.
  char bios[sizeof model->settings.bios_path];
  std::memcpy(bios, model->settings.bios_path, sizeof bios);
  std::memcpy(&model->settings, &model->defaults, sizeof model->settings);
  LauncherSettings& s = model->settings;
  std::memcpy(s.bios_path, bios, sizeof bios);
  s.rewind_buffer = vog_settings_normal_rewind_buffer(s.rewind_buffer);
  s.rewind_interval = vog_settings_normal_rewind_interval(s.rewind_interval);
  if (s.run_ahead < 0) s.run_ahead = 0;
  if (s.run_ahead > 4) s.run_ahead = 4;
  model->restore_confirm_open = false;
}

void vog_settings_cancel_restore_defaults(LauncherModel* model) {
  if (model) model->restore_confirm_open = false;
}
