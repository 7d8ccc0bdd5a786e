// rom.cfg, disc.cfg and bios.cfg: the remembered game file, discs and BIOS, one
// path per line, or the host's own selection callbacks.
//
// The files are written and removed only in the launcher's own locations:
// beside the executable and in the last build output folder. The current
// working directory may hold anybody's rom.cfg, so it is read but never
// changed.
#include "launcher/model/selection_files.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/disc_sets.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_strings.h"

namespace {

bool has_sep(const char* t) { return std::strchr(t, '/') || std::strchr(t, '\\'); }
bool is_sep_char(char c) { return c == '/' || c == '\\'; }
bool has_line_break(const char* t) { return t && std::strpbrk(t, "\r\n"); }

void write_three(const char* folder, const char* game, const char* discs, bool disc_lines, const char* bios) {
  if (!folder || !*folder) return;
  vog_cfg_write_line(folder, "rom.cfg", game);
  vog_cfg_write_line(folder, "disc.cfg", discs, disc_lines);
  vog_cfg_write_line(folder, "bios.cfg", bios);
}

// The folder part of the last build output path, when it has one of 1..1,023
// characters.
bool build_output_folder(const LauncherModel* m, char out[1024]) {
  const char* path = m->build_output_path;
  if (!path[0]) return false;
  const char* name = vog_path_file_name(path);
  size_t n = (size_t)(name - path);
  if (n == 0 || n > 1023) return false;
  std::memcpy(out, path, n);
  out[n] = 0;
  return true;
}

}  // namespace

int vog_file_read_cfg(const char* name, std::string* out, std::string* unopened, std::vector<CycFileSpot>* read) {
  out->clear();
  if (unopened) unopened->clear();
  if (!name || !*name) return 0;
  std::vector<std::string> places = {name};
  if (!has_sep(name) && vog_exe_dir()[0]) {
    const char* dir = vog_exe_dir();
    places.push_back(dir + std::string(is_sep_char(dir[std::strlen(dir) - 1]) ? "" : "/") + name);
  }
  std::vector<CycFileSpot> own;
  if (!read) read = &own;
  for (const std::string& place : places) {
    // The current folder is often the program's: one file, read once.
    const CycFileSpot spot = cyc_file_spot(place.c_str());
    bool again = false;
    for (const CycFileSpot& seen : *read) again = again || (spot.exists && cyc_file_same_spot(spot, seen));
    if (again) continue;
    if (spot.exists) read->push_back(spot);
    std::string line;
    if (!vog_cfg_read_line(VOG_STORE_SELECTION, place.c_str(), &line)) continue;
    if (vog_file_opens(line.c_str())) {
      *out = line;
      return 1;
    }
    if (unopened && unopened->empty()) *unopened = line;
  }
  return 0;
}

void vog_file_save_selection(LauncherModel* m) {
  if (!m) {
    write_three(vog_exe_dir(), nullptr, nullptr, false, nullptr);
    return;
  }
  const char* game = m->file.path[0] ? m->file.path : nullptr;
  const char* bios = (m->host.uses_bios && m->settings.bios_path[0]) ? m->settings.bios_path : nullptr;
  int count = m->disc_count;
  std::string discs;
  bool too_long = false, disc_lines = false;
  if (count >= 2) {
    for (int i = 0; i < count; ++i) {
      if (i) discs += '\n';
      discs += vog_disc_path(m, i);
      // A disc whose name holds a line break would read back as two.
      if (discs.size() > 4159 || has_line_break(vog_disc_path(m, i))) {
        too_long = true;
        break;
      }
    }
    if (too_long || vog_disc_count_present(m) == 0) discs = game ? game : "";
    else disc_lines = true;
  } else {
    discs = game ? game : "";
  }
  if (!m->host.host_persists_selection) {
    write_three(vog_exe_dir(), game, discs.c_str(), disc_lines, bios);
    char folder[1024];
    if (build_output_folder(m, folder)) write_three(folder, game, discs.c_str(), disc_lines, bios);
  }
  if (count >= 2 && m->host.save_disc_set) {
    const char* paths[8];
    int n = count < 8 ? count : 8;
    for (int i = 0; i < 8; ++i) paths[i] = i < n ? vog_disc_path(m, i) : "";
    m->host.save_disc_set(m->host.selection_user_data, paths, n, bios ? bios : "", n);
    return;
  }
  if (m->host.save_selection) m->host.save_selection(m->host.selection_user_data, game ? game : "", bios ? bios : "");
}

bool vog_file_to_remember(const LauncherModel* m, VogRemembered* out) {
  if (!m || m->host.build_features || m->disc_count >= 2) return false;
  if (m->profile && m->profile->disc_media) return false;
  if (!m->file.path[0] || !vog_file_opens(m->file.path)) return false;
  if (vog_file_host_expects_digest(m) || vog_file_first_supported_dump(m)) {
    if (!vog_file_is_verified(m)) return false;
  }
  // Nothing the program would refuse to start is remembered.
  if (!vog_file_program_accepts(m)) return false;
  char resolved[PATH_MAX];
  if (!realpath(m->file.path, resolved) || std::strlen(resolved) >= sizeof out->line) return false;
  const char* name = m->selection_file_name ? m->selection_file_name : "rom.cfg";
  if (!*name) name = "rom.cfg";
  // The host named its own selection file: that one, as given. A bare name
  // is written beside the executable, never into whatever folder the
  // program was started from.
  out->folder = has_sep(name) ? nullptr : vog_exe_dir();
  if (out->folder && !out->folder[0]) return false;
  out->name = name;
  std::memcpy(out->line, resolved, std::strlen(resolved) + 1);
  return true;
}

void vog_file_remember_verified(LauncherModel* m) {
  VogRemembered r;
  if (vog_file_to_remember(m, &r)) vog_cfg_write_line(r.folder, r.name, r.line);
}
