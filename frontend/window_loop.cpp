// One pass of the window loop, in the order the command server, the input
// mapping, the replay recorder and the game module rely on.
#include "frontend/window_loop.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/file_access.h"
#include "runtime/files/run_files.h"
#include "runtime/media_output.h"
#include "runtime/run_stop.h"
#include "runtime/media_script.h"
#include "frontend/audio_queue.h"
#include "frontend/chat_overlay.h"
#include "frontend/command_server.h"
#include "frontend/config_ini.h"
#include "frontend/game_hooks.h"
#include "frontend/present_compositor.h"
#include "frontend/rewind.h"
#include "frontend/settings.h"
#include "frontend/state_slots.h"
#include "frontend/ui_layer.h"
#include "frontend/window.h"
#include "frontend/window_changes.h"
#include "frontend/window_present.h"
#include "launcher/toolkit/display_loss.h"
#include "runtime/disk_control.h"
#include "runtime/disk_save.h"
#include "runtime/driver.h"
#include "runtime/driver_link.h"
#include "core/exec.h"
#include "core/machine.h"
#include "core/zapper.h"
#include "runtime/state/cheats.h"
#include "runtime/png_writer.h"
#include "runtime/replay.h"
#include "cart/fds.h"
#include "runtime/files/utf8_cut.h"

namespace {

bool is_enter(SDL_Scancode s) { return s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER; }

bool file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Waits until the counter reaches `until`: whole milliseconds minus one asleep,
// the rest spinning.
void wait_until(uint64_t until, uint64_t frequency) {
  const uint64_t now = cyc_win_counter();
  if (now >= until) return;
  const uint64_t remaining_ms = (until - now) * 1000 / frequency;
  if (remaining_ms > 1) SDL_Delay(static_cast<Uint32>(remaining_ms - 1));
  while (cyc_win_counter() < until) {
  }
}

void count_down_holds() {
  for (int sc = 0; sc < 512; ++sc) {
    if (cyc_win.key_hold[sc] == 0) continue;
    if (--cyc_win.key_hold[sc] != 0) continue;
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.windowID = cyc_win.window ? SDL_GetWindowID(cyc_win.window) : 0;
    e.key.state = SDL_RELEASED;
    e.key.repeat = 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
    e.key.keysym.mod = KMOD_NONE;
    e.key.padding2 = CycWindowState::kClientKeyMark;
    if (SDL_PushEvent(&e) == 1) ++cyc_win.client_key_events[sc];
  }
  for (int b = 0; b < CYC_WIN_PAD_HOLDS; ++b) {
    if (cyc_win.pad_hold[b] == 0) continue;
    if (--cyc_win.pad_hold[b] == 0 && cyc_win.virtual_pad) SDL_JoystickSetVirtualButton(cyc_win.virtual_pad, b, 0);
  }
  for (int a = 0; a < CYC_WIN_ACTION_HOLDS; ++a)
    if (cyc_win.action_hold[a] > 0) --cyc_win.action_hold[a];
}

void apply_pad_steps() {
  if (!cyc_win.virtual_pad) return;
  int applied = 0;
  const int count = static_cast<int>(cyc_win.pad_steps.size());
  while (cyc_win.next_pad_step < count && cyc_win.pad_steps[cyc_win.next_pad_step].frame <= cyc_win.frame) {
    const CycPadStep& s = cyc_win.pad_steps[cyc_win.next_pad_step++];
    for (int b = 0; b < 21; ++b) SDL_JoystickSetVirtualButton(cyc_win.virtual_pad, b, (s.buttons >> b) & 1);
    for (int a = 0; a < 6; ++a) SDL_JoystickSetVirtualAxis(cyc_win.virtual_pad, a, s.axes[a]);
    ++applied;
  }
  if (applied) {
    // SDL sees the new virtual state on its next joystick update.
    SDL_JoystickUpdate();
    std::printf("[cyc input] f=%ld virtual controller step %d\n", static_cast<long>(cyc_win.frame),
                cyc_win.next_pad_step);
    std::fflush(stdout);
  }
}

// The player whose assigned controller sent an axis event, -1 when neither.
int32_t axis_event_player(CycWinLoop* loop, SDL_JoystickID which) {
  CycInputSnapshot snapshot;
  CycMappedInput mapped;
  cyc_win_snapshot_input(loop, &snapshot);
  map_input(&cyc_win_settings()->bindings, &snapshot, &mapped);
  for (int p = 0; p < 2; ++p) {
    const int c = mapped.controller[p];
    if (c < 0 || c >= cyc_win.controller_count) continue;
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(cyc_win.controllers[c])) == which) return p;
  }
  return -1;
}

