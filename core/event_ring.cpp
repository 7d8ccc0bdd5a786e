#include "core/event_ring.h"

void cyc_ring_record(uint32_t, int32_t, uint32_t) {}
void cyc_ring_record_detail(uint32_t, int32_t, uint32_t, uint32_t) {}
