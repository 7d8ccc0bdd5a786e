// The psx, snes and n64 instances of the gamepad binding store: each wrapper
// forwards to the store operation with its console's spec.
#include "launcher/input/pad_binds.h"

LauncherPadBindStore* vog_psx_pad_reload(const char* path) {
    return vog_pad_binds_reload(&vog_pad_spec_psx, path);
}
// Each psx wrapper passes &vog_pad_spec_psx. The file path still comes from the caller, so the
// spec chooses only the input layout and defaults, not which file is read.
void vog_psx_pad_get(const char* path, const char* guid, int input, char* out, size_t out_size) {
    vog_pad_binds_get(&vog_pad_spec_psx, path, guid, input, out, out_size);
}
void vog_psx_pad_set(const char* path, const char* guid, int input, int kind, int code, int direction) {
    vog_pad_binds_set(&vog_pad_spec_psx, path, guid, input, kind, code, direction);
}
// Returns the store pointer that vog_pad_binds_reset_device gives back, unchanged.
LauncherPadBindStore* vog_psx_pad_reset_device(const char* path, const char* guid) {
    return vog_pad_binds_reset_device(&vog_pad_spec_psx, path, guid);
}
// Callers may pass -1 as the deadzone, as the pairing code does when only the name changed.
LauncherPadBindStore* vog_psx_pad_remember(const char* path, const char* guid, const char* name, int deadzone) {
    return vog_pad_binds_remember(&vog_pad_spec_psx, path, guid, name, deadzone);
}
// Pass in the current name_custom flag to keep it, as the pairing code does by reading it first.
LauncherPadBindStore* vog_psx_pad_set_device(const char* path, const char* guid, const char* name, int name_custom, int deadzone) {
    return vog_pad_binds_set_device(&vog_pad_spec_psx, path, guid, name, name_custom, deadzone);
}
void vog_psx_pad_rename(const char* path, const char* guid, const char* name) {
    vog_pad_binds_rename(&vog_pad_spec_psx, path, guid, name);
}
void vog_psx_pad_forget(const char* path, const char* guid) {
    vog_pad_binds_forget(&vog_pad_spec_psx, path, guid);
}
int vog_psx_pad_device_count(const char* path) {
    return vog_pad_binds_device_count(&vog_pad_spec_psx, path);
}
// A return of 0 means entry n couldn't be read; n counts from 0.
int vog_psx_pad_device_at(const char* path, int n, char* guid_out, size_t guid_size, char* name_out, size_t name_size) {
    return vog_pad_binds_device_at(&vog_pad_spec_psx, path, n, guid_out, guid_size, name_out, name_size);
}
// An empty result or "Gamepad" means no usable name for the pairing code.
void vog_psx_pad_device_name(const char* path, const char* guid, char* out, size_t size) {
    vog_pad_binds_device_name(&vog_pad_spec_psx, path, guid, out, size);
}
int vog_psx_pad_name_custom(const char* path, const char* guid) {
    return vog_pad_binds_name_custom(&vog_pad_spec_psx, path, guid);
}
int vog_psx_pad_deadzone(const char* path, const char* guid) {
    return vog_pad_binds_deadzone(&vog_pad_spec_psx, path, guid);
}

