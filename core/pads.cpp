// Controller ports: strobe, shift delay and reload, stepped by the audio tick.
#include "core/pads.h"

#include "core/apu.h"

// A read returns bit 7 and restarts the port's 2-tick shift delay, so two
// reads on consecutive cycles see the same bit and shift once.
uint8_t apu_pad_read(int port) {
  apu_sync();
  CycPads& p = cyc_apu.pads;
  port &= 1;
  p.strobed = 0;
  p.shift_delay[port] = 2;
  return p.shift[port] >> 7;
}

void apu_pad_set_buttons(int port, uint8_t value) {
  apu_sync();
  cyc_apu.pads.buttons[port & 1] = value;
}

void apu_pads_tick(uint8_t put) {
  CycPads& p = cyc_apu.pads;
  if (p.strobe) {
    // While the strobe is high a pending shift is lost and each get cycle
    // after a read loads the buttons again.
    p.shift_delay[0] = p.shift_delay[1] = 0;
    if (!put && !p.strobed) {
      p.shift[0] = p.buttons[0];
      p.shift[1] = p.buttons[1];
      p.strobed = 1;
    }
    return;
  }
  for (int i = 0; i < 2; i++) {
    if (p.shift_delay[i] && --p.shift_delay[i] == 0) p.shift[i] = static_cast<uint8_t>(p.shift[i] << 1 | 1);
  }
  if (!put) p.strobed = 0;
}
