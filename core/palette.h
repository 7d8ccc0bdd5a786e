// NTSC palette: ARGB colours of all 512 picture values (6-bit colour | emphasis << 6).
#pragma once
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Derived from the composite signal model, not saved: built once by the first power-on.
struct CycPalette {
  uint32_t argb[512];  // 0xFFRRGGBB
};

extern CycPalette cyc_palette;
extern uint8_t cyc_palette_built;

// Simulates one period of the video signal for each value and decodes it to RGB.
void cyc_palette_build();

// Picture values of a run of palette colours: the greyscale mask applied,
// `high` (emphasis << 6) above; sixteen a step where SSE2 is there.
inline void cyc_picture_values(uint16_t* out, const uint8_t* colours, uint32_t n, uint8_t mask, uint16_t high) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
  const __m128i h = _mm_set1_epi16(static_cast<short>(high));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i c = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i)), m);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_unpacklo_epi8(c, zero), h));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_or_si128(_mm_unpackhi_epi8(c, zero), h));
  }
  if (i + 8 <= n) {  // a line's runs often end eight short of a step
    const __m128i c = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(colours + i)), m);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_unpacklo_epi8(c, zero), h));
    i += 8;
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<uint16_t>((colours[i] & mask) | high);
}
