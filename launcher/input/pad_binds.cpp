// The gamepad binding store engine, parameterised by a constant console
// description. Other sections of the file belong to the game and survive
// every rewrite; the file is replaced atomically.
#include "launcher/input/pad_binds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"
#include "launcher/model/launcher_strings.h"

namespace {

// Paired with kPsxDefaults by index, 24 each. A default is a game-controller source name, and axis
// sources carry a '+' or '-' sign.
const char* const kPsxNames[] = {"up",    "down",    "left",    "right",    "triangle", "circle",  "cross",
                                 "square", "l1",     "l2",      "r1",       "r2",       "l3",      "r3",
                                 "start", "select",  "ls_up",   "ls_down",  "ls_left",  "ls_right", "rs_up",
                                 "rs_down", "rs_left", "rs_right"};
const char* const kPsxDefaults[] = {"dpup",  "dpdown",  "dpleft",  "dpright",  "y",      "b",       "a",
                                    "x",     "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger",
                                    "leftstick", "rightstick", "start", "back", "lefty-", "lefty+", "leftx-",
                                    "leftx+", "righty-", "righty+", "rightx-", "rightx+"};
// Null-terminated, because the marker scan in pad_store_get stops at the first null.
const char* const kPsxMarkers[] = {"ls_", "rs_", nullptr};
// Each console's name table and default table are paired by index and must have the same length.
const char* const kSnesNames[] = {"up", "down", "left", "right", "select", "start", "a", "b", "x", "y", "l", "r"};
const char* const kSnesDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back", "start",
                                     "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
const char* const kN64Names[] = {"a",       "b",        "z",       "start",   "dpad_up",  "dpad_down",
                                 "dpad_left", "dpad_right", "l",    "r",       "c_up",     "c_down",
                                 "c_left",  "c_right",  "stick_up", "stick_down", "stick_left", "stick_right"};
const char* const kN64Defaults[] = {"a",       "b",       "lefttrigger+", "start",  "dpup",   "dpdown",
                                    "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                    "rightx-", "rightx+", "lefty-", "lefty+", "leftx-", "leftx+"};
const char* const kGbaNames[] = {"up", "down", "left", "right", "a", "b", "l", "r", "start", "select"};
const char* const kGbaDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "a", "b",
                                    "leftshoulder", "rightshoulder", "start", "back"};

// One store per spec, found by the spec's address. Two specs with the same contents still get
// separate slots.
LauncherPadBindStore g_stores[VOG_PAD_MAX_STORES];

// Clamps to 0 through 24, the number of rows that pad_store_get clears in mapping, so a bad
// input_count cannot index past the tables.
int count_of(const LauncherPadBindSpec* s) { return s->input_count < 0 ? 0 : s->input_count < 24 ? s->input_count : 24; }

// A missing default table or a null entry gives "", which callers treat as unbound.
const char* default_of(const LauncherPadBindSpec* s, int i) {
    return s->default_values && s->default_values[i] ? s->default_values[i] : "";
}

// Lowercases with std::tolower, one byte at a time.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Exact, case-sensitive compare. GUIDs read from section headers are lowered first, so callers
// must pass them lowercase to match. A null or empty GUID finds nothing.
LauncherPadBindDevice* find_device(LauncherPadBindStore* st, const char* guid) {
    if (!guid || !*guid) return nullptr;
    for (LauncherPadBindDevice& d : st->devices)
        if (d.used && std::strcmp(d.guid, guid) == 0) return &d;
    return nullptr;
}

// The used table with the GUID, else a fresh one starting from [mapping].
LauncherPadBindDevice* device_for(LauncherPadBindStore* st, const char* guid) {
    // A new device table copies the shared [mapping] row by row and falls back to the spec default
    // where a row is empty. A fresh pad therefore starts out identical to the shared mapping. When
    // every slot is used, the result is null.
    if (LauncherPadBindDevice* d = find_device(st, guid)) return d;
    for (LauncherPadBindDevice& d : st->devices) {
        if (d.used) continue;
        d = LauncherPadBindDevice{};
        d.used = 1;
        d.deadzone = st->spec->default_deadzone;
        vog_str_copy(d.guid, sizeof d.guid, guid ? guid : "");
        for (int i = 0; i < count_of(st->spec); ++i)
            vog_str_copy(d.values[i], 48, st->mapping[i][0] ? st->mapping[i] : default_of(st->spec, i));
        return &d;
    }
    return nullptr;
}

// The key is cut to 31 characters, lowered and matched exactly; a key that names no input is
// ignored. Only the first comma-separated source is kept. For example "A, B" becomes "a". "none"
// and "disabled" become empty, which means unbound.
void parse_entry(const LauncherPadBindSpec* spec, const std::string& key_in, const std::string& value_in,
                 char (*values)[48]) {
    std::string key = lower(key_in.substr(0, 31));
    int input = -1;
    for (int i = 0; i < count_of(spec); ++i)
        if (key == spec->input_names[i]) input = i;
    if (input < 0) return;
    std::string value = value_in.substr(0, 47);
    size_t comma = value.find(',');
    if (comma != std::string::npos) value.resize(comma);
    value = lower(vog_trim(value));
    if (value == "none" || value == "disabled") value.clear();
    vog_str_copy(values[input], 48, value.c_str());
}

int clamp100(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

// The section a header opens, as the reader takes it; a device section with
// its GUID in *guid.
enum PadSection { kOther, kMapping, kGamepads, kDevice };
// The header is cut to 95 characters. "mapping." needs at least one character after it to count as
// a device section. The GUID is the next 39 characters, lowered, so "[mapping.03ABC]" gives
// "03abc". save uses the same test to drop these sections.
PadSection section_of(const std::string& header, std::string* guid) {
    const std::string name = header.substr(0, 95);
    if (vog_ini_same_section(VOG_STORE_PAD_BINDS, name, "mapping")) return kMapping;
    if (vog_ini_same_section(VOG_STORE_PAD_BINDS, name, "gamepads")) return kGamepads;
    if (name.size() > 8 && vog_ini_same_section(VOG_STORE_PAD_BINDS, name.substr(0, 8), "mapping.")) {
        if (guid) *guid = lower(name.substr(8, 39));
        return kDevice;
    }
    return kOther;
}

// A device section that cannot get a table is read as kOther, so its lines are dropped.
void read_text(LauncherPadBindStore* st, const std::string& text) {
    PadSection section = kOther;
    LauncherPadBindDevice* device = nullptr;
    vog_ini_each(VOG_STORE_PAD_BINDS, text, [&](size_t, const VogIniLine& line) {
        if (line.kind == VogIniLine::HEADER) {
            std::string guid;
            section = section_of(line.name, &guid);
            if (section == kDevice) {
                device = device_for(st, guid.c_str());
                if (!device) section = kOther;
            }
            return;
        }
        const std::string &key = line.name, &value = line.value;
        if (section == kMapping) {
            parse_entry(st->spec, key, value, st->mapping);
        } else if (section == kGamepads) {
            // Each [gamepads] line creates a table for its GUID if none exists yet, and always
            // replaces that table's display name.
            if (LauncherPadBindDevice* d = device_for(st, lower(key).substr(0, 39).c_str()))
                vog_clean_text(d->display_name, sizeof d->display_name, value.c_str());
        } else if (section == kDevice && device) {
            std::string k = lower(key.substr(0, 31));
            // atoi reads text that is not a number as 0, and the value is then clamped to 0
            // through 100.
            if (k == "deadzone") device->deadzone = clamp100(std::atoi(value.c_str()));
            else if (k == "name_custom") device->name_custom = std::atoi(value.c_str()) != 0;
            else if (k == "name") {
                // A name key only fills an empty display name, so a [gamepads] entry read earlier
                // keeps priority.
                if (!device->display_name[0])
                    vog_clean_text(device->display_name, sizeof device->display_name, value.c_str());
            } else {
                // Any other key is tried as an input name. Unknown keys fall through parse_entry
                // without effect.
                parse_entry(st->spec, key, value, device->values);
            }
        }
    });
}

// Within [repair_start, repair_start + repair_length), clipped to the input count, an input set to
// another input's default while that other input still holds it is put back to its own default.
// For example, if input 4 defaults to "y" but holds "a", and input 6 defaults to "a" and holds
// "a", input 4 becomes "y" again.
bool repair(const LauncherPadBindSpec* spec, char (*values)[48]) {
    const int n = count_of(spec);
    if (spec->input_count < 0) return false;
    int start = spec->repair_start < 0 ? 0 : spec->repair_start;
    int end = start + spec->repair_length;
    if (end > n) end = n;
    bool changed = false;
    for (int i = start; i < end; ++i) {
        if (!values[i][0] || std::strcmp(values[i], default_of(spec, i)) == 0) continue;
        for (int j = start; j < end; ++j) {
            if (j == i) continue;
            if (std::strcmp(default_of(spec, j), values[i]) == 0 && std::strcmp(values[j], default_of(spec, j)) == 0) {
                vog_str_copy(values[i], 48, default_of(spec, i));
                changed = true;
                break;
            }
        }
    }
    return changed;
}

void save(LauncherPadBindStore* st) {
    const LauncherPadBindSpec* spec = st->spec;
    std::string text;
    // A file refused unread stays the user's.
    if (!vog_store_text_for_change(VOG_STORE_PAD_BINDS, st->path, &text)) return;
    std::string out;
    bool kept = false;
    bool own = false;
    // The store's own sections go as the reader finds them (a long line read
    // as several may open one); every other line stays.
    for (const std::string& line : vog_text_lines(text)) {
        // Blank lines are dropped everywhere, including inside sections that are kept.
        if (line.empty()) continue;
        // line_own starts from the state before this line. A header that opens the line decides
        // the line itself. A header later in the line changes only the state for the lines that
        // follow, so a line such as "x = 1[mapping]" is kept while the section it opens is
        // dropped.
        const std::vector<VogIniLine> parts = vog_ini_parse(VOG_STORE_PAD_BINDS, line);
        bool line_own = own;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].kind != VogIniLine::HEADER) continue;
            own = section_of(parts[i].name, nullptr) != kOther;
            if (i == 0) line_own = own;
        }
        if (line_own) continue;
        out += line + "\n";
        kept = true;
    }
    // When the file kept no line of its own, the spec's header text replaces it. A null header
    // leaves out empty.
    if (!kept && spec->header_comment) out = spec->header_comment;
    // A width below 1 means the longest input name, but never less than 11, the length of
    // "name_custom".
    int width = spec->name_column_width;
    if (width < 1) {
        width = 11;
        for (int i = 0; i < count_of(spec); ++i) width = std::max(width, int(std::strlen(spec->input_names[i])));
    }
    auto entry = [&](const char* key, const std::string& value) {
        // snprintf cuts any line longer than 159 characters.
        char line[160];
        std::snprintf(line, sizeof line, "%-*s = %s\n", width, key, value.c_str());
        out += line;
    };
    bool named = false;
    // [gamepads] is written only when some used device has a name.
    for (const LauncherPadBindDevice& d : st->devices) named |= d.used && d.display_name[0];
    if (named) {
        out += "[gamepads]\n";
        for (const LauncherPadBindDevice& d : st->devices)
            if (d.used && d.display_name[0]) out += std::string(d.guid) + " = " + d.display_name + "\n";
        out += "\n";
    }
    out += "[mapping]\n";
    // Empty values are written as "none", which parse_entry reads back as empty.
    for (int i = 0; i < count_of(spec); ++i) entry(spec->input_names[i], st->mapping[i][0] ? st->mapping[i] : "none");
    out += "\n";
    for (const LauncherPadBindDevice& d : st->devices) {
        if (!d.used) continue;
        out += std::string("[mapping.") + d.guid + "]\n";
        entry("deadzone", std::to_string(clamp100(d.deadzone)));
        entry("name_custom", d.name_custom ? "1" : "0");
        for (int i = 0; i < count_of(spec); ++i) entry(spec->input_names[i], d.values[i][0] ? d.values[i] : "none");
        out += "\n";
    }
    vog_store_write(VOG_STORE_PAD_BINDS, st->path, out);
}

