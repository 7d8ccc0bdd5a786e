/*
 * Builds the static hook table that the runtime fetches through cfd_game_hooks, and supplies the
 * thin callbacks behind it. Each callback ignores the user word, which is null here, and forwards
 * to the settings, analysis or composition code. The menu callbacks pass a menu item's id string
 * on and answer 0 for a null item. Loading a state resets the analysis without the power-on flag
 * and drops the composed layer. The present-rate slot starts at 0 and is rewritten afterwards by
 * cfd_publish_present_rate, so readers of the table see whatever rate the settings last published.
 */
#include "frontend/game_module.h"

#include "frontend/game_analysis.h"
#include "frontend/game_compose.h"
#include "frontend/game_settings.h"

namespace {

// Only the get, set and enabled slots are filled; every other slot is null.
const CycMenuCallbacks g_feature_ops = {nullptr, cfd_feature_get, cfd_feature_set, nullptr, cfd_feature_enabled,
                                        nullptr, nullptr,         nullptr,         nullptr};

// The table is built once, during static initialisation, by a lambda; value-initialising h leaves
// every slot not set below null or zero.
CycGameHooks g_hooks = [] {
  CycGameHooks h{};
  h.user = nullptr;
  h.compose = compose_picture_hook;
  h.menu_items = cfd_features;
  h.menu_item_count = cfd_feature_count;
  h.menu_item_ops = &g_feature_ops;
  h.config_read = cfd_config_read;
  h.config_write = cfd_config_write;
  h.power_on = cfd_power_on;
  h.post_frame = cfd_post_frame;
  h.options = cfd_options;
  h.option_count = cfd_option_count;
  h.option_parse = cfd_parse_option;
  h.state_loaded = cfd_state_loaded;
  h.present_rate = 0;
  h.present_fraction = cfd_set_present_fraction;
  return h;
}();

}  // namespace

CycGameHooks* cfd_game_hooks() { return &g_hooks; }

// A negative rate is published as 0, which the table defines as one picture per machine frame.
void cfd_publish_present_rate(int32_t rate) { g_hooks.present_rate = rate < 0 ? 0 : static_cast<uint32_t>(rate); }

bool cfd_config_read(void* user, const char* key, const char* value) { return cfd_settings_read_key(key, value); }
void cfd_config_write(void* user, FILE* stream) { cfd_settings_write_keys(stream); }
bool cfd_parse_option(void* user, const char* name, const char* value, char* why, size_t why_size) {
  return cfd_settings_parse_option(name, value, why, why_size);
}

int cfd_feature_get(void* user, const CycMenuItem* item, int32_t* out) {
  return item && cfd_settings_feature_get(item->id, out) ? 1 : 0;
}
int cfd_feature_set(void* user, const CycMenuItem* item, int32_t value) {
  return item && cfd_settings_feature_set(item->id, value) ? 1 : 0;
}
int cfd_feature_enabled(void* user, const CycMenuItem* item) {
  return cfd_settings_feature_enabled(item ? item->id : nullptr) ? 1 : 0;
}

void cfd_power_on(void* user) {
  cfd_analysis_reset(true);
  cfd_log_note(&cfd_scroll_log, "# power on\n");
}

void cfd_state_loaded(void* user) {
  cfd_analysis_reset(false);
  // The frame counter stays: the picture built for it shows the machine before the load.
  cfd_compose_forget_layer();
  char line[64];
  std::snprintf(line, sizeof line, "# state loaded at frame %ld\n", static_cast<long>(cfd_analysis.frame));
  cfd_log_note(&cfd_scroll_log, line);
}

void cfd_set_present_fraction(void* user, double fraction) { cfd_present_fraction = fraction; }
