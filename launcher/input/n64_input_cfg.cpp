// The 64-bit console's input.cfg: a keyboard device and one controller
// mapping shared by all gamepads, two slots per input, rewritten whole.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"
#include "launcher/model/launcher_strings.h"

namespace {

// Input names as written in the file's keys. The index is the second dimension of Table::e, and
// the kb and pad rows in make_defaults follow this same order.
const char* const kInputs[18] = {"A",      "B",         "Z",         "START",      "DPAD_UP",  "DPAD_DOWN",
                                 "DPAD_LEFT", "DPAD_RIGHT", "L",      "R",          "C_UP",     "C_DOWN",
                                 "C_LEFT", "C_RIGHT",   "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
// Device index 0 is written "kb" and index 1 is written "pad". This index is the first dimension
// of Table::e.
const char* const kDevices[2] = {"kb", "pad"};
// Entry::kind indexes this list. Index 0 has no prefix and means unbound, so apply_line refuses it
// and write_file only writes kinds 1 to 7 with a prefix.
const char* const kPrefixes[8] = {"", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

// kind selects the prefix in kPrefixes and code is the number after the colon. The pair {0, -1} is
// the unbound value used everywhere in this file.
struct Entry {
    int32_t kind, code;
};
// Indexed as e[device][input][slot]: 2 devices, 18 inputs and 2 slots per input.
struct Table {
    Entry e[2][18][2];
};

// Every slot starts unbound. Keyboard slot 0 gets a kind-1 code for each input, and Z and START
// (indices 2 and 3) get a second keyboard slot. Pad slot 0 mixes kinds 2, 3 and 4, and Z alone
// gets a second pad slot.
Table make_defaults() {
    Table t;
    for (auto& d : t.e)
        for (auto& i : d)
            for (Entry& s : i) s = {0, -1};
    const int32_t kb[18] = {27, 29, 225, 40, 82, 81, 80, 79, 20, 8, 12, 14, 13, 15, 26, 22, 4, 7};
    for (int i = 0; i < 18; ++i) t.e[0][i][0] = {1, kb[i]};
    t.e[0][2][1] = {1, 44};
    t.e[0][3][1] = {1, 88};
    const Entry pad[18] = {{2, 0},  {2, 1}, {3, 4}, {2, 6}, {2, 11}, {2, 12}, {2, 13}, {2, 14}, {2, 9},
                           {2, 10}, {4, 3}, {3, 3}, {4, 2}, {3, 2},  {4, 1},  {3, 1},  {4, 0},  {3, 0}};
    for (int i = 0; i < 18; ++i) t.e[1][i][0] = pad[i];
    t.e[1][2][1] = {3, 5};
    return t;
}

// Both objects are defined in this file in this order, so g is copied from a kDefaults that is
// already built.
const Table kDefaults = make_defaults();
Table g = kDefaults;
// Cleared by vog_n64_cfg_forget, so the next get, set or reset reloads the file through ensure.
bool g_loaded = false;

void ensure(const char* path) {
    if (!g_loaded) vog_n64_cfg_load(path);
}

// A decimal number written whole: digits after an optional '-', nothing
// around them, within int32.
bool read_number(const std::string& s, long* out) {
    // digits is the offset of the first digit: 1 after a leading '-', else 0. "-" fails because
    // its size equals digits. "12345678901" fails at more than 10 digits. The cap keeps strtoll
    // from overflowing, and the int32 check follows. "-2147483648" passes.
    const size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() == digits || s.size() > digits + 10 || s.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = long(v);
    return true;
}

// Index of name in the table, compared exactly (the game's reader takes
// names and words in no other letter case, and trims no blank), else -1.
int index_of(const std::string& name, const char* const* table, int count) {
    for (int i = 0; i < count; ++i)
        if (name == table[i]) return i;
    return -1;
}

// Keys are "<dev>.<input>.<slot>", split at the first and last dot. "kb.A" has one dot and is
// skipped. In "kb.A.B.0" the input is "A.B", which is unknown, so the line is skipped. Any line
// that fails a check leaves the table unchanged.
void apply_line(const VogIniLine& line) {
    const std::string &left = line.name, &field = line.value;
    const size_t d1 = left.find('.'), d2 = left.rfind('.');
    if (d1 == std::string::npos || d1 == d2) return;
    const int device = index_of(left.substr(0, d1), kDevices, 2);
    const int input = index_of(left.substr(d1 + 1, d2 - d1 - 1), kInputs, 18);
    long slot = 0;
    if (device < 0 || input < 0 || !read_number(left.substr(d2 + 1), &slot) || slot < 0 || slot > 1) return;
    Entry entry{0, -1};
    if (field != "none") {
        const size_t colon = field.find(':');
        long code = 0;
        if (colon == std::string::npos || !read_number(field.substr(colon + 1), &code)) return;
        const int kind = index_of(field.substr(0, colon), kPrefixes, 8);
        // Index 0 (an empty prefix, as in ":5") and -1 (an unknown prefix) are both refused.
        if (kind < 1) return;
        entry = {kind, int32_t(code)};
    }
    g.e[device][input][slot] = entry;
    // A slot-0 line drops the default second slot. A later slot-1 line brings it back, and
    // write_file always writes slot 0 before slot 1, so a file it wrote reads back whole.
    if (slot == 0) g.e[device][input][1] = {0, -1};
}

// Rebuilds the whole file from g and ignores whatever the file held before.
void write_file(const char* path) {
    std::string s = "# Tinderbluff input bindings - managed by the launcher's\n"
                    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < 18; ++i)
            for (int slot = 0; slot < 2; ++slot) {
                const Entry& e = g.e[d][i][slot];
                // Big enough for the longest possible line, for example
                // "pad.STICK_RIGHT.1=joyaxis+:-2147483648".
                char line[96];
                // For example, the default pad slot {3, 5} for Z is written as "pad.Z.1=axis+:5".
                if (e.kind >= 1 && e.kind <= 7)
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", kDevices[d], kInputs[i], slot,
                                  kPrefixes[e.kind], int(e.code));
                else if (slot == 0 || e.kind != 0)
                    // An unbound slot 0 is written as "none": without the line its
                    // default would come back at the next start.
                    std::snprintf(line, sizeof line, "%s.%s.%d=none\n", kDevices[d], kInputs[i], slot);
                else
                    continue;
                // An unbound slot 1 is left out. Reading a slot-0 line already clears slot 1, so
                // leaving it out reads back as unbound.
                s += line;
            }
    vog_store_write(VOG_STORE_N64_KEYS, path, s);
}

}  // namespace

