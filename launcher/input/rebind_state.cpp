// The input settings of each player and the rebinding state machine: what is
// being captured, the psx map-all sequence, and storing captured codes in the
// model's own tables when the host keeps the bindings.
#include <cstdio>
#include <cstring>

#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

namespace {

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool profile_is(const LauncherModel* m, const char* id) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Both host flags are needed before any controller type may change.
bool both_type_switches(const LauncherModel* m) {
    return m->host.offers_controller_types && m->host.controller_type_selectable;
}

bool has_type_table(const LauncherModel* m) {
    return m->profile && m->profile->controller_types && m->profile->controller_type_count > 0;
}

// Keyboard players get D-Pad, gamepad players Analog, under the default types.
void type_rule(LauncherModel* m, int player) {
    // Applies only with both switches and no profile type table; source 0 leaves the type alone.
    if (!both_type_switches(m) || has_type_table(m)) return;
    int source = m->settings.input_source[player];
    if (source == 1) m->settings.controller_type[player] = 2;
    if (source == 2) m->settings.controller_type[player] = 1;
}

// Without a profile 12 inputs are assumed, the count of vog_bind_button_label names.
int input_limit(const LauncherModel* m) {
    if (!m->profile) return 12;
    return clampi(m->profile->button_count, 0, 24);
}

// Clears the shortcut, hotkey and camera flags so only one capture kind is live; map_all and
// wait_release are left to the caller.
void start_capture(LauncherModel* m, int input, int slot, bool pad) {
    LauncherCaptureState& c = m->capture;
    c.active = true;
    c.index = input;
    c.slot = slot;
    c.mouse_ok = true;
    c.pad = pad;
    c.shortcut = false;
    c.hotkey = false;
    c.camera = false;
}

// config_player clamped to 0..7 names the player whose bindings the page edits.
int page_player(const LauncherModel* m) { return clampi(m->config_player, 0, 7); }

bool player_uses_pad_device(const LauncherModel* m, int p) {
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0];
}

// Same sequence as the grid's kOrder; the map-all step indexes it.
const int kMapAllOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

}  // namespace

void vog_input_set_source(LauncherModel* m, int player, int source, int32_t pad_id, const char* name,
                          const char* guid) {
    if (!m) return;
    int p = clampi(player, 0, 7);
    LauncherSettings& s = m->settings;
    // Sources are clamped to 0..2; only 2 keeps pad details.
    s.input_source[p] = clampi(source, 0, 2);
    if (s.input_source[p] == 2) {
        m->player_pad_id[p] = pad_id;
        // pad_instance stores the pad id plus one so 0 means no pad: pad id 0 becomes 1.
        s.pad_instance[p] = pad_id == kLauncherNoPad ? 0 : pad_id + 1;
        // A null name becomes "Gamepad", which vog_input_device_label treats as no real name.
        vog_str_copy(m->player_pad_name[p], 64, name ? name : "Gamepad");
        vog_str_copy(s.pad_guid[p], 40, guid ? guid : "");
    } else {
        m->player_pad_id[p] = kLauncherNoPad;
        s.pad_instance[p] = 0;
        m->player_pad_name[p][0] = 0;
        s.pad_guid[p][0] = 0;
    }
    type_rule(m, p);
}

void vog_input_cycle_source(LauncherModel* m, int player) {
    if (!m) return;
    int p = clampi(player, 0, 7);
    // Cycles 0, 1, 2, 0 without touching the stored pad id, name or GUID.
    m->settings.input_source[p] = (m->settings.input_source[p] + 1) % 3;
    type_rule(m, p);
}

void vog_input_use_keyboard(LauncherModel* m, bool with_mouse) {
    // Always switches player 0, and only when the host offers a mouse.
    if (!m || !m->host.offers_mouse) return;
    vog_input_set_source(m, 0, 1, kLauncherNoPad, nullptr, nullptr);
    m->settings.mouse_enabled = with_mouse ? 1 : 0;
}

