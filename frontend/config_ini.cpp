#include "frontend/config_ini.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/kept_folders.h"
#include "runtime/files/number_text.h"
#include "runtime/files/utf8_cut.h"

namespace {

enum class Section {
  kUnknown, kDisplay, kAudio, kInput, kLauncher, kNetplay, kRewind, kZapper, kFds, kGame,
  kKeyboardPlayer, kKeyboardShortcuts, kGamepadPlayer, kGamepadShortcuts,
};

struct PathRecord {
  bool known;
  // "<executable's folder>/config.ini", whole: past the 4,095 characters the
  // system names when the folder is that long, and refused as such by every
  // reader and writer of it and of the files named beside it.
  std::string settings;
};
PathRecord g_paths;

struct Reader {
  CycSettings* s;
  const char* path;
  FILE* errors;
  int line;
  const char* key;
  const char* value;
};

// How much of a user's text a line quotes: at most limit bytes, whole characters.
int cut(const char* text, size_t limit) { return int(cyc_utf8_fit(text, std::strlen(text), limit)); }

void report(const Reader& r) {
  // Lines are read whole: a value of a thousand characters is quoted in part.
  if (r.errors)
    std::fprintf(r.errors, "%s:%d: cannot read %.*s = %.*s%s (kept the default)\n", r.path, r.line, cut(r.key, 100),
                 r.key, cut(r.value, 200), r.value,
                 std::strlen(r.value) > 200 ? "..." : "");
}

// A name cut to its field at whole characters; a character an older version
// stored cut goes whole.
void copy_name(char* out, size_t size, const char* text) { cyc_utf8_copy_whole(out, size, text); }

// A path keeps its bytes when it fits: a file name need not be UTF-8.
void copy_path(char* out, size_t size, const char* text) { cyc_utf8_copy(out, size, text); }

// The BIOS path whole, or none: one longer than the system takes is said so,
// never cut into a name the player did not write.
void read_bios_path(const Reader& r) {
  const std::string overlong = cyc_path_overlong("the path", std::strlen(r.value));
  if (overlong.empty() && std::strlen(r.value) < sizeof r.s->fds_bios) {
    copy_path(r.s->fds_bios, sizeof r.s->fds_bios, r.value);
    return;
  }
  r.s->fds_bios[0] = 0;
  if (r.errors)
    std::fprintf(r.errors, "%s:%d: cannot read %.100s = %.200s... (%s; kept the default)\n", r.path, r.line, r.key,
                 r.value, overlong.c_str());
}

char* trim(char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  size_t n = std::strlen(text);
  while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = 0;
  return text;
}

bool key_is(const Reader& r, const char* name) { return cyc_config_name_equal(r.key, name); }

// An integer clamped to lo..hi.
void read_ranged(const Reader& r, int32_t* field, int32_t lo, int32_t hi) {
  int32_t v = 0;
  if (!cyc_config_parse_int(r.value, &v)) return report(r);
  *field = v < lo ? lo : v > hi ? hi : v;
}

// An integer switch: any non-zero value is on.
void read_flag(const Reader& r, int32_t* field) {
  int32_t v = 0;
  if (!cyc_config_parse_int(r.value, &v)) return report(r);
  *field = v != 0 ? 1 : 0;
}

// -1 the game's own setting, 0 off, 1 on.
void read_fds_switch(const Reader& r, int8_t* field) {
  const char* v = r.value;
  if (!*v || cyc_config_name_equal(v, "default")) *field = -1;
  else if (cyc_config_name_equal(v, "on") || !std::strcmp(v, "1")) *field = 1;
  else if (cyc_config_name_equal(v, "off") || !std::strcmp(v, "0")) *field = 0;
  else report(r);
}

Section section_named(const char* name, int* player) {
  static const struct {
    const char* name;
    Section section;
  } kPlain[] = {{"Display", Section::kDisplay}, {"Audio", Section::kAudio},     {"Input", Section::kInput},
                {"Launcher", Section::kLauncher}, {"Netplay", Section::kNetplay}, {"Rewind", Section::kRewind},
                {"Zapper", Section::kZapper},   {"FDS", Section::kFds},         {"Game", Section::kGame}};
  for (const auto& p : kPlain)
    if (cyc_config_name_equal(name, p.name)) return p.section;
  // Binding sections: the prefix is case-sensitive, the rest partly not.
  const bool keyboard = !std::strncmp(name, "Keyboard.", 9);
  const bool gamepad = !std::strncmp(name, "Gamepad.", 8);
  if (!keyboard && !gamepad) return Section::kUnknown;
  const char* rest = name + (keyboard ? 9 : 8);
  if (cyc_config_name_equal(rest, "Shortcuts")) return keyboard ? Section::kKeyboardShortcuts : Section::kGamepadShortcuts;
  if (!std::strcmp(rest, "Player1") || !std::strcmp(rest, "Player2")) {
    *player = rest[6] - '1';
    return keyboard ? Section::kKeyboardPlayer : Section::kGamepadPlayer;
  }
  return Section::kUnknown;
}

// The binding an entry key of a player section names, or null.
CycButtonBinding* player_entry(CycBindings* b, int player, const char* key, int32_t** l_or_r_key,
                               int32_t** l_or_r_pad) {
  for (int i = 0; i < CYC_NES_BUTTON_COUNT; ++i)
    if (cyc_config_name_equal(key, binding_button_name(i))) return &b->buttons[player][i];
  CycGameButtonBinding& g = b->game_buttons[player];
  if (cyc_config_name_equal(key, game_button_name(0))) {
    *l_or_r_key = &g.l_key;
    *l_or_r_pad = &g.l_pad;
  } else if (cyc_config_name_equal(key, game_button_name(1))) {
    *l_or_r_key = &g.r_key;
    *l_or_r_pad = &g.r_pad;
  }
  return nullptr;
}

void read_binding(const Reader& r, Section section, int player) {
  const bool keyboard = section == Section::kKeyboardPlayer || section == Section::kKeyboardShortcuts;
  int32_t* key_field = nullptr;
  int32_t* pad_field = nullptr;
  if (section == Section::kKeyboardShortcuts || section == Section::kGamepadShortcuts) {
    for (int i = 0; i < CYC_SHORTCUT_COUNT; ++i) {
      if (key_is(r, shortcut_name(i))) {
        key_field = &r.s->bindings.shortcuts[i].key;
        pad_field = &r.s->bindings.shortcuts[i].pad;
      }
    }
  } else if (CycButtonBinding* e = player_entry(&r.s->bindings, player, r.key, &key_field, &pad_field)) {
    key_field = &e->key;
    pad_field = &e->pad;
  }
  if (!key_field) return;  // not an entry of this section
  const bool ok = keyboard ? parse_key_binding(r.value, key_field) : parse_pad_binding(r.value, pad_field);
  if (!ok) report(r);
}

void read_input_key(const Reader& r) {
  CycSettings* s = r.s;
  if (key_is(r, "GameProfile")) return copy_name(s->game_profile, sizeof s->game_profile, r.value);
  if (std::strncmp(r.key, "Player", 6) != 0 || (r.key[6] != '1' && r.key[6] != '2')) return;
  const int p = r.key[6] - '1';
  const char* rest = r.key + 7;
  if (cyc_config_name_equal(rest, "Source")) read_ranged(r, &s->bindings.source[p], 0, CYC_SOURCE_CONTROLLER);
  else if (cyc_config_name_equal(rest, "Deadzone")) read_ranged(r, &s->bindings.deadzone[p], 0, CYC_DEADZONE_MAX);
  else if (cyc_config_name_equal(rest, "Device")) copy_name(s->bindings.device[p], sizeof s->bindings.device[p], r.value);
}

void read_zapper_key(const Reader& r) {
  int32_t v = 0;
  if (cyc_config_name_equal(r.value, "true") || cyc_config_name_equal(r.value, "on")) v = 1;
  else if (cyc_config_name_equal(r.value, "false") || cyc_config_name_equal(r.value, "off")) v = 0;
  else if (!cyc_config_parse_int(r.value, &v)) return report(r);
  if (key_is(r, "Mouse")) {
    r.s->zapper_mouse = v != 0;
    r.s->zapper_keys_seen |= CYC_ZAPPER_SEEN_MOUSE;
  } else if (key_is(r, "Crosshair")) {
    r.s->zapper_crosshair = v != 0;
    r.s->zapper_keys_seen |= CYC_ZAPPER_SEEN_CROSSHAIR;
  }
}

void read_key(const Reader& r, Section section, int player, const CycGameKeyHandler* game) {
  CycSettings* s = r.s;
  switch (section) {
    case Section::kUnknown: return;
    case Section::kDisplay:
      if (key_is(r, "WindowScale")) read_ranged(r, &s->window_scale, CYC_WINDOW_SCALE_MIN, CYC_WINDOW_SCALE_MAX);
      else if (key_is(r, "Fullscreen")) read_ranged(r, &s->fullscreen, 0, CYC_FULLSCREEN_MAX);
      else if (key_is(r, "IntegerScale")) read_flag(r, &s->integer_scale);
      else if (key_is(r, "LinearFilter")) read_flag(r, &s->linear_filter);
      else if (key_is(r, "VSync")) read_flag(r, &s->vsync);
      else if (key_is(r, "HdPackEnabled")) read_flag(r, &s->hd_pack_enabled);
      else if (key_is(r, "HdPackDir")) copy_path(s->hd_pack_dir, sizeof s->hd_pack_dir, r.value);
      return;
    case Section::kAudio:
      if (key_is(r, "Enabled")) read_flag(r, &s->audio_enabled);
      else if (key_is(r, "Volume")) read_ranged(r, &s->volume, 0, CYC_VOLUME_MAX);
      else if (key_is(r, "Synthesis")) {
        if (cyc_config_name_equal(r.value, "legacy")) s->synthesis = CYC_SYNTHESIS_LEGACY;
        else if (cyc_config_name_equal(r.value, "band-limited")) s->synthesis = CYC_SYNTHESIS_BAND_LIMITED;
        else report(r);
      }
      return;
    case Section::kInput: return read_input_key(r);
    case Section::kLauncher:
      if (key_is(r, "SkipLauncher")) read_flag(r, &s->skip_launcher);
      return;
    case Section::kNetplay:
      if (key_is(r, "PlayerName")) copy_name(s->player_name, sizeof s->player_name, r.value);
      return;
    case Section::kRewind:
      if (key_is(r, "Enabled")) read_flag(r, &s->rewind_enabled);
      else if (key_is(r, "Depth")) read_ranged(r, &s->rewind_depth, CYC_REWIND_DEPTH_MIN, CYC_REWIND_DEPTH_MAX);
      else if (key_is(r, "Interval"))
        read_ranged(r, &s->rewind_interval, CYC_REWIND_INTERVAL_MIN, CYC_REWIND_INTERVAL_MAX);
      return;
    case Section::kZapper: return read_zapper_key(r);
    case Section::kFds:
      if (key_is(r, "Bios")) read_bios_path(r);
      else if (key_is(r, "AutoSwap")) read_fds_switch(r, &s->fds_auto_swap);
      else if (key_is(r, "FastLoad")) read_fds_switch(r, &s->fds_fast_load);
      return;
    case Section::kGame:
      if (key_is(r, "ViewMode")) read_ranged(r, &s->view_mode, 0, CYC_VIEW_MODE_MAX);
      else if (game && game->read_key && !game->read_key(game->user, r.key, r.value)) report(r);
      return;
    case Section::kKeyboardPlayer:
    case Section::kKeyboardShortcuts:
    case Section::kGamepadPlayer:
    case Section::kGamepadShortcuts: return read_binding(r, section, player);
  }
}

const char* fds_switch_text(int8_t v) { return v > 0 ? "on" : v == 0 ? "off" : "default"; }

void write_body(FILE* f, const CycSettings* s, const CycGameKeyHandler* game) {
  std::fputs("# Brasslyre cycle-backend settings: the launcher, the in-game menu and the\n"
             "# window write this file. Keys are SDL key and controller names.\n", f);
  std::fprintf(f, "[Display]\nWindowScale = %d\nFullscreen = %d\nIntegerScale = %d\nLinearFilter = %d\nVSync = %d\n"
               "HdPackEnabled = %d\nHdPackDir = %s\n",
               s->window_scale, s->fullscreen, s->integer_scale, s->linear_filter, s->vsync, s->hd_pack_enabled,
               s->hd_pack_dir);
  std::fprintf(f, "[Audio]\nEnabled = %d\nVolume = %d\nSynthesis = %s\n", s->audio_enabled, s->volume,
               s->synthesis == CYC_SYNTHESIS_BAND_LIMITED ? "band-limited" : "legacy");
  std::fputs("[Input]\n", f);
  if (s->game_profile[0]) std::fprintf(f, "GameProfile = %s\n", s->game_profile);
  for (int p = 0; p < CYC_PLAYER_COUNT; ++p)
    std::fprintf(f, "Player%dSource = %d\nPlayer%dDevice = %s\nPlayer%dDeadzone = %d\n", p + 1,
                 s->bindings.source[p], p + 1, s->bindings.device[p], p + 1, s->bindings.deadzone[p]);
  std::fprintf(f, "[Launcher]\nSkipLauncher = %d\n", s->skip_launcher);
  std::fprintf(f, "[Rewind]\nEnabled = %d\nDepth = %d\nInterval = %d\n", s->rewind_enabled, s->rewind_depth,
               s->rewind_interval);
  std::fprintf(f, "[Netplay]\nPlayerName = %s\n", s->player_name);
  std::fprintf(f, "[Zapper]\nMouse = %d\nCrosshair = %d\n", s->zapper_mouse, s->zapper_crosshair);
  std::fprintf(f,
               "[FDS]\n# on, off, or default (the game's own setting)\nAutoSwap = %s\nFastLoad = %s\n"
               "# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\n"
               "Bios = %s\n",
               fds_switch_text(s->fds_auto_swap), fds_switch_text(s->fds_fast_load), s->fds_bios);

  // Binding values: a chord of many buttons is longer than a number, so the
  // buffer holds the longest one whole.
  char value[256];
  auto entry = [&](const char* name, int32_t code, bool keyboard) {
    if (keyboard) format_key_binding(code, value, sizeof value);
    else format_pad_binding(code, value, sizeof value);
    std::fprintf(f, "%s = %s\n", name, value);
  };
  const CycBindings& b = s->bindings;
  for (int p = 0; p < CYC_PLAYER_COUNT; ++p) {
    for (const bool keyboard : {true, false}) {
      std::fprintf(f, "[%s.Player%d]\n", keyboard ? "Keyboard" : "Gamepad", p + 1);
      for (int i = 0; i < CYC_NES_BUTTON_COUNT; ++i)
        entry(binding_button_name(i), keyboard ? b.buttons[p][i].key : b.buttons[p][i].pad, keyboard);
      const CycGameButtonBinding& g = b.game_buttons[p];
      entry(game_button_name(0), keyboard ? g.l_key : g.l_pad, keyboard);
      entry(game_button_name(1), keyboard ? g.r_key : g.r_pad, keyboard);
    }
  }
  for (const bool keyboard : {true, false}) {
    std::fprintf(f, "[%s.Shortcuts]\n", keyboard ? "Keyboard" : "Gamepad");
    for (int i = 0; i < CYC_SHORTCUT_COUNT; ++i)
      entry(shortcut_name(i), keyboard ? b.shortcuts[i].key : b.shortcuts[i].pad, keyboard);
  }
  std::fprintf(f, "[Game]\nViewMode = %d\n", s->view_mode);
  if (game && game->write_keys) game->write_keys(game->user, f);
}

// The program's own file opens with a line that begins so (the writer's first
// line goes on; files written before are known by the same start).
constexpr char kHeaderStart[] = "# Brasslyre cycle-backend settings";

// One line as the reader sees it: up to and including its line end (a line
// feed, a carriage return and line feed, or a carriage return alone, as old
// Mac editors end lines), however long (the file's size is bounded when it
// is read).
struct Line {
  size_t start, length;  // in the file's text, line end included
  std::string content;   // trimmed, without the line end or a leading byte-order mark
  bool garbled;          // holds a NUL byte or another control character: no text a user wrote
};

bool control_byte(unsigned char c) { return (c < 32 && c != '\t' && c != '\f' && c != '\v') || c == 127; }

std::vector<Line> split_lines(const std::string& text) {
  std::vector<Line> pieces;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    size_t body = end;
    if (end == std::string::npos) body = end = text.size();
    else end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    std::string raw = text.substr(at, body - at);
    // An editor's UTF-8 byte-order mark is not part of the first line.
    if (at == 0 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    bool garbled = false;
    for (unsigned char c : raw) garbled = garbled || control_byte(c);
    pieces.push_back(Line{at, end - at, trim(raw.data()), garbled});
    at = end;
  }
  return pieces;
}

// The line end a file uses, by its first line: new lines get the same.
std::string line_end_of(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  if (end == std::string::npos || text[end] == '\n') return "\n";
  return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

bool ends_line(const std::string& raw) { return !raw.empty() && (raw.back() == '\n' || raw.back() == '\r'); }

// kBadSection: a line that opens a section name and never closes it, or a
// garbled one that begins like a section; what follows it up to the next
// section belongs to no section, so no key below it is taken for another's.
enum class LineKind { kSkipped, kSection, kBadSection, kKey, kOther };

bool opens_block(LineKind kind) { return kind == LineKind::kSection || kind == LineKind::kBadSection; }

// What a line is; a section line moves the current section, a key line fills
// key and value.
LineKind parse_line(const Line& line, Section* section, int* player, std::string* key, std::string* value) {
  std::string content = line.content;
  char* text = content.data();
  if (*text == '#' || *text == ';') return LineKind::kSkipped;
  if (*text == '[' && (line.garbled || !std::strchr(text, ']'))) {
    *player = 0;
    *section = Section::kUnknown;
    return LineKind::kBadSection;
  }
  if (line.garbled) return LineKind::kOther;
  if (!*text) return LineKind::kSkipped;
  if (*text == '[') {
    std::string name(text + 1);
    name = name.substr(0, name.find(']'));
    *player = 0;
    *section = section_named(name.c_str(), player);
    return LineKind::kSection;
  }
  char* eq = std::strchr(text, '=');
  if (!eq) return LineKind::kOther;
  *eq = 0;
  *key = trim(text);
  *value = trim(eq + 1);
  return LineKind::kKey;
}

// "section/key" for a key of a known section, else empty: the key in lower
// case where the reader ignores its case. The "Player" of [Input]'s PlayerN
// keys keeps its own, so player1Source is no Player1Source: never read, so
// never taken for it at a rewrite.
std::string entry_id(Section section, int player, const std::string& key) {
  if (section == Section::kUnknown) return "";
  std::string id = std::to_string(static_cast<int>(section)) + "." + std::to_string(player) + "/";
  const size_t exact = section == Section::kInput && key.compare(0, 6, "Player") == 0 ? 6 : 0;
  for (size_t i = 0; i < key.size(); ++i)
    id += i < exact ? key[i] : static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
  return id;
}

// The line each key of a known section is last given on: of a key given
// twice the last counts, and only that line is read and written back.
std::map<std::string, size_t> last_key_lines(const std::vector<Line>& lines) {
  std::map<std::string, size_t> last;
  Section section = Section::kUnknown;
  int player = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string key, value;
    if (parse_line(lines[i], &section, &player, &key, &value) != LineKind::kKey) continue;
    const std::string id = entry_id(section, player, key);
    if (!id.empty()) last[id] = i;
  }
  return last;
}

// The writer's output, line by line: its sections in order, and each key's value.
struct Canonical {
  struct Block {
    Section section;
    int player;
    std::vector<std::pair<std::string, std::string>> lines;  // entry id (empty for a header or comment), raw line
  };
  std::vector<Block> blocks;
  std::map<std::string, std::string> values;  // entry id -> value text
};

Canonical canonical_of(const std::string& text) {
  Canonical c;
  Section section = Section::kUnknown;
  int player = 0;
  for (Line& p : split_lines(text)) {
    const std::string raw = text.substr(p.start, p.length);
    std::string key, value;
    const LineKind kind = parse_line(p, &section, &player, &key, &value);
    if (opens_block(kind)) c.blocks.push_back({section, player, {}});
    if (c.blocks.empty()) continue;  // the header comment
    const std::string id = kind == LineKind::kKey ? entry_id(section, player, key) : "";
    if (!id.empty()) c.values[id] = value;
    c.blocks.back().lines.emplace_back(id, raw);
  }
  // GameProfile is written only once a game names its profile; an empty one
  // is still a value a file may hold.
  c.values.try_emplace(entry_id(Section::kInput, 0, "GameProfile"), "");
  return c;
}

std::string body_text(const CycSettings* s, const CycGameKeyHandler* game) {
  char* text = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&text, &length);
  if (!f) return "";
  write_body(f, s, game);
  std::fclose(f);
  std::string out(text ? text : "", length);
  std::free(text);
  return out;
}

