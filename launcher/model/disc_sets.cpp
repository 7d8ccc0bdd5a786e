// A host's disc set: rows, the current disc, SBI pairing and finding the other
// discs of a set by their numbers.
#include "launcher/model/disc_sets.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_strings.h"

namespace {

// True when the model is null, the index is outside 0..disc_count-1 or the host gave no disc
// array; every accessor below then returns "", 0 or false instead of reading a row.
bool bad(const LauncherModel* m, int i) { return !m || i < 0 || i >= m->disc_count || !m->host.discs; }

// Replaces every "<word><sep><from>" not followed by a digit with the path's own
// word and separator and <to>; false when nothing was replaced or it got too long.
bool substitute(const char* path, const char* word, const char* sep, int from, int to, std::string& out) {
  // The number is matched as decimal text, so from = 1 gives "1" and nl = 1, and from = 10 gives
  // "10" with nl = 2.
  char number[16];
  snprintf(number, sizeof number, "%d", from);
  size_t wl = std::strlen(word), sl = std::strlen(sep), nl = std::strlen(number);
  size_t len = std::strlen(path);
  out.clear();
  bool any = false;
  for (size_t i = 0; i < len;) {
    // The path's characters are lowered before comparing and the word is not, so a word must be
    // passed in lower case; "Disc" and "DISC" in a path both match "disc", while sep and the
    // number must match exactly.
    bool hit = i + wl + sl + nl <= len;
    for (size_t k = 0; hit && k < wl; ++k)
      if (std::tolower((unsigned char)path[i + k]) != word[k]) hit = false;
    if (hit && std::memcmp(path + i + wl, sep, sl) != 0) hit = false;
    if (hit && std::memcmp(path + i + wl + sl, number, nl) != 0) hit = false;
    // A digit right after the number ends the match, so from = 1 does not rewrite the "1" of "Disc
    // 12"; e.g. "Game (Disc 1).cue" with "disc", " ", 1 -> 2 becomes "Game (Disc 2).cue", keeping
    // the path's own "Disc " spelling.
    if (hit && i + wl + sl + nl < len && std::isdigit((unsigned char)path[i + wl + sl + nl])) hit = false;
    if (hit) {
      out.append(path + i, wl + sl);
      out += std::to_string(to);
      i += wl + sl + nl;
      any = true;
    } else {
      out += path[i++];
    }
    // The result is given up once it passes 511 characters, the most a 512-byte path buffer holds
    // with its terminator.
    if (out.size() > 511) return false;
  }
  // False when no occurrence was found, so a caller never probes the unchanged reference path as
  // if it were another disc.
  return any;
}

}  // namespace

int vog_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

int vog_disc_current_index(const LauncherModel* m) {
  if (!m || m->disc_count <= 0) return -1;
  int i = m->disc_current;
  // A stored index outside the set is clamped into it, so -1 comes back only when there are no
  // discs.
  return i < 0 ? 0 : i >= m->disc_count ? m->disc_count - 1 : i;
}

int vog_disc_number(const LauncherModel* m, int i) {
  if (bad(m, i)) return 0;
  // A host number of zero or less falls back to the 1-based position, so row 2 without a number is
  // disc 3.
  return m->host.discs[i].number > 0 ? m->host.discs[i].number : i + 1;
}

const char* vog_disc_label(LauncherModel* m, int i) {
  if (bad(m, i)) return "";
  const char* label = m->host.discs[i].label;
  if (label && *label) return label;
  // The generated "Disc N" text lives in the model's own buffer for that row, which is why the
  // model is not const; the pointer stays valid until the label of the same row is built again.
  snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", vog_disc_number(m, i));
  return m->disc_labels[i];
}

const char* vog_disc_path(const LauncherModel* m, int i) {
  if (bad(m, i)) return "";
  // A path the user chose for the row wins over the host's default path.
  if (m->disc_chosen[i][0]) return m->disc_chosen[i];
  const char* def = m->host.discs[i].default_path;
  return def ? def : "";
}

const char* vog_disc_expected_name(const LauncherModel* m, int i) {
  if (bad(m, i)) return "";
  const char* def = m->host.discs[i].default_path;
  // Only the host's default path names the expected file; a path chosen by hand does not change
  // it.
  return (def && *def) ? vog_path_file_name(def) : "";
}

