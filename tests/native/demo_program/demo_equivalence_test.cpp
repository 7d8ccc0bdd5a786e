// The demo cartridge run natively and on the interpreter must give the same
// machine after every frame: CPU, bus block, picture unit, picture, the
// cartridge's RAM and board state. Linked with the units generated from the
// demo image, so it also proves the generator's output compiles and runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/digest.h"
#include "core/exec.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/fast/native_interval.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "native/native.h"
#include "core/hooks.h"

namespace {

std::vector<uint8_t> read_demo() {
  std::ifstream f(std::string(CYC_BINARY_DIR) + "/demo/demo.nes", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

struct DemoRun {
  std::vector<uint64_t> frame_hashes;
  uint64_t native_cycles = 0;
  uint64_t total_cycles = 0;
  uint8_t status = 0xFF;
};

uint64_t machine_hash() {
  uint64_t h = 0xCBF29CE484222325ull;
  h = fnv(h, &cyc_cpu, sizeof cyc_cpu);
  h = fnv(h, &cyc_hw, sizeof cyc_hw);
  h = fnv(h, &cyc_ppu, sizeof cyc_ppu);
  h = fnv(h, &cyc_apu, sizeof cyc_apu);
  h = fnv(h, cyc_ppu_picture, sizeof cyc_ppu_picture);
  h = fnv(h, cyc_cart.wram, sizeof cyc_cart.wram);
  h = fnv(h, cyc_cart.prg_off, sizeof cyc_cart.prg_off);
  h = fnv(h, &cyc_cart.shift, sizeof cyc_cart - offsetof(CycCart, shift));
  return h;
}

DemoRun run_demo(bool native, int frames) {
  const std::vector<uint8_t> image = read_demo();
  DemoRun r;
  if (image.empty() || !cyc_cart_load_ines(image.data(), image.size())) return r;
  // The machine's own power-on and frame runner; --interp-only clears the
  // same switch.
  cyc_machine_power_on(0);
  cyc_exec_reset();
  cyc_native_enabled = native ? 1 : 0;
  const uint64_t native_before = cyc_exec_stats.native_cycles;
  for (int f = 0; f < frames; f++) {
    cyc_exec_run_frame();
    r.frame_hashes.push_back(machine_hash());
  }
  cyc_native_enabled = 1;
  r.native_cycles = cyc_exec_stats.native_cycles - native_before;
  r.total_cycles = cyc_hw.cycles;
  r.status = cyc_cart.wram[0];
  return r;
}

TEST(DemoProgram, DescriptorNamesTheDemoImage) {
  const std::vector<uint8_t> image = read_demo();
  ASSERT_FALSE(image.empty()) << "build/demo/demo.nes is built with the project";
  ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
  EXPECT_STREQ(cyc_program_descriptor.program_name, "cinderfist2");
  EXPECT_EQ(cyc_program_descriptor.bank_count, 32u);
  EXPECT_EQ(cyc_program_descriptor.prg_hash, cyc_fnv1a32(cyc_cart.prg_data, cyc_cart.prg_size));
  CycRomHeader h{};
  ASSERT_TRUE(cyc_media_parse_ines_header(image.data(), image.size(), &h));
  const CycMetaFields mf{h.prg_rom_size, h.chr_rom_size, h.prg_ram_size, h.prg_nvram_size, h.chr_ram_size,
                         h.chr_nvram_size, h.mapper, h.submapper, h.four_screen, h.vertical, h.battery,
                         h.trainer, h.console_type};
  EXPECT_EQ(cyc_program_descriptor.cart_hash, cyc_program_metadata_hash(mf, 0, 0));
}

TEST(DemoProgram, NativeRunEqualsInterpretedRunFrameByFrame) {
  const int frames = 300;
  const DemoRun interp = run_demo(false, frames);
  const DemoRun native = run_demo(true, frames);
  ASSERT_EQ(interp.frame_hashes.size(), size_t(frames));
  ASSERT_EQ(native.frame_hashes.size(), size_t(frames));
  for (int f = 0; f < frames; f++)
    ASSERT_EQ(native.frame_hashes[f], interp.frame_hashes[f]) << "machines differ after frame " << f;
  EXPECT_EQ(interp.native_cycles, 0u);
  EXPECT_EQ(native.total_cycles, interp.total_cycles);
  // The demo's self-checks pass on both paths, and most of its cycles run natively.
  EXPECT_EQ(interp.status, 0) << "demo self-check failed on the interpreter";
  EXPECT_EQ(native.status, 0) << "demo self-check failed natively";
  EXPECT_GT(native.native_cycles * 2, native.total_cycles);
  std::printf("native cycles %llu of %llu\n", (unsigned long long)native.native_cycles,
              (unsigned long long)native.total_cycles);
}

}  // namespace

namespace {
TEST(DemoProgram, BakedBytesIncludeSpilledOperands) {
  // STA $00D0 at $DFFE in bank 29 spills its last byte into bank 30 ($1E000).
  EXPECT_TRUE(cyc_native_is_baked_byte(0x1DFFE));
  EXPECT_TRUE(cyc_native_is_baked_byte(0x1E000));
  EXPECT_FALSE(cyc_native_is_baked_byte(0x20000));
  // Bank 17 holds no code.
  EXPECT_FALSE(cyc_native_is_baked_byte(17 * 4096 + 0x10));
}
}  // namespace
