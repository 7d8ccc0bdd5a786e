#include "cart/expaudio.h"

// No board's sound unit is modelled yet: the registers are written and dropped.
double cyc_expaudio_sample() { return 0.0; }
void cyc_expaudio_write(uint16_t, uint8_t) {}
void cyc_expaudio_m2_tick() {}
void cyc_expaudio_vrc7_recreate() {}
