// The launcher handoff: descriptor, settings blocks, the launcher run, the
// conversion back, and the BIOS check the launcher calls.
#include "frontend/launcher_handoff.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "frontend/window.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_settings.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/selection_files.h"
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/display_loss.h"
#include "launcher/toolkit/launcher_platform.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "cart/fds.h"
#include "native/program.h"
#include "runtime/diag_log.h"
#include "runtime/rom_identity.h"
#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/shown_text.h"
#include "runtime/files/utf8_cut.h"

namespace {

// Process-wide: the launcher keeps pointers into these for its whole run.
LauncherDescriptor g_descriptor;
LauncherSettings g_live;
LauncherSettings g_defaults;
LauncherSettings g_sent;
const char* g_row_labels[8];
char g_game_button_labels[4][96];
char g_title[256];
std::string g_selection_file;  // whole, as the settings file's path is
std::string g_descriptor_selection_file;  // the open launcher's (it keeps a pointer into it)
uint8_t g_expected_sha256[1][32];
CycFdsBiosSources g_bios_sources;
std::string g_bios_cli_path;  // --fds-bios, whole: a cut copy would be another file
// Game paths whole, as long as the system takes them.
char g_chosen[kCycPathMax + 1];
// The game path handed in, whole whatever its length: the launcher tells one
// past what the system takes as such, where a cut copy would name another file.
std::string g_remembered;
// What the launcher's panel says about a remembered game that cannot be
// started, while the game path handed in is that game.
std::string g_remembered_note;
std::string g_remembered_note_for;
char g_result[kCycPathMax + 1];      // the game path handed back
char g_window_title[300];
std::string g_settings_path;  // where config.ini's [FDS] Bios was read, for the BIOS check's messages
int32_t g_rows[8];
int32_t g_row_count;

bool g_region_pal;  // the game check's user data

CycLauncherRunWindow g_run_window = vog_run_window;
CycLauncherHostSdl g_host_sdl = vog_platform_set_host_sdl;

const char* const kDiskFilters[] = {"*.fds", "*.qd"};
const char* const kBiosFilters[] = {"*.rom", "*.bin", "*.*"};

// The launcher's NES button order (up, down, left, right, a, b, start, select)
// as the runtime's button indexes.
const int32_t kLauncherButtons[8] = {CYC_NES_UP, CYC_NES_DOWN, CYC_NES_LEFT, CYC_NES_RIGHT,
                                     CYC_NES_A,  CYC_NES_B,    CYC_NES_START, CYC_NES_SELECT};

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void copy(char* out, size_t size, const char* text) { vog_str_copy(out, size, text); }

// Row r of the eight hotkey rows: a shortcut, or game button k (player k / 2,
// L when k is even) after the shortcut rows; -1 past the rows in use.
struct Row {
  int32_t shortcut;  // -1 for a game button
  int32_t player;
  bool r;
};

Row row_at(const int32_t* rows, int32_t count, int32_t i) {
  if (i < count) return {rows[i], 0, false};
  int32_t k = i - count;
  if (k >= 2 * CYC_PLAYER_COUNT) return {-1, -1, false};
  return {-1, k / 2, (k & 1) != 0};
}

int32_t hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = (char)std::tolower((unsigned char)c);
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// 64 hexadecimal digits into 32 bytes; false when the text is anything else.
bool parse_sha256(const char* hex, uint8_t out[32]) {
  if (!hex || std::strlen(hex) != 64) return false;
  for (int i = 0; i < 32; ++i) {
    int32_t hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = (uint8_t)(hi << 4 | lo);
  }
  return true;
}

void build_title(const char* game_path) {
  const CycProgramDescriptor& p = cyc_program_descriptor;
  if (p.display_title && *p.display_title) {
    copy(g_title, sizeof g_title, p.display_title);
  } else if (p.program_name && *p.program_name) {
    copy(g_title, sizeof g_title, p.program_name);
  } else if (game_path && *game_path) {
    const char* name = game_path;
    for (const char* c = game_path; *c; ++c)
      if (*c == '/' || *c == '\\') name = c + 1;
    copy(g_title, sizeof g_title, name);
    char* dot = std::strrchr(g_title, '.');
    if (dot && dot != g_title) *dot = 0;
  } else {
    copy(g_title, sizeof g_title, "NES");
  }
}

// The expected digest of the image the native code was generated from; false
// for a program without one (the interpreter runs any cartridge).
bool program_expects_digest() { return parse_sha256(cyc_program_descriptor.rom_sha256, g_expected_sha256[0]); }

// The selection file in the settings file's folder (of "config.ini" without
// one). The program that verifies its game keeps rom.cfg; any other program
// keeps "<its file name>-rom.cfg", so that a cartridge chosen there never
// replaces the game's remembered, verified file beside the same config.ini.
void build_selection_file(const char* settings_path) {
  char name[300] = "rom.cfg";
  char exe[256];
  if (!program_expects_digest()) {
    if (!cyc_exe_name(exe, sizeof exe)) copy(exe, sizeof exe, "program");
    std::snprintf(name, sizeof name, "%s-rom.cfg", exe);
  }
  const char* path = (settings_path && *settings_path) ? settings_path : "config.ini";
  const char* slash = std::strrchr(path, '/');
  // A settings file named without a folder is in the current one: so is the
  // selection file, named with its folder, since a bare name stands for the
  // launcher's place beside the program.
  g_selection_file = slash ? std::string(path, size_t(slash - path)) + "/" + name : std::string("./") + name;
}

}  // namespace

