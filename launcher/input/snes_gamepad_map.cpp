// The 16-bit console's gamepad map inside config.ini: one list of 12 button
// names per player in [GamepadMap] and one [Controller.<guid>] section per
// remembered pad, edited line by line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/input/snes_gamepad_map.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

namespace {

// Default entry for each list position, used for any position that a stored line leaves unfilled.
// The order is the list's own order, not the launcher's button order: kButtonPosition translates
// between the two.
const char* const kDefaultList[12] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                      "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Maps a launcher button (0..11) to its position in the stored list. The values are a permutation
// of 0..11, so each position belongs to exactly one button. Example: button 10 goes to position 5,
// whose default is "Start". Button 4 goes to position 6, whose default is "B".
const int kButtonPosition[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

// Any missing link (model, profile or id) counts as not this console, so callers can pass a partly
// filled model.
bool is_snes(const LauncherModel* m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "snes") == 0;
}

// Index 0 gives "Controls", 1 gives "ControlsP2" and 7 gives "ControlsP8". Anything outside 1..7,
// including negatives and 8, falls back to the first player's key.
std::string player_key(int index) {
    return index >= 1 && index <= 7 ? "ControlsP" + std::to_string(index + 1) : "Controls";
}

// Calls back with (section, key, value) for every assignment line.
template <typename F>
void each_line(const char* path, F f) {
    std::string text;
    // If the store cannot load the file, the callback never runs, so readers keep whatever
    // defaults they filled in beforehand.
    if (vog_store_load(VOG_STORE_HOST_SETTINGS, path, &text) != CYC_FILE_OK) return;
    // Carries the current header across lines. Lines before the first header are reported with an
    // empty section name.
    std::string section;
    vog_ini_each(VOG_STORE_HOST_SETTINGS, text, [&](size_t, const VogIniLine& line) {
        if (line.kind == VogIniLine::HEADER)
            section = line.name;
        else
            f(section, line.name, line.value);
    });
}

// player is 1-based (1..8) here, unlike the 0-based index that the snes_map_* functions take. A
// player with an empty guid has no device section.
bool has_device(const LauncherModel* m, int player) {
    return is_snes(m) && player >= 1 && player <= 8 && m->settings.pad_guid[player - 1][0];
}

// Does no range check itself: callers go through has_device first.
std::string device_section(const LauncherModel* m, int player) {
    return std::string("Controller.") + m->settings.pad_guid[player - 1];
}

// Text from the first '#' on is dropped. The rest is cut at commas into at most 12 trimmed fields,
// and a 13th or later field is ignored. A shorter list stops early and leaves the remaining
// entries as the caller set them. For example, "A, B" fills only entries 0 and 1.
void split_list(const std::string& value, char entries[12][48]) {
    std::string v = value.substr(0, value.find('#'));
    size_t start = 0;
    for (int i = 0; i < 12; ++i) {
        size_t comma = v.find(',', start);
        vog_str_copy(entries[i], 48, vog_trim(v.substr(start, comma == std::string::npos ? std::string::npos : comma - start)).c_str());
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// Joins the entries with ", " and caps the result at 767 characters. That cap fits the 768-byte
// buffer that vog_bind_snes_apply_device reads values into.
std::string join(char entries[12][48]) {
    std::string s;
    for (int i = 0; i < 12; ++i) {
        if (i) s += ", ";
        s += entries[i];
    }
    return s.substr(0, 767);
}

}  // namespace

// Starts from the defaults, then takes only the first matching [GamepadMap] line. Later duplicates
// are skipped by the found flag.
void snes_map_read(const char* config, int index, char entries[12][48]) {
    for (int i = 0; i < 12; ++i) vog_str_copy(entries[i], 48, kDefaultList[i]);
    const std::string key = player_key(index);
    bool found = false;
    each_line(config, [&](const std::string& section, const std::string& k, const std::string& value) {
        if (found || !vog_ini_same_section(VOG_STORE_HOST_SETTINGS, section, "GamepadMap") ||
            !vog_ini_same_key(VOG_STORE_HOST_SETTINGS, k, key))
            return;
        found = true;
        split_list(value, entries);
    });
}

void snes_map_write(const char* config, int index, char entries[12][48]) {
    // Replaces the player's whole list in one assignment. Every caller builds all 12 entries
    // first.
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, "GamepadMap", player_key(index).c_str(), join(entries).c_str());
}

void snes_map_reset(const char* config, int index) {
    char entries[12][48];
    for (int i = 0; i < 12; ++i) vog_str_copy(entries[i], 48, kDefaultList[i]);
    snes_map_write(config, index, entries);
}

// Matching is case-insensitive, so "lb" and "Rb" show as "L1" and "R1". Entries not in the table
// are shown as written. Output never exceeds 32 bytes, even when size is larger.
void snes_map_label(const char* entry, char* out, size_t size) {
    static const struct {
        const char* entry;
        const char* shown;
    } kForms[] = {{"L1", "L1"},       {"Lb", "L1"},       {"R1", "R1"},         {"Rb", "R1"},
                  {"L2", "L2"},       {"R2", "R2"},       {"L3", "L3"},         {"R3", "R3"},
                  {"Back", "Back"},   {"Guide", "Guide"}, {"Start", "Start"},   {"DpadUp", "D-Pad Up"},
                  {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"}};
    for (const auto& f : kForms)
        if (strcasecmp(entry, f.entry) == 0) {
            vog_str_copy(out, size < 32 ? size : 32, f.shown);
            return;
        }
    vog_str_copy(out, size < 32 ? size : 32, entry);
}

// Returns -1 for a button outside 0..11, so callers can tell a bad button from a real position.
int snes_map_position(int button) { return button >= 0 && button < 12 ? kButtonPosition[button] : -1; }

// kind 0 clears the slot. kind 1 takes code 0..14 as an index into kButtons. kind 2 with direction
// >= 0 accepts only code 4 (L2) or code 5 (R2). Any other input returns before the file is read,
// so nothing changes.
void snes_map_set_input(LauncherModel* m, int index, int button, int kind, int code,
                        int direction) {
    const char* config = vog_bind_config_path();
    if (!is_snes(m) || index < 0 || index > 7 || button < 0 || button > 11) return;
    static const char* const kButtons[15] = {"A",  "B",  "X",  "Y",  "Back", "Guide", "Start", "L3",
                                             "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
    const char* name = nullptr;
    if (kind == 0) name = "";
    else if (kind == 1 && code >= 0 && code <= 14) name = kButtons[code];
    else if (kind == 2 && direction >= 0 && code == 4) name = "L2";
    else if (kind == 2 && direction >= 0 && code == 5) name = "R2";
    if (!name) return;
    char entries[12][48];
    snes_map_read(config, index, entries);
    // The entry is stored at the button's list position, but the label below is cached under the
    // launcher button index.
    const int pos = kButtonPosition[button];
    vog_str_copy(entries[pos], 48, name);
    snes_map_write(config, index, entries);
    // An empty name is what kind 0 produces; it is shown as "(unbound)" instead of a blank label.
    if (*name)
        snes_map_label(name, m->pad_labels[index][button], 32);
    else
        vog_str_copy(m->pad_labels[index][button], 32, "(unbound)");
}

bool snes_controller_value(const char* config, const char* guid, const char* key, char* out, size_t size) {
    // out is cleared up front, so a false result always leaves an empty string.
    if (out && size) out[0] = 0;
    if (!guid || !*guid) return false;
    const std::string section = std::string("Controller.") + guid;
    bool found = false;
    each_line(config, [&](const std::string& s, const std::string& k, const std::string& value) {
        if (found || !vog_ini_same_section(VOG_STORE_HOST_SETTINGS, s, section) ||
            !vog_ini_same_key(VOG_STORE_HOST_SETTINGS, k, key))
            return;
        std::string v = vog_trim(value);
        // Blank values are skipped without setting found, so a later non-blank duplicate can still
        // answer. This is also why the blanks written by vog_bind_snes_forget_device read as
        // absent.
        if (v.empty()) return;
        found = true;
        vog_str_copy(out, size, v.c_str());
    });
    return found;
}

// Copies the player's current [GamepadMap] list into the pad's own section. The deadzone is
// clamped to 0..100, so 150 is saved as "100" and -5 as "0". Name is written only when the model
// has one.
void vog_bind_snes_save_device(LauncherModel* m, int player) {
    const char* config = vog_bind_config_path();
    if (!has_device(m, player)) return;
    char entries[12][48];
    snes_map_read(config, player - 1, entries);
    const std::string section = device_section(m, player);
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "Controls", join(entries).c_str());
    int dz = m->settings.stick_deadzone[player - 1];
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "Deadzone",
                      std::to_string(dz < 0 ? 0 : dz > 100 ? 100 : dz).c_str());
    if (m->player_pad_name[player - 1][0]) {
        char clean[64];
        vog_clean_text(clean, sizeof clean, m->player_pad_name[player - 1]);
        vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "Name", clean);
    }
}

void vog_bind_snes_rename_device(LauncherModel* m, int player, const char* name) {
    const char* config = vog_bind_config_path();
    if (!has_device(m, player) || !name || !*name) return;
    char clean[64];
    vog_clean_text(clean, sizeof clean, name);
    const std::string section = device_section(m, player);
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "Name", clean);
    // NameCustom records that the name was typed in rather than taken from the pad.
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "NameCustom", "1");
    vog_str_copy(m->player_pad_name[player - 1], 64, clean);
}

