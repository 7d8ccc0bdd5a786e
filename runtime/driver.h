// The command-line driver: start-up, the headless loop and the end of a run.
// driver_main is the program's whole life after main.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/run_options.h"

// Everything start-up hands to the frame loops beside the options.
struct CycDriverRun {
  uint8_t* image;          // the whole game file, kept for the run
  size_t image_size;
  uint32_t prg_offset;     // where the PRG ROM starts in the image
  uint32_t prg_size;
  bool disk;               // a disk image was loaded
  const char* save_path;   // region-0 battery save, or null (in memory only)
  const char* datach_path; // region-1 save, or null
  char default_save[1024]; // storage for the window's default save path
};

int driver_main(int argc, char** argv);

// Metadata verification of a parsed header against the descriptor's hash.
struct CycDriverHeader;
bool cyc_driver_metadata_matches(const CycDriverHeader& h, bool region_pal, uint32_t expected);

// The headless loop and the end of the run (exit code).
int cyc_headless_run(const CycRunOptions& o, CycDriverRun& run);
