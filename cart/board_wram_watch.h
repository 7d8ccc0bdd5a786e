// Work-RAM store watch switch: armed by the RAM views when a view lies in
// $6000-$7FFF; the common work RAM write then consults the bus's watch table.
#pragma once
#include <cstdint>

extern uint8_t cyc_board_wram_watch_armed;
