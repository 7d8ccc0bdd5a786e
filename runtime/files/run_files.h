// The run's files, one table. While the options are parsed the run names every
// file it will touch: the inputs go to the file set (file_access.h), the
// outputs and numbered series here. At start the table is checked once (no two
// outputs are one file, no series makes another output's name, no series is
// numbered beside a device) and sealed: from then on the file module opens or
// writes no output the table does not hold. The table keeps the streams it
// opened, so a stream whose reader has left is noticed at the end of the frame
// (and the run ends the way quitting does), and every output that failed is
// remembered, so that the run cannot end with 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Forgets the last run's table.
void cyc_run_files_clear();

// Parsing: an option that names a file, and its value. key names what the
// file is for when two options name the same thing (--input, --window-input:
// "input script"), else null (the option itself). Refuses (false, and why) a
// second naming of the same thing. A repeatable option (--save-state) passes
// null for key and true for repeatable. (The parser refuses a value that is
// itself an option, "--hash-out --realtime", before it names the file.)
bool cyc_run_files_name(const char* option, const char* value, const char* key, bool repeatable, std::string* why);

// An output of the run, by the option (or variable) that names it.
void cyc_run_files_add_output(const char* option, const char* path);
// A numbered series: PATH_NNNNN.EXT (".png" when PATH has no extension) beside
// PATH, for the frames that are multiples of every (1: any frame).
void cyc_run_files_add_series(const char* option, const char* path, int64_t every);
// The outputs in the order they were added (series count as their file).
int cyc_run_files_output_count();
const char* cyc_run_files_output_option(int index);
const char* cyc_run_files_output_path(int index);

// The check at start, once the inputs are known: no two outputs are one file
// (the same device and inode, or the same name in the same folder for new
// files; character devices such as /dev/null may take several), no output
// is, and no series numbers into, the regular file descriptor 1 or 2 writes
// to (> f 2>&1, whatever name the output gives it), no series
// makes the name of another output or another series' names, and no series is
// numbered beside something that is not a regular file. Then every stream
// output (a FIFO, a pipe, a device) is opened and kept to the end of the run:
// a FIFO nobody reads is refused now. frames: the frame the run stops at, or
// -1 when only the run will tell. False with why; true seals the table.
bool cyc_run_files_check(int64_t frames, std::string* why);
// Descriptors 1 and 2 against the run's inputs: the input (its label) the
// first of them that is a regular file writes into, and *fd, or null. The
// run's lines are kept off such a descriptor from the moment the input is
// known (cyc_run_files_route_lines, from the file set), so that saying the
// refusal does not damage the input.
const char* cyc_run_files_standard_input(int* fd);
// "standard output" or "standard error".
const char* cyc_run_files_standard_name(int fd);
// Keeps the run's lines off descriptor 1 or 2 while it writes into an input
// of the run, or (once checked) into a stream output.
void cyc_run_files_route_lines();
// The outputs refused by a check of the caller's (an output over an input, a
// folder that does not exist), said once there: the same as below, and the
// streams the check opened are let go.
void cyc_run_files_refuse();
// The check refused the outputs: nothing of the run is written, not even
// what it would write at exit.
bool cyc_run_files_refused();
// The descriptor the check opened for a stream output path, or -1 (the
// writer opens a duplicate of it).
int cyc_run_files_held(const char* path);

// The launcher's netplay handoff in a window run: the launch record that
// HALDEN_NETPLAY_LAUNCH names (null when unset or empty) is an input of the
// run, and the status file written beside it ("RECORD.status") an output.
const char* cyc_netplay_launch_record();
std::string cyc_netplay_status_path(const char* record);

// The numbered name of path for number: its stem, "_%05lld", its extension
// (".png" when it has none), whole however long.
std::string cyc_run_files_numbered_name(const char* path, int64_t number);

// For the file module's writers. Whether path may be written as an output now:
// before the check any path may (tools, tests, the launcher's own files);
// after it only the table's outputs and the names of its series.
bool cyc_run_files_admit(const char* path);
// A stream the file module opened for path (on descriptor fd), kept until it
// is closed.
void cyc_run_files_track(const char* path, FILE* stream, int fd, bool is_stream);
// Whether a stream the file module opened is a FIFO, pipe or device.
bool cyc_run_files_is_stream(FILE* stream);
// The run was asked to stop (a signal, a reader gone): from then a stream
// output whose reader takes nothing for a second is given up, so that the
// run ends with its saves. Safe in a signal handler. false: a new run.
void cyc_run_files_set_stopping(bool stopping);
bool cyc_run_files_stopping();
// Why a write to an output failed, for errno error.
const char* cyc_run_files_failure_text(int error);
// Closes a stream the table keeps (any other is only closed): false when a
// write or the close failed; reason empty when that was told already.
bool cyc_run_files_close(FILE* stream, char* reason, size_t reason_size);
// Whether the table keeps this stream open (a writer may have lost it to the
// end of the run).
bool cyc_run_files_is_open(FILE* stream);
// A write to path failed with error (errno); a stream whose reader has left
// (EPIPE) ends the run.
void cyc_run_files_failed(const char* path, int error);
// How a failure names an output: "OPTION PATH" for one of the run's table
// (a numbered picture by its series' option), else the path.
std::string cyc_run_files_output_name(const char* path);

// Once a frame: flushes the open streams. True once (why names the output)
// when a stream's reader has left: the run should end the way quitting does.
bool cyc_run_outputs_poll(std::string* why);
// The end of the run: the streams still open are closed (a failure is told on
// stderr as "cannot write PATH: REASON"), the table is unsealed. False when
// any output of the run failed.
bool cyc_run_outputs_finish();
