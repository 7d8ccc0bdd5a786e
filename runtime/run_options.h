// The driver's parsed command line: filled once by the option parser, read by
// start-up and both frame loops. Text values point into argv; nothing is copied.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cart/fds.h"

// The window scales the program offers (--scale, config.ini and the menu).
constexpr int32_t CYC_WINDOW_SCALE_MIN = 1, CYC_WINDOW_SCALE_MAX = 8;

struct CycRunOptions {
  const char* rom_path;
  bool headless;
  int32_t spam_page, spam_row;
  uint32_t spam_seed;
  bool spam_dpad;
  const char* input_script;
  bool input_for_window;  // the script came from --window-input
  const char* datach_save_path;
  const char* barcode_digits;
  int64_t barcode_frame;
  uint32_t barcode_module_cycles;
  const char* save_path;
  int32_t align;
  int32_t window_scale;
  int64_t frames;
  bool frames_given;
  int32_t zapper_port;
  const char* zapper_script;
  int32_t region;
  int32_t extra_scanlines;
  bool acccoin;
  const char* hash_path;
  int64_t trace_frame;
  const char* trace_path;
  const char* screenshot_path;
  int64_t shot_every;
  int64_t state_dump_frame;
  const char* state_dump_path;
  const char* wav_path;
  int32_t console;
  bool console_given;
  int64_t mem_dump_frame;
  const char* mem_dump_path;
  const char* ring_path;
  int64_t ring_first, ring_last;
  const char* frame_log_path;
  bool frame_log_at_mesen;
  int64_t frame_log_first, frame_log_last;
  const char* fds_bios_path;
  CycFdsOptions fds_options;
  const char* fds_import_ips;
  const char* fds_export_ips;
  bool no_save;
  const char* fds_hle_words;
  const char* disk_option;  // the first option of the disk system given (a cartridge refuses it)
  bool realtime;
  const char* present_path;
  int64_t present_every;
  int32_t present_width, present_height;
  int32_t replay_video[4];  // mode (-1 not given), width, drawable width, drawable height
  int32_t replay_view;
  const char* load_state_path;
  const char* mods_root;
  const char* miss_log_path;
  const char* capture_log_path;
  const char* view_list_path;
  const char* config_path;       // --config: the window's settings file
  const char* virtual_pad_path;  // --virtual-pad: the window's controller script
  int32_t tcp_port;              // --tcp as given (0: not given; negative: no server)
  int64_t exit_after;            // --exit-after as given (negative: no limit)
  bool interp_only;
  int32_t ram_init;  // 0 pattern, 1 zeros, 2 ones (also written to the core at once)
};

// The option that named the input script, as its messages say it.
inline const char* cyc_run_script_option(const CycRunOptions& o) {
  return o.input_for_window ? "--window-input" : "--input";
}

// One scheduled save state: written after frame `frame`.
struct CycSaveStateEntry {
  int64_t frame;
  const char* path;
};

void cyc_run_options_init(CycRunOptions* o);

// Parses argv into o. Returns -1 to go on, or the exit code (2) after printing
// the one-line reason to stderr.
int cyc_run_options_parse(int argc, char** argv, CycRunOptions* o);

// Every option the parser takes, with the count of values it takes.
struct CycOptionName {
  const char* name;
  int values;
  // Given, it makes the run a headless one.
  bool headless = false;
};
std::vector<CycOptionName> cyc_run_option_names();
// Whether the words name an option that makes the run a headless one (a
// refused parse leaves the options after the refused one unread).
bool cyc_run_options_name_headless(int argc, char** argv);

// The usage text with %s = program name (the game module's lines follow it).
void cyc_print_usage(FILE* out, const char* program);

// Process-wide lists the parser fills (save states, replay-exact flag).
int cyc_save_state_count();
const CycSaveStateEntry* cyc_save_state_entries();
bool cyc_replay_exact();
void cyc_run_options_reset_lists();

// The options only a window uses, and the line a headless run given each
// says (none for a value that asks for nothing), in the table's order.
std::vector<const char*> cyc_window_only_option_names();
std::vector<std::string> cyc_window_only_unused(const CycRunOptions& o);  // for tests: parse again from a clean slate

