// The bound on replay files across runs: recording is on by default, and every
// run leaves its segments in the diagnostics folder.
#pragma once
#include <cstdint>

// Deletes whole runs' replay files (segments and sidecars), oldest run first,
// until every run's files in folder together take at most bound bytes. The
// files of own_base (the running session's base path) are never deleted.
// Returns the number of files deleted.
int cyc_replay_prune_runs(const char* folder, const char* own_base, uint64_t bound);
