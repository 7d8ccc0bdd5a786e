#include "frontend/config_ini.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "runtime/exe_path.h"
#include "runtime/files/file_access.h"

namespace {

enum class Section {
  kUnknown, kDisplay, kAudio, kInput, kLauncher, kNetplay, kRewind, kZapper, kFds, kGame,
  kKeyboardPlayer, kKeyboardShortcuts, kGamepadPlayer, kGamepadShortcuts,
};

struct PathRecord {
  bool known;
  char settings[1024];  // "<executable's folder>/config.ini"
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

void report(const Reader& r) {
  if (r.errors) std::fprintf(r.errors, "%s:%d: cannot read %s = %s (kept the default)\n", r.path, r.line, r.key, r.value);
}

void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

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
  if (key_is(r, "GameProfile")) return copy_text(s->game_profile, sizeof s->game_profile, r.value);
  if (std::strncmp(r.key, "Player", 6) != 0 || (r.key[6] != '1' && r.key[6] != '2')) return;
  const int p = r.key[6] - '1';
  const char* rest = r.key + 7;
  if (cyc_config_name_equal(rest, "Source")) read_ranged(r, &s->bindings.source[p], 0, CYC_SOURCE_CONTROLLER);
  else if (cyc_config_name_equal(rest, "Deadzone")) read_ranged(r, &s->bindings.deadzone[p], 0, CYC_DEADZONE_MAX);
  else if (cyc_config_name_equal(rest, "Device")) copy_text(s->bindings.device[p], sizeof s->bindings.device[p], r.value);
}

void read_zapper_key(const Reader& r) {
  int32_t v = 0;
  if (cyc_config_name_equal(r.value, "true") || cyc_config_name_equal(r.value, "on")) v = 1;
  else if (cyc_config_name_equal(r.value, "false") || cyc_config_name_equal(r.value, "off")) v = 0;
  else if (!cyc_config_parse_int(r.value, &v)) return report(r);  // reported even for an unknown key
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
      else if (key_is(r, "HdPackDir")) copy_text(s->hd_pack_dir, sizeof s->hd_pack_dir, r.value);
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
      if (key_is(r, "PlayerName")) copy_text(s->player_name, sizeof s->player_name, r.value);
      return;
    case Section::kRewind:
      if (key_is(r, "Enabled")) read_flag(r, &s->rewind_enabled);
      else if (key_is(r, "Depth")) read_ranged(r, &s->rewind_depth, CYC_REWIND_DEPTH_MIN, CYC_REWIND_DEPTH_MAX);
      else if (key_is(r, "Interval"))
        read_ranged(r, &s->rewind_interval, CYC_REWIND_INTERVAL_MIN, CYC_REWIND_INTERVAL_MAX);
      return;
    case Section::kZapper: return read_zapper_key(r);
    case Section::kFds:
      if (key_is(r, "Bios")) copy_text(s->fds_bios, sizeof s->fds_bios, r.value);
      else if (key_is(r, "AutoSwap")) read_fds_switch(r, &s->fds_auto_swap);
      else if (key_is(r, "FastLoad")) read_fds_switch(r, &s->fds_fast_load);
      return;
    case Section::kGame:
      if (key_is(r, "ViewMode")) read_ranged(r, &s->view_mode, 0, CYC_VIEW_MODE_MAX);
      else if (game && game->read_key) game->read_key(game->user, r.key, r.value);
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

// A settings file is text whose lines are sections, comments or key = value
// pairs; a ROM, a save state or an input script given by mistake is not.
bool looks_like_settings(const std::string& text) {
  bool meaningful = false, settings_line = false;
  size_t start = 0;
  for (unsigned char c : text)
    if (c == 0 || (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 127) return false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t b = start;
    while (b < end && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    if (b < end && text[b] != '#' && text[b] != ';') {
      meaningful = true;
      if (text[b] == '[' || text.find('=', b) < end) settings_line = true;
    }
    start = end + 1;
  }
  return !meaningful || settings_line;
}

}  // namespace

bool cyc_config_name_equal(const char* text, const char* name) {
  for (; *text && *name; ++text, ++name)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*name))) return false;
  return *text == *name;
}

bool cyc_config_parse_int(const char* text, int32_t* out) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end) return false;
  // Out-of-range numbers saturate, as the conversion itself does, and the
  // callers' clamps then apply.
  if (v < INT32_MIN) v = INT32_MIN;
  if (v > INT32_MAX) v = INT32_MAX;
  *out = static_cast<int32_t>(v);
  return true;
}

CycSettingsFile cyc_settings_read_checked(CycSettings* s, const char* path, FILE* errors,
                                          const CycGameKeyHandler* game, char* reason, size_t reason_size) {
  std::string body;
  switch (cyc_file_read_text(path, cyc_file_cap(CYC_FILE_CONFIG), &body, reason, reason_size)) {
    case CYC_FILE_OK: break;
    case CYC_FILE_MISSING: return CYC_SETTINGS_MISSING;
    case CYC_FILE_REFUSED: return CYC_SETTINGS_UNREADABLE;
  }
  if (!looks_like_settings(body)) {
    if (reason && reason_size) std::snprintf(reason, reason_size, "not a settings file");
    return CYC_SETTINGS_FOREIGN;
  }
  FILE* f = body.empty() ? nullptr : fmemopen(body.data(), body.size(), "r");
  if (!f) return CYC_SETTINGS_READ;
  Reader r{s, path, errors, 0, nullptr, nullptr};
  Section section = Section::kUnknown;
  int player = 0;
  char line[1024];
  // A line longer than the buffer arrives in pieces, each counted as a line.
  while (std::fgets(line, sizeof line, f)) {
    ++r.line;
    char* text = trim(line);
    if (!*text || *text == '#' || *text == ';') continue;
    if (*text == '[') {
      char* name = text + 1;
      if (char* close = std::strchr(name, ']')) *close = 0;
      section = section_named(name, &player);
      continue;
    }
    char* eq = std::strchr(text, '=');
    if (!eq) continue;
    *eq = 0;
    r.key = trim(text);
    r.value = trim(eq + 1);
    read_key(r, section, player, game);
  }
  std::fclose(f);
  return CYC_SETTINGS_READ;
}

bool read_settings_file(CycSettings* s, const char* path, FILE* errors, const CycGameKeyHandler* game) {
  if (!path) return false;
  return cyc_settings_read_checked(s, path, errors, game, nullptr, 0) == CYC_SETTINGS_READ;
}

bool write_settings_file(const CycSettings* s, const char* path, const CycGameKeyHandler* game) {
  if (!path || !*path) return false;
  char* text = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&text, &length);
  if (!f) return false;
  write_body(f, s, game);
  const bool ok = std::fclose(f) == 0 && write_file_atomic(path, text, length);
  std::free(text);
  return ok;
}

bool cyc_settings_save(const CycSettings* s, const char* path) {
  if (!path || !*path) return true;  // no settings file known: nothing is written
  if (write_settings_file(s, path, &cyc_win_game_keys)) return true;
  std::fprintf(stderr, "cannot write the settings file %s\n", path);
  return false;
}

const char* cyc_config_default_path() {
  if (g_paths.known) return g_paths.settings;
  // A folder that cannot be read (or does not fit) is as good as none: the
  // current folder stands in.
  char folder[900];
  if (!cyc_exe_folder(folder, sizeof folder)) std::snprintf(folder, sizeof folder, ".");
  std::snprintf(g_paths.settings, sizeof g_paths.settings, "%s/config.ini", folder);
  g_paths.known = true;
  return g_paths.settings;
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
