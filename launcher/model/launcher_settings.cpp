// Restoring the host's default settings over the live block.
#include "launcher/model/launcher_settings.h"

#include <cstring>

#include "launcher/model/launcher_model.h"

int32_t vog_settings_normal_rewind_buffer(int32_t value) {
  switch (value) {
    case 50: case 100: case 150: case 200: return value;
    default: return 50;
  }
}

int32_t vog_settings_normal_rewind_interval(int32_t value) {
  switch (value) {
    case 1: case 4: case 8: case 12: case 15: case 30: return value;
    default: return 15;
  }
}

bool vog_settings_has_defaults(const LauncherModel* model) { return model && model->defaults_present; }

void vog_settings_request_restore_defaults(LauncherModel* model) {
  if (model && model->defaults_present) model->restore_confirm_open = true;
}

void vog_settings_restore_defaults(LauncherModel* model) {
  if (!model || !model->defaults_present) return;
  std::memcpy(&model->settings, &model->defaults, sizeof model->settings);
  LauncherSettings& s = model->settings;
  s.rewind_buffer = vog_settings_normal_rewind_buffer(s.rewind_buffer);
  s.rewind_interval = vog_settings_normal_rewind_interval(s.rewind_interval);
  if (s.run_ahead < 0) s.run_ahead = 0;
  if (s.run_ahead > 4) s.run_ahead = 4;
  model->restore_confirm_open = false;
}

void vog_settings_cancel_restore_defaults(LauncherModel* model) {
  if (model) model->restore_confirm_open = false;
}
