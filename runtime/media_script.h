// Input scripts: timed controller, expansion-port, disk and cheat commands
// that drive a run without a player (--input, --window-input).
#pragma once
#include <cstdint>

// One controller step. Kinds: 0 pad, 1 latched (held until released), 2
// release, 3 expansion word (bit 0 "L", bit 1 "R").
struct CycScriptStep {
  int64_t frame;
  uint8_t port;
  uint8_t bits;
  uint8_t kind;
  uint32_t expansion;
};

enum : uint8_t { CYC_STEP_PAD = 0, CYC_STEP_LATCH = 1, CYC_STEP_RELEASE = 2, CYC_STEP_EXPANSION = 3 };

// Reads a script; disk_image says whether its DISK_ lines have a drive to
// act on (on a cartridge they are refused). option names the file's option
// when it cannot be read.
bool cyc_script_load(const char* path, bool disk_image, const char* option = "--input");
// The same in two steps, for a run that reads its scripts before the game is
// known: DISK_ lines are checked as commands and wait; settling them refuses
// them on a cartridge ("file:line: ...") or schedules them on a disk, once
// (a second call does nothing).
enum CycScriptDisk { CYC_SCRIPT_CARTRIDGE, CYC_SCRIPT_DISK, CYC_SCRIPT_DISK_LATER };
bool cyc_script_read(const char* path, CycScriptDisk disk, const char* option);
bool cyc_script_settle_disk(bool disk_image);
// The window consumer: applies due steps; false when no script is loaded.
bool cyc_script_frame_pads(int64_t frame, uint8_t* pads, int count);
void cyc_script_expansion_words(uint32_t* words, int count);

// The step list as the headless loop reads it directly.
int cyc_script_step_count();
const CycScriptStep* cyc_script_steps();
int* cyc_script_position();
void cyc_script_reset();  // forget the loaded script (tests)
