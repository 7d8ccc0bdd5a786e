#include "core/background_capture.h"

#include <cstring>

CycBackgroundCapture cyc_bg_capture;

void cyc_background_capture_enable(bool on) {
  if (on) {
    std::memset(cyc_bg_capture.stage, 0, sizeof cyc_bg_capture.stage);
    std::memset(cyc_bg_capture.picture, 0, sizeof cyc_bg_capture.picture);
    cyc_bg_capture.complete = 0;
  }
  cyc_bg_capture.active = on ? 1 : 0;
}

void cyc_background_capture_shift() {
  uint8_t* s = cyc_bg_capture.stage;
  s[3] = s[2];
  s[2] = s[1];
  s[1] = s[0];
}

void cyc_background_record_pixel(uint32_t index, uint8_t emphasis, uint8_t greyscale) {
  if (index >= 256 * 240) return;
  uint8_t colour = cyc_bg_capture.stage[3];
  if (greyscale) colour &= 0x30;
  cyc_bg_capture.picture[index] = static_cast<uint16_t>(colour | (emphasis << 6));
  if (index == 256 * 240 - 1) cyc_bg_capture.complete = 1;
}
