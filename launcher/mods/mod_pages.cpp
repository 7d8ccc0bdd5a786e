// The Mods view: the Features tab (search, grouped list, detail with options,
// files and validation), the Installed packages tab, the option widgets, file
// resources, Quick Mods and the lobby's missing mod files. Everything goes
// through the host's mod provider; without one the view stays empty.
#include "launcher/mods/mod_option_widgets.h"
#include "launcher/mods/mod_pages.h"
#include "launcher/mods/provider_glue.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ui/imgui_compat.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/rom_patch.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"
#include "runtime/files/utf8_cut.h"

namespace {

// Search text typed in the Features tab and the Installed packages tab alike, so a search carries
// over when the user switches tabs; other files reach it through mod_search_text.
char g_search[96];
// Index into the provider's package list, not into the filtered rows; draw_mod_packages moves it
// back to the first visible package when the current one is hidden, and other files reach it
// through mod_selected_package.
int g_selected_package;

// Copies the theme colour into ImGui's vector one component at a time, keeping the same r, g, b, a
// order.
ImVec4 col(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
// Used both on literal UI strings and on the stored status line, so a status that was built by
// formatting is looked up as a whole string.
const char* tr(const char* s) { return vog_translate(s); }

// All five feature entry points must be present; if any is missing, draw_mods_view shows only the
// packages list without tabs, and draw_mod_features draws nothing.
bool has_feature_slots(const HaldenLauncherCModProvider* p) {
  return p && p->feature_count && p->get_feature && p->get_feature_option && p->set_feature_enabled &&
         p->set_feature_option;
}

// The string is taken by value, so the caller's text is left untouched; the cast to unsigned char
// keeps bytes of 0x80 and above valid input for tolower.
std::string lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Both sides are lowered before the search, so "Camera" matches "CAMERA"; an empty needle matches
// any text, though every caller returns early on an empty search.
bool contains_nocase(const std::string& hay, const char* needle) {
  return lower(hay).find(lower(needle)) != std::string::npos;
}

// A null or empty extension from the provider falls back to ".quillmod"; p itself must not be
// null.
const char* extension_of(const HaldenLauncherCModProvider* p) {
  return p->package_extension && *p->package_extension ? p->package_extension : ".quillmod";
}
// Same fallback rule as extension_of: a null or empty provider label gives the default package
// label.
const char* file_label_of(const HaldenLauncherCModProvider* p) {
  return p->package_file_label && *p->package_file_label ? p->package_file_label
                                                         : "Quillmere mod package (.quillmod)";
}

// fmt is a printf format holding at most one %s, and a null arg is replaced by ""; text longer
// than status_line is cut by snprintf.
void set_status(LauncherModel* m, const char* fmt, const char* arg = nullptr) {
  std::snprintf(m->status_line, sizeof m->status_line, fmt, arg ? arg : "");
}

// Mods may change only while no background job runs and the disc allows it.
bool mods_editable(const LauncherModel* m) { return !m->job_running && !m->mods_blocked; }

// Runs the BIOS verification only when the model reports that a BIOS is required; it is called
// after every enable or disable attempt, whether or not that attempt succeeded.
void bios_check_if_needed(LauncherModel* m) {
  if (vog_bios_is_required(m)) vog_bios_verify(m);
}

// Only web links leave the launcher: package metadata comes from third
// parties, and a file: or custom-scheme URL could start anything.
bool is_web_link(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Any other address is shown as plain text, so nothing looks clickable that
// does nothing.
void link_text(const char* id_suffix, const char* label, const char* url, const LauncherTheme& theme) {
  (void)id_suffix;
  // Anything that is not a web link gets the muted colour, with no hover cursor and no click
  // handling.
  if (!is_web_link(url)) {
    ImGui::TextColored(col(theme.text_muted), "%s", label);
    return;
  }
  // The accent colour is the only visual sign that the label is a link.
  ImGui::PushStyleColor(ImGuiCol_Text, col(theme.accent_text));
  ImGui::TextUnformatted(label);
  ImGui::PopStyleColor();
  // On hover the full URL appears as a tooltip, so the target is visible before the user clicks.
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    launcher_tooltip(url);
  }
  // IsItemClicked refers to the TextUnformatted item just drawn; the result of SDL_OpenURL is not
  // checked here.
  if (ImGui::IsItemClicked()) SDL_OpenURL(url);
}

// The picker pattern is "*" plus the extension, e.g. ".quillmod" gives "*.quillmod"; the 64-byte
// buffer cuts a longer extension short.
void install_package_picker(LauncherModel* m) {
  const HaldenLauncherCModProvider* p = m->mod_provider;
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "*%s", extension_of(p));
  // The callback runs after the picker closes, so it reads m->mod_provider again then instead of
  // reusing p; a null path means the user cancelled, and nothing is reported.
  request_open_file(m, "Install Mod Package", {pattern}, file_label_of(p), [m](const char* path) {
    if (!path) return;
    const HaldenLauncherCModProvider* prov = m->mod_provider;
    if (prov && prov->install_package && prov->install_package(prov->user_data, path))
      set_status(m, "Package installed. Changes apply when you press PLAY.");
    else
      report_mod_error(m);
  });
}

// Draws nothing when the status line is empty; the text is passed through tr before it is shown.
void draw_status(LauncherModel* m, const LauncherTheme& theme) {
  if (!m->status_line[0]) return;
  ImGui::PushStyleColor(ImGuiCol_Text, col(theme.warn));
  ImGui::TextWrapped("%s", tr(m->status_line));
  ImGui::PopStyleColor();
}

// Shared helper for secondary text; the text always goes through "%s", so a % in package data is
// printed as is.
void muted(const LauncherTheme& theme, const char* text) {
  ImGui::TextColored(col(theme.text_muted), "%s", text);
}

}  // namespace

// Exposes the shared search buffer (96 bytes including the terminator) to other files.
char* mod_search_text() { return g_search; }
// Returns a reference, so callers can move the Installed tab's selection directly.
int& mod_selected_package() { return g_selected_package; }