// What the writer would write for each key when the file was last read or
// written, by path: a key whose setting is unchanged since then keeps the
// file's own text (an unreadable value, another spelling) at the next write.
std::map<std::string, std::map<std::string, std::string>> g_as_read;
// The settings writer's thread and the main thread's reads share it.
std::mutex& g_as_read_mutex = *new std::mutex;

// Binary data (a ROM, a save state, UTF-16 text) holds a NUL byte or another
// control character before any section; a text file is free of them. So a
// line holding one is a slip in the user's settings only below a section this
// program knows (or in a file that opens with the program's own line), and
// the rest of the file is read; a section below the first such line shows
// nothing.
struct SettingsVerdict {
  bool binary;    // a control character before the file showed itself as settings
  bool settings;  // the program's file, a known section, or only comments
};

SettingsVerdict settings_verdict(const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    if (l.content.empty() && !l.garbled) continue;
    if (!l.garbled && l.content.compare(0, sizeof kHeaderStart - 1, kHeaderStart) == 0) return {false, true};
    break;
  }
  bool only_comments = true;
  Section section = Section::kUnknown;
  int player = 0;
  for (const Line& l : lines) {
    if (l.garbled) return {true, false};
    std::string key, value;
    const LineKind kind = parse_line(l, &section, &player, &key, &value);
    if (kind == LineKind::kSection && section != Section::kUnknown) return {false, true};
    only_comments = only_comments && kind == LineKind::kSkipped;
  }
  return {false, only_comments};
}

