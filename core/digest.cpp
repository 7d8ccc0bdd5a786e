#include "core/digest.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

uint64_t cyc_hash_combine(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)); }

namespace {

// The polynomial b = b * 131 + value, 64-bit wrap, continued from a running
// value: the memory digest's building block. The serial loop is the
// definition; the vector form below must give the same number.
template <typename T>
uint64_t poly_serial(uint64_t b, const T* values, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) b = b * 131 + values[i];
  return b;
}

uint64_t pow131(uint64_t n) {
  uint64_t r = 1, base = 131;
  for (; n; n >>= 1) {
    if (n & 1) r *= base;
    base *= base;
  }
  return r;
}

#if defined(__x86_64__) && defined(__GNUC__)

// The polynomial is linear, so a run can be cut into pieces that are folded
// side by side and weighted by powers of 131 afterwards. Per 16 values: pairs
// x0 * 131 + x1 (16-bit multiply-add), quads pair0 * 131^2 + pair1, octets
// quad0 * 131^4 + quad1 (32 x 32 -> 64-bit multiplies); the octets then run
// through four lanes per accumulator. The quads stay below 2^32 only for
// values below 1024: a run with a larger value takes the serial loop.
constexpr uint64_t kP2 = 131ull * 131;
constexpr uint64_t kP4 = kP2 * kP2;

__attribute__((target("avx2"))) inline __m256i load16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
__attribute__((target("avx2"))) inline __m256i load16(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Octets of x0..x7 in lane 0 and of x8..x15 in lane 2.
__attribute__((target("avx2"))) inline __m256i octets(__m256i x) {
  const __m256i pairs = _mm256_madd_epi16(x, _mm256_set1_epi32((1 << 16) | 131));
  const __m256i quads =
      _mm256_add_epi64(_mm256_mul_epu32(pairs, _mm256_set1_epi64x(kP2)), _mm256_srli_epi64(pairs, 32));
  return _mm256_add_epi64(_mm256_mul_epu32(quads, _mm256_set1_epi64x(kP4)), _mm256_srli_si256(quads, 8));
}

// a * b modulo 2^64 in each lane; bl and bh are the halves of the constant b.
__attribute__((target("avx2"))) inline __m256i mul64(__m256i a, __m256i bl, __m256i bh) {
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), bl), _mm256_mul_epu32(a, bh));
  return _mm256_add_epi64(_mm256_mul_epu32(a, bl), _mm256_slli_epi64(cross, 32));
}

// Lanes hold octet positions 0, 2, 1, 3 of a block of 32 values.
uint64_t fold_lanes(const uint64_t lanes[4]) {
  const uint64_t p8 = pow131(8), p16 = p8 * p8, p24 = p16 * p8;
  return lanes[0] * p24 + lanes[1] * p8 + lanes[2] * p16 + lanes[3];
}

// The polynomial of the first (n / 64) * 64 values from 0; false when a value
// is 1024 or more.
template <typename T>
__attribute__((target("avx2"))) bool poly_blocks(const T* values, uint64_t blocks, uint64_t* out) {
  const uint64_t b64 = pow131(64);
  const __m256i bl = _mm256_set1_epi64x(static_cast<int64_t>(b64 & 0xFFFFFFFFu));
  const __m256i bh = _mm256_set1_epi64x(static_cast<int64_t>(b64 >> 32));
  __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256(), seen = _mm256_setzero_si256();
  for (uint64_t t = 0; t < blocks; ++t) {
    const T* p = values + t * 64;
    const __m256i x0 = load16(p), x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
    seen = _mm256_or_si256(seen, _mm256_or_si256(_mm256_or_si256(x0, x1), _mm256_or_si256(x2, x3)));
    acc0 = _mm256_add_epi64(mul64(acc0, bl, bh), _mm256_unpacklo_epi64(octets(x0), octets(x1)));
    acc1 = _mm256_add_epi64(mul64(acc1, bl, bh), _mm256_unpacklo_epi64(octets(x2), octets(x3)));
  }
  if (!_mm256_testz_si256(seen, _mm256_set1_epi16(static_cast<int16_t>(0xFC00)))) return false;
  uint64_t l0[4], l1[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(l0), acc0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(l1), acc1);
  *out = fold_lanes(l0) * pow131(32) + fold_lanes(l1);
  return true;
}

bool have_avx2() {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return yes;
}

template <typename T>
uint64_t poly(uint64_t b, const T* values, uint64_t n) {
  const uint64_t blocks = n / 64;
  uint64_t head = 0;
  if (blocks < 2 || !have_avx2() || !poly_blocks(values, blocks, &head)) return poly_serial(b, values, n);
  const uint64_t done = blocks * 64;
  return poly_serial(b * pow131(done) + head, values + done, n - done);
}

#else

template <typename T>
uint64_t poly(uint64_t b, const T* values, uint64_t n) {
  return poly_serial(b, values, n);
}

#endif

}  // namespace

uint64_t cyc_hash_memories(uint64_t seed, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_len,
                           const uint8_t* oam, const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_len,
                           const uint8_t* wram, uint64_t wram_len, const uint16_t* picture) {
  uint64_t f = cyc_hash_combine(seed, poly(0, ram, 2048));
  f = cyc_hash_combine(f, poly(0, ciram, ciram_len));
  uint64_t g = poly(0, oam, 256);
  for (int i = 0; i < 32; i++) g = g * 131 + (palette[i] & 0x3F);
  f = cyc_hash_combine(f, g);
  // Absent blocks are skipped, not folded as empty.
  if (chr_ram) f = cyc_hash_combine(f, poly(0, chr_ram, chr_len));
  if (wram) f = cyc_hash_combine(f, poly(0, wram, wram_len));
  return cyc_hash_combine(f, poly(0, picture, 256 * 240));
}

uint32_t cyc_crc32(const uint8_t* data, uint64_t size, uint32_t crc) {
  crc = ~crc;
  for (uint64_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t cyc_fnv1a32(const uint8_t* data, uint64_t size) {
  uint32_t h = 0x811C9DC5u;
  for (uint64_t i = 0; i < size; i++) {
    h ^= data[i];
    h *= 16777619u;
  }
  return h;
}