// Splits at commas and drops empty pieces without trimming spaces: "*.png,,*.jpg" gives {"*.png",
// "*.jpg"}, while "a, b" gives {"a", " b"}; a null text gives an empty vector.
std::vector<std::string> split_mod_patterns(const char* text) {
  std::vector<std::string> out;
  std::string piece;
  // The loop has no stop condition of its own; the terminator is handled like a comma so the last
  // piece is flushed, and only then does the break end it.
  for (const char* c = text ? text : "";; ++c) {
    if (*c == ',' || !*c) {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
      if (!*c) break;
    } else {
      piece += *c;
    }
  }
  return out;
}

// Orders by group, then title, package id and feature id, using strcmp, so the order is byte order
// and case-sensitive ("Zeta" sorts before "alpha"); sorting by group first keeps equal groups
// adjacent, which the grouping loop in draw_mod_features needs.
bool mod_feature_less(const LauncherModFeatureEntry& a, const LauncherModFeatureEntry& b) {
  int c = std::strcmp(a.feature.group, b.feature.group);
  if (!c) c = std::strcmp(a.feature.title, b.feature.title);
  if (!c) c = std::strcmp(a.feature.package_id, b.feature.package_id);
  if (!c) c = std::strcmp(a.feature.id, b.feature.id);
  return c < 0;
}

// An empty or null search matches every feature; otherwise all text fields are joined with spaces
// into one haystack.
bool mod_feature_matches(const char* search, const HaldenLauncherCModFeature& f) {
  if (!search || !*search) return true;
  // Because the fields are joined, a search can match across a field boundary: title "Fast"
  // followed by id "boot" gives "Fast boot", so "t b" matches.
  std::string hay = std::string(f.title) + " " + f.id + " " + f.group + " " + f.authors + " " + f.description + " " +
                    f.package_name + " " + f.package_id + " " + f.issue_summary;
  // Maturity 1 and 2 add the tag words to the haystack, so searching "experimental" or "developer"
  // finds those features even when no field contains the word.
  if (f.maturity == 1) hay += " EXPERIMENTAL";
  if (f.maturity == 2) hay += " DEVELOPER";
  return contains_nocase(hay, search);
}

// Package search covers name, id, authors and description only, joined with spaces the same way as
// mod_feature_matches; an empty search matches every package.
bool mod_package_matches(const char* search, const HaldenLauncherCModPackage& p) {
  if (!search || !*search) return true;
  return contains_nocase(std::string(p.name) + " " + p.id + " " + p.authors + " " + p.description, search);
}

// Walks the author string, finding at each step the earliest occurrence of any link name, drawing
// the text before it muted and the name as a link. For example, "Ann and Bob" with a link for Bob
// draws "Ann and " muted, then "Bob" as a link, and stops because nothing is left.
void draw_author_line(const char* authors, const HaldenLauncherCModLink* links, int count, const LauncherTheme& theme) {
  if (!authors || !*authors) return;
  muted(theme, tr("by: "));
  std::string rest = authors;
  // At most eight links are considered, and a negative count becomes zero.
  count = std::clamp(count, 0, 8);
  int n = 0;
  while (!rest.empty()) {
    size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; i < count; ++i) {
      // Links with an empty name are skipped; an empty name would be found at position 0 and would
      // never shorten rest, so the loop would not end.
      if (!links[i].name[0] || !links[i].url[0]) continue;
      size_t at = rest.find(links[i].name);
      // The strict < means that when two names start at the same position, the link with the lower
      // index wins.
      if (at != std::string::npos && (best == std::string::npos || at < best)) {
        best = at;
        which = i;
      }
    }
    // A zero-width SameLine joins each piece onto the "by: " line and onto the piece before it.
    ImGui::SameLine(0, 0);
    if (which < 0) {
      muted(theme, rest.c_str());
      break;
    }
    if (best > 0) {
      muted(theme, rest.substr(0, best).c_str());
      ImGui::SameLine(0, 0);
    }
    // A fresh ID for each link keeps two links with the same name apart in ImGui.
    ImGui::PushID(n++);
    link_text("author", links[which].name, links[which].url, theme);
    ImGui::PopID();
    // Drops the matched prefix and the link name, then searches the remaining text again.
    rest = rest.substr(best + std::strlen(links[which].name));
  }
}

// ---- resources --------------------------------------------------------------

static void pick_mod_feature_resource(LauncherModel* m, const std::string& pkg, const std::string& feat,
                                      const HaldenLauncherCModResource& r,
                                      std::function<void(const char*, bool)> done) {
  // Returns without calling done when there is no provider or it cannot set resource paths.
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->set_resource_path) return;
  std::vector<std::string> patterns = split_mod_patterns(r.patterns);
  // The file is imported only when the resource allows it and the provider offers import_content;
  // otherwise the chosen path is stored directly.
  bool import = r.importable && p->import_content;
  // key and label are copied into strings for the lambda, which runs after this call returns, when
  // r may no longer exist.
  std::string key = r.key, label = r.label;
  auto on_path = [m, pkg, feat, key, label, import, done](const char* path) {
    const HaldenLauncherCModProvider* prov = m->mod_provider;
    // A null path means the picker was cancelled; done gets (nullptr, false), which
    // prompt_missing_mod_resources turns into a "not selected" status.
    if (!path) {
      if (done) done(nullptr, false);
      return;
    }
    if (import) {
      // The copy runs as the model's content-import job; its progress and
      // result are the job's to show.
      vog_job_request_content_import(m, pkg.c_str(), feat.c_str(), key.c_str(), path);
      // Reports false even though a path was chosen, so a chain of prompts in
      // prompt_missing_mod_resources stops here instead of moving on to the next file.
      if (done) done(path, false);
      return;
    }
    // ok is true only when the provider accepted the path; a refusal shows the provider's error,
    // and done gets the path with false.
    if (prov && prov->set_resource_path(prov->user_data, pkg.c_str(), feat.c_str(), key.c_str(), path)) {
      set_status(m, "%s verified. Changes apply on PLAY.", label.c_str());
      if (done) done(path, true);
    } else {
      report_mod_error(m);
      if (done) done(path, false);
    }
  };
  // Kinds "directory" and "folder" open the folder picker; every other kind opens a file picker
  // with the split patterns, passing nullptr instead of an empty filter label.
  if (!std::strcmp(r.kind, "directory") || !std::strcmp(r.kind, "folder"))
    request_folder(m, r.label, on_path);
  else
    request_open_file(m, r.label, patterns, r.filter_label[0] ? r.filter_label : nullptr, on_path);
}

