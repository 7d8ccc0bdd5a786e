// The 16-bit console's [input.pN] sections of settings.ini: the launcher reads
// only those and rewrites one player's section in place, keeping every other
// line of the game's settings file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"
#include "launcher/model/launcher_strings.h"

namespace {

// The index order here is shared by kKeys, kPadButtons, g.keys and g.pads. Each name becomes the
// suffix of a "key." or "pad." entry.
const char* const kButtons[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
// Keyboard defaults exist only for players 1 and 2; defaults() gives players 3 and 4 all zeros.
const int32_t kKeys[2][12] = {{82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42},
                              {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56}};
// Every player's default pad binding is kind 1 with the code at the same button index.
const int32_t kPadButtons[12] = {11, 12, 13, 14, 0, 1, 2, 6, 3, 9, 10, 4};

struct Pad {
    // kind is 0 for none, 1 for a button and 2 for an axis, matching the text write_player
    // produces. sign is -1 or +1 only for axes and 0 otherwise.
    int32_t kind, code, sign;
};
struct GenesisStore {
    int32_t keys[4][12];
    Pad pads[4][12];
    bool loaded;
};
GenesisStore g;

void defaults(int p) {
    for (int b = 0; b < 12; ++b) {
        g.keys[p][b] = p < 2 ? kKeys[p][b] : 0;
        g.pads[p][b] = {1, kPadButtons[b], 0};
    }
}

void ensure(const char* path) {
    // The table is loaded only once. Later calls with a different path use the cached values until
    // forget clears the flag.
    if (!g.loaded) vog_genesis_input_load(path);
}

// A null or empty path falls back to "settings.ini".
const char* file(const char* path) { return path && *path ? path : "settings.ini"; }

std::string section_name(int player) { return "input.p" + std::to_string(player + 1); }

}  // namespace

// Only the flag is cleared; the next load resets every player to the defaults before parsing.
void vog_genesis_input_forget() { g.loaded = false; }

void vog_genesis_input_load(const char* path) {
    // Defaults are applied first and the read result is ignored, so a missing file or missing keys
    // yields the defaults.
    for (int p = 0; p < 4; ++p) defaults(p);
    std::istringstream in;
    vog_read_text_stream(VOG_STORE_GENESIS_INPUT, file(path), &in);
    int player = -1;
    vog_ini_each(VOG_STORE_GENESIS_INPUT, in.str(), [&](size_t, const VogIniLine& line) {
        if (line.kind == VogIniLine::HEADER) {
            player = -1;
            for (int p = 0; p < 4; ++p)
                if (vog_ini_same_section(VOG_STORE_GENESIS_INPUT, line.name, section_name(p))) player = p;
            return;
        }
        if (player < 0) return;
        const std::string& value = line.value;
        for (int b = 0; b < 12; ++b) {
            if (vog_ini_same_key(VOG_STORE_GENESIS_INPUT, line.name, std::string("key.") + kButtons[b]))
                g.keys[player][b] = int32_t(std::strtol(value.c_str(), nullptr, 10));
            if (!vog_ini_same_key(VOG_STORE_GENESIS_INPUT, line.name, std::string("pad.") + kButtons[b])) continue;
            Pad& pad = g.pads[player][b];
            // A pad entry starts as none, so a value that is neither "button:" nor "axis:" unbinds
            // the button.
            pad = {0, 0, 0};
            if (value.compare(0, 7, "button:") == 0) {
                pad = {1, int32_t(std::strtol(value.c_str() + 7, nullptr, 10)), 0};
            } else if (value.compare(0, 5, "axis:") == 0) {
                // The sign comes from the character after the last colon. For example, "axis:3:-"
                // gives code 3 and sign -1, while "axis:3" checks '3' and gives +1.
                size_t last = value.rfind(':');
                pad = {2, int32_t(std::strtol(value.c_str() + 5, nullptr, 10)),
                       last + 1 < value.size() && value[last + 1] == '-' ? -1 : 1};
            }
        }
    });
    // The flag is set even when the file could not be read.
    g.loaded = true;
}

int32_t vog_genesis_input_get_key(const char* path, int player, int button) {
    ensure(path);
    return player >= 0 && player < 4 && button >= 0 && button < 12 ? g.keys[player][button] : 0;
}

void vog_genesis_input_get_pad(const char* path, int player, int button, int32_t* kind, int32_t* code, int32_t* sign) {
    ensure(path);
    Pad p{0, 0, 0};
    // Out-of-range indices report kind, code and sign all 0, and null out-pointers are skipped.
    if (player >= 0 && player < 4 && button >= 0 && button < 12) p = g.pads[player][button];
    if (kind) *kind = p.kind;
    if (code) *code = p.code;
    if (sign) *sign = p.sign;
}

void vog_genesis_input_set_key(const char* path, int player, int button, int32_t scancode) {
    ensure(path);
    if (player < 0 || player >= 4 || button < 0 || button >= 12) return;
    g.keys[player][button] = scancode;
    // Each change writes that player's section to disk right away.
    vog_genesis_input_write_player(path, player);
}

void vog_genesis_input_set_pad(const char* path, int player, int button, int32_t kind, int32_t code,
                               int32_t direction) {
    ensure(path);
    if (player < 0 || player >= 4 || button < 0 || button >= 12) return;
    // The direction is reduced to -1 or +1 for axes and stored as 0 for other kinds.
    g.pads[player][button] = {kind, code, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    vog_genesis_input_write_player(path, player);
}

void vog_genesis_input_reset_player(const char* path, int player) {
    ensure(path);
    if (player < 0 || player >= 4) return;
    defaults(player);
    vog_genesis_input_write_player(path, player);
}

void vog_genesis_input_write_player(const char* path, int player) {
    // Only this player's section is written; other players' in-memory changes reach the file
    // through their own calls.
    if (player < 0 || player >= 4) return;
    std::string text;
    // The user's file is never replaced by one made from defaults.
    if (!vog_store_text_for_change(VOG_STORE_GENESIS_INPUT, file(path), &text)) return;
    std::vector<std::string> lines = vog_text_lines(text);
    const std::string section = section_name(player);
    for (int b = 0; b < 12; ++b)
        vog_ini_set_line(VOG_STORE_GENESIS_INPUT, &lines, section.c_str(), (std::string("key.") + kButtons[b]).c_str(),
                         std::to_string(g.keys[player][b]).c_str(), false);
    for (int b = 0; b < 12; ++b) {
        const Pad& p = g.pads[player][b];
        char field[32];
        // This text is what load parses. Kind 0, and any kind other than 1 or 2, is written as
        // "none".
        if (p.kind == 1)
            std::snprintf(field, sizeof field, "button:%d", int(p.code));
        else if (p.kind == 2)
            std::snprintf(field, sizeof field, "axis:%d:%c", int(p.code), p.sign < 0 ? '-' : '+');
        else
            std::snprintf(field, sizeof field, "none");
        vog_ini_set_line(VOG_STORE_GENESIS_INPUT, &lines, section.c_str(), (std::string("pad.") + kButtons[b]).c_str(),
                         field, false);
    }
    // The whole line list is written back, so lines outside this section pass through as they were
    // read.
    vog_ini_write_lines(VOG_STORE_GENESIS_INPUT, file(path), lines);
}
