// End to end: the stand-in BIOS boots the two-sided test disk, whose program
// asks for side B; the automatic side handling puts it in, and fast load
// marks the loads. Inside the machine, through the command-line program, and
// across a save state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../driver/run_program.h"
#include "cart/fds.h"
#include "core/exec.h"
#include "core/machine.h"
#include "disk_builder.h"
#include "runtime/state/state.h"
#include "support/rom_runner.h"

namespace {

// The two-sided test disk, built around the swap program.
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
  // The region is set first, then power-on and an execution reset, before any frame runs.
  ASSERT_TRUE(cyc_machine_set_region(0));
  cyc_machine_power_on(0);
  cyc_exec_reset();
}

// Frames until the program has side B's byte, or -1 within the limit.
int frames_to_finish(int limit) {
  for (int f = 1; f <= limit; f++) {
    cyc_exec_run_frame();
    // Checked after each frame, so the returned count includes the frame in which $0304 became
    // 0x01.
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
  // There is exactly one auto swap. There are at least two ID requests, since side A is refused
  // before side B. pending_target -1 leaves no swap waiting.
  EXPECT_EQ(st.auto_swaps, 1u);
  EXPECT_GE(st.id_requests, 2u) << "the refused side A, then side B";
  EXPECT_EQ(st.pending_target, -1);

  boot_two_sided(false, false);
  // Without auto-swap, nothing puts side B in: 120 frames pass without the finish sign, and side A
  // stays inserted.
  EXPECT_EQ(frames_to_finish(120), -1);
  EXPECT_EQ(cyc_peek_byte(0x0300), 0x42) << "it booted and waits for side B";
  EXPECT_EQ(cyc_fds_inserted_side(), 0);
}

TEST(DiskAutoSwap, FastLoadMarksTheLoadsAndLeavesTheRunAsItWas) {
  // Fast load changes only the pacing of the frame loops: the machine runs
  // the same frames to the same result, and the load frames say "unpaced".
  boot_two_sided(true, false);
  // The plain run's frame count and memory hash are the baseline that the fast-load run must match
  // exactly.
  const int plain = frames_to_finish(120);
  const uint64_t plain_hash = cyc_machine_hash_memory();
  boot_two_sided(true, true);
  int fast_frames = 0, frames = -1;
  // The loop stops at the finishing frame, so fast_frames counts only frames up to it.
  for (int f = 1; f <= 120 && frames < 0; f++) {
    cyc_exec_run_frame();
    fast_frames += cyc_fds_hle_fast_load_active() ? 1 : 0;
    if (cyc_peek_byte(0x0304) == 0x01) frames = f;
  }
  EXPECT_EQ(frames, plain);
  EXPECT_EQ(cyc_machine_hash_memory(), plain_hash);
  EXPECT_EQ(cyc_peek_byte(0x0303), 0x5B);
  EXPECT_EQ(fast_frames, frames) << "the whole boot and swap is one load span";
}

TEST(DiskAutoSwap, SaveStateCarriesTheHalfDoneSwap) {
  boot_two_sided(true, false);
  int at = 0;
  // Runs until no side is inserted, the point where the swap has taken side A out but not yet put
  // B in.
  while (cyc_fds_inserted_side() >= 0 && at < 120) {
    cyc_exec_run_frame();
    at++;
  }
  ASSERT_LT(at, 120) << "the swap never took side A out";
  uint8_t* blob = nullptr;
  size_t length = 0;
  char message[256] = "";
  ASSERT_TRUE(state_write(&blob, &length, message, sizeof message)) << message;
  size_t size = 0;
  const CycFdsHleState saved = *cyc_fds_hle_state(&size);
  // The helper's state is 80 bytes, and a nonzero swap_state shows that the save caught the swap
  // part-way.
  ASSERT_EQ(size, 80u);
  ASSERT_NE(saved.swap_state, 0) << "saved in the middle of the swap";
  // Runs on to the finish to get the reference frame count and memory hash for after the load.
  const int finished = frames_to_finish(120);
  ASSERT_GT(finished, 0);
  const uint64_t hash = cyc_machine_hash_memory();

  // The live feature switches stay as they are; the run-time part comes back.
  cyc_fds_hle_configure(CycFdsHleConfig{1, 1, 0xE003, 0, 0});
  ASSERT_TRUE(cyc_state_read(blob, length, message, sizeof message)) << message;
  std::free(blob);
  const CycFdsHleState* loaded = cyc_fds_hle_state(&size);
  EXPECT_EQ(loaded->fast_load, 1);
  // Bytes from offset 6 on, the run-time part, must equal the saved copy; the first 6 bytes are
  // left as configured.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(loaded) + 6, reinterpret_cast<const uint8_t*>(&saved) + 6,
                        sizeof saved - 6),
            0);
  // The load puts the drive back to empty, as it was when the state was saved.
  EXPECT_EQ(cyc_fds_inserted_side(), -1);
  // finished counted frames from the save point, so the same count after the load means the run
  // took the same path.
  EXPECT_EQ(frames_to_finish(120), finished) << "the swap finishes the same way after the load";
  EXPECT_EQ(cyc_machine_hash_memory(), hash);
  EXPECT_EQ(cyc_fds_inserted_side(), 1);
}

