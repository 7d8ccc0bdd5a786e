// Standard controller ports at $4016/$4017. The strobe and the port clocks come
// from the 2A03, so the ports live in the audio unit's record and follow its
// get/put parity.
#pragma once
#include <cstddef>
#include <cstdint>

struct CycPads {
  uint8_t strobe;          // $4016 bit 0 as last written
  uint8_t strobed;         // loaded from the buttons since the strobe rose / last read
  uint8_t shift[2];        // bit 7 is the next bit read
  uint8_t shift_delay[2];  // ticks until the register shifts; 0 none pending
  uint8_t buttons[2];      // bit 7 A, 6 B, 5 Select, 4 Start, 3 Up, 2 Down, 1 Left, 0 Right
};
static_assert(sizeof(CycPads) == 8 && offsetof(CycPads, buttons) == 6, "pads layout");

// Port read (0 = $4016, 1 = $4017): the next button bit; schedules the shift.
uint8_t apu_pad_read(int port);
void apu_pad_set_buttons(int port, uint8_t value);
// Step 1 of the audio unit's tick; put is the cycle parity at the tick's start.
void apu_pads_tick(uint8_t put);
