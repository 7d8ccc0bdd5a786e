// The BIOS slot: the host's check callback decides, the model keeps the answer
// and its message, and a pick may be accepted, rejected or held as pending.
#include "launcher/model/bios_check.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "launcher/model/jobs.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/selection_files.h"

namespace {

const char kVerifyFailed[] = "BIOS verification failed.";

// Runs the host's check for path into out; false when no check ran. *had_callback
// tells whether the host has any BIOS check at all.
bool host_check(LauncherModel* m, const char* path, LauncherBiosCheck* out, bool* had_callback) {
  std::memset(out, 0, sizeof *out);
  *had_callback = true;
  if (m->host.bios_check) return m->host.bios_check(m->host.bios_user_data, path, m->file.path, out) != 0;
  if (m->host.bios_check_legacy) return m->host.bios_check_legacy(path, out) != 0;
  *had_callback = false;
  return false;
}

void copy_message(LauncherModel* m, const char* text) {
  vog_str_copy(m->bios_message, sizeof m->bios_message, text);
}

// The path with its links resolved, else as given (a file not there yet, one
// the system cannot resolve); false, out untouched, for a path longer than
// out holds, which is never cut into another file's name.
bool resolve_path(const char* path, char (&out)[sizeof LauncherSettings::bios_path]) {
  if (path && std::strlen(path) >= sizeof out) return false;
  char resolved[PATH_MAX];
  if (path && *path && realpath(path, resolved))
    vog_str_copy(out, sizeof out, resolved);
  else
    vog_str_copy(out, sizeof out, path);
  return true;
}

// A path too long to hold is said in the row, and the BIOS chosen before
// stays: its cut name may be another file, never checked, used or remembered.
void refuse_too_long(LauncherModel* m, const char* path) {
  copy_message(m, vog_path_too_long_text(std::strlen(path)).c_str());
  m->bios_rejected = true;
}

void clear_bios_state(LauncherModel* m) {
  m->bios_ok = m->bios_warn = m->bios_needs_prepare = m->bios_not_required = m->bios_rejected = false;
  m->bios_message[0] = 0;
  m->bios_named[0] = 0;
}

}  // namespace

void vog_bios_verify(LauncherModel* m) {
  if (!m) return;
  clear_bios_state(m);
  if (!m->host.uses_bios) {
    m->bios_ok = true;
    return;
  }
  const char* path = m->settings.bios_path;
  LauncherBiosCheck r;
  bool had_callback;
  bool ran = host_check(m, path, &r, &had_callback);
  r.message[sizeof r.message - 1] = 0;
  if (!had_callback) {
    if (!path[0]) {
      m->bios_ok = true;
      copy_message(m, "Using OpenBIOS.");
    } else if (vog_file_opens(path)) {
      m->bios_ok = true;
    } else {
      copy_message(m, "BIOS file not found.");
    }
    return;
  }
  if (!ran) {
    copy_message(m, kVerifyFailed);
    return;
  }
  m->bios_not_required = r.not_required != 0;
  m->bios_warn = r.warn != 0;
  r.named[sizeof r.named - 1] = 0;
  vog_str_copy(m->bios_named, sizeof m->bios_named, r.named);
  if (path[0]) {
    m->bios_ok = r.ok || r.not_required;
    m->bios_needs_prepare = r.needs_prepare != 0;
    copy_message(m, r.message);
  } else if (r.ok || r.not_required) {
    m->bios_ok = true;
    copy_message(m, r.message);
    if (!r.message[0] && !(m->host.bios_noun && m->host.bios_noun[0])) copy_message(m, "Using OpenBIOS.");
  } else {
    copy_message(m, r.message);
  }
}

void vog_bios_set_path(LauncherModel* m, const char* path) {
  if (!m) return;
  if (!resolve_path(path, m->settings.bios_path)) return refuse_too_long(m, path);
  clear_bios_state(m);
  m->pending_bios_path[0] = 0;
  m->previous_bios_path[0] = 0;
  m->previous_bios_saved = false;
  m->bios_rejected = false;
  vog_bios_verify(m);
  vog_file_save_selection(m);
}

