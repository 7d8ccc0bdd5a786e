/*
 * Empty disk-system hooks; the state hash passes through unchanged.
 */
#include "cart/fds.h"

void cyc_fds_audio_flush_stats() {}
void cyc_fds_hle_frame() {}
uint64_t cyc_fds_state_hash(uint64_t h) { return h; }
