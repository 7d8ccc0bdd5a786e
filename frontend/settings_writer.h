// config.ini's one writer: every write of the window's settings file, made on
// the spot or on the writer's own thread, passes here. A write that fails is
// said on stderr (a repeated failure once, the rest counted) and handed to the
// window to show.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/settings.h"

// config.ini as it is to be written, all of it taken on the main thread: the
// settings, the game module's [Game] keys as they are now, and where.
struct CycSettingsRecord {
  CycSettings settings;
  bool game_keys_kept = false;  // the program has the module's keys
  std::string game_keys;        // their lines
  std::string path, real;       // real: see write_settings_file's kept
  // Why the session leaves the file as it is (it was not read, or cannot be
  // written at all; told at start): such a record is never written, and its
  // store fails with this reason, told on screen as any failure, not again
  // on stderr.
  std::string refused;
  std::string refused_why;       // the same without the file's name
  uint64_t generation = 0;      // later records are newer (cyc_settings_record_stamp)
};

// Takes the game's keys into the record (on the thread that changes them) and
// gives it the next generation.
void cyc_settings_record_stamp(CycSettingsRecord* record, const CycGameKeyHandler* game);

// Writes the record now, from whichever thread: one write at a time, and a
// record older than one written already is not written over it. False, with
// "NAME could not be written (WHY)" in reason, when it failed.
bool cyc_settings_store(const CycSettingsRecord& record, char* reason, size_t reason_size);
// The same for a thread that must not wait on a write that may never return
// (the held end, while the main thread may be inside one on a disk that does
// not answer): a write in progress is waited for at most wait_ms, and when it
// has not finished the record is not written. False, with why (the file not
// named: the caller names it), when it was not written.
bool cyc_settings_store_within(const CycSettingsRecord& record, int64_t wait_ms, std::string* why);
// For the same thread: until what was handed to the writer, and a write in
// progress on any thread, are done, at most wait_ms. False, with why (as
// above), when the file does not then hold the newest settings handed or
// written: a write that did not finish in time, or the newest write failed.
bool cyc_settings_settle_within(int64_t wait_ms, std::string* why);
// The next write to begin does not return until released (a disk that does
// not answer), and whether one waits so now. Tests only.
void cyc_settings_store_stall_for_tests(bool stall);
bool cyc_settings_store_stalled_for_tests();

// Hands the record to the writer's thread, which writes the last one it was
// handed; false when no thread could be started (the caller writes it now).
bool cyc_settings_writer_hand(const CycSettingsRecord& record);

// What became of the settings as they stood when `generation` was the next to
// be stamped (cyc_settings_next_generation): every record stamped since holds
// them, so they are written once one of those is, and lost when the last try
// at one of them failed with none written.
enum class CycSettingsOutcome { waiting, written, failed };
uint64_t cyc_settings_next_generation();
CycSettingsOutcome cyc_settings_outcome(uint64_t generation);
// Until the thread has written what it was handed, at most ms: false when not.
bool cyc_settings_writer_settle(int64_t ms);
// Holds the thread (its records wait) or lets it go on. Tests only.
void cyc_settings_writer_hold(bool hold);

// A failed write not shown yet (reason as cyc_settings_store gives it), taken
// once; and the count of repeated failures said when its time came (at once
// when final). Main thread.
bool cyc_settings_failure_unshown(char* reason, size_t reason_size);
// The file written again after a failure was said (its name), taken once:
// the window takes its word back. Main thread.
bool cyc_settings_written_again_unshown(std::string* name);
void cyc_settings_failures_flush(bool final);
