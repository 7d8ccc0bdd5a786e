// NES keybinds.ini: the keyboard keys of four players, the Zapper switches and
// the optional camera keys. The file is created with commented defaults, read
// once, and afterwards edited one key at a time so the user's comments and the
// gamepad sections (written here, read by the game) survive.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"

namespace {

// Key names inside [playerN]. The index is the second dimension of keys and kDefaults.
const char* const kButtons[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Key names inside [camera]. The index matches camera, camera_named and kCameraDefaults.
const char* const kCamera[12] = {"look_up", "look_down", "look_left", "look_right", "roll_left", "roll_right",
                                 "zoom_in", "zoom_out", "sprite_smaller", "sprite_larger", "reset", "toggle"};
// Defaults exist only for players 1 and 2. Players 3 and 4 start at 0 through the value-init in
// load, and reset_player sets them back to 0.
const int32_t kDefaults[2][8] = {{82, 81, 80, 79, 29, 27, 40, 49}, {26, 22, 4, 7, 14, 15, 49, 229}};
const int32_t kCameraDefaults[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

// camera_named records which camera keys the file listed, so load can add the missing ones. loaded
// is the lazy-load flag that ensure tests.
struct NesStore {
    int32_t keys[4][8];
    int32_t camera[12];
    bool camera_named[12];
    bool mouse, crosshair;
    bool loaded;
};
NesStore g;

// A null or empty path means "keybinds.ini" in the working directory.
const char* path_or_default(const char* path) { return path && *path ? path : "keybinds.ini"; }

void ensure(const char* path) {
    if (!g.loaded) vog_nes_keys_load(path);
}

// Built from the current g, which holds the defaults when load calls it. Only players 1 and 2 are
// written. Reading matches keys by name, so the kOrder line order does not matter. The gamepad
// sections are fixed text, and load never reads them back.
std::string created_file() {
    std::string s = "# NES Controller Keybinds\n# Edit key names to customize. Use SDL key names.\n"
                    "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
                    "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n\n";
    static const int kOrder[8] = {4, 5, 7, 6, 0, 1, 2, 3};  // a, b, select, start, up, down, left, right
    for (int p = 0; p < 2; ++p) {
        s += "[player" + std::to_string(p + 1) + "]\n";
        for (int b : kOrder) s += std::string(kButtons[b]) + " = " + vog_key_file_name(g.keys[p][b], false) + "\n";
        s += "\n";
    }
    s += "[zapper]\n# Mouse as the Zapper light gun (default on for Zapper games):\n"
         "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    s += std::string("mouse = ") + (g.mouse ? "true" : "false") + "\n";
    s += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    s += std::string("crosshair = ") + (g.crosshair ? "true" : "false") + "\n\n";
    s += "[camera]\n# Optional Raroz/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int a = 0; a < 12; ++a) s += std::string(kCamera[a]) + " = " + vog_key_file_name(g.camera[a], false) + "\n";
    s += "\n# Gamepad bindings (SDL game-controller button names).\n"
         "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
         "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
         "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
         "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
         "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n\n";
    for (int p = 1; p <= 2; ++p)
        s += "[gamepad" + std::to_string(p) +
             "]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
             "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    return s;
}

// Edits a single key through vog_ini_set_value, so nothing else in the file is rewritten. player
// is 0-based and the section name is 1-based.
void write_key(const char* path, int player, int button) {
    char section[24];  // "player" and any int
    std::snprintf(section, sizeof section, "player%d", player + 1);
    vog_ini_set_value(VOG_STORE_NES_KEYS, path_or_default(path), section, kButtons[button],
                      vog_key_file_name(g.keys[player][button], false).c_str());
}

// Case-insensitive: "TRUE" and "Yes" count as true, while "on", "2" or an empty value count as
// false.
bool on(const std::string& v) {
    std::string low;
    for (char c : v) low += char(std::tolower(static_cast<unsigned char>(c)));
    return low == "true" || low == "1" || low == "yes";
}

}  // namespace

// The values stay in g; only the next access through ensure reloads them.
void vog_nes_keys_forget() { g.loaded = false; }

void vog_nes_keys_load(const char* path) {
    const char* file = path_or_default(path);
    // Value-init zeroes all four players, the camera_named flags and loaded. The memcpy then fills
    // only players 1 and 2.
    g = NesStore{};
    g.mouse = g.crosshair = true;
    std::memcpy(g.keys, kDefaults, sizeof kDefaults);
    std::memcpy(g.camera, kCameraDefaults, sizeof kCameraDefaults);
    std::istringstream in;
    bool missing = false;
    // There are three outcomes: a file that was read is parsed, a missing file is created, and any
    // other failure keeps the defaults in memory without writing.
    if (vog_read_text_stream(VOG_STORE_NES_KEYS, file, &in, &missing)) {
        // Each header resets section to kNone, so keys under other headers (such as the gamepad
        // sections) are ignored.
        enum { kNone, kPlayer, kZapper, kCameraSection } section = kNone;
        int player = 0;
        vog_ini_each(VOG_STORE_NES_KEYS, in.str(), [&](size_t, const VogIniLine& line) {
            if (line.kind == VogIniLine::HEADER) {
                section = kNone;
                // player1 to player4 are accepted. The section name check goes through
                // vog_ini_same_section rather than a plain string compare.
                for (int p = 0; p < 4; ++p)
                    if (vog_ini_same_section(VOG_STORE_NES_KEYS, line.name, "player" + std::to_string(p + 1))) {
                        section = kPlayer;
                        player = p;
                    }
                if (vog_ini_same_section(VOG_STORE_NES_KEYS, line.name, "zapper")) section = kZapper;
                if (vog_ini_same_section(VOG_STORE_NES_KEYS, line.name, "camera")) section = kCameraSection;
                return;
            }
            auto is = [&](const char* key) { return vog_ini_same_key(VOG_STORE_NES_KEYS, line.name, key); };
            // A key that names no button is ignored. When a key appears twice, the later line
            // wins.
            if (section == kPlayer) {
                for (int b = 0; b < 8; ++b)
                    if (is(kButtons[b])) g.keys[player][b] = vog_key_from_name(line.value.c_str(), false);
            } else if (section == kZapper) {
                // A bad value reads as false through on(), so it turns the option off rather than
                // being skipped.
                if (is("mouse")) g.mouse = on(line.value);
                if (is("crosshair")) g.crosshair = on(line.value);
            } else if (section == kCameraSection) {
                for (int a = 0; a < 12; ++a)
                    if (is(kCamera[a])) {
                        // camera_named is set even when the value does not convert, so the
                        // missing-key pass below leaves that line as the user wrote it.
                        g.camera[a] = vog_key_from_name(line.value.c_str(), false);
                        g.camera_named[a] = true;
                    }
            }
        });
        // Files from before the camera keys gain them once.
        for (int a = 0; a < 12; ++a)
            if (!g.camera_named[a])
                vog_ini_set_value(VOG_STORE_NES_KEYS, file, "camera", kCamera[a],
                                  vog_key_file_name(kCameraDefaults[a], false).c_str());
    } else if (missing) {
        // Only a missing file is created; an unreadable one stays the user's.
        vog_store_write(VOG_STORE_NES_KEYS, file, created_file());
    }
    // Set even when the file could not be read, so nothing retries until vog_nes_keys_forget.
    g.loaded = true;
}

int32_t vog_nes_keys_get(const char* path, int player, int button) {
    ensure(path);
    // Out-of-range indices return 0, the same value players 3 and 4 get by default.
    return player >= 0 && player < 4 && button >= 0 && button < 8 ? g.keys[player][button] : 0;
}

void vog_nes_keys_set(const char* path, int player, int button, int32_t scancode) {
    ensure(path);
    if (player < 0 || player >= 4 || button < 0 || button >= 8) return;
    // Memory is updated first so that write_key writes the new scancode.
    g.keys[player][button] = scancode;
    write_key(path, player, button);
}

void vog_nes_keys_reset_player(const char* path, int player) {
    ensure(path);
    if (player < 0 || player >= 4) return;
    for (int b = 0; b < 8; ++b) {
        // Each of the 8 buttons is a separate edit of the file.
        g.keys[player][b] = player < 2 ? kDefaults[player][b] : 0;
        write_key(path, player, b);
    }
}

void vog_nes_keys_get_zapper(const char* path, int* mouse, int* crosshair) {
    ensure(path);
    // Reported as 0 or 1.
    if (mouse) *mouse = g.mouse;
    if (crosshair) *crosshair = g.crosshair;
}

void vog_nes_keys_set_zapper(const char* path, int mouse, int crosshair) {
    ensure(path);
    // Any nonzero value counts as on. Both keys are always written, even when only one changed.
    g.mouse = mouse != 0;
    g.crosshair = crosshair != 0;
    vog_ini_set_value(VOG_STORE_NES_KEYS, path_or_default(path), "zapper", "mouse", g.mouse ? "true" : "false");
    vog_ini_set_value(VOG_STORE_NES_KEYS, path_or_default(path), "zapper", "crosshair", g.crosshair ? "true" : "false");
}

int32_t vog_nes_keys_get_camera(const char* path, int action) {
    ensure(path);
    // Out-of-range actions return 0.
    return action >= 0 && action < 12 ? g.camera[action] : 0;
}

void vog_nes_keys_set_camera(const char* path, int action, int32_t scancode) {
    ensure(path);
    if (action < 0 || action >= 12) return;
    g.camera[action] = scancode;
    vog_ini_set_value(VOG_STORE_NES_KEYS, path_or_default(path), "camera", kCamera[action],
                      vog_key_file_name(scancode, false).c_str());
}

void vog_nes_keys_reset_camera(const char* path) {
    ensure(path);
    // Goes through set_camera, so each of the 12 actions writes the file once.
    for (int a = 0; a < 12; ++a) vog_nes_keys_set_camera(path, a, kCameraDefaults[a]);
}