int32_t menu_code_for_key(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_KP_ENTER: return CYC_MENU_INPUT_ACCEPT;
    case SDL_SCANCODE_ESCAPE:
      return cyc_win_settings()->bindings.shortcuts[CYC_SHORTCUT_MENU].key == SDL_SCANCODE_ESCAPE ? 0 : CYC_MENU_INPUT_BACK;
    case SDL_SCANCODE_BACKSPACE: return CYC_MENU_INPUT_BACK;
    case SDL_SCANCODE_UP: return CYC_MENU_INPUT_UP;
    case SDL_SCANCODE_DOWN: return CYC_MENU_INPUT_DOWN;
    case SDL_SCANCODE_LEFT: return CYC_MENU_INPUT_LEFT;
    case SDL_SCANCODE_RIGHT: return CYC_MENU_INPUT_RIGHT;
    default: return 0;
  }
}

int32_t menu_code_for_button(int button) {
  if (cyc_win_settings()->bindings.shortcuts[CYC_SHORTCUT_MENU].pad == button + 1) return 0;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return CYC_MENU_INPUT_ACCEPT;
    case SDL_CONTROLLER_BUTTON_B: return CYC_MENU_INPUT_BACK;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return CYC_MENU_INPUT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return CYC_MENU_INPUT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return CYC_MENU_INPUT_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return CYC_MENU_INPUT_RIGHT;
    default: return 0;
  }
}

// The shortcut a key or controller button event is bound to, -1 for none.
int32_t shortcut_of_event(const SDL_Event& e) {
  const CycBindings& b = cyc_win_settings()->bindings;
  for (int s = 0; s < CYC_SHORTCUT_COUNT; ++s) {
    if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && b.shortcuts[s].key != 0 &&
        b.shortcuts[s].key == static_cast<int32_t>(e.key.keysym.scancode))
      return s;
    if ((e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) &&
        b.shortcuts[s].pad == e.cbutton.button + 1)
      return s;
  }
  return -1;
}

// Whether an event read now is the command server's: its keys carry a mark
// and are counted, its controller is the virtual one (unless a --virtual-pad
// script plays it and the server holds none of its buttons).
bool take_client_event(const SDL_Event& e) {
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
    const int sc = e.key.keysym.scancode;
    if (e.key.padding2 != CycWindowState::kClientKeyMark || sc < 0 || sc >= 512 || cyc_win.client_key_events[sc] == 0)
      return false;
    --cyc_win.client_key_events[sc];
    return true;
  }
  if (e.type != SDL_CONTROLLERBUTTONDOWN && e.type != SDL_CONTROLLERBUTTONUP) return false;
  if (!cyc_win.virtual_pad || e.cbutton.which != SDL_JoystickInstanceID(cyc_win.virtual_pad)) return false;
  return cyc_win.pad_steps.empty() || (e.cbutton.button < CYC_WIN_PAD_HOLDS && cyc_win.pad_hold[e.cbutton.button] > 0);
}

// The display's loss met while SDL reads the events ends the loop (see
// display_loss.h).
bool poll_event(SDL_Event* e) {
  vog_display_reading(true);
  const bool got = SDL_PollEvent(e) != 0;
  vog_display_reading(false);
  return got;
}

