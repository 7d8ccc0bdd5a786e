// Internal-RAM cycles of native code are batched and applied to the picture
// unit in one catch-up, which must not move an MMC3 IRQ or an NMI by a cycle.
// A small MMC3 cartridge renders with the background or the sprites at $1000
// while the test plays the part of native code: it reads and writes internal
// RAM through the CPU's cycle helpers with native intervals on, and answers
// every IRQ and NMI the way a handler would (acknowledge, new latch). The
// cycles at which interrupts become pending, the digests and the dumps must be
// those of the same cycles run exactly, at every CPU/PPU alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/exec.h"
#include "core/fast/switch.h"
#include "core/machine.h"
#include "core/fast/native_interval.h"
#include "core/ppu.h"
#include "equivalence.h"

namespace {

// 32 KB PRG, 8 KB CHR, mapper 4. The fixed last bank holds the reset code:
// SEI, then an endless JMP; the test drives the CPU from there.
std::vector<uint8_t> mmc3_image() {
  std::vector<uint8_t> img(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x40, 0};
  for (int i = 0; i < 16; i++) img[i] = header[i];
  uint8_t* prg = img.data() + 16;
  const uint32_t reset = 0x7000;  // $F000 in the fixed bank
  const uint8_t code[] = {0x78, 0x4C, 0x01, 0xF0};  // SEI; JMP $F001
  for (uint32_t i = 0; i < sizeof code; i++) prg[reset + i] = code[i];
  prg[0x7FFC] = 0x00;
  prg[0x7FFD] = 0xF0;
  // Pattern data everywhere, so both tables draw something and sprites hit.
  uint8_t* chr = img.data() + 16 + 32768;
  for (uint32_t i = 0; i < 8192; i++) chr[i] = uint8_t(i * 37 + (i >> 4));
  return img;
}

struct Event {
  uint64_t cycle;
  char kind;  // 'I' IRQ pending, 'N' NMI pending
  bool operator==(const Event&) const = default;
};

struct BatchRun {
  std::vector<Event> events;
  std::vector<uint64_t> hw;  // hardware digest and A12's last fall after each stretch of cycles
  std::string state, memory;
  uint64_t batched = 0;      // cycles applied in batches
  uint64_t steady_spans = 0;  // batches run as steady spans with sprite codes
};

struct BatchCase {
  uint32_t align;
  uint8_t ctrl;  // $2000: NMI on, background or sprites at $1000, 8x16 sprites
};

std::ostream& operator<<(std::ostream& os, const BatchCase& c) {
  return os << "alignment " << c.align << ", $2000=$" << std::hex << int(c.ctrl) << std::dec;
}

BatchRun run_batches(const BatchCase& c, bool exact) {
  const uint8_t saved = cyc_fast_paths_off;
  cyc_fast_paths_off = exact ? 1 : 0;
  BatchRun r;
  const std::vector<uint8_t> img = mmc3_image();
  EXPECT_TRUE(cyc_cart_load_ines(img.data(), img.size()));
  EXPECT_TRUE(cyc_machine_set_region(0));
  cyc_machine_power_on(c.align);
  cyc_exec_reset();
  for (int f = 0; f < 3; f++) cyc_exec_run_frame();  // past the picture unit's warm-up

  // Set-up as a game would do it; every register write is an exact cycle. The
  // audio unit's frame IRQ is inhibited, as batching needs it quiet.
  cyc_cpu_write_poll(0x4017, 0x40, CYC_POLL);
  // Mixed names and attributes in both nametables while rendering is still
  // off: a line end's shifters then carry both attribute bits apart.
  cyc_cpu_write_poll(0x2006, 0x20, CYC_POLL);
  cyc_cpu_write_poll(0x2006, 0x00, CYC_POLL);
  for (int i = 0; i < 2048; i++) cyc_cpu_write_poll(0x2007, uint8_t(i * 73 + (i >> 3)), CYC_POLL);
  cyc_cpu_write_poll(0x2001, 0x1E, CYC_POLL);
  // 64 sprites in overlapping pairs across the screen, priorities mixed.
  cyc_cpu_write_poll(0x2003, 0, CYC_POLL);
  for (int i = 0; i < 64; i++) {
    const uint8_t sprite[4] = {uint8_t(8 + i * 3), uint8_t(i), uint8_t((i & 3) | (i & 4 ? 0x20 : 0) | (i & 8 ? 0x40 : 0)),
                               uint8_t(12 + (i / 2) * 7 + (i & 1) * 3)};
    for (uint8_t b : sprite) cyc_cpu_write_poll(0x2004, b, CYC_POLL);
  }
  cyc_cpu_write_poll(0x2000, c.ctrl, CYC_POLL);
  cyc_cpu_write_poll(0xC000, 20, CYC_POLL);
  cyc_cpu_write_poll(0xC001, 0, CYC_POLL);
  cyc_cpu_write_poll(0xE001, 0, CYC_POLL);
  cyc_cpu.i = 0;

  const uint8_t latches[] = {7, 30, 1, 55, 0, 12, 90, 3};
  unsigned next_latch = 0;
  cyc_bus_update_native_interval();
  for (uint32_t step = 0; step < 100000; step++) {
    const uint16_t addr = uint16_t((step * 7) & 0x7FF);
    if (step % 97 == 0) cyc_cpu_write_poll(addr, uint8_t(step), CYC_POLL);
    else cyc_cpu_read_poll(addr, CYC_POLL);
    if (cyc_cpu.nmi_pending) {
      r.events.push_back({cyc_machine_cycles(), 'N'});
      cyc_cpu.nmi_pending = 0;  // taken: the interrupt sequence clears the edge too
      cyc_cpu.nmi_edge = 0;
    }
    if (cyc_cpu.irq_pending) {
      r.events.push_back({cyc_machine_cycles(), 'I'});
      cyc_cpu_write_poll(0xE000, 0, CYC_POLL);  // acknowledge
      cyc_cpu_write_poll(0xC000, latches[next_latch++ % sizeof latches], CYC_POLL);
      cyc_cpu_write_poll(0xE001, 0, CYC_POLL);
      cyc_cpu.irq_pending = 0;
    }
    if (step % 5000 == 4999) {
      cyc_bus_flush_native_interval();
      r.hw.push_back(cyc_machine_hash_hw());
      // The cycle of A12's last fall decides whether the next rise is filtered
      // but is in no digest: a fall stamped a cycle off shows only here.
      r.hw.push_back(cyc_cart.a12_low_cycle);
    }
  }
  cyc_bus_end_native_interval();
  r.batched = cyc_native_interval.cycles;
  r.steady_spans = cyc_ppu_sprite_output_spans[0];
  r.state = cyc_stream_text(cyc_machine_dump_state);
  r.memory = cyc_stream_text(cyc_machine_dump_memory);
  cyc_fast_paths_off = saved;
  return r;
}

class NativeBatchMmc3 : public ::testing::TestWithParam<BatchCase> {};

std::string batch_case_name(const ::testing::TestParamInfo<BatchCase>& info) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "align%u_ctrl%02X", info.param.align, info.param.ctrl);
  return buf;
}

