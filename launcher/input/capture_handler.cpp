// The capture handler: SDL events become bindings while a capture runs. Under
// a host that keeps the bindings (and for shortcuts) the codes go into the
// model's own tables; otherwise through the binding facade.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

namespace {

// Turns SDL events into bindings while a capture runs. Each code goes to the binding facade, or to
// the model's own tables in host mode and for shortcuts. handle_bind_capture_event takes each
// event: Escape ends every kind of capture, Backspace clears the target, and other keys, mouse
// buttons and pad events are routed by whether a camera, hotkey, key or pad capture is active.
// After each binding is stored, finish moves a map-all run on to the next input or ends the
// capture. vog_bind_capture_frame is polled per frame for psx d-pad presses, and wait_release
// makes both paths ignore a pad until it is idle.
bool is(const LauncherModel* m, const char* id) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

int key_slots(const LauncherModel* m) { return vog_bind_key_slots(m); }

// psx is never in host mode, so its bindings always go through the facade.
bool host_mode(const LauncherModel* m) { return m->host.bindings_host_owned && !is(m, "psx"); }

// Clamps config_player to 0 to 7, so -1 gives 0 and 9 gives 7.
int page_player(const LauncherModel* m) { return m->config_player < 0 ? 0 : m->config_player > 7 ? 7 : m->config_player; }

// A map-all run moves on to the next input after each stored binding; a single capture simply
// ends.
void finish(LauncherModel* m) {
    if (m->capture.map_all)
        vog_bind_capture_advance(m);
    else
        vog_bind_capture_cancel(m);
}

// The pad a console-input capture listens to; kLauncherNoPad when none can be
// identified, with *any set when any pad will do (the console needs no
// particular one).
int32_t identified_pad(const LauncherModel* m, bool* any) {
    int p = page_player(m);
    *any = false;
    // A pad already open for this player takes priority.
    if (m->player_pad_id[p] != kLauncherNoPad) return m->player_pad_id[p];
    // Otherwise a gamepad-source player's saved guid is matched against the connected pads.
    if (m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0]) {
        int count = 0;
        const LauncherPadInfo* pads = vog_bind_connected_pads(&count);
        for (int i = 0; i < count; ++i)
            if (std::strcmp(pads[i].guid, m->settings.pad_guid[p]) == 0) return pads[i].instance_id;
    }
    *any = !is(m, "psx") && !is(m, "n64");
    return kLauncherNoPad;
}

// Writes a keyboard code to the capture's target, with 0 meaning clear. Host mode and shortcuts
// write to the model's tables, and a shortcut is also written to [KeyMap]. Two-slot consoles use
// the capture's slot.
void store_key_binding(LauncherModel* m, int32_t code) {
    const LauncherCaptureState& c = m->capture;
    int p = page_player(m);
    if (host_mode(m) || c.shortcut) {
        vog_bind_store_key(m, code);
        if (c.shortcut) vog_bind_set_shortcut_key(m, c.index, code);
        vog_bind_refresh_all(m);
    } else if (key_slots(m) == 2) {
        if (is(m, "n64"))
            vog_bind_n64_set_input(m, p + 1, c.index, c.slot, code ? 1 : 0, code ? code : -1);
        else
            vog_bind_set_key_slot(m, p + 1, c.index, c.slot, code);
    } else {
        vog_bind_set_key(m, p + 1, c.index, code);
    }
}

bool handle_shortcut_pad(LauncherModel* m, const SDL_Event& e) {
    int32_t code = 0;
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        int button = e.cbutton.button;
        // The buttons already held plus this one. Two or more set bits form a chord; buttons 0 and
        // 4 give mask 17 and code 1017.
        uint32_t mask = vog_pad_buttons(e.cbutton.which);
        if (button < 32) mask |= 1u << button;
        int bits = 0;
        // Counts the set bits by clearing the lowest one on each pass.
        for (uint32_t v = mask; v; v &= v - 1) ++bits;
        if (bits >= 2) {
            code = 1000 + int32_t(mask);
        } else {
            // A lone select press is ignored and the capture keeps waiting; psx labels single
            // shortcut codes as 'select + ...'.
            if (std::strcmp(pad_button_short_name(button), "select") == 0) return true;
            code = vog_bind_pad_button_code(m, m->capture.index, button);
        }
    } else if (e.type == SDL_CONTROLLERAXISMOTION && std::abs(int(e.caxis.value)) >= 20000) {
        // Axis a pushed positive gives 101 + 2a and pushed negative gives 100 + 2a; axis 2
        // negative gives 104.
        code = 100 + 2 * e.caxis.axis + (e.caxis.value > 0 ? 1 : 0);
    } else {
        // Other events are consumed without storing anything.
        return true;
    }
    vog_bind_store_pad(m, code);
    vog_bind_capture_cancel(m);
    return true;
}