// Opens a picker for the first resource at or after first that is required and has no path, then
// returns. A successful pick resumes the scan at the next index. For resources 0 (required,
// empty), 1 (optional) and 2 (required, empty), the picker opens for 0, then after success skips 1
// and opens for 2.
void prompt_missing_mod_resources(LauncherModel* m, const char* pkg, const char* feat, int first) {
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->resource_count || !p->get_resource || !p->set_resource_path) return;
  int n = p->resource_count(p->user_data, pkg, feat);
  for (int i = first; i < n; ++i) {
    HaldenLauncherCModResource r;
    // Zeroing first makes every text field an empty string even when the provider fills only some
    // of them.
    std::memset(&r, 0, sizeof r);
    if (!p->get_resource(p->user_data, pkg, feat, i, &r)) continue;
    if (!r.required || r.path[0]) continue;
    // Copies of the ids go into the callback because pkg and feat may point into a feature record
    // that is gone by the time the picker returns.
    std::string pk = pkg, fe = feat, label = r.label;
    pick_mod_feature_resource(m, pk, fe, r, [m, pk, fe, i, label](const char* path, bool ok) {
      if (ok) prompt_missing_mod_resources(m, pk.c_str(), fe.c_str(), i + 1);
      else if (!path) set_status(m, "%s not selected. Select it under Files before PLAY.", label.c_str());
    });
    // Only one picker is open at a time; the rest of the chain continues from the callback.
    return;  // one picker at a time
  }
}

// The change is attempted only with a provider that has set_feature_enabled, while mods are
// editable and the feature is visible; any failed condition or a provider refusal leads to
// report_mod_error. Enabling then asks for missing required files from index 0.
void set_mod_feature_enabled(LauncherModel* m, const HaldenLauncherCModFeature& f, bool enabled) {
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (p && p->set_feature_enabled && mods_editable(m) && vog_mod_feature_visible(p, &f) &&
      p->set_feature_enabled(p->user_data, f.package_id, f.id, enabled ? 1 : 0)) {
    if (enabled) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
  } else {
    report_mod_error(m);
  }
  // Runs after success and failure alike, because the BIOS requirement is read from the model's
  // state at that moment.
  bios_check_if_needed(m);
}

// All or nothing: the features are first copied into a snapshot, so any read failure stops before
// anything is changed; then each visible enabled feature is disabled. On the first refusal, the
// features already disabled are switched back on in reverse order.
void disable_all_mod_features(LauncherModel* m) {
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->feature_count || !p->get_feature || !p->set_feature_enabled) return;
  // max(0, ...) turns a negative count into an empty snapshot instead of a huge size_t.
  std::vector<HaldenLauncherCModFeature> snap((size_t)std::max(0, p->feature_count(p->user_data)));
  for (size_t i = 0; i < snap.size(); ++i) {
    std::memset(&snap[i], 0, sizeof snap[i]);
    if (!p->get_feature(p->user_data, (int)i, &snap[i])) {
      report_mod_error(m);
      return;
    }
  }
  std::vector<const HaldenLauncherCModFeature*> off;
  for (const auto& f : snap) {
    if (vog_mod_feature_hidden(p, &f) || !f.enabled) continue;
    if (p->set_feature_enabled(p->user_data, f.package_id, f.id, 0)) {
      // The pointers stay valid because snap is never resized after it is filled.
      off.push_back(&f);
      continue;
    }
    // The provider's error text is copied before the rollback, so the re-enable calls that follow
    // cannot change the message that is shown.
    char kept[256] = "";
    const char* e = p->last_error ? p->last_error(p->user_data) : nullptr;
    if (e) cyc_utf8_copy(kept, sizeof kept, e);
    for (auto it = off.rbegin(); it != off.rend(); ++it)
      p->set_feature_enabled(p->user_data, (*it)->package_id, (*it)->id, 1);
    if (kept[0]) set_status(m, "%s", kept);
    else report_mod_error(m);
    return;
  }
  // The BIOS check and the success message happen only when every feature was disabled.
  bios_check_if_needed(m);
  set_status(m, "All mod features disabled. Changes apply on PLAY.");
}

// Clears both outputs, then returns true with a file URI only when the path names an existing
// directory. A null or empty path, an absolute() error, a missing folder and a non-directory each
// return false with a message.
bool validate_folder(const char* path, std::string* uri, std::string* error) {
  uri->clear();
  error->clear();
  if (!path || !*path) {
    *error = "No folder selected.";
    return false;
  }
  // The try covers exceptions that the filesystem calls or the path conversion in path_to_file_uri
  // may throw; the error_code overloads report ordinary failures through ec instead.
  try {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) {
      *error = ec.message();
      return false;
    }
    if (std::filesystem::is_directory(abs, ec)) {
      *uri = path_to_file_uri(abs.string());
      return true;
    }
    *error = ec ? ec.message() : "The selected folder does not exist.";
    return false;
  } catch (const std::exception& e) {
    uri->clear();
    *error = std::string("Invalid folder path: ") + e.what();
    return false;
  }
}

