// Palette corruption: switching rendering off while v points into $3C00-$3FFF, or a
// $2006 copy that leaves palette space mid-line, makes the 2C02 drive several
// palette cells at once. The result depends on the 2-bit pixel c being drawn and on
// the low nibble o of v; the bitwise mixes below are what the chip leaves behind.
#include <cstring>

#include "core/ppu.h"

// Applies the 2C02's palette corruption to the 32-byte palette RAM. Every mix reads the untouched
// snapshot P and writes into B, so a cell changed earlier in a case never feeds a later formula in
// that case. The whole result is copied back at the end. The outer switch on the low two bits of c
// picks the driven cell: 13, 14 or 15 for values 1 to 3, or for 0 a blend chosen by o. The inner
// switch on o picks the cells hit. Any o without a case leaves the palette as it was.
void ppu_palette_corrupt(uint8_t c, uint8_t o) {
  uint8_t* pal = cyc_ppu.palette;
  uint8_t P[32];
  // P is read-only from here on, so each formula sees the colours as they were before corruption
  // began.
  std::memcpy(P, pal, sizeof P);
  uint8_t B[32];
  // B starts as a full copy, so cells a case never writes, including 16..31, are stored back
  // unchanged.
  std::memcpy(B, pal, sizeof B);
  // The cast keeps the complement at 8 bits; plain ~ on a uint8_t yields an int with its upper
  // bits set.
  auto n = [](uint8_t x) { return static_cast<uint8_t>(~x); };

  switch (c & 3) {
    case 0: {
      // Each bit of the result is the majority of a, b and the backdrop. For example, with o = 6,
      // a = P[4] = 0x01, b = P[6] = 0x02 and P[0] = 0x03, the result is (0x03 & 0x03) | 0x00 =
      // 0x03 into B[6]. When o is a multiple of 4, a and b are the same cell, so the result is
      // that cell unchanged.
      const uint8_t a = P[o & 0x0C], b = P[o & 0x0F];
      B[o & 0x0F] = static_cast<uint8_t>(((a | b) & P[0]) | (a & b));
      break;
    }
    case 1: {
      // X is the colour of the driven cell; the cases spread it, alone or mixed, over the cells
      // selected by o.
      const uint8_t X = P[13];
      switch (o) {
        case 0: B[12] = X; B[0] = (X & P[1]) | P[0]; B[4] = P[5]; B[8] = P[9]; break;
        case 2:
          B[2] = (P[2] | X) & P[3]; B[3] = (P[1] | P[2]) & P[3]; B[6] = (P[6] | P[5]) & P[7];
          B[10] = (P[10] | P[9]) & P[11]; B[14] = B[15] = X;
          break;
        // The compound AND reads B[3], which still equals P[3] because nothing earlier in this
        // case wrote it.
        case 3: B[15] = X; B[3] &= X | P[1]; break;
        case 4: B[0] = P[1]; B[12] = X; B[4] = (X & P[5]) | P[4]; B[8] = P[9]; break;
        case 6:
          B[2] = (P[1] | P[2]) & P[3]; B[6] = X & (P[6] | P[7]); B[7] = (P[6] | P[7]) & P[5];
          B[10] = (P[10] | P[9]) & P[11]; B[14] = B[15] = X;
          break;
        case 7: B[15] = X; B[7] &= X | P[5]; break;
        case 8: B[0] = P[1]; B[12] = X; B[4] = P[5]; B[8] = (X & P[9]) | P[8]; break;
        case 10:
          B[2] = (P[1] | P[2]) & P[3]; B[6] = (X | P[6]) & P[7]; B[10] = P[10] & (P[11] | X);
          B[11] = (P[10] | P[9]) & P[11]; B[14] = B[15] = X;
          break;
        case 11: B[15] = X; B[11] &= X | P[9]; break;
        case 12: B[0] = P[1]; B[4] = P[5]; B[8] = P[9]; B[12] = X; break;
        case 14:
          B[2] = (P[1] | P[2]) & P[3]; B[6] = (X | P[6]) & P[7]; B[10] = (P[10] | P[9]) & P[11];
          B[14] = B[15] = X;
          break;
        case 15: B[15] = X; break;
        default: break;
      }
      break;
    }
    case 2: {
      const uint8_t X = P[14];
      switch (o) {
        case 0: B[12] = X; B[0] = (X & P[2]) | P[0]; B[4] = P[6]; B[8] = P[10]; break;
        case 1:
          B[13] = B[15] = X; B[1] = X | ((P[1] | P[2]) & P[3]); B[3] = (P[2] | X | 0x3C) & P[3];
          B[5] = (P[6] | P[7]) & P[5]; B[9] = (P[10] | P[11]) & P[9];
          break;
        case 3: B[15] = X; B[3] &= X | P[2]; break;
        case 4: B[0] = P[2]; B[12] = X; B[4] = (X & P[6]) | P[4]; B[8] = P[10]; break;
        case 5:
          B[1] = (P[1] | P[2]) & P[3]; B[13] = B[15] = X; B[5] = P[5] & (P[6] | X); B[7] = (P[6] | X) & P[7];
          break;
        case 7: B[7] &= P[6] | X; break;
        case 8: B[0] = P[2]; B[12] = X; B[4] = P[6]; B[8] = (X & P[10]) | P[8]; break;
        case 9:
          B[1] = (P[1] | P[2]) & P[3]; B[13] = B[15] = X; B[5] = (P[6] | P[5]) & P[7];
          B[11] = (P[10] | X | 0x31) & P[11]; B[9] = (P[10] | X | 0x01) & P[9];
          break;
        case 11: B[15] = X; B[11] &= X | P[10]; break;
        case 12: B[0] = P[2]; B[4] = P[6]; B[8] = P[10]; B[12] = X; break;
        case 13:
          B[1] = (P[1] | P[2]) & P[3]; B[5] = (P[6] | P[5]) & P[7]; B[9] = (P[10] | P[9]) & P[11];
          B[13] = B[15] = X;
          break;
        case 15: B[15] = X; break;
        default: break;
      }
      break;
    }
    default: {
      const uint8_t X = P[15];
      switch (o) {
        case 0:
          B[12] = X; B[0] = (X & P[0]) | P[3]; B[4] &= P[7]; B[8] &= X | P[11] | P[9] | P[10] | 0x22;
          break;
        case 1: B[13] = X; B[1] = (X | P[1]) & P[3]; B[5] = P[7]; B[9] = P[11]; break;
        case 2:
        // Offsets 2 and 14 leave the same pattern, so they share one body.
        case 14: B[2] = P[3]; B[6] = P[7]; B[10] = P[11]; B[14] = X; break;
        case 4:
          B[0] &= P[1] | P[2] | n(X) | P[3] | 0x07; B[4] &= X | P[7]; B[8] &= P[11] | X | n(P[12]);
          B[12] = P[12] | (X & P[7]);
          break;
        case 5: B[1] = P[3]; B[13] = X; B[5] = (X | P[5]) & P[7]; B[9] = P[11]; break;
        case 6: B[2] = P[3]; B[14] = X; B[6] = (X | P[6]) & P[7]; B[10] = P[11]; break;
        case 8:
          B[0] &= P[1] | P[2] | n(X) | P[3] | 0x23; B[4] = P[7]; B[8] &= P[11] | X | n(P[12]);
          B[12] = P[12] | (X & P[11]);
          break;
        case 9: B[1] = P[3]; B[13] = X; B[5] = P[7]; B[9] = (X | P[9]) & P[11]; break;
        case 10: B[2] = P[3]; B[14] = X; B[6] = P[7]; B[10] = (X | P[10]) & P[11]; break;
        case 12: B[12] = X; B[0] &= P[1] | P[2] | n(X) | P[3] | 0x37; B[4] = P[7]; B[8] &= P[11] | 0x2F; break;
        case 13: B[1] = P[3]; B[5] = P[7]; B[9] = P[11]; B[13] = X; break;
        default: break;
      }
      break;
    }
  }
  // Each stored cell is cut to six bits, the width palette reads elsewhere use.
  for (int i = 0; i < 32; ++i) pal[i] = B[i] & 0x3F;
}