// A new slot is value-initialised before it takes the spec. When all VOG_PAD_MAX_STORES slots
// belong to other specs, a message goes to stderr and the result is null.
LauncherPadBindStore* slot_for(const LauncherPadBindSpec* spec) {
    if (!spec) return nullptr;
    for (LauncherPadBindStore& s : g_stores)
        if (s.spec == spec) return &s;
    for (LauncherPadBindStore& s : g_stores)
        if (!s.spec) {
            s = LauncherPadBindStore{};
            s.spec = spec;
            return &s;
        }
    std::fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise VOG_PAD_MAX_STORES\n",
                 static_cast<const void*>(spec));
    return nullptr;
}

LauncherPadBindStore* pad_store_get(const LauncherPadBindSpec* spec, const char* path) {
    LauncherPadBindStore* st = slot_for(spec);
    if (!st) return nullptr;
    // The cached store is reused only for the same path. A null path or a different path throws
    // away every device table and reloads.
    if (st->loaded && path && std::strcmp(path, st->path) == 0) return st;
    vog_str_copy(st->path, sizeof st->path, path ? path : "input.ini");
    for (int i = 0; i < 24; ++i) st->mapping[i][0] = 0;
    for (int i = 0; i < count_of(spec); ++i) vog_str_copy(st->mapping[i], 48, default_of(spec, i));
    for (LauncherPadBindDevice& d : st->devices) d = LauncherPadBindDevice{};
    std::string text;
    const CycFileStatus status = vog_store_load(VOG_STORE_PAD_BINDS, st->path, &text);
    // A file that exists but cannot be read is the user's: never replaced.
    if (status == CYC_FILE_REFUSED) {
        st->loaded = 1;
        return st;
    }
    read_text(st, text);
    bool changed = repair(spec, st->mapping);
    for (LauncherPadBindDevice& d : st->devices)
        if (d.used) changed |= repair(spec, d.values);
    // The file is written when it is missing, when repair changed a value, or when the spec has
    // markers and no line starts with any of them (leading blanks and tabs are ignored).
    bool write = status == CYC_FILE_MISSING || changed;
    if (!write && spec->format_markers) {
        write = true;
        for (const std::string& line : vog_text_lines(text)) {
            size_t a = line.find_first_not_of(" \t");
            if (a == std::string::npos) continue;
            // The loop ends as soon as one marker matches. Once write is false, later lines cannot
            // set it back.
            for (const char* const* m = spec->format_markers; *m && write; ++m)
                if (line.compare(a, std::strlen(*m), *m) == 0) write = false;
        }
    }
    if (write) save(st);
    st->loaded = 1;
    return st;
}

}  // namespace

