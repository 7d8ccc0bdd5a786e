// The game window: its process-wide state, the options the driver hands over
// (window_options.cpp), the start-up preparation (window_prepare.cpp), the
// set-up and shutdown around the run loop (window.cpp), the controllers
// (window_devices.cpp) and the host record the in-game UI calls back through
// (window_host.cpp).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/menu_host.h"
#include "frontend/menu_model.h"


// One scripted step of the virtual controller: from `frame` on, these buttons
// and axes are held.
struct CycPadStep {
  int64_t frame;
  uint32_t buttons;  // bit b = SDL game-controller button b
  int16_t axes[6];
};

enum : int32_t {
  CYC_WIN_MAX_CONTROLLERS = 8,
  CYC_WIN_PAD_HOLDS = 21,
  // Action holds: 8 NES buttons per player (A..Right), then L and R per
  // player, then the 7 shortcuts.
  CYC_WIN_ACTION_HOLDS = 16 + 4 + 7,
};

struct CycWindowState {
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  int32_t picture_width, picture_height;  // size of the texture (the last presented picture)
  int32_t window_width, window_height;    // the last size the program gave the window
  bool vsync_switchable, vsync_on;
  uint32_t audio_device;  // 0 none
  int32_t audio_rate;     // 0 without sound
  bool running;
  int64_t frame;  // the window's frame counter
  SDL_GameController* controllers[CYC_WIN_MAX_CONTROLLERS];
  int32_t controller_count;
  char controller_guid[CYC_WIN_MAX_CONTROLLERS][40];
  SDL_Joystick* virtual_pad;
  int32_t virtual_pad_index;  // SDL device index of the attached virtual joystick, -1 none
  std::vector<CycPadStep> pad_steps;
  int32_t next_pad_step;
  int32_t key_hold[512];
  // Key events the command server pushes for its holds carry this in
  // key.padding2, and are counted until read: a client's input is kept apart
  // from the player's (SDL leaves the padding of its own events unset, so
  // the mark alone could be a player's key by chance).
  static constexpr uint8_t kClientKeyMark = 0xC1;
  uint16_t client_key_events[512];
  int32_t pad_hold[CYC_WIN_PAD_HOLDS];
  int32_t action_hold[CYC_WIN_ACTION_HOLDS];
  bool alt_enter_latch;  // an Enter that belonged to Alt+Enter is still down
  char toast_title[64];  // a notice's title, drawn whole (as osd_title)
  char toast_text[CYC_MENU_MESSAGE_BODY_BYTES];
  uint64_t toast_until;  // SDL milliseconds
  bool osd_visible;
  char osd_title[64], osd_text[CYC_MENU_MESSAGE_BODY_BYTES];
  char disk_osd_title[64], disk_osd_text[256];
  bool menu_present;
  bool composed_by_runtime;  // the last picture came from the runtime compositor
  int32_t aim_x, aim_y;      // Zapper aim in presented-picture coordinates, -1 none
  bool trigger_blocked;      // the trigger stays up until the left button was released
  bool qa_zapper;            // the command server drives the Zapper
  bool disk;
  bool fast_forward;  // this pass runs unpaced (fast-forward or fast disk load): the picture says so
  // Window options.
  std::string virtual_pad_path;  // paths whole, as the run's file table holds them
  int64_t exit_after;  // -1 none
  std::string settings_path;  // whole, as given: a cut copy would name another file
  bool config_given;  // --config named the settings file
  int32_t tcp_port;
  bool hidden, uncapped, pause_unfocused;
  std::string present_out;
  int64_t present_every;
  std::string game_path;
  char cartridge[65];  // the image's digest: the owner of its state files
  int32_t scale_for_run;  // --scale while it is in force (0 none)
  int32_t stored_scale;   // the scale config.ini keeps meanwhile
  char scale_asked[48];   // --scale as it was written, as it is quoted back ("" none)
  bool scale_above_max;   // ... and above the largest scale
  // The whole scale the program last gave the window (0: under one), and
  // the display bounds it was fitted to (0: unknown).
  int32_t fitted_scale;
  int32_t display_width, display_height;
};

