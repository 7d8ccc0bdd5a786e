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

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"
#include "launcher/input/pad_binds.h"
#include "launcher/input/snes_gamepad_map.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

namespace {

// Routes every binding read and write to the store for the active profile's id, keeps the model's
// label tables in step with it, and edits the [KeyMap] hotkeys in the settings file.
// vog_bind_load_all records the settings and binding paths, loads the profile's store, fills every
// player's labels through vog_bind_refresh_all and then reads the hotkeys. Every store path below
// is derived from those two paths, so it has to run before the other calls. Setters write the
// store and then relabel, either from the store or from the code just written. Profiles with no
// branch of their own use the generic eight-player store, and gba and snes add pad maps on top of
// it.
const char* g_config_path = nullptr;
const char* g_binding_path = nullptr;

// An unset or empty settings path falls back to config.ini.
const char* config_path() { return g_config_path && *g_config_path ? g_config_path : "config.ini"; }

// Null when the model, its profile or the id is missing, so every is() test fails for such a model
// and dispatch falls to the final else branches.
const char* profile_id(const LauncherModel* m) {
    return (m && m->profile && m->profile->id) ? m->profile->id : nullptr;
}

bool is(const LauncherModel* m, const char* id) {
    const char* p = profile_id(m);
    return p && std::strcmp(p, id) == 0;
}

// A null model reads as not host-owned.
bool host_owned(const LauncherModel* m) { return m && m->host.bindings_host_owned; }

// One [KeyMap] entry: key is the INI key name and def the label shown before the file is read. An
// empty def gives an empty label until the file names a key.
struct Hotkey {
    const char* key;
    const char* def;
};
// The index into this table is the hotkey index that vog_bind_hotkey_key, vog_bind_set_hotkey and
// load_hotkeys all use, so the order carries meaning.
const Hotkey kHotkeys[20] = {
    {"Fullscreen", "Alt+Return"}, {"Reset", "Ctrl+R"},       {"Pause", "Shift+P"},      {"PauseDimmed", "P"},
    {"Turbo", "Tab"},             {"WindowBigger", ""},      {"WindowSmaller", ""},     {"VolumeUp", "Keypad +"},
    {"VolumeDown", "Keypad -"},   {"DisplayPerf", "F"},      {"ToggleRenderer", "R"},   {"SolarBrighter", ""},
    {"SolarDimmer", ""},          {"SolarLive", ""},         {"Rewind", "F8"},          {"SaveStateMenu", "F7"},
    {"OpenLauncher", "Ctrl+L"},   {"TurboToggle", "F9"},     {"QuickSave", "F5"},       {"QuickLoad", "Shift+F5"}};

// The psx shortcut keys, parallel to kShortcutDefaults and to settings.hotkey_key slots 0 to 3.
const char* const kShortcutKeys[4] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};
const int32_t kShortcutDefaults[4] = {65, 64, 43, 66};

// Caps the psx shortcut loops at hotkey_count and never above the four table entries. A count of 0
// or less skips them entirely.
int shortcut_limit(const LauncherModel* m) { return m->hotkey_count < 4 ? m->hotkey_count : 4; }

