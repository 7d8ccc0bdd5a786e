// The binding facade: one set of operations over every console's binding
// store, dispatched by the active profile's id, and the config.ini [KeyMap]
// hotkeys. Under a host that keeps the bindings itself ("nes" here) no binding
// file is read or written: the codes live in the settings block the host
// copies back.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "launcher/input/ini_edit.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

namespace {

const char* g_config_path = nullptr;
const char* g_binding_path = nullptr;

const char* config_path() { return g_config_path && *g_config_path ? g_config_path : "config.ini"; }

const char* profile_id(const LauncherModel* m) {
    return (m && m->profile && m->profile->id) ? m->profile->id : nullptr;
}

bool is(const LauncherModel* m, const char* id) {
    const char* p = profile_id(m);
    return p && std::strcmp(p, id) == 0;
}

bool host_owned(const LauncherModel* m) { return m && m->host.bindings_host_owned; }

struct Hotkey {
    const char* key;
    const char* def;
};
const Hotkey kHotkeys[20] = {
    {"Fullscreen", "Alt+Return"}, {"Reset", "Ctrl+R"},       {"Pause", "Shift+P"},      {"PauseDimmed", "P"},
    {"Turbo", "Tab"},             {"WindowBigger", ""},      {"WindowSmaller", ""},     {"VolumeUp", "Keypad +"},
    {"VolumeDown", "Keypad -"},   {"DisplayPerf", "F"},      {"ToggleRenderer", "R"},   {"SolarBrighter", ""},
    {"SolarDimmer", ""},          {"SolarLive", ""},         {"Rewind", "F8"},          {"SaveStateMenu", "F7"},
    {"OpenLauncher", "Ctrl+L"},   {"TurboToggle", "F9"},     {"QuickSave", "F5"},       {"QuickLoad", "Shift+F5"}};

const char* const kShortcutKeys[4] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};
const int32_t kShortcutDefaults[4] = {65, 64, 43, 66};

int shortcut_limit(const LauncherModel* m) { return m->hotkey_count < 4 ? m->hotkey_count : 4; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// Hotkey labels, the disc-console shortcut defaults and [KeyMap].
void load_hotkeys(LauncherModel* m) {
    for (int i = 0; i < 20; ++i) vog_str_copy(m->hotkey_labels[i], 32, kHotkeys[i].def);
    if (is(m, "psx"))
        for (int i = 0; i < shortcut_limit(m); ++i) m->settings.hotkey_key[i] = m->default_hotkey_keys[i] = kShortcutDefaults[i];
    size_t length = 0;
    char* text = read_whole_file(config_path(), &length);
    if (!text) return;
    bool in_keymap = false;
    const char* p = text;
    while (*p) {
        const char* e = std::strchr(p, '\n');
        std::string line = e ? std::string(p, size_t(e - p)) : std::string(p);
        p = e ? e + 1 : p + line.size();
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            in_keymap = strcasecmp(name.c_str(), "KeyMap") == 0;
            continue;
        }
        size_t eq = line.find('=');
        if (!in_keymap || eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        std::string value = line.substr(eq + 1);
        size_t hash = value.find('#');
        if (hash != std::string::npos) value.resize(hash);
        value = trim(value);
        for (int i = 0; i < 20; ++i) {
            if (strcasecmp(key.c_str(), kHotkeys[i].key) != 0) continue;
            if (value.empty() || strcasecmp(value.c_str(), "None") == 0 || strcasecmp(value.c_str(), "(unbound)") == 0)
                vog_str_copy(m->hotkey_labels[i], 32, "(unbound)");
            else
                vog_str_copy(m->hotkey_labels[i], 32, value.c_str());
        }
        if (is(m, "psx"))
            for (int i = 0; i < shortcut_limit(m); ++i)
                if (strcasecmp(key.c_str(), kShortcutKeys[i]) == 0)
                    m->settings.hotkey_key[i] = (value.find_first_of("+,") != std::string::npos)
                                                    ? 0
                                                    : int32_t(SDL_GetScancodeFromName(value.c_str()));
    }
    std::free(text);
}

}  // namespace

