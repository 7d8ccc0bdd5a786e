// Disk system seam: the machine asks these at frame end and in its digests.
// No disk drive is built yet; the board id 20 is never loaded.
#pragma once
#include <cstdint>

void cyc_fds_audio_flush_stats();    // "fds.audio" frame statistics
void cyc_fds_hle_frame();            // automatic side handling, once per frame
uint64_t cyc_fds_state_hash(uint64_t h);  // fold the disk store into a digest
