// The VRC7's FM sound as the expansion-sound dispatch drives it (the core's
// lifetime, checkpoint and rebuild entry points are in expaudio.h).
#pragma once
#include <cstdint>

// $9010 (address port) and $9030 (data port), already filtered by the board.
void cyc_vrc7_port_write(uint16_t address, uint8_t value);
// The FM clock, every CPU cycle: one FM sample per 36 CPU cycles.
void cyc_vrc7_tick();
double cyc_vrc7_sample();
