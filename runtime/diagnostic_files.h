// Files of the machine's diagnostics: the RAM-code capture log (merged across
// runs, replaced atomically) and the event ring's dump at exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Merges the log at path (when it exists) into this run's captures and
// replaces the file with the whole log (a FIFO or device gets this run's
// captures alone); returns its data lines, or -1 when capture is off or the
// file cannot be read or written (reason says why).
int64_t cyc_write_capture_log(const char* path, const char* program, char* reason = nullptr, size_t reason_size = 0);

// A capture log's lines as its merge reads them: each ends at a line feed, a
// carriage return or the two together; the last needs no end.
std::vector<std::string_view> cyc_capture_log_lines(std::string_view text);
// Reads a capture log's records, merging them into this run's captures when
// apply is set; the one reader of both the check before a run and the merge.
// Returns how many lines are neither a record nor a comment (blank or '#'),
// the first of them (counted from 1) in *first_unread; *records counts the
// records read.
size_t cyc_capture_log_read(std::string_view text, bool apply, size_t* first_unread = nullptr,
                            size_t* records = nullptr);

// With BRASSLYRE_CYC_RING_DUMP set to a path, the whole event ring is written
// there when the process exits, through the same guard as every output (an
// input of the run, a folder or a FIFO nobody reads is refused and reported).
// Arming twice is harmless.
void cyc_ring_arm_exit_dump();
// Writes the armed exit dump now, when the program's work is done (else the
// process-exit handler writes it); returns code, or 2 when the dump was not
// written.
int cyc_ring_finish_exit_dump(int code);
// The armed exit-dump path, or null: start-up checks it with the outputs.
const char* cyc_ring_exit_dump_path();
