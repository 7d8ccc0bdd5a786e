// The host's mod callback table as the launcher gets it: a copy whose commit
// and enable-feature entries log around the host's own, so the session log
// shows what the player chose at PLAY.
#include <cstring>

#include "frontend/launcher_handoff.h"
#include "launcher/model/mod_provider.h"
#include "runtime/diag_log.h"

namespace {

const HaldenLauncherCModProvider* g_wrapped = nullptr;
HaldenLauncherCModProvider g_provider_copy{};

// Record texts are fixed arrays filled by the host: never read past them.
template <size_t N>
int text_len(const char (&text)[N]) {
  return static_cast<int>(strnlen(text, N));
}

void diag_log_enabled_mod_features() {
  const HaldenLauncherCModProvider* p = g_wrapped;
  if (!cyc_diag_is_open() || !p || !p->feature_count || !p->get_feature) return;
  const int count = p->feature_count(p->user_data);
  for (int i = 0; i < count; ++i) {
    HaldenLauncherCModFeature f{};
    if (p->get_feature(p->user_data, i, &f) && f.enabled)
      cyc_diag_log("enabled mod package=%.*s version=%.*s feature=%.*s", text_len(f.package_id), f.package_id,
                   text_len(f.package_version), f.package_version, text_len(f.id), f.id);
  }
}

int diag_play_commit_wrapper(void* user, const char* selection) {
  cyc_diag_reopen_if_started();
  cyc_diag_log("PLAY: committing selected mods and verifying ROM");
  diag_log_enabled_mod_features();
  const int result = g_wrapped->commit(user, selection);
  const char* error = "";
  if (result == 0 && g_wrapped->last_error) {
    const char* text = g_wrapped->last_error(user);
    if (text) error = text;
  }
  cyc_diag_log("PLAY commit result=%d%s%s", result, result == 0 ? " error=" : "", result == 0 ? error : "");
  return result;
}

int diag_set_feature_wrapper(void* user, const char* package, const char* feature, int enabled) {
  const int result = g_wrapped->set_feature_enabled(user, package, feature, enabled);
  cyc_diag_reopen_if_started();
  cyc_diag_log("launcher feature package=%s feature=%s enabled=%d result=%d", package ? package : "",
               feature ? feature : "", enabled, result);
  return result;
}

}  // namespace

const HaldenLauncherCModProvider* cyc_diag_wrap_launcher_callbacks(const HaldenLauncherCModProvider* provider) {
  if (!provider) return nullptr;
  if (provider == &g_provider_copy) return provider;  // wrapping the copy again would call itself
  g_wrapped = provider;
  g_provider_copy = *provider;
  diag_log_enabled_mod_features();
  if (provider->set_feature_enabled) g_provider_copy.set_feature_enabled = diag_set_feature_wrapper;
  if (provider->commit) g_provider_copy.commit = diag_play_commit_wrapper;
  return &g_provider_copy;
}