void handle_events(CycWinLoop* loop, bool ui_active_at_start, bool paused_for_focus) {
  CycGameHooks* hooks = cyc_game_active_hooks();
  SDL_Event e;
  while (poll_event(&e)) {
    // A shortcut's edges are the events, not only the states of two passes:
    // released here, its next press is a new one even within this pass (a
    // loaded host reads a release and the next press together).
    const bool by_client = take_client_event(e);
    const int32_t shortcut = shortcut_of_event(e);
    if (shortcut >= 0 && (e.type == SDL_KEYUP || e.type == SDL_CONTROLLERBUTTONUP))
      (by_client ? loop->last_client_shortcut : loop->last_player_shortcut)[shortcut] = 0;
    const bool menu_press = shortcut == CYC_SHORTCUT_MENU && cyc_win.menu_present &&
                            ((e.type == SDL_KEYDOWN && !e.key.repeat) || e.type == SDL_CONTROLLERBUTTONDOWN);
    // a. An Enter that belongs to Alt+Enter reaches nobody.
    if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && is_enter(e.key.keysym.scancode) &&
        ((e.key.keysym.mod & KMOD_ALT) || cyc_win.key_hold[SDL_SCANCODE_LALT] > 0 ||
         cyc_win.key_hold[SDL_SCANCODE_RALT] > 0 || cyc_win.alt_enter_latch))
      continue;
    // The keyboard state is read once per pass: keep a short tap for it (a
    // client's too: its hold may have ended by the pass that reads it).
    if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode < 512)
      (by_client ? loop->client_key_latch : loop->key_latch)[e.key.keysym.scancode] = 1;
    // What a client's input changes in the menu is that client's doing.
    cyc_win_changes_input_from(by_client ? qa_client_serial() : 0);
    // b. The in-game UI sees every event first.
    cyc_ui_event(&e);
    // c. The game module (finding an axis event's player only when it listens).
    if (hooks && hooks->sdl_event) {
      if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
        cyc_game_event(&e, -1);
      } else if (!ui_active_at_start && !paused_for_focus) {
        cyc_game_event(&e, e.type == SDL_CONTROLLERAXISMOTION ? axis_event_player(loop, e.caxis.which) : -1);
      }
    }
    // d. The window.
    switch (e.type) {
      case SDL_QUIT: cyc_win.running = false; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          cyc_win_changes_size_event();
          cyc_win_update_integer_scale();
          int w = 0, h = 0;
          if (cyc_win.renderer && SDL_GetRendererOutputSize(cyc_win.renderer, &w, &h) == 0)
            cyc_present_set_drawable(w, h);
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED: cyc_win_open_controllers(); break;
      default: break;
    }
    // e. Menu navigation.
    if (ui_active_at_start && e.type == SDL_KEYDOWN) {
      const int32_t code = menu_code_for_key(e.key.keysym.scancode);
      if (code) cyc_ui_menu_input(static_cast<CycMenuInput>(code), e.key.repeat != 0);
    } else if (ui_active_at_start && e.type == SDL_CONTROLLERBUTTONDOWN) {
      const int32_t code = menu_code_for_button(e.cbutton.button);
      if (code) cyc_ui_menu_input(static_cast<CycMenuInput>(code), false);
    }
    cyc_win_changes_input_from(0);
    // The menu opens or closes at the end of this pass: the events after its
    // key wait for the next pass, which hands them to the menu, or to the
    // game, as it then stands.
    if (menu_press) break;
  }
}

// The command server's action holds press what they name.
void apply_action_holds(CycMappedInput* mapped) {
  for (int p = 0; p < 2; ++p)
    for (int b = 0; b < 8; ++b)
      if (cyc_win.action_hold[p * 8 + b]) mapped->pad[p] |= static_cast<uint8_t>(0x80 >> b);
  for (int p = 0; p < 2; ++p) {
    if (cyc_win.action_hold[16 + p * 2]) mapped->game_buttons[p] |= 1;
    if (cyc_win.action_hold[16 + p * 2 + 1]) mapped->game_buttons[p] |= 2;
  }
  for (int s = 0; s < 7; ++s)
    if (cyc_win.action_hold[20 + s]) mapped->shortcut[s] = 1;
}

// The screenshot shortcut: the picture is copied now and written by the
// output writer (the player's own press beside where the program started, a
// client's in qa_output).
void take_screenshot(bool by_client) {
  int32_t w = 0, h = 0;
  const uint32_t* pixels = cyc_win_picture(&w, &h);
  if (cyc_win_queue_shortcut_shot(pixels, w, h, by_client)) return;
  const char* why = "cannot write a screenshot (the picture could not be copied)";
  std::fprintf(stderr, "%s\n", why);
  cyc_win_show_toast("NO SCREENSHOT", why);
}

