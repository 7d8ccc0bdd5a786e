// The gamepad binding store: per console, which game-controller input drives
// each console input, as a [mapping] table for every pad, per-device tables
// [mapping.<guid>] and the list of pads used before, in one INI file.
#pragma once

#include <cstddef>
#include <cstdint>

// Describes one console's inputs for the store: input_names and default_values are parallel arrays
// indexed by input number, and vog_pad_spec_psx, _snes, _n64 and _gba are the specs that the
// wrappers and the pairing code pass in.
struct LauncherPadBindSpec {
    // One name per input, input_count entries.
    const char* const* input_names;
    const char* const* default_values;  // entries may be null
    int32_t input_count;                // only the first 24 are used
    int32_t repair_length;
    int32_t default_deadzone;
    int32_t name_column_width;          // below 1: the longest name, at least 11
    const char* header_comment;
    const char* const* format_markers;  // null-terminated, or null
    int32_t repair_start;
};

// One remembered controller. The 40-byte guid matches the char guid[40] buffers that the pairing
// code copies GUIDs into, and the 64-byte display_name matches the 64-byte player_pad_name copies.
struct LauncherPadBindDevice {
    char guid[40];
    char display_name[64];
    // Nonzero when the pairing code should keep the stored name instead of adopting the name the
    // controller reports; vog_pad_binds_name_custom reads it.
    int32_t name_custom;
    // The pairing code clamps this to 0..100 before storing it and passes -1 through
    // vog_pad_binds_remember when only the name changed.
    int32_t deadzone;
    // One bound value per input, each up to 47 characters plus the terminator, for at most 24
    // inputs.
    char values[24][48];
    int32_t used;
};

// The store's in-memory view of one file, returned by reload, reset_device, remember and
// set_device; its size is fixed by the 24-input and 16-device arrays.
struct LauncherPadBindStore {
    const LauncherPadBindSpec* spec;
    // The table that applies to every pad, in the same per-input layout as a device's values.
    char mapping[24][48];
    // At most 16 device records are held.
    LauncherPadBindDevice devices[16];
    int32_t loaded;
    // The file the store was loaded from, up to 1023 characters.
    char path[1024];
};

constexpr int VOG_PAD_MAX_STORES = 4;

extern const LauncherPadBindSpec vog_pad_spec_psx;
extern const LauncherPadBindSpec vog_pad_spec_snes;
extern const LauncherPadBindSpec vog_pad_spec_n64;
extern const LauncherPadBindSpec vog_pad_spec_gba;

LauncherPadBindStore* vog_pad_binds_reload(const LauncherPadBindSpec* spec, const char* path);
void vog_pad_binds_get(const LauncherPadBindSpec* spec, const char* path, const char* guid, int input, char* out,
                       size_t out_size);
void vog_pad_binds_set(const LauncherPadBindSpec* spec, const char* path, const char* guid, int input, int kind,
                       int code, int direction);
LauncherPadBindStore* vog_pad_binds_reset_device(const LauncherPadBindSpec* spec, const char* path, const char* guid);
// The pairing code calls this when a connected controller reports a new name, with deadzone -1.
LauncherPadBindStore* vog_pad_binds_remember(const LauncherPadBindSpec* spec, const char* path, const char* guid,
                                             const char* name, int deadzone);
// The pairing code reads name_custom back from the store and passes it in again, so saving a
// device keeps its custom-name flag.
LauncherPadBindStore* vog_pad_binds_set_device(const LauncherPadBindSpec* spec, const char* path, const char* guid,
                                               const char* name, int name_custom, int deadzone);
void vog_pad_binds_rename(const LauncherPadBindSpec* spec, const char* path, const char* guid, const char* name);
void vog_pad_binds_forget(const LauncherPadBindSpec* spec, const char* path, const char* guid);
int vog_pad_binds_device_count(const LauncherPadBindSpec* spec, const char* path);
// Returns 0 when entry n can't be read, and the pairing code skips such entries; n counts from 0
// up to vog_pad_binds_device_count.
int vog_pad_binds_device_at(const LauncherPadBindSpec* spec, const char* path, int n, char* guid_out,
                            size_t guid_size, char* name_out, size_t name_size);
