// What the launcher shell uses of the input-binding store: loading every
// binding file at start, the rebinding captures, the controller page's event
// capture and the gamepad list.
#pragma once

#include <SDL.h>

#include <cstdint>

struct LauncherModel;

// One connected gamepad as the launcher lists it.
struct LauncherPadInfo {
    int32_t instance_id;
    char name[64];
    char guid[33];
    uint32_t buttons_held;  // bit per game-controller button
};

void vog_bind_load_all(LauncherModel* model, const char* settings_path, const char* bindings_path);
// Offers an SDL event to an active rebinding capture; true when it consumed it.
bool handle_bind_capture_event(LauncherModel* model, const SDL_Event* event);
bool vog_bind_capture_active(const LauncherModel* model);
void vog_bind_capture_key(LauncherModel* model, int button);
void vog_bind_capture_pad(LauncherModel* model, int button);
void vog_bind_capture_hotkey(LauncherModel* model, int hotkey);
void vog_bind_capture_shortcut(LauncherModel* model, int shortcut, bool pad);

int vog_pad_enumerate(LauncherPadInfo* pads, int capacity, bool read_gyro);
void vog_pad_close_all();
void vog_bind_sync_pads_psx(LauncherModel* model, const LauncherPadInfo* pads, int count);
void vog_bind_sync_pads_snes(LauncherModel* model, const LauncherPadInfo* pads, int count);
void vog_bind_save_pads_psx(LauncherModel* model);
