// Entry into generated native code: looked up from the board's live program windows.
#pragma once
#include <cstdint>

bool cyc_native_has_entry(uint16_t pc);
void cyc_native_run(uint16_t pc);