bool handle_input_pad(LauncherModel* m, const SDL_Event& e) {
    const bool button = e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP;
    const bool axis = e.type == SDL_CONTROLLERAXISMOTION;
    if (!button && !axis) return true;
    bool any = false;
    int32_t pad = identified_pad(m, &any);
    // No pad can be identified and no pad is allowed to stand in, so the event is consumed and
    // ignored.
    if (pad == kLauncherNoPad && !any) return true;
    int32_t which = button ? e.cbutton.which : e.caxis.which;
    if (!any && which != pad) return true;
    LauncherCaptureState& c = m->capture;
    // While wait_release is set the pad is ignored, and the flag clears once the pad reports idle.
    if (c.wait_release) {
        if (vog_pad_is_idle(which)) c.wait_release = false;
        return true;
    }
    const bool psx = is(m, "psx");
    int p = page_player(m);
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        int b = e.cbutton.button;
        if (psx) {
            bool dpad = b >= 11 && b <= 14;
            // psx inputs 0 to 3 accept only button 11 plus the input index; every other input
            // rejects buttons 11 to 14.
            if (c.index <= 3 ? b != 11 + c.index : dpad) return true;
        }
        if (host_mode(m)) {
            vog_bind_store_pad(m, b + 1);
            vog_bind_refresh_all(m);
        } else {
            vog_bind_set_pad_input(m, p + 1, c.index, 1, b, 0);
        }
        finish(m);
    } else if (axis && std::abs(int(e.caxis.value)) >= 20000) {
        int a = e.caxis.axis;
        // psx axes 0 to 3 bind only to inputs 16 to 23.
        if (psx && a <= 3 && !(c.index >= 16 && c.index <= 23)) return true;
        if (host_mode(m)) {
            vog_bind_store_pad(m, 100 + 2 * a + (e.caxis.value >= 0 ? 1 : 0));
            vog_bind_refresh_all(m);
        } else {
            vog_bind_set_pad_input(m, p + 1, c.index, 2, a, e.caxis.value < 0 ? -1 : 1);
        }
        finish(m);
    }
    return true;
}

}  // namespace

// Renames back to select, the stick buttons to l3 and r3, and the shoulder buttons to l1 and r1.
// An index SDL cannot name gives 'button'.
const char* pad_button_short_name(int button) {
    const char* s = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    if (!s) return "button";
    if (std::strcmp(s, "back") == 0) return "select";
    if (std::strcmp(s, "leftstick") == 0) return "l3";
    if (std::strcmp(s, "rightstick") == 0) return "r3";
    if (std::strcmp(s, "leftshoulder") == 0) return "l1";
    if (std::strcmp(s, "rightshoulder") == 0) return "r1";
    return s;
}

void vog_pad_code_label(int32_t code, char* out, size_t size) {
    if (!out || size == 0) return;
    // Codes 1 to 99 are a button index plus one, 100 to 999 are an axis with its low bit as the
    // sign, and 1000 or above is a chord mask. Everything else, including 0 and 1000, is
    // (unbound).
    if (code >= 1 && code <= 99) {
        vog_str_copy(out, size, pad_button_short_name(code - 1));
    } else if (code >= 100 && code <= 999) {
        const char* a = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis((code - 100) / 2));
        std::snprintf(out, size, "%s%c", a ? a : "axis", (code & 1) ? '+' : '-');
    } else if (code >= 1000 && code - 1000 != 0) {
        std::string text;
        uint32_t mask = uint32_t(code - 1000);
        for (int b = 0; b < 32; ++b)
            if (mask & (1u << b)) {
                if (!text.empty()) text += " + ";
                text += pad_button_short_name(b);
            }
        // Caps the chord text at 95 characters, the size of a 96-byte buffer such as the one in
        // format_shortcut_pad_label.
        if (text.size() > 95) text.resize(95);
        vog_str_copy(out, size, text.c_str());
    } else {
        vog_str_copy(out, size, "(unbound)");
    }
}

void format_shortcut_pad_label(const LauncherModel* m, int32_t code, char* out, size_t size) {
    char label[96];
    vog_pad_code_label(code, label, sizeof label);
    // psx single-button and axis shortcuts show as select plus the input; chords print as they
    // are.
    if (is(m, "psx") && code >= 1 && code <= 999)
        std::snprintf(out, size, "select + %s", label);
    else
        std::snprintf(out, size, "%s", label);
}