std::string path_to_file_uri(const std::string& path) {
  std::string norm = std::filesystem::path(path).lexically_normal().generic_string();
  std::string out = norm.rfind("//", 0) == 0 ? "file:" : norm.rfind("/", 0) == 0 ? "file://" : "file:///";
  static const char* hex = "0123456789ABCDEF";
  for (size_t i = 0; i < norm.size(); ++i) {
    unsigned char c = (unsigned char)norm[i];
    bool plain = std::isalnum(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~';
    if (c == ':' && i == 1 && norm.size() > 2 && norm[2] == '/') plain = true;
    if (plain) {
      out += (char)c;
    } else {
      out += '%';
      // High nibble, then low nibble: the space byte 0x20 gives "%20".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// ---- Quick Mods ---------------------------------------------------------------

void draw_quick_mods(LauncherModel* m) {
  // The section title is drawn even when no provider, or no feature support, is present.
  draw_section_title(tr("Quick Mods"));
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->feature_count || !p->get_feature || !p->set_feature_enabled) return;
  std::vector<LauncherModFeatureEntry> list;
  // Only features flagged quick and visible are listed; they are sorted with the same key as the
  // Features tab so both lists show the same order.
  int n = p->feature_count(p->user_data);
  for (int i = 0; i < n; ++i) {
    LauncherModFeatureEntry e{i, {}};
    if (p->get_feature(p->user_data, i, &e.feature) && e.feature.quick && vog_mod_feature_visible(p, &e.feature))
      list.push_back(e);
  }
  std::stable_sort(list.begin(), list.end(), mod_feature_less);
  // While a job runs or mods are blocked, the whole list is drawn greyed out and cannot be
  // changed.
  ImGui::BeginDisabled(!mods_editable(m));
  ImGui::BeginChild("##quick_mod_list", ImVec2(0, 0), false);
  for (auto& e : list) {
    // IDs come from package and feature id rather than the row position, so a row keeps its widget
    // state when sorting moves it.
    ImGui::PushID(e.feature.package_id);
    ImGui::PushID(e.feature.id);
    bool on = e.feature.enabled != 0;
    bool changed = launcher_checkbox("##enabled", &on);
    bool hovered = ImGui::IsItemHovered();
    ImGui::SameLine();
    ImGui::TextWrapped("%s", e.feature.title);
    hovered = hovered || ImGui::IsItemHovered();
    // Clicking the title toggles the feature just as the checkbox does.
    if (ImGui::IsItemClicked()) {
      on = !on;
      changed = true;
    }
    if (changed) set_mod_feature_enabled(m, e.feature, on);
    // The tooltip shows the feature's problem summary when it has one, otherwise the current
    // status line, which holds the result of the last toggle.
    if (hovered) {
      if (e.feature.has_problem) launcher_tooltip(e.feature.issue_summary);
      else if (m->status_line[0]) launcher_tooltip(m->status_line);
    }
    ImGui::PopID();
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::EndDisabled();
}

// ---- Features tab -------------------------------------------------------------

static void draw_resource_block(LauncherModel* m, const HaldenLauncherCModFeature& f,
                                const HaldenLauncherCModResource& r, const LauncherTheme& theme) {
  // p is used without a null check; callers reach this only after checking the provider's resource
  // entry points.
  const HaldenLauncherCModProvider* p = m->mod_provider;
  ImGui::PushID(r.key);
  // HD texture packs are detected by an exact match on the filter label and get their own colour
  // and button text.
  bool hd = std::strcmp(r.filter_label, "HD texture pack") == 0;
  bool folder = !std::strcmp(r.kind, "directory") || !std::strcmp(r.kind, "folder");
  ImGui::Text("%s%s", r.label, r.required ? "" : tr(" (optional)"));
  if (r.description[0]) ImGui::TextWrapped("%s", r.description);
  ImVec4 c = col(theme.text_muted);
  // Ready resources show green for HD packs and accent for the rest. Not-ready ones turn warn only
  // when the status does not start with "Not installed" or "No texture pack installed" and the
  // resource is required or already has a path; an optional empty one stays muted.
  if (r.ready) c = hd ? ImVec4(0.25f, 0.8f, 0.35f, 1) : col(theme.accent_text);
  else if (std::strncmp(r.status, "Not installed", 13) && std::strncmp(r.status, "No texture pack installed", 25) &&
           (r.required || r.path[0]))
    c = col(theme.warn);
  ImGui::PushStyleColor(ImGuiCol_Text, c);
  ImGui::TextWrapped("%s", r.status[0] ? r.status : tr("Not selected"));
  ImGui::PopStyleColor();
  // Shows only the part after the last / or \, so "C:\packs\hd" shows "hd" and the full path
  // appears on hover; a trailing separator shows an empty name.
  if (r.path[0]) {
    const char* base = r.path;
    for (const char* s = r.path; *s; ++s)
      if (*s == '/' || *s == '\\') base = s + 1;
    muted(theme, base);
    if (ImGui::IsItemHovered()) launcher_tooltip(r.path);
  }
  const char* button = hd ? "Select Texture Pack Folder"
                       : folder ? (r.path[0] ? "Change folder" : "Select folder")
                                : (r.path[0] ? "Change file" : "Select file");
  // done is nullptr here, so picking from the Files section never starts the chain of prompts for
  // missing files.
  if (launcher_button(tr(button))) pick_mod_feature_resource(m, f.package_id, f.id, r, nullptr);
  // Clear is offered only for optional resources that have a path; storing "" is how the selection
  // is removed.
  if (!r.required && r.path[0]) {
    ImGui::SameLine();
    if (launcher_button(tr("Clear selection"))) {
      if (p->set_resource_path(p->user_data, f.package_id, f.id, r.key, ""))
        set_status(m, "%s selection cleared. Changes apply on PLAY.", r.label);
      else
        report_mod_error(m);
    }
  }
  if (folder && r.path[0]) {
    ImGui::SameLine();
    if (launcher_button(tr("Open folder"))) {
      std::string uri, err;
      // SDL_OpenURL returns 0 on success; when validation fails, err already holds its message,
      // and otherwise SDL's error or a fixed text is used.
      if (validate_folder(r.path, &uri, &err) && SDL_OpenURL(uri.c_str()) == 0) {
        set_status(m, "%s opened.", r.label);
      } else {
        if (err.empty()) err = SDL_GetError();
        if (err.empty()) err = "The system folder opener failed.";
        set_status(m, "Could not open folder: %s", err.c_str());
      }
    }
  }
  ImGui::Spacing();
  ImGui::PopID();
}

// Shared by the detail view and the EXP tooltip in the list, and translated in both places.
constexpr const char* kExperimentalNote =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
constexpr const char* kDeveloperNote =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are seeing "
    "it because this is a local build.";

// p is used without a null check; draw_mod_features calls this only after has_feature_slots has
// confirmed the provider.
static void draw_feature_detail(LauncherModel* m, const HaldenLauncherCModFeature& f, const LauncherTheme& theme) {
  const HaldenLauncherCModProvider* p = m->mod_provider;
  ImGui::TextColored(col(theme.accent_text), "%s", f.title);
  // The Quick Mods checkbox appears only when the host shows Quick Mods and the provider can store
  // the flag.
  if (m->host.quick_mods_in_save_page && p->set_feature_quick) {
    bool q = f.quick != 0;
    if (launcher_checkbox(tr("Show in Quick Mods"), &q) &&
        !p->set_feature_quick(p->user_data, f.package_id, f.id, q ? 1 : 0))
      report_mod_error(m);
  }
  if (f.maturity == 1) {
    ImGui::SameLine();
    ImGui::TextColored(col(theme.warn), "%s", tr("EXPERIMENTAL"));
  } else if (f.maturity == 2) {
    ImGui::SameLine();
    ImGui::TextColored(col(theme.accent_text), "%s", tr("DEVELOPER"));
  }
  if (f.group[0]) {
    ImGui::SameLine();
    muted(theme, f.group);
  }
  ImGui::TextColored(col(theme.text_muted), "%s %s%s%s", tr("From"), f.package_name[0] ? f.package_name : f.package_id,
                     f.package_version[0] ? " " : "", f.package_version);
  draw_author_line(f.authors, f.links, f.link_count, theme);
  if (f.source_url[0]) {
    muted(theme, tr("Source: "));
    ImGui::SameLine(0, 0);
    link_text("source", f.source_label[0] ? f.source_label : tr("Project page"), f.source_url, theme);
  }
  if (f.maturity == 1) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(theme.warn));
    ImGui::TextWrapped("%s", tr(kExperimentalNote));
    ImGui::PopStyleColor();
    ImGui::Spacing();
  } else if (f.maturity == 2) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(theme.accent_text));
    ImGui::TextWrapped("%s", tr(kDeveloperNote));
    ImGui::PopStyleColor();
    ImGui::Spacing();
  }
  if (f.description[0]) {
    ImGui::TextWrapped("%s", f.description);
    ImGui::Spacing();
  }
  if (f.camera_input) {
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextColored(col(theme.accent), "%s", tr("3D camera controls"));
    if (f.enabled) {
      ImGui::TextWrapped("%s", tr("This mod adds live camera input. Review the current right-stick and keyboard "
                                  "bindings before playing."));
      if (launcher_button(tr("Review Camera Bindings"))) vog_model_open_controller_config(m, 0);
    } else {
      ImGui::TextWrapped("%s", tr("Enable this feature to expose its camera bindings on the Controller page."));
    }
    ImGui::Spacing();
  }
  // Options are read one at a time; a header is drawn whenever an option's group differs from the
  // previous option's group. Because group starts as "", options at the start with an empty group
  // get no header, and a group that comes back after another group gets a second header.
  if (f.option_count >= 1) {
    ImGui::Spacing();
    ImGui::Separator();
    std::string group;
    for (int i = 0; i < f.option_count; ++i) {
      HaldenLauncherCModOption o;
      std::memset(&o, 0, sizeof o);
      if (!p->get_feature_option(p->user_data, f.package_id, f.id, i, &o)) continue;
      if (group != o.group) {
        group = o.group;
        ImGui::Spacing();
        ImGui::TextColored(col(theme.accent), "%s", o.group[0] ? o.group : tr("Configuration"));
        ImGui::Separator();
      }
      draw_mod_option(m, f.package_id, f.id, o, theme);
    }
  }
  // The Files section needs all three resource entry points; without set_resource_path nothing
  // could be picked, so it is not shown.
  if (p->resource_count && p->get_resource && p->set_resource_path) {
    int n = p->resource_count(p->user_data, f.package_id, f.id);
    if (n > 0) {
      ImGui::Spacing();
      ImGui::Separator();
      ImGui::Spacing();
      ImGui::TextColored(col(theme.accent), "%s", tr("Files"));
      for (int i = 0; i < n; ++i) {
        HaldenLauncherCModResource r;
        std::memset(&r, 0, sizeof r);
        if (p->get_resource(p->user_data, f.package_id, f.id, i, &r)) draw_resource_block(m, f, r, theme);
      }
    }
  }
  if (f.issue_summary[0]) {
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, col(f.has_problem ? theme.warn : theme.text_muted));
    ImGui::TextWrapped("%s", f.issue_summary);
    ImGui::PopStyleColor();
  }
  // Severity 2 issues are drawn in the warn colour, every other severity muted; the resource and
  // other-item lines are added only when those fields are set.
  if (p->issue_count && p->get_issue) {
    int n = p->issue_count(p->user_data, f.package_id, f.id);
    if (n > 0) {
      ImGui::Spacing();
      ImGui::TextColored(col(theme.accent), "%s", tr("Validation"));
      ImGui::Separator();
      for (int i = 0; i < n; ++i) {
        HaldenLauncherCModIssue is;
        std::memset(&is, 0, sizeof is);
        if (!p->get_issue(p->user_data, f.package_id, f.id, i, &is)) continue;
        ImGui::PushID(i);
        ImGui::PushStyleColor(ImGuiCol_Text, col(is.severity == 2 ? theme.warn : theme.text_muted));
        ImGui::TextWrapped("%s", is.message);
        ImGui::PopStyleColor();
        // The translated text itself is the format string here, so a translation must keep the %s.
        if (is.resource[0]) ImGui::TextColored(col(theme.text_muted), tr("Resource: %s"), is.resource);
        if (is.other_item[0])
          ImGui::TextColored(col(theme.text_muted), tr("Also involved: %s%s%s"), is.other_package,
                             is.other_package[0] ? " / " : "", is.other_item);
        ImGui::PopID();
      }
    }
  }
}

