// Window operations shared by the board families. Bank numbers are reduced by
// AND with (bank count - 1): the loader pads both buffers to a power of two.
#pragma once
#include <cstdint>

#include "cart/cart.h"

inline uint32_t cyc_prg_mask() { return cyc_cart.prg_banks ? cyc_cart.prg_banks - 1 : 0; }
inline uint32_t cyc_chr_mask() { return cyc_cart.chr_banks ? cyc_cart.chr_banks - 1 : 0; }

// A program whose length is not a power of two is built from a larger chip and
// smaller ones that decode fewer address lines (80 KB = 64 + 16), so the space
// past its end repeats its tail: each smaller part fills its power-of-two slot.
// The last bank of the space is then the image's last bank, where a board's
// fixed bank and the reset vector lie. Takes and gives a byte offset.
inline uint32_t cyc_prg_fold(uint32_t offset) {
  uint32_t size = cyc_cart.prg_size, space = cyc_cart.prg_banks * 4096u, base = 0;
  if (size == 0 || size >= space) return offset;
  while (offset - base >= size) {
    space >>= 1;
    if (size <= space) {
      offset = base + ((offset - base) & (space - 1));
    } else {
      base += space;
      size -= space;
    }
  }
  return offset;
}
inline uint32_t cyc_prg_bank_offset(uint32_t bank) { return cyc_prg_fold((bank & cyc_prg_mask()) << 12); }
// The byte of an 8 KB program bank (4 KB bank number `bank`, even) at `address`.
inline uint32_t cyc_prg8_byte_offset(uint32_t bank, uint16_t address) {
  return cyc_prg_bank_offset(bank + ((address >> 12) & 1u)) | (address & 0xFFFu);
}

// One 4 KB program window / one 1 KB pattern window.
inline void cyc_set_prg4(int window, uint32_t bank) { cyc_cart.prg_off[window] = cyc_prg_bank_offset(bank); }
inline void cyc_set_chr1(int window, uint32_t bank) { cyc_cart.chr_off[window] = (bank & cyc_chr_mask()) << 10; }

inline void cyc_prg32(uint32_t n) {
  for (int i = 0; i < 8; i++) cyc_set_prg4(i, n * 8 + i);
}
inline void cyc_prg16lo(uint32_t n) {
  for (int i = 0; i < 4; i++) cyc_set_prg4(i, n * 4 + i);
}
inline void cyc_prg16hi(uint32_t n) {
  for (int i = 0; i < 4; i++) cyc_set_prg4(4 + i, n * 4 + i);
}
inline void cyc_prg8(int window, uint32_t n) {
  cyc_set_prg4(window, 2 * n);
  cyc_set_prg4(window + 1, 2 * n + 1);
}
inline void cyc_chr8(uint32_t n) {
  for (int i = 0; i < 8; i++) cyc_set_chr1(i, n * 8 + i);
}
inline void cyc_chr4lo(uint32_t n) {
  for (int i = 0; i < 4; i++) cyc_set_chr1(i, n * 4 + i);
}
inline void cyc_chr4hi(uint32_t n) {
  for (int i = 0; i < 4; i++) cyc_set_chr1(4 + i, n * 4 + i);
}
inline void cyc_chr2(int window, uint32_t n) {
  cyc_set_chr1(window, 2 * n);
  cyc_set_chr1(window + 1, 2 * n + 1);
}
// First 16 KB at $8000, last 16 KB at $C000.
inline void cyc_prg_first_last16() {
  uint32_t a = cyc_prg_mask();
  uint32_t banks[8] = {0, a & 1, a & 2, a & 3, a & ~3u, a & ~2u, a & ~1u, a};
  for (int i = 0; i < 8; i++) cyc_set_prg4(i, banks[i]);
}
// The first 32 KB of program and 8 KB of character banks in order.
inline void cyc_default_layout() {
  for (int i = 0; i < 8; i++) {
    cyc_set_prg4(i, i);
    cyc_set_chr1(i, i);
  }
}
inline void cyc_chr_identity() {
  for (int i = 0; i < 8; i++) cyc_set_chr1(i, i);
}
inline void cyc_set_prg_windows(const uint32_t (&banks)[8]) {
  for (int i = 0; i < 8; i++) cyc_set_prg4(i, banks[i]);
}
// Mirroring through the VRC-style order of a 2-bit register: vertical,
// horizontal, one-screen page 0, one-screen page 1.
inline constexpr uint8_t cyc_vrc_mirroring[4] = {1, 0, 2, 3};
// Last 8 KB at $E000.
inline void cyc_prg_last8() {
  uint32_t a = cyc_prg_mask();
  cyc_set_prg4(6, a & ~1u);
  cyc_set_prg4(7, a);
}
