// The disc console's keyboard keybinds.ini: two keys per input for five
// players, written whole in one canonical form after every change (the game
// reads and regenerates the same file).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"

namespace {

// Key names of the 24 inputs in index order, used both to match file lines and to write them; bit
// i of kFormatMask refers to kInputs[i].
const char* const kInputs[24] = {"up",    "down",  "left",    "right",   "triangle", "circle", "cross", "square",
                                 "l1",    "l2",    "r1",      "r2",      "l3",       "r3",     "start", "select",
                                 "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",  "rs_down", "rs_left", "rs_right"};
// Default primary code for each input; zero entries leave the input unbound, and alternate slots
// always default to 0.
const int32_t kDefaults[24] = {82, 81, 80, 79, 4, 22, 27, 29, 20, 8, 26, 21, 23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0};
// Inputs whose presence proves the file is in this format.
const uint32_t kFormatMask = 0xF0u | (1u << 8) | (1u << 10) | 0xFF0000u;

// keys[player][input][slot] for five players, slot 0 primary and 1 alternate; loaded stops ensure
// from re-reading.
struct PsxStore {
    int32_t keys[5][24][2];
    bool loaded;
};
// One store for the whole program; loaded does not record which path was read, so calls with
// another path use the same data until vog_psx_keys_forget.
PsxStore g;

void defaults(int p) {
    for (int i = 0; i < 24; ++i) {
        g.keys[p][i][0] = kDefaults[i];
        g.keys[p][i][1] = 0;
    }
}

void ensure(const char* path) {
    // Loads lazily on the first access through any getter or setter.
    if (!g.loaded) vog_psx_keys_load(path);
}

// Empty text is 0 (unbound); otherwise vog_key_from_name decides the code.
int32_t key_text(const std::string& t) { return t.empty() ? 0 : vog_key_from_name(t.c_str(), true); }

}  // namespace

// Only clears the flag; the next access reloads from the file.
void vog_psx_keys_forget() { g.loaded = false; }

void vog_psx_keys_load(const char* path) {
    // Defaults first, so inputs the file leaves out keep their default keys.
    for (int p = 0; p < 5; ++p) defaults(p);
    std::istringstream in;
    bool missing = false;
    if (!vog_read_text_stream(VOG_STORE_PSX_KEYS, path, &in, &missing)) {
        g.loaded = true;
        // Only a missing file is created; an unreadable one stays the user's.
        if (missing) vog_psx_keys_write(path);
        return;
    }
    // player -1 makes lines before any header, or under an unrecognised header, ignored.
    int player = -1, format_lines = 0, assignments = 0;
    vog_ini_each(VOG_STORE_PSX_KEYS, in.str(), [&](size_t, const VogIniLine& line) {
        if (line.kind == VogIniLine::HEADER) {
            // "player" and a number 1..5 as strtol reads it, as the game does.
            player = -1;
            if (vog_ini_same_section(VOG_STORE_PSX_KEYS, line.name.substr(0, 6), "player")) {
                char* end = nullptr;
                // strtol skips leading spaces and stops at the first non-digit: "player3" gives
                // index 2, "player9" or "playerx" gives -1; text after the digits is not checked.
                long n = std::strtol(line.name.c_str() + 6, &end, 10);
                if (end != line.name.c_str() + 6 && n >= 1 && n <= 5) player = int(n - 1);
            }
            return;
        }
        if (player < 0) return;
        // Compared through vog_ini_same_key, so matching follows that store's key rules.
        for (int i = 0; i < 24; ++i) {
            if (!vog_ini_same_key(VOG_STORE_PSX_KEYS, line.name, kInputs[i])) continue;
            const std::string& value = line.value;
            // Split at the first comma: "A, B" sets primary A and alternate B; without a comma the
            // alternate becomes 0.
            size_t comma = value.find(',');
            g.keys[player][i][0] = key_text(vog_trim(value.substr(0, comma)));
            g.keys[player][i][1] = comma == std::string::npos ? 0 : key_text(vog_trim(value.substr(comma + 1)));
            ++assignments;
            // Counts assignments to inputs named in kFormatMask, which mark the file as this
            // format.
            if (kFormatMask & (1u << i)) ++format_lines;
        }
    });
    g.loaded = true;
    // A recognised file is kept without rewriting; only players whose primaries are all 0 get the
    // default primaries back, with alternates left as read.
    if (format_lines > 0) {
        for (int p = 0; p < 5; ++p) {
            bool any = false;
            for (int i = 0; i < 24; ++i) any |= g.keys[p][i][0] != 0;
            if (!any)
                for (int i = 0; i < 24; ++i) g.keys[p][i][0] = kDefaults[i];
        }
    } else if (assignments == 0) {
        // Empty or foreign: the defaults, written out.
        for (int p = 0; p < 5; ++p) defaults(p);
        // The rewrite replaces the file with defaults for all five players.
        vog_psx_keys_write(path);
    } else {
        // A hand-made file that names only some inputs keeps them: the file is
        // completed in the canonical form, not replaced by the defaults.
        vog_psx_keys_write(path);
    }
}