void draw_mod_features(LauncherModel* m, const LauncherTheme& theme) {
  // Draws nothing while a background job runs or when the provider lacks any feature entry point.
  if (!m || m->job_running || !has_feature_slots(m->mod_provider)) return;
  const HaldenLauncherCModProvider* p = m->mod_provider;
  char install[96];
  std::snprintf(install, sizeof install, tr("Install %s"), extension_of(p));
  if (launcher_button(install)) install_package_picker(m);
  ImGui::SameLine();
  if (launcher_button(tr("Disable all"))) disable_all_mod_features(m);
  if (ImGui::IsItemHovered()) launcher_tooltip(tr("Disable every installed mod feature"));
  ImGui::SameLine();
  launcher_item_width(300);
  // Shares g_search with the Installed tab, so a search typed here also filters packages.
  vog_input_text("##mod_search", tr("Search features, groups, packages..."), g_search, sizeof g_search);
  draw_status(m, theme);
  ImGui::Spacing();

  int n = p->feature_count(p->user_data);
  // sel is an index into the provider's feature list, not into the filtered list.
  int& sel = m->selected_mod_feature;
  std::vector<LauncherModFeatureEntry> list;
  int visible = 0, first_visible = -1;
  bool selected_visible = false;
  // Clamps the stored selection: with no features it becomes 0, and with 5 features a stored 7
  // becomes 4.
  if (n < 1) sel = 0;
  else if (sel > n - 1) sel = n - 1;
  // visible counts every visible feature whatever the search, while list holds only the search
  // matches; this is what later tells "nothing installed" apart from "nothing matches".
  for (int i = 0; i < n; ++i) {
    LauncherModFeatureEntry e{i, {}};
    if (!p->get_feature(p->user_data, i, &e.feature) || !vog_mod_feature_visible(p, &e.feature)) continue;
    ++visible;
    if (first_visible < 0) first_visible = i;
    if (i == sel) selected_visible = true;
    if (mod_feature_matches(g_search, e.feature)) list.push_back(e);
  }
  std::stable_sort(list.begin(), list.end(), mod_feature_less);
  // A hidden selection moves to the first sorted match, or to the first visible feature when the
  // search matches nothing; for example, when sel points to a hidden feature and the sorted list
  // starts with index 3, sel becomes 3.
  if (!selected_visible && visible > 0) sel = list.empty() ? first_visible : list.front().index;

  begin_transparent_child("##mod_feature_list", true, 0, ImVec2(330, 0));
  // Each pass takes the run i..j of entries sharing one group; this works only because the sort
  // puts equal groups next to each other.
  for (size_t i = 0; i < list.size();) {
    size_t j = i;
    while (j < list.size() && !std::strcmp(list[j].feature.group, list[i].feature.group)) ++j;
    const char* group = list[i].feature.group;
    // The "##general" suffix gives the unnamed group its own ID, so it cannot clash with a group
    // that is really named "General".
    std::string label = group[0] ? std::string(group) : std::string(tr("General")) + "##general";
    // While a search is active, every header is forced open so that matches are never hidden
    // inside a collapsed group.
    if (g_search[0]) ImGui::SetNextItemOpen(true);
    if (ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
      for (size_t k = i; k < j; ++k) {
        HaldenLauncherCModFeature& f = list[k].feature;
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        if (launcher_checkbox("##enabled", &on)) set_mod_feature_enabled(m, f, on);
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("%s %s\n%s%s%s", tr(f.enabled ? "Disable" : "Enable"), f.title, f.description,
                            f.issue_summary[0] ? "\n" : "", f.issue_summary);
        if (f.has_problem) {
          ImGui::SameLine();
          ImGui::TextColored(col(theme.warn), "!");
          if (f.issue_summary[0] && ImGui::IsItemHovered()) launcher_tooltip(f.issue_summary);
        }
        if (f.maturity == 1 || f.maturity == 2) {
          ImGui::SameLine();
          ImGui::TextColored(col(f.maturity == 1 ? theme.warn : theme.accent_text), "%s",
                             f.maturity == 1 ? "EXP" : "DEV");
          if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s\n%s", tr(f.maturity == 1 ? "EXPERIMENTAL" : "DEVELOPER"),
                              tr(f.maturity == 1 ? kExperimentalNote : kDeveloperNote));
        }
        ImGui::SameLine();
        char row[300];
        cyc_utf8_format(row, sizeof row, "%s\n%s%s%s", f.title, f.package_name[0] ? f.package_name : f.package_id,
                      f.package_version[0] ? "  " : "", f.package_version);
        // Rows are 44 pixels tall to fit the two lines; clicking stores the provider index, not
        // the row position.
        if (ImGui::Selectable(row, list[k].index == sel, 0, ImVec2(0, 44))) sel = list[k].index;
        ImGui::PopID();
        ImGui::PopID();
      }
    }
    i = j;
  }
  if (list.empty()) muted(theme, tr(visible == 0 ? "No mod features installed." : "No matching features."));
  end_transparent_child();
  ImGui::SameLine();
  begin_transparent_child("##mod_feature_detail", true, 0, ImVec2(0, 0));
  HaldenLauncherCModFeature f;
  std::memset(&f, 0, sizeof f);
  // The selected feature is read again for the detail pane, so a feature hidden since the list was
  // built shows the placeholder instead.
  if (visible == 0 || !p->get_feature(p->user_data, sel, &f) || !vog_mod_feature_visible(p, &f))
    muted(theme, tr("Install or select a feature to configure it."));
  else
    draw_feature_detail(m, f, theme);
  end_transparent_child();
}