// Reports 1 for a missing or non-psx profile. psx player 1 counts as connected only with input
// source 2 and a connected pad that matches the open id or the saved guid.
int psx_player1_pad_connected(const LauncherModel* m) {
    if (!m || !m->profile || !is(m, "psx")) return 1;
    if (m->settings.input_source[0] != 2) return 0;
    int count = 0;
    const LauncherPadInfo* pads = vog_bind_connected_pads(&count);
    for (int i = 0; i < count; ++i) {
        if (m->player_pad_id[0] != kLauncherNoPad && pads[i].instance_id == m->player_pad_id[0]) return 1;
        if (pads[i].guid[0] && std::strcmp(pads[i].guid, m->settings.pad_guid[0]) == 0) return 1;
    }
    return 0;
}

int vog_bind_key_slots(const LauncherModel* m) {
    return (is(m, "psx") || is(m, "gb") || is(m, "gbc") || is(m, "n64")) ? 2 : 1;
}

bool handle_bind_capture_event(LauncherModel* m, const SDL_Event* event) {
    if (!m || !event) return false;
    LauncherCaptureState& c = m->capture;
    // Returns false only when no capture of any kind is running.
    if (!c.active && !c.hotkey && !c.camera) return false;
    const SDL_Event& e = *event;
    int p = page_player(m);
    // A capture takes the mouse too; the auto map's own Cancel still ends it.
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && c.active &&
        controller_page_cancel_auto_map_at(m, float(e.button.x), float(e.button.y)))
        return true;
    if (e.type == SDL_KEYDOWN) {
        const SDL_Scancode sc = e.key.keysym.scancode;
        if (sc == SDL_SCANCODE_ESCAPE) {
            vog_bind_capture_cancel(m);
            vog_bind_capture_hotkey_end(m);
            vog_bind_capture_camera_end(m);
            return true;
        }
        if (sc == SDL_SCANCODE_BACKSPACE && !e.key.repeat) {
            if (c.camera) {
                vog_bind_set_camera_key(m, c.camera_index, 0);
                vog_bind_capture_camera_end(m);
            } else if (c.hotkey) {
                vog_bind_set_hotkey(m, c.hotkey_index, 0, 0);
                vog_bind_capture_hotkey_end(m);
            } else if (c.pad) {
                if (host_mode(m) || c.shortcut) {
                    vog_bind_store_pad(m, 0);
                    vog_bind_refresh_all(m);
                } else {
                    vog_bind_set_pad_input(m, p + 1, c.index, 0, 0, 0);
                }
                finish(m);
            } else {
                store_key_binding(m, 0);
                finish(m);
            }
            return true;
        }
        if (c.camera) {
            vog_bind_set_camera_key(m, c.camera_index, sc);
            vog_bind_capture_camera_end(m);
            return true;
        }
        if (c.hotkey) {
            // Scancodes 224 to 231 are SDL's modifier keys, so pressing Ctrl on its own keeps
            // waiting for the real key.
            if (sc >= 224 && sc <= 231) return true;
            vog_bind_set_hotkey(m, c.hotkey_index, e.key.keysym.sym, e.key.keysym.mod);
            vog_bind_capture_hotkey_end(m);
            return true;
        }
        if (c.pad) return true;
        // Key repeats are skipped during map-all, so a held key does not fill the inputs that
        // follow.
        if (c.map_all && e.key.repeat) return true;
        store_key_binding(m, sc);
        finish(m);
        return true;
    }
    if (!c.active) return true;  // camera or hotkey capture: everything else waits
    if (!c.pad) {
        // Mouse buttons 1 to 5 bind as codes 513 to 517, only on two-slot consoles and only when
        // mouse_ok is set.
        if (e.type == SDL_MOUSEBUTTONDOWN && key_slots(m) >= 2 && c.mouse_ok && e.button.button >= 1 &&
            e.button.button <= 5) {
            vog_bind_set_key_slot(m, p + 1, c.index, c.slot, 512 + e.button.button);
            finish(m);
        }
        return true;
    }
    if (c.shortcut) return handle_shortcut_pad(m, e);
    return handle_input_pad(m, e);
}

void vog_bind_capture_frame(LauncherModel* m) {
    if (!m || !m->capture.active || !m->capture.pad || m->capture.shortcut) return;
    bool any = false;
    const int32_t pad = identified_pad(m, &any);
    if (pad == kLauncherNoPad) return;  // no one pad to look at
    if (m->capture.wait_release) {
        if (vog_pad_is_idle(pad)) m->capture.wait_release = false;
        return;
    }
    // psx d-pad inputs 0 to 3 are also polled, binding button 11 plus the index as soon as it is
    // held.
    if (is(m, "psx") && m->capture.index >= 0 && m->capture.index <= 3) {
        int b = 11 + m->capture.index;
        if (vog_pad_buttons(pad) & (1u << b)) {
            vog_bind_set_pad_input(m, page_player(m) + 1, m->capture.index, 1, b, 0);
            finish(m);
        }
    }
}