void vog_input_set_controller_type(LauncherModel* m, int player, int type) {
    if (!m || !both_type_switches(m)) return;
    // Only players 0 and 1 hold a controller type; any higher player index lands on 1.
    int e = clampi(player, 0, 1);
    if (has_type_table(m)) {
        // With a type table, only a type id the table lists is accepted; anything else is ignored.
        for (int i = 0; i < m->profile->controller_type_count; ++i)
            if (m->profile->controller_types[i].id == type) {
                m->settings.controller_type[e] = type;
                return;
            }
        return;
    }
    // A keyboard player can only be switched to type 2; other requests are dropped.
    if (m->settings.input_source[e] == 1) {
        if (type == 2) m->settings.controller_type[e] = 2;
        return;
    }
    // Gamepad and unset players take the type clamped to 1..2.
    m->settings.controller_type[e] = clampi(type, 1, 2);
}

int vog_input_input_count(const LauncherModel* m, int player) {
    // Same rule as input_limit: 12 without a profile, otherwise button_count clamped to 0..24.
    if (!m || !m->profile) return 12;
    int e = clampi(player, 0, 1);
    // The profile's controller-type table names no input counts of its own here,
    // so every type has the profile's full button list.
    (void)e;
    return clampi(m->profile->button_count, 0, 24);
}

void vog_input_set_deadzone(LauncherModel* m, int player, int value) {
    // Stored clamped to 0..100 for a player clamped to 0..7.
    if (m) m->settings.stick_deadzone[clampi(player, 0, 7)] = clampi(value, 0, 100);
}

void vog_input_adjust_deadzone(LauncherModel* m, int player, int delta) {
    if (!m) return;
    int p = clampi(player, 0, 7);
    m->settings.stick_deadzone[p] = clampi(m->settings.stick_deadzone[p] + delta, 0, 100);
}

void vog_input_set_mouse_sensitivity(LauncherModel* m, float value) {
    if (!m) return;
    // Clamped to 0.01..0.5.
    m->settings.mouse_sensitivity = value < 0.01f ? 0.01f : value > 0.5f ? 0.5f : value;
}

void vog_input_toggle_invert_x(LauncherModel* m) {
    if (m) m->settings.mouse_invert_x = m->settings.mouse_invert_x ? 0 : 1;
}

void vog_input_toggle_invert_y(LauncherModel* m) {
    if (m) m->settings.mouse_invert_y = m->settings.mouse_invert_y ? 0 : 1;
}

void vog_input_set_mouse_button(LauncherModel* m, int button, int input) {
    if (!m || button < 0 || button > 2) return;
    // Only mouse buttons 0..2; any negative input is stored as -1.
    m->settings.mouse_button[button] = input < 0 ? -1 : input;
}

void vog_input_set_gyro_sensitivity(LauncherModel* m, float value) {
    if (!m || !m->host.offers_gyro) return;
    // Ignored unless the host offers gyro; clamped to 0.25..4.
    m->settings.gyro_sensitivity = value < 0.25f ? 0.25f : value > 4.0f ? 4.0f : value;
}

const char* vog_input_device_label(const LauncherModel* m, int player) {
    if (!m) return "None";
    int p = clampi(player, 0, 7);
    int source = m->settings.input_source[p];
    if (source <= 0) return "None";
    if (source == 1)
        return (m->host.offers_mouse && player <= 0 && m->settings.mouse_enabled) ? "Keyboard + Mouse" : "Keyboard";
    const char* name = m->player_pad_name[p];
    // A real pad name wins; an empty or placeholder name falls back to the GUID, then to
    // "Gamepad".
    if (name[0] && std::strcmp(name, "Gamepad") != 0) return name;
    if (m->settings.pad_guid[p][0]) return m->settings.pad_guid[p];
    return "Gamepad";
}

void vog_bind_toggle_zapper_mouse(LauncherModel* m) {
    if (!m || !m->host.offers_zapper_section) return;
    m->zapper_mouse = !m->zapper_mouse;
    // Host-owned bindings keep a 1 / -1 setting; otherwise both zapper flags are passed on
    // together.
    if (m->host.bindings_host_owned)
        m->settings.zapper_mouse = m->zapper_mouse ? 1 : -1;
    else
        vog_bind_set_zapper(m->zapper_mouse, m->zapper_crosshair);
}