// ---- Installed packages tab -----------------------------------------------------

void draw_mod_packages(LauncherModel* m, const LauncherTheme& theme) {
  if (!m || m->job_running) return;
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->package_count || !p->get_package) return;
  // When the provider has feature slots, the enable toggle and package options are left out here,
  // since features carry those.
  const bool features = has_feature_slots(p);
  char install[96];
  std::snprintf(install, sizeof install, "%s %s", tr("Install"), extension_of(p));
  if (launcher_button(install)) install_package_picker(m);
  ImGui::SameLine();
  launcher_item_width(300);
  vog_input_text("##mod_search", tr("Search mods and options..."), g_search, sizeof g_search);
  if (m->status_line[0]) {
    ImGui::SameLine();
    ImGui::TextColored(col(theme.warn), "%s", tr(m->status_line));
  }
  ImGui::Spacing();

  int& sel = g_selected_package;
  // sel shares g_selected_package with mod_selected_package; rows counts only packages that pass
  // the search.
  int n = p->package_count(p->user_data), first_visible = -1, rows = 0;
  bool selected_visible = false;
  begin_transparent_child("##mod_list", true, 0, ImVec2(300, 0));
  for (int i = 0; i < n; ++i) {
    HaldenLauncherCModPackage pkg;
    std::memset(&pkg, 0, sizeof pkg);
    // first_visible and selected_visible are taken before the search filter, so a selected package
    // that the search hides stays selected in the detail pane.
    if (!p->get_package(p->user_data, i, &pkg) || !vog_mod_package_visible(p, pkg.id)) continue;
    if (first_visible < 0) first_visible = i;
    if (i == sel) selected_visible = true;
    if (!mod_package_matches(g_search, pkg)) continue;
    char row[196];
    if (features) cyc_utf8_format(row, sizeof row, "%s\n%s", pkg.name, pkg.version);
    else cyc_utf8_format(row, sizeof row, "%s\n%s  %s", pkg.name, pkg.version, pkg.enabled ? "[enabled]" : "[disabled]");
    ImGui::PushID(i);
    if (ImGui::Selectable(row, i == sel, 0, ImVec2(0, 52))) sel = i;
    if (pkg.has_notice) ImGui::TextColored(col(theme.warn), "%s", pkg.notice);
    ImGui::PopID();
    ++rows;
  }
  if (!rows) muted(theme, tr("No matching packages."));
  // The fallback is applied after the loop, so rows drawn in this frame still highlighted the old
  // selection.
  if (!selected_visible && first_visible >= 0) sel = first_visible;
  end_transparent_child();
  ImGui::SameLine();
  begin_transparent_child("##mod_detail", true, 0, ImVec2(0, 0));
  HaldenLauncherCModPackage pkg;
  std::memset(&pkg, 0, sizeof pkg);
  if (!p->get_package(p->user_data, sel, &pkg) || !vog_mod_package_visible(p, pkg.id)) {
    muted(theme, tr("Install or select a package to configure it."));
    end_transparent_child();
    return;
  }
  ImGui::TextColored(col(theme.accent_text), "%s", pkg.name);
  ImGui::SameLine();
  muted(theme, pkg.version);
  draw_author_line(pkg.authors, pkg.links, pkg.link_count, theme);
  if (pkg.description[0]) ImGui::TextWrapped("%s", pkg.description);
  if (pkg.source_url[0]) {
    muted(theme, tr("Source: "));
    ImGui::SameLine(0, 0);
    link_text("source", pkg.source_label[0] ? pkg.source_label : tr("Project page"), pkg.source_url, theme);
  }
  if (pkg.license[0]) ImGui::TextColored(col(theme.text_muted), tr("License: %s"), pkg.license);
  ImGui::Spacing();
  if (!features) {
    bool on = pkg.enabled != 0;
    if (launcher_checkbox(tr("Enabled"), &on)) {
      if (!p->set_package_enabled || !p->set_package_enabled(p->user_data, pkg.id, on ? 1 : 0)) report_mod_error(m);
      bios_check_if_needed(m);
    }
  }
  // The version combo appears only when more than one version is installed.
  if (p->version_count && p->get_version && p->select_version && p->version_count(p->user_data, pkg.id) > 1) {
    ImGui::SameLine();
    launcher_item_width(170);
    if (launcher_begin_combo("##mod_version", pkg.version)) {
      int vc = p->version_count(p->user_data, pkg.id);
      for (int i = 0; i < vc; ++i) {
        HaldenLauncherCModVersion v;
        std::memset(&v, 0, sizeof v);
        if (!p->get_version(p->user_data, pkg.id, i, &v)) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(v.version, v.current != 0) && !p->select_version(p->user_data, pkg.id, &v))
          report_mod_error(m);
        if (v.current) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) launcher_tooltip(tr("Select an installed version (rollback)"));
  }
  if (pkg.removable) {
    ImGui::SameLine();
    if (launcher_button(tr("Remove"))) ImGui::OpenPopup("Remove mod package?");
    if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::TextWrapped(tr("Remove %s %s from this installation?"), pkg.name, pkg.version);
      if (launcher_button(tr("Cancel"), ImVec2(110, 0)) || back_out_requested(true)) ImGui::CloseCurrentPopup();
      ImGui::SameLine();
      if (launcher_button(tr("Remove"), ImVec2(110, 0))) {
        if (!p->remove_package || !p->remove_package(p->user_data, pkg.id, pkg.version)) report_mod_error(m);
        else if (sel > 0) --sel;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
  ImGui::Separator();
  // Package options are shown only for providers without features; there the package itself
  // carries the options.
  if (!features && p->get_package_option) {
    std::string group;
    for (int i = 0; i < pkg.option_count; ++i) {
      HaldenLauncherCModOption o;
      std::memset(&o, 0, sizeof o);
      if (!p->get_package_option(p->user_data, pkg.id, i, &o)) continue;
      if (g_search[0]) {
        // The option's description and its group are searched each whole.
        HaldenLauncherCModPackage probe = pkg;
        cyc_utf8_copy(probe.name, sizeof probe.name, o.label);
        bool found = false;
        for (const char* text : {o.description, o.group}) {
          cyc_utf8_copy(probe.description, sizeof probe.description, text);
          found = found || mod_package_matches(g_search, probe);
        }
        if (!found) continue;
      }
      if (group != o.group) {
        group = o.group;
        ImGui::Spacing();
        ImGui::TextColored(col(theme.accent), "%s", o.group[0] ? o.group : tr("General"));
        ImGui::Separator();
      }
      o.read_only = 0;  // package options are always editable
      draw_mod_option(m, pkg.id, nullptr, o, theme);
    }
  }
  end_transparent_child();
}

void draw_rom_patch(LauncherModel* m, const LauncherTheme& theme) {
  if (!m || !m->host.offers_rom_patch) return;
  // The whole section is skipped unless the host offers ROM patching.
  begin_transparent_child("##rom_patch", true, 0, ImVec2(0, 170));
  draw_section_title(tr("ROM PATCH"));
  bool on = m->settings.patch_enabled != 0;
  if (launcher_checkbox(tr("Enable ROM patch"), &on)) vog_patch_toggle(m);
  const float spacing = 8;
  // Right-aligns the two buttons: 95 + 70 + 8 = 173 pixels are left before the content edge.
  ImGui::SameLine(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - (95 + 70 + spacing));
  if (launcher_button(tr("Browse..."), ImVec2(95, 28)))
    request_open_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char* path) {
      if (path) vog_patch_set_file(m, path);
    });
  ImGui::SameLine(0, spacing);
  // Clear is greyed out while no patch path is set.
  ImGui::BeginDisabled(!m->settings.patch_path[0]);
  if (launcher_button(tr("Clear"), ImVec2(70, 28))) vog_patch_clear(m);
  ImGui::EndDisabled();
  char shown[384];
  // ellipsize_left trims the start of the text, so the file name at the end of a long path stays
  // visible.
  ellipsize_left(m->settings.patch_path[0] ? m->settings.patch_path : tr("No patch selected"), shown, sizeof shown,
                 ImGui::GetContentRegionAvail().x);
  muted(theme, shown);
  if (m->settings.patch_path[0] && ImGui::IsItemHovered()) launcher_tooltip(m->settings.patch_path);
  // patch_aux is treated as an optional note string; null or empty draws nothing.
  const char* note = static_cast<const char*>(m->host.patch_aux);
  if (note && *note) ImGui::TextWrapped("%s", note);
  if (m->patch_message[0]) ImGui::TextColored(col(theme.accent), "%s", tr(m->patch_message));
  end_transparent_child();
}