// Out-of-range player, input or slot reads as 0 (unbound).
int32_t vog_psx_keys_get(const char* path, int player, int input, int slot) {
    ensure(path);
    if (player < 0 || player >= 5 || input < 0 || input >= 24 || slot < 0 || slot > 1) return 0;
    return g.keys[player][input][slot];
}

int32_t vog_psx_keys_get_primary(const char* path, int player, int input) {
    return vog_psx_keys_get(path, player, input, 0);
}

void vog_psx_keys_set(const char* path, int player, int input, int slot, int32_t code) {
    ensure(path);
    if (player < 0 || player >= 5 || input < 0 || input >= 24 || slot < 0 || slot > 1) return;
    // A nonzero code already in the other slot of the same input is removed there, so one input
    // never holds a key twice; code 0 clears only this slot.
    if (code != 0 && g.keys[player][input][1 - slot] == code) g.keys[player][input][1 - slot] = 0;
    g.keys[player][input][slot] = code;
    // Every change is written to the file at once.
    vog_psx_keys_write(path);
}

void vog_psx_keys_set_primary(const char* path, int player, int input, int32_t code) {
    vog_psx_keys_set(path, player, input, 0, code);
}

void vog_psx_keys_reset_player(const char* path, int player) {
    ensure(path);
    if (player < 0 || player >= 5) return;
    // Primaries back to defaults and alternates cleared for that player only.
    defaults(player);
    vog_psx_keys_write(path);
}

void vog_psx_keys_save(const char* path) {
    ensure(path);
    vog_psx_keys_write(path);
}

void vog_psx_keys_write(const char* path) {
    // Without a path nothing is written, though in-memory changes stay.
    if (!path || !*path) return;
    std::string s =
        "# Quillmere Keyboard Keybinds (keyboard -> DualShock).\n"
        "# Written by halden-ui's launcher (psx_keybinds-compatible format);\n"
        "# also read/regenerated by the game's own runtime. Edit values and\n"
        "# restart, or rebind live in the launcher's Controls page.\n"
        "# Use SDL key names, or \"None\" to leave an input unbound.\n\n";
    for (int p = 0; p < 5; ++p) {
        // The same "player" plus 1-based number header the loader parses.
        s += "[player" + std::to_string(p + 1) + "]\n";
        for (int i = 0; i < 24; ++i) {
            char line[160];
            // The alternate is written only when set, so single-key lines carry no comma; %-9s
            // pads the names to line up the "=" signs.
            if (g.keys[p][i][1])
                std::snprintf(line, sizeof line, "%-9s = %s, %s\n", kInputs[i],
                              vog_key_file_name(g.keys[p][i][0], true).c_str(),
                              vog_key_file_name(g.keys[p][i][1], true).c_str());
            else
                std::snprintf(line, sizeof line, "%-9s = %s\n", kInputs[i], vog_key_file_name(g.keys[p][i][0], true).c_str());
            s += line;
        }
        s += "\n";
    }
    // Always the full file: header comment, then all five players and all 24 inputs.
    vog_store_write(VOG_STORE_PSX_KEYS, path, s);
}