bool cyc_console_is_nes(const char* name) { return name && vog_str_equal_nocase(name, "nes"); }

void cyc_launcher_set_window(CycLauncherRunWindow run, CycLauncherHostSdl host_sdl) {
  g_run_window = run ? run : vog_run_window;
  g_host_sdl = run ? host_sdl : vog_platform_set_host_sdl;
}

const LauncherDescriptor* cyc_launcher_descriptor() { return &g_descriptor; }

void cyc_launcher_fill_settings(const CycSettings* s, LauncherSettings* b, const int32_t* rows, int32_t row_count) {
  b->window_scale = s->window_scale;
  b->fullscreen_mode = s->fullscreen;
  b->integer_scaling = s->integer_scale;
  b->linear_filter = s->linear_filter;
  b->vsync_mode = s->vsync ? 1 : 2;
  b->audio_enabled = s->audio_enabled;
  b->volume = s->volume;
  b->skip_launcher = s->skip_launcher;
  b->rewind_enabled = s->rewind_enabled;
  b->rewind_buffer = s->rewind_depth;
  b->rewind_interval = s->rewind_interval;
  copy(b->player_name, sizeof b->player_name, s->player_name);
  b->hd_textures = s->hd_pack_enabled;
  copy(b->hd_pack_dir, sizeof b->hd_pack_dir, s->hd_pack_dir);
  b->zapper_mouse = s->zapper_mouse ? 1 : -1;
  b->zapper_crosshair = s->zapper_crosshair ? 1 : -1;
  copy(b->bios_path, sizeof b->bios_path, s->fds_bios);
  const CycBindings& bind = s->bindings;
  for (int p = 0; p < CYC_PLAYER_COUNT; ++p) {
    b->input_source[p] = bind.source[p];
    b->stick_deadzone[p] = bind.deadzone[p];
    copy(b->pad_guid[p], sizeof b->pad_guid[p], bind.device[p]);
    for (int i = 0; i < 8; ++i) {
      b->key_binding[p][i] = bind.buttons[p][kLauncherButtons[i]].key;
      b->pad_binding[p][i] = bind.buttons[p][kLauncherButtons[i]].pad;
    }
  }
  for (int32_t i = 0; i < 8; ++i) {
    Row r = row_at(rows, row_count, i);
    if (r.shortcut >= 0) {
      b->hotkey_key[i] = bind.shortcuts[r.shortcut].key;
      b->hotkey_pad[i] = bind.shortcuts[r.shortcut].pad;
    } else if (r.player >= 0) {
      const CycGameButtonBinding& g = bind.game_buttons[r.player];
      b->hotkey_key[i] = r.r ? g.r_key : g.l_key;
      b->hotkey_pad[i] = r.r ? g.r_pad : g.l_pad;
    }
  }
}

