#include "runtime/rom_identity.h"

#include <cstring>

#include "native/program.h"
#include "runtime/files/file_digest.h"

void cyc_rom_body_sha256_hex(const uint8_t* image, size_t size, char out[65]) {
  const size_t skip = cyc_image_body_offset(image, size);
  cyc_digest_sha256_hex(image + skip, size - skip, out);
}

bool cyc_rom_is_program_image(const uint8_t* image, size_t size) {
  const char* expected = cyc_program_descriptor.rom_sha256;
  if (!expected || std::strlen(expected) != 64 || !image) return false;
  char actual[65];
  cyc_rom_body_sha256_hex(image, size, actual);
  for (int i = 0; i < 64; ++i)
    if ((expected[i] | 0x20) != actual[i]) return false;
  return true;
}