void vog_n64_cfg_forget() { g_loaded = false; }

// Starts again from the defaults, so an input the file does not name keeps its default. The read's
// result is not checked: an empty stream just leaves the defaults in place.
void vog_n64_cfg_load(const char* path) {
    g = kDefaults;
    std::istringstream in;
    vog_read_text_stream(VOG_STORE_N64_KEYS, path, &in);
    vog_ini_each(VOG_STORE_N64_KEYS, in.str(), [](size_t, const VogIniLine& line) { apply_line(line); });
    g_loaded = true;
}

// Out-of-range indices report {0, -1}. A null out pointer is skipped.
void vog_n64_cfg_get(const char* path, int device, int input, int slot, int32_t* kind, int32_t* code) {
    ensure(path);
    Entry e{0, -1};
    if (device >= 0 && device < 2 && input >= 0 && input < 18 && slot >= 0 && slot < 2) e = g.e[device][input][slot];
    if (kind) *kind = e.kind;
    if (code) *code = e.code;
}

// Kind 0 always stores code -1. Unlike a slot-0 line in the file, this leaves the other slot
// alone. With an empty or null path the change stays in memory only.
void vog_n64_cfg_set(const char* path, int device, int input, int slot, int32_t kind, int32_t code) {
    ensure(path);
    if (device < 0 || device >= 2 || input < 0 || input >= 18 || slot < 0 || slot >= 2) return;
    g.e[device][input][slot] = kind == 0 ? Entry{0, -1} : Entry{kind, code};
    if (path && *path) write_file(path);
}

void vog_n64_cfg_reset_device(const char* path, int device) {
    ensure(path);
    if (device < 0 || device >= 2) return;
    // Copies both slots of all 18 inputs for this one device and leaves the other device as it is.
    std::memcpy(g.e[device], kDefaults.e[device], sizeof g.e[device]);
    if (path && *path) write_file(path);
}

// Turns a binding into display text. Kind 1 uses SDL's scancode name and falls back to "Key <n>"
// for code 0, a code out of range or an empty name. Kinds 2 to 4 take names from the local tables
// and fall back to a generic word. Kinds 5 to 7 show the number. Kind 0 and unknown kinds get one
// fixed string.
void vog_n64_cfg_label(int32_t kind, int32_t code, char* out, size_t size) {
    static const char* const kButtons[15] = {"A",  "B",  "X",  "Y",  "Back", "Guide", "Start", "L3",
                                             "R3", "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    static const char* const kPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
    static const char* const kMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    // Without this guard snprintf would get a null buffer or a size of zero.
    if (!out || size == 0) return;
    switch (kind) {
        case 1: {
            const char* n = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
            if (n && *n)
                std::snprintf(out, size, "%s", n);
            else
                std::snprintf(out, size, "Key %d", int(code));
            return;
        }
        case 2: std::snprintf(out, size, "%s", code >= 0 && code < 15 ? kButtons[code] : "Button"); return;
        case 3: std::snprintf(out, size, "%s", code >= 0 && code < 6 ? kPlus[code] : "Axis+"); return;
        case 4: std::snprintf(out, size, "%s", code >= 0 && code < 6 ? kMinus[code] : "Axis-"); return;
        case 5: std::snprintf(out, size, "Btn %d", int(code)); return;
        case 6: std::snprintf(out, size, "Axis %d+", int(code)); return;
        case 7: std::snprintf(out, size, "Axis %d-", int(code)); return;
        default: std::snprintf(out, size, "\xE2\x80\x94"); return;
    }
}