// The ROM patch section comes first and is drawn even when no mod provider exists.
void draw_mods_view(LauncherModel* m, const LauncherTheme& theme) {
  if (!m) return;
  if (m->host.offers_rom_patch) {
    draw_rom_patch(m, theme);
    ImGui::Dummy(ImVec2(0, 8));
  }
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (!p) return;
  // Load failures are counted only when the provider offers both the count and the getter.
  const int failed = p->load_failure_count && p->get_load_failure ? p->load_failure_count(p->user_data) : 0;
  if (failed > 0) {
    char title[128];
    std::snprintf(title, sizeof title,
                  tr(failed == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"),
                  failed);
    if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
      muted(theme, tr("These are not installed. Fix the manifest and restart, or run: quillmod validate <path>"));
      for (int i = 0; i < failed; ++i) {
        HaldenLauncherCModIssue issue;
        std::memset(&issue, 0, sizeof issue);
        if (!p->get_load_failure(p->user_data, i, &issue)) continue;
        // A failure is named by its resource field, or by other_package when that is empty.
        ImGui::TextColored(col(theme.warn), "%s", issue.resource[0] ? issue.resource : issue.other_package);
        if (issue.message[0]) ImGui::TextWrapped("%s", issue.message);
      }
      ImGui::Separator();
    }
  }
  // Providers without full feature support get the packages list alone, with no tab bar.
  if (!has_feature_slots(m->mod_provider)) {
    draw_mod_packages(m, theme);
    return;
  }
  if (ImGui::BeginTabBar("##mods_tabs")) {
    if (ImGui::BeginTabItem(tr("Features"))) {
      draw_mod_features(m, theme);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(tr("Installed packages"))) {
      draw_mod_packages(m, theme);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
}

// ---- lobby requirements -------------------------------------------------------

namespace {
// Buffer that get_lobby_mod fills in; only package_id, name, required and features are read here,
// and host_fields is carried along without being read.
struct LobbyModRecord {
  char package_id[128];
  char name[64];
  int32_t required;
  uint8_t host_fields[296];
  char features[192];
};
}  // namespace

// Lists required, not-ready resources for each feature named by each required lobby mod. Entries
// are kept only once per resource label across all packages, so two different resources with the
// same label appear as one.
std::vector<LauncherLobbyMissingResource> list_missing_lobby_mod_resources(LauncherModel* m,
                                                                           const LauncherNetplayProvider* net) {
  std::vector<LauncherLobbyMissingResource> out;
  const HaldenLauncherCModProvider* p = m ? m->mod_provider : nullptr;
  if (!p || !p->resource_count || !p->get_resource || !net || !net->lobby_mod_count || !net->get_lobby_mod) return out;
  int n = net->lobby_mod_count(net->user_data);
  for (int i = 0; i < n; ++i) {
    LobbyModRecord rec;
    std::memset(&rec, 0, sizeof rec);
    if (!net->get_lobby_mod(net->user_data, i, &rec, 0) || !rec.required) continue;
    // Forcing the last byte to zero keeps split_mod_patterns inside the 192-byte buffer even when
    // the features text fills it.
    rec.features[sizeof rec.features - 1] = 0;
    for (const std::string& feat : split_mod_patterns(rec.features)) {
      int rc = p->resource_count(p->user_data, rec.package_id, feat.c_str());
      for (int k = 0; k < rc; ++k) {
        HaldenLauncherCModResource r;
        std::memset(&r, 0, sizeof r);
        if (!p->get_resource(p->user_data, rec.package_id, feat.c_str(), k, &r) || !r.required || r.ready) continue;
        bool dup = std::any_of(out.begin(), out.end(),
                               [&](const auto& e) { return !std::strcmp(e.resource.label, r.label); });
        // Each entry keeps the package id, feature id, the lobby's display name and a copy of the
        // resource record.
        if (!dup) out.push_back({rec.package_id, feat, rec.name, r});
      }
    }
  }
  return out;
}
