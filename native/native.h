// The only way into generated native code. Every entry looks the bank up from
// the board's live program windows, so native code follows bank switching: a
// bank runs natively only where the generator compiled it.
#pragma once
#include <cstdint>
#include "native/program.h"

// Record of the bank mapped at pc for pc's page, after the page-span check;
// writes pc & $FFF to *offset. Null when nothing is compiled there.
const CycNativeBank* cyc_native_find_bank(uint16_t pc, uint32_t* offset);
// True when native code can start at pc with the current mapping.
bool cyc_native_has_entry(uint16_t pc);
// Runs window functions while the program counter has native code.
void cyc_native_run();
// True when the byte at that PRG-ROM offset is compiled into native code.
bool cyc_native_is_baked_byte(uint32_t prg_offset);
// Older seam signature; the program counter is read from the CPU record.
inline void cyc_native_run(uint16_t) { cyc_native_run(); }
