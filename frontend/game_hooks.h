// The game hook table: what belongs to one game (its presentation module:
// composition, camera, menu features, extra settings and options) plugs into
// the runtime through this one table. Every caller reaches it through the thin
// cyc_game_* calls (the driver through the host record the window installs);
// an empty slot or a missing table is always "nothing to do".
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frontend/input_bindings.h"

union SDL_Event;
struct CycMenuItem;
struct CycMenuCallbacks;

// A row of the game's command-line option table.
struct CycGameOption {
  const char* name;  // matched exactly, dashes included ("--no-sprite-limit")
  bool takes_value;  // the next argument is its value
  const char* help;  // or null
  bool names_output;  // the value is a file the run writes (a log)
};

// Every callback receives the table's user word first.
struct CycGameHooks {
  void* user;
  // ARGB picture of width x height to present, or null (a side outside
  // 1..8192 too) to let the runtime compositor provide it.
  const uint32_t* (*compose)(void* user, int32_t* width, int32_t* height);
  uint32_t view_mode_mask;  // view modes offered in the menu; 0 = no view-mode item
  int32_t (*view_mode_get)(void* user);
  bool (*view_mode_set)(void* user, int32_t mode);
  const CycMenuItem* menu_items;
  uint64_t menu_item_count;
  const CycMenuCallbacks* menu_item_ops;  // with a user word of its own
  // A [Game] key; false when its value cannot be read (the setting keeps its value).
  bool (*config_read)(void* user, const char* key, const char* value);
  void (*config_write)(void* user, FILE* out);  // appends the game's [Game] keys
  void (*power_on)(void* user);  // powered on and game options applied
  void (*pre_frame)(void* user);
  void (*post_frame)(void* user);
  const CycGameOption* options;
  uint64_t option_count;
  // false refuses; why (why_size bytes, empty on entry) then holds the line
  // that says why, naming the option, or stays empty for the runtime's own.
  bool (*option_parse)(void* user, const char* name, const char* value, char* why, size_t why_size);
  void (*register_commands)(void* user);  // extra command-server commands
  void (*input_latched)(void* user, uint8_t pads[2]);  // may change the pads
  void (*sdl_event)(void* user, SDL_Event* event, int32_t player);
  uint32_t audio_rate;  // wanted output rate, 0 = the runtime's default
  void (*audio_block)(void* user, int16_t* samples, uint64_t count);
  void (*state_loaded)(void* user);  // a save state or rewind snapshot replaced the machine
  const CycGameBindingProfile* binding_profile;
  bool (*ui_wanted)(void* user);  // draw the game's UI (and give it input) this frame
  void (*ui_draw)(void* user);
  uint32_t present_rate;  // presents per second between machine frames, 0 = one per frame
  void (*present_fraction)(void* user, double fraction);  // 0 <= fraction < 1
};

// The game presentation module's table (frontend/game_module.cpp), asked once
// by cyc_game_hooks; null when the program has no game module.
CycGameHooks* cfd_game_hooks();

// The game module's table, fetched once and kept (a null answer too).
CycGameHooks* cyc_game_hooks();
// The table when the loaded image is the game it was made for, else null:
// what presents, analyses or reacts to the running game asks this one;
// settings and options keep using cyc_game_hooks.
CycGameHooks* cyc_game_active_hooks();
// Tests: use this table (or none) from now on instead of the module's.
void cyc_game_hooks_replace(CycGameHooks* table);

// The recorded options as "OPTION name[ value]" lines for a replay segment
// header; whole lines only. Returns the characters written.
size_t cyc_game_format_options(char* buffer, size_t size);
// Word and raw pad byte n = 1..4 of the current frame; 0 for any other n.
uint32_t cyc_game_expansion_word(int n);
uint8_t cyc_game_raw_pad(int n);
void cyc_game_event(SDL_Event* event, int32_t player);
// Forgets the recorded options (tests).
void cyc_game_clear_options();

// The game's command-line options and its per-frame, state and audio hooks.
bool cyc_game_match_option(int argc, char** argv, int32_t* index, bool* missing);
bool cyc_game_option_names_output(const char* name);
// Whether name is one of the game module's options.
bool cyc_game_has_option(const char* name);
void cyc_game_print_usage(FILE* out);
bool cyc_game_apply_options();
int cyc_game_audio_rate(int fallback);
void cyc_game_audio_block(int16_t* samples, int count);  // the game may change them
void cyc_game_set_raw_pads(const uint8_t* pads, int count);
void cyc_game_set_expansion_words(const uint32_t* words, int count);
void cyc_game_input_latched(uint8_t* pad0, uint8_t* pad1);
void cyc_game_pre_frame();
void cyc_game_post_frame();
void cyc_game_state_loaded();
bool cyc_game_set_view_mode(int32_t mode);  // false: no view-mode slot or refused
// Whether the loaded image is the game the module was made for (by its
// digest); until told, it is taken to be. Another image keeps the module's
// settings but none of its presentation.
void cyc_game_set_for_image(bool is_game);
bool cyc_game_for_image();
// The game's own picture to present (compose slot), or null when it gives none
// or its sides lie outside 1..8192; the compositor's picture is presented then.
const uint32_t* cyc_game_compose(int32_t* width, int32_t* height);

// Mod entry points (this program has no mod support).
bool cyc_mod_load_folder(const char* folder, char* message, int size);
bool cyc_mod_start_plugins(const char* game_path, char* message, int size);
bool cyc_mod_any_enabled();
struct HaldenLauncherCModProvider;
const HaldenLauncherCModProvider* cyc_mod_provider();
void cyc_mod_note_change();
// Bumped by mod changes; replay recording starts a new segment when it moves.
uint64_t cyc_runtime_settings_generation();
