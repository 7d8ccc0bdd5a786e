// Gamepad players and their physical controllers: pairing on every launcher
// frame, display names, and the device records that bring a controller's
// name and deadzone back on the next run. Only the consoles that keep device
// records act ("psx" and "n64" in the gamepad store, "snes" in config.ini).
#include <cstdio>
#include <cstring>

#include "launcher/input/binding_stores.h"
#include "launcher/input/ini_edit.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/input/pad_binds.h"
#include "launcher/input/snes_gamepad_map.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

namespace {

// False for a null model, a null profile or a null id, so each caller can use it as a guard.
bool is(const LauncherModel* m, const char* id) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// "Gamepad" is the fallback name vog_pad_enumerate gives a pad, so it counts as no real name, like
// null or empty.
bool missing(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }

// Source 2 is the value assign passes; forget_device moves players to source 1.
bool gamepad(const LauncherModel* m, int p) { return m->settings.input_source[p] == 2; }

const char* guid_of(const LauncherModel* m, int p) { return m->settings.pad_guid[p]; }

// True when another gamepad player, in any of the 8 slots, uses the same GUID.
bool held_by_other(const LauncherModel* m, int self, const char* guid) {
    for (int o = 0; o < 8; ++o)
        if (o != self && gamepad(m, o) && guid_of(m, o)[0] && std::strcmp(guid_of(m, o), guid) == 0) return true;
    return false;
}

// For example 130 becomes 100 and -5 becomes 0.
int clamp100(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

void assign(LauncherModel* m, int p, int32_t id, const char* name, const char* guid) {
    vog_input_set_source(m, p, 2, id, name, guid);
}

// Anything other than psx gets the n64 spec and path; callers go through device_player or is()
// first.
const LauncherPadBindSpec* spec_for(const LauncherModel* m) { return is(m, "psx") ? &vog_pad_spec_psx : &vog_pad_spec_n64; }
const char* path_for(const LauncherModel* m) { return is(m, "psx") ? vog_bind_psx_pad_path() : vog_bind_n64_pad_path(); }

// player is 1-based (1..8), and only psx and n64 players with a GUID qualify.
bool device_player(const LauncherModel* m, int player) {
    return m && (is(m, "psx") || is(m, "n64")) && player >= 1 && player <= 8 && guid_of(m, player - 1)[0];
}

// Stores the player's shown name, or the default name built from the GUID, with the deadzone
// clamped to 0..100, and keeps the device's current custom-name flag. It then writes that name
// back to the model.
void save_device(LauncherModel* m, int player) {
    if (!device_player(m, player) || !gamepad(m, player - 1)) return;
    const int p = player - 1;
    char name[64];
    if (missing(m->player_pad_name[p]))
        binds_default_pad_name(guid_of(m, p), name, sizeof name);
    else
        vog_str_copy(name, sizeof name, m->player_pad_name[p]);
    const LauncherPadBindSpec* spec = spec_for(m);
    vog_pad_binds_set_device(spec, path_for(m), guid_of(m, p), name, vog_pad_binds_name_custom(spec, path_for(m), guid_of(m, p)),
                             clamp100(m->settings.stick_deadzone[p]));
    vog_str_copy(m->player_pad_name[p], 64, name);
    // psx refreshes just this player, while n64 refreshes all of them.
    if (is(m, "psx"))
        binds_refresh_player(m, player);
    else
        vog_bind_refresh_all(m);
}

// An empty or null name is ignored. The name is cleaned and cut to 63 characters before it is
// stored and shown.
void rename_device(LauncherModel* m, int player, const char* name) {
    if (!device_player(m, player) || !name || !*name) return;
    char clean[64];
    vog_clean_text(clean, sizeof clean, name);
    vog_pad_binds_rename(spec_for(m), path_for(m), guid_of(m, player - 1), clean);
    vog_str_copy(m->player_pad_name[player - 1], 64, clean);
}

// The GUID is copied so the comparison in the loop doesn't depend on pad_guid entries that
// vog_input_set_source resets.
void forget_device(LauncherModel* m, int player) {
    if (!device_player(m, player)) return;
    char guid[40];
    vog_str_copy(guid, sizeof guid, guid_of(m, player - 1));
    vog_pad_binds_forget(spec_for(m), path_for(m), guid);
    // Each gamepad player on the forgotten GUID, including this one, moves to source 1 with no
    // pad.
    for (int o = 0; o < 8; ++o)
        if (gamepad(m, o) && std::strcmp(guid_of(m, o), guid) == 0) vog_input_set_source(m, o, 1, kLauncherNoPad, nullptr, nullptr);
    vog_bind_refresh_all(m);
}

}  // namespace

// A GUID longer than 7 characters is shortened to a marker plus its last 8 characters: a
// 32-character GUID shows characters 24..31. A shorter GUID is shown whole, and a null or empty
// one gives just "Controller".
void binds_default_pad_name(const char* guid, char* out, size_t size) {
    const size_t n = guid ? std::strlen(guid) : 0;
    if (n > 7)
        std::snprintf(out, size, "Controller \xE2\x80\xA6%s", guid + n - 8);
    else if (n > 0)
        std::snprintf(out, size, "Controller %s", guid);
    else
        std::snprintf(out, size, "Controller");
}

// Runs on every frame. It gives each unpaired gamepad player a controller, choosing a connected
// one first and, with none connected, a remembered device, and then refreshes each paired player's
// live ID and name.
void vog_bind_sync_pads_psx(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!is(m, "psx")) return;
    const LauncherPadBindSpec* spec = &vog_pad_spec_psx;
    const char* path = vog_bind_psx_pad_path();
    const int limit = vog_model_player_limit(m);
    for (int p = 0; p < limit && p < 8; ++p) {
        if (!gamepad(m, p)) continue;
        if (!guid_of(m, p)[0]) {
            if (count > 0) {
                const LauncherPadInfo* pick = nullptr;
                for (int i = 0; i < count && !pick; ++i)
                    if (pads[i].guid[0] && !held_by_other(m, p, pads[i].guid)) pick = &pads[i];
                // If every connected pad is held or has no GUID, the first pad is used anyway, so
                // two players can share one pad.
                if (!pick) pick = &pads[0];
                assign(m, p, pick->instance_id, pick->name, pick->guid);
            } else {
                // With nothing connected, the first remembered device not held by another player
                // is assigned, with no live instance.
                const int n = vog_pad_binds_device_count(spec, path);
                for (int i = 0; i < n; ++i) {
                    char guid[40], name[64];
                    if (!vog_pad_binds_device_at(spec, path, i, guid, sizeof guid, name, sizeof name)) continue;
                    if (!guid[0] || held_by_other(m, p, guid)) continue;
                    char stored[64];
                    vog_pad_binds_device_name(spec, path, guid, stored, sizeof stored);
                    if (missing(stored)) binds_default_pad_name(guid, stored, sizeof stored);
                    assign(m, p, kLauncherNoPad, stored, guid);
                    break;
                }
            }
        }
        if (!guid_of(m, p)[0]) continue;
        const LauncherPadInfo* found = nullptr;
        for (int i = 0; i < count && !found; ++i)
            if (std::strcmp(pads[i].guid, guid_of(m, p)) == 0) found = &pads[i];
        char stored[64];
        vog_pad_binds_device_name(spec, path, guid_of(m, p), stored, sizeof stored);
        if (found) {
            m->player_pad_id[p] = found->instance_id;
            // A custom stored name wins over the reported one. Otherwise a new, real reported name
            // is adopted and remembered, with -1 left as the deadzone.
            if (vog_pad_binds_name_custom(spec, path, guid_of(m, p))) {
                if (stored[0]) vog_str_copy(m->player_pad_name[p], 64, stored);
            } else if (!missing(found->name) && std::strcmp(found->name, m->player_pad_name[p]) != 0) {
                vog_str_copy(m->player_pad_name[p], 64, found->name);
                vog_pad_binds_remember(spec, path, guid_of(m, p), found->name, -1);
            }
        } else {
            // The paired controller is absent: its ID is cleared and the name falls back to the
            // stored name, then to the current name, then to the default.
            m->player_pad_id[p] = kLauncherNoPad;
            if (!missing(stored))
                vog_str_copy(m->player_pad_name[p], 64, stored);
            else if (missing(m->player_pad_name[p]))
                binds_default_pad_name(guid_of(m, p), m->player_pad_name[p], 64);
        }
    }
}

