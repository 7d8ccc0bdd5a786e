// Checks of the raw machine records a save state carries. A save state is
// outside input (slots, replays, --load-state): every index, window, shift
// count and level the machine later uses as an offset is checked here, before
// anything is copied, so that no byte sequence reaches memory out of bounds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/machine.h"
#include "core/zapper.h"

// region: the "REGN" record (zeros when absent); pal_state: version 4.
bool state_check_region(const CycRegion& region, bool pal_state, uint8_t live_pal, const uint8_t* hw,
                        const uint8_t* ppu, size_t ppu_length);
// Returns null when usable, else the refusal message.
const char* state_check_records(const uint8_t* cpu, const uint8_t* hw, const uint8_t* cart, const uint8_t* ppu,
                                size_t ppu_length, const uint8_t* picture, const uint8_t* lines, const uint8_t* apu,
                                size_t apu_size);