void cyc_launcher_read_settings(const LauncherSettings* b, const LauncherSettings* sent, const int32_t* rows,
                                int32_t row_count, CycSettings* s) {
  s->vsync = (b->vsync_mode == 1 || b->vsync_mode == 3) ? 1 : 0;
  s->audio_enabled = b->audio_enabled ? 1 : 0;
  s->skip_launcher = b->skip_launcher ? 1 : 0;
  s->integer_scale = b->integer_scaling ? 1 : 0;
  s->linear_filter = b->linear_filter ? 1 : 0;
  s->hd_pack_enabled = b->hd_textures ? 1 : 0;
  s->rewind_enabled = b->rewind_enabled ? 1 : 0;
  s->volume = clamp(b->volume, 0, CYC_VOLUME_MAX);
  s->window_scale = clamp(b->window_scale, CYC_WINDOW_SCALE_MIN, CYC_WINDOW_SCALE_MAX);
  s->fullscreen = clamp(b->fullscreen_mode, 0, CYC_FULLSCREEN_MAX);
  // The launcher offers only its own rewind steps but keeps any other value
  // it is given: a value it did not change is the user's and stays as read.
  if (!sent || b->rewind_buffer != vog_settings_normal_rewind_buffer(sent->rewind_buffer))
    s->rewind_depth = clamp(b->rewind_buffer, CYC_REWIND_DEPTH_MIN, CYC_REWIND_DEPTH_MAX);
  if (!sent || b->rewind_interval != vog_settings_normal_rewind_interval(sent->rewind_interval))
    s->rewind_interval = clamp(b->rewind_interval, CYC_REWIND_INTERVAL_MIN, CYC_REWIND_INTERVAL_MAX);
  copy(s->player_name, sizeof s->player_name, b->player_name);
  copy(s->hd_pack_dir, sizeof s->hd_pack_dir, b->hd_pack_dir);
  // config.ini holds the BIOS path as one line: a name with a line break
  // would come back as another. The file keeps the one it had.
  if (!std::strpbrk(b->bios_path, "\r\n"))
    copy(s->fds_bios, sizeof s->fds_bios, b->bios_path);
  else
    std::fprintf(stderr,
                 "cannot keep the FDS BIOS %s in the settings file: the name holds a line break, which the file "
                 "cannot keep; the choice made here will not be remembered\n",
                 cyc_shown_text(b->bios_path).c_str());
  s->zapper_mouse = b->zapper_mouse >= 0 ? 1 : 0;
  s->zapper_crosshair = b->zapper_crosshair >= 0 ? 1 : 0;
  CycBindings& bind = s->bindings;
  for (int p = 0; p < CYC_PLAYER_COUNT; ++p) {
    bind.source[p] = clamp(b->input_source[p], 0, 2);
    bind.deadzone[p] = clamp(b->stick_deadzone[p], 0, CYC_DEADZONE_MAX);
    copy(bind.device[p], sizeof bind.device[p], b->pad_guid[p]);
    for (int i = 0; i < 8; ++i) {
      bind.buttons[p][kLauncherButtons[i]].key = b->key_binding[p][i];
      bind.buttons[p][kLauncherButtons[i]].pad = b->pad_binding[p][i];
    }
  }
  for (int32_t i = 0; i < 8; ++i) {
    Row r = row_at(rows, row_count, i);
    if (r.shortcut >= 0) {
      bind.shortcuts[r.shortcut].key = b->hotkey_key[i];
      bind.shortcuts[r.shortcut].pad = b->hotkey_pad[i];
    } else if (r.player == 0) {  // only player 1's game buttons have rows
      CycGameButtonBinding& g = bind.game_buttons[0];
      (r.r ? g.r_key : g.l_key) = b->hotkey_key[i];
      (r.r ? g.r_pad : g.l_pad) = b->hotkey_pad[i];
    }
  }
}