// What the player's own keys and controllers map to in this pass, and what
// the command server's input does (its keys, its virtual controller's
// buttons, its actions): each has its own edges, so a client's hold never
// swallows the player's press, and a press only the server made is a
// client's.
void map_sources(const CycWinLoop& loop, const CycInputSnapshot& snapshot, CycMappedInput* player,
                 CycMappedInput* client) {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  uint8_t own_keys[512], client_keys[512];
  for (int sc = 0; sc < 512; ++sc) {
    const bool physical = state && sc < count && state[sc];
    own_keys[sc] = snapshot.keys[sc] && (physical || loop.key_latch[sc]) ? 1 : 0;
    client_keys[sc] = snapshot.keys[sc] && (cyc_win.key_hold[sc] > 0 || loop.client_key_latch[sc]) ? 1 : 0;
  }
  CycInputSnapshot own = snapshot, server = snapshot;
  own.keys = own_keys;
  server.keys = client_keys;
  const SDL_JoystickID virtual_id = cyc_win.virtual_pad ? SDL_JoystickInstanceID(cyc_win.virtual_pad) : -1;
  for (int c = 0; c < own.controller_count && c < CYC_MAPPED_CONTROLLERS; ++c) {
    uint32_t held = 0;
    if (virtual_id >= 0 && cyc_win.controllers[c] &&
        SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(cyc_win.controllers[c])) == virtual_id)
      for (int b = 0; b < CYC_WIN_PAD_HOLDS; ++b)
        if (cyc_win.pad_hold[b] > 0) held |= 1u << b;
    own.buttons[c] &= ~held;
    server.buttons[c] &= held;
    for (int a = 0; a < 6; ++a) server.axes[c][a] = 0;
  }
  map_input(&cyc_win_settings()->bindings, &own, player);
  map_input(&cyc_win_settings()->bindings, &server, client);
  apply_action_holds(client);
}

void handle_shortcuts(CycWinLoop* loop, const CycMappedInput& player, const CycMappedInput& client,
                      bool ui_active_at_start, uint64_t now, bool* paused) {
  auto by_player = [&](int s) { return player.shortcut[s] && !loop->last_player_shortcut[s]; };
  auto by_client = [&](int s) { return client.shortcut[s] && !loop->last_client_shortcut[s]; };
  auto pressed = [&](int s) { return by_player(s) || by_client(s); };
  if (pressed(CYC_SHORTCUT_MENU) && cyc_win.menu_present && (!ui_active_at_start || cyc_ui_active())) {
    cyc_ui_toggle_menu();
    std::printf("[cyc ui] f=%ld menu %s\n", static_cast<long>(cyc_win.frame), cyc_ui_active() ? "open" : "closed");
    std::fflush(stdout);
  }
  // The disk shortcut shows the drive, then steps through the sides. Under a
  // panel (the menu, the F7 browser) it does nothing, as the game's keys: its
  // box would not be seen, and a press the player cannot see never changes
  // the disk.
  if (pressed(CYC_SHORTCUT_DISK) && cyc_win.disk && !ui_active_at_start && !cyc_ui_active())
    cyc_disk_action_press(now, cyc_win.frame);
  // The player's press switches now; a client's waits for the window's last
  // change to settle.
  if (pressed(CYC_SHORTCUT_FULLSCREEN)) cyc_win_fullscreen_pressed(!by_player(CYC_SHORTCUT_FULLSCREEN));
  cyc_win_changes_step();
  cyc_win_check_fullscreen();
  const bool state_menu = pressed(CYC_SHORTCUT_STATE_MENU), rewind = pressed(CYC_SHORTCUT_REWIND);
  if ((state_menu || rewind) && cyc_win.menu_present) {
    int32_t w = 0, h = 0;
    const uint32_t* pixels = cyc_win_picture(&w, &h);
    make_thumbnail(pixels, w, h);
    cyc_ui_open_states(rewind ? 1 : 0);
  }
  if (pressed(CYC_SHORTCUT_SCREENSHOT)) take_screenshot(!by_player(CYC_SHORTCUT_SCREENSHOT));
  if (!cyc_win.menu_present) {
    if (loop->ui_was_active) {
      cyc_win.trigger_blocked = true;
      loop->input_suppressed = true;
    }
    loop->ui_was_active = false;
    return;
  }
  if (cyc_ui_active()) {
    loop->ui_was_active = true;
    cyc_win_clear_audio_queue();
    *paused = true;
  } else {
    if (loop->ui_was_active) {
      cyc_win.trigger_blocked = true;
      loop->input_suppressed = true;
    }
    loop->ui_was_active = false;
  }
}