extern CycWindowState cyc_win;

// Copies text (null as empty) into one of the fixed fields, cut to fit.
inline void cyc_win_copy_text(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

// The live settings record of the window session.
CycSettings* cyc_win_settings();

// Installs the window's host record (below) in the runtime: the driver reaches
// the game module, the compositor and the window only through it.
void cyc_win_install_host_ops();

// Options and start-up (the driver's host record).
void cyc_win_parse_option(const char* name, const char* value);
void cyc_win_set_present_out(const char* path, int64_t every);
void cyc_win_set_game_path(const char* path, const char* cartridge);
int cyc_win_prepare_session(const char** game_path, const char* fds_bios_path, bool region_pal = false);
bool cyc_win_check_config(const char* path);
bool cyc_win_add_inputs();
// What a window start is told by its options and the environment that no game
// decides on and that can refuse the start (--uncapped without an end,
// BRASSLYRE_CYC_TCP, the launcher's LNG_SMOKE_FRAMES and LNG_SCRIPT), judged
// with the run's inputs, before anything is written: false, said, when one
// cannot run as given. The names, in the order judged, for the tests that walk
// them.
bool cyc_win_check_start_words();
std::vector<const char*> cyc_win_start_word_names();
bool cyc_win_show_error(const char* title, const char* text);
// A word for the player that the start-up has (a save kept under another
// name, no disk save, no sound device): shown on the status line once the
// session runs, every one in turn; in play, at once.
void cyc_win_notice(const char* title, const char* text);
// Error boxes are not shown with SDL's dummy or offscreen video or --hidden.
bool cyc_win_boxes_suppressed();
// Shows an error box and waits for it, in a child process that ends with the
// program (a signal that ends the program ends the box first). True when it
// was shown.
bool cyc_win_error_box(const char* title, const char* text);
// The text of an error box in lines of at most columns columns (an East
// Asian wide or fullwidth character takes two): broken at spaces, a longer
// word (a path) after a '/' or where the line is full, never inside a
// written-out character; the text's own line breaks are kept, what cannot
// be drawn is written out (cyc_shown_text).
std::string cyc_win_box_lines(const char* text, size_t columns);
int cyc_win_run(const char* name, int32_t scale);
// The session's own files as it ends, once a session: config.ini, what the
// command server owes its clients, the replay. Nothing here touches the
// display, so it runs also after the display went away, and from exit().
// False when config.ini could not be written then.
bool cyc_win_end_session();
// config.ini [FDS] Bios as the window's preparation read it, or null.
const char* cyc_win_config_fds_bios(const char** config_given);
// config.ini [FDS] AutoSwap and FastLoad: 0 off, 1 on, 0xFF unset.
void cyc_win_config_fds_hle(uint8_t pair[2]);

// Host callbacks (also used by the command server).
// Writes config.ini now; false (reason says why, for the menu) when the
// change is not saved.
bool cyc_win_save_settings(char* reason = nullptr, size_t reason_size = 0);
// The same at the session's end: false when a write was tried and failed (a
// file left as it is from the start on is no failure).
bool cyc_win_save_settings_at_end();
// The same off the window loop: config.ini is written on a thread of its own,
// as the settings are now (a write the thread has not begun is replaced by
// this one, so a burst of changes is written with its last value; a write
// made now is never overwritten by an older one). What became of it is told
// by cyc_win_show_settings_outcome: nothing is said before it is known.
void cyc_win_save_settings_soon();
// The settings as they are now are the player's change to be told of: the
// pass that finds them written says "Saved" in the open menu.
void cyc_win_await_settings_word();
// For an end held while the launcher is open, on its own thread: what the
// launcher keeps at its close, config.ini among it, from its last whole
// frame (see the host record's win_keep_launcher).
int cyc_win_keep_launcher(char* said, size_t size);
// Once a pass: a write of config.ini that failed since (on whichever thread,
// by whichever route) is shown on screen, a change awaited is said "Saved"
// once written, and the repeated failures' count said on stderr when its
// time came.
void cyc_win_show_settings_outcome();
// Until what the thread was handed is written, at most ms: false when not.
constexpr int32_t kCycSettingsWriterPatienceMs = 2000;
bool cyc_win_settings_written(int32_t ms);
// Holds the writer (its records wait) or lets it go on. Tests only.
void cyc_win_hold_settings_writer_for_tests(bool hold);
void cyc_win_request_quit();
int64_t cyc_win_frame();
// The window's millisecond clock (SDL's ticks): everything the window times
// by it (the disk box and its second press, toasts, the menu's confirmations,
// the period of refused screenshot presses) reads it here.
uint64_t cyc_win_ticks();
// Another clock in its place, for a test that drives the time; null gives
// SDL's back.
void cyc_win_set_clock(uint64_t (*clock)());
// The counter the frame pacing waits by (SDL's performance counter, at its
// frequency); a test that must tell paced passes from unpaced ones whatever
// the machine's load puts one of its own in its place (null: SDL's).
uint64_t cyc_win_counter();
void cyc_win_set_counter(uint64_t (*counter)());
// A short word on screen (the status line's toast) for `ms` milliseconds.
void cyc_win_show_toast(const char* title, const char* text, uint64_t ms = 2500);
// A toast that waits until the one on screen and those queued before it have
// had their time (the start's notices, each read in turn); at most 8 wait.
void cyc_win_queue_toast(const char* title, const char* text, uint64_t ms);
// Shows the next queued toast once the one on screen has had its time.
void cyc_win_next_toast(uint64_t now);
bool cyc_win_quick_save();
bool cyc_win_quick_load();
void cyc_win_reset_history();
bool cyc_win_state_read(const void* buffer, uint64_t size, char* message, uint64_t message_size);
bool cyc_win_states_allowed();
const CycMenuHost* cyc_win_host();
// Fills the host record for this run: the quick-save path from the run name,
// the window title (kept by the caller) and the callbacks above.
void cyc_win_host_begin(const char* name, const char* title);
// The files of a game's save states (see cyc_state_files), of either kind of
// game, into the run's inputs: no output and no line of the run lands in one.
// name as cyc_win_run takes it; cartridge adds that cartridge's own names.
void cyc_win_add_state_inputs(const char* name, const char* cartridge);

void cyc_win_open_controllers();
// Closes the open controllers and takes the virtual one away.
void cyc_win_close_controllers();
bool cyc_win_attach_virtual_pad();
// Clears the device's queued sound (after a state load or while paused).
void cyc_win_clear_audio_queue();

// Pieces of set-up exposed for tests.
// Window title from the run name: its file name, without the extension when
// the name carries a folder.
void cyc_win_title_from_name(const char* name, char* out, int size);
// The game's name as its save states and replays keep it, whatever way the
// game was chosen: the run name's file name without its extension ("game"
// for none).
void cyc_win_save_stem(const char* name, char* out, int size);
// Quick-save file name (without folder) for the run name: "game.cycstate".
void cyc_win_state_file_name(const char* name, bool disk, char* out, int size);
// Reads the virtual controller file into pad_steps; false when it cannot be
// read or names an input the parser refuses.
bool cyc_win_read_pad_file(const char* path);
// The command-server port from the option, BRASSLYRE_CYC_TCP and debug.ini;
// 0 or below means no server. False, with the refusal in why, when the
// variable is not a number the --tcp option would take. asked (when given):
// the port was asked for (the option or the variable), not debug.ini's.
bool cyc_win_choose_port(int32_t* port, char* why, size_t why_size, bool* asked = nullptr);
