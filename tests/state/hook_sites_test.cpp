// Hook sites: validation against the registered plugins, arming, dispatch.
#include <gtest/gtest.h>

#include <string>

#include "core/digest.h"
#include "runtime/state/hook_sites.h"
#include "runtime/state/mod.h"
#include "runtime/state/registry.h"
#include "state_fixture.h"

namespace {
// Reset in SetUp. A return of 1 means the plugin handled the site; 0 lets the game code run.
int handled_calls, declined_calls;
int plugin_handles(uint16_t) { handled_calls++; return 1; }
int plugin_declines(uint16_t) { declined_calls++; return 0; }

// The same bytes that SetUp puts at $8100, so their CRC is the checksum declared for "inc30".
const uint8_t site_code[] = {0xE6, 0x30, 0x60};  // $8100: INC $30; RTS
// The second site has no name, length or checksum. Plugins of any name registered at $9000 pass
// validation against it, as "other" and p0-p8 show.
CycHookSiteDecl sites[2];

struct HookSiteTest : ::testing::Test {
  // Reloads the cartridge, clears the registry and mod state, and installs both sites before each
  // test. The CPU then starts at the JSR with S=$FD.
  void SetUp() override {
    StateImage img(0, 2, 1);
    img.put(0x8000, {0x20, 0x00, 0x81, 0xA9, 0x01, 0x85, 0x20});  // JSR $8100; LDA #1; STA $20
    img.put(0x8100, {0xE6, 0x30, 0x60});
    img.vectors(0x8000);
    ASSERT_TRUE(img.load());
    cyc_registry_clear_for_tests();
    cyc_mod_reset_for_tests();
    sites[0] = CycHookSiteDecl{"inc30", 0x8100, 3, cyc_crc32(site_code, 3)};
    sites[1] = CycHookSiteDecl{nullptr, 0x9000, 0, 0};
    cyc_hook_use_sites_for_tests(sites, 2);
    handled_calls = declined_calls = 0;
    cyc_cpu.pc = 0x8000;
    cyc_cpu.s = 0xFD;
    cyc_hw.ram[0x30] = cyc_hw.ram[0x31] = 0;
  }
  // Validates again with an empty registry and no sites, so the next test starts from that state.
  void TearDown() override {
    cyc_registry_clear_for_tests();
    cyc_hook_use_sites_for_tests(nullptr, 0);
    cyc_hook_validate_plugins();
  }
  // Validation reports its findings on stdout, which is captured here for exact comparison.
  static bool validate(std::string* out) {
    testing::internal::CaptureStdout();
    bool ok = cyc_hook_validate_plugins();
    *out = testing::internal::GetCapturedStdout();
    return ok;
  }
  // Runs from $8000 until the instruction after the JSR.
  static int run_to_return() { return state_link_run_until(0x8003, 0xFD); }
};
}  // namespace

TEST_F(HookSiteTest, ValidationWithoutDeclaredSites) {
  // Declares zero sites, so any registered plugin fails validation.
  cyc_hook_use_sites_for_tests(sites, 0);
  std::string out;
  EXPECT_TRUE(validate(&out));
  EXPECT_EQ(cyc_hooks_armed, 0);
  ASSERT_EQ(hook_site_register("lone", 0x8100, plugin_handles), 1);
  EXPECT_FALSE(validate(&out));
  EXPECT_EQ(out, "[cyc hooks] plugin lone registered at $8100: this program declares no such "
                 "[[mod_function_hook]] site (game.toml)\n");
  cyc_hook_plugin_set_enabled("lone", 1);
  EXPECT_EQ(cyc_hooks_armed, 0);  // a failed validation never arms
}

TEST_F(HookSiteTest, NamedSiteAtAnotherAddressFails) {
  ASSERT_EQ(hook_site_register("inc30", 0x8200, plugin_handles), 1);
  std::string out;
  EXPECT_FALSE(validate(&out));
  EXPECT_NE(out.find("[cyc hooks] plugin inc30 registered at $8200, but game.toml declares that site at $8100\n"),
            std::string::npos)
      << out;
}

// Nine plugins at one site exceed the limit of 8.
TEST_F(HookSiteTest, NinthPluginAtOneSiteFails) {
  static char names[9][16];
  for (int i = 0; i < 9; i++) {
    std::snprintf(names[i], sizeof names[i], "p%d", i);
    ASSERT_EQ(hook_site_register(names[i], 0x9000, plugin_declines), 1);
  }
  std::string out;
  EXPECT_FALSE(validate(&out));
  EXPECT_NE(out.find("[cyc hooks] more than 8 plugins at site  $9000\n"), std::string::npos) << out;
}