// The status line: the drive while the disk shortcut's status is up, else the
// toast, else the pause mark while the window waits for its focus; the
// menu's message box and the "state" reply show it.
void update_status_line(uint64_t now, bool paused_for_focus) {
  cyc_win_next_toast(now);
  const char* title = nullptr;
  const char* text = nullptr;
  CycDiskStatus disk;
  if (cyc_win.disk && cyc_disk_status_now(now, &disk)) {
    char label[64];
    format_binding_label(cyc_win_settings()->bindings.shortcuts[CYC_SHORTCUT_DISK], label, sizeof label);
    cyc_disk_status_osd_text(disk, label, cyc_win.disk_osd_title, sizeof cyc_win.disk_osd_title,
                             cyc_win.disk_osd_text, sizeof cyc_win.disk_osd_text);
    title = cyc_win.disk_osd_title;
    text = cyc_win.disk_osd_text;
  } else if (now < cyc_win.toast_until) {
    title = cyc_win.toast_title;
    text = cyc_win.toast_text;
  } else if (paused_for_focus) {
    title = "PAUSED";
    text = "";
  }
  cyc_win.osd_visible = title != nullptr;
  if (title) {
    cyc_utf8_copy(cyc_win.osd_title, sizeof cyc_win.osd_title, title);
    // A word up while the window waits for its focus (a start notice) does
    // not hide that the game is held: its text says so first.
    const bool held = paused_for_focus && std::strcmp(title, "PAUSED") != 0;
    if (held) cyc_utf8_format(cyc_win.osd_text, sizeof cyc_win.osd_text, "PAUSED%s%s", text[0] ? "\n" : "", text);
    else cyc_utf8_copy(cyc_win.osd_text, sizeof cyc_win.osd_text, text);
  }
  cyc_ui_set_message(title ? cyc_win.osd_title : nullptr, title ? cyc_win.osd_text : nullptr);
}

void step_zapper() {
  if (driver_link_zapper_port() == 0 || cyc_win.qa_zapper) return;
  int mx = 0, my = 0;
  const Uint32 mouse = SDL_GetMouseState(&mx, &my);
  bool trigger = (mouse & SDL_BUTTON_LMASK) != 0;
  if (cyc_win.trigger_blocked) {
    if (!trigger) cyc_win.trigger_blocked = false;
    trigger = false;
  }
  int32_t x = -1, y = -1;
  if (cyc_win_settings()->zapper_mouse && cyc_win.window && SDL_GetMouseFocus() == cyc_win.window) {
    cyc_win_window_to_picture(mx, my, &x, &y, &cyc_win.aim_x, &cyc_win.aim_y);
  } else {
    trigger = false;
    cyc_win.aim_x = cyc_win.aim_y = -1;
  }
  cyc_zapper_set(x, y, trigger ? 1 : 0);
}

// What the replay recorder compares at every frame to decide whether a new
// segment begins: the presentation geometry, the settings generation, the
// game's view mode, the frame's expansion-port words and the disk helpers.
void tell_recorder(CycGameHooks* hooks) {
  int32_t dw = 0, dh = 0;
  cyc_present_get_drawable(&dw, &dh);
  cyc_replay_set_video(cyc_present_get_mode(), cyc_present_get_width(), dw, dh);
  // A change of the disk helpers' settings moves their resolution count.
  cyc_replay_set_settings_generation(static_cast<uint32_t>(cyc_runtime_settings_generation()),
                                     cyc_fds_hle_resolutions());
  const CycFdsHleSettings hle = cyc_fds_hle_settings();
  cyc_replay_set_disk_helpers(cyc_fds_is_active(), hle.auto_swap != 0, hle.fast_load != 0);
  const bool has_view = hooks && hooks->view_mode_get;
  cyc_replay_set_view_mode(has_view, has_view ? hooks->view_mode_get(hooks->user) : 0);
  const uint32_t words[4] = {cyc_game_expansion_word(1), cyc_game_expansion_word(2), cyc_game_expansion_word(3),
                             cyc_game_expansion_word(4)};
  cyc_replay_set_expansion_words(words);
}

