// A tiny NROM/MMC3 cartridge built in memory, and a machine powered on with it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/cpu.h"
#include "core/exec.h"
#include "core/machine.h"
#include "core/run_control.h"
#include "core/hooks.h"

// 16 KB (or more) of PRG mirrored at $8000/$C000, 8 KB CHR. Code goes at $C000;
// all three vectors point there.
struct CycTestImage {
  std::vector<uint8_t> bytes;
  int prg_banks16;
  explicit CycTestImage(uint8_t mapper = 0, int prg16 = 1, uint8_t flags6_extra = 0) : prg_banks16(prg16) {
    bytes.assign(16 + prg16 * 16384 + 8192, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, uint8_t(prg16), 1, uint8_t((mapper & 0x0F) << 4 | flags6_extra),
                                uint8_t(mapper & 0xF0)};
    std::memcpy(bytes.data(), header, 16);
    std::memset(bytes.data() + 16, 0xEA, prg16 * 16384);  // NOP everywhere
    code(0xC000, {0x4C, 0x00, 0xC0});                    // JMP $C000
    for (uint16_t v : {0xFFFA, 0xFFFC, 0xFFFE}) code(v, {0x00, 0xC0});
  }
  // Writes bytes at a CPU address of the last 16 KB bank.
  void code(uint16_t address, std::initializer_list<uint8_t> b) {
    size_t off = 16 + (prg_banks16 - 1) * 16384 + (address & 0x3FFF);
    for (uint8_t v : b) bytes[off++] = v;
  }
  bool load() const { return cyc_cart_load_ines(bytes.data(), bytes.size()); }
};

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_exec_flags.ram_init = 0;
    cyc_native_enabled = 1;
    cyc_machine_set_region(0);
  }
  void TearDown() override {
    cyc_exec_flags.ram_init = 0;
    cyc_native_enabled = 1;
    cyc_machine_set_region(0);
    cyc_run.mid_frame_callback = nullptr;
    cyc_run.callback_line = -1;
    cyc_run.callback_due = 0;
  }
  // Loads the image, powers on and requests the reset.
  void boot(const CycTestImage& image, uint32_t align = 0) {
    ASSERT_TRUE(image.load());
    cyc_machine_power_on(align);
    cyc_exec_reset();
  }
};