// A settings file: text the writer made (its first line, whatever slips the
// rest has), or text with at least one section this program knows above any
// line holding a control character, or nothing but blank and comment lines. Unknown
// sections and keys and stray lines in it are read past (and reported by the
// reader). Anything else (binary data such as a ROM or a save state, a
// shopping list, a script, another program's settings) is never read as
// settings nor replaced by them.
bool settings_text(const std::string& text) { return settings_verdict(split_lines(text)).settings; }

// The new settings written into the user's file: every line stays where it
// was (comments, blank lines, unknown sections and keys, a byte-order mark);
// a key whose setting changed gets its new value; keys the file lacks go at
// the end of their section, sections it lacks at the end of the file.
std::string merge_into(const std::string& old_text, const Canonical& now, const std::map<std::string, std::string>* as_read) {
  std::vector<Line> pieces = split_lines(old_text);
  const std::map<std::string, size_t> last_lines = last_key_lines(pieces);
  const std::string eol = line_end_of(old_text);
  // Which keys the file has, and the last block of each known section.
  std::set<std::string> present;
  std::map<std::string, size_t> last_block;  // "section.player" -> index of its last header piece
  {
    Section section = Section::kUnknown;
    int player = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      std::string key, value;
      const LineKind kind = parse_line(pieces[i], &section, &player, &key, &value);
      if (kind == LineKind::kSection && section != Section::kUnknown) last_block[entry_id(section, player, "")] = i;
      if (kind == LineKind::kKey && !entry_id(section, player, key).empty()) present.insert(entry_id(section, player, key));
    }
  }
  std::vector<std::string> out;
  size_t insert_at = 0;      // where missing keys of the open block go
  std::string open_block;    // its section, when it is the last block of a known section
  auto close_block = [&]() {
    if (open_block.empty()) return;
    std::vector<std::string> missing;
    for (const Canonical::Block& b : now.blocks) {
      if (entry_id(b.section, b.player, "") != open_block) continue;
      for (const auto& [id, raw] : b.lines)
        if (!id.empty() && !present.count(id)) missing.push_back(raw.substr(0, raw.size() - 1) + eol);
    }
    // A block whose last line has no line end gets one before the new keys.
    if (!missing.empty() && insert_at > 0 && !out[insert_at - 1].empty() && !ends_line(out[insert_at - 1]))
      out[insert_at - 1] += eol;
    out.insert(out.begin() + static_cast<long>(insert_at), missing.begin(), missing.end());
    open_block.clear();
  };
  Section section = Section::kUnknown;
  int player = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Line& p = pieces[i];
    std::string raw = old_text.substr(p.start, p.length);
    std::string key, value;
    const LineKind kind = parse_line(p, &section, &player, &key, &value);
    if (opens_block(kind)) {
      close_block();
      const std::string block = entry_id(section, player, "");
      if (!block.empty() && last_block[block] == i) open_block = block;
      out.push_back(raw);
      insert_at = out.size();
      continue;
    }
    const std::string id = kind == LineKind::kKey ? entry_id(section, player, key) : "";
    // An earlier line of a key given again is not read, so it keeps its text.
    const bool used = !id.empty() && last_lines.at(id) == i;
    const auto wanted = !used ? now.values.end() : now.values.find(id);
    if (wanted != now.values.end()) {
      bool unchanged = value == wanted->second;
      if (as_read) {
        const auto before = as_read->find(id);
        if (before != as_read->end()) unchanged = before->second == wanted->second;
      }
      if (!unchanged) {
        // The line's own indentation (and a byte-order mark) and line end stay.
        const size_t lead = raw.find_first_not_of(" \t\f\v\xEF\xBB\xBF");
        const size_t body_end = raw.find_last_not_of("\r\n");
        raw = raw.substr(0, lead) + key + " = " + wanted->second + raw.substr(body_end + 1);
      }
    }
    out.push_back(raw);
    if (kind == LineKind::kKey) insert_at = out.size();
  }
  close_block();
  std::string text;
  for (const std::string& line : out) text += line;
  // Sections the file lacks, whole, in the writer's order.
  for (const Canonical::Block& b : now.blocks) {
    if (last_block.count(entry_id(b.section, b.player, ""))) continue;
    if (!text.empty() && !ends_line(text)) text += eol;
    for (const auto& [id, raw] : b.lines) text += raw.substr(0, raw.size() - 1) + eol;
  }
  return text;
}

}  // namespace

