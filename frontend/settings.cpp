#include "frontend/settings.h"

#include <cstring>

#include "frontend/game_hooks.h"
#include "native/program.h"
#include "runtime/files/utf8_cut.h"

bool cyc_win_game_key_read(void* user, const char* key, const char* value) {
  CycGameHooks* h = cyc_game_hooks();
  return !h || !h->config_read || h->config_read(h->user, key, value);
}

void cyc_win_game_keys_write(void* user, FILE* out) {
  CycGameHooks* h = cyc_game_hooks();
  if (h && h->config_write) h->config_write(h->user, out);
}

const CycGameKeyHandler cyc_win_game_keys = {nullptr, cyc_win_game_key_read, cyc_win_game_keys_write};

// The same test as the window's for the game module's options: a program with
// no game image of its own has none of the module.
const CycGameKeyHandler* cyc_win_settings_game_keys() {
  return cyc_program_descriptor.rom_sha256 ? &cyc_win_game_keys : nullptr;
}

void default_settings(CycSettings* s) {
  std::memset(s, 0, sizeof *s);
  s->window_scale = 3;
  s->integer_scale = 1;
  s->audio_enabled = 1;
  s->volume = 100;
  s->rewind_enabled = 1;
  s->rewind_depth = 100;
  s->rewind_interval = 4;
  s->zapper_mouse = 1;
  s->zapper_crosshair = 1;
  s->hd_pack_enabled = 1;
  s->fds_auto_swap = -1;
  s->fds_fast_load = -1;
  s->synthesis = CYC_SYNTHESIS_LEGACY;
  default_bindings(&s->bindings);
}

void cyc_settings_apply_game_profile(CycSettings* s, const CycGameBindingProfile* profile) {
  if (!profile || !profile->name || !std::strcmp(profile->name, s->game_profile)) return;
  CycBindings plain, profiled;
  default_bindings(&plain);
  default_bindings(&profiled);
  apply_binding_profile(&profiled, profile);
  // Only shortcuts the user never changed follow the new game's defaults.
  for (int i = 0; i < CYC_SHORTCUT_COUNT; ++i) {
    if (profile->shortcut_pad[i] && s->bindings.shortcuts[i].pad == plain.shortcuts[i].pad)
      s->bindings.shortcuts[i].pad = profiled.shortcuts[i].pad;
  }
  cyc_utf8_copy(s->game_profile, sizeof s->game_profile, profile->name);
}