// The hooks stay armed while any plugin is enabled. An isolated scope disarms them, and ending the
// scope restores the earlier state.
TEST_F(HookSiteTest, EnablingArmsAndDisablingDisarms) {
  ASSERT_EQ(hook_site_register("inc30", 0x8100, plugin_handles), 1);
  ASSERT_EQ(hook_site_register("other", 0x9000, plugin_declines), 1);
  std::string out;
  ASSERT_TRUE(validate(&out)) << out;
  EXPECT_EQ(cyc_hooks_armed, 0);
  cyc_hook_plugin_set_enabled("inc30", 1);
  EXPECT_EQ(cyc_hooks_armed, 1);
  cyc_hook_plugin_set_enabled("other", 1);
  cyc_hook_plugin_set_enabled("inc30", 0);
  EXPECT_EQ(cyc_hooks_armed, 1);
  cyc_hook_plugin_set_enabled("other", 0);
  EXPECT_EQ(cyc_hooks_armed, 0);
  cyc_hook_plugin_set_enabled("inc30", 1);
  ASSERT_TRUE(cyc_mod_isolate_begin());  // isolated scopes disarm
  EXPECT_EQ(cyc_hooks_armed, 0);
  cyc_mod_isolate_end();
  EXPECT_EQ(cyc_hooks_armed, 1);
}

// Only the JSR's 6 cycles are counted: a handled site skips the subroutine and its RTS costs
// nothing. Stats index 0 is the first site, -1 gives totals, and an index with no site gives
// zeros.
TEST_F(HookSiteTest, HandledSiteReturnsWithoutCycles) {
  ASSERT_EQ(hook_site_register("inc30", 0x8100, plugin_handles), 1);
  std::string out;
  ASSERT_TRUE(validate(&out));
  cyc_hook_plugin_set_enabled("inc30", 1);
  uint64_t cycles = cyc_hw.cycles;
  ASSERT_EQ(run_to_return(), 0);
  EXPECT_EQ(cyc_hw.cycles - cycles, 6u);  // the JSR only
  EXPECT_EQ(handled_calls, 1);
  EXPECT_EQ(cyc_hw.ram[0x30], 0);  // the subroutine did not run
  CycHookStats st{};
  cyc_hook_get_stats(0, &st);
  EXPECT_EQ(st.fired, 1u);
  EXPECT_EQ(st.handled, 1u);
  cyc_hook_get_stats(-1, &st);
  EXPECT_EQ(st.handled, 1u);
  cyc_hook_get_stats(7, &st);
  EXPECT_EQ(st.fired, 0u);
}

TEST_F(HookSiteTest, DecliningPluginLetsTheInstructionRunOnce) {
  ASSERT_EQ(hook_site_register("inc30", 0x8100, plugin_declines), 1);
  std::string out;
  ASSERT_TRUE(validate(&out));
  cyc_hook_plugin_set_enabled("inc30", 1);
  ASSERT_EQ(run_to_return(), 0);
  EXPECT_EQ(declined_calls, 1);
  EXPECT_EQ(cyc_hw.ram[0x30], 1);
}

TEST_F(HookSiteTest, ChangedCodeCountsMismatchesAndRunsNoPlugin) {
  ASSERT_EQ(hook_site_register("inc30", 0x8100, plugin_handles), 1);
  std::string out;
  ASSERT_TRUE(validate(&out));
  cyc_hook_plugin_set_enabled("inc30", 1);
  // PRG offset 0x101 is the operand of the INC at $8101, so the site's CRC no longer matches. Each
  // visit counts a mismatch and runs the changed code, so two visits leave ram[0x31] at 2.
  cyc_cart.prg_data[0x101] = 0x31;  // INC $31 now
  for (int visit = 0; visit < 2; visit++) {
    cyc_cpu.pc = 0x8000;
    ASSERT_EQ(run_to_return(), 0);
  }
  EXPECT_EQ(handled_calls, 0);
  EXPECT_EQ(cyc_hw.ram[0x31], 2);
  CycHookStats st{};
  cyc_hook_get_stats(0, &st);
  EXPECT_EQ(st.mismatched, 2u);
}
