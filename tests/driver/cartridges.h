// Small cartridges the tests build in memory.
#pragma once
#include <cstdint>
#include <string>

// MMC3 with a battery: the program enables work RAM, stores marker at $6000
// and increments $6001 once, then loops. Two markers make two cartridges.
inline std::string battery_cartridge(uint8_t marker = 0x42) {
  std::string rom = std::string("NES\x1A", 4) + std::string(1, 2) + std::string(1, 1) + std::string(1, char(0x42)) +
                    std::string(9, '\0');
  std::string prg(0x8000, '\xEA');
  const unsigned char code[] = {0xA9, 0x80,   0x8D, 0x01, 0xA0,  // LDA #$80, STA $A001
                                0xA9, marker, 0x8D, 0x00, 0x60,  // LDA #marker, STA $6000
                                0xEE, 0x01,   0x60,              // INC $6001
                                0x4C, 0x0D,   0xE0};             // JMP $E00D
  for (size_t i = 0; i < sizeof code; ++i) prg[0x6000 + i] = static_cast<char>(code[i]);
  for (int v = 0x7FFA; v < 0x8000; v += 2) {
    prg[v] = '\x00';
    prg[v + 1] = '\xE0';
  }
  return rom + prg + std::string(0x2000, '\0');
}
