// Files of the machine's diagnostics: the RAM-code capture log (merged across
// runs, replaced atomically) and the event ring's dump at exit.
#pragma once
#include <cstdint>

// Merges the log at path (when it exists) into this run's captures and
// replaces the file with the whole log; returns its data lines, or -1 when
// capture is off or the file cannot be read or written.
int64_t cyc_write_capture_log(const char* path, const char* program);

// With BRASSLYRE_CYC_RING_DUMP set to a path, the whole event ring is written
// there when the process exits (an unwritable path is skipped silently).
// Arming twice is harmless.
void cyc_ring_arm_exit_dump();
