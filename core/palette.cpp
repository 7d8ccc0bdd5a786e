/*
 * Simulates twelve samples of one composite-signal period for each of the 512 picture values,
 * demodulates them to YUV and converts them to ARGB in cyc_palette, then sets cyc_palette_built.
 */
#include "core/palette.h"

#include <cmath>

CycPalette cyc_palette;
uint8_t cyc_palette_built;

namespace {

// Composite signal levels (volts) per luma level: high and low halves of the wave.
constexpr double palette_high[4] = {1.094, 1.506, 1.962, 1.962};
constexpr double palette_low[4] = {0.350, 0.518, 0.962, 1.550};
constexpr double palette_black = 0.518;
constexpr double palette_white_span = 1.444;
constexpr double palette_emphasis_gain = 0.746;

// Clamps to 0..1 and scales to 0..255, rounded.
uint32_t palette_channel(double value) {
  if (value <= 0.0) return 0;
  if (value >= 1.0) return 255;
  return static_cast<uint32_t>(value * 255.0 + 0.5);
}

}  // namespace

void cyc_palette_build() {
  const double pi = std::acos(-1.0);
  for (uint32_t i = 0; i < 512; ++i) {
    // c is bits 0..3, level bits 4..5 and e bits 6..8, so 0x1C5 gives c 5, level 0 and e 7.
    const uint32_t c = i & 15, level = (i >> 4) & 3, e = i >> 6;
    double first, second;
    // Colours 0, 13, 14 and 15 are flat, so their u and v sum to zero.
    if (c == 0) {
      first = second = palette_high[level];
    } else if (c <= 12) {
      first = palette_high[level];
      second = palette_low[level];
    } else if (c == 13) {
      first = second = palette_low[level];
    } else {
      first = second = palette_black;
    }
    double y = 0.0, u = 0.0, v = 0.0;
    for (int n = 0; n < 12; ++n) {
      // Each hue c shifts the six-high, six-low square wave by c samples.
      double sample = (n + static_cast<int>(c)) % 12 < 6 ? first : second;
      // Each emphasis bit attenuates a six-sample window, and the three windows sit four samples
      // apart.
      const bool attenuate = ((e & 1) && n < 6) || ((e & 2) && (n + 4) % 12 < 6) || ((e & 4) && (n + 8) % 12 < 6);
      if (attenuate) sample *= palette_emphasis_gain;
      const double s = (sample - palette_black) / palette_white_span;
      const double a = (n - 0.5) * pi / 6.0;
      y += s;
      u += s * std::cos(a);
      v -= s * std::sin(a);
    }
    y = y / 12.0;
    u = u * (1.0 / 6.0);
    v = v * (1.0 / 6.0);
    const double r = 1.14 * v + y;
    const double g = (y - 0.395 * u) - 0.581 * v;
    const double b = 2.032 * u + y;
    cyc_palette.argb[i] = 0xFF000000u | palette_channel(r) << 16 | palette_channel(g) << 8 | palette_channel(b);
  }
  cyc_palette_built = 1;
}