void vog_bind_toggle_zapper_crosshair(LauncherModel* m) {
    if (!m || !m->host.offers_zapper_section) return;
    m->zapper_crosshair = !m->zapper_crosshair;
    if (m->host.bindings_host_owned)
        m->settings.zapper_crosshair = m->zapper_crosshair ? 1 : -1;
    else
        vog_bind_set_zapper(m->zapper_mouse, m->zapper_crosshair);
}

const char* vog_bind_hotkey_label(int index) {
    static const char* const kNames[20] = {
        "Fullscreen",   "Reset",           "Pause",          "Pause (dimmed)",   "Fast-forward",
        "Window bigger", "Window smaller", "Volume up",      "Volume down",      "FPS readout",
        "Toggle renderer", "Solar level up", "Solar level down", "Resume live solar", "Rewind",
        "Save states menu", "Open launcher", "Fast-forward toggle", "Quick save", "Quick load"};
    // Twenty names, matching the 0..19 range vog_bind_capture_hotkey accepts.
    return index >= 0 && index < 20 ? kNames[index] : "?";
}

const char* vog_bind_button_label(int index) {
    static const char* const kNames[12] = {"Up", "Down", "Left", "Right", "A", "B",
                                           "X",  "Y",    "L",    "R",     "Start", "Select"};
    return index >= 0 && index < 12 ? kNames[index] : "?";
}

// ---- Capture ----

bool vog_bind_capture_active(const LauncherModel* m) {
    // Any of the three capture kinds counts as a running capture.
    return m && (m->capture.active || m->capture.hotkey || m->capture.camera);
}

void vog_bind_capture_key(LauncherModel* m, int input) {
    if (m && input >= 0 && input < input_limit(m)) start_capture(m, input, 0, false);
}

void vog_bind_capture_key_slot(LauncherModel* m, int input, int slot) {
    // Any slot other than 1 becomes the primary slot.
    if (m && input >= 0 && input < input_limit(m)) start_capture(m, input, slot == 1 ? 1 : 0, false);
}

void vog_bind_capture_pad(LauncherModel* m, int input) {
    if (!m) return;
    // An input outside the profile's range does not start a capture but switches a running one to
    // pad mode, keeping its index.
    if (input >= 0 && input < input_limit(m))
        start_capture(m, input, 0, true);
    else if (m->capture.active)
        m->capture.pad = true;
}

void vog_bind_capture_shortcut(LauncherModel* m, int shortcut, bool pad) {
    // The shortcut index must be below hotkey_count; capture then runs with slot 0 and the given
    // device kind.
    if (!m || shortcut < 0 || shortcut >= m->hotkey_count) return;
    LauncherCaptureState& c = m->capture;
    c.active = true;
    c.shortcut = true;
    c.hotkey = false;
    c.pad = pad;
    c.index = shortcut;
    c.slot = 0;
}

void vog_bind_capture_hotkey(LauncherModel* m, int hotkey) {
    // Hotkey capture runs apart from binding capture: it ends a running binding or camera capture
    // and sets only hotkey_index.
    if (!m || hotkey < 0 || hotkey > 19) return;
    m->capture.active = false;
    m->capture.camera = false;
    m->capture.hotkey = true;
    m->capture.hotkey_index = hotkey;
}

void vog_bind_capture_hotkey_end(LauncherModel* m) {
    if (m) m->capture.hotkey = false;
}

void vog_bind_capture_camera(LauncherModel* m, int action) {
    // Camera actions 0..11; any binding, pad or hotkey capture is dropped.
    if (!m || action < 0 || action > 11) return;
    m->capture.active = false;
    m->capture.pad = false;
    m->capture.hotkey = false;
    m->capture.camera = true;
    m->capture.camera_index = action;
}

void vog_bind_capture_camera_end(LauncherModel* m) {
    if (m) m->capture.camera = false;
}

void vog_bind_capture_cancel(LauncherModel* m) {
    if (!m) return;
    LauncherCaptureState& c = m->capture;
    // Ends binding and map-all capture; hotkey and camera capture are left to their own end calls.
    c.active = c.shortcut = c.pad = c.map_all = c.wait_release = false;
    c.map_all_step = 0;
}