// Positional initialisers, which must follow the field order of LauncherPadBindSpec. The header
// text is used only when save keeps no line from the existing file.
const LauncherPadBindSpec vog_pad_spec_psx = {
    kPsxNames, kPsxDefaults, 24, 4, 10, 9,
    "; Quillmere input mapping. PSX buttons are active when any listed\n; source is pressed. Per-device overrides live "
    "in [mapping.<guid>].\n; [gamepads] lists previously used pads (guid = display name).\n\n[controller]\nenabled = "
    "true\ndevice = 0\ndeadzone = 3277\n\n",
    kPsxMarkers, 0};
const LauncherPadBindSpec vog_pad_spec_snes = {
    kSnesNames, kSnesDefaults, 12, 4, 10, 0,
    "; marlowpike input mapping. A SNES button is active when any listed\n; source is pressed. Per-device overrides "
    "live in [mapping.<guid>],\n; keyed by SDL joystick GUID so each controller keeps its own layout.\n; [gamepads] "
    "lists previously used pads (guid = display name).\n\n",
    nullptr, 0};
const LauncherPadBindSpec vog_pad_spec_n64 = {
    kN64Names, kN64Defaults, 18, 4, 15, 0,
    "; pellam input mapping. An N64 input is active when its listed source is\n; pressed. Per-device overrides live in "
    "[mapping.<guid>], keyed by SDL\n; joystick GUID so each controller keeps its own layout.\n; [gamepads] lists "
    "previously used pads (guid = display name).\n; Keyboard binds are NOT here \xE2\x80\x94 they stay in the "
    "runners' own input.cfg.\n\n",
    nullptr, 4};
