// Fuzz target for the save-state loader (libFuzzer; built only with
// -DCYC_BUILD_FUZZ=ON under clang, with AddressSanitizer and UBSan on every
// library). A blob that loads must leave a machine that runs; nothing may read
// or write out of bounds, whatever the bytes.
//
// The first input byte picks how the rest becomes a blob:
//   0: the rest as it is (header checks and all)
//   1: a valid header followed by the rest (section walk and every section check)
//   2: a valid blob with the rest applied as (u32 offset, u8 value) pairs
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cart/ines_loader.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "runtime/state/state.h"

namespace {
std::vector<uint8_t> good_blob;

void set_up() {
  // MMC3, 32 KB PRG, 8 KB CHR: a loop that reads the picture unit and writes RAM.
  std::vector<uint8_t> image(16 + 32768 + 8192, 0xEA);
  std::memcpy(image.data(), "NES\x1A\x02\x01\x40\x00", 8);
  std::memset(image.data() + 8, 0, 8);
  const uint8_t loop[] = {0xE6, 0x10, 0xAD, 0x02, 0x20, 0x8D, 0x06, 0x20, 0x4C, 0x00, 0x80};
  std::memcpy(image.data() + 16, loop, sizeof loop);
  const uint8_t vectors[] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x80};
  std::memcpy(image.data() + 16 + 32768 - 6, vectors, sizeof vectors);
  if (!cyc_cart_load_ines(image.data(), image.size())) std::abort();
  cyc_machine_power_on(0);
  cyc_ppu_power_on();
  cyc_cpu = CycCpu{};
  cyc_cpu.pc = 0x8000;
  cyc_cpu.s = 0xFD;
  for (int i = 0; i < 5000; i++) cyc_cpu_step();
  uint8_t* data = nullptr;
  size_t length = 0;
  char message[256];
  if (!state_write(&data, &length, message, sizeof message)) std::abort();
  good_blob.assign(data, data + length);
  std::free(data);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (good_blob.empty()) set_up();
  if (size < 1) return 0;
  std::vector<uint8_t> blob;
  const uint8_t* rest = data + 1;
  size_t rest_size = size - 1;
  switch (data[0] % 3) {
    case 0: blob.assign(rest, rest + rest_size); break;
    case 1:
      blob.assign(good_blob.begin(), good_blob.begin() + sizeof(CycStateHeader));
      blob.insert(blob.end(), rest, rest + rest_size);
      break;
    default:
      blob = good_blob;
      for (size_t i = 0; i + 5 <= rest_size; i += 5) {
        uint32_t offset;
        std::memcpy(&offset, rest + i, 4);
        blob[offset % blob.size()] = rest[i + 4];
      }
      break;
  }
  char message[256];
  if (cyc_state_read(blob.data(), blob.size(), message, sizeof message)) {
    cyc_run.stop = 0;
    for (int i = 0; i < 3000; i++) cyc_cpu_step();  // the machine must run on what it took
    if (!cyc_state_read(good_blob.data(), good_blob.size(), message, sizeof message)) std::abort();
  }
  return 0;
}