void vog_bind_map_all_start(LauncherModel* m) {
    // Map-all exists only for the "psx" profile.
    if (!profile_is(m, "psx")) return;
    int p = page_player(m);
    LauncherCaptureState& c = m->capture;
    c.map_all_step = 0;
    c.map_all = true;
    c.wait_release = false;
    // Step 0 is kMapAllOrder[0], which is input 0, hence the capture of input 0 below.
    bool has_input = input_limit(m) > 0;
    if (player_uses_pad_device(m, p)) {
        if (has_input)
            start_capture(m, 0, 0, true);
        else if (c.active)
            c.pad = true;
    } else if (has_input) {
        start_capture(m, 0, 0, false);
    }
}

void vog_bind_capture_advance(LauncherModel* m) {
    if (!m || !m->capture.map_all) return;
    LauncherCaptureState& c = m->capture;
    // The step runs 1..23 here; the call after step 23 finishes the run and clears the capture.
    if (++c.map_all_step > 23) {
        c.wait_release = c.active = c.pad = c.map_all = false;
        c.map_all_step = 0;
        return;
    }
    int input = kMapAllOrder[c.map_all_step];
    int p = page_player(m);
    bool below = input < input_limit(m);
    // Pad players wait for a release before each next input so the button just pressed is not
    // taken again; keyboard players do not wait.
    if (player_uses_pad_device(m, p)) {
        c.wait_release = true;
        // A capture is started only for inputs below the profile's count.
        if (below)
            start_capture(m, input, 0, true);
        else if (c.active)
            c.pad = true;
    } else {
        c.wait_release = false;
        if (below) start_capture(m, input, 0, false);
    }
}

void vog_bind_store_key(LauncherModel* m, int32_t code) {
    // Only a non-pad capture is stored; shortcut codes go to the first eight hotkey slots, others
    // to the page player's key table.
    if (!m || !m->capture.active || m->capture.pad) return;
    int index = m->capture.index;
    if (m->capture.shortcut) {
        if (index >= 0 && index < m->hotkey_count && index < 8) m->settings.hotkey_key[index] = code;
        return;
    }
    int p = page_player(m);
    if (index >= 0 && index < vog_input_input_count(m, p)) m->settings.key_binding[p][index] = code;
}

void vog_bind_store_pad(LauncherModel* m, int32_t code) {
    // The pad counterpart: only a pad capture, with the same shortcut and input limits.
    if (!m || !m->capture.active || !m->capture.pad) return;
    int index = m->capture.index;
    if (m->capture.shortcut) {
        if (index >= 0 && index < m->hotkey_count && index < 8) m->settings.hotkey_pad[index] = code;
        return;
    }
    int p = page_player(m);
    if (index >= 0 && index < vog_input_input_count(m, p)) m->settings.pad_binding[p][index] = code;
}

int32_t vog_bind_pad_button_code(const LauncherModel* m, int shortcut, int button) {
    // Buttons 0..31 only; the result is the button plus one, e.g. button 3 gives 4, and 0 means
    // none.
    if (button < 0 || button >= 32) return 0;
    // The chord-free shortcut fires without a modifier button, so its single
    // button is kept as a one-button chord.
    if (m && m->default_player_row >= 0 && shortcut == m->default_player_row) return 1000 + (int32_t(1) << button);
    return button + 1;
}

void vog_bind_reset_shortcuts(LauncherModel* m) {
    if (!m) return;
    // All eight shortcut slots return to the model's default keys and pad codes.
    for (int i = 0; i < 8; ++i) {
        m->settings.hotkey_key[i] = m->default_hotkey_keys[i];
        m->settings.hotkey_pad[i] = m->default_hotkey_pads[i];
    }
}

void vog_bind_reset_player_host(LauncherModel* m, int player) {
    // Needs host-owned bindings and present defaults; whole key and pad rows of the clamped player
    // are copied.
    if (!m || !m->host.bindings_host_owned || !m->defaults_present) return;
    int p = clampi(player, 0, 7);
    std::memcpy(m->settings.key_binding[p], m->defaults.key_binding[p], sizeof m->settings.key_binding[p]);
    std::memcpy(m->settings.pad_binding[p], m->defaults.pad_binding[p], sizeof m->settings.pad_binding[p]);
}
