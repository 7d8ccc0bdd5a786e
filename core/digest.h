// Mixing step of every machine, cartridge, picture-unit and audio-unit digest.
#pragma once
#include <cstdint>

uint64_t cyc_hash_combine(uint64_t h, uint64_t v);