// Blanks the keys instead of removing them. Because snes_controller_value ignores blank values,
// vog_bind_snes_has_device_config answers false afterwards.
void vog_bind_snes_forget_device(LauncherModel* m, int player) {
    const char* config = vog_bind_config_path();
    if (!has_device(m, player)) return;
    const std::string section = device_section(m, player);
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "Controls", "");
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "Name", "");
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "Deadzone", "");
    vog_ini_set_value(VOG_STORE_HOST_SETTINGS, config, section.c_str(), "NameCustom", "0");
}

void vog_bind_snes_apply_device(LauncherModel* m, int player) {
    const char* config = vog_bind_config_path();
    if (!has_device(m, player)) return;
    const char* guid = m->settings.pad_guid[player - 1];
    char value[768];
    if (snes_controller_value(config, guid, "Controls", value, sizeof value)) {
        char entries[12][48];
        // The stored list is laid over the defaults, so a short list still yields 12 entries.
        for (int i = 0; i < 12; ++i) vog_str_copy(entries[i], 48, kDefaultList[i]);
        split_list(value, entries);
        snes_map_write(config, player - 1, entries);
    }
    // With no Deadzone stored the player gets 10. A non-numeric value parses to 0 through atoi
    // before clamping.
    int dz = 10;
    if (snes_controller_value(config, guid, "Deadzone", value, sizeof value)) {
        dz = std::atoi(value);
        dz = dz < 0 ? 0 : dz > 100 ? 100 : dz;
    }
    m->settings.stick_deadzone[player - 1] = dz;
    if (snes_controller_value(config, guid, "Name", value, sizeof value))
        vog_clean_text(m->player_pad_name[player - 1], 64, value);
    // Runs last, after the list, deadzone and name have all been applied.
    binds_refresh_player(m, player);
}

// Only Controls or Name count as a remembered setup; a Deadzone on its own does not.
bool vog_bind_snes_has_device_config(const LauncherModel* m, int player) {
    const char* config = vog_bind_config_path();
    if (!has_device(m, player)) return false;
    char value[768];
    const char* guid = m->settings.pad_guid[player - 1];
    return snes_controller_value(config, guid, "Controls", value, sizeof value) ||
           snes_controller_value(config, guid, "Name", value, sizeof value);
}
