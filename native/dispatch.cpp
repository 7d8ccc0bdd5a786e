#include "native/native.h"

// No generated code is linked yet: every instruction is interpreted.
bool cyc_native_has_entry(uint16_t) { return false; }
void cyc_native_run(uint16_t) {}
