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
// Why the header parse refuses the sizes an image's header gives: "no PRG
// ROM (at least 4 KiB)", "PRG ROM above 64 MiB". False when it takes them
// (also when the file then does not hold them) or the image is no iNES image.
bool cyc_media_ines_size_refused(const uint8_t* image, size_t size, char* why, size_t why_size);
// Why a file that starts as an iNES image does not hold what its header says
// (the parse refuses it for that alone): "it is 1 byte shorter than its NES
// 2.0 header says (a 16-byte header, PRG ROM 16 KiB and CHR ROM 8 KiB make
// 24592 bytes)", or "it ends inside its iNES header (10 bytes of
// 16)". False when
// the file holds it, the sizes themselves are refused, or it is no iNES image.
bool cyc_media_ines_file_short(const uint8_t* image, size_t size, char* why, size_t why_size);
// Whether an iNES (not NES 2.0) header has junk in bytes 7-15, as old dumping
// tools left there ("DiskDude!"), that the parse reads as its mapper, console
// type and PRG RAM: flags 7 bits 2-3 not 0 or bytes 12-15 not all 0, with
// byte 7 or 8 not 0. text gets bytes 7-15 in quotes, with \xNN for the bytes
// that are not printable and no trailing zeros.
bool cyc_media_ines_header_junk(const uint8_t* image, size_t size, char* text, size_t text_size);
// Whether the loader takes a parsed header: its board, console, timing and
// memories (the image's sizes were checked by the parse). False with the
// first rule broken in why, by the field refused and its value: "submapper 1
// (only 0)", "CHR ROM and CHR RAM both present", "PRG RAM 2 MiB (at most
// 128 KiB)". Empty when it loads.
bool cyc_cart_ines_header_loads(const CycRomHeader& h, char* why, size_t why_size);
// On true the new cartridge is loaded and its board powered on; on false the
// previously loaded cartridge is untouched.
bool cyc_cart_load_ines(const uint8_t* image, size_t size);