// ---- the command-line program ----

ProgramResult interp(const std::vector<std::string>& args) { return run_program(binary_path("cyc_interp"), args); }

// Sets or unsets BRASSLYRE_FDS_HLE for one scope; a null value means unset. The destructor always
// unsets it rather than restoring an earlier value, so the next scope starts with no setting.
struct EnvVar {
  explicit EnvVar(const char* value) {
    if (value) setenv("BRASSLYRE_FDS_HLE", value, 1);
    else unsetenv("BRASSLYRE_FDS_HLE");
  }
  ~EnvVar() { unsetenv("BRASSLYRE_FDS_HLE"); }
};

// A copy of the stand-in BIOS whose sidecar says what the case needs.
std::string bios_with_sidecar(const Scratch& s, const std::string& name, const std::string& extra) {
  const std::vector<uint8_t> bios = read_binary(fds_file("standin_bios.bin"));
  write_binary(s.file(name + ".bin"), bios);
  std::string sidecar = read_whole(fds_file("standin_bios.toml"));
  // Keeps the sidecar text before "# where", or all of it if that text is absent, since find then
  // gives npos. Whatever followed is dropped, and extra is appended in its place.
  sidecar = sidecar.substr(0, sidecar.find("# where"));
  // The sidecar takes the copied BIOS's name with a .toml ending, in the same scratch folder.
  std::ofstream(s.file(name + ".toml")) << sidecar << extra;
  return s.file(name + ".bin");
}

TEST(DiskAutoSwapProgram, SourcesAndAnchorsReachTheHelper) {
  Scratch s;
  const std::string two = s.file("two.fds"), one = s.file("one.fds");
  write_binary(two, swap_image());
  write_binary(one, build_disk(boot_disk(read_binary(fds_file("boot.bin")))));
  const std::string bios = fds_file("standin_bios.bin");
  const std::string no_keys = bios_with_sidecar(s, "plain", "");
  const std::string low = bios_with_sidecar(s, "low", "hle_id_check = \"0xD003\"\n");
  const std::string no_call = bios_with_sidecar(s, "nocall", "  hle_id_check = 0xE000\n");  // a JMP there
  const std::string quoted = bios_with_sidecar(s, "quoted", "  hle_id_check = \"0xE003\"\nhle_id_pointer = 0x00\n");
  const char* no_anchor = "no disk-ID check anchor is known for this BIOS";
  struct Case {
    const char* name;
    const char* env;
    std::vector<std::string> args;
    int code;
    std::string expect;  // on stdout (exit 0) or stderr
  };
  // Each case gives an env value, arguments, an exit code and a text that must appear on stdout
  // for exit 0, or on stderr otherwise. The cli words override the env. One side, or an anchor
  // that is missing, below $E000 or not at a call, refuses auto-swap; a quoted, indented anchor is
  // accepted. An unknown word exits 2 and quotes the list from that word on.
  const Case cases[] = {
      {"cli over env", "fast-load", {two, "--fds-bios", bios, "--fds-hle", "no-fast-load,auto-swap"}, 0,
       "fds hle: auto-swap on (cli), fast-load off (cli)\n"},
      {"env alone", "fast-load", {two, "--fds-bios", bios}, 0, "fds hle: auto-swap off (default), fast-load on (env)\n"},
      {"one side", nullptr, {one, "--fds-bios", bios, "--fds-hle", "all"}, 0,
       "fds hle: auto-swap REFUSED (cli): the image has one side, fast-load on (cli)\n"},
      {"sidecar without keys", "all", {two, "--fds-bios", no_keys}, 0,
       std::string("fds hle: auto-swap REFUSED (env): ") + no_anchor + ", fast-load on (env)\n"},
      {"anchor below $E000", "auto-swap", {two, "--fds-bios", low}, 0,
       std::string("fds hle: auto-swap REFUSED (env): ") + no_anchor + ", fast-load off (default)\n"},
      {"anchor not at a call", "auto-swap", {two, "--fds-bios", no_call}, 0,
       std::string("fds hle: auto-swap REFUSED (env): ") + no_anchor},
      {"quoted anchor", "auto-swap", {two, "--fds-bios", quoted}, 0, "fds hle: auto-swap on (env)"},
      {"bad env word", "fast", {two, "--fds-bios", bios}, 2,
       "BRASSLYRE_FDS_HLE: unknown word at 'fast' (auto-swap, fast-load, all, off)\n"},
      {"bad cli word", nullptr, {two, "--fds-bios", bios, "--fds-hle", "all,swap,fast"}, 2,
       "--fds-hle: unknown word at 'swap,fast' (auto-swap, fast-load, all, off)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EnvVar lives for one iteration, so each case starts from its own setting.
    EnvVar env(c.env);
    std::vector<std::string> args = c.args;
    // One frame is enough for the start-up line that each case checks.
    args.insert(args.end(), {"--frames", "1"});
    const ProgramResult r = interp(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.expect), std::string::npos) << r.out << r.err;
  }
  // With no env, cli or settings source, no resolution line is printed, but the end-of-run report
  // still says HLE is off.
  EnvVar unset(nullptr);
  const ProgramResult quiet = interp({two, "--fds-bios", bios, "--frames", "1"});
  EXPECT_EQ(quiet.out.find("fds hle: auto"), std::string::npos) << "no source set: no resolution line";
  EXPECT_NE(quiet.out.find("fds hle: HLE OFF; 0 disk-ID requests seen"), std::string::npos) << quiet.out;
}