namespace {

// The check's verdict on a named file in the record's message, as the driver
// tells it: "Cannot read the FDS BIOS PATH (WHERE): REASON." or "PATH (WHERE)
// is not the FDS BIOS: SIZE, CRC; expected ...". A line too long for the
// record says where in its short form, then keeps the end of the BIOS path.
void tell_bios(const char* path, const std::string& where, const std::string& short_where,
               const CycFdsBiosCheck& check, LauncherBiosCheck* out) {
  char found[160];
  if (check.status != 2)
    std::snprintf(found, sizeof found, "%s", check.reason[0] ? check.reason : "unknown reason");
  else if (check.size > cyc_file_cap(CYC_FILE_BIOS))
    std::snprintf(found, sizeof found, "%llu bytes, too large to be read; expected %u bytes, CRC32 %08X",
                  (unsigned long long)check.size, check.expected_size, check.expected_crc32);
  else
    std::snprintf(found, sizeof found, "%llu bytes, CRC32 %08X; expected %u bytes, CRC32 %08X",
                  (unsigned long long)check.size, check.crc32, check.expected_size, check.expected_crc32);
  const size_t room = sizeof out->message - 1;
  auto line = [&](const std::string& shown, const std::string& at) {
    if (check.status == 2) return shown + " (" + at + ") is not the FDS BIOS: " + found + ".";
    return "Cannot read the FDS BIOS " + shown + " (" + at + "): " + found + ".";
  };
  std::string text = line(path, where);
  if (text.size() > room) text = line(path, short_where);
  if (text.size() > room) {
    // Bytes are what the record holds: the path's end that fits, counted so.
    const size_t others = line("", short_where).size();
    char tail[sizeof out->message];
    ellipsize_left_with(path, tail, sizeof tail, float(room > others ? room - others : 0),
                        [](const char* s) { return float(std::strlen(s)); });
    text = line(tail, short_where);
  }
  copy(out->message, sizeof out->message, text.c_str());
  // Whole or not at all: a path past what the record holds is told only in
  // the message, never as a cut name of another file.
  if (std::strlen(path) < sizeof out->named) copy(out->named, sizeof out->named, path);
}

// Where the launcher's BIOS was named: config.ini's [FDS] Bios as handed in,
// else the player chose it in the launcher.
void tell_launcher_bios(const char* path, const CycFdsBiosCheck& check, LauncherBiosCheck* out) {
  if (std::strcmp(path, g_sent.bios_path) != 0) {
    tell_bios(path, "chosen in the launcher", "chosen in the launcher", check, out);
    return;
  }
  const char* settings = g_settings_path.empty() ? "config.ini" : g_settings_path.c_str();
  tell_bios(path, std::string("[FDS] Bios in ") + settings,
            std::string("[FDS] Bios in ") + vog_path_file_name(settings), check, out);
}

// A named file that is not usable (unreadable, or not the BIOS) is told with
// its path, where it was named and why; anything else as the check says it.
bool named_file_verdict(int32_t status) { return status == 1 || status == 2; }

}  // namespace

