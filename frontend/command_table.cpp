// The game window's command handlers. Each reads its fields with the server's
// readers, acts on the session between two frames and answers once (the "ui"
// screenshot answers after the next present, from the present step).
#include "frontend/command_table.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/event_ring.h"
#include "core/machine.h"
#include "core/zapper.h"
#include "core/audio_out.h"
#include "frontend/command_paths.h"
#include "frontend/command_server.h"
#include "frontend/config_ini.h"
#include "frontend/input_bindings.h"
#include "frontend/rewind.h"
#include "frontend/present_compositor.h"
#include "frontend/settings.h"
#include "frontend/state_panel.h"
#include "frontend/ui_layer.h"
#include "frontend/window.h"
#include "frontend/window_changes.h"
#include "frontend/window_present.h"
#include "native/program.h"
#include "runtime/disk_control.h"
#include "runtime/disk_save.h"
#include "frontend/game_hooks.h"
#include "cart/fds.h"
#include "runtime/state/cheats.h"
#include "runtime/state/hook_sites.h"
#include "runtime/state/mod.h"
#include "runtime/state/mod_state.h"
#include "runtime/state/state.h"

namespace {

constexpr int32_t kMaxHoldFrames = 36000;
// action_hold layout: 8 NES buttons per player, then L and R per player, then the shortcuts.
constexpr int32_t kActionGameButtons = CYC_PLAYER_COUNT * CYC_NES_BUTTON_COUNT;
constexpr int32_t kActionShortcuts = kActionGameButtons + CYC_PLAYER_COUNT * 2;

const char* bool_text(bool b) { return b ? "true" : "false"; }

// An optional integer field in lo..hi: absent leaves *value alone; false when
// it is present but not such an integer (the command then answers its error).
bool int_in(const char* line, const char* name, int64_t lo, int64_t hi, int64_t* value) {
  int64_t v = 0;
  switch (qa_read_int(line, name, &v)) {
    case CYC_QA_INT_ABSENT: return true;
    case CYC_QA_INT_READ:
      if (v < lo || v > hi) return false;
      *value = v;
      return true;
    default: return false;
  }
}

// "frames": default 3, at least 1, at most 36000; false (answered) when it is
// not a whole number.
bool hold_frames(int32_t id, const char* line, const char* command, int32_t* out) {
  int64_t frames = 3;
  if (!int_in(line, "frames", INT64_MIN, INT64_MAX, &frames)) {
    char message[64];
    std::snprintf(message, sizeof message, "%s: frames must be a whole number", command);
    qa_reply_error(id, message);
    return false;
  }
  *out = static_cast<int32_t>(frames <= 0 ? 1 : frames > kMaxHoldFrames ? kMaxHoldFrames : frames);
  return true;
}

enum class Text { absent, read, too_long };

// A string field whole into buffer. One longer than buffer holds is refused
// with "COMMAND: FIELD is too long" (cut, it would say something else: another
// file, an unconditional cheat, fewer buttons), a file's name named whole
// ("COMMAND: NAME: path is too long"); absent answers nothing.
Text whole_text(int32_t id, const char* line, const char* command, const char* field, char* buffer, size_t size,
                bool file_name = false) {
  std::string given(CYC_QA_LINE_BYTES, '\0');
  if (!qa_get_string(line, field, given.data(), given.size())) return Text::absent;
  if (std::strlen(given.c_str()) >= size) {
    const std::string why = std::string(field) + " is too long";
    qa_reply_error(id, qa_file_refusal(command, file_name ? given.c_str() : nullptr, why.c_str()).c_str());
    return Text::too_long;
  }
  std::snprintf(buffer, size, "%s", given.c_str());
  return Text::read;
}

// The request's "path" as given, into name. When it is missing, empty or
// longer than name holds, answers which and returns false.
bool request_name(int32_t id, const char* line, const char* command, char* name, size_t name_size) {
  const Text path = whole_text(id, line, command, "path", name, name_size, true);
  if (path == Text::too_long) return false;
  if (path == Text::read && name[0]) return true;
  const char* why = path == Text::read ? "path is empty" : "path is missing";
  char reply[256];
  std::snprintf(reply, sizeof reply, "%s: %s (the name of a file inside the qa_output folder beside the program)",
                command, why);
  qa_reply_error(id, reply);
  return false;
}

// Answers a refused request file: "COMMAND: NAME: path ..." (the name is in
// qa_output_open's message).
void refuse_file(int32_t id, const char* command, const char* message) {
  qa_reply_error(id, (std::string(command) + ": " + message).c_str());
}

// The request's file checked and its folder opened (see command_paths.h);
// answers and returns false when it is missing or refused.
bool request_file(int32_t id, const char* line, const char* command, char* name, size_t name_size, CycQaFile* file) {
  if (!request_name(id, line, command, name, name_size)) return false;
  char message[CYC_QA_REFUSAL_BYTES];
  if (qa_output_open(name, file, message, sizeof message)) return true;
  refuse_file(id, command, message);
  return false;
}

// A file the output writer writes later: checked now for a prompt refusal
// (answered here), and again when it is written, as the name may change
// meanwhile.
bool checked_now(int32_t id, const char* command, const char* name) {
  char message[CYC_QA_REFUSAL_BYTES];
  CycQaFile file;
  if (!qa_output_open(name, &file, message, sizeof message)) {
    refuse_file(id, command, message);
    return false;
  }
  qa_output_close(&file);
  return true;
}

void ping(int32_t id, char* line) {
  char payload[48];
  std::snprintf(payload, sizeof payload, "\"frame\":%lld", static_cast<long long>(cyc_win.frame));
  qa_reply_ok(id, payload);
}

// The last request served: its reply follows those of the requests before it
// (screenshots are answered at shutdown), and nothing sent after it runs.
void quit(int32_t id, char* line) {
  qa_stop_serving();
  qa_reply_ok(id, nullptr);
  cyc_win_request_quit();
}

// The presented picture's size and where the native picture sits inside it.
void picture_geometry(int32_t* width, int32_t* height, int32_t* native_origin) {
  int32_t w = 256, h = 240;
  cyc_win_picture(&w, &h);
  *width = w;
  *height = h;
  if (native_origin)
    *native_origin = cyc_win_picture_geometry(w).origin_x;
}

void zapper(int32_t id, char* line) {
  CycZapperStatus st{};
  cyc_zapper_status(&st);
  if (st.port == 0) {
    qa_reply_error(id, "no Zapper attached");
    return;
  }
  // Coordinates are whole numbers; any beyond the picture (or the window)
  // aim off the screen, never wrap onto it.
  int64_t v[4] = {0, 0, 0, 0};
  bool given[4] = {};
  static constexpr const char* kNames[4] = {"x", "y", "window_x", "window_y"};
  for (int i = 0; i < 4; i++) {
    const CycQaIntField f = qa_read_int(line, kNames[i], &v[i]);
    if (f == CYC_QA_INT_BAD) {
      qa_reply_error(id, "zapper: x, y, window_x and window_y are whole numbers");
      return;
    }
    given[i] = f == CYC_QA_INT_READ;
  }
  const auto aim = [](int64_t value, int64_t limit) {
    return value < 0 || value > limit ? UINT32_MAX : static_cast<uint32_t>(value);
  };
  const auto window = [](int64_t value) {
    return static_cast<int32_t>(value < -65536 ? -65536 : value > 65536 ? 65536 : value);
  };
  // (A boolean that is none never reaches the handler.)
  uint8_t trigger = st.trigger, mouse = 0;
  const bool has_trigger = qa_get_bool(line, "trigger", &trigger);
  const bool has_mouse = qa_get_bool(line, "mouse", &mouse);
  if (given[2] && given[3]) {
    int32_t px = -1, py = -1;
    cyc_win_window_to_picture(window(v[2]), window(v[3]), &px, &py, &cyc_win.aim_x, &cyc_win.aim_y);
    cyc_zapper_set(static_cast<uint32_t>(px), static_cast<uint32_t>(py), trigger);
    cyc_win.qa_zapper = true;
  } else if (given[0] || given[1] || has_trigger) {
    // Missing ones keep the current aim.
    cyc_zapper_set(aim(given[0] ? v[0] : st.x, 255), aim(given[1] ? v[1] : st.y, 239), trigger);
    cyc_win.qa_zapper = true;
  }
  if (has_mouse) cyc_win.qa_zapper = !mouse;
  cyc_zapper_status(&st);
  const CycSettings* s = cyc_win_settings();
  int32_t width = 256, height = 240, origin = 0;
  picture_geometry(&width, &height, &origin);
  char payload[320];
  std::snprintf(payload, sizeof payload,
                "\"port\":%u,\"aim\":[%d,%d],\"trigger\":%s,\"light\":%s,\"mouse\":%s,\"mouse_enabled\":%s,"
                "\"crosshair\":%s,\"picture_width\":%d,\"native_origin\":%d",
                static_cast<unsigned>(st.port), st.x, st.y, bool_text(st.trigger), bool_text(st.light),
                bool_text(!cyc_win.qa_zapper), bool_text(s && s->zapper_mouse), bool_text(s && s->zapper_crosshair),
                width, origin);
  qa_reply_ok(id, payload);
}

void state(int32_t id, char* line) {
  const CycSettings* s = cyc_win_settings();
  const bool fds = cyc_fds_is_active();
  const bool visible = cyc_win.osd_visible;
  char label[64] = "";
  if (s) format_binding_label(s->bindings.shortcuts[CYC_SHORTCUT_DISK], label, sizeof label);
  int32_t width = 256, height = 240;
  picture_geometry(&width, &height, nullptr);
  bool vsync_active = false;
  SDL_RendererInfo info{};
  if (cyc_win.renderer && SDL_GetRendererInfo(cyc_win.renderer, &info) == 0)
    vsync_active = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  CycDiskStatus drive{};
  if (fds) cyc_disk_status_now(cyc_win_ticks(), &drive);
  // Built without a fixed-size buffer: every text is escaped whole, so the
  // reply stays valid JSON however long the texts or many the controllers.
  char head[256];
  std::snprintf(head, sizeof head, "\"frame\":%lld,\"menu_open\":%s,\"fds\":%s,\"side\":%d,\"sides\":%u,\"motor\":%s,"
                "\"writing\":%s,",
                static_cast<long long>(cyc_win.frame), bool_text(cyc_ui_menu() && cyc_ui_active()), bool_text(fds),
                fds ? drive.current : -1, fds ? static_cast<unsigned>(cyc_fds_side_count()) : 0u,
                bool_text(fds && drive.motor), bool_text(fds && drive.waiting_for_write));
  std::string p = head;
  p += "\"toast\":{\"visible\":";
  p += bool_text(visible);
  p += ",\"title\":" + json_escaped(visible ? cyc_win.osd_title : "");
  p += ",\"body\":" + json_escaped(visible ? cyc_win.osd_text : "");
  p += "},\"hle\":" + json_escaped(fds ? cyc_fds_hle_status_text() : "");
  p += ",\"disk_save\":" + json_escaped(fds ? cyc_disk_save_status() : "");
  p += ",\"disk_binding\":" + json_escaped(label);
  char tail[320];
  std::snprintf(tail, sizeof tail,
                ",\"picture\":[%d,%d],\"dev_ui\":false,\"halden_ui\":true,\"native\":%s,\"vsync_requested\":%s,"
                "\"vsync_active\":%s,\"audio_synthesis\":\"%s\"",
                width, height, bool_text(cyc_native_enabled), bool_text(s && s->vsync), bool_text(vsync_active),
                cyc_audio_resampler() == 1 ? "band-limited" : "legacy");
  p += tail;
  p += ",\"pads\":[";
  for (int32_t i = 0; i < cyc_win.controller_count && i < CYC_WIN_MAX_CONTROLLERS; i++) {
    uint32_t mask = 0;
    for (int b = 0; b < CYC_CONTROLLER_BUTTONS; b++)
      if (cyc_win.controllers[i] &&
          SDL_GameControllerGetButton(cyc_win.controllers[i], static_cast<SDL_GameControllerButton>(b)))
        mask |= 1u << b;
    p += std::string(i ? "," : "") + "{\"guid\":" + json_escaped(cyc_win.controller_guid[i]) +
         ",\"buttons\":" + std::to_string(mask) + "}";
  }
  char panel[256];
  state_panel_status(panel, sizeof panel);
  p += "],";
  p += panel;
  qa_reply_ok(id, p.c_str());
}

void key(int32_t id, char* line) {
  char name[64];
  int32_t scancode = 0;
  if (!qa_get_string(line, "name", name, sizeof name) || !parse_key_binding(name, &scancode) || scancode <= 0 ||
      scancode >= CYC_KEY_COUNT) {
    qa_reply_error(id, "key: name must be an SDL key name (\"D\", \"Return\", \"Escape\", \"F1\")");
    return;
  }
  int32_t frames = 0;
  if (!hold_frames(id, line, "key", &frames)) return;
  if (cyc_win.key_hold[scancode] == 0) {
    // A real press first, so the menu and the shortcuts see it as one.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.timestamp = SDL_GetTicks();
    e.key.windowID = cyc_win.window ? SDL_GetWindowID(cyc_win.window) : 0;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    e.key.padding2 = CycWindowState::kClientKeyMark;
    if (SDL_PushEvent(&e) == 1) ++cyc_win.client_key_events[scancode];
  }
  cyc_win.key_hold[scancode] = frames;
  qa_reply_ok(id, nullptr);
}

void pad(int32_t id, char* line) {
  char text[256];  // the longest chord the bindings write fits
  const Text buttons = whole_text(id, line, "pad", "buttons", text, sizeof text);
  if (buttons == Text::too_long) return;
  if (buttons == Text::absent) {
    qa_reply_error(id, "pad: buttons is SDL controller button names joined by + (\"leftshoulder\", \"a+start\")");
    return;
  }
  int32_t code = 0;
  if (!parse_pad_binding(text, &code) || !((code >= 1 && code <= 99) || code >= CYC_PAD_CHORD_BASE)) {
    qa_reply_error(id, "pad: unknown button names");
    return;
  }
  int32_t frames = 0;
  if (!hold_frames(id, line, "pad", &frames)) return;
  if (!cyc_win.virtual_pad) {
    if (!cyc_win_attach_virtual_pad()) {
      qa_reply_error(id, "pad: no virtual controller");
      return;
    }
    SDL_PumpEvents();
    cyc_win_open_controllers();
  }
  const uint32_t mask = code >= CYC_PAD_CHORD_BASE ? static_cast<uint32_t>(code - CYC_PAD_CHORD_BASE) : 1u << (code - 1);
  for (int b = 0; b < CYC_WIN_PAD_HOLDS; b++) {
    if (!(mask & (1u << b))) continue;
    cyc_win.pad_hold[b] = frames;
    if (cyc_win.virtual_pad) SDL_JoystickSetVirtualButton(cyc_win.virtual_pad, b, 1);
  }
  qa_reply_ok(id, nullptr);
}

void action(int32_t id, char* line) {
  // A missing name is refused as an unknown one is: with the names taken.
  static const char kNames[] = "action: name is a shortcut, NES button (a ... right), or game button (l, r)";
  char name[32];
  if (!qa_get_string(line, "name", name, sizeof name)) {
    qa_reply_error(id, kNames);
    return;
  }
  static const char kPlayerRange[] = "action: player is 1 or 2 for a button (a shortcut ignores it)";
  int64_t player = 1;
  if (!int_in(line, "player", INT64_MIN, INT64_MAX, &player)) {
    qa_reply_error(id, kPlayerRange);
    return;
  }
  int32_t frames = 0;
  if (!hold_frames(id, line, "action", &frames)) return;
  int32_t slot = -1;
  // The names are the bindings' own (config.ini's keys); a button is found
  // for player 1, then moved to the player asked for.
  for (int32_t s = 0; s < CYC_SHORTCUT_COUNT; s++)
    if (std::strcmp(name, shortcut_name(s)) == 0) slot = kActionShortcuts + s;
  int32_t button = -1, game_button = -1;
  for (int32_t b = 0; b < CYC_NES_BUTTON_COUNT; b++)
    if (std::strcmp(name, binding_button_name(b)) == 0) button = b;
  for (int32_t g = 0; g < 2; g++)
    if (std::strcmp(name, game_button_name(g)) == 0) game_button = g;
  if (slot < 0 && button < 0 && game_button < 0) {
    qa_reply_error(id, kNames);
    return;
  }
  if (slot < 0) {
    if (player != 1 && player != 2) {
      qa_reply_error(id, kPlayerRange);
      return;
    }
    const int32_t p = static_cast<int32_t>(player) - 1;
    slot = button >= 0 ? p * CYC_NES_BUTTON_COUNT + button : kActionGameButtons + p * 2 + game_button;
  }
  cyc_win.action_hold[slot] = frames;
  qa_reply_ok(id, nullptr);
}

void disk(int32_t id, char* line) {
  if (!cyc_fds_is_active()) {
    qa_reply_error(id, "disk: not a disk program");
    return;
  }
  char word[16] = "press";
  qa_get_string(line, "do", word, sizeof word);
  // The side as the README and the options name it (1A, 1B ... 9B), or its index.
  int64_t side = -1;
  char name[16] = "";
  if (!int_in(line, "side", INT64_MIN, INT64_MAX, &side))
    side = qa_get_string(line, "side", name, sizeof name) ? cyc_disk_parse_side(name) : -1;
  if (side < 0 && qa_find_field(line, "side")) {
    qa_reply_error(id, "disk: side is a side's name (1A, 1B ... 9B) or its index (0, 1 ...)");
    return;
  }
  const int32_t sides = static_cast<int32_t>(cyc_fds_side_count());
  if (side >= sides && (std::strcmp(word, "choose") == 0 || std::strcmp(word, "insert") == 0)) {
    char asked[16], last[16];
    cyc_disk_side_name(side > INT32_MAX ? INT32_MAX : static_cast<int32_t>(side), asked, sizeof asked);
    cyc_disk_side_name(sides - 1, last, sizeof last);
    const std::string has = sides == 1 ? "1 side (1A)" : std::to_string(sides) + " sides (1A.." + last + ")";
    qa_reply_error(id, ("disk: this disk has " + has + ", no side " + asked).c_str());
    return;
  }
  const uint64_t now = cyc_win_ticks();
  const int32_t s = side < 0 || side > INT32_MAX ? -1 : static_cast<int32_t>(side);
  bool done = false;
  if (std::strcmp(word, "press") == 0) done = cyc_disk_action_press(now, cyc_win.frame) != 0;
  else if (std::strcmp(word, "choose") == 0) done = s >= 0 && cyc_disk_action_select(now, cyc_win.frame, s) != 0;
  else if (std::strcmp(word, "eject") == 0) done = cyc_disk_eject(cyc_win.frame);
  else if (std::strcmp(word, "insert") == 0) done = s >= 0 && cyc_disk_insert(cyc_win.frame, s);
  else {
    qa_reply_error(id, "disk: do is press, choose, eject or insert");
    return;
  }
  if (!done) {
    qa_reply_error(id, "disk: refused (see the drive state)");
    return;
  }
  qa_reply_ok(id, nullptr);
}

void menu(int32_t id, char* line) {
  if (!cyc_ui_menu()) {
    qa_reply_error(id, "menu: this window has no runtime menu");
    return;
  }
  char nav[16];
  static constexpr const char* kNav[] = {"toggle", "back", "up", "down", "left", "right", "accept"};
  int32_t event = -1;
  if (qa_get_string(line, "nav", nav, sizeof nav)) {
    for (int32_t i = 0; i < 7; i++)
      if (std::strcmp(nav, kNav[i]) == 0) event = i;
    if (event < 0) {
      qa_reply_error(id, "menu: nav is toggle, back, up, down, left, right or accept");
      return;
    }
  }
  uint8_t open = 0;
  if (qa_get_bool(line, "open", &open) && (open != 0) != cyc_ui_active()) cyc_ui_toggle_menu();
  if (event >= 0) cyc_ui_menu_input(static_cast<CycMenuInput>(event), false);
  qa_reply_ok(id, cyc_ui_active() ? "\"open\":true" : "\"open\":false");
}

void hle(int32_t id, char* line) {
  char axis[32], value[16];
  if (!qa_get_string(line, "axis", axis, sizeof axis) || !qa_get_string(line, "value", value, sizeof value)) {
    qa_reply_error(id, "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)");
    return;
  }
  int32_t which = std::strcmp(axis, "auto-swap") == 0 ? 0 : std::strcmp(axis, "fast-load") == 0 ? 1 : -1;
  if (which < 0) {
    qa_reply_error(id, "hle: unknown axis");
    return;
  }
  const int8_t v = std::strcmp(value, "on") == 0 ? 1 : std::strcmp(value, "off") == 0 ? 0 : -1;
  if (CycSettings* s = cyc_win_settings()) {
    (which == 0 ? s->fds_auto_swap : s->fds_fast_load) = v;
    cyc_fds_hle_set_setting(which, v);
    cyc_win_settings_changed(nullptr, 0);
  } else {
    cyc_fds_hle_set_setting(which, v);
  }
  // A cartridge has no disk helper: its text is empty, as in the state reply.
  qa_reply_ok(id, ("\"hle\":" + json_escaped(cyc_fds_is_active() ? cyc_fds_hle_status_text() : "")).c_str());
}

void screenshot(int32_t id, char* line) {
  char layer[16] = "picture";
  qa_get_string(line, "layer", layer, sizeof layer);
  const bool ui = std::strcmp(layer, "ui") == 0;
  if (!ui && std::strcmp(layer, "picture") != 0) {
    qa_reply_error(id, "screenshot: layer is picture (the game alone) or ui (what the window presents)");
    return;
  }
  char name[CYC_QA_NAME_BYTES];
  if (!request_name(id, line, "screenshot", name, sizeof name)) return;
  if (!checked_now(id, "screenshot", name)) return;
  // Encoded and written off the main thread, and answered in turn: the ui
  // layer once a present has drawn the frame, the picture as it is now.
  if (ui) {
    cyc_win_queue_ui_shot(id, qa_defer_reply(), name);
    return;
  }
  int32_t w = 0, h = 0;
  const uint32_t* pixels = cyc_win_picture(&w, &h);
  const uint32_t serial = qa_defer_reply();
  if (!cyc_win_queue_picture_shot(id, serial, name, pixels, w, h))
    qa_reply_deferred_error(serial, id, qa_write_failure("screenshot", name, "out of memory").c_str());
}

void read_ram(int32_t id, char* line) {
  int64_t addr = 0, len = 1;
  if (!int_in(line, "addr", 0, 0xFFFF, &addr) || !int_in(line, "len", 1, 4096, &len) || addr + len > 0x10000) {
    qa_reply_error(id, "read_ram: addr 0..65535, len 1..4096, addr + len at most 65536");
    return;
  }
  std::string payload = "\"hex\":\"";
  payload.reserve(static_cast<size_t>(2 * len + 32));
  static const char kHex[] = "0123456789ABCDEF";
  for (int64_t a = addr; a < addr + len; a++) {
    uint8_t b = 0;
    cyc_machine_peek(static_cast<uint16_t>(a), &b);
    payload += kHex[b >> 4];
    payload += kHex[b & 15];
  }
  payload += "\"";
  qa_reply_ok(id, payload.c_str());
}

void cheat_status(int32_t id) {
  char holds[1024];
  cyc_cheat_format_holds(holds, sizeof holds);
  std::string payload = "\"holds\":" + std::to_string(cyc_cheat_hold_count()) + ",\"active\":" + json_escaped(holds);
  qa_reply_ok(id, payload.c_str());
}

// Writing the byte's own value back tells whether anything is there to
// write: on most cartridges $8000 up is ROM, and $6000 up may have no RAM.
bool ram_behind(uint16_t address) {
  uint8_t current = 0;
  return cyc_mod_peek_into(address, &current) && cyc_mod_write_ram(address, current);
}

// Answers the error for the first address of first..last with no RAM behind
// it and returns false; true when every one is RAM.
bool all_ram(int32_t id, const char* command, uint16_t first, uint16_t last) {
  for (uint32_t a = first; a <= last; a++) {
    if (ram_behind(static_cast<uint16_t>(a))) continue;
    char message[96];
    std::snprintf(message, sizeof message, "%s: $%04X is not RAM on this cartridge; nothing written", command,
                  static_cast<unsigned>(a));
    qa_reply_error(id, message);
    return false;
  }
  return true;
}

void write_ram(int32_t id, char* line) {
  int64_t addr = -1, val = -1;
  if (!int_in(line, "addr", INT64_MIN, INT64_MAX, &addr) || !int_in(line, "val", INT64_MIN, INT64_MAX, &val))
    addr = val = -1;
  const bool in_range = (addr >= 0 && addr <= 0x1FFF) || (addr >= 0x6000 && addr <= 0xDFFF);
  if (!in_range || val < 0 || val > 255) {
    qa_reply_error(id, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255");
    return;
  }
  const uint16_t a = static_cast<uint16_t>(addr);
  if (!all_ram(id, "write_ram", a, a)) return;
  CycCheat poke{};
  poke.kind = CYC_CHEAT_POKE;
  poke.first = poke.last = a;
  poke.value = static_cast<uint8_t>(val);
  cyc_cheat_apply(poke);
  cheat_status(id);
}

void cheat(int32_t id, char* line) {
  char text[128];
  const Text given = whole_text(id, line, "cheat", "text", text, sizeof text);
  if (given == Text::too_long) return;
  if (given == Text::read) {
    CycCheat c{};
    char message[96] = "";
    if (!cyc_cheat_parse(text, &c, message, sizeof message)) {
      qa_reply_error(id, message);
      return;
    }
    // A poke or hold on bytes with no RAM behind them would answer ok and
    // never write anything.
    const bool writes = c.kind == CYC_CHEAT_POKE || c.kind == CYC_CHEAT_HOLD || c.kind == CYC_CHEAT_HOLD_MAX ||
                        c.kind == CYC_CHEAT_HOLD_MIN;
    if (writes && !all_ram(id, "cheat", c.first, c.last)) return;
    // A hold the table cannot take would otherwise answer ok with nothing held.
    if (!cyc_cheat_apply(c, message, sizeof message)) {
      qa_reply_error(id, message);
      return;
    }
  }
  cheat_status(id);
}

void ring_dump(int32_t id, char* line) {
  int64_t first = 0, last = -1;
  if (!int_in(line, "first", INT64_MIN, INT64_MAX, &first) || !int_in(line, "last", INT64_MIN, INT64_MAX, &last)) {
    qa_reply_error(id, "ring_dump: path [first, last]");
    return;
  }
  // The ring's frame numbers are 32-bit; a negative last means "to the end".
  // Anything else outside them means nothing: read as 0 or as the last frame
  // it would dump frames the client did not ask for.
  if (first < 0 || first > UINT32_MAX) {
    qa_reply_error(id, "ring_dump: first is 0..4294967295");
    return;
  }
  if (last > UINT32_MAX) {
    qa_reply_error(id, "ring_dump: last is 0..4294967295 (negative: to the end)");
    return;
  }
  // A range that ends before it starts asks for nothing: said, as --ring-frames says it.
  if (last >= 0 && last < first) {
    char why[160];
    std::snprintf(why, sizeof why,
                  "ring_dump: last %lld is before first %lld (last is %lld..4294967295, negative: to the end)",
                  static_cast<long long>(last), static_cast<long long>(first), static_cast<long long>(first));
    qa_reply_error(id, why);
    return;
  }
  char name[CYC_QA_NAME_BYTES];
  if (!request_name(id, line, "ring_dump", name, sizeof name)) return;
  if (last < 0) last = -1;
  if (!checked_now(id, "ring_dump", name)) return;
  // Copied now, between two frames; formatted and written off the main
  // thread, and answered in turn, as screenshots are.
  CycRingCopy ring;
  if (!cyc_ring_copy(&ring, static_cast<uint32_t>(first), last < 0 ? UINT32_MAX : static_cast<uint32_t>(last))) {
    qa_reply_error(id, qa_write_failure("ring_dump", name, "out of memory").c_str());
    return;
  }
  cyc_win_queue_ring_dump(id, qa_defer_reply(), name, &ring);
}

void save_state(int32_t id, char* line) {
  char name[CYC_QA_NAME_BYTES];
  CycQaFile file;
  if (!request_file(id, line, "save_state", name, sizeof name, &file)) return;
  qa_output_close(&file);
  char message[CYC_QA_REFUSAL_BYTES] = "";
  uint8_t* data = nullptr;
  size_t length = 0;
  if (!state_write(&data, &length, message, sizeof message)) {
    qa_reply_error(id, message);
    return;
  }
  const bool saved = qa_output_write("save_state", name, data, length, message, sizeof message);
  std::free(data);
  if (!saved) {
    qa_reply_error(id, message);
    return;
  }
  ping(id, line);
}

void load_state(int32_t id, char* line) {
  char name[CYC_QA_NAME_BYTES];
  CycQaFile file;
  if (!request_file(id, line, "load_state", name, sizeof name, &file)) return;
  char message[256] = "";
  const bool loaded = cyc_state_load_file_at(file.folder, file.leaf, message, sizeof message);
  qa_output_close(&file);
  if (!loaded) {
    qa_reply_error(id, (std::string("load_state: ") + name + ": " + message).c_str());
    return;
  }
  cyc_win.frame = cyc_ring_frame();
  cyc_game_state_loaded();
  clear_rewind_history();
  cyc_win_clear_audio_queue();
  // A disk program's state carries its disk: the reply says so, as a slot's load does.
  std::string payload = "\"frame\":" + std::to_string(cyc_win.frame);
  if (const char* disk_words = cyc_disk_save_load_words()) payload += ",\"disk\":" + json_escaped(disk_words);
  qa_reply_ok(id, payload.c_str());
}

void video(int32_t id, char* line) {
  char text[16];
  if (qa_get_string(line, "mode", text, sizeof text)) {
    for (char* c = text; *c; ++c) {
      if (*c == 'X' || *c == 'x' || *c == '-' || *c == '_') *c = ':';
      else if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
    int32_t mode = -1;
    if (!std::strcmp(text, "stock") || !std::strcmp(text, "4:3") || !std::strcmp(text, "off") || !std::strcmp(text, "0"))
      mode = 0;
    else if (!std::strcmp(text, "16:9")) mode = 1;
    else if (!std::strcmp(text, "21:9")) mode = 2;
    else if (!std::strcmp(text, "32:9")) mode = 3;
    else if (!std::strcmp(text, "fit") || !std::strcmp(text, "adaptive") || !std::strcmp(text, "auto")) mode = 4;
    if (mode < 0) {
      qa_reply_error(id, "video: mode is stock, 16:9, 21:9, 32:9 or fit");
      return;
    }
    // Another width is a window change: it waits for the last one to settle
    // and is charged its landing, as a window_size is.
    if (mode != cyc_present_get_mode()) {
      if (cyc_win.window && !cyc_win_client_change_may_start()) {
        qa_request_waits();
        return;
      }
      const int64_t start = cyc_win_counter_ns();
      present_set_mode(static_cast<uint32_t>(mode));
      if (cyc_win.window) cyc_win_client_change_made(cyc_win_counter_ns() - start);
    }
  }
  // The mode's width, which the picture takes at the next present.
  const int32_t width = cyc_present_next_width();
  int dw = 0, dh = 0;
  if (cyc_win.renderer) SDL_GetRendererOutputSize(cyc_win.renderer, &dw, &dh);
  char payload[192];
  std::snprintf(payload, sizeof payload,
                "\"mode\":\"%s\",\"width\":%d,\"native_x0\":%d,\"drawable\":[%d,%d],\"compositor\":%s",
                cyc_present_mode_name(cyc_present_get_mode()), width, cyc_present_native_offset(width), dw, dh,
                bool_text(cyc_present_has_composer()));
  qa_reply_ok(id, payload);
}

// Whether a display can show a w x h window; the largest display's size (by
// area) for the refusal. True when no display can be asked (no video yet).
bool fits_a_display(int64_t w, int64_t h, int* largest_w, int* largest_h) {
  const int displays = SDL_GetNumVideoDisplays();
  if (displays < 1) return true;
  bool fits = false;
  int64_t largest = -1;
  for (int i = 0; i < displays; i++) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    fits = fits || (w <= bounds.w && h <= bounds.h);
    if (int64_t{bounds.w} * bounds.h > largest) {
      largest = int64_t{bounds.w} * bounds.h;
      *largest_w = bounds.w;
      *largest_h = bounds.h;
    }
  }
  return fits || largest < 0;
}

void window_size(int32_t id, char* line) {
  int64_t w = 0, h = 0;
  if (!qa_get_int(line, "w", &w) || !qa_get_int(line, "h", &h) || w < 64 || w > 8192 || h < 60 || h > 8192) {
    qa_reply_error(id, "window_size: w, h");
    return;
  }
  // A window no display can show costs its pixels every frame (and in a ui
  // screenshot) and shows nothing more.
  int largest_w = 0, largest_h = 0;
  if (!fits_a_display(w, h, &largest_w, &largest_h)) {
    char message[96];
    std::snprintf(message, sizeof message, "window_size: larger than any display (the largest is %dx%d)", largest_w,
                  largest_h);
    qa_reply_error(id, message);
    return;
  }
  if (cyc_win.window) {
    // The size it has (windowed) is no change; any other waits for the last
    // change to settle, and is charged its landing (window_changes.h).
    int now_w = 0, now_h = 0;
    SDL_GetWindowSize(cyc_win.window, &now_w, &now_h);
    const bool fullscreen = (SDL_GetWindowFlags(cyc_win.window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullscreen || now_w != w || now_h != h) {
      if (!cyc_win_client_change_may_start()) {
        qa_request_waits();
        return;
      }
      const int64_t start = cyc_win_counter_ns();
      SDL_SetWindowSize(cyc_win.window, static_cast<int>(w), static_cast<int>(h));
      cyc_win_client_change_made(cyc_win_counter_ns() - start);
    }
  }
  qa_reply_ok(id, nullptr);
}

void mod_stats(int32_t id, char* line) {
  CycHookStats hooks{};
  cyc_hook_get_stats(-1, &hooks);
  CycModCallStats calls{};
  cyc_mod_get_call_stats(&calls);
  CycPresentStats present{};
  cyc_present_get_stats(&present);
  char payload[512];
  std::snprintf(payload, sizeof payload,
                "\"hook_sites\":%u,\"armed\":%s,\"fired\":%llu,\"handled\":%llu,\"mismatched\":%llu,\"scopes\":%llu,"
                "\"calls\":%llu,\"call_cycles\":%llu,\"call_failures\":%llu,\"composed\":%llu,\"pillarboxed\":%llu,"
                "\"native\":%llu",
                cyc_program_descriptor.hook_site_count, bool_text(cyc_hooks_armed),
                static_cast<unsigned long long>(hooks.fired), static_cast<unsigned long long>(hooks.handled),
                static_cast<unsigned long long>(hooks.mismatched), static_cast<unsigned long long>(calls.scopes),
                static_cast<unsigned long long>(calls.calls), static_cast<unsigned long long>(calls.cycles),
                static_cast<unsigned long long>(calls.failures), static_cast<unsigned long long>(present.composed),
                static_cast<unsigned long long>(present.pillarboxed), static_cast<unsigned long long>(present.native));
  qa_reply_ok(id, payload);
}

void mod_feature(int32_t id, char* line) { qa_reply_error(id, "mod_feature: this program has no mod catalog"); }

}  // namespace

void cyc_win_register_commands() {
  // Screenshots and ring dumps are answered once the output writer is done.
  qa_on_give_up(cyc_win_give_up_reply);
  qa_register_command("ping", "liveness; the frame counter", ping);
  qa_register_command("zapper", "aim x/y, trigger, mouse true; optional window_x/window_y", zapper,
                      "x:integer y:integer window_x:integer window_y:integer trigger:boolean mouse:boolean");
  qa_register_command("state", "frame, menu, drive, toast, HLE, disk save, bindings, build", state);
  qa_register_command("key", "hold an SDL key through the bindings: name, frames", key, "name:string frames:integer");
  qa_register_command("pad", "hold virtual game controller buttons: buttons (a+start), frames", pad,
                      "buttons:string frames:integer");
  qa_register_command("action", "hold an action: name (a..right, disk, menu, ...), player, frames", action,
                      "name:string player:integer frames:integer");
  qa_register_command("disk", "the drive: do press|choose|eject|insert, side", disk, "do:string side:side");
  qa_register_command("menu", "the runtime menu: open true|false, nav up|down|left|right|accept|back|toggle", menu,
                      "nav:string open:boolean");
  qa_register_command("hle", "an HLE axis as the menu sets it: axis, value on|off|default", hle,
                      "axis:string value:string");
  qa_register_command("screenshot", "layer picture (the game) | ui (what the window presents), path", screenshot,
                      "layer:string path:string");
  qa_register_command("read_ram", "CPU address space bytes: addr, len", read_ram, "addr:integer len:integer");
  qa_register_command("write_ram", "QA poke one RAM byte: addr, val", write_ram, "addr:integer val:integer");
  qa_register_command("cheat",
                      "QA cheat: text \"POKE|HOLD|HOLD_MAX|HOLD_MIN addr[-last] byte [IF addr op byte]\" or "
                      "\"UNHOLD addr|ALL\"; no text lists holds",
                      cheat, "text:string");
  qa_register_command("ring_dump", "the always-on event ring to a file: path, first, last", ring_dump,
                      "path:string first:integer last:integer");
  qa_register_command("save_state", "write a save state (cyc_state): path", save_state, "path:string");
  qa_register_command("load_state", "load a save state: path", load_state, "path:string");
  qa_register_command("video", "the presented width: mode stock|16:9|21:9|32:9|fit (optional)", video, "mode:string");
  qa_register_command("window_size", "resize the window (Fit follows its drawable): w, h", window_size,
                      "w:integer h:integer");
  qa_register_command("mod_stats", "hook sites, isolated calls, compositor counts", mod_stats);
  qa_register_command("mod_feature", "a Mods feature on/off as the menu does: package, feature, enabled",
                      mod_feature);
  qa_register_command("quit", "close the window (the disk save is written first)", quit);
}