TEST(DiskAutoSwapProgram, TwoSidedDiskFinishesWithTheEndOfRunReport) {
  Scratch s;
  const std::string image = s.file("two.fds");
  write_binary(image, swap_image());
  EnvVar unset(nullptr);
  // With --realtime the load frames are paced unless fast load runs them.
  const struct {
    const char *words, *status, *pacing;
  } runs[] = {{"auto-swap", "HLE SWAP", " (paced); run"}, {"all", "HLE SWAP FAST", " (unpaced); run"}};
  for (const auto& run : runs) {
    const ProgramResult r = interp({image, "--fds-bios", fds_file("standin_bios.bin"), "--fds-hle", run.words,
                                    "--frames", "100", "--realtime", "--mem-out", s.file("mem.txt"), "--mem-frame", "99"});
    ASSERT_EQ(r.code, 0) << run.words << "\n" << r.err;
    EXPECT_NE(r.out.find("fds hle: " + std::string(run.status) +
                         "; 2 disk-ID requests seen, 1 auto swap, 0 disk bumps, 1 load span, 100 load frames"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(run.pacing), std::string::npos) << r.out;
  }
  // Both runs write the same mem.txt, so this reads the second, fast-load run's dump.
  const std::string mem = read_whole(s.file("mem.txt"));
  const size_t at = mem.find("ram 0300: ");
  ASSERT_NE(at, std::string::npos) << mem.substr(0, 400);
  // Five two-digit bytes with single spaces take 14 characters, and substr(9) is the fourth and
  // fifth bytes, $0303 and $0304.
  const std::string bytes = mem.substr(at + 10, 14);  // $0300-$0304
  EXPECT_EQ(bytes.substr(0, 2), "42");
  EXPECT_EQ(bytes.substr(9), "5B 01") << "side B's byte, and the BIOS returned";
}

TEST(DiskAutoSwapProgram, WindowRunTakesTheSettingsFileAsItsSource) {
  Scratch s;
  const std::string image = s.file("two.fds");
  write_binary(image, swap_image());
  // The settings turn auto-swap on and fast-load off, while the env below asks for fast-load.
  std::ofstream(s.file("config.ini")) << "[FDS]\nAutoSwap = on\nFastLoad = off\n";
  // The dummy SDL drivers let the window run start with no display or sound device.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
  setenv("BRASSLYRE_DIAGNOSTICS_DIR", s.path.c_str(), 1);
  EnvVar env("fast-load");
  // The disk save (and its lock) in the scratch folder, not beside the program.
  const ProgramResult r = interp({image, "--fds-bios", fds_file("standin_bios.bin"), "--hidden", "--uncapped",
                                  "--exit-after", "2", "--config", s.file("config.ini"), "--save-file",
                                  s.file("two.fdssave")});
  unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
  unsetenv("BRASSLYRE_NO_LAUNCHER");
  EXPECT_EQ(r.code, 0) << r.err;
  // Auto-swap comes from the settings, and fast-load from the env, which wins over the file's
  // FastLoad = off.
  EXPECT_NE(r.out.find("fds hle: auto-swap on (settings), fast-load on (env)\n"), std::string::npos) << r.out;
}

}  // namespace
