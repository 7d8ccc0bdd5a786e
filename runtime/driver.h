// The command-line driver: start-up, the headless loop and the end of a run.
// driver_main is the program's whole life after main.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/rom_identity.h"
#include "runtime/run_options.h"

// Everything start-up hands to the frame loops beside the options.
struct CycDriverRun {
  uint8_t* image;          // the whole game file, kept for the run
  size_t image_size;
  uint32_t prg_offset;     // where the PRG ROM starts in the image
  uint32_t prg_size;
  bool disk;               // a disk image was loaded
  const char* save_path;   // region-0 battery (or disk) save, or null (in memory only): the real file
  const char* datach_path; // region-1 save, or null
  std::string save_storage, datach_storage;  // the save paths' text
  char cartridge[65];      // SHA-256 hex of the image after its header: the owner of the run's saves
  int exit_writes[2] = {-1, -1};  // the two saves among the files the run's end writes (run_stop.h)
};

int driver_main(int argc, char** argv);

// Labels of the run's file set that the long-standing refusals name.
#define CYC_INPUT_ROM "ROM image"
#define CYC_INPUT_SAVES "save files"
// Refuses (2, after the message) save files that are another input of the run
// (the BIOS, a state, a script...), else adds them to the file set (0) with
// the files beside them: their lock files, and the owner record of save when
// recorded. No output may be any of these.
int cyc_driver_check_saves_apart(const char* save, const char* second, bool recorded);
// A save (or another file the run writes, named by what) in a folder that
// does not exist: refused (2, after the message naming the folder), else 0.
int cyc_driver_check_save_folder(const char* path, const char* what = "save file");
// A save path made ready before anything is made for it: its folder exists,
// its symbolic links are followed once (also to a file that does not exist
// yet; *path then points at storage, so the lock and the record sit beside
// the real file), and it can be kept as a save (cyc_media_check_save). 0, or
// 2 after the message; kind names the save in it ("save", "disk save").
int cyc_driver_settle_save(const char** path, std::string* storage, const char* kind, bool recorded);
// cyc_driver_settle_save's last step alone, for a path already settled.
int cyc_driver_check_save_file(const char* path, const char* kind, bool recorded);
// Holds a save for the run (cyc_media_hold_save): empty when held, else why
// not (*busy when another run holds it).
std::string cyc_driver_hold_save(const char* path, bool* busy);
// The run's outputs, checked together at start, against the inputs found
// since (the game the launcher chose, the BIOS the settings name, the saves),
// before anything is made for them (a save's lock included): none may be one
// of them. False after the message, with the outputs refused.
bool cyc_driver_check_outputs();
// "OPTION: output files must be different from ..." naming the kind of input,
// said, or as text (no line feed).
void cyc_driver_report_output_clash(const char* option, const char* input);
void cyc_driver_output_clash_text(const char* option, const char* input, char* out, size_t size);

// Writes the battery saves (region 0 with its owner record); false when any
// could not be written (each failure is reported). With kept (by region,
// see cyc_driver_keep_saves), those bytes rather than the cartridge's now.
bool cyc_driver_store_battery_saves(const CycDriverRun& run, const std::vector<uint8_t>* kept = nullptr);
// Keeps the window run's saves as they are now, after a whole frame: what a
// stop signal writes when the session's end is held (cyc_run_set_held_end).
void cyc_driver_keep_saves();
// The window run's result lines as the same frame leaves them, which that
// end prints as the session's own end would; null once they were printed.
void cyc_driver_keep_result_lines(const char* lines);

// A refused start says why on its line; a window start (one whose options
// make no headless run) shows it in its "Cannot start game" box too, once,
// whatever refused it: the options, the files they name, the window's own
// start before its window opened. cyc_driver_refuse says the line (as a
// warning), keeps it as the box's words and returns 2; cyc_driver_refusal_box
// keeps the words of a line said already, under a title of its own; a
// refusal with a box of its own shows it with cyc_driver_show_start_box. A
// window start refused without words shows what the start said on stderr,
// else where that was said.
int cyc_driver_refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cyc_driver_refusal_box(const char* title, const char* text);
void cyc_driver_show_start_box(const CycRunOptions& o, const char* title, const char* text);
// The window's session began (its window is open): a failure from here on is
// no refused start.
void cyc_driver_session_began();

// The headless loop and the end of the run (exit code).
int cyc_headless_run(const CycRunOptions& o, CycDriverRun& run);
