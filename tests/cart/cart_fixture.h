// Small in-memory cartridge images for the cartridge tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/bus.h"

struct InesImage {
  std::vector<uint8_t> bytes;

  // iNES image with PRG in 16 KB units and CHR in 8 KB units; every PRG 4 KB
  // bank starts with its bank number (so windows can be checked by content)
  // and is 0xFF elsewhere (so bus conflicts keep the written value).
  static InesImage make(uint16_t mapper, uint32_t prg16, uint32_t chr8, uint8_t flags6 = 0, uint8_t byte8 = 0) {
    InesImage img;
    img.bytes.assign(16, 0);
    std::memcpy(img.bytes.data(), "NES\x1A", 4);
    img.bytes[4] = (uint8_t)prg16;
    img.bytes[5] = (uint8_t)chr8;
    img.bytes[6] = (uint8_t)((flags6 & 0x0F) | ((mapper & 0x0F) << 4));
    img.bytes[7] = (uint8_t)(mapper & 0xF0);
    img.bytes[8] = byte8;
    img.append_data(prg16 * 16384, chr8 * 8192);
    return img;
  }

  // NES 2.0 header; sizes given directly as header bytes.
  static InesImage make_nes2(uint16_t mapper, uint8_t sub, uint8_t b4, uint8_t b5, uint8_t b9, uint8_t b10,
                             uint8_t b11, uint32_t prg_bytes, uint32_t chr_bytes, uint8_t flags6 = 0) {
    InesImage img;
    img.bytes.assign(16, 0);
    std::memcpy(img.bytes.data(), "NES\x1A", 4);
    img.bytes[4] = b4;
    img.bytes[5] = b5;
    img.bytes[6] = (uint8_t)((flags6 & 0x0F) | ((mapper & 0x0F) << 4));
    img.bytes[7] = (uint8_t)((mapper & 0xF0) | 0x08);
    img.bytes[8] = (uint8_t)(((mapper >> 8) & 0x0F) | (sub << 4));
    img.bytes[9] = b9;
    img.bytes[10] = b10;
    img.bytes[11] = b11;
    img.append_data(prg_bytes, chr_bytes);
    return img;
  }

  void append_data(uint32_t prg_bytes, uint32_t chr_bytes) {
    size_t base = bytes.size();
    bytes.resize(base + prg_bytes + chr_bytes, 0);
    std::memset(bytes.data() + base, 0xFF, prg_bytes);
    for (uint32_t b = 0; b * 4096 < prg_bytes; b++) bytes[base + b * 4096] = (uint8_t)b;
    for (uint32_t b = 0; b * 1024 < chr_bytes; b++) bytes[base + prg_bytes + b * 1024] = (uint8_t)(0x80 | b);
  }

  bool load() const { return cyc_cart_load_ines(bytes.data(), bytes.size()); }
};

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An image of a cartridge board that the loader takes as it is: 128 KB of
// PRG ROM and of CHR ROM where the board's rules allow them. Board 20, the
// disk system, has none.
inline InesImage fitting_image(uint16_t mapper) {
  switch (mapper) {
    case 40: return InesImage::make(40, 4, 1);    // 64 KB of PRG, at most 8 KB of CHR
    case 185: return InesImage::make(185, 2, 1);  // at most 32 KB of PRG, 8 KB of CHR
    case 13: case 96: case 153: case 157:         // CHR RAM
      return InesImage::make(mapper, 8, 0);
    case 77: return InesImage::make(77, 8, 4);    // at most 32 KB of CHR ROM beside its CHR RAM
    case 119: return InesImage::make(119, 8, 8);  // at most 64 KB of CHR ROM beside its CHR RAM
    case 552: return InesImage::make_nes2(552, 0, 8, 16, 0, 0, 0, 131072, 131072);  // a NES 2.0 number
    default: return InesImage::make(mapper, 8, 16);
  }
}

// 4 KB program bank number shown at a CPU address (ROM windows only).
inline uint32_t prg_bank_at(uint16_t address) { return cyc_cart.prg_off[(address >> 12) & 7] >> 12; }
inline uint32_t chr_bank_at(int window) { return cyc_cart.chr_off[window] >> 10; }

// The byte a board answers at a $4020-$7FFF address, or `bus` when it does not drive it.
inline uint8_t board_read_or(uint16_t address, uint8_t bus) {
  uint8_t v = bus;
  cyc_board_read(address, &v);
  return v;
}
inline bool board_drives(uint16_t address) {
  uint8_t v = 0x5A;
  return cyc_board_read(address, &v);
}

// A write sequence on a freshly loaded board (512 KB PRG: 4 KB banks 0-127;
// 256 KB CHR: 1 KB banks 0-255) and the checks on what it left.
struct BoardWriteCase {
  const char* what;
  uint16_t mapper;
  uint8_t submapper;
  uint8_t prg_ram;  // NES 2.0 shift nibble of the work RAM (0 = none)
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  std::function<void()> check;
};

template <size_t N>
void run_board_write_cases(const BoardWriteCase (&cases)[N]) {
  for (const BoardWriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(InesImage::make_nes2(c.mapper, c.submapper, 32, 32, 0, c.prg_ram, 0, 524288, 262144).load());
    cyc_hw.cycles = 5000;
    for (auto [address, value] : c.writes) cyc_board_write(address, value);
    c.check();
  }
}