int cyc_launcher_bios_check(void* user, const char* bios_path, const char* game_path, LauncherBiosCheck* out) {
  std::memset(out, 0, sizeof *out);
  if (!user) return 0;
  const CycFdsBiosSources* sources = (const CycFdsBiosSources*)user;
  if (sources->expected_crc32 == 0 && !(game_path && cyc_media_is_disk_image(game_path))) {
    out->ok = 1;
    out->not_required = 1;
    return 1;
  }
  CycFdsBiosCheck check{};  // the check frees any bytes it finds here
  const bool chosen = bios_path && *bios_path;
  if (!sources->cli_path || !*sources->cli_path) {
    CycFdsBiosSources with_launcher = *sources;
    with_launcher.config_path = bios_path;
    out->ok = cyc_fds_bios_select(&with_launcher, false, &check) == 0;
    // A file named that cannot be used is told with its reason, never as
    // none selected.
    if (named_file_verdict(check.status) && chosen)
      tell_launcher_bios(bios_path, check, out);
    else
      copy(out->message, sizeof out->message, check.message.c_str());
    return 1;
  }
  if (!chosen || cyc_fds_bios_check_file(bios_path, sources->expected_crc32, false, &check) == 0) {
    out->ok = cyc_fds_bios_select(sources, false, &check) == 0;
    if (named_file_verdict(check.status))
      tell_bios(sources->cli_path, "--fds-bios, this run", "--fds-bios, this run", check, out);
    else
      std::snprintf(out->message, sizeof out->message, "%.*s (--fds-bios, this run)",
                    int(cyc_utf8_fit(check.message.c_str(), check.message.size(), 136)), check.message.c_str());
  } else {
    out->ok = 0;
    if (named_file_verdict(check.status))
      tell_launcher_bios(bios_path, check, out);
    else
      copy(out->message, sizeof out->message, check.message.c_str());
  }
  return 1;
}

int cyc_launcher_game_check(void* user, const char* path, const uint8_t* data, size_t size, char* out,
                            int out_size) {
  const bool region_pal = user && *static_cast<const bool*>(user);
  char why[512];
  const bool refused = cyc_rom_program_verdict(path, data, size, region_pal, why, sizeof why) != CYC_ROM_RUNS;
  if (out && out_size > 0) std::snprintf(out, (size_t)out_size, "%s", why);
  return refused ? 1 : 0;
}

const char* cyc_launcher_selection_file(const char* settings_path) {
  build_selection_file(settings_path);
  return g_selection_file.c_str();
}

bool cyc_launcher_remembered_game(const char* settings_path, std::string* out, std::string* why, bool region_pal) {
  build_selection_file(settings_path);
  std::string found;
  if (!vog_file_read_cfg(g_selection_file.c_str(), &found, out)) {
    if (out->empty()) return false;
    // Remembered, but it does not open (moved, deleted): the system's reason.
    char reason[160] = "";
    CycFileStatus status = CYC_FILE_MISSING;
    const int fd = cyc_file_open_read(out->c_str(), cyc_file_cap(CYC_FILE_IMAGE), &status, nullptr, reason,
                                      sizeof reason);
    if (fd >= 0) close(fd);
    *why = reason[0] ? reason : "it cannot be opened";
    return false;
  }
  LauncherDescriptor identity{};
  identity.file_noun = "ROM";
  g_region_pal = region_pal;
  identity.game_check = cyc_launcher_game_check;
  identity.game_check_user_data = &g_region_pal;
  if (program_expects_digest()) {
    identity.expected_sha256 = g_expected_sha256;
    identity.expected_sha256_count = 1;
  }
  *out = found;
  if (vog_file_acceptable(&identity, found.c_str())) return true;
  *why = program_expects_digest() ? "it is no longer the verified game, or this program cannot start it"
                                  : "this program cannot start it";
  return false;
}