bool cyc_config_name_equal(const char* text, const char* name) {
  for (; *text && *name; ++text, ++name)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*name))) return false;
  return *text == *name;
}

bool cyc_config_parse_int(const char* text, int32_t* out) {
  std::string value(text ? text : "");
  const char* t = trim(value.data());
  // The one number reader (it takes the plus sign a settings file may carry).
  int64_t v = 0;
  if (cyc_number_parse(t, INT32_MIN, INT32_MAX, &v) != CYC_NUMBER_OK) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

namespace {

// Reads the text of a settings file into s, line by line. Every line the
// reader cannot use (an unknown section or key, a key before the first
// section, in an unknown section or under a section line it could not read,
// a line that is neither a section nor a key) is reported once and stays in
// the file as written. Without a game module (cyc_interp) the [Game] keys are
// the game's, left alone quietly: both programs share the file.
void read_text(CycSettings* s, const std::string& body, const char* path, FILE* errors, const CycGameKeyHandler* game) {
  Reader r{s, path, errors, 0, nullptr, nullptr};
  CycSettings defaults;
  default_settings(&defaults);
  const Canonical known = canonical_of(body_text(&defaults, game));
  const std::string game_block = entry_id(Section::kGame, 0, "");
  bool game_keys = false;
  for (const auto& [id, text] : known.values)
    game_keys = game_keys || (id.compare(0, game_block.size(), game_block) == 0 && id != game_block + "viewmode");
  Section section = Section::kUnknown;
  int player = 0;
  enum { kNone, kRead, kUnread } block = kNone;  // the section line above the current line
  auto unused = [&](const char* what, const std::string& text) {
    if (errors)
      std::fprintf(errors, "%s:%d: %s %.*s%s (kept as written, not used)\n", path, r.line, what,
                   cut(text.c_str(), 80), text.c_str(),
                   text.size() > 80 ? "..." : "");
  };
  std::vector<Line> lines = split_lines(body);
  const std::map<std::string, size_t> last_lines = last_key_lines(lines);
  for (Line& l : lines) {
    ++r.line;
    std::string key, value;
    const LineKind kind = parse_line(l, &section, &player, &key, &value);
    if (l.garbled && kind != LineKind::kSkipped) {
      // Shown with each such byte as '?', as far as the line goes.
      std::string shown = body.substr(l.start, l.length);
      shown.erase(shown.find_last_not_of("\r\n") + 1);
      for (char& c : shown)
        if (control_byte(static_cast<unsigned char>(c))) c = '?';
      unused("a NUL byte or control character in the line:", trim(shown.data()));
    } else if (kind == LineKind::kBadSection) {
      unused("not a section or a key = value line:", l.content);
    }
    if (opens_block(kind)) {
      block = kind == LineKind::kSection ? kRead : kUnread;
      if (kind == LineKind::kSection && section == Section::kUnknown) unused("unknown section", l.content);
      continue;
    }
    if (kind == LineKind::kOther && !l.garbled) unused("not a section or a key = value line:", l.content);
    if (kind != LineKind::kKey) continue;
    const std::string id = entry_id(section, player, key);
    const auto last = id.empty() ? last_lines.end() : last_lines.find(id);
    // Each line not used is said once, and its value is not read.
    if (block == kNone) unused("key before the first section:", key);
    else if (block == kUnread) unused("key under a section line that is not read:", key);
    else if (section == Section::kUnknown) unused("key in an unknown section:", key);
    else if (!known.values.count(id) && (section != Section::kGame || game_keys)) unused("unknown key", key);
    // [Game] belongs to the game module: a program without one says nothing of it.
    else if (last != last_lines.end() && last->second + 1 != static_cast<size_t>(r.line) &&
             (section != Section::kGame || game_keys))
      unused(("key given again on line " + std::to_string(last->second + 1) + ":").c_str(), key);
    else {
      r.key = key.c_str();
      r.value = value.c_str();
      read_key(r, section, player, game);
    }
  }
  // What the writer would write now stands for "unchanged" at the next write.
  std::map<std::string, std::string> values = canonical_of(body_text(s, game)).values;
  std::lock_guard<std::mutex> lock(g_as_read_mutex);
  g_as_read[path] = std::move(values);
}

}  // namespace

namespace {

// The file's text and whether it is settings, without reading any in.
CycSettingsFile settings_file_text(const char* path, std::string* body, char* reason, size_t reason_size) {
  switch (cyc_file_read_text(path, cyc_file_cap(CYC_FILE_CONFIG), body, reason, reason_size)) {
    case CYC_FILE_OK: break;
    case CYC_FILE_MISSING: return CYC_SETTINGS_MISSING;
    case CYC_FILE_REFUSED: return CYC_SETTINGS_UNREADABLE;
  }
  if (settings_text(*body)) return CYC_SETTINGS_READ;
  if (reason && reason_size) std::snprintf(reason, reason_size, "not a settings file");
  return CYC_SETTINGS_FOREIGN;
}

}  // namespace

CycSettingsFile cyc_settings_read_checked(CycSettings* s, const char* path, FILE* errors,
                                          const CycGameKeyHandler* game, char* reason, size_t reason_size) {
  std::string body;
  const CycSettingsFile status = settings_file_text(path, &body, reason, reason_size);
  if (status == CYC_SETTINGS_READ) read_text(s, body, path, errors, game);
  return status;
}

CycSettingsFile cyc_settings_probe(const char* path, char* reason, size_t reason_size) {
  std::string body;
  return settings_file_text(path, &body, reason, reason_size);
}

bool read_settings_file(CycSettings* s, const char* path, FILE* errors, const CycGameKeyHandler* game) {
  if (!path) return false;
  std::string body;
  if (cyc_file_read_text(path, cyc_file_cap(CYC_FILE_CONFIG), &body, nullptr, 0) != CYC_FILE_OK ||
      settings_verdict(split_lines(body)).binary)
    return false;
  read_text(s, body, path, errors, game);
  return true;
}

bool write_settings_file(const CycSettings* s, const char* path, const CycGameKeyHandler* game, char* reason,
                         size_t reason_size, const char* kept) {
  auto refuse = [&](const char* why) {
    if (reason && reason_size) std::snprintf(reason, reason_size, "%s", why);
    return false;
  };
  if (!path || !*path) return refuse("no file is named");
  const std::string fresh = body_text(s, game);
  if (fresh.empty()) return refuse("the settings could not be put into text");
  std::string old, text;
  char why[200] = "";
  CycFileStatus status;
  // A link put in the kept file's place since is followed, as one there at
  // the start was.
  std::string through;
  if (kept && cyc_kept_link_target(kept, &through)) kept = through.c_str();
  if (kept) {
    std::vector<uint8_t> bytes;
    status = cyc_kept_read(kept, cyc_file_cap(CYC_FILE_CONFIG), &bytes, why, sizeof why);
    old.assign(bytes.begin(), bytes.end());
  } else {
    status = cyc_file_read_text(path, cyc_file_cap(CYC_FILE_CONFIG), &old, why, sizeof why);
  }
  switch (status) {
    case CYC_FILE_OK: break;
    case CYC_FILE_MISSING: old.clear(); break;
    // A folder, a FIFO, a device, too large, unreadable: never replaced.
    case CYC_FILE_REFUSED: return refuse((std::string("it cannot be read (") + why + ") and is left as it is").c_str());
  }
  const Canonical now = canonical_of(fresh);
  if (old.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    text = fresh;
  } else {
    // Never replace a file that is not settings; keep everything of one that is.
    if (!settings_text(old)) return refuse("it is not a settings file");
    std::lock_guard<std::mutex> lock(g_as_read_mutex);
    const auto as_read = g_as_read.find(path);
    text = merge_into(old, now, as_read == g_as_read.end() ? nullptr : &as_read->second);
  }
  std::string note;
  const bool written = kept ? cyc_kept_write(kept, false, text.data(), text.size(), &note, why, sizeof why)
                            : cyc_file_write_atomic(path, text.data(), text.size(), why, sizeof why);
  // What became of the folder is said as for the saves.
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  if (!written) return refuse(why);
  std::lock_guard<std::mutex> lock(g_as_read_mutex);
  g_as_read[path] = now.values;
  return true;
}

bool cyc_settings_save(const CycSettings* s, const char* path) {
  if (!path || !*path) return true;  // no settings file known: nothing is written
  char why[300] = "";
  if (write_settings_file(s, path, cyc_win_settings_game_keys(), why, sizeof why)) return true;
  std::fprintf(stderr, "cannot write the settings file %s: %s\n", path, why);
  return false;
}

const char* cyc_config_default_path() {
  if (g_paths.known) return g_paths.settings.c_str();
  // A folder that cannot be read at all is as good as none: the current
  // folder stands in, as it does for the saves. One too long for the system
  // to name is still the program's: nothing beside it is looked for elsewhere.
  std::string folder = cyc_exe_folder_whole();
  if (folder.empty()) folder = ".";
  g_paths.settings = folder + "/config.ini";
  g_paths.known = true;
  return g_paths.settings.c_str();
}

bool cyc_config_sibling_path(char* buffer, size_t size, const char* name) {
  const char* settings = cyc_config_default_path();
  const char* slash = std::strrchr(settings, '/');
  const char* back = std::strrchr(settings, '\\');
  const char* sep = back > slash ? back : slash;
  const int folder = sep ? static_cast<int>(sep - settings + 1) : 0;
  const int n = std::snprintf(buffer, size, "%.*s%s", folder, settings, name);
  return n >= 0 && static_cast<size_t>(n) < size;
}
