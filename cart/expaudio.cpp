#include "cart/expaudio.h"

// No board with expansion sound is modelled yet.
double cyc_expaudio_sample() { return 0.0; }
