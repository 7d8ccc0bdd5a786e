// State of one headless run, shared by the frame loop and the end of the run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/acccoin.h"
#include "runtime/driver.h"

struct CycZapperEntry {
  int64_t frame;
  int32_t x, y, trigger;
};

struct CycHeadlessRun {
  const CycRunOptions* o;
  CycDriverRun* run;
  int64_t f;            // frames run (the index of the next frame)
  int64_t first_frame;  // f when the loop started (after a loaded state)
  uint64_t first_cycles;  // the machine's cycles then: a loaded state's count, not this run's
  double start;         // monotonic seconds at the loop's start
  int64_t load_frames;  // frames inside a disk load span
  int64_t paced_load_frames;  // those of them a --realtime run paced (fast load runs its own unpaced)
  double load_time;     // seconds those frames took
  FILE* hash;
  FILE* trace;
  FILE* frame_log;
  FILE* wav;
  bool wav_stream;  // a FIFO or device: the header cannot be rewritten at the end
  int rate;
  bool audio_on;  // the machine feeds the WAV
  int64_t samples;
  bool output_failed;  // an optional output could not be written
  uint8_t pads[4];
  bool override_on[4];
  uint8_t override_pad[4];
  uint32_t words[4];
  bool word_set[4];
  std::vector<CycZapperEntry> zapper;
  size_t zapper_next;
  CycAccCoinDriver acccoin;
  CycSpamDriver spam;
  bool spam_on;
  std::vector<uint32_t> miss_rom, miss_ram;
  std::vector<uint8_t> miss_opcodes;
};

// Seconds on the monotonic clock (the loop's pacing time base).
double cyc_monotonic_seconds();
// Reports an output that cannot be written ("cannot write PATH: REASON"); the
// run cannot exit 0.
void cyc_headless_output_failed(CycHeadlessRun& h, const char* path, const char* reason = nullptr);
// An output's outcome, the one place its result line is printed: the line
// (format and its values) once the output was written, else the failure as
// above; a line never claims a file that could not be written.
void cyc_headless_output_result(CycHeadlessRun& h, const char* path, bool written, const char* reason,
                                const char* format, ...) __attribute__((format(printf, 5, 6)));
// Closes an output stream (*f becomes null); a failed write or close is
// reported once and the run cannot exit 0. path null: no report.
void cyc_headless_close_output(CycHeadlessRun& h, FILE** f, const char* path);
// Reads a Zapper schedule; false for an unreadable file (flagged) or a bad
// line (why: "LINE: reason").
bool cyc_zapper_schedule_load(const char* path, std::vector<CycZapperEntry>* out, bool* unreadable, std::string* why);
// The end of a run after the loop: report, end-of-run files, saves, exit code.
int cyc_headless_finish(CycHeadlessRun& h);
// A run that ends early with code: open outputs are closed, and the battery
// saves are still written once frames have run.
int cyc_headless_abort(CycHeadlessRun& h, int code);
// The merged logs the options name, checked at start: a file that exists is
// merged into and replaced, so it must be empty or hold that log's records or
// first line (false, with "OPTION PATH: is not a miss log" in why, for notes,
// a script or a ROM). A stream or a file not made yet is always one.
bool cyc_merged_logs_check(const CycRunOptions& o, std::string* why);
// Every log a run merges into (--miss-log, ...): its option and the first
// line the program writes in it; null past the last.
int cyc_merged_log_count();
const char* cyc_merged_log_option(int k);
const char* cyc_merged_log_title(int k);
// Merges this run's ROM instruction starts into the miss log text.
// A FIFO or device gets this run's counts alone.
bool cyc_miss_log_merge(const char* path, std::vector<uint32_t>& rom_counts, const std::vector<uint32_t>& ram_counts,
                        const std::vector<uint8_t>& opcodes, const char* program_name, uint32_t bank_count,
                        char* reason = nullptr, size_t reason_size = 0);