// A null header means a file rebuilt from nothing holds only the store's own sections.
const LauncherPadBindSpec vog_pad_spec_gba = {kGbaNames, kGbaDefaults, 10, 4, 20, 0, nullptr, nullptr, 0};

// Clearing loaded forces a full reload even when the path has not changed.
LauncherPadBindStore* vog_pad_binds_reload(const LauncherPadBindSpec* spec, const char* path) {
    LauncherPadBindStore* st = slot_for(spec);
    if (!st) return nullptr;
    st->loaded = 0;
    return pad_store_get(spec, path);
}

// The lookup order is the device's own value, then the shared mapping, then the spec default, then
// "(unbound)". It uses find_device, so reading never creates a device table.
void vog_pad_binds_get(const LauncherPadBindSpec* spec, const char* path, const char* guid, int input, char* out,
                       size_t out_size) {
    if (!out || out_size == 0) return;
    out[0] = 0;
    LauncherPadBindStore* st = pad_store_get(spec, path);
    const char* answer = "(unbound)";
    if (st && input >= 0 && input < count_of(spec)) {
        LauncherPadBindDevice* d = find_device(st, guid);
        if (d && d->values[input][0])
            answer = d->values[input];
        else if (st->mapping[input][0])
            answer = st->mapping[input];
        else if (*default_of(spec, input))
            answer = default_of(spec, input);
    }
    vog_str_copy(out, out_size, answer);
}