// Here pad_instance holds instance_id + 1, so 0 means none; instance 0 is stored as 1. With no
// pads connected the first two passes are skipped and stored instances are kept.
void vog_bind_sync_pads_snes(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!is(m, "snes")) return;
    int limit = m->player_limit < 8 ? m->player_limit : 8;
    if (limit <= 0) return;
    const char* config = vog_bind_config_path();
    if (pads && count > 0) {
        for (int p = 0; p < limit; ++p) {
            // First pass: each unpaired gamepad player takes the first pad with a GUID whose
            // instance no other player holds, and that device's settings are applied.
            if (!gamepad(m, p) || guid_of(m, p)[0]) continue;
            for (int i = 0; i < count; ++i) {
                if (!pads[i].guid[0]) continue;
                bool held = false;
                for (int o = 0; o < 8; ++o)
                    if (o != p && gamepad(m, o) && m->settings.pad_instance[o] == pads[i].instance_id + 1) held = true;
                if (held) continue;
                assign(m, p, pads[i].instance_id, pads[i].name, pads[i].guid);
                vog_bind_snes_apply_device(m, p + 1);
                break;
            }
        }
        // Second pass: a player whose instance is gone drops it, then takes a connected pad with
        // the same GUID that no one else holds.
        for (int p = 0; p < limit; ++p) {
            if (!gamepad(m, p) || !guid_of(m, p)[0]) continue;
            bool still = false;
            for (int i = 0; i < count; ++i) still |= m->settings.pad_instance[p] == pads[i].instance_id + 1;
            if (still) continue;
            m->settings.pad_instance[p] = 0;
            for (int i = 0; i < count; ++i) {
                if (std::strcmp(pads[i].guid, guid_of(m, p)) != 0) continue;
                bool held = false;
                for (int o = 0; o < 8; ++o)
                    if (o != p && gamepad(m, o) && m->settings.pad_instance[o] == pads[i].instance_id + 1) held = true;
                if (held) continue;
                m->settings.pad_instance[p] = pads[i].instance_id + 1;
                m->player_pad_id[p] = pads[i].instance_id;
                break;
            }
        }
    }
    // A Name stored in config.ini for the GUID wins. Otherwise the connected pad's name and ID are
    // used.
    for (int p = 0; p < limit; ++p) {
        if (!gamepad(m, p) || !guid_of(m, p)[0]) continue;
        char name[64];
        if (snes_controller_value(config, guid_of(m, p), "Name", name, sizeof name)) {
            vog_clean_text(m->player_pad_name[p], 64, name);
            continue;
        }
        for (int i = 0; pads && i < count; ++i)
            if (std::strcmp(pads[i].guid, guid_of(m, p)) == 0) {
                vog_str_copy(m->player_pad_name[p], 64, pads[i].name);
                m->player_pad_id[p] = pads[i].instance_id;
                break;
            }
    }
}