bool cyc_launcher_take_remembered(const char* settings_path, std::string* out, bool region_pal) {
  std::string why;
  g_remembered_note.clear();
  g_remembered_note_for.clear();
  if (cyc_launcher_remembered_game(settings_path, out, &why, region_pal)) return true;
  if (out->empty()) return false;
  const std::string selection = cyc_launcher_selection_file(settings_path);
  cyc_diag_warn("the game remembered in %s, %s, cannot be started: %s\n", cyc_shown_text(selection).c_str(),
                cyc_shown_text(*out).c_str(), cyc_shown_text(why).c_str());
  // The panel is narrow: the selection file by its name, and a path longer
  // than a few lines by its start and its end (Copy details gives it whole).
  std::string shown = cyc_shown_text(*out);
  if (shown.size() > 200) {
    const size_t head = cyc_utf8_fit(shown.data(), shown.size(), 60);
    size_t tail = shown.size() - 120;
    while ((shown[tail] & 0xC0) == 0x80) ++tail;  // from a character's first byte
    shown = shown.substr(0, head) + "..." + shown.substr(tail);  // the panel's font has no ellipsis
  }
  g_remembered_note = "The game remembered in " + cyc_shown_text(cyc_file_name_part(selection)) + ", " + shown +
                      ", cannot be started.";
  g_remembered_note_for = *out;
  return false;
}

namespace {

CycSettings* g_taking = nullptr;  // where the open launcher's settings come back
CycSettings g_given;              // what the open launcher was given (main thread, before it opens)

void take_settings() { cyc_launcher_read_settings(&g_live, &g_sent, g_rows, g_row_count, g_taking); }

// The display lost where Xlib cannot go on, with the launcher open (see
// display_loss.h): after the launcher, what it chose reaches config.ini, and
// the program ends as when the launcher is closed (2 when it was not written).
int end_without_display(const char* reason) {
  take_settings();
  cyc_diag_log("launcher closed: %s", reason);
  return diag_exit(cyc_win_save_settings_at_end() ? 0 : 2);
}

}  // namespace

bool cyc_launcher_write_kept(CycSettings* settings, std::string* written, std::string* unwritten) {
  static LauncherSettings block;  // one held end a process
  if (!vog_launcher_write_kept(&block, written, unwritten)) return false;
  *settings = g_given;
  cyc_launcher_read_settings(&block, &g_sent, g_rows, g_row_count, settings);
  return true;
}