// Strips spaces and tabs from both ends but a carriage return only from the end, so CRLF lines
// read like LF ones.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// Hotkey labels, the disc-console shortcut defaults and [KeyMap].
void load_hotkeys(LauncherModel* m) {
    // Defaults go in first, so a missing file or a key absent from [KeyMap] keeps the table's
    // label.
    for (int i = 0; i < 20; ++i) vog_str_copy(m->hotkey_labels[i], 32, kHotkeys[i].def);
    // This runs before the file is read, so a [KeyMap] value overrides only its own slot.
    if (is(m, "psx"))
        for (int i = 0; i < shortcut_limit(m); ++i) m->settings.hotkey_key[i] = m->default_hotkey_keys[i] = kShortcutDefaults[i];
    std::string text;
    // A missing or unreadable file ends the load here, with every default in place.
    if (vog_store_load(VOG_STORE_HOST_SETTINGS, config_path(), &text) != CYC_FILE_OK) return;
    bool in_keymap = false;
    // Lines arrive in file order, so in_keymap follows the most recent header, and lines before
    // any header are ignored.
    vog_ini_each(VOG_STORE_HOST_SETTINGS, text, [&](size_t, const VogIniLine& line) {
        if (line.kind == VogIniLine::HEADER) {
            in_keymap = vog_ini_same_section(VOG_STORE_HOST_SETTINGS, line.name, "KeyMap");
            return;
        }
        if (!in_keymap) return;
        const std::string& key = line.name;
        std::string value = line.value;
        // Everything from the first '#' on is a trailing comment, so 'F8  # rewind' becomes 'F8'
        // once trimmed.
        size_t hash = value.find('#');
        if (hash != std::string::npos) value.resize(hash);
        value = trim(value);
        // There is no break: each table entry whose key matches takes the value, and keys that are
        // not in the table are ignored.
        for (int i = 0; i < 20; ++i) {
            if (!vog_ini_same_key(VOG_STORE_HOST_SETTINGS, key, kHotkeys[i].key)) continue;
            // An empty value, 'None' or '(unbound)', compared without case, all display as
            // (unbound).
            if (value.empty() || strcasecmp(value.c_str(), "None") == 0 || strcasecmp(value.c_str(), "(unbound)") == 0)
                vog_str_copy(m->hotkey_labels[i], 32, "(unbound)");
            else
                vog_str_copy(m->hotkey_labels[i], 32, value.c_str());
        }
        // A value containing '+' or ',', such as 'Ctrl+F8', cannot be a single scancode and stores
        // 0. A single name goes through SDL_GetScancodeFromName, which gives SDL_SCANCODE_UNKNOWN
        // (0) for a name it does not know.
        if (is(m, "psx"))
            for (int i = 0; i < shortcut_limit(m); ++i)
                if (vog_ini_same_key(VOG_STORE_HOST_SETTINGS, key, kShortcutKeys[i]))
                    m->settings.hotkey_key[i] = (value.find_first_of("+,") != std::string::npos)
                                                    ? 0
                                                    : int32_t(SDL_GetScancodeFromName(value.c_str()));
    });
}

}  // namespace

