// CRC-32, SHA-1 and SHA-256 as FIPS 180-4 and IEEE 802.3 define them, each in
// one pass over a buffer in memory.
#include "runtime/files/file_digest.h"

#include <array>
#include <cstring>

#include "runtime/files/file_digest_internal.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// Built at compile time: callers run on any thread.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
uint32_t load_be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
void store_be32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

struct Sha256State {
  uint32_t h[8];
  uint8_t tail[128];
};

struct Sha1State {
  uint32_t h[5];
  uint8_t tail[128];
};

const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

void sha256_block(Sha256State& s, const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = s.h[0], b = s.h[1], c = s.h[2], d = s.h[3], e = s.h[4], f = s.h[5], g = s.h[6], h = s.h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  s.h[0] += a;
  s.h[1] += b;
  s.h[2] += c;
  s.h[3] += d;
  s.h[4] += e;
  s.h[5] += f;
  s.h[6] += g;
  s.h[7] += h;
}

void sha1_block(Sha1State& s, const uint8_t* block) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = s.h[0], b = s.h[1], c = s.h[2], d = s.h[3], e = s.h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  s.h[0] += a;
  s.h[1] += b;
  s.h[2] += c;
  s.h[3] += d;
  s.h[4] += e;
}

void sha256_blocks_portable(Sha256State& s, const uint8_t* data, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) sha256_block(s, data + 64 * i);
}

void sha1_blocks(Sha1State& s, const uint8_t* data, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) sha1_block(s, data + 64 * i);
}

#if defined(__x86_64__)
// The SHA extensions run two rounds per instruction on the working variables
// split as {A,B,E,F} and {C,D,G,H} (highest lane first), so the state stays in
// that form across every block of a call and is rearranged only at its ends.
__attribute__((target("sha,sse4.1"))) void sha256_blocks_shani(Sha256State& s, const uint8_t* data,
                                                               size_t blocks) {
  const __m128i kByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // Lane comments list the lowest lane first.
  __m128i abcd = _mm_loadu_si128((const __m128i*)&s.h[0]);  // a b c d
  __m128i efgh = _mm_loadu_si128((const __m128i*)&s.h[4]);  // lanes e f g h
  abcd = _mm_shuffle_epi32(abcd, 0xB1);                     // b a d c
  efgh = _mm_shuffle_epi32(efgh, 0x1B);                     // h g f e
  __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);            // f e b a
  __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);         // h g d c
  for (size_t b = 0; b < blocks; ++b, data += 64) {
    const __m128i abef_in = abef, cdgh_in = cdgh;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 0)), kByteSwap);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16)), kByteSwap);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 32)), kByteSwap);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 48)), kByteSwap);
    // Four rounds per step on m0 = w[4g..4g+3]; while the schedule still
    // needs words, the next four come from the sixteen before them.
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      __m128i wk = _mm_add_epi32(m0, _mm_loadu_si128((const __m128i*)&kSha256K[4 * g]));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
      wk = _mm_shuffle_epi32(wk, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
      __m128i next = m0;
      if (g < 12)
        next = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4)), m3);
      m0 = m1;
      m1 = m2;
      m2 = m3;
      m3 = next;
    }
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }
  __m128i abef_rev = _mm_shuffle_epi32(abef, 0x1B);  // a b e f
  __m128i cdgh_rev = _mm_shuffle_epi32(cdgh, 0xB1);  // g h c d
  abcd = _mm_blend_epi16(abef_rev, cdgh_rev, 0xF0);  // a b c d
  efgh = _mm_alignr_epi8(cdgh_rev, abef_rev, 8);     // e f g h
  _mm_storeu_si128((__m128i*)&s.h[0], abcd);
  _mm_storeu_si128((__m128i*)&s.h[4], efgh);
}

bool cpu_has_sha() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
}
#endif

using Sha256Blocks = void (*)(Sha256State&, const uint8_t*, size_t);

// Decided once; a function-local static is safe to initialise from any thread.
Sha256Blocks sha256_blocks() {
  static const Sha256Blocks chosen = [] {
#if defined(__x86_64__)
    if (cpu_has_sha()) return &sha256_blocks_shani;
#endif
    return &sha256_blocks_portable;
  }();
  return chosen;
}

// Whole blocks in place, then the tail padded with 0x80, zeros and the length
// in bits into one or two final blocks.
template <typename State, typename Blocks>
void digest_run(State& s, const uint8_t* data, size_t size, Blocks blocks) {
  size_t whole = size / 64;
  if (whole) blocks(s, data, whole);
  size_t rest = size - whole * 64;
  std::memset(s.tail, 0, sizeof s.tail);
  if (rest) std::memcpy(s.tail, data + whole * 64, rest);
  s.tail[rest] = 0x80;
  size_t end = rest > 55 ? 120 : 56;
  uint64_t bits = (uint64_t)size * 8;
  for (int i = 0; i < 8; ++i) s.tail[end + i] = (uint8_t)(bits >> (56 - 8 * i));
  blocks(s, s.tail, end == 120 ? 2 : 1);
}

void sha256_with(Sha256Blocks blocks, const uint8_t* data, size_t size, uint8_t out[32]) {
  Sha256State s = {{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
                    {}};
  digest_run(s, data, size, blocks);
  for (int i = 0; i < 8; ++i) store_be32(out + 4 * i, s.h[i]);
}

}  // namespace

uint32_t cyc_digest_crc32(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void cyc_digest_sha256(const uint8_t* data, size_t size, uint8_t out[32]) {
  sha256_with(sha256_blocks(), data, size, out);
}

void cyc_digest_sha256_portable(const uint8_t* data, size_t size, uint8_t out[32]) {
  sha256_with(sha256_blocks_portable, data, size, out);
}

bool cyc_digest_sha256_accelerated() { return sha256_blocks() != &sha256_blocks_portable; }

void cyc_digest_sha1(const uint8_t* data, size_t size, uint8_t out[20]) {
  Sha1State s = {{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}, {}};
  digest_run(s, data, size, sha1_blocks);
  for (int i = 0; i < 5; ++i) store_be32(out + 4 * i, s.h[i]);
}

void cyc_digest_hex(const uint8_t* digest, size_t size, char* out) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[2 * size] = 0;
}

void cyc_digest_sha256_hex(const uint8_t* data, size_t size, char out[65]) {
  uint8_t digest[32];
  cyc_digest_sha256(data, size, digest);
  cyc_digest_hex(digest, 32, out);
}

size_t cyc_image_body_offset(const uint8_t* image, size_t size) {
  if (size > 16 && std::memcmp(image, "NES\x1A", 4) == 0) return 16;
  return size % 1024 == 512 ? 512 : 0;
}
