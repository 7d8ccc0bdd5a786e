// A save state made on other PRG ROM than the running game's says what it
// holds. A disk program's PRG ROM is its BIOS, so a disk's state under
// another BIOS, a cartridge's state in a disk program and a disk's state in
// a cartridge are each told as such.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cart/ines_loader.h"
#include "core/exec.h"
#include "core/machine.h"
#include "disk_builder.h"
#include "runtime/state/state.h"

namespace {

std::vector<uint8_t> save() {
  uint8_t* data = nullptr;
  size_t length = 0;
  char message[256] = "";
  EXPECT_TRUE(state_write(&data, &length, message, sizeof message)) << message;
  std::vector<uint8_t> blob(data, data + length);
  std::free(data);
  return blob;
}

std::string load(const std::vector<uint8_t>& blob) {
  char message[256] = "";
  return cyc_state_read(blob.data(), blob.size(), message, sizeof message) ? "" : message;
}

void power_on() {
  ASSERT_TRUE(cyc_machine_set_region(0));
  cyc_machine_power_on(0);
  cyc_exec_reset();
}

TEST(DiskState, AStateOfOtherMediaSaysWhatItHolds) {
  const std::vector<uint8_t> image = build_disk({DiskSide{}});
  std::vector<uint8_t> bios(8192, 0);
  const auto boot_disk_under = [&](uint8_t first_bios_byte) {
    bios[0] = first_bios_byte;
    ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
    power_on();
  };
  std::vector<uint8_t> cartridge(16 + 16384 + 8192, 0xEA);
  std::memcpy(cartridge.data(), "NES\x1A\x01\x01\0\0\0\0\0\0\0\0\0\0", 16);

  boot_disk_under(0);
  const std::vector<uint8_t> disk_state = save();
  ASSERT_EQ(load(disk_state), "") << "the same disk under the same BIOS";
  boot_disk_under(1);
  EXPECT_EQ(load(disk_state), "save state of another disk BIOS");

  ASSERT_TRUE(cyc_cart_load_ines(cartridge.data(), cartridge.size()));
  power_on();
  const std::vector<uint8_t> cartridge_state = save();
  EXPECT_EQ(load(disk_state), "save state of a disk program");

  boot_disk_under(0);
  EXPECT_EQ(load(cartridge_state), "save state of a cartridge");
}

}  // namespace