// Creates the device table if needed. Kind 1 stores the button name. Kind 2 stores the axis name
// with '-' for a negative direction and '+' otherwise, and falls back to "axis" when SDL gives no
// name. Any other kind leaves the value empty, which is unbound.
void vog_pad_binds_set(const LauncherPadBindSpec* spec, const char* path, const char* guid, int input, int kind,
                       int code, int direction) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    if (!st || !guid || !*guid || input < 0 || input >= count_of(spec)) return;
    LauncherPadBindDevice* d = device_for(st, guid);
    if (!d) return;
    d->values[input][0] = 0;
    if (kind == 1) {
        const char* s = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(code));
        vog_str_copy(d->values[input], 48, s ? s : "");
    } else if (kind == 2) {
        const char* s = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(code));
        std::snprintf(d->values[input], 48, "%s%c", s ? s : "axis", direction < 0 ? '-' : '+');
    }
    save(st);
}

// Resets to the spec defaults, not to the shared mapping that a new table starts from. The name
// and deadzone are kept.
LauncherPadBindStore* vog_pad_binds_reset_device(const LauncherPadBindSpec* spec, const char* path, const char* guid) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    if (!st || !guid || !*guid) return st;
    LauncherPadBindDevice* d = device_for(st, guid);
    if (!d) return st;
    for (int i = 0; i < count_of(spec); ++i) vog_str_copy(d->values[i], 48, default_of(spec, i));
    save(st);
    return st;
}

// The name "Gamepad" is ignored, and a custom name is replaced only when it is empty. A negative
// deadzone leaves the old one. The file is saved on every call, even when nothing changed.
LauncherPadBindStore* vog_pad_binds_remember(const LauncherPadBindSpec* spec, const char* path, const char* guid,
                                             const char* name, int deadzone) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    if (!st || !guid || !*guid) return st;
    LauncherPadBindDevice* d = device_for(st, guid);
    if (!d) return st;
    if (name && *name && std::strcmp(name, "Gamepad") != 0 && (!d->name_custom || !d->display_name[0]))
        vog_clean_text(d->display_name, sizeof d->display_name, name);
    if (deadzone >= 0) d->deadzone = deadzone > 100 ? 100 : deadzone;
    save(st);
    return st;
}

// Unlike the other setters, this returns null when no device table is free. An empty name keeps
// the old name but still sets name_custom. A negative deadzone takes the spec default.
LauncherPadBindStore* vog_pad_binds_set_device(const LauncherPadBindSpec* spec, const char* path, const char* guid,
                                               const char* name, int name_custom, int deadzone) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    if (!st || !guid || !*guid) return st;
    LauncherPadBindDevice* d = device_for(st, guid);
    if (!d) return nullptr;
    if (name && *name) vog_clean_text(d->display_name, sizeof d->display_name, name);
    d->name_custom = name_custom ? 1 : 0;
    d->deadzone = clamp100(deadzone < 0 ? spec->default_deadzone : deadzone);
    save(st);
    return st;
}

void vog_pad_binds_rename(const LauncherPadBindSpec* spec, const char* path, const char* guid, const char* name) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    if (!st || !guid || !*guid || !name || !*name) return;
    LauncherPadBindDevice* d = device_for(st, guid);
    if (!d) return;
    vog_clean_text(d->display_name, sizeof d->display_name, name);
    // Marks the name as custom so that vog_pad_binds_remember no longer replaces it.
    d->name_custom = 1;
    save(st);
}

void vog_pad_binds_forget(const LauncherPadBindSpec* spec, const char* path, const char* guid) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    if (!st) return;
    LauncherPadBindDevice* d = find_device(st, guid);
    if (!d) return;
    *d = LauncherPadBindDevice{};
    save(st);
}

int vog_pad_binds_device_count(const LauncherPadBindSpec* spec, const char* path) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    int n = 0;
    if (st)
        for (const LauncherPadBindDevice& d : st->devices) n += d.used ? 1 : 0;
    return n;
}