// Unlike the sync, this covers all 8 players, whatever the player limit. For each paired player it
// writes one device record with the name, custom flag and clamped deadzone.
void vog_bind_save_pads_psx(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!is(m, "psx")) return;
    // A null list is treated as empty, so the loops over pads never run on it.
    if (!pads) count = 0;
    const LauncherPadBindSpec* spec = &vog_pad_spec_psx;
    const char* path = vog_bind_psx_pad_path();
    for (int p = 0; p < 8; ++p) {
        if (!gamepad(m, p)) continue;
        if (!guid_of(m, p)[0] && count > 0) {
            const LauncherPadInfo* pick = nullptr;
            for (int i = 0; i < count && !pick; ++i) {
                bool held = false;
                // Only earlier players are checked, because players are assigned in order.
                for (int o = 0; o < p; ++o)
                    held |= gamepad(m, o) && std::strcmp(guid_of(m, o), pads[i].guid) == 0;
                if (!held) pick = &pads[i];
            }
            if (!pick) pick = &pads[0];
            assign(m, p, pick->instance_id, pick->name, pick->guid);
        }
        if (!guid_of(m, p)[0]) continue;
        const int custom = vog_pad_binds_name_custom(spec, path, guid_of(m, p));
        char name[64];
        // A custom name comes from the store; otherwise a connected pad's reported name replaces
        // the model name and also updates the live ID.
        if (custom) {
            vog_pad_binds_device_name(spec, path, guid_of(m, p), name, sizeof name);
            if (missing(name)) binds_default_pad_name(guid_of(m, p), name, sizeof name);
        } else {
            if (missing(m->player_pad_name[p]))
                binds_default_pad_name(guid_of(m, p), name, sizeof name);
            else
                vog_str_copy(name, sizeof name, m->player_pad_name[p]);
            for (int i = 0; i < count; ++i)
                if (std::strcmp(pads[i].guid, guid_of(m, p)) == 0 && pads[i].name[0]) {
                    vog_str_copy(name, sizeof name, pads[i].name);
                    vog_str_copy(m->player_pad_name[p], 64, pads[i].name);
                    m->player_pad_id[p] = pads[i].instance_id;
                    break;
                }
        }
        vog_pad_binds_set_device(spec, path, guid_of(m, p), name, custom, clamp100(m->settings.stick_deadzone[p]));
    }
}

