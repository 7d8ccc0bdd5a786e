#include "launcher/netplay/launcher_moderation.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_strings.h"
#include "launcher/model/store_files.h"
#include "runtime/files/utf8_cut.h"

namespace {
constexpr int kMaxEntries = 512;

struct ModerationList {
  LauncherModerationEntry entries[kMaxEntries];
  int count;
  bool loaded;
  char path[1024];
};
ModerationList g_list;

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && (blank(s[e - 1]) || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

int find(const char* id) {
  for (int i = 0; i < g_list.count; ++i)
    if (std::strcmp(g_list.entries[i].account_id, id) == 0) return i;
  return -1;
}

// Ids and names come from the lobby server. An id is stored as given (it is
// matched byte for byte), so one that would not read back as the same key --
// line breaks or other control bytes, '=', blanks at its ends, or a start that
// reads as a comment or section -- is refused rather than written. ';' is the
// separator of the blocked list handed to the matchmaker: an id holding one
// would block a second account.
bool id_is_storable(const char* id) {
  size_t n = std::strlen(id);
  if (n == 0 || id[0] == '#' || id[0] == '[' || blank(id[0]) || blank(id[n - 1])) return false;
  for (const char* p = id; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f || *p == '=' || *p == ';') return false;
  return true;
}

// A label is only shown, so control bytes become blanks (no line injection).
// It is cut between whole characters: the next save writes it back.
void store_label(char (&out)[64], const char* label) {
  cyc_utf8_copy_whole(out, sizeof out, label);
  for (char* p = out; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) *p = ' ';
}

void append_group(std::string& out, int state, const char* name) {
  bool first = true;
  for (int i = 0; i < g_list.count; ++i) {
    const LauncherModerationEntry& e = g_list.entries[i];
    if (e.state != state) continue;
    if (first) out += std::string("\n[") + name + "]\n";
    first = false;
    out += std::string(e.account_id) + " = " + e.label + "\n";
  }
}
}  // namespace

void vog_moderation_load(const char* folder) {
  std::memset(&g_list, 0, sizeof g_list);
  g_list.loaded = true;
  std::snprintf(g_list.path, sizeof g_list.path, "%s/moderation.ini", folder && *folder ? folder : ".");
  // Lines are read whole: a piece of a long comment or label must never
  // become an id that goes to the matchmaker.
  std::string body;
  if (vog_store_load(VOG_STORE_MODERATION, g_list.path, &body) != CYC_FILE_OK) return;
  int section = 0;
  for (const std::string& line : vog_text_lines(body)) {
    std::string text = trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text[0] == '[') {
      section = text == "[ignored]" ? 1 : text == "[blocked]" ? 2 : 0;
      continue;
    }
    if (section == 0) continue;
    size_t eq = text.find('=');
    std::string key = trim(eq == std::string::npos ? text : text.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : trim(text.substr(eq + 1));
    if (key.empty() || key.size() > 39 || key.find(';') != std::string::npos) continue;
    // An id listed twice is one entry; its last line counts.
    int i = find(key.c_str());
    if (i < 0) {
      if (g_list.count >= kMaxEntries) break;
      i = g_list.count++;
    }
    LauncherModerationEntry& e = g_list.entries[i];
    vog_str_copy(e.account_id, sizeof e.account_id, key.c_str());
    store_label(e.label, value.c_str());
    e.state = section;
  }
}

int moderation_save() {
  if (!g_list.loaded) return -1;
  std::string out = kHeader;
  append_group(out, 1, "ignored");
  append_group(out, 2, "blocked");
  // Replaced through a temporary file: a failed write keeps the old list, and
  // a list that could not be read is never replaced.
  return vog_store_write(VOG_STORE_MODERATION, g_list.path, out) ? 0 : -1;
}

int vog_moderation_state(const char* account_id) {
  if (!account_id || !*account_id) return 0;
  int i = find(account_id);
  return i < 0 ? 0 : g_list.entries[i].state;
}

int vog_moderation_is_hidden(const char* account_id) { return vog_moderation_state(account_id) != 0 ? 1 : 0; }
int vog_moderation_is_blocked(const char* account_id) { return vog_moderation_state(account_id) == 2 ? 1 : 0; }

void vog_moderation_set(const char* account_id, const char* label, int state) {
  if (!account_id || !*account_id) return;
  if (state < 0 || state > 2) return;
  int i = find(account_id);
  if (i >= 0 && state == 0) {
    g_list.entries[i] = g_list.entries[--g_list.count];
    std::memset(&g_list.entries[g_list.count], 0, sizeof(LauncherModerationEntry));
    moderation_save();
    return;
  }
  if (i < 0) {
    if (state == 0 || g_list.count >= kMaxEntries || std::strlen(account_id) > 39 || !id_is_storable(account_id))
      return;
    i = g_list.count++;
    std::memset(&g_list.entries[i], 0, sizeof(LauncherModerationEntry));
    vog_str_copy(g_list.entries[i].account_id, sizeof g_list.entries[i].account_id, account_id);
  }
  if (label && *label) store_label(g_list.entries[i].label, label);
  g_list.entries[i].state = state;
  moderation_save();
}

int vog_moderation_count() { return g_list.count; }

int vog_moderation_get(int index, char* id, size_t id_size, char* label, size_t label_size, int* state) {
  if (index < 0 || index >= g_list.count) return 0;
  const LauncherModerationEntry& e = g_list.entries[index];
  if (id && id_size) cyc_utf8_copy(id, id_size, e.account_id);
  if (label && label_size) cyc_utf8_copy(label, label_size, e.label);
  if (state) *state = e.state;
  return 1;
}

size_t vog_moderation_blocked_ids(char* buffer, size_t size) {
  if (buffer && size) buffer[0] = 0;
  size_t total = 0, written = 0;
  bool writing = buffer && size;
  for (int i = 0; i < g_list.count; ++i) {
    const LauncherModerationEntry& e = g_list.entries[i];
    if (e.state != 2) continue;
    size_t sep = total ? 1 : 0;
    size_t len = std::strlen(e.account_id);
    if (writing && written + sep + len + 1 <= size) {
      if (sep) buffer[written++] = ';';
      std::memcpy(buffer + written, e.account_id, len + 1);
      written += len;
    } else {
      writing = false;
    }
    total += sep + len;
  }
  return total;
}
