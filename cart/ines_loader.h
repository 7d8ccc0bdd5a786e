// iNES / NES 2.0 cartridge images: header parse (with defaults and database
// corrections) and the loader that validates, allocates and commits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cart/cart.h"

// False without touching *out for a null pointer, a size below 16 or a wrong
// magic; otherwise fills *out and returns false only for impossible sizes.
// Does not check whether the board is supported.
bool cyc_media_parse_ines_header(const uint8_t* image, size_t size, CycRomHeader* out);
// On true the new cartridge is loaded and its board powered on; on false the
// previously loaded cartridge is untouched.
bool cyc_cart_load_ines(const uint8_t* image, size_t size);
