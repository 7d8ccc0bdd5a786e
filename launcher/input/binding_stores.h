// The per-console binding files behind the facade. Each store is one
// process-wide record, loaded on first use, written through on every change,
// and every file is replaced atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Key-name helpers shared by the keyboard files.
int32_t vog_key_from_name(const char* text, bool psx_aliases);  // SDL name, else the alias table, else 0
std::string vog_key_file_name(int32_t code, bool mouse_names);  // "None" for 0 or a nameless code
std::string vog_trim(const std::string& s);
// How each file's lines are read (section and key names, blanks, comments)
// is one rule per file in ini_edit.h, taken by its reader and its writers.

// NES keybinds.ini: 4 players x 8 buttons (up, down, left, right, a, b,
// start, select), 12 camera keys, the Zapper switches.
void vog_nes_keys_load(const char* path);
int32_t vog_nes_keys_get(const char* path, int player, int button);
void vog_nes_keys_set(const char* path, int player, int button, int32_t scancode);
void vog_nes_keys_reset_player(const char* path, int player);
void vog_nes_keys_get_zapper(const char* path, int* mouse, int* crosshair);
void vog_nes_keys_set_zapper(const char* path, int mouse, int crosshair);
int32_t vog_nes_keys_get_camera(const char* path, int action);
void vog_nes_keys_set_camera(const char* path, int action, int32_t scancode);
void vog_nes_keys_reset_camera(const char* path);
void vog_nes_keys_forget();  // test hook: the next use loads again

// Disc-console keybinds.ini: 5 players x 24 inputs, primary and secondary keys.
void vog_psx_keys_load(const char* path);
int32_t vog_psx_keys_get(const char* path, int player, int input, int slot);
int32_t vog_psx_keys_get_primary(const char* path, int player, int input);
void vog_psx_keys_set(const char* path, int player, int input, int slot, int32_t code);
void vog_psx_keys_set_primary(const char* path, int player, int input, int32_t code);
void vog_psx_keys_reset_player(const char* path, int player);
void vog_psx_keys_save(const char* path);
void vog_psx_keys_write(const char* path);
int32_t parse_key_alias(const char* text);
void vog_psx_keys_forget();

// 64-bit console input.cfg: 2 devices x 18 inputs x 2 slots of {kind, code}.
void vog_n64_cfg_load(const char* path);
void vog_n64_cfg_get(const char* path, int device, int input, int slot, int32_t* kind, int32_t* code);
void vog_n64_cfg_set(const char* path, int device, int input, int slot, int32_t kind, int32_t code);
void vog_n64_cfg_reset_device(const char* path, int device);
void vog_n64_cfg_label(int32_t kind, int32_t code, char* out, size_t size);
void vog_n64_cfg_forget();

// 16-bit console settings.ini [input.pN]: 4 players x 12 buttons.
void vog_genesis_input_load(const char* path);
int32_t vog_genesis_input_get_key(const char* path, int player, int button);
void vog_genesis_input_get_pad(const char* path, int player, int button, int32_t* kind, int32_t* code, int32_t* sign);
void vog_genesis_input_set_key(const char* path, int player, int button, int32_t scancode);
void vog_genesis_input_set_pad(const char* path, int player, int button, int32_t kind, int32_t code,
                               int32_t direction);
void vog_genesis_input_reset_player(const char* path, int player);
void vog_genesis_input_write_player(const char* path, int player);
void vog_genesis_input_forget();

// Handheld runtime_prefs.ini keyboard lines: 8 buttons x 2 slots.
void vog_gbc_keys_load(const char* path);
int32_t vog_gbc_keys_get(const char* path, int button, int slot);
int32_t vog_gbc_keys_get_primary(const char* path, int button);
void vog_gbc_keys_set(const char* path, int button, int slot, int32_t scancode);
void vog_gbc_keys_set_primary(const char* path, int button, int32_t scancode);
void vog_gbc_keys_reset(const char* path);
void vog_gbc_keys_write(const char* path);
void vog_gbc_keys_forget();

// Generic keybinds.ini: 8 players x 16 buttons.
void vog_keybinds_load(const char* path);
int32_t vog_keybinds_get(int player, int button);
void vog_keybinds_set(int player, int button, int32_t scancode);
void vog_keybinds_reset_player(int player);
void vog_keybinds_save();
void vog_keybinds_write();
const int32_t* vog_keybinds_player1();
int vog_keybinds_button_count();
const char* vog_keybinds_button_name(int index);
uint32_t vog_keybinds_button_mask(const uint8_t* keyboard_state, int player);
bool vog_keybinds_loaded();
void vog_keybinds_forget();
