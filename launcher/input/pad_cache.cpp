// The launcher's own open game controllers, apart from the game window's input
// code: listed each frame for the pages, opened the first frame they appear,
// closed the first frame they are gone.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/input/ini_edit.h"
#include "launcher/input/launcher_bindings.h"

namespace {

// A controller the launcher has opened. A null controller marks the slot free, which find_slot
// relies on, and gyro_enabled records whether this code turned the gyro on so that closing can
// turn it off again.
struct PadSlot {
    int32_t instance_id;
    SDL_GameController* controller;
    int32_t gyro_enabled;
};
// At most 8 controllers are open at once, matching the cap of 8 on the enumerate list.
PadSlot g_slots[8];

// The last list passed to vog_bind_set_connected_pads, handed out by vog_bind_connected_pads.
LauncherPadInfo g_connected[8];
int g_connected_count = 0;

PadSlot* find_slot(int32_t id) {
    for (PadSlot& s : g_slots)
        if (s.controller && s.instance_id == id) return &s;
    return nullptr;
}

// Turns the gyro off before closing, then zeroes the slot so that find_slot and the free-slot
// search treat it as empty.
void close_slot(PadSlot& s) {
    if (s.gyro_enabled) SDL_GameControllerSetSensorEnabled(s.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(s.controller);
    s = PadSlot{};
}

}  // namespace

// Fills at most min(max, 8) records. A pad with no free slot, or one whose open fails, is still
// listed but gets no gyro data; its slot stays empty, so the open is tried again on the next call.
// Any slot whose pad is not listed is closed, including pads past the cap when more are connected.
int vog_pad_enumerate(LauncherPadInfo* pads, int max, bool want_gyro) {
    if (!pads || max <= 0) return 0;
    const int n = max < 8 ? max : 8;
    // Zeroing first keeps gyro_present at 0 for each record the gyro code doesn't set.
    std::memset(pads, 0, sizeof(LauncherPadInfo) * size_t(n));
    int listed = 0;
    const int joysticks = SDL_NumJoysticks();
    for (int index = 0; index < joysticks && listed < n; ++index) {
        if (!SDL_IsGameController(index)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0) continue;
        LauncherPadInfo& rec = pads[listed++];
        rec.instance_id = id;
        const char* name = SDL_GameControllerNameForIndex(index);
        // Device names reach files and log lines: no control characters.
        vog_clean_text(rec.name, sizeof rec.name, name && *name ? name : "Gamepad");
        // Cleaning can remove every character, for example a name made only of control characters,
        // so the fallback is applied again.
        if (!rec.name[0]) std::snprintf(rec.name, sizeof rec.name, "Gamepad");
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), rec.guid, sizeof rec.guid);
        PadSlot* slot = find_slot(id);
        if (!slot) {
            for (PadSlot& s : g_slots)
                if (!s.controller) {
                    slot = &s;
                    break;
                }
            if (slot) {
                SDL_GameController* c = SDL_GameControllerOpen(index);
                if (c) {
                    slot->instance_id = id;
                    slot->controller = c;
                    slot->gyro_enabled = 0;
                    char* mapping = SDL_GameControllerMapping(c);
                    char clean_mapping[512];
                    vog_clean_text(clean_mapping, sizeof clean_mapping, mapping ? mapping : "");
                    std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                                 unsigned(id), rec.name, rec.guid[0] ? rec.guid : "unknown", clean_mapping);
                    if (mapping) SDL_free(mapping);
                } else {
                    slot = nullptr;
                }
            }
        }
        if (!slot) continue;
        if (want_gyro) {
            // The sensor is enabled once per slot; if enabling fails, the next call tries again.
            if (!slot->gyro_enabled && SDL_GameControllerHasSensor(slot->controller, SDL_SENSOR_GYRO) &&
                SDL_GameControllerSetSensorEnabled(slot->controller, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
                slot->gyro_enabled = 1;
            float v[3];
            if (slot->gyro_enabled && SDL_GameControllerGetSensorData(slot->controller, SDL_SENSOR_GYRO, v, 3) == 0) {
                rec.gyro_present = 1;
                // Only the third gyro component is reported.
                rec.gyro_value = v[2];
            }
        } else if (slot->gyro_enabled) {
            SDL_GameControllerSetSensorEnabled(slot->controller, SDL_SENSOR_GYRO, SDL_FALSE);
            slot->gyro_enabled = 0;
        }
    }
    // Closing pass: an open slot whose instance ID was not listed this call is closed.
    for (PadSlot& s : g_slots) {
        if (!s.controller) continue;
        bool listed_now = false;
        for (int i = 0; i < listed; ++i)
            if (pads[i].instance_id == s.instance_id) listed_now = true;
        if (!listed_now) close_slot(s);
    }
    vog_bind_set_connected_pads(pads, listed);
    return listed;
}

// Returns 1 for an unknown ID. Otherwise it returns 0 if any of buttons 0..20 is down or any of
// the 6 axes is outside -7999..7999: an axis at 8000 counts as active, one at 7999 as idle.
int vog_pad_is_idle(int32_t instance_id) {
    PadSlot* s = find_slot(instance_id);
    if (!s) return 1;
    for (int b = 0; b <= 20; ++b)
        if (SDL_GameControllerGetButton(s->controller, SDL_GameControllerButton(b))) return 0;
    for (int a = 0; a < 6; ++a) {
        int v = SDL_GameControllerGetAxis(s->controller, SDL_GameControllerAxis(a));
        if (v < -7999 || v > 7999) return 0;
    }
    return 1;
}

// Bit b is set for each pressed button b in 0..20; buttons 0 and 3 held give 0x9. An unknown ID
// gives 0.
uint32_t vog_pad_buttons(int32_t instance_id) {
    PadSlot* s = find_slot(instance_id);
    if (!s) return 0;
    uint32_t mask = 0;
    for (int b = 0; b <= 20; ++b)
        if (SDL_GameControllerGetButton(s->controller, SDL_GameControllerButton(b))) mask |= 1u << b;
    return mask;
}

// Also empties the connected list, so vog_bind_connected_pads reports 0 until the next enumerate.
void vog_pad_close_all() {
    for (PadSlot& s : g_slots)
        if (s.controller) close_slot(s);
    g_connected_count = 0;
}

void vog_bind_set_connected_pads(const LauncherPadInfo* pads, int count) {
    g_connected_count = 0;
    // Copies at most 8 records; a null list leaves the count at 0.
    for (int i = 0; pads && i < count && i < 8; ++i) g_connected[g_connected_count++] = pads[i];
}

// Returns the static array, whose contents change on the next set call.
const LauncherPadInfo* vog_bind_connected_pads(int* count) {
    if (count) *count = g_connected_count;
    return g_connected;
}