int run_launcher(CycSettings* settings, const char* settings_path, CycGameHooks* hooks, const char** game_path,
                 bool needs_bios, const char* fds_bios_path, bool region_pal) {
  // 1. The hotkey rows: the disk shortcut only for a program that needs the BIOS.
  g_row_count = 0;
  for (int32_t sc = needs_bios ? CYC_SHORTCUT_DISK : CYC_SHORTCUT_MENU; sc < CYC_SHORTCUT_COUNT; ++sc)
    g_rows[g_row_count++] = sc;

  // 2-3. The live block and the defaults block.
  std::memset(&g_live, 0, sizeof g_live);
  cyc_launcher_fill_settings(settings, &g_live, g_rows, g_row_count);
  g_sent = g_live;
  static CycSettings defaults;
  default_settings(&defaults);
  const CycGameBindingProfile* profile = hooks ? hooks->binding_profile : nullptr;
  if (profile) apply_binding_profile(&defaults.bindings, profile);
  std::memset(&g_defaults, 0, sizeof g_defaults);
  cyc_launcher_fill_settings(&defaults, &g_defaults, g_rows, g_row_count);

  // 4. Row labels and their defaults.
  std::memset(&g_descriptor, 0, sizeof g_descriptor);
  for (int32_t i = 0; i < 8; ++i) {
    Row r = row_at(g_rows, g_row_count, i);
    if (r.shortcut >= 0) {
      g_row_labels[i] = shortcut_label(r.shortcut);
    } else {
      const char* name = profile ? (r.r ? profile->r_label : profile->l_label) : nullptr;
      if (!name || !*name) name = game_button_label(r.r ? 1 : 0);
      cyc_utf8_format(g_game_button_labels[i - g_row_count], sizeof g_game_button_labels[0], "Player %d: %s",
                    r.player + 1, name);
      g_row_labels[i] = g_game_button_labels[i - g_row_count];
    }
    g_descriptor.default_hotkey_keys[i] = g_defaults.hotkey_key[i];
    g_descriptor.default_hotkey_pads[i] = g_defaults.hotkey_pad[i];
  }

  // 5. The descriptor.
  g_remembered = (game_path && *game_path) ? *game_path : "";  // it may point into g_result
  const char* path = g_remembered.empty() ? nullptr : g_remembered.c_str();
  build_title(path);
  LauncherDescriptor& d = g_descriptor;
  d.initial_file_note = path && g_remembered == g_remembered_note_for ? g_remembered_note.c_str() : nullptr;
  d.title = g_title;
  d.region = nullptr;
  d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
  d.console_id = "nes";
  d.file_noun = "ROM";
  d.offers_fixed_widescreen = 0;
  d.max_players = 2;
  d.offers_renderer_choice = 0;
  d.offers_integer_scaling = 1;
  d.offers_hd_textures = 0;
  d.offers_rewind = 1;
  d.offers_vsync = 1;
  d.settings_path = settings_path;
  g_settings_path = settings_path ? settings_path : "";
  build_selection_file(settings_path);
  g_descriptor_selection_file = g_selection_file;
  d.selection_file_name = g_descriptor_selection_file.c_str();
  d.mod_provider = cyc_diag_wrap_launcher_callbacks(cyc_mod_provider());
  d.default_settings = &g_defaults;
  d.bindings_host_owned = 1;
  d.offers_zapper_section = 1;
  d.hotkey_rows = g_row_labels;
  d.hotkey_count = 8;
  if (needs_bios) {
    d.console_name = "FAMICOM DISK SYSTEM";
    d.file_noun = "Disk";
    d.game_file_filters = kDiskFilters;
    d.game_file_filter_count = 2;
    d.game_file_type_label = "Famicom Disk System image (.fds, .qd)";
  }
  g_bios_cli_path = fds_bios_path ? fds_bios_path : "";
  g_bios_sources.cli_path = g_bios_cli_path.empty() ? nullptr : g_bios_cli_path.c_str();
  g_bios_sources.config_path = nullptr;
  g_bios_sources.toml_path = nullptr;
  g_bios_sources.expected_crc32 = cyc_program_descriptor.fds_bios_crc;
  d.bios_user_data = &g_bios_sources;
  d.bios_check = cyc_launcher_bios_check;
  d.uses_bios = 1;
  d.bios_noun = "FDS BIOS";
  d.bios_file_filters = kBiosFilters;
  d.bios_file_filter_count = 3;
  d.bios_type_label = "Famicom Disk System BIOS";
  d.host_persists_selection = 1;
  if (program_expects_digest()) {
    d.expected_sha256 = g_expected_sha256;
    d.expected_sha256_count = 1;
  }
  g_region_pal = region_pal;
  d.game_check = cyc_launcher_game_check;
  d.game_check_user_data = &g_region_pal;

  // 6-8. The launcher's own window, with SDL left to us.
  std::snprintf(g_window_title, sizeof g_window_title, "%s - Launcher", g_title);
  if (g_host_sdl) g_host_sdl(1);
  g_chosen[0] = 0;
  cyc_diag_log("entering launcher");
  g_taking = settings;
  g_given = *settings;
  const VogDisplayLastResort outer = vog_display_set_last_resort(end_without_display);
  const int action = g_run_window(g_window_title, &g_live, &g_descriptor, ".", path ? path : "", g_chosen,
                                  sizeof g_chosen);
  vog_display_set_last_resort(outer);
  cyc_diag_log("launcher returned action=%d", action);

  // 9. Whatever the launcher's answer, its settings come back.
  take_settings();

  // 10. The answer.
  if (action == 0) {
    if (g_chosen[0] && game_path) {
      copy(g_result, sizeof g_result, g_chosen);
      *game_path = g_result;
    }
    return 0;
  }
  return action == 1 ? 1 : 2;
}