// Returns the n-th used table in slot order, counting n down past the used ones. It returns 1 when
// one is found and 0 otherwise. The name shown is the display name, but not "Gamepad". Without
// one, it is "Controller" followed by the last 8 characters of the GUID, or just "Controller" for
// a short GUID.
int vog_pad_binds_device_at(const LauncherPadBindSpec* spec, const char* path, int n, char* guid_out,
                            size_t guid_size, char* name_out, size_t name_size) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    if (!st || n < 0) return 0;
    for (const LauncherPadBindDevice& d : st->devices) {
        if (!d.used || n-- > 0) continue;
        if (guid_out && guid_size) vog_str_copy(guid_out, guid_size, d.guid);
        if (name_out && name_size) {
            const size_t g = std::strlen(d.guid);
            if (d.display_name[0] && std::strcmp(d.display_name, "Gamepad") != 0)
                vog_str_copy(name_out, name_size, d.display_name);
            else if (g >= 8)
                std::snprintf(name_out, name_size, "Controller \xE2\x80\xA6%s", d.guid + g - 8);
            else
                vog_str_copy(name_out, name_size, "Controller");
        }
        return 1;
    }
    return 0;
}

void vog_pad_binds_device_name(const LauncherPadBindSpec* spec, const char* path, const char* guid, char* out,
                               size_t size) {
    if (!out || !size) return;
    out[0] = 0;
    LauncherPadBindStore* st = pad_store_get(spec, path);
    // out stays empty when the store or the device is missing.
    if (LauncherPadBindDevice* d = st ? find_device(st, guid) : nullptr) vog_str_copy(out, size, d->display_name);
}

int vog_pad_binds_name_custom(const LauncherPadBindSpec* spec, const char* path, const char* guid) {
    LauncherPadBindStore* st = pad_store_get(spec, path);
    LauncherPadBindDevice* d = st ? find_device(st, guid) : nullptr;
    return d ? d->name_custom : 0;
}

// An empty GUID skips the load entirely. An unknown pad gets the spec default, or 10 when spec is
// null.
int vog_pad_binds_deadzone(const LauncherPadBindSpec* spec, const char* path, const char* guid) {
    LauncherPadBindStore* st = (guid && *guid) ? pad_store_get(spec, path) : nullptr;
    LauncherPadBindDevice* d = st ? find_device(st, guid) : nullptr;
    return d ? clamp100(d->deadzone) : spec ? spec->default_deadzone : 10;
}

// Replaces the last '/'-separated part of base: "cfg/x.ini" with "input.ini" gives
// "cfg/input.ini", and a base without '/' gives just the file name. Only '/' is treated as a
// separator.
void sibling_path(const char* base, const char* file, char* out, size_t size) {
    if (!out || !size) return;
    out[0] = 0;
    if (!file || !*file) return;
    const char* slash = base ? std::strrchr(base, '/') : nullptr;
    if (slash)
        std::snprintf(out, size, "%.*s%s", int(slash - base + 1), base, file);
    else
        vog_str_copy(out, size, file);
}

void vog_pad_binds_path(const char* base, char* out, size_t size) { sibling_path(base, "input.ini", out, size); }

// Case-insensitive and limited to 1 to 23 characters, so "L1" gives "leftshoulder". An unknown or
// null name gives null.
const char* vog_psx_pad_alias(const char* name) {
    if (!name) return nullptr;
    size_t n = std::strlen(name);
    if (n < 1 || n > 23) return nullptr;
    std::string l = lower(name);
    static const struct {
        const char* alias;
        const char* canonical;
    } kTable[] = {{"dpadup", "dpup"}, {"dpaddown", "dpdown"}, {"dpadleft", "dpleft"}, {"dpadright", "dpright"},
                  {"a", "a"}, {"b", "b"}, {"x", "x"}, {"y", "y"}, {"back", "back"}, {"start", "start"},
                  {"guide", "guide"}, {"l1", "leftshoulder"}, {"lb", "leftshoulder"}, {"r1", "rightshoulder"},
                  {"rb", "rightshoulder"}, {"l2", "lefttrigger"}, {"r2", "righttrigger"}, {"l3", "leftstick"},
                  {"r3", "rightstick"}};
    for (const auto& e : kTable)
        if (l == e.alias) return e.canonical;
    return nullptr;
}

int vog_psx_pad_index_map(int index) {
    // An index outside 0 to 11 gives -1. For example, index 4 maps to 6 and index 11 maps to 4.
    static const int kMap[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    return index >= 0 && index < 12 ? kMap[index] : -1;
}
