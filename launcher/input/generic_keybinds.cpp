// The generic keybinds.ini of every console without a keyboard file of its
// own: 8 players x 16 buttons, saved whole after each change.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"

namespace {

const char* const kNames[16] = {"a", "b", "x", "y", "l", "r", "start", "select",
                                "up", "down", "left", "right", "l2", "r2", "l3", "r3"};
const int32_t kDefaults[16] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

struct Tables {
    Tables() {
        for (int p = 0; p < 2; ++p) std::memcpy(keys[p], kDefaults, sizeof kDefaults);
    }
    int32_t keys[8][16] = {};
};
Tables g;
char g_path[4096] = "";  // whole: a path as long as the system takes
unsigned g_present = 0;  // bit p: player p + 1's section was in the file (players 3..8)
bool g_loaded = false;

int player_index(int player) { return player >= 2 && player <= 8 ? player - 1 : 0; }

}  // namespace

void vog_keybinds_forget() {
    g = Tables{};
    g_path[0] = 0;
    g_present = 0;
    g_loaded = false;
}

bool vog_keybinds_loaded() { return g_loaded; }

void vog_keybinds_load(const char* path) {
    // Both separator kinds are searched so that paths using either slash style work, and whichever
    // comes later in the string wins. For example, "C:\games/rom.sfc" gives
    // "C:\games/keybinds.ini", so the ini sits next to the path passed in.
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    const char* back = path ? std::strrchr(path, '\\') : nullptr;
    const char* sep = slash > back ? slash : back;
    // If the directory prefix plus the file name would not fit in g_path with its terminator, the
    // bare name is used instead of a truncated path.
    if (sep && size_t(sep - path + 1) + std::strlen("keybinds.ini") < sizeof g_path)
        std::snprintf(g_path, sizeof g_path, "%.*skeybinds.ini", int(sep - path + 1), path);
    else
        std::snprintf(g_path, sizeof g_path, "keybinds.ini");
    // Loading does not reset g.keys, so any button the file leaves out keeps its current value;
    // only forget restores the defaults.
    g_present = 0;
    g_loaded = true;
    std::istringstream in;
    bool missing = false;
    // Only a missing file is written here, from whatever the table holds now.
    if (!vog_read_text_stream(VOG_STORE_GENERIC_KEYS, g_path, &in, &missing)) {
        // Only a missing file is created; an unreadable one stays the user's.
        if (missing) vog_keybinds_write();
        return;
    }
    // Stays -1 until a [playerN] header matches, so lines before any header or under other
    // sections are skipped.
    int player = -1;
    vog_ini_each(VOG_STORE_GENERIC_KEYS, in.str(), [&](size_t, const VogIniLine& line) {
        if (line.kind == VogIniLine::HEADER) {
            player = -1;
            for (int p = 0; p < 8; ++p)
                if (vog_ini_same_section(VOG_STORE_GENERIC_KEYS, line.name, "player" + std::to_string(p + 1))) {
                    player = p;
                    // Players 1 and 2 are not recorded because write emits their sections
                    // unconditionally.
                    if (player >= 2) g_present |= 1u << player;
                }
            return;
        }
        if (player < 0) return;
        // Each line is compared against all 16 names, and keys with no match are ignored.
        for (int b = 0; b < 16; ++b)
            if (vog_ini_same_key(VOG_STORE_GENERIC_KEYS, line.name, kNames[b]))
                g.keys[player][b] = vog_key_from_name(line.value.c_str(), false);
    });
    std::printf("[Keybinds] Loaded %s\n", g_path);
}

int32_t vog_keybinds_get(int player, int button) {
    return button >= 0 && button < 16 ? g.keys[player_index(player)][button] : 0;
}

void vog_keybinds_set(int player, int button, int32_t scancode) {
    if (button >= 0 && button < 16) g.keys[player_index(player)][button] = scancode;
}

void vog_keybinds_reset_player(int player) {
    int p = player_index(player);
    for (int b = 0; b < 16; ++b) g.keys[p][b] = p < 2 ? kDefaults[b] : 0;
}

void vog_keybinds_save() {
    // Gives save a path even when load never ran or forget cleared it.
    if (!g_path[0]) std::snprintf(g_path, sizeof g_path, "keybinds.ini");
    vog_keybinds_write();
}

void vog_keybinds_write() {
    std::string s =
        "# Controller Keybinds\n# Edit values to customize. Restart the game to apply.\n"
        "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
        "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
        "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n#\n"
        "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
        "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n#\n"
        "# Both players default to the same keys. Only a player whose Input\n"
        "# source is Keyboard reads them, so this is not a conflict unless you\n"
        "# put BOTH players on the keyboard -- rebind one if you do.\n\n";
    for (int p = 0; p < 8; ++p) {
        bool any = false;
        for (int b = 0; b < 16; ++b) any |= g.keys[p][b] != 0;
        // Players 3 to 8 are written only if some key is nonzero or their section was in the file
        // when loaded. For example, an all-zero player 5 that was never in the file is omitted,
        // but one that was in the file keeps its section.
        if (p >= 2 && !any && !(g_present & (1u << p))) continue;
        s += "[player" + std::to_string(p + 1) + "]\n";
        for (int b = 0; b < 16; ++b) {
            char line[64];
            // The name is padded to 7 columns so the "=" signs line up.
            std::snprintf(line, sizeof line, "%-7s = %s\n", kNames[b], vog_key_file_name(g.keys[p][b], false).c_str());
            s += line;
        }
        s += "\n";
    }
    const char* path = g_path[0] ? g_path : "keybinds.ini";
    if (vog_store_write(VOG_STORE_GENERIC_KEYS, path, s)) std::printf("[Keybinds] Wrote %s\n", path);
}

// Returns a pointer into the global table, so it stays valid and reflects later set, load and
// forget calls.
const int32_t* vog_keybinds_player1() { return g.keys[0]; }
int vog_keybinds_button_count() { return 16; }
const char* vog_keybinds_button_name(int index) { return index >= 0 && index < 16 ? kNames[index] : "?"; }

uint32_t vog_keybinds_button_mask(const uint8_t* state, int player) {
    if (!state) return 0;
    // Bits 11..0: b, y, select, start, up, down, left, right, a, x, l, r.
    static const int kBits[12] = {1, 3, 7, 6, 8, 9, 10, 11, 0, 2, 4, 5};
    const int32_t* keys = g.keys[player_index(player)];
    uint32_t mask = 0;
    for (int i = 0; i < 12; ++i) {
        int32_t k = keys[kBits[i]];
        // state is indexed by the bound value, so only values 1 to 511 are read. A value of 0 or
        // one out of range contributes nothing.
        if (k > 0 && k < 512 && state[k]) mask |= 1u << (11 - i);
    }
    return mask;
}
