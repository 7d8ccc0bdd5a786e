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
static_assert(sizeof(CycZapper) == 24 && offsetof(CycZapper, light_until) == 8 && offsetof(CycZapper, x) == 16 &&
                  offsetof(CycZapper, y) == 18 && offsetof(CycZapper, port) == 20 && offsetof(CycZapper, trigger) == 21,
              "ZAPP section layout");

struct CycZapperStatus {
  int32_t port;
  int32_t x, y;
  uint8_t trigger;  // 0 or 1
  uint8_t light;    // 1 while light is sensed
};

extern CycZapper cyc_zapper;

enum : uint64_t { CYC_ZAPPER_LIGHT_DOTS = 6820 };  // 20 scanlines of 341 dots

// Attaches the gun to port 1 or 2, or detaches it (0); refuses anything above 2.
bool cyc_zapper_set_port(uint32_t port);
// Aim and trigger; an aim outside 256 x 240 means off screen.
void cyc_zapper_set(uint32_t x, uint32_t y, uint8_t trigger);
void cyc_zapper_status(CycZapperStatus* out);
// Called by the picture unit for every output pixel while a gun is attached.
void cyc_zapper_sense_light(int x, int y, uint16_t value);
// True when the record could have come from this machine (save-state check).
bool cyc_zapper_record_valid(const CycZapper* z);
