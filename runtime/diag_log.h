// Diagnostics session log: progress, warnings, heartbeat and how the process
// ended, one new file per opening. Safe to call with no log open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

void cyc_diag_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cyc_diag_warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A result line for stdout (a benchmark, the run's counters): with stdout
// moved into the log it is kept there and said on the terminal too.
void cyc_diag_result(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A warning line from a signal handler: where cyc_diag_warn puts one, with
// poll(2) and write(2) alone, as far as each descriptor takes it without
// waiting.
void cyc_diag_warn_from_handler(const char* text, size_t length);
bool cyc_diag_is_open();
// The open session log's path, or "" when none is open.
const char* cyc_diag_log_file();
void diag_start();
bool diag_open();
bool diag_ensure_open();
bool cyc_diag_reopen_if_started();
void diag_stop();
void diag_close();
void cyc_diag_heartbeat(uint64_t frame, uint64_t cycles, uint16_t pc);
// Records how the process ends; returns the exit code to use: 2 in place of
// 0 when a write to a session log failed (said on the terminal).
int diag_exit(int code);

// Builds the log file name into out (size bytes), its folder made; false
// when it does not fit or the folder cannot be made, failure (when given)
// then saying "PATH: REASON". Exposed for tests.
bool diag_log_path(char* out, unsigned size, long pid, unsigned open_count, std::string* failure = nullptr);

// Every session leaves a log: a new one is opened only with the oldest others
// deleted (by modification time) so that at most this many stay.
constexpr int kDiagLogsKept = 10;
// Names tried, one open count after another, when a log's name is taken.
constexpr int kDiagNamesTried = 64;
// Deletes session logs ("brasslyre-YYYYMMDD-HHMMSS-PID-N.log", regular files
// only) in folder, oldest first, until at most keep remain; the file named
// own is never deleted. Returns how many went.
int diag_prune_logs(const char* folder, const char* own, int keep);