// Writes a display name for a binding code into out, using at most 32 bytes even when size is
// larger. Codes 513 to 517 are mouse buttons, so 514 gives 'Mouse2'. Other positive codes below
// SDL_NUM_SCANCODES use SDL's scancode name. Zero, negative or out-of-range codes, and scancodes
// SDL leaves nameless, give (unbound).
void vog_bind_key_label(int32_t code, char* out, size_t size) {
    if (!out || size == 0) return;
    const char* name = "(unbound)";
    // 'Mouse5' and its terminator take 7 bytes, which fits in 8.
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

// An index outside 0 to 19 gives an empty key name.
const char* vog_bind_hotkey_key(int index) { return index >= 0 && index < 20 ? kHotkeys[index].key : ""; }
const char* vog_bind_config_path() { return config_path(); }
// Unlike the settings path, an unset or empty binding path yields null rather than a default file
// name.
const char* vog_bind_binding_path() { return g_binding_path && *g_binding_path ? g_binding_path : nullptr; }

// The psx pad file is derived from the keyboard binding path, or from keybinds.ini when none is
// set. The buffer is static, so each call overwrites the string returned by the one before.
const char* vog_bind_psx_pad_path() {
    static char path[4096 + 16];  // beside a path of up to 4,095 characters
    vog_pad_binds_path(g_binding_path && *g_binding_path ? g_binding_path : "keybinds.ini", path, sizeof path);
    return path;
}

// The same as the psx path, with input.cfg as the base; this keeps its own static buffer.
const char* vog_bind_n64_pad_path() {
    static char path[4096 + 16];  // beside a path of up to 4,095 characters
    vog_pad_binds_path(g_binding_path && *g_binding_path ? g_binding_path : "input.cfg", path, sizeof path);
    return path;
}

namespace {

// The caller's binding path when one is set, otherwise the console's own default file name.
const char* binding_file(const char* fallback) { return g_binding_path && *g_binding_path ? g_binding_path : fallback; }

// Builds the pad file path in a stack buffer and copies it out, so repeated calls do not overwrite
// each other.
std::string beside(const char* base) {
    char out[4096 + 16];
    vog_pad_binds_path(base, out, sizeof out);
    return out;
}
// Copying the static buffer into a string keeps the result valid after later calls.
std::string psx_pad_path() { return vog_bind_psx_pad_path(); }
std::string n64_pad_path() { return vog_bind_n64_pad_path(); }
std::string gba_pad_path() { return beside(binding_file("keybinds.ini")); }

// Launcher button k of a 12-button profile as a generic-store button.
int generic_button(const LauncherModel* m, int k) {
    // Launcher rows 0 to 3 map to store buttons 8 to 11, and rows 4 to 11 map to buttons 0 to 7;
    // for example, row 0 becomes 8.
    static const int k12[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
    // The ten-row gba layout skips store buttons 2 and 3, so row 6 maps to 4.
    static const int k10[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
    // Rows out of range give -1, which vog_bind_set_key rejects.
    if (is(m, "gba")) return k >= 0 && k < 10 ? k10[k] : -1;
    return k >= 0 && k < 12 ? k12[k] : -1;
}

// Loads the generic store from its default path only when nothing has loaded it yet.
void ensure_generic() {
    if (!vog_keybinds_loaded()) vog_keybinds_load(nullptr);
}

// Relabels a model slot from a binding code, writing at most 32 bytes.
void label(char* out, int32_t code) { vog_bind_key_label(code, out, 32); }

// Kind 1 is a controller button and kind 2 an axis with a sign appended: sign -1 ends in '-', any
// other sign in '+'. Any other kind, including 0, is (unbound).
void genesis_pad_label(int32_t kind, int32_t code, int32_t sign, char* out) {
    if (kind == 1) {
        const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(code));
        vog_str_copy(out, 32, n ? n : "(unbound)");
    } else if (kind == 2) {
        const char* n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(code));
        char text[64];
        // Formatted in 64 bytes first, then cut to the 32-byte label.
        std::snprintf(text, sizeof text, "%s%s", n ? n : "axis", sign < 0 ? "-" : "+");
        vog_str_copy(out, 32, text);
    } else {
        vog_str_copy(out, 32, "(unbound)");
    }
}

// n64 keyboard labels for every player are read from device 0, so a single change is redrawn for
// all eight players.
void refresh_n64_keys(LauncherModel* m) {
    for (int p = 1; p <= 8; ++p) binds_refresh_player(m, p);
}

}  // namespace

// A null model stops after the store load, before any labels. A model without a profile id gets
// the generic store.
void vog_bind_load_all(LauncherModel* m, const char* settings_path, const char* bindings_path) {
    // Only the pointers are kept, so both strings have to stay alive while the facade is in use.
    g_config_path = settings_path;
    g_binding_path = bindings_path;
    const char* id = profile_id(m);
    if (!id) {
        vog_keybinds_load(nullptr);
    } else if (is(m, "psx")) {
        vog_psx_keys_load(binding_file("keybinds.ini"));
        vog_pad_binds_reload(&vog_pad_spec_psx, psx_pad_path().c_str());
        vog_bind_psx_resolve_names(m);
    } else if (is(m, "n64")) {
        vog_n64_cfg_load(binding_file("input.cfg"));
        vog_pad_binds_reload(&vog_pad_spec_n64, n64_pad_path().c_str());
    } else if (is(m, "nes")) {
        // A host-owned nes profile reads no file. The Zapper switches come from the settings
        // block, where any value of 0 or more means on.
        if (host_owned(m)) {
            m->zapper_mouse = m->settings.zapper_mouse >= 0;
            m->zapper_crosshair = m->settings.zapper_crosshair >= 0;
        } else {
            vog_nes_keys_load(binding_file("keybinds.ini"));
            // Both start at 1 and keep that value if the call does not write them.
            int mouse = 1, cross = 1;
            vog_nes_keys_get_zapper(binding_file("keybinds.ini"), &mouse, &cross);
            m->zapper_mouse = mouse != 0;
            m->zapper_crosshair = cross != 0;
        }
    } else if (is(m, "genesis")) {
        vog_genesis_input_load(binding_file("settings.ini"));
    } else if (is(m, "gb") || is(m, "gbc")) {
        vog_gbc_keys_load(binding_file("runtime_prefs.ini"));
    } else {
        vog_keybinds_load(nullptr);
    }
    if (!m) return;
    vog_bind_refresh_all(m);
    // Camera keys live only in the nes keybinds file, so they are labelled only when that file is
    // in use.
    if (is(m, "nes") && !host_owned(m)) vog_bind_refresh_camera(m);
    // Hotkeys are read last, from the settings file rather than the binding file.
    load_hotkeys(m);
}

// Rebuilds one player's key, alternate-key and pad labels from the profile's store, for players 1
// to 8. Rows past a store's player count are labelled from code 0, shown as (unbound): psx keeps 5
// players, and nes and genesis keep 4. gb/gbc returns early for players 2 to 8 and leaves their
// labels untouched.
void binds_refresh_player(LauncherModel* m, int player) {
    if (!m || player < 1 || player > 8) return;
    const int p = player - 1;
    if (is(m, "psx")) {
        const char* file = binding_file("keybinds.ini");
        const std::string pads = psx_pad_path();
        for (int i = 0; i < 24; ++i) {
            // Slot 0 is the primary key and slot 1 the secondary.
            label(m->key_labels[p][i], p < 5 ? vog_psx_keys_get(file, p, i, 0) : 0);
            label(m->key_labels_alt[p][i], p < 5 ? vog_psx_keys_get(file, p, i, 1) : 0);
            vog_pad_binds_get(&vog_pad_spec_psx, pads.c_str(), m->settings.pad_guid[p], i, m->pad_labels[p][i], 32);
        }
    } else if (is(m, "nes")) {
        if (host_owned(m)) {
            // The host's codes: the page draws them straight from the settings
            // block; the labels follow for the other readers.
            for (int i = 0; i < 8; ++i) {
                label(m->key_labels[p][i], m->settings.key_binding[p][i]);
                vog_pad_code_label(m->settings.pad_binding[p][i], m->pad_labels[p][i], 32);
            }
            return;
        }
        // Players 5 to 8 show (unbound).
        for (int i = 0; i < 8; ++i) label(m->key_labels[p][i], p < 4 ? vog_nes_keys_get(binding_file("keybinds.ini"), p, i) : 0);
    } else if (is(m, "genesis")) {
        const char* file = binding_file("settings.ini");
        for (int b = 0; b < 12; ++b) {
            label(m->key_labels[p][b], p < 4 ? vog_genesis_input_get_key(file, p, b) : 0);
            // kind stays 0 for players past 4, so they show (unbound).
            int32_t kind = 0, code = 0, sign = 0;
            if (p < 4) vog_genesis_input_get_pad(file, p, b, &kind, &code, &sign);
            genesis_pad_label(kind, code, sign, m->pad_labels[p][b]);
        }
    } else if (is(m, "gb") || is(m, "gbc")) {
        if (p != 0) return;
        const char* file = binding_file("runtime_prefs.ini");
        for (int b = 0; b < 8; ++b) {
            label(m->key_labels[0][b], vog_gbc_keys_get(file, b, 0));
            label(m->key_labels_alt[0][b], vog_gbc_keys_get(file, b, 1));
        }
    } else if (is(m, "n64")) {
        const char* file = binding_file("input.cfg");
        const std::string pads = n64_pad_path();
        for (int i = 0; i < 18; ++i) {
            // Pairs the primary and alternate label rows so one loop can fill both slots.
            char(*labels[2])[32] = {m->key_labels[p], m->key_labels_alt[p]};
            for (int slot = 0; slot < 2; ++slot) {
                int32_t kind = 0, code = -1;
                // Always reads device 0, where vog_bind_n64_set_input writes keyboard bindings,
                // whichever player is shown.
                vog_n64_cfg_get(file, 0, i, slot, &kind, &code);
                vog_n64_cfg_label(kind, code, labels[slot][i], 32);
            }
            vog_pad_binds_get(&vog_pad_spec_n64, pads.c_str(), m->settings.pad_guid[p], i, m->pad_labels[p][i], 32);
        }
    } else {
        // Any profile without a branch of its own uses the generic store: 10 rows for gba and 12
        // otherwise, mapped through generic_button. The player number is passed on still 1-based.
        ensure_generic();
        const int count = is(m, "gba") ? 10 : 12;
        for (int k = 0; k < count; ++k) label(m->key_labels[p][k], vog_keybinds_get(player, generic_button(m, k)));
        // Only gba player 1 has pad bindings, keyed by that player's saved guid.
        if (is(m, "gba") && p == 0) {
            const std::string pads = gba_pad_path();
            for (int k = 0; k < 10; ++k)
                vog_pad_binds_get(&vog_pad_spec_gba, pads.c_str(), m->settings.pad_guid[0], k, m->pad_labels[0][k], 32);
        } else if (is(m, "snes")) {
            char entries[12][48];
            snes_map_read(config_path(), p, entries);
            for (int k = 0; k < 12; ++k) {
                const char* e = entries[snes_map_position(k)];
                if (*e)
                    snes_map_label(e, m->pad_labels[p][k], 32);
                else
                    vog_str_copy(m->pad_labels[p][k], 32, "(unbound)");
            }
        }
    }
}

// For gb/gbc only player 1 changes, since the other players return early.
void vog_bind_refresh_all(LauncherModel* m) {
    for (int p = 1; p <= 8; ++p) binds_refresh_player(m, p);
}

// Runs only when the nes profile uses its keybinds file, and fills all 12 camera labels.
void vog_bind_refresh_camera(LauncherModel* m) {
    if (!is(m, "nes") || host_owned(m)) return;
    for (int a = 0; a < 12; ++a) label(m->camera_labels[a], vog_nes_keys_get_camera(binding_file("keybinds.ini"), a));
}

// Binds a primary key for player 1 to 8 and redraws its label; key 0 clears it. Each console
// checks its own range and ignores anything outside it; genesis, for example, takes only players 1
// and 2.
void vog_bind_set_key(LauncherModel* m, int player, int input, int32_t key) {
    if (!m || player < 1 || player > 8 || input < 0) return;
    const int p = player - 1;
    if (is(m, "n64")) {
        if (input >= 18) return;
        // Key 0 is written as kind 0 with code -1; any other key is written as kind 1.
        vog_n64_cfg_set(binding_file("input.cfg"), 0, input, 0, key ? 1 : 0, key ? key : -1);
        refresh_n64_keys(m);
    } else if (is(m, "psx") || is(m, "gb") || is(m, "gbc")) {
        // Consoles with two slots go through the slot setter with slot 0.
        vog_bind_set_key_slot(m, player, input, 0, key);
    } else if (is(m, "nes")) {
        if (input >= 8) return;
        // A host-owned nes writes no file; only the label changes.
        if (!host_owned(m)) vog_nes_keys_set(binding_file("keybinds.ini"), p, input, key);
        label(m->key_labels[p][input], key);
    } else if (is(m, "genesis")) {
        if (player > 2 || input >= 12) return;
        vog_genesis_input_set_key(binding_file("settings.ini"), p, input, key);
        label(m->key_labels[p][input], key);
    } else {
        const int b = generic_button(m, input);
        // -1 for a row past the profile's layout, such as row 10 on gba.
        if (b < 0) return;
        ensure_generic();
        vog_keybinds_set(player, b, key);
        // The change is written through to the file at once.
        vog_keybinds_save();
        label(m->key_labels[p][input], key);
    }
}

// Only psx and gb/gbc are handled; every other profile is ignored. gb/gbc accepts player 1 only.
// Both reload the labels from the store after writing.
void vog_bind_set_key_slot(LauncherModel* m, int player, int input, int slot, int32_t key) {
    if (!m || player < 1 || player > 8 || slot < 0 || slot > 1) return;
    if (is(m, "psx")) {
        if (input < 0 || input >= 24) return;
        vog_psx_keys_set(binding_file("keybinds.ini"), player - 1, input, slot, key);
        binds_refresh_player(m, player);
    } else if (is(m, "gb") || is(m, "gbc")) {
        if (player != 1 || input < 0 || input >= 8) return;
        vog_gbc_keys_set(binding_file("runtime_prefs.ini"), input, slot, key);
        binds_refresh_player(m, 1);
    }
}

void vog_bind_n64_set_input(LauncherModel* m, int player, int input, int slot, int kind, int32_t code) {
    if (!is(m, "n64") || player < 1 || player > 8 || input < 0 || input >= 18 || slot < 0 || slot > 1) return;
    // Keyboard entries (kind 1) go to device 0. Any other kind goes to device 1 when the player's
    // input source is 2, otherwise to device 0; for example, kind 2 with source 2 lands on device
    // 1.
    const int device = kind == 1 ? 0 : m->settings.input_source[player - 1] == 2 ? 1 : 0;
    vog_n64_cfg_set(binding_file("input.cfg"), device, input, slot, kind, code);
    refresh_n64_keys(m);
}

// Records a pad binding under the player's saved pad guid: kind 1 is a button and kind 2 an axis,
// with direction's sign. gba, psx and n64 do nothing without a guid.
void vog_bind_set_pad_input(LauncherModel* m, int player, int input, int kind, int code, int direction) {
    if (!m || player < 1 || player > 8) return;
    const int p = player - 1;
    const char* guid = m->settings.pad_guid[p];
    if (is(m, "gba")) {
        if (player != 1 || input < 0 || input >= 10 || !guid[0]) return;
        const std::string pads = gba_pad_path();
        vog_pad_binds_set(&vog_pad_spec_gba, pads.c_str(), guid, input, kind, code, direction);
        vog_pad_binds_remember(&vog_pad_spec_gba, pads.c_str(), guid, m->player_pad_name[0], -1);
        vog_bind_refresh_all(m);
    } else if (is(m, "psx") || is(m, "n64")) {
        const bool psx = is(m, "psx");
        if (input < 0 || input >= (psx ? 24 : 18) || !guid[0]) return;
        const LauncherPadBindSpec* spec = psx ? &vog_pad_spec_psx : &vog_pad_spec_n64;
        const std::string pads = psx ? psx_pad_path() : n64_pad_path();
        vog_pad_binds_set(spec, pads.c_str(), guid, input, kind, code, direction);
        vog_pad_binds_remember(spec, pads.c_str(), guid, m->player_pad_name[p], -1);
        if (!psx) {
            // Mirrors the binding into input.cfg device 1. Button kind 1 becomes 2, and axis kind
            // 2 becomes 4 when the direction is negative and 3 otherwise. Anything else clears the
            // entry with code -1; for example, axis 1 pushed negative writes kind 4, code 1.
            int cfg_kind = kind == 1 ? 2 : kind == 2 ? (direction < 0 ? 4 : 3) : 0;
            vog_n64_cfg_set(binding_file("input.cfg"), 1, input, 0, cfg_kind, cfg_kind ? code : -1);
        }
        // Relabels only the changed input, whereas gba refreshes every player.
        vog_pad_binds_get(spec, pads.c_str(), guid, input, m->pad_labels[p][input], 32);
    } else if (is(m, "snes")) {
        snes_map_set_input(m, p, input, kind, code, direction);
    } else if (is(m, "genesis")) {
        if (player > 2 || input < 0 || input >= 12) return;
        vog_genesis_input_set_pad(binding_file("settings.ini"), p, input, kind, code, direction);
        genesis_pad_label(kind, code, direction < 0 ? -1 : 1, m->pad_labels[p][input]);
    }
}

void binds_reset_player(LauncherModel* m, int player) {
    if (!m || player < 1 || player > 8) return;
    const int p = player - 1;
    const char* guid = m->settings.pad_guid[p];
    const bool gamepad = m->settings.input_source[p] == 2;
    // Other gba cases, such as player 2 or a keyboard player, match no branch here and fall to the
    // generic else, which resets that player's keys.
    if (is(m, "gba") && player == 1 && gamepad) {
        vog_pad_binds_reset_device(&vog_pad_spec_gba, gba_pad_path().c_str(), guid);
        vog_bind_refresh_all(m);
    } else if (is(m, "n64")) {
        // With a gamepad source and a saved guid, both the pad map and input.cfg device 1 are
        // reset; otherwise only device 0 is reset.
        if (gamepad && guid[0]) {
            vog_pad_binds_reset_device(&vog_pad_spec_n64, n64_pad_path().c_str(), guid);
            vog_n64_cfg_reset_device(binding_file("input.cfg"), 1);
        } else {
            vog_n64_cfg_reset_device(binding_file("input.cfg"), 0);
        }
        vog_bind_refresh_all(m);
    } else if (is(m, "psx")) {
        // A saved guid resets the pad map even when the player now uses the keyboard; the keys are
        // reset only when there is no guid.
        if (guid[0])
            vog_pad_binds_reset_device(&vog_pad_spec_psx, psx_pad_path().c_str(), guid);
        else
            vog_psx_keys_reset_player(binding_file("keybinds.ini"), p);
        binds_refresh_player(m, player);
    } else if (is(m, "nes")) {
        if (!host_owned(m)) vog_nes_keys_reset_player(binding_file("keybinds.ini"), p);
        binds_refresh_player(m, player);
    } else if (is(m, "genesis")) {
        if (player > 2) return;
        vog_genesis_input_reset_player(binding_file("settings.ini"), p);
        binds_refresh_player(m, player);
    } else if (is(m, "gb") || is(m, "gbc")) {
        if (player != 1) return;
        vog_gbc_keys_reset(binding_file("runtime_prefs.ini"));
        binds_refresh_player(m, 1);
    } else {
        ensure_generic();
        vog_keybinds_reset_player(player);
        vog_keybinds_save();
        // snes also clears this player's pad map in the settings file.
        if (is(m, "snes")) snes_map_reset(config_path(), p);
        binds_refresh_player(m, player);
    }
}

void vog_bind_set_camera_key(LauncherModel* m, int action, int32_t key) {
    // Actions 0 to 11, and only while the nes keybinds file is in use.
    if (!is(m, "nes") || host_owned(m) || action < 0 || action > 11) return;
    vog_nes_keys_set_camera(binding_file("keybinds.ini"), action, key);
    label(m->camera_labels[action], key);
}

void vog_bind_reset_camera(LauncherModel* m) {
    if (!is(m, "nes") || host_owned(m)) return;
    vog_nes_keys_reset_camera(binding_file("keybinds.ini"));
    vog_bind_refresh_camera(m);
}

void vog_bind_set_zapper(bool mouse, bool crosshair) {
    // Has no model, checks no profile and leaves the model's Zapper flags unchanged.
    vog_nes_keys_set_zapper(binding_file("keybinds.ini"), mouse, crosshair);
}

// Writes hotkey 0 to 19 to [KeyMap] as modifiers in Ctrl, Alt, Shift order followed by SDL's key
// name; Return with Ctrl and Shift held writes 'Ctrl+Shift+Return'. Keycode 0, or a key SDL cannot
// name, writes 'None' and labels the hotkey (unbound).
void vog_bind_set_hotkey(LauncherModel* m, int index, int32_t keycode, uint16_t modifiers) {
    if (!m || index < 0 || index > 19) return;
    const char* name = keycode ? SDL_GetKeyName(SDL_Keycode(keycode)) : "";
    char text[64];
    if (!name || !*name) {
        vog_str_copy(text, sizeof text, "None");
        vog_str_copy(m->hotkey_labels[index], 32, "(unbound)");
    } else {
        // KMOD_CTRL, KMOD_ALT and KMOD_SHIFT each cover both the left and right keys.
        std::snprintf(text, sizeof text, "%s%s%s%s", (modifiers & KMOD_CTRL) ? "Ctrl+" : "",
                      (modifiers & KMOD_ALT) ? "Alt+" : "", (modifiers & KMOD_SHIFT) ? "Shift+" : "", name);
        vog_str_copy(m->hotkey_labels[index], 32, text);
    }
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config_path(), "KeyMap", kHotkeys[index].key, text);
}

// psx only, and the index has to be below both 4 and hotkey_count. Writes SDL's scancode name, or
// 'None' for 0, out-of-range or nameless codes. The raw scancode still goes into settings even
// when 'None' was written.
void vog_bind_set_shortcut_key(LauncherModel* m, int index, int32_t scancode) {
    if (!is(m, "psx") || index < 0 || index > 3 || index >= m->hotkey_count) return;
    const char* name = scancode > 0 && scancode < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(scancode)) : "";
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config_path(), "KeyMap", kShortcutKeys[index],
                      name && *name ? name : "None");
    m->settings.hotkey_key[index] = scancode;
}