const char* vog_bios_shown_path(const LauncherModel* m) {
  return m->settings.bios_path[0] ? m->settings.bios_path : m->bios_named;
}

const char* vog_bios_kept_note(const LauncherModel* m) {
  if (!m || !m->bios_rejected) return "";
  if (m->settings.bios_path[0]) return "The BIOS chosen before stays selected.";
  if (m->bios_named[0]) return "No BIOS is chosen here; the one named for this run stays.";
  return "No BIOS is chosen.";
}

void vog_bios_select(LauncherModel* m, const char* path) {
  if (!m) return;
  char wanted[sizeof m->settings.bios_path];
  if (!resolve_path(path, wanted)) return refuse_too_long(m, path);
  if (std::strcmp(wanted, m->settings.bios_path) == 0) return;
  LauncherBiosCheck r;
  bool had_callback;
  bool ran = host_check(m, wanted, &r, &had_callback);
  r.message[sizeof r.message - 1] = 0;
  if (!had_callback) {
    vog_bios_set_path(m, wanted);
    return;
  }
  if (!ran) {
    std::memset(&r, 0, sizeof r);
    vog_str_copy(r.message, sizeof r.message, kVerifyFailed);
    r.needs_prepare = wanted[0] != 0;
  }
  if (!wanted[0]) {
    vog_bios_set_path(m, wanted);
    return;
  }
  if (!r.needs_prepare) {
    if (r.ok) {
      vog_bios_set_path(m, wanted);
    } else {
      // The refusal names the file; the row goes on showing what is chosen.
      copy_message(m, r.message[0] ? r.message : "That file is not a usable BIOS.");
      m->bios_rejected = true;
    }
    return;
  }
  vog_str_copy(m->pending_bios_path, sizeof m->pending_bios_path, wanted);
  const char* text = r.message[0] ? r.message
                                  : "This retail BIOS is not compiled into the current build. Generate & rebuild to "
                                    "add it (or Use OpenBIOS).";
  copy_message(m, text);
  if (!m->setup_required) {
    m->retail_notice_open = true;
    return;
  }
  // The setup wizard is open: switch at once, remembering the BIOS used before.
  if (!m->previous_bios_saved) vog_str_copy(m->previous_bios_path, sizeof m->previous_bios_path, m->settings.bios_path);
  vog_str_copy(m->settings.bios_path, sizeof m->settings.bios_path, wanted);
  m->previous_bios_saved = true;
  char kept[256];
  vog_str_copy(kept, sizeof kept, m->bios_message);
  vog_bios_verify(m);
  if (!m->bios_message[0]) copy_message(m, kept);
}

void vog_bios_dismiss_retail_notice(LauncherModel* m) {
  if (!m) return;
  m->retail_notice_open = false;
  m->pending_bios_path[0] = 0;
  if (m->bios_prepare_pending) {
    m->bios_prepare_pending = false;
    m->setup_required = true;
  }
  vog_bios_verify(m);
}

bool vog_bios_is_required(const LauncherModel* m) { return m && m->host.uses_bios && !m->bios_not_required; }

bool vog_bios_is_missing(const LauncherModel* m) { return vog_bios_is_required(m) && !m->bios_ok; }

bool vog_bios_blocks_play(const LauncherModel* m) {
  if (!m || !m->host.uses_bios || m->job_running || !m->file.selected) return false;
  if (std::strcmp(m->file.size_text, "--") == 0) return false;
  if (m->profile && m->profile->disc_media && (m->disc_verdict == 0 || m->disc_verdict == 3)) return false;
  if (!m->settings.bios_path[0]) return false;
  if (m->host.bios_noun && m->host.bios_noun[0]) return m->bios_needs_prepare;
  return m->bios_needs_prepare || !m->bios_ok;
}

void vog_bios_open_prompt(LauncherModel* m) {
  if (m) m->bios_prompt_open = true;
}

void vog_bios_close_prompt(LauncherModel* m) {
  if (m) m->bios_prompt_open = false;
}

void vog_bios_use_free_bios(LauncherModel* m) {
  if (!m) return;
  m->bios_prompt_open = false;
  vog_bios_select(m, "");
}