// One machine frame with everything that goes with it: scripted and held-back
// input, the game module's input hook, the ports, the Zapper, cheats, replay
// recording and the rewind capture.
void run_machine_frame(CycWinLoop* loop, const CycMappedInput& mapped) {
  uint8_t pads[2] = {mapped.pad[0], mapped.pad[1]};
  uint32_t words[2] = {mapped.game_buttons[0], mapped.game_buttons[1]};
  cyc_script_frame_pads(cyc_win.frame, pads, 2);
  cyc_script_expansion_words(words, 2);
  cyc_disk_action_frame(cyc_win_ticks(), cyc_win.frame);
  if (loop->input_suppressed) {
    if (!pads[0] && !pads[1] && !words[0] && !words[1]) loop->input_suppressed = false;
    pads[0] = pads[1] = 0;
    words[0] = words[1] = 0;
  }
  const uint8_t raw[4] = {pads[0], pads[1], 0, 0};
  pads[0] = cyc_chat_filter_pad(pads[0]);
  cyc_game_set_raw_pads(raw, 2);
  cyc_game_set_expansion_words(words, 2);
  const uint8_t before_game[2] = {pads[0], pads[1]};
  cyc_game_input_latched(&pads[0], &pads[1]);
  cyc_pad_set(0, pads[0]);
  cyc_pad_set(1, pads[1]);
  step_zapper();
  if (cyc_cheat_active()) cyc_cheat_run_frame(cyc_win.frame);
  CycGameHooks* hooks = cyc_game_active_hooks();
  cyc_replay_set_policy(hooks && hooks->view_mode_get ? static_cast<uint32_t>(hooks->view_mode_get(hooks->user)) : 0);
  tell_recorder(hooks);
  cyc_replay_before_frame(before_game, raw, pads);
  cyc_game_pre_frame();
  cyc_exec_run_frame();
  cyc_game_post_frame();
  cyc_replay_after_frame();
  ++cyc_win.frame;
  driver_link_set_host_frame(cyc_win.frame);
  cyc_disk_save_policy_frame(cyc_win.frame);
  if (cyc_win.menu_present && rewind_capture_due(cyc_win.frame)) {
    int32_t w = 0, h = 0;
    const uint32_t* pixels = cyc_win_picture(&w, &h);
    make_thumbnail(pixels, w, h);
    capture_rewind_snapshot(cyc_win.frame);
  }
}

// The window's own output capture, named after the frame shown and numbered
// from 0 as a headless run numbers them: "out.png" becomes out_00003.png when
// the fourth frame is shown.
void capture_present_out() {
  uint32_t* pixels = nullptr;
  int32_t w = 0, h = 0;
  if (!cyc_win_read_output(&pixels, &w, &h)) return;
  const std::string name =
      cyc_media_numbered_name(cyc_win.present_out.c_str(), cyc_win.frame > 0 ? cyc_win.frame - 1 : 0);
  char reason[160] = "";
  // The run's table remembers a failure (one it never admitted too): the
  // window then ends with 2.
  if (!cyc_png_write(name.c_str(), pixels, w, h, reason, sizeof reason)) {
    std::fprintf(stderr, "cannot write %s: %s\n", cyc_run_files_output_name(name.c_str()).c_str(), reason);
    cyc_run_files_failed(name.c_str(), EIO);
  }
  SDL_free(pixels);
}

void present_now(CycWinLoop* loop, bool capture) {
  const int64_t start = cyc_win_counter_ns();
  present_frame();
  if (capture) capture_present_out();
  SDL_RenderPresent(cyc_win.renderer);
  loop->last_present = cyc_win_counter();
  cyc_present_apply_pending();
  // A window change lands here: the first present at its new size is slow.
  cyc_win_changes_presented(cyc_win_counter_ns() - start);
}

// Extra presents between two machine frames at the game module's present rate.
void in_between_presents(CycWinLoop* loop, uint64_t old_deadline, uint64_t new_deadline, uint32_t rate,
                         CycGameHooks* hooks) {
  if (rate > loop->frequency) return;
  const uint64_t step = loop->frequency / rate;
  uint64_t t = old_deadline + step;
  while (new_deadline > t + step / 2) {
    uint64_t now = cyc_win_counter();
    if (now >= new_deadline) break;
    if (now < t) {
      wait_until(t, loop->frequency);
      now = cyc_win_counter();
    }
    const double fraction = static_cast<double>(now - old_deadline) / static_cast<double>(loop->period);
    if (fraction >= 1.0) break;
    if (!vog_display_check()) break;
    hooks->present_fraction(hooks->user, fraction);
    present_frame();
    SDL_RenderPresent(cyc_win.renderer);
    t += step;
  }
}

// What holds the game in a pass: the runtime's menu or panels open, or a
// window waiting for its focus.
bool ui_holds_game() { return cyc_win.menu_present && cyc_ui_active(); }
bool paused_for_focus_now() {
  return cyc_win.pause_unfocused && !cyc_win.hidden && cyc_win.window &&
         !(SDL_GetWindowFlags(cyc_win.window) & SDL_WINDOW_INPUT_FOCUS);
}
bool game_still_held() { return ui_holds_game() || paused_for_focus_now(); }

}  // namespace