const BatchCase kBatchCases[] = {
    {0, 0x90}, {1, 0x90}, {2, 0x90}, {3, 0x90},  // background at $1000
    {0, 0x88}, {1, 0x88}, {2, 0x88}, {3, 0x88},  // sprites at $1000
    {1, 0xA0}, {2, 0xB0},                         // 8x16 sprites
};

}  // namespace

TEST_P(NativeBatchMmc3, InterruptCyclesAndStateMatchTheExactCycles) {
  const BatchRun fast = run_batches(GetParam(), false);
  const BatchRun exact = run_batches(GetParam(), true);
  EXPECT_GT(fast.batched, 0u) << "nothing was batched: the case proves nothing";
  EXPECT_GT(fast.steady_spans, 0u) << "no batch ran as a steady span";
  EXPECT_EQ(exact.batched, 0u);
  ASSERT_FALSE(exact.events.empty());
  for (size_t i = 0; i < fast.events.size() && i < exact.events.size(); i++) {
    if (!(fast.events[i] == exact.events[i])) {
      ADD_FAILURE() << "interrupt " << i << ": batched " << fast.events[i].kind << " at cycle " << fast.events[i].cycle
                    << ", exact " << exact.events[i].kind << " at cycle " << exact.events[i].cycle;
      break;
    }
  }
  EXPECT_EQ(fast.events.size(), exact.events.size());
  EXPECT_EQ(fast.hw, exact.hw);
  EXPECT_TRUE(fast.state == exact.state) << eq_first_difference(fast.state, exact.state);
  EXPECT_TRUE(fast.memory == exact.memory) << eq_first_difference(fast.memory, exact.memory);
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeBatchMmc3, ::testing::ValuesIn(kBatchCases), batch_case_name);
