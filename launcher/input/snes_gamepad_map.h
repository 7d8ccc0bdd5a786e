// The 16-bit console's gamepad map in config.ini ([GamepadMap] lists and
// [Controller.<guid>] sections). The facade passes its configuration path.
#pragma once

#include <cstddef>

struct LauncherModel;

void snes_map_read(const char* config, int index, char entries[12][48]);
void snes_map_write(const char* config, int index, char entries[12][48]);
void snes_map_reset(const char* config, int index);
void snes_map_label(const char* entry, char* out, size_t size);
int snes_map_position(int button);  // list position of launcher button 0..11
void snes_map_set_input(LauncherModel* m, int index, int button, int kind, int code,
                        int direction);
bool snes_controller_value(const char* config, const char* guid, const char* key, char* out, size_t size);
void vog_bind_snes_save_device(LauncherModel* m, int player);
void vog_bind_snes_rename_device(LauncherModel* m, int player, const char* name);
void vog_bind_snes_forget_device(LauncherModel* m, int player);
void vog_bind_snes_apply_device(LauncherModel* m, int player);
bool vog_bind_snes_has_device_config(const LauncherModel* m, int player);