// The pairing code treats an empty result or "Gamepad" as no stored name.
void vog_pad_binds_device_name(const LauncherPadBindSpec* spec, const char* path, const char* guid, char* out,
                               size_t size);
int vog_pad_binds_name_custom(const LauncherPadBindSpec* spec, const char* path, const char* guid);
int vog_pad_binds_deadzone(const LauncherPadBindSpec* spec, const char* path, const char* guid);
void vog_pad_binds_path(const char* base_path, char* out, size_t size);
void sibling_path(const char* base_path, const char* file_name, char* out, size_t size);


// One wrapper per store operation for each console instance, bound to that
// console's spec (vog_psx_pad_get is vog_pad_binds_get with the psx spec).
LauncherPadBindStore* vog_psx_pad_reload(const char* path);
void vog_psx_pad_get(const char* path, const char* guid, int input, char* out, size_t out_size);
void vog_psx_pad_set(const char* path, const char* guid, int input, int kind, int code, int direction);
LauncherPadBindStore* vog_psx_pad_reset_device(const char* path, const char* guid);
LauncherPadBindStore* vog_psx_pad_remember(const char* path, const char* guid, const char* name, int deadzone);
LauncherPadBindStore* vog_psx_pad_set_device(const char* path, const char* guid, const char* name, int name_custom, int deadzone);
void vog_psx_pad_rename(const char* path, const char* guid, const char* name);
void vog_psx_pad_forget(const char* path, const char* guid);
int vog_psx_pad_device_count(const char* path);
int vog_psx_pad_device_at(const char* path, int n, char* guid_out, size_t guid_size, char* name_out, size_t name_size);
void vog_psx_pad_device_name(const char* path, const char* guid, char* out, size_t size);
int vog_psx_pad_name_custom(const char* path, const char* guid);
int vog_psx_pad_deadzone(const char* path, const char* guid);

LauncherPadBindStore* vog_snes_pad_reload(const char* path);
void vog_snes_pad_get(const char* path, const char* guid, int input, char* out, size_t out_size);
void vog_snes_pad_set(const char* path, const char* guid, int input, int kind, int code, int direction);
LauncherPadBindStore* vog_snes_pad_reset_device(const char* path, const char* guid);
LauncherPadBindStore* vog_snes_pad_remember(const char* path, const char* guid, const char* name, int deadzone);
LauncherPadBindStore* vog_snes_pad_set_device(const char* path, const char* guid, const char* name, int name_custom, int deadzone);
void vog_snes_pad_rename(const char* path, const char* guid, const char* name);
void vog_snes_pad_forget(const char* path, const char* guid);
int vog_snes_pad_device_count(const char* path);
int vog_snes_pad_device_at(const char* path, int n, char* guid_out, size_t guid_size, char* name_out, size_t name_size);
void vog_snes_pad_device_name(const char* path, const char* guid, char* out, size_t size);
int vog_snes_pad_name_custom(const char* path, const char* guid);
int vog_snes_pad_deadzone(const char* path, const char* guid);

LauncherPadBindStore* vog_n64_pad_reload(const char* path);
void vog_n64_pad_get(const char* path, const char* guid, int input, char* out, size_t out_size);
void vog_n64_pad_set(const char* path, const char* guid, int input, int kind, int code, int direction);
LauncherPadBindStore* vog_n64_pad_reset_device(const char* path, const char* guid);
LauncherPadBindStore* vog_n64_pad_remember(const char* path, const char* guid, const char* name, int deadzone);
LauncherPadBindStore* vog_n64_pad_set_device(const char* path, const char* guid, const char* name, int name_custom, int deadzone);
void vog_n64_pad_rename(const char* path, const char* guid, const char* name);
void vog_n64_pad_forget(const char* path, const char* guid);
int vog_n64_pad_device_count(const char* path);
int vog_n64_pad_device_at(const char* path, int n, char* guid_out, size_t guid_size, char* name_out, size_t name_size);
void vog_n64_pad_device_name(const char* path, const char* guid, char* out, size_t size);
int vog_n64_pad_name_custom(const char* path, const char* guid);
int vog_n64_pad_deadzone(const char* path, const char* guid);

// psx extras.
const char* vog_psx_pad_alias(const char* name);
int vog_psx_pad_index_map(int index);