void vog_bind_key_label(int32_t code, char* out, size_t size) {
    if (!out || size == 0) return;
    const char* name = "(unbound)";
    char mouse[8];
    if (code >= 513 && code <= 517) {
        std::snprintf(mouse, sizeof mouse, "Mouse%d", int(code - 512));
        name = mouse;
    } else if (code > 0 && code < SDL_NUM_SCANCODES) {
        const char* n = SDL_GetScancodeName(SDL_Scancode(code));
        if (n && *n) name = n;
    }
    vog_str_copy(out, size < 32 ? size : 32, name);
}

const char* vog_bind_hotkey_key(int index) { return index >= 0 && index < 20 ? kHotkeys[index].key : ""; }

void vog_bind_load_all(LauncherModel* m, const char* settings_path, const char* bindings_path) {
    g_config_path = settings_path;
    g_binding_path = bindings_path;
    if (!m) return;
    if (is(m, "nes") && host_owned(m)) {
        m->zapper_mouse = m->settings.zapper_mouse >= 0;
        m->zapper_crosshair = m->settings.zapper_crosshair >= 0;
    }
    vog_bind_refresh_all(m);
    load_hotkeys(m);
}

void binds_refresh_player(LauncherModel* m, int player) {
    if (!m || player < 1 || player > 8) return;
    int p = player - 1;
    int count = m->profile ? m->profile->button_count : 12;
    if (count > 24) count = 24;
    if (host_owned(m) && !is(m, "psx")) {
        // The host's codes: the page draws them straight from the settings block,
        // the labels follow for the other readers.
        for (int i = 0; i < count; ++i) {
            vog_bind_key_label(m->settings.key_binding[p][i], m->key_labels[p][i], 32);
            vog_pad_code_label(m->settings.pad_binding[p][i], m->pad_labels[p][i], 32);
        }
    }
}

void vog_bind_refresh_all(LauncherModel* m) {
    for (int p = 1; p <= 8; ++p) binds_refresh_player(m, p);
}

void vog_bind_refresh_camera(LauncherModel*) {}

void vog_bind_set_key(LauncherModel* m, int player, int input, int32_t key) {
    if (!m || player < 1 || player > 8 || input < 0 || input >= 24) return;
    if (is(m, "nes") && input < 8) vog_bind_key_label(key, m->key_labels[player - 1][input], 32);
}

void vog_bind_set_key_slot(LauncherModel*, int, int, int, int32_t) {}
void vog_bind_n64_set_input(LauncherModel*, int, int, int, int, int32_t) {}
void vog_bind_set_pad_input(LauncherModel*, int, int, int, int, int) {}

void binds_reset_player(LauncherModel* m, int player) { binds_refresh_player(m, player); }

void vog_bind_set_camera_key(LauncherModel*, int, int32_t) {}
void vog_bind_reset_camera(LauncherModel*) {}
void vog_bind_set_zapper(bool, bool) {}

void vog_bind_set_hotkey(LauncherModel* m, int index, int32_t keycode, uint16_t modifiers) {
    if (!m || index < 0 || index > 19) return;
    const char* name = keycode ? SDL_GetKeyName(SDL_Keycode(keycode)) : "";
    char text[64];
    if (!name || !*name) {
        vog_str_copy(text, sizeof text, "None");
        vog_str_copy(m->hotkey_labels[index], 32, "(unbound)");
    } else {
        std::snprintf(text, sizeof text, "%s%s%s%s", (modifiers & KMOD_CTRL) ? "Ctrl+" : "",
                      (modifiers & KMOD_ALT) ? "Alt+" : "", (modifiers & KMOD_SHIFT) ? "Shift+" : "", name);
        vog_str_copy(m->hotkey_labels[index], 32, text);
    }
    vog_ini_set_value(config_path(), "KeyMap", kHotkeys[index].key, text);
}

void vog_bind_set_shortcut_key(LauncherModel* m, int index, int32_t scancode) {
    if (!is(m, "psx") || index < 0 || index > 3 || index >= m->hotkey_count) return;
    const char* name = scancode > 0 && scancode < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(scancode)) : "";
    vog_ini_set_value(config_path(), "KeyMap", kShortcutKeys[index], name && *name ? name : "None");
    m->settings.hotkey_key[index] = scancode;
}

void vog_bind_sync_pads_psx(LauncherModel*, const LauncherPadInfo*, int) {}
void vog_bind_sync_pads_snes(LauncherModel*, const LauncherPadInfo*, int) {}
void vog_bind_save_pads_psx(LauncherModel*) {}