void cyc_win_write_last_picture() {
  if (cyc_win.present_out.empty() || !cyc_win.renderer) return;
  // Drawn again: what a present showed is gone from the renderer afterwards.
  present_frame();
  uint32_t* pixels = nullptr;
  int32_t w = 0, h = 0;
  char reason[160] = "cannot read the window's picture";
  const char* path = cyc_win.present_out.c_str();
  if (!cyc_win_read_output(&pixels, &w, &h) || !cyc_png_write(path, pixels, w, h, reason, sizeof reason)) {
    std::fprintf(stderr, "cannot write %s: %s\n", cyc_run_files_output_name(path).c_str(), reason);
    cyc_run_files_failed(path, EIO);
  }
  SDL_free(pixels);
}

void cyc_win_next_shot_name(int32_t* shot_count, char* out, int size, const char* folder) {
  // An earlier screenshot is never overwritten: names that exist are skipped.
  for (;;) {
    std::snprintf(out, static_cast<size_t>(size), "cyc_shot_%04d.png", *shot_count);
    if (!file_exists(folder ? (std::string(folder) + "/" + out).c_str() : out)) return;
    ++*shot_count;
  }
}

void cyc_win_snapshot_input(CycWinLoop* loop, CycInputSnapshot* s) {
  *s = CycInputSnapshot{};
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int sc = 0; sc < 512; ++sc)
    loop->keys[sc] = ((state && sc < count && state[sc]) || cyc_win.key_hold[sc] > 0 || loop->key_latch[sc] ||
                     loop->client_key_latch[sc]) ? 1 : 0;
  uint8_t* k = loop->keys;
  const bool enter = k[SDL_SCANCODE_RETURN] || k[SDL_SCANCODE_KP_ENTER];
  if (k[SDL_SCANCODE_LALT]) {
    cyc_win.alt_enter_latch = enter;
  } else if (!enter) {
    cyc_win.alt_enter_latch = false;
  } else if (k[SDL_SCANCODE_RALT]) {
    cyc_win.alt_enter_latch = true;
  } else if (cyc_win.alt_enter_latch) {
    k[SDL_SCANCODE_RETURN] = k[SDL_SCANCODE_KP_ENTER] = 0;
  }
  s->keys = k;
  s->key_count = 512;
  s->controller_count = cyc_win.controller_count;
  for (int c = 0; c < cyc_win.controller_count && c < CYC_MAPPED_CONTROLLERS; ++c) {
    SDL_GameController* gc = cyc_win.controllers[c];
    for (int b = 0; b < 21; ++b)
      if (SDL_GameControllerGetButton(gc, static_cast<SDL_GameControllerButton>(b))) s->buttons[c] |= 1u << b;
    for (int a = 0; a < 6; ++a) s->axes[c][a] = SDL_GameControllerGetAxis(gc, static_cast<SDL_GameControllerAxis>(a));
    s->guid[c] = cyc_win.controller_guid[c];
  }
}

void cyc_win_loop_begin(CycWinLoop* loop) {
  *loop = CycWinLoop{};
  loop->frequency = SDL_GetPerformanceFrequency();
  loop->period = static_cast<uint64_t>(cyc_machine_frame_seconds() * static_cast<double>(loop->frequency));
  loop->start_ticks = cyc_win_counter();
  loop->deadline = loop->start_ticks;
  loop->start_frame = cyc_win.frame;
}