// The snes wrappers mirror the psx ones with &vog_pad_spec_snes. The pairing code reads snes
// device names from config.ini through snes_controller_value rather than through these.
LauncherPadBindStore* vog_snes_pad_reload(const char* path) {
    return vog_pad_binds_reload(&vog_pad_spec_snes, path);
}
// Forwards unchanged with the snes spec.
void vog_snes_pad_get(const char* path, const char* guid, int input, char* out, size_t out_size) {
    vog_pad_binds_get(&vog_pad_spec_snes, path, guid, input, out, out_size);
}
void vog_snes_pad_set(const char* path, const char* guid, int input, int kind, int code, int direction) {
    vog_pad_binds_set(&vog_pad_spec_snes, path, guid, input, kind, code, direction);
}
LauncherPadBindStore* vog_snes_pad_reset_device(const char* path, const char* guid) {
    return vog_pad_binds_reset_device(&vog_pad_spec_snes, path, guid);
}
// Forwards unchanged; the deadzone value is passed through as given.
LauncherPadBindStore* vog_snes_pad_remember(const char* path, const char* guid, const char* name, int deadzone) {
    return vog_pad_binds_remember(&vog_pad_spec_snes, path, guid, name, deadzone);
}
LauncherPadBindStore* vog_snes_pad_set_device(const char* path, const char* guid, const char* name, int name_custom, int deadzone) {
    return vog_pad_binds_set_device(&vog_pad_spec_snes, path, guid, name, name_custom, deadzone);
}
void vog_snes_pad_rename(const char* path, const char* guid, const char* name) {
    vog_pad_binds_rename(&vog_pad_spec_snes, path, guid, name);
}
void vog_snes_pad_forget(const char* path, const char* guid) {
    vog_pad_binds_forget(&vog_pad_spec_snes, path, guid);
}
int vog_snes_pad_device_count(const char* path) {
    return vog_pad_binds_device_count(&vog_pad_spec_snes, path);
}
int vog_snes_pad_device_at(const char* path, int n, char* guid_out, size_t guid_size, char* name_out, size_t name_size) {
    return vog_pad_binds_device_at(&vog_pad_spec_snes, path, n, guid_out, guid_size, name_out, name_size);
}
void vog_snes_pad_device_name(const char* path, const char* guid, char* out, size_t size) {
    vog_pad_binds_device_name(&vog_pad_spec_snes, path, guid, out, size);
}
int vog_snes_pad_name_custom(const char* path, const char* guid) {
    return vog_pad_binds_name_custom(&vog_pad_spec_snes, path, guid);
}
int vog_snes_pad_deadzone(const char* path, const char* guid) {
    return vog_pad_binds_deadzone(&vog_pad_spec_snes, path, guid);
}

// The n64 wrappers mirror the psx ones with &vog_pad_spec_n64. The pairing code's save, rename and
// forget paths call the vog_pad_binds functions directly with that spec rather than through these
// wrappers.
LauncherPadBindStore* vog_n64_pad_reload(const char* path) {
    return vog_pad_binds_reload(&vog_pad_spec_n64, path);
}
// Forwards unchanged with the n64 spec.
void vog_n64_pad_get(const char* path, const char* guid, int input, char* out, size_t out_size) {
    vog_pad_binds_get(&vog_pad_spec_n64, path, guid, input, out, out_size);
}
void vog_n64_pad_set(const char* path, const char* guid, int input, int kind, int code, int direction) {
    vog_pad_binds_set(&vog_pad_spec_n64, path, guid, input, kind, code, direction);
}
LauncherPadBindStore* vog_n64_pad_reset_device(const char* path, const char* guid) {
    return vog_pad_binds_reset_device(&vog_pad_spec_n64, path, guid);
}
LauncherPadBindStore* vog_n64_pad_remember(const char* path, const char* guid, const char* name, int deadzone) {
    return vog_pad_binds_remember(&vog_pad_spec_n64, path, guid, name, deadzone);
}
// Forwards name_custom as given; passing 0 clears a custom name flag.
LauncherPadBindStore* vog_n64_pad_set_device(const char* path, const char* guid, const char* name, int name_custom, int deadzone) {
    return vog_pad_binds_set_device(&vog_pad_spec_n64, path, guid, name, name_custom, deadzone);
}
void vog_n64_pad_rename(const char* path, const char* guid, const char* name) {
    vog_pad_binds_rename(&vog_pad_spec_n64, path, guid, name);
}
// Forwards unchanged; the pairing code clears every player using that GUID after its own forget
// call.
void vog_n64_pad_forget(const char* path, const char* guid) {
    vog_pad_binds_forget(&vog_pad_spec_n64, path, guid);
}
int vog_n64_pad_device_count(const char* path) {
    return vog_pad_binds_device_count(&vog_pad_spec_n64, path);
}
// Forwards unchanged; 0 means entry n couldn't be read.
int vog_n64_pad_device_at(const char* path, int n, char* guid_out, size_t guid_size, char* name_out, size_t name_size) {
    return vog_pad_binds_device_at(&vog_pad_spec_n64, path, n, guid_out, guid_size, name_out, name_size);
}
void vog_n64_pad_device_name(const char* path, const char* guid, char* out, size_t size) {
    vog_pad_binds_device_name(&vog_pad_spec_n64, path, guid, out, size);
}
int vog_n64_pad_name_custom(const char* path, const char* guid) {
    return vog_pad_binds_name_custom(&vog_pad_spec_n64, path, guid);
}
int vog_n64_pad_deadzone(const char* path, const char* guid) {
    return vog_pad_binds_deadzone(&vog_pad_spec_n64, path, guid);
}
