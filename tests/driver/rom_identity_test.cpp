// The digest that decides whether a loaded image is the game: SHA-256 of the
// image after its header, as the launcher computes it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/rom_identity.h"

namespace {

std::string digest(const std::string& image) {
  char out[65];
  cyc_rom_body_sha256_hex(reinterpret_cast<const uint8_t*>(image.data()), image.size(), out);
  return out;
}

}  // namespace

TEST(RomIdentity, DigestIsSha256OfTheBodyAfterTheHeader) {
  const std::string abc_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  struct Case {
    std::string image, expected;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", abc_digest},
      // 56 bytes: the length no longer fits the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // More than one whole block before the tail.
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
      // An iNES header is not part of the game.
      {std::string("NES\x1A", 4) + std::string(12, '\x07') + "abc", abc_digest},
      // Nor a 512-byte copier header.
      {std::string(512, 'h') + std::string(1024, 'a'), digest(std::string(1024, 'a'))},
  };
  for (const Case& c : cases) EXPECT_EQ(digest(c.image), c.expected) << c.image.size() << " bytes";
}

TEST(RomIdentity, AProgramWithoutADigestHasNoGameImage) {
  // The interpreter's empty program declares none: every image is "another cartridge".
  const std::string image = std::string("NES\x1A", 4) + std::string(12, '\0') + std::string(32768, '\xEA');
  EXPECT_FALSE(cyc_rom_is_program_image(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  EXPECT_FALSE(cyc_rom_is_program_image(nullptr, 0));
}
