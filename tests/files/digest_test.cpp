// The digests that identify game files, against the published test vectors
// and the system's own tools (coreutils and Python's zlib) over larger
// buffers, and where a game image's body starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "runtime/files/file_digest.h"
#include "runtime/files/file_digest_internal.h"

namespace {

std::string sha256_hex(const std::string& s) {
  char hex[65];
  cyc_digest_sha256_hex((const uint8_t*)s.data(), s.size(), hex);
  return hex;
}

std::string sha1_hex(const std::string& s) {
  uint8_t d[20];
  char hex[41];
  cyc_digest_sha1((const uint8_t*)s.data(), s.size(), d);
  cyc_digest_hex(d, 20, hex);
  return hex;
}

struct Vector {
  std::string input;
  const char* sha256;
  const char* sha1;
  uint32_t crc32;
};

TEST(FileDigest, PublishedVectors) {
  const Vector kVectors[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "a9993e364706816aba3e25717850c26c9cd0d89d", 0x352441C2},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709", 0},
      // 56 bytes: the length no longer fits the first final block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1", 0x171A3F5F},
      // 55 bytes: one final block; 56: two.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
       "c1c8bbdc22796e28c0e15163d20899b65621d65a", 0xAADFE34E},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a",
       "c2db330f6083854c99d4b5bfb6e8f29f201be699", 0x79790D37},
  };
  // Many blocks: the FIPS 180 million-'a' message.
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.input.size());
    EXPECT_EQ(sha256_hex(v.input), v.sha256);
    EXPECT_EQ(sha1_hex(v.input), v.sha1);
    EXPECT_EQ(cyc_digest_crc32((const uint8_t*)v.input.data(), v.input.size()), v.crc32);
  }
}

std::string hex32(const uint8_t d[32]) {
  char hex[65];
  cyc_digest_hex(d, 32, hex);
  return hex;
}

// The plain code is what runs where the CPU has no SHA instructions, so it
// answers the published vectors on its own, whatever this machine has.
TEST(FileDigest, PortableSha256AnswersPublishedVectors) {
  const struct {
    std::string input;
    const char* sha256;
  } kVectors[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.input.size());
    uint8_t d[32];
    cyc_digest_sha256_portable((const uint8_t*)v.input.data(), v.input.size(), d);
    EXPECT_EQ(hex32(d), v.sha256);
  }
}

// The SHA instructions keep the state in registers across all whole blocks
// of a call, so lengths on either side of each block boundary, and a buffer
// the size of a game, must come out as the plain code's. The input starts one
// byte past an aligned address, as a body after a header does.
TEST(FileDigest, Sha256ExtensionsAgreeWithPortableCode) {
  if (!cyc_digest_sha256_accelerated()) GTEST_SKIP() << "this CPU has no SHA extensions";
  const size_t kSizes[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, 256 * 1024 + 16};
  std::vector<uint8_t> buffer(256 * 1024 + 16 + 1);
  uint32_t seed = 2024;
  for (uint8_t& b : buffer) {
    seed = seed * 1103515245u + 12345u;
    b = (uint8_t)(seed >> 16);
  }
  const uint8_t* data = buffer.data() + 1;
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    uint8_t fast[32], plain[32];
    cyc_digest_sha256(data, size, fast);
    cyc_digest_sha256_portable(data, size, plain);
    EXPECT_EQ(hex32(fast), hex32(plain));
  }
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// Every length around the block boundaries and a few larger buffers, hashed by
// the system's tools from a file.
TEST(FileDigest, AgreesWithSystemTools) {
  for (const char* tool : {"sha256sum", "sha1sum", "python3"})
    if (run(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " missing";
  const size_t kSizes[] = {1, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65537};
  char path[] = "/tmp/vog_digest_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  uint32_t seed = 12345;
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    std::string data(size, 0);
    for (char& c : data) {
      seed = seed * 1103515245u + 12345u;
      c = (char)(seed >> 16);
    }
    FILE* f = fopen(path, "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    std::string q = std::string("'") + path + "'";
    EXPECT_EQ(run("sha256sum " + q).substr(0, 64), sha256_hex(data));
    EXPECT_EQ(run("sha1sum " + q).substr(0, 40), sha1_hex(data));
    std::string crc = run("python3 -c \"import zlib,sys;print('%08X'%zlib.crc32(open(sys.argv[1],'rb').read()))\" " + q);
    char mine[9];
    snprintf(mine, sizeof mine, "%08X", cyc_digest_crc32((const uint8_t*)data.data(), data.size()));
    EXPECT_EQ(crc.substr(0, 8), mine);
  }
  remove(path);
}

TEST(FileDigest, BodyStartsAfterAnInesOrCopierHeader) {
  const std::string ines = std::string("NES\x1A", 4) + std::string(12, '\0');
  const struct {
    const char* what;
    std::string image;
    size_t body;
  } cases[] = {
      {"empty", "", 0},
      {"headerless", std::string(1024, 'a'), 0},
      {"iNES", ines + std::string(1024, 'a'), 16},
      {"copier", std::string(512 + 1024, 'h'), 512},
      // An iNES header wins over a size that looks like a copier header.
      {"iNES, copier-sized", ines + std::string(496 + 1024, 'a'), 16},
      // The header alone is no image with a body.
      {"iNES header only", ines, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cyc_image_body_offset((const uint8_t*)c.image.data(), c.image.size()), c.body) << c.what;
}

}  // namespace
