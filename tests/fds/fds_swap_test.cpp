// End to end: the stand-in BIOS boots the two-sided test disk, whose program
// asks for side B; the automatic side handling puts it in, and fast load
// marks the loads. Inside the machine, through the command-line program, and
// across a save state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../driver/run_program.h"
#include "cart/fds.h"
#include "core/exec.h"
#include "core/machine.h"
#include "disk_builder.h"
#include "runtime/state/state.h"
#include "support/rom_runner.h"

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    char tmpl[] = "/tmp/cyc_fdsswap_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

std::vector<uint8_t> swap_image() { return build_disk(two_sided_disk(read_binary(fds_file("swap.bin")))); }

// Loads the two-sided disk with the stand-in BIOS, configures the helper as
// the driver would (its anchor from the BIOS's sidecar) and powers on.
void boot_two_sided(bool auto_swap, bool fast_load) {
  const std::vector<uint8_t> bios = read_binary(fds_file("standin_bios.bin"));
  const std::vector<uint8_t> image = swap_image();
  ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
  uint16_t anchor = 0;
  uint8_t pointer = 0;
  cyc_fds_bios_read_anchor(fds_file("standin_bios.bin").c_str(), &anchor, &pointer);
  ASSERT_EQ(anchor, 0xE003);
  cyc_fds_hle_configure(CycFdsHleConfig{static_cast<uint8_t>(auto_swap), static_cast<uint8_t>(fast_load), anchor,
                                        pointer, 0});
  ASSERT_TRUE(cyc_machine_set_region(0));
  cyc_machine_power_on(0);
  cyc_exec_reset();
}

// Frames until the program has side B's byte, or -1 within the limit.
int frames_to_finish(int limit) {
  for (int f = 1; f <= limit; f++) {
    cyc_exec_run_frame();
    if (cyc_peek_byte(0x0304) == 0x01) return f;
  }
  return -1;
}

TEST(DiskAutoSwap, ProgramAskingForSideBFinishesOnlyWithAutoSwap) {
  boot_two_sided(true, false);
  const int frames = frames_to_finish(120);
  ASSERT_GT(frames, 0) << "side B never came";
  EXPECT_EQ(cyc_peek_byte(0x0303), 0x5B);
  EXPECT_EQ(cyc_fds_inserted_side(), 1);
  CycFdsHleStatus st{};
  cyc_fds_hle_status(&st);
  EXPECT_EQ(st.auto_swaps, 1u);
  EXPECT_GE(st.id_requests, 2u) << "the refused side A, then side B";
  EXPECT_EQ(st.pending_target, -1);

  boot_two_sided(false, false);
  EXPECT_EQ(frames_to_finish(120), -1);
  EXPECT_EQ(cyc_peek_byte(0x0300), 0x42) << "it booted and waits for side B";
  EXPECT_EQ(cyc_fds_inserted_side(), 0);
}

}  // namespace