// Fills in names only for psx gamepad players that have a GUID but no real name: the stored name
// first, then the default.
void vog_bind_psx_resolve_names(LauncherModel* m) {
    if (!is(m, "psx")) return;
    for (int p = 0; p < 8; ++p) {
        if (!gamepad(m, p) || !guid_of(m, p)[0] || !missing(m->player_pad_name[p])) continue;
        char stored[64];
        vog_pad_binds_device_name(&vog_pad_spec_psx, vog_bind_psx_pad_path(), guid_of(m, p), stored, sizeof stored);
        if (!missing(stored))
            vog_str_copy(m->player_pad_name[p], 64, stored);
        else
            binds_default_pad_name(guid_of(m, p), m->player_pad_name[p], 64);
    }
}

// index is 0-based and clamped to 0..7, so 9 loads player 8 (p = 7). The deadzone is always taken
// from the store, the name only when one is stored.
void vog_bind_psx_load_device(LauncherModel* m, int index) {
    if (!is(m, "psx")) return;
    const int p = index < 0 ? 0 : index > 7 ? 7 : index;
    if (!gamepad(m, p) || !guid_of(m, p)[0]) return;
    char stored[64];
    vog_pad_binds_device_name(&vog_pad_spec_psx, vog_bind_psx_pad_path(), guid_of(m, p), stored, sizeof stored);
    if (!missing(stored)) vog_str_copy(m->player_pad_name[p], 64, stored);
    m->settings.stick_deadzone[p] = vog_pad_binds_deadzone(&vog_pad_spec_psx, vog_bind_psx_pad_path(), guid_of(m, p));
    // The refresh takes a 1-based player number.
    binds_refresh_player(m, p + 1);
}

// These wrappers do nothing unless the current console matches.
void vog_bind_psx_save_device(LauncherModel* m, int player) {
    if (is(m, "psx")) save_device(m, player);
}
void vog_bind_psx_rename_device(LauncherModel* m, int player, const char* name) {
    if (is(m, "psx")) rename_device(m, player, name);
}
void vog_bind_psx_forget_device(LauncherModel* m, int player) {
    if (is(m, "psx")) forget_device(m, player);
}
void vog_bind_n64_save_device(LauncherModel* m, int player) {
    if (is(m, "n64")) save_device(m, player);
}
void vog_bind_n64_rename_device(LauncherModel* m, int player, const char* name) {
    if (is(m, "n64")) rename_device(m, player, name);
}
void vog_bind_n64_forget_device(LauncherModel* m, int player) {
    if (is(m, "n64")) forget_device(m, player);
}

// Falls back to "keybinds.ini" when no binding path is set. player must be 1..8.
void vog_bind_psx_save_keys(LauncherModel* m, int player) {
    if (!is(m, "psx") || player < 1 || player > 8) return;
    vog_psx_keys_save(vog_bind_binding_path() ? vog_bind_binding_path() : "keybinds.ini");
    binds_refresh_player(m, player);
}

int vog_bind_psx_device_count() { return vog_pad_binds_device_count(&vog_pad_spec_psx, vog_bind_psx_pad_path()); }

int vog_bind_psx_device_at(int n, char* guid, size_t guid_size, char* name, size_t name_size) {
    return vog_pad_binds_device_at(&vog_pad_spec_psx, vog_bind_psx_pad_path(), n, guid, guid_size, name, name_size);
}

// A null or empty GUID gives 0 without consulting the store.
int vog_bind_psx_device_name_custom(const char* guid) {
    if (!guid || !*guid) return 0;
    return vog_pad_binds_name_custom(&vog_pad_spec_psx, vog_bind_psx_pad_path(), guid);
}
