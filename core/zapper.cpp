/*
 * Models a light gun on controller port 1 or 2. The host sets the aim and the trigger, and the
 * picture unit reports drawn pixels. A bright pixel near the aim sets a deadline in picture dots,
 * and the status shows light while the dot count is below that deadline.
 */
#include "core/zapper.h"

#include <cstring>

#include "core/palette.h"

CycZapper cyc_zapper;

// Ports above 2 are refused. Any accepted port clears the whole record and aims off screen, and
// with port 0 light sensing does nothing.
bool cyc_zapper_set_port(uint32_t port) {
  if (port > 2) return false;
  std::memset(&cyc_zapper, 0, sizeof cyc_zapper);
  cyc_zapper.x = -1;
  cyc_zapper.y = -1;
  cyc_zapper.port = static_cast<uint8_t>(port);
  return true;
}

void cyc_zapper_set(uint32_t x, uint32_t y, uint8_t trigger) {
  // Anything outside 256 x 240 aims off screen, stored as -1, -1.
  if (x > 255 || y > 239) {
    cyc_zapper.x = -1;
    cyc_zapper.y = -1;
  } else {
    cyc_zapper.x = static_cast<int16_t>(x);
    cyc_zapper.y = static_cast<int16_t>(y);
  }
  cyc_zapper.trigger = trigger ? 1 : 0;
}

void cyc_zapper_status(CycZapperStatus* out) {
  out->port = cyc_zapper.port;
  out->x = cyc_zapper.x;
  out->y = cyc_zapper.y;
  out->trigger = cyc_zapper.trigger != 0;
  out->light = cyc_zapper.ppu_dots < cyc_zapper.light_until;
}

// The photodiode sees a 9 x 9 area around the aim; a bright enough pixel keeps it
// lit for about 20 scanlines.
void cyc_zapper_sense_light(int x, int y, uint16_t value) {
  if (cyc_zapper.port == 0 || cyc_zapper.x < 0) return;
  const int dx = x - cyc_zapper.x, dy = y - cyc_zapper.y;
  if (dx < -4 || dx > 4 || dy < -4 || dy > 4) return;
  if (!cyc_palette_built) cyc_palette_build();
  const uint32_t argb = cyc_palette.argb[value & 0x1FF];
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  // The weights sum to 256, so this needs a weighted brightness of at least 85: white gives 65280
  // and lights the sensor, while grey 80 gives 20480 and does not.
  if (77 * r + 150 * g + 29 * b > 21759) cyc_zapper.light_until = cyc_zapper.ppu_dots + CYC_ZAPPER_LIGHT_DOTS;
}

bool cyc_zapper_record_valid(const CycZapper* z) {
  if (z->port != 1 && z->port != 2) return false;
  if (z->trigger > 1 || z->reserved[0] || z->reserved[1]) return false;
  // The aim must be the off-screen pair or a visible pixel, which are the two forms cyc_zapper_set
  // stores.
  const bool off = z->x == -1 && z->y == -1;
  const bool on = z->x >= 0 && z->x <= 255 && z->y >= 0 && z->y <= 239;
  if (!off && !on) return false;
  // Written so that no dot count near the top of the range wraps.
  return z->light_until <= z->ppu_dots || z->light_until - z->ppu_dots <= CYC_ZAPPER_LIGHT_DOTS;
}
