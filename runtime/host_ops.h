// What the driver asks of the program around it: the game module's options and
// per-frame hooks, the presentation compositor and the window session. The
// window installs its record at start-up (cyc_host_set_ops); without one each
// entry answers as a program with no game module, no compositor and no window
// would, which is what the headless tools and the runtime's tests run on.
#pragma once
#include <cstdint>
#include <cstdio>

// The compositor's counters, as the end-of-run report prints them.
struct CycPresentStats {
  uint64_t composed;     // compositions a composer completed
  uint64_t pillarboxed;  // wide pictures made by centring the native picture
  uint64_t native;       // frames presented as the native 256-wide picture
};

struct CycHostOps {
  // Game module: command-line options, per-frame and state hooks, sound.
  bool (*game_match_option)(int argc, char** argv, int32_t* index, bool* missing);
  // Whether the game module's option names an output file (a log).
  bool (*game_option_names_output)(const char* name);
  // Whether name is one of the game module's options.
  bool (*game_has_option)(const char* name);
  void (*game_print_usage)(FILE* out);
  bool (*game_apply_options)();
  int (*game_audio_rate)(int fallback);
  void (*game_audio_block)(int16_t* samples, int count);  // the game may change them
  void (*game_set_raw_pads)(const uint8_t* pads, int count);
  void (*game_set_expansion_words)(const uint32_t* words, int count);
  void (*game_input_latched)(uint8_t* pad0, uint8_t* pad1);
  void (*game_pre_frame)();
  void (*game_post_frame)();
  void (*game_state_loaded)();
  bool (*game_set_view_mode)(int32_t mode);  // false: no view-mode slot or refused
  // Whether the loaded image is the game the module was made for.
  void (*game_set_for_image)(bool is_game);
  // The game's own picture to present, or null when it gives none.
  const uint32_t* (*game_compose)(int32_t* width, int32_t* height);
  bool (*mod_load_folder)(const char* folder, char* message, int size);
  bool (*mod_start_plugins)(const char* game_path, char* message, int size);

  // Presentation widths and the compositor.
  void (*present_set_drawable)(int32_t w, int32_t h);
  bool (*present_restore)(int32_t mode, int32_t width, int32_t dw, int32_t dh);
  int32_t (*present_get_width)();
  int32_t (*present_get_mode)();
  const char* (*present_mode_name)(int32_t mode);
  void (*present_get_stats)(CycPresentStats* stats);
  // The presented picture (240 lines of the current width, ARGB), or null.
  const uint32_t* (*present_compose)(int32_t* width, int32_t* height);

  // Window session: its options, the start-up preparation (0 go on, 1 quit,
  // 2 error, 3 quit with a file not written (the launcher's close); it may
  // choose the game file), error boxes, config.ini's disk
  // settings ([FDS] Bios or null, with the settings file --config named or
  // null for config.ini beside the program; AutoSwap and FastLoad 0 off, 1
  // on, 0xFF unset) and the run itself.
  void (*win_parse_option)(const char* name, const char* value);
  int (*win_prepare_session)(const char** game_path, const char* fds_bios_path, bool region_pal);
  // A headless run's --config: false (told on stderr) when the file is not a
  // settings file. The window's preparation checks its own.
  bool (*win_check_config)(const char* path);
  // A window run's own files into the run's table: its inputs (its settings
  // file, the files it and its launcher read) and the pictures the launcher's
  // script takes; the files its options name (--config, --virtual-pad) are
  // read and checked here, before anything is written. False (told on
  // stderr) when the settings file is already another input of the run, or
  // one of those files cannot be used.
  bool (*win_add_inputs)();
  // The files of the game's save states (by the name win_run takes; with the
  // cartridge's digest, that cartridge's own names too) into the run's inputs.
  void (*win_add_state_inputs)(const char* name, const char* cartridge);
  bool (*win_show_error)(const char* title, const char* text);
  // A short word the window shows on screen once the session runs, or at
  // once when it runs already (its status line's toast: a short title, drawn
  // whole, and a line of text).
  void (*win_notice)(const char* title, const char* text);
  const char* (*win_config_fds_bios)(const char** config_given);
  void (*win_config_fds_hle)(uint8_t pair[2]);
  void (*win_set_present_out)(const char* path, int64_t every);
  // The game file and its digest (SHA-256 hex after the header), whose saves the window keeps.
  void (*win_set_game_path)(const char* path, const char* cartridge);
  int (*win_run)(const char* name, int32_t scale);
  // The window session's own files once it ends (config.ini, the command
  // server's replies, the replay), without the display; once a session, also
  // when the process ends in the middle of one.
  bool (*win_end_session)();  // false: a file of the session (config.ini) could not be written
  // For an end held by something that does not return: the settings the
  // session handed its writer, and a write of them in progress, settled within
  // a bound. False, with "PATH (WHY)" in unwritten, when the file does not
  // hold them.
  bool (*win_settings_at_held_end)(char* unwritten, size_t size);
  // For an end held while the launcher is open (its thread held): what the
  // launcher keeps at its close, written from its last whole frame. 0 no
  // launcher open, or nothing changed in it to keep; 1 written (a settings
  // file left as it is from the start on is named, as no failure); 2 a write
  // failed; 3 no file was written, a write failed. said gets "written: FILES"
  // and "; not written: FILES (WHY)" parts, every file it wrote named.
  int (*win_keep_launcher)(char* said, size_t size);
};

// Installs the program's record; null entries (or a null record) keep the
// defaults. The record is copied.
void cyc_host_set_ops(const CycHostOps* ops);
// The installed record, every entry set.
const CycHostOps& cyc_host();
