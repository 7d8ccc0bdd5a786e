// Zapper light gun on controller port 1 or 2.
#pragma once
#include <cstddef>
#include <cstdint>

// "ZAPP" section (24 bytes), saved only while a gun is attached.
struct CycZapper {
  uint64_t ppu_dots;     // dots counted since the gun was attached
  uint64_t light_until;  // light sensed while ppu_dots < light_until
  int16_t x, y;          // aim, -1 when off screen
  uint8_t port;          // 0 none, 1 $4016, 2 $4017
  uint8_t trigger;
  uint8_t reserved[2];
};
static_assert(sizeof(CycZapper) == 24 && offsetof(CycZapper, port) == 20, "ZAPP section layout");

extern CycZapper cyc_zapper;
