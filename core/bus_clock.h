// The master clock as the batches move it: they run CPU cycles without the
// bus bracket and move the clock on through here, so that core/bus.cpp stays
// its only writer.
#pragma once
#include <cstdint>

// Moves the clock on by n CPU cycles of a batch (picture and audio catch-up),
// cycle by cycle where a board stamps bus edges with it.
void cyc_bus_advance_clock(uint32_t n);
