// Background capture ("cyc.background"): the picture as the background layer alone,
// for the presentation code. The picture unit feeds it only while it is active.
#pragma once
#include <cstdint>

struct CycBackgroundCapture {
  uint8_t active;
  uint8_t stage[4];  // colour pipeline beside the picture unit's, stage 0 newest
  uint8_t complete;  // the last pixel of a picture has been recorded
  uint16_t picture[256 * 240];  // colour (masked for greyscale) | emphasis << 6
};

extern CycBackgroundCapture cyc_bg_capture;

// Switches the capture on or off; switching on clears the stages and the picture.
void cyc_background_capture_enable(bool on);
// Moves the stages along once per dot, with the picture unit's own pipeline.
inline void cyc_background_capture_shift() {
  uint8_t* s = cyc_bg_capture.stage;
  s[3] = s[2];
  s[2] = s[1];
  s[1] = s[0];
}
// Stores the oldest stage at index (y * 256 + x); index 61439 completes the picture.
inline void cyc_background_record_pixel(uint32_t index, uint8_t emphasis, uint8_t greyscale) {
  if (index >= 256 * 240) return;
  cyc_bg_capture.picture[index] = static_cast<uint16_t>((cyc_bg_capture.stage[3] & (greyscale ? 0x30 : 0xFF)) |
                                                        (emphasis << 6));
  if (index == 256 * 240 - 1) cyc_bg_capture.complete = 1;
}
// Stores n colours (the stage values of n dots in a row) from index on.
void cyc_background_record_row(uint32_t index, const uint8_t* colours, uint32_t n, uint8_t emphasis,
                               uint8_t greyscale);
