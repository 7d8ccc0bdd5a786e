// The handheld consoles' keyboard lines in runtime_prefs.ini: two keys per
// button, every other preference line kept, one key never on two buttons.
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

// Button order here is the row order of kDefaults and g.keys, and line_key turns a row index into
// the key name written to the file.
const char* const kButtons[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Each button's slot 0 and slot 1 key codes. resolve_duplicates checks against these to tell a
// default placement from one the user made.
const int32_t kDefaults[8][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

struct GbcStore {
    // Indexed [button][slot] in kButtons order; 0 is no key, and load and set only store codes
    // below 512.
    int32_t keys[8][2];
    // Set only by vog_gbc_keys_load and cleared by vog_gbc_keys_forget, so the next get, set or
    // reset after a forget rereads the file.
    bool loaded;
};
GbcStore g;

// Loads on first use. A null or empty path still loads and gives the defaults.
void ensure(const char* path) {
    if (!g.loaded) vog_gbc_keys_load(path);
}

// For example, button 6, slot 1 gives "keyboard.start.1".
std::string line_key(int b, int s) { return "keyboard." + std::string(kButtons[b]) + "." + std::to_string(s); }

// One key on one slot only: the user's own choice first, then slot 0, then
// the lower button.
void resolve_duplicates() {
    // Each slot holding the same key gets a rank, and the lowest rank keeps the key: 1000 when
    // this key is that slot's default, plus 100 for slot 1, plus the button index. Example: key 26
    // on up slot 1 (its default) ranks 1100 and on down slot 0 ranks 1, so down keeps it and up
    // slot 1 becomes 0. Slots cleared here read 0 and are skipped in later passes.
    for (int b = 0; b < 8; ++b)
        for (int s = 0; s < 2; ++s) {
            int32_t k = g.keys[b][s];
            if (!k) continue;
            int best_b = -1, best_s = -1, best_rank = 1 << 30;
            for (int bb = 0; bb < 8; ++bb)
                for (int ss = 0; ss < 2; ++ss) {
                    if (g.keys[bb][ss] != k) continue;
                    int rank = (k == kDefaults[bb][ss] ? 1000 : 0) + ss * 100 + bb;
                    if (rank < best_rank) {
                        best_rank = rank;
                        best_b = bb;
                        best_s = ss;
                    }
                }
            for (int bb = 0; bb < 8; ++bb)
                for (int ss = 0; ss < 2; ++ss)
                    if (g.keys[bb][ss] == k && !(bb == best_b && ss == best_s)) g.keys[bb][ss] = 0;
        }
}

}  // namespace

void vog_gbc_keys_forget() { g.loaded = false; }

void vog_gbc_keys_load(const char* path) {
    std::memcpy(g.keys, kDefaults, sizeof kDefaults);
    if (path && *path) {
        std::istringstream in;
        vog_read_text_stream(VOG_STORE_HANDHELD_KEYS, path, &in);
        // Lines come in file order and each match overwrites the slot, so the last line of a key
        // wins. Keys are compared with letter case, as the handheld rule says.
        vog_ini_each(VOG_STORE_HANDHELD_KEYS, in.str(), [&](size_t, const VogIniLine& line) {
            for (int b = 0; b < 8; ++b)
                for (int s = 0; s < 2; ++s) {
                    if (!vog_ini_same_key(VOG_STORE_HANDHELD_KEYS, line.name, line_key(b, s))) continue;
                    if (line.value.compare(0, 4, "key:") == 0) {
                        // A number read to its end, below 512; anything else
                        // is refused and the slot keeps what it had ("key:"
                        // without digits is none).
                        const std::string digits = line.value.substr(4);
                        // At most nine digits keeps strtol within a long, and digits only rule out
                        // a sign or a space, so v is never negative.
                        if (digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos) {
                            const long v = digits.empty() ? 0 : std::strtol(digits.c_str(), nullptr, 10);
                            if (v < 512) g.keys[b][s] = int32_t(v);
                        }
                    } else if (line.value == "none") {
                        g.keys[b][s] = 0;
                    }
                }
        });
    }
    // Runs after the file is read, so a key written on two buttons by hand ends up on one, by the
    // same ranking.
    resolve_duplicates();
    g.loaded = true;
}

int32_t vog_gbc_keys_get(const char* path, int button, int slot) {
    ensure(path);
    // A button or slot out of range reads as 0 (no key), after the load has run.
    return button >= 0 && button < 8 && slot >= 0 && slot < 2 ? g.keys[button][slot] : 0;
}

int32_t vog_gbc_keys_get_primary(const char* path, int button) { return vog_gbc_keys_get(path, button, 0); }

void vog_gbc_keys_set(const char* path, int button, int slot, int32_t scancode) {
    ensure(path);
    // Input that is refused changes nothing and writes nothing, though the store has been loaded
    // by then.
    if (button < 0 || button >= 8 || slot < 0 || slot > 1 || scancode < 0 || scancode >= 512) return;
    // A nonzero key is first taken from every slot, so it ends on this slot alone; setting 0 only
    // empties this slot.
    if (scancode)
        for (auto& b : g.keys)
            for (int32_t& k : b)
                if (k == scancode) k = 0;
    g.keys[button][slot] = scancode;
    // With no path the change stays in memory.
    if (path && *path) vog_gbc_keys_write(path);
}

void vog_gbc_keys_set_primary(const char* path, int button, int32_t scancode) {
    vog_gbc_keys_set(path, button, 0, scancode);
}

void vog_gbc_keys_reset(const char* path) {
    // Loading first marks the store loaded, so a later get does not reread the file over these
    // defaults.
    ensure(path);
    std::memcpy(g.keys, kDefaults, sizeof kDefaults);
    if (path && *path) vog_gbc_keys_write(path);
}

void vog_gbc_keys_write(const char* path) {
    if (!path || !*path) return;
    std::string text;
    // The user's file is never replaced by one made from defaults.
    if (!vog_store_text_for_change(VOG_STORE_HANDHELD_KEYS, path, &text)) return;
    std::vector<std::string> lines = vog_text_lines(text);
    for (int b = 0; b < 8; ++b)
        for (int s = 0; s < 2; ++s) {
            const std::string key = line_key(b, s);
            char entry[64];
            if (g.keys[b][s])
                std::snprintf(entry, sizeof entry, "%s=key:%d", key.c_str(), int(g.keys[b][s]));
            else
                std::snprintf(entry, sizeof entry, "%s=none", key.c_str());
            bool replaced = false;
            // Every line whose key matches this slot is rewritten in place and all other lines are
            // kept. A slot with no line is appended at the end, in button and slot order.
            for (std::string& l : lines) {
                const std::vector<VogIniLine> parts = vog_ini_parse(VOG_STORE_HANDHELD_KEYS, l);
                if (parts.front().kind != VogIniLine::ENTRY ||
                    !vog_ini_same_key(VOG_STORE_HANDHELD_KEYS, parts.front().name, key))
                    continue;
                l = entry;  // every line of a duplicated key: the reader takes the last one
                replaced = true;
            }
            if (!replaced) lines.emplace_back(entry);
        }
    vog_ini_write_lines(VOG_STORE_HANDHELD_KEYS, path, lines);
}
