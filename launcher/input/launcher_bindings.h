// The launcher's input bindings: the binding facade over the console profiles,
// the config.ini hotkeys, the gamepad cache, the input settings and the
// rebinding capture, and the controller page with its panels.
//
// Key codes are SDL scancodes, 513..517 standing for mouse buttons 1..5, 0 for
// none. Pad codes: 0 none, 1..99 button + 1, 100..999 an axis direction
// (100 + 2 x axis, + 1 when positive), 1000 and above a chord of buttons
// (1000 + the mask of their numbers).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// One connected game controller as the launcher lists it.
struct LauncherPadInfo {
    int32_t instance_id;
    char name[64];
    char guid[40];
    int32_t gyro_present;  // a gyroscope reading was taken this pass
    float gyro_value;      // its third component, radians per second
};

// ---- Gamepad cache (SDL controllers the launcher keeps open) ----
int vog_pad_enumerate(LauncherPadInfo* pads, int max, bool want_gyro);
int vog_pad_is_idle(int32_t instance_id);
uint32_t vog_pad_buttons(int32_t instance_id);
void vog_pad_close_all();
// The backend loop's connected-pad list, read by the page and the capture.
void vog_bind_set_connected_pads(const LauncherPadInfo* pads, int count);
const LauncherPadInfo* vog_bind_connected_pads(int* count);

// ---- Facade ----
void vog_bind_load_all(LauncherModel* model, const char* settings_path, const char* bindings_path);
// The remembered paths: config.ini ("config.ini" unless given) and the binding file (may be null).
const char* vog_bind_config_path();
const char* vog_bind_binding_path();
void binds_refresh_player(LauncherModel* model, int player);
void vog_bind_refresh_all(LauncherModel* model);
void vog_bind_refresh_camera(LauncherModel* model);
void vog_bind_set_key(LauncherModel* model, int player, int input, int32_t key);
void vog_bind_set_key_slot(LauncherModel* model, int player, int input, int slot, int32_t key);
void vog_bind_n64_set_input(LauncherModel* model, int player, int input, int slot, int kind, int32_t code);
void vog_bind_set_pad_input(LauncherModel* model, int player, int input, int kind, int code, int direction);
void binds_reset_player(LauncherModel* model, int player);
void vog_bind_set_camera_key(LauncherModel* model, int action, int32_t key);
void vog_bind_reset_camera(LauncherModel* model);
void vog_bind_set_zapper(bool mouse, bool crosshair);
// Label of a key code: "(unbound)", "Mouse1".."Mouse5" or SDL's scancode name.
void vog_bind_key_label(int32_t code, char* out, size_t size);

// config.ini [KeyMap] hotkeys and the disc-console shortcut keys.
void vog_bind_set_hotkey(LauncherModel* model, int index, int32_t keycode, uint16_t modifiers);
void vog_bind_set_shortcut_key(LauncherModel* model, int index, int32_t scancode);
const char* vog_bind_hotkey_key(int index);

// Gamepad pairing per frame and at exit (act only for the consoles that keep
// device records; nothing under "nes").
void vog_bind_sync_pads_psx(LauncherModel* model, const LauncherPadInfo* pads, int count);
void vog_bind_sync_pads_snes(LauncherModel* model, const LauncherPadInfo* pads, int count);
void vog_bind_save_pads_psx(LauncherModel* model, const LauncherPadInfo* pads, int count);
// The controller page's device records ("psx" and "n64" in the gamepad
// binding store; "snes" in config.ini, snes_gamepad_map.h).
void binds_default_pad_name(const char* guid, char* out, size_t size);
void vog_bind_psx_resolve_names(LauncherModel* model);
void vog_bind_psx_load_device(LauncherModel* model, int player_index);
void vog_bind_psx_save_device(LauncherModel* model, int player);
void vog_bind_psx_rename_device(LauncherModel* model, int player, const char* name);
void vog_bind_psx_forget_device(LauncherModel* model, int player);
void vog_bind_psx_save_keys(LauncherModel* model, int player);
int vog_bind_psx_device_count();
int vog_bind_psx_device_at(int n, char* guid, size_t guid_size, char* name, size_t name_size);
int vog_bind_psx_device_name_custom(const char* guid);
void vog_bind_n64_save_device(LauncherModel* model, int player);
void vog_bind_n64_rename_device(LauncherModel* model, int player, const char* name);
void vog_bind_n64_forget_device(LauncherModel* model, int player);
// The psx and n64 gamepad stores' files (input.ini beside the binding file).
const char* vog_bind_psx_pad_path();
const char* vog_bind_n64_pad_path();

// ---- Input settings ----
void vog_input_set_source(LauncherModel* model, int player, int source, int32_t pad_id, const char* name,
                          const char* guid);
void vog_input_cycle_source(LauncherModel* model, int player);
void vog_input_use_keyboard(LauncherModel* model, bool with_mouse);
void vog_input_set_controller_type(LauncherModel* model, int player, int type);
int vog_input_input_count(const LauncherModel* model, int player);
void vog_input_set_deadzone(LauncherModel* model, int player, int value);
void vog_input_adjust_deadzone(LauncherModel* model, int player, int delta);
void vog_input_set_mouse_sensitivity(LauncherModel* model, float value);
void vog_input_toggle_invert_x(LauncherModel* model);
void vog_input_toggle_invert_y(LauncherModel* model);
void vog_input_set_mouse_button(LauncherModel* model, int button, int input);
void vog_input_set_gyro_sensitivity(LauncherModel* model, float value);
const char* vog_input_device_label(const LauncherModel* model, int player);
void vog_bind_toggle_zapper_mouse(LauncherModel* model);
void vog_bind_toggle_zapper_crosshair(LauncherModel* model);
const char* vog_bind_hotkey_label(int index);
const char* vog_bind_button_label(int index);

