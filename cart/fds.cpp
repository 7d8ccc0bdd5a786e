#include "cart/fds.h"

#include "cart/cart.h"

bool cyc_fds_is_active() { return cyc_cart.board == 20; }
void cyc_fds_audio_flush_stats() {}
void cyc_fds_hle_frame() {}
uint64_t cyc_fds_state_hash(uint64_t h) { return h; }
