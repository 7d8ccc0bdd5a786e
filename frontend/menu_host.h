// The host record the game window gives the in-game UI (menu, state panel) at
// start-up: the live settings, the game hooks, and the window's callbacks for
// settings, quitting, frames and save states. Built once, lives until shutdown.
#pragma once
#include <cstddef>
#include <cstdint>

struct CycSettings;
struct CycGameHooks;
struct HaldenLauncherCModProvider;

struct CycMenuHost {
  CycSettings* settings;          // the live settings record; the menu changes its fields
  CycGameHooks* hooks;            // the game hook table, or null
  bool disk;                      // the program is a disk
  void (*apply_display)();        // re-apply the display settings to the window
  // The whole scale the window got (0: under one), which the display may
  // hold below the setting; null: as set.
  int32_t (*window_scale)();
  // Writes config.ini when its path is known: as the menu's changed callback
  // answers (1 saved, 0 not saved with why in reason, negative while it is
  // written: the window says which later).
  int (*save_settings)(char* reason, size_t size);
  void (*quit)();                 // end the run normally after the current pass
  int64_t (*frame)();             // the window frame counter
  uint64_t (*ticks)();            // milliseconds since start
  const char* title;              // the window title
  bool (*save_state)();           // quick save
  bool (*load_state)();           // quick load
  HaldenLauncherCModProvider* mods;  // null in this program
  const char* game_path;
  void (*reset_history)();        // clear the rewind history (and note a mod change)
  const char* state_path;         // the quick-save file
  // SHA-256 hex of the game image after its header: whose state files are
  // whose (null or empty: every file by its usual name, none recorded).
  const char* cartridge;
  // Serialises the machine into a new malloc'd buffer owned by the caller.
  bool (*state_write)(void** data, uint64_t* size, char* message, uint64_t capacity);
  // Loads a blob into the running session.
  bool (*state_read)(const void* data, uint64_t size, char* message, uint64_t capacity);
  // Says whether state_read would take a blob, loading nothing; null: never asked.
  bool (*state_check)(const void* data, uint64_t size, char* message, uint64_t capacity);
  bool (*states_allowed)();       // null means allowed
  double frame_period;            // seconds per machine frame
  bool (*sound_device)();         // a sound device is open; null means yes
  // Shows a short word over the game for a moment (the window's toast); may be null.
  void (*show_message)(const char* title, const char* text);
};
