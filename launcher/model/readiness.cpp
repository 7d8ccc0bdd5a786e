// What the launcher lets the user do next: confirm the chosen files, PLAY,
// change mods, be ready for netplay.
#include "launcher/model/readiness.h"

#include <cstring>

#include "launcher/model/disc_sets.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/selection_files.h"

namespace {

// True only when a profile is set and its media is disc-based; with no profile, every check below
// takes the cartridge path.
bool disc_console(const LauncherModel* m) { return m->profile && m->profile->disc_media; }
// The size text is "--" until a size is known, so any other text counts as known.
bool size_known(const LauncherModel* m) { return std::strcmp(m->file.size_text, "--") != 0; }
// Any disc verdict other than 0 or 3 lets a disc console go on.
bool disc_usable(const LauncherModel* m) { return m->disc_verdict != 0 && m->disc_verdict != 3; }

}  // namespace

bool vog_file_can_confirm(const LauncherModel* m) {
  // Each gate returns false at the first unmet need, and a running job blocks everything. A
  // multi-disc set needs every disc present. When netplay is available, a disc console also needs
  // its netplay check done.
  if (!m || m->job_running) return false;
  if (!m->file.selected || !m->file.path[0]) return false;
  if (m->host.uses_bios && !m->bios_ok) return false;
  if (m->disc_count > 1 && vog_disc_count_present(m) < m->disc_count) return false;
  if (m->host.job_switch && !m->prepared) return false;
  if (disc_console(m)) {
    if (!disc_usable(m)) return false;
    if (m->netplay_available && !m->disc.netplay_checked) return false;
  }
  return m->file.selected;
}

void vog_file_confirm_selection(LauncherModel* m) {
  // Nothing is saved or cleared unless confirmation is allowed right now.
  if (!vog_file_can_confirm(m)) return;
  vog_file_save_selection(m);
  m->setup_required = false;
  m->job_status[0] = 0;
  m->job_message[0] = 0;
}

bool vog_file_ready_to_play(const LauncherModel* m) {
  if (!m || !m->file.selected || !size_known(m)) return false;
  // A file of known size that could still not be read cannot be started.
  if (m->file.verdict == LAUNCHER_VERDICT_UNREADABLE) return false;
  if (!disc_console(m) && !vog_file_program_accepts(m)) return false;
  if (m->host.offers_rom_patch && m->settings.patch_enabled && !m->settings.patch_path[0]) return false;
  if (disc_console(m)) {
    if (!disc_usable(m)) return false;
  } else if (vog_file_host_expects_digest(m) || vog_file_first_supported_dump(m)) {
    if (m->file.verdict != LAUNCHER_VERDICT_VERIFIED) return false;
  }
  if (m->host.uses_bios && !m->bios_ok) return false;
  return !m->job_running;
}

bool vog_mod_can_edit(const LauncherModel* m) {
  if (!m || m->mods_blocked || m->job_running) return false;
  // On a disc console, mods wait for a chosen file whose disc verdict is 1.
  if (disc_console(m)) return m->file.selected && m->file.path[0] && m->disc_verdict == 1;
  return true;
}

bool vog_netplay_game_ready(const LauncherModel* m) {
  if (!m || !m->netplay_available) return false;
  // Cartridge games count as ready whenever netplay is available; disc games also need a check
  // that found them compatible.
  if (disc_console(m))
    return m->file.selected && m->disc_verdict == 1 && m->disc.netplay_checked && m->disc.netplay_compatible;
  return true;
}