// ---- Rebinding capture ----
bool vog_bind_capture_active(const LauncherModel* model);
void vog_bind_capture_key(LauncherModel* model, int input);
void vog_bind_capture_key_slot(LauncherModel* model, int input, int slot);
void vog_bind_capture_pad(LauncherModel* model, int input);
void vog_bind_capture_shortcut(LauncherModel* model, int shortcut, bool pad);
void vog_bind_capture_hotkey(LauncherModel* model, int hotkey);
void vog_bind_capture_hotkey_end(LauncherModel* model);
void vog_bind_capture_camera(LauncherModel* model, int action);
void vog_bind_capture_camera_end(LauncherModel* model);
void vog_bind_capture_cancel(LauncherModel* model);
void vog_bind_map_all_start(LauncherModel* model);
void vog_bind_capture_advance(LauncherModel* model);
void vog_bind_store_key(LauncherModel* model, int32_t code);
void vog_bind_store_pad(LauncherModel* model, int32_t code);
int32_t vog_bind_pad_button_code(const LauncherModel* model, int shortcut, int button);
void vog_bind_reset_shortcuts(LauncherModel* model);
void vog_bind_reset_player_host(LauncherModel* model, int player);

// Offers an SDL event to an active rebinding capture; true when it consumed it.
bool handle_bind_capture_event(LauncherModel* model, const SDL_Event* event);
// The backend loop's per-frame steps for pad captures (release wait, d-pad).
void vog_bind_capture_frame(LauncherModel* model);

// ---- Labels and page helpers ----
const char* pad_button_short_name(int button);
void vog_pad_code_label(int32_t code, char* out, size_t size);
void format_shortcut_pad_label(const LauncherModel* model, int32_t code, char* out, size_t size);
int psx_player1_pad_connected(const LauncherModel* model);
void draw_shortcut_chord_hint(const LauncherModel* model, const LauncherTheme& theme);
void draw_input_source_combo(LauncherModel* model, int player);
void draw_pak_kind_combo(LauncherModel* model, int slot, float width);
// The dashboard's controller section and the controller page.
void draw_controller_section(LauncherModel* model, const LauncherTheme& theme);
void draw_controller_config(LauncherModel* model, const LauncherTheme& theme);
// A new launcher session: no "Auto Map All" under way.
void controller_page_reset();
// "Auto Map All" runs on the page shown: Escape and Back are its own (they
// end it) and do not leave the page.
bool controller_page_auto_map_shown(const LauncherModel* model);
// A press at (x, y) on the shown auto map's "Cancel Auto Map" (as the last
// frame drew it) ends the auto map, its captures kept; false elsewhere.
bool controller_page_cancel_auto_map_at(LauncherModel* model, float x, float y);
void draw_player_controller_panel(LauncherModel* model, const LauncherTheme& theme, int player, float width);
// A slot's pak card (title and its kind's body), beside the player's panel and
// in the dashboard's pak section.
void draw_pak_card(LauncherModel* model, const LauncherTheme& theme, int slot, float width);
// The slot whose card the controller section drew beside its panel in the
// current frame, else -1: the dashboard's pak section leaves that card out, so
// that each card is drawn once.
int pak_card_beside_panel();
// The body drawer of a slot's pak kind, or null when its kind has none (no pak).
using LauncherPakBody = void (*)(LauncherModel*, const LauncherTheme&, int);
LauncherPakBody pak_kind_body(const LauncherModel* model, int slot);

// Key slots per input of the profile: 2 where the binding files keep a primary
// and an alternate key, else 1.
int vog_bind_key_slots(const LauncherModel* model);

// One gamepad the input source combo offers to a player (consoles other than
// nes): remembered psx pads may be listed while unplugged.
struct LauncherSourceCandidate {
    char guid[40];
    char label[64];
    int32_t pad_id;  // SDL instance id of the connected pad, kLauncherNoPad when none
    bool connected;
    bool taken;      // another local player uses it
    bool selected;   // it is this player's device
};
// Fills at most max candidates for player p (0..7); returns how many.
int vog_input_source_candidates(const LauncherModel* model, int player, LauncherSourceCandidate* out, int max);

// What the motion meter shows for player 1's pad.
struct LauncherMotionReading {
    bool has_gyro;     // the pad gave a gyro reading
    float sensor;      // radians per second
    float output;      // -sensor x 128 x sensitivity, within -1536..1536
    char caption[64];  // the pad's name or why there is no reading
};
LauncherMotionReading vog_input_motion_reading(const LauncherModel* model);

// The netplay seat number (1-based) the first player's panel names.
int controller_panel_netplay_seat(const LauncherModel* model);

// The pad picture of a player's panel: 1 the analog pad, 2 the digital pad
// (the base picture stands in for a picture the profile does not have).
int controller_panel_picture(const LauncherModel* model, int player);

// psx keyboard table: whether the label of (input, slot) is bound more than
// once among the player's 48 key labels; others gets the names of the other
// inputs holding it, joined by ", " (within size - 1 characters).
bool psx_key_label_duplicated(const LauncherModel* model, int player, int input, int slot, char* others,
                              size_t size);
