// The automatic side handling on its own: the feature words, the settings
// resolved from their five sources, and the swap state machine, load spans and
// digest driven frame step by frame step over a loaded two-sided disk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cart/fds.h"
#include "core/bus.h"
#include "core/event_ring.h"
#include "core/run_control.h"
#include "disk_builder.h"
#include "support/readme_text.h"
#include "support/stream_text.h"

namespace {

// Marks a feature that a source leaves unset. The parser and the resolver both use it.
constexpr uint8_t U = CYC_FDS_HLE_UNSET;
constexpr uint16_t kAnchor = 0xE003;  // where the stand-in BIOS calls its ID check

// Each pair holds the auto-swap value at index 0 and the fast-load value at index 1. Later words
// override earlier ones, so "on+off" ends with both at 0. Commas, spaces, tabs and plus signs
// separate words, empty words are skipped, and "AUTO_SWAP" is accepted like "auto-swap". An
// unknown word fails the parse but keeps the words before it: "auto-swap,auto-swapped" still sets
// swap to 1.
TEST(DiskHleWords, ParseIntoTheSourcePair) {
  struct Case {
    const char* text;
    bool ok;
    uint8_t swap, fast;
    const char* bad;  // the rest of the text from the unknown word
  };
  const Case cases[] = {
      {"all,no-fast-load", true, 1, 0, nullptr},
      {"AUTO_SWAP", true, 1, U, nullptr},
      {"on+off", true, 0, 0, nullptr},
      {" fast-load ,, ", true, U, 1, nullptr},
      {"none\tauto-swap", true, 1, 0, nullptr},
      {"", true, U, U, nullptr},
      {"fast", false, U, U, "fast"},
      {"auto-swap,auto-swapped", false, 1, U, "auto-swapped"},
      {"on no", false, 1, 1, "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The pair starts unset, so a feature that no word names stays at U.
    uint8_t pair[2] = {U, U};
    const char* bad = nullptr;
    EXPECT_EQ(cyc_fds_hle_parse_words(c.text, pair, &bad), c.ok);
    EXPECT_EQ(pair[0], c.swap);
    EXPECT_EQ(pair[1], c.fast);
    if (c.bad) {
      ASSERT_NE(bad, nullptr);
      EXPECT_STREQ(bad, c.bad);
    }
  }
}

// One feature pair for each of the five sources, all unset by default.
struct Slots {
  uint8_t game[2] = {U, U}, settings[2] = {U, U}, env[2] = {U, U}, cli[2] = {U, U}, toggle[2] = {U, U};
};

// All five sources are overwritten together, so no value from an earlier case survives into the
// next one.
void install(const Slots& s, const CycFdsHleInputs& inputs) {
  cyc_fds_hle_set_source(CYC_FDS_HLE_GAME_TOML, s.game);
  cyc_fds_hle_set_source(CYC_FDS_HLE_SETTINGS, s.settings);
  cyc_fds_hle_set_source(CYC_FDS_HLE_ENV, s.env);
  cyc_fds_hle_set_source(CYC_FDS_HLE_CLI, s.cli);
  cyc_fds_hle_set_source(CYC_FDS_HLE_TOGGLE, s.toggle);
  cyc_fds_hle_set_inputs(inputs);
}

// A disk program with a known anchor and two sides. The refusal cases below differ from it in the
// first field, the second field, or the last two fields.
const CycFdsHleInputs kTwoSides{1, kAnchor, 0, 2, 2};

// Resolves quietly (the log line is tested on its own).
std::string resolve() {
  // Standard output is captured so the resolution's log line does not reach the test output, and
  // the captured text is returned to the caller.
  testing::internal::CaptureStdout();
  cyc_fds_hle_apply_settings();
  return testing::internal::GetCapturedStdout();
}

// Priority runs from the toggle, over the command line, the environment and the settings, down to
// game.toml, and then the default. A refused auto-swap is forced to 0 but still reports the source
// that asked for it, and the status text gains "(NO SWAP)". Fast-load resolves on its own and is
// never refused here.
TEST(DiskHleSettings, SourcesResolveByPriorityAndRefuseWhatCannotWork) {
  const CycFdsHleInputs no_anchor{1, 0, 0, 2, 2}, one_side{1, kAnchor, 0, 1, 1}, bad_header{1, kAnchor, 0, 2, 1},
      cartridge{0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    Slots slots;
    CycFdsHleInputs inputs;
    uint8_t swap, fast;
    const char *swap_source, *fast_source;
    const char* swap_reason;  // null: not refused
    const char* status;
  };
  Slots game_all, settings_over_game, env_over_settings, cli_over_settings, toggle_over_cli, env_all, cli_all,
      cli_swap;
  game_all.game[0] = game_all.game[1] = 1;
  settings_over_game = game_all;
  // The settings turn swap off over game.toml's on, while fast-load still comes from game.toml.
  settings_over_game.settings[0] = 0;
  env_over_settings.settings[0] = env_over_settings.settings[1] = 0;
  env_over_settings.env[1] = 1;
  cli_over_settings.settings[0] = cli_over_settings.settings[1] = 0;
  cli_over_settings.cli[0] = cli_over_settings.cli[1] = 1;
  toggle_over_cli = cli_over_settings;
  // Only fast-load is overridden by the toggle, so swap keeps the command line as its source.
  toggle_over_cli.toggle[1] = 0;
  env_all.env[0] = env_all.env[1] = 1;
  cli_all.cli[0] = cli_all.cli[1] = 1;
  cli_swap.cli[0] = 1;
  const Case cases[] = {
      {"nothing set", Slots{}, kTwoSides, 0, 0, "default", "default", nullptr, "HLE OFF"},
      {"game.toml", game_all, kTwoSides, 1, 1, "game.toml", "game.toml", nullptr, "HLE SWAP FAST"},
      {"settings over game.toml", settings_over_game, kTwoSides, 0, 1, "settings", "game.toml", nullptr, "HLE FAST"},
      {"env over settings", env_over_settings, kTwoSides, 0, 1, "settings", "env", nullptr, "HLE FAST"},
      {"cli over settings", cli_over_settings, kTwoSides, 1, 1, "cli", "cli", nullptr, "HLE SWAP FAST"},
      {"toggle over cli", toggle_over_cli, kTwoSides, 1, 0, "cli", "toggle", nullptr, "HLE SWAP"},
      {"no anchor", env_all, no_anchor, 0, 1, "env", "env", "no disk-ID check anchor is known for this BIOS",
       "HLE FAST (NO SWAP)"},
      {"one side", cli_all, one_side, 0, 1, "cli", "cli", "the image has one side", "HLE FAST (NO SWAP)"},
      {"unreadable header", cli_swap, bad_header, 0, 0, "cli", "default", "a side has no readable disk header",
       "HLE OFF (NO SWAP)"},
      {"cartridge", cli_all, cartridge, 0, 0, "cli", "cli", "not a Famicom Disk System program",
       "HLE OFF (NO SWAP)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install(c.slots, c.inputs);
    resolve();
    const CycFdsHleSettings s = cyc_fds_hle_settings();
    EXPECT_EQ(s.auto_swap, c.swap);
    EXPECT_EQ(s.fast_load, c.fast);
    EXPECT_STREQ(s.auto_swap_source, c.swap_source);
    EXPECT_STREQ(s.fast_load_source, c.fast_source);
    EXPECT_EQ(s.auto_swap_refused, c.swap_reason ? 1 : 0);
    if (c.swap_reason) { EXPECT_STREQ(s.auto_swap_reason, c.swap_reason); }
    EXPECT_STREQ(cyc_fds_hle_status_text(), c.status);
    size_t size = 0;
    // The running helper's state must follow the resolved auto-swap value.
    EXPECT_EQ(cyc_fds_hle_state(&size)->auto_swap, c.swap) << "the helper is configured as resolved";
  }
}

TEST(DiskHleSettings, LogLineNamesEachFeatureItsStateAndSource) {
  Slots cli_all;
  cli_all.cli[0] = cli_all.cli[1] = 1;
  install(cli_all, CycFdsHleInputs{1, kAnchor, 0, 1, 1});
  // A refusal prints REFUSED with its source and reason, and the fast-load state follows on the
  // same line.
  EXPECT_EQ(resolve(), "fds hle: auto-swap REFUSED (cli): the image has one side, fast-load on (cli)\n");
  install(Slots{}, kTwoSides);
  EXPECT_EQ(resolve(), "") << "no source set: no line";
  // And docs/disk-system.md says when the line is there.
  EXPECT_NE(cyc_doc_words("docs/disk-system.md").find("When any source sets a helper, the `fds hle:` line at start says what each "
                                    "helper does and why (none is printed when no source says anything"),
            std::string::npos);
}

// Each setting call resolves the features again; a value of -1 clears the menu slot back to unset.
TEST(DiskHleSettings, MenuSettingYieldsToFixedSourcesAndToggleFlipsTheEffectiveValue) {
  Slots cli_swap;
  cli_swap.cli[0] = 1;
  install(cli_swap, kTwoSides);
  resolve();
  const uint32_t before = cyc_fds_hle_resolutions();
  testing::internal::CaptureStdout();
  cyc_fds_hle_set_setting(0, 0);
  EXPECT_EQ(cyc_fds_hle_resolutions(), before + 1);
  CycFdsHleOption opt{};
  ASSERT_TRUE(cyc_fds_hle_option(0, &opt));
  // The command line outranks the settings source, so the menu's off does not take effect.
  EXPECT_TRUE(opt.effective) << "the command line wins over the menu's off";
  EXPECT_STREQ(opt.source, "cli");

  cyc_fds_hle_set_setting(1, 1);
  ASSERT_TRUE(cyc_fds_hle_option(1, &opt));
  EXPECT_TRUE(opt.effective);
  EXPECT_STREQ(opt.source, "settings");
  cyc_fds_hle_set_setting(1, -1);  // back to the game's default
  ASSERT_TRUE(cyc_fds_hle_option(1, &opt));
  EXPECT_FALSE(opt.effective);
  EXPECT_STREQ(opt.source, "default");

  // The toggle flips the effective value of the feature with the given index and returns the new
  // status text: feature 1 turns fast-load on, then feature 0 turns swap off.
  EXPECT_STREQ(cyc_fds_hle_toggle(1), "HLE SWAP FAST");
  EXPECT_STREQ(cyc_fds_hle_toggle(0), "HLE FAST");
  EXPECT_STREQ(cyc_fds_hle_settings().auto_swap_source, "toggle");
  // Feature 2 does not exist, so the call is ignored; the checks below show that neither settings
  // slot changed.
  cyc_fds_hle_set_setting(2, 1);  // no such feature: ignored
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(cyc_fds_hle_sources().slot[CYC_FDS_HLE_SETTINGS][0], 0);
  EXPECT_EQ(cyc_fds_hle_sources().slot[CYC_FDS_HLE_SETTINGS][1], U);
}

// ---- the helper over a loaded disk ----

class DiskHleMachine : public testing::Test {
 protected:
  // The ring is reset after power-on, so the ring dumps in each test show only that test's events.
  void SetUp() override {
    const std::vector<uint8_t> bios = read_binary(fds_file("standin_bios.bin"));
    const std::vector<uint8_t> image = build_disk(two_sided_disk(read_binary(fds_file("swap.bin"))));
    ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
    configure(true, false);
    cyc_fds_hle_power_on();
    cyc_ring_reset();
    ASSERT_EQ(cyc_fds_inserted_side(), 0);
  }
  static void configure(bool swap, bool fast) {
    // The last two configuration fields are left at zero in every fixture call.
    cyc_fds_hle_configure(CycFdsHleConfig{static_cast<uint8_t>(swap), static_cast<uint8_t>(fast), kAnchor, 0, 0});
  }
  // The BIOS executing its call at the anchor with the pointer at $00 -> $0400.
  static void request(const std::vector<uint8_t>& id, uint64_t gap = 1, int32_t stall = 0) {
    // The two pointer bytes at $00 are written low byte first, so they point at $0400.
    cyc_hw.ram[0] = 0x00;
    cyc_hw.ram[1] = 0x04;
    std::memcpy(&cyc_hw.ram[0x400], id.data(), 10);
    cyc_hw.cycles = 5000;
    cyc_run.dma_stall = 0;
    // This first read stands for the opcode fetch at the anchor. The operand read at anchor+1
    // counts only when it comes gap minus stall equals 1 cycle later: a gap of 3 with 2 DMA stall
    // cycles counts, and a gap of 3 with 1 stall cycle does not.
    cyc_fds_hle_watch_read(kAnchor);
    cyc_hw.cycles += gap;
    cyc_run.dma_stall = stall;
    cyc_fds_hle_watch_read(kAnchor + 1);
    cyc_run.dma_stall = 0;
  }
  // The side number is byte 6 of the ten-byte ID; the other bytes are the same for every side.
  static std::vector<uint8_t> side_id(uint8_t side) { return {0, 'T', 'S', 'T', ' ', 0, side, 0, 0, 0}; }
  // Runs frame steps; the side in the drive after each.
  static std::vector<int> steps(int n, bool polling = false) {
    std::vector<int> sides;
    for (int i = 0; i < n; i++) {
      if (polling) cyc_fds_hle_note_status_read();
      cyc_fds_hle_frame();
      cyc_ring_advance_frame();
      sides.push_back(cyc_fds_inserted_side());
    }
    return sides;
  }
  static CycFdsHleStatus status() {
    CycFdsHleStatus st{};
    cyc_fds_hle_status(&st);
    return st;
  }
};

TEST_F(DiskHleMachine, IdRequestForTheOtherSideEjectsAtTheFrameStepAndInsertsThreeStepsLater) {
  request(side_id(1));
  EXPECT_EQ(status().pending_target, 1);
  // The drive ejects on the first frame step, stays empty for three steps in all, and takes side 1
  // on the fourth step.
  EXPECT_EQ(steps(4), (std::vector<int>{-1, -1, -1, 1}));
  EXPECT_EQ(status().auto_swaps, 1u);
  EXPECT_EQ(status().disk_bumps, 0u);
  EXPECT_EQ(status().pending_target, -1);
  const std::string ring = cyc_stream_text([](FILE* f) { cyc_ring_dump(f, 0, 0xFFFFFFFFu); });
  EXPECT_NE(ring.find("id=00 54 53 54 20 00 01 00 00 00"), std::string::npos) << ring;
  EXPECT_NE(ring.find("swap side=1 matches=2"), std::string::npos);
  EXPECT_NE(ring.find("eject side=0 hold=3"), std::string::npos);
  EXPECT_NE(ring.find("insert side=1 round=0"), std::string::npos);

  // A request for the side already in the drive sets no pending swap.
  request(side_id(1));  // the side now in the drive
  EXPECT_EQ(status().pending_target, -1);
  EXPECT_EQ(steps(4), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(DiskHleMachine, RequestsThatNameNoSingleOtherSideChangeNothing) {
  ASSERT_TRUE(cyc_fds_eject());
  // All-0xFF bytes match every side, so the request is counted but names no single side to swap
  // to.
  request(std::vector<uint8_t>(10, 0xFF));  // every side matches
  EXPECT_EQ(status().id_requests, 1u);
  EXPECT_EQ(status().pending_target, -1);
  EXPECT_EQ(steps(5), (std::vector<int>{-1, -1, -1, -1, -1}));
  ASSERT_TRUE(cyc_fds_insert(0));
  request(side_id(7));  // no side matches
  EXPECT_EQ(status().pending_target, -1);
  EXPECT_EQ(steps(5), (std::vector<int>{0, 0, 0, 0, 0}));
  const std::string ring = cyc_stream_text([](FILE* f) { cyc_ring_dump(f, 0, 0xFFFFFFFFu); });
  EXPECT_NE(ring.find("ambiguous matches=3 drive=255"), std::string::npos) << ring;
  EXPECT_NE(ring.find("nomatch drive=0"), std::string::npos);
}

TEST_F(DiskHleMachine, OnlyTheOperandReadOneCycleAfterTheAnchorCounts) {
  struct Case {
    uint64_t gap;
    int32_t stall;
    bool counted;
  };
  // A data read of the anchor is not followed by the next address one cycle
  // later; DMA halt cycles in between still count as the same instruction.
  const Case cases[] = {{1, 0, true}, {2, 0, false}, {0, 0, false}, {3, 2, true}, {3, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " stall " << c.stall);
    cyc_fds_hle_power_on();
    request(side_id(1), c.gap, c.stall);
    EXPECT_EQ(status().id_requests, c.counted ? 1u : 0u);
  }
}

// A user eject clears the pending swap. The drive then stays empty, because the helper does not
// insert any side by itself.
TEST_F(DiskHleMachine, UserEjectCancelsThePendingSwapAndKeepsTheFallbackOffUntilTheNextRequest) {
  request(side_id(1));
  ASSERT_TRUE(cyc_fds_eject());
  EXPECT_EQ(status().pending_target, -1);
  EXPECT_EQ(steps(5), (std::vector<int>{-1, -1, -1, -1, -1})) << "nothing goes in by itself";
  ASSERT_TRUE(cyc_fds_insert(0));
  cyc_fds_hle_note_io();
  // The 61 steps let the request's active window of 61 frames run out before the polling starts.
  steps(61);  // the request's active frames run out
  EXPECT_EQ(steps(40, true), std::vector<int>(40, 0)) << "a manual change keeps the fallback off";

  // A new request turns the fallback back on even though it asks for the side already in the
  // drive.
  request(side_id(0));  // the game asks again: the side in the drive is right
  steps(61);
  const std::vector<int> polled = steps(20, true);
  EXPECT_EQ(polled[18], 0);
  EXPECT_EQ(polled[19], -1) << "after 20 polling frames the fallback takes the side out";
  EXPECT_EQ(steps(10), (std::vector<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, 0}));
}

// A single drive-activity note arms the fallback. Twenty quiet polling frames then eject the disk,
// and ten steps later the same side goes back in.
TEST_F(DiskHleMachine, IdleFallbackBumpsTheSameSideFirstThenMovesToTheNextSide) {
  cyc_fds_hle_note_io();
  steps(1);  // drive activity arms the fallback
  std::vector<int> sides = steps(20, true);
  EXPECT_EQ(sides[18], 0);
  EXPECT_EQ(sides[19], -1) << "the 20th quiet polling frame ejects at once";
  sides = steps(10);
  EXPECT_EQ(sides[8], -1);
  EXPECT_EQ(sides[9], 0) << "the same side goes back in 10 frame steps later";
  EXPECT_EQ(status().disk_bumps, 1u);

  // A pause in the polling of more than 30 frames starts the count again.
  cyc_fds_hle_note_io();
  steps(1);
  steps(15, true);
  steps(31);
  // The pause reset the count, so after 15 plus 19 polled frames the disk is still in. The
  // ejection comes at the 20th polled frame counted since the pause.
  EXPECT_EQ(steps(19, true), std::vector<int>(19, 0));
  sides = steps(1, true);
  EXPECT_EQ(sides[0], -1);
  sides = steps(10);
  EXPECT_EQ(sides[9], 1) << "the second round puts in the next side";
  EXPECT_EQ(status().auto_swaps, 1u);
}

// Turning auto-swap off while the drive is empty inserts the pending target at once.
TEST_F(DiskHleMachine, SwitchingAutoSwapOffMidSwapPutsTheTargetIn) {
  request(side_id(1));
  steps(1);
  ASSERT_EQ(cyc_fds_inserted_side(), -1);
  configure(false, false);
  EXPECT_EQ(cyc_fds_inserted_side(), 1) << "no disk stays out";
  EXPECT_EQ(status().pending_target, -1);
}

// The span stays open for 30 quiet frames after the load stops being active. Its event reaches the
// ring only on the 31st quiet frame.
TEST_F(DiskHleMachine, LoadSpansCloseAtTheThirtyFirstQuietFrameAndIdRequestsKeepSixtyFramesActive) {
  configure(false, true);
  cyc_fds_hle_note_io();
  steps(1);
  EXPECT_TRUE(cyc_fds_hle_load_active());
  EXPECT_TRUE(cyc_fds_hle_fast_load_active());
  steps(30);
  EXPECT_FALSE(cyc_fds_hle_load_active());
  EXPECT_EQ(status().load_spans, 1u) << "still open after 30 quiet frames";
  const std::string open_ring = cyc_stream_text([](FILE* f) { cyc_ring_dump(f, 0, 0xFFFFFFFFu); });
  EXPECT_EQ(open_ring.find("fds.span"), std::string::npos);
  steps(1);
  const std::string ring = cyc_stream_text([](FILE* f) { cyc_ring_dump(f, 0, 0xFFFFFFFFu); });
  EXPECT_NE(ring.find("first=0 frames=1 load_frames=1 fast"), std::string::npos) << ring;

  // With auto-swap off, an ID request sets no pending swap and only keeps the load active.
  request(side_id(1));  // auto-swap off: only the span
  EXPECT_EQ(status().pending_target, -1);
  int active = 0;
  for (int i = 0; i < 70; i++) {
    steps(1);
    active += cyc_fds_hle_load_active() ? 1 : 0;
  }
  EXPECT_EQ(active, 61) << "the request's own frame and the 60 after it";
  EXPECT_EQ(cyc_fds_inserted_side(), 0);
}

// A pending swap changes the digest. With both features off, the digest returns its seed of 7
// untouched, even after a request and a motor start.
TEST_F(DiskHleMachine, DigestFoldsTheSwapFieldsOnlyWithAutoSwapOn) {
  const uint64_t idle = cyc_fds_hle_hash(7);
  request(side_id(1));
  EXPECT_NE(cyc_fds_hle_hash(7), idle);
  steps(1);
  configure(false, false);
  request(side_id(0));
  cyc_fds_hle_note_motor_start();
  EXPECT_EQ(cyc_fds_hle_hash(7), 7u);
}

}  // namespace