bool vog_disc_is_present(const LauncherModel* m, int i) { return !bad(m, i) && vog_file_opens(vog_disc_path(m, i)); }

int vog_disc_count_present(const LauncherModel* m) {
  int n = 0;
  for (int i = 0; m && i < m->disc_count; ++i)
    if (vog_disc_is_present(m, i)) ++n;
  return n;
}

void vog_disc_select(LauncherModel* m, int i) {
  // Selecting the disc that is already current does nothing, so the file is not identified again.
  if (bad(m, i) || i == m->disc_current) return;
  m->disc_current = i;
  char path[512];
  // The row's path points into the model, which vog_file_identify writes (its bookkeeping copies
  // the file path into the current row), so a local copy is passed.
  vog_str_copy(path, sizeof path, vog_disc_path(m, i));
  vog_file_identify(m, path);
}

void vog_disc_set_path(LauncherModel* m, int i, const char* path) {
  if (bad(m, i)) return;
  char chosen[512];
  vog_str_copy(chosen, sizeof chosen, path);
  // An SBI file is not stored as the row's path: the host's sbi_pair combines the row's current
  // disc path with it, and only the paired result is stored.
  if (vog_path_is_sbi(chosen)) {
    m->disc_message[0] = 0;
    char current[512];
    vog_str_copy(current, sizeof current, vog_disc_path(m, i));
    // Without a disc path for the row or a pairing callback there is nothing to pair with, so the
    // user is told to pick the disc first.
    if (!current[0] || !m->host.sbi_pair) {
      vog_str_copy(m->disc_message, sizeof m->disc_message,
                   "Select a supported disc first, then select its matching SBI file.");
      return;
    }
    char out[512] = "";
    // On failure the host's text stays in disc_message and the row keeps its previous path.
    if (!m->host.sbi_pair(current, chosen, out, m->disc_message, sizeof m->disc_message)) return;
    // The host may fill all 512 bytes, so the last one is forced to a terminator.
    out[sizeof out - 1] = 0;
    vog_str_copy(chosen, sizeof chosen, out);
  }
  vog_str_copy(m->disc_chosen[i], sizeof m->disc_chosen[i], chosen);
  // Only the current row is identified again; any other row just records the path.
  if (i == m->disc_current) {
    char effective[512];
    vog_str_copy(effective, sizeof effective, vog_disc_path(m, i));
    vog_file_identify(m, effective);
  }
}

// Takes the first present disc as the reference and, for each missing disc, rewrites the
// reference's number into that disc's number with "disc"/"cd" and a space or no separator, storing
// the first candidate that opens; returns how many rows were filled.
int vog_disc_find_siblings(LauncherModel* m) {
  if (!m || m->disc_count < 2) return 0;
  int ref = -1;
  for (int i = 0; i < m->disc_count && ref < 0; ++i)
    if (vog_disc_is_present(m, i)) ref = i;
  if (ref < 0) return 0;
  char ref_path[512];
  vog_str_copy(ref_path, sizeof ref_path, vog_disc_path(m, ref));
  int from = vog_disc_number(m, ref);
  int filled = 0;
  static const char* const kWords[] = {"disc", "cd"};
  static const char* const kSeps[] = {" ", ""};
  for (int j = 0; j < m->disc_count; ++j) {
    if (j == ref || vog_disc_is_present(m, j)) continue;
    int to = vog_disc_number(m, j);
    // The same number would rebuild the reference path itself, so such a row is skipped.
    if (to == from) continue;
    bool done = false;
    for (const char* word : kWords) {
      for (const char* sep : kSeps) {
        std::string candidate;
        if (substitute(ref_path, word, sep, from, to, candidate) && !candidate.empty() &&
            vog_file_opens(candidate.c_str())) {
          // E.g. reference "Game (Disc 1).bin" as disc 1 and a missing disc 2: "disc" with " "
          // gives "Game (Disc 2).bin", stored here when it opens.
          vog_disc_set_path(m, j, candidate.c_str());
          ++filled;
          done = true;
          break;
        }
      }
      if (done) break;
    }
  }
  return filled;
}
