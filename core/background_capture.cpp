/*
 * Keeps a copy of the picture built from background colours alone: switching on clears it, and
 * each recorded row is masked for greyscale, tagged with emphasis in bits 6 and up, and stored,
 * raising complete once pixel 61439 is written.
 */
#include "core/background_capture.h"

#include <algorithm>
#include <cstring>

#include "core/palette.h"

CycBackgroundCapture cyc_bg_capture;

void cyc_background_capture_enable(bool on) {
  if (on) {
    std::memset(cyc_bg_capture.stage, 0, sizeof cyc_bg_capture.stage);
    std::memset(cyc_bg_capture.picture, 0, sizeof cyc_bg_capture.picture);
    cyc_bg_capture.complete = 0;
  }
  cyc_bg_capture.active = on ? 1 : 0;
}

void cyc_background_record_row(uint32_t index, const uint8_t* colours, uint32_t n, uint8_t emphasis,
                               uint8_t greyscale) {
  const uint8_t mask = greyscale ? 0x30 : 0xFF;
  const uint16_t e = static_cast<uint16_t>(emphasis << 6);
  // Clamps the row to the picture's end, e.g. index 61400 with n 100 stores 40 values.
  const uint32_t count = index >= 256 * 240 ? 0 : std::min<uint32_t>(n, 256 * 240 - index);
  uint16_t* const out = cyc_bg_capture.picture + index;
  cyc_picture_values(out, colours, count, mask, e);
  if (index <= 256 * 240 - 1 && index + n > 256 * 240 - 1) cyc_bg_capture.complete = 1;
}
