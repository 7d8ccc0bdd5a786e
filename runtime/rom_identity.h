// Whether a loaded image is the one the native program was generated from,
// by the digest the launcher verifies: SHA-256 of the image after its header.
// The game's own presentation applies only to that image.
#pragma once
#include <cstddef>
#include <cstdint>

struct CycDriverHeader;

// 64 lower-case hex digits of SHA-256 over the image body (an iNES header or a
// 512-byte copier header skipped, as the launcher does). out holds 65 bytes.
void cyc_rom_body_sha256_hex(const uint8_t* image, size_t size, char out[65]);
// True when the program declares a digest and the image's body has it.
bool cyc_rom_is_program_image(const uint8_t* image, size_t size);

// Metadata verification of a parsed header against the descriptor's hash.
bool cyc_driver_metadata_matches(const CycDriverHeader& h, bool region_pal, uint32_t expected);

// Whether this program starts an image, and why not. The driver refuses a
// game file with it and the launcher asks it before PLAY, so that the two
// never disagree about the same file.
enum CycRomVerdict {
  CYC_ROM_RUNS,
  CYC_ROM_UNLOADABLE,       // not a cartridge (or disk) image this program loads
  CYC_ROM_OTHER_CARTRIDGE,  // loads, but the game's program was generated from another one
};
// why receives the reason as a sentence's end ("mapper 99 is not supported",
// "its cartridge header differs from demo.nes's"); empty when it runs. path
// only tells raw disk sides (".qd") apart. region_pal: the run's --region pal.
CycRomVerdict cyc_rom_program_verdict(const char* path, const uint8_t* image, size_t size, bool region_pal,
                                      char* why, size_t why_size);
