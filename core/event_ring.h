// The always-on event ring: every subsystem records into it.
#pragma once
#include <cstdint>

void cyc_ring_record(uint32_t kind, int32_t arg, uint32_t value);
void cyc_ring_record_detail(uint32_t kind, int32_t arg, uint32_t value, uint32_t detail);
