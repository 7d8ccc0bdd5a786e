// libFuzzer target for the iNES / NES 2.0 header parse and the cartridge loader.
// After a successful load every program window and pattern window is read
// through, and a few register writes run the bank sync, so a buffer that does
// not cover its windows shows up under AddressSanitizer.
// Built only with -DCYC_FUZZ=ON (see scripts/fuzz_ines.sh); not part of the tests.
#include <cstddef>
#include <cstdint>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/ines_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CycRomHeader h;
  cyc_media_parse_ines_header(data, size, &h);
  if (!cyc_cart_load_ines(data, size)) return 0;
  uint32_t sum = 0;
  auto touch = [&] {
    for (uint32_t a = 0x8000; a <= 0xFFFF; a += 0x3FF) {
      uint32_t slot = cyc_cart.prg_off[(a >> 12) & 7];
      if (slot & CYC_PRG_OPEN_BUS) continue;
      if (slot & CYC_PRG_WRAM) {
        sum += cyc_cart.wram[(slot | (a & 0xFFF)) & 0x1FFFF];
      } else {
        sum += cyc_cart.prg_data[slot | (a & 0xFFF)] + cyc_cart.prg_data[slot | 0xFFF];
      }
    }
    for (uint32_t a = 0; a < 0x2000; a += 0x3FF) sum += cyc_board_chr_read((uint16_t)a);
    uint8_t v = 0;
    cyc_board_read(0x6000, &v);
    cyc_board_read(0x7FFF, &v);
  };
  touch();
  // Register writes taken from the image's first bytes after the header.
  for (size_t i = 16; i + 2 < size && i < 16 + 3 * 24; i += 3) {
    uint16_t address = (uint16_t)(0x4020 + ((data[i] | (data[i + 1] << 8)) % (0x10000 - 0x4020)));
    cyc_board_write(address, data[i + 2]);
    touch();
  }
  return sum == 0xFFFFFFFF;  // keep the reads
}