void cyc_win_loop_pass(CycWinLoop* loop) {
  CycSettings* settings = cyc_win_settings();
  CycGameHooks* hooks = cyc_game_active_hooks();
  // Rewind settings, scripted controller steps, the command server, holds.
  configure_rewind(settings->rewind_enabled, settings->rewind_depth, settings->rewind_interval);
  apply_pad_steps();
  qa_server_poll(game_still_held);
  const bool ui_active_at_start = ui_holds_game();
  const bool paused_for_focus = paused_for_focus_now();
  // Events.
  handle_events(loop, ui_active_at_start, paused_for_focus);
  // Input.
  CycInputSnapshot snapshot;
  CycMappedInput mapped;
  cyc_win_snapshot_input(loop, &snapshot);
  map_input(&settings->bindings, &snapshot, &mapped);
  CycMappedInput player, client;
  map_sources(*loop, snapshot, &player, &client);
  std::memset(loop->key_latch, 0, sizeof loop->key_latch);
  std::memset(loop->client_key_latch, 0, sizeof loop->client_key_latch);
  apply_action_holds(&mapped);
  // Shortcuts and the status line.
  bool paused = false;
  const uint64_t now_ms = cyc_win_ticks();
  handle_shortcuts(loop, player, client, ui_active_at_start, now_ms, &paused);
  cyc_win_show_settings_outcome();
  update_status_line(now_ms, paused_for_focus);
  // Pause, or one machine frame.
  bool fast_forward = false, mute = true;
  bool fast_load = false;
  if (paused_for_focus) paused = true;
  if (!paused) {
    run_machine_frame(loop, mapped);
    // A disk load span with fast load on runs unpaced and silent.
    fast_load = cyc_fds_is_active() && cyc_fds_hle_fast_load_active();
    fast_forward = fast_load || mapped.shortcut[CYC_SHORTCUT_FAST_FORWARD] != 0;
    mute = fast_forward;
  }
  cyc_win.fast_forward = fast_forward;
  qa_server_game_held(paused);
  // What a stop signal writes if this pass never ends (a display that stops answering).
  cyc_driver_keep_saves();
  cyc_driver_keep_result_lines(cyc_win_result_lines(*loop).c_str());
  // Sound.
  cyc_audio_drain(mute, settings->audio_enabled != 0, settings->volume, &loop->produced_samples,
                  &loop->queued_samples);
  // Present or not.
  uint64_t now = cyc_win_counter();
  const bool vsync_wanted = cyc_win_shown_settings().vsync != 0;  // as the window took it
  const bool paced = !fast_forward && !cyc_win.uncapped;
  bool present = true;
  // Off while fast-forward runs. A client's hold alone (not the player's,
  // not a disk load's) switches it off, and back, as a change of that client's.
  if (fast_forward) loop->vsync_by_client = !fast_load && !player.shortcut[CYC_SHORTCUT_FAST_FORWARD];
  if (cyc_win.vsync_switchable) cyc_win_vsync_wanted(paced && vsync_wanted, loop->vsync_by_client);
  if (cyc_win.vsync_on == (paced && vsync_wanted)) loop->vsync_by_client = false;
  if (paced) {
    if (cyc_win.vsync_on && !paused && now >= loop->deadline && now - loop->deadline >= loop->period &&
        now - loop->last_present < 6 * loop->period)
      present = false;  // catching up
  } else if (cyc_win.vsync_on) {
    present = false;
  }
  if (fast_load && now - loop->last_present < loop->period) present = false;
  // Without the display nothing is drawn: the pass only ends (the GL driver
  // would draw into a window it no longer knows the size of).
  if (present && !vog_display_check()) present = false;
  // Present.
  if (present) {
    const bool capture = !cyc_win.present_out.empty() && cyc_win.present_every > 0 &&
                         loop->pass_count % static_cast<uint64_t>(cyc_win.present_every) == 0;
    present_now(loop, capture);
  }
  // Passes count skipped presents too; the frame limit ends the loop. An
  // output whose reader has left ends it as a signal does (the stop request).
  ++loop->pass_count;
  if (cyc_win.exit_after >= 0 && cyc_win.frame >= cyc_win.exit_after) cyc_win.running = false;
  std::string why;
  if (cyc_run_outputs_poll(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    cyc_run_request_stop(2);
  }
  // After the pass that used them, so that a hold of N passes (1 too) is seen
  // in N passes; before the wait, whose requests are the next pass's.
  count_down_holds();
  // Pacing.
  now = cyc_win_counter();
  if (!paced) {
    loop->deadline = now;
  } else {
    uint64_t next = loop->deadline + loop->period;
    if (hooks && hooks->present_fraction && hooks->present_rate > 0 && !fast_load && !paused && now < next &&
        !vog_display_lost())
      in_between_presents(loop, loop->deadline, next, hooks->present_rate, hooks);
    now = cyc_win_counter();
    if (now < next) {
      // Up to a millisecond before the deadline, which the wait then keeps.
      const int64_t left_ns = static_cast<int64_t>((next - now) * 1000000000 / loop->frequency);
      qa_server_serve_for(left_ns - 1000000, game_still_held);
      wait_until(next, loop->frequency);
    } else {
      // A held pass that took its whole period (a slow present of the menu,
      // as SDL's software renderer draws it) still serves the client as its
      // requests come, for what a wait would have had: served only at the
      // polls, each of its menu requests would cost a pass.
      qa_server_serve_for(static_cast<int64_t>(loop->period * 1000000000 / loop->frequency) - 1000000, game_still_held);
      if (now - next > loop->frequency / 4) next = now;
    }
    loop->deadline = next;
  }
  // Edges of the next pass are against this one.
  std::memcpy(loop->last_player_shortcut, player.shortcut, sizeof loop->last_player_shortcut);
  std::memcpy(loop->last_client_shortcut, client.shortcut, sizeof loop->last_client_shortcut);
}
