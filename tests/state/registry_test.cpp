// Hook-plugin and extra-section registries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/state/registry.h"

namespace {
// Formats prefix and number into a 32-byte buffer, giving distinct names such as "p1" up to
// "p127". snprintf cuts text that is too long instead of overrunning the buffer.
std::string numbered(const char* prefix, int i) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%d", prefix, i);
  return b;
}
// Counts calls of the change callback. SetUp zeroes it, so each test counts from 0.
int changes;
void on_change() { changes++; }
// Counts runs of plugin_yes. This shows whether the call loop went on after a plugin had handled
// the address.
int handled_calls;
// plugin_yes claims the address by returning 1. plugin_no returns 0, so the registry tries the
// next plugin.
int plugin_yes(uint16_t) { handled_calls++; return 1; }
int plugin_no(uint16_t) { return 0; }
// Section callbacks with fixed answers: saving writes 0 bytes, and loading and validating accept
// any data. load_other behaves like load_any but is a different function, so a test can see which
// loader the registry kept.
int save_none(uint8_t*, int) { return 0; }
int load_any(const uint8_t*, int) { return 1; }
int load_other(const uint8_t*, int) { return 1; }
int validate_any(const uint8_t*, int) { return 1; }

// Both registries are process-wide, so they are cleared before and after each test. Without this,
// entries from one test would use up capacity or change counts in the next.
struct RegistryTest : ::testing::Test {
  void SetUp() override {
    cyc_registry_clear_for_tests();
    changes = 0;
    handled_calls = 0;
  }
  void TearDown() override { cyc_registry_clear_for_tests(); }
};
}  // namespace

TEST_F(RegistryTest, PluginRegistrationRulesAndCapacity) {
  // A null or empty name and a null handler are each refused with 0.
  EXPECT_EQ(hook_site_register(nullptr, 0x8000, plugin_yes), 0);
  EXPECT_EQ(hook_site_register("", 0x8000, plugin_yes), 0);
  EXPECT_EQ(hook_site_register("a", 0x8000, nullptr), 0);
  EXPECT_EQ(hook_site_register("a", 0x8000, plugin_yes), 1);
  EXPECT_EQ(hook_site_register("a", 0x8000, plugin_yes), 1);  // same again: accepted, nothing added
  EXPECT_EQ(hook_site_register("a", 0x9000, plugin_yes), 0);  // other address: refused, first kept
  // The same name with a different handler is refused, and the count below stays 1.
  EXPECT_EQ(hook_site_register("a", 0x8000, plugin_no), 0);
  EXPECT_EQ(cyc_hook_plugin_count(), 1);
  uint16_t address = 0;
  int32_t enabled = 7;
  // Null out pointers skip their fields. enabled starts at 7 so the check can see it overwritten.
  ASSERT_EQ(cyc_hook_plugin_get(0, nullptr, &address, &enabled, nullptr), 1);
  EXPECT_EQ(address, 0x8000);
  EXPECT_EQ(enabled, 0);  // registered disabled
  // Index 1 is past the single entry, so the call returns 0.
  EXPECT_EQ(cyc_hook_plugin_get(1, nullptr, nullptr, nullptr, nullptr), 0);

  static std::vector<std::string> names;
  names.clear();
  // "a" already holds one slot, so numbering from 1 fills the registry to CYC_HOOK_PLUGIN_MAX,
  // which the count check expects to be 128.
  for (int i = 1; i < CYC_HOOK_PLUGIN_MAX; i++) names.push_back(numbered("p", i));
  for (auto& n : names) ASSERT_EQ(hook_site_register(n.c_str(), 0x8000, plugin_no), 1);
  EXPECT_EQ(cyc_hook_plugin_count(), 128);
  // Once the registry is full, any new name is refused.
  EXPECT_EQ(hook_site_register("one-too-many", 0x8000, plugin_no), 0);
}

TEST_F(RegistryTest, EnablingCallsChangeCallbackOnlyOnChange) {
  cyc_hook_plugin_set_change_callback(on_change);
  ASSERT_EQ(hook_site_register("a", 0x8000, plugin_yes), 1);
  // A freshly registered plugin is disabled, so calling its address runs nothing and returns 0.
  EXPECT_EQ(cyc_hook_plugin_call(0x8000), 0);  // nothing enabled: nothing called
  EXPECT_EQ(handled_calls, 0);
  // An unknown name is refused and causes no change.
  EXPECT_EQ(cyc_hook_plugin_set_enabled("nope", 1), 0);
  EXPECT_EQ(cyc_hook_plugin_set_enabled("a", 1), 1);
  EXPECT_EQ(cyc_hook_plugin_set_enabled("a", 5), 1);  // already enabled
  // Only the first enable changed the state. Enabling again with 5 returns 1 but does not fire the
  // callback.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(cyc_hook_plugin_enabled_count(), 1);
  EXPECT_EQ(cyc_hook_plugin_is_enabled("a"), 1);
  // No plugin sits at 0x8001, so nothing handles it.
  EXPECT_EQ(cyc_hook_plugin_call(0x8001), 0);
  EXPECT_EQ(cyc_hook_plugin_call(0x8000), 1);
  EXPECT_EQ(cyc_hook_plugin_handled_count(), 1u);
  cyc_hook_plugin_disable_all();
  // disable_all turned off one enabled plugin, which is one more change: 1 + 1 = 2.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(cyc_hook_plugin_enabled_count(), 0);
  EXPECT_EQ(cyc_hook_plugin_is_enabled("a"), 0);
}

// Three enabled plugins share one address, and two of them handle it. handled_calls ending at 1
// shows the call stops at the first plugin that returns 1.
TEST_F(RegistryTest, CallStopsAtFirstPluginThatHandles) {
  ASSERT_EQ(hook_site_register("no", 0x8000, plugin_no), 1);
  ASSERT_EQ(hook_site_register("yes", 0x8000, plugin_yes), 1);
  ASSERT_EQ(hook_site_register("yes2", 0x8000, plugin_yes), 1);
  for (const char* n : {"no", "yes", "yes2"}) cyc_hook_plugin_set_enabled(n, 1);
  EXPECT_EQ(cyc_hook_plugin_call(0x8000), 1);
  EXPECT_EQ(handled_calls, 1);
}

TEST_F(RegistryTest, StateSectionNamesCapacityAndValidatorKept) {
  // A 63-character name is accepted and a 64-character name is refused, so 63 is the longest name
  // allowed.
  std::string n63(63, 'x'), n64(64, 'x');
  EXPECT_EQ(cyc_state_section_register(n63.c_str(), save_none, load_any), 1);
  EXPECT_EQ(cyc_state_section_register(n64.c_str(), save_none, load_any), 0);
  EXPECT_EQ(cyc_state_section_register("", save_none, load_any), 0);
  EXPECT_EQ(cyc_state_section_register("s", nullptr, load_any), 0);
  EXPECT_EQ(cyc_state_section_register("s", save_none, nullptr), 0);
  ASSERT_EQ(cyc_state_section_register("s", save_none, load_any), 1);
  // Setting a validator needs a section already registered and a non-null function.
  EXPECT_EQ(cyc_state_section_set_validator("unknown", validate_any), 0);
  EXPECT_EQ(cyc_state_section_set_validator("s", nullptr), 0);
  ASSERT_EQ(cyc_state_section_set_validator("s", validate_any), 1);
  // Registering "s" again replaces its loader but keeps its slot and validator. The count stays 2
  // (the 63-x name and "s"), and index 1 still reports validate_any.
  ASSERT_EQ(cyc_state_section_register("s", save_none, load_other), 1);  // re-register
  EXPECT_EQ(cyc_state_section_count(), 2);
  EXPECT_EQ(cyc_state_section_validator(1), validate_any);
  EXPECT_EQ(cyc_state_section_loader("s"), load_other);
  // Lookups with a null name, an index equal to the count or a negative index all return null.
  EXPECT_EQ(cyc_state_section_loader(nullptr), nullptr);
  EXPECT_STREQ(cyc_state_section_name(1), "s");
  EXPECT_EQ(cyc_state_section_name(2), nullptr);
  EXPECT_EQ(cyc_state_section_saver(-1), nullptr);

  static std::vector<std::string> names;
  names.clear();
  // Two sections already exist, so numbering from 2 fills the registry to CYC_STATE_SECTION_MAX.
  // The name of the refused extra implies a maximum of 32.
  for (int i = 2; i < CYC_STATE_SECTION_MAX; i++) names.push_back(numbered("sec", i));
  for (auto& n : names) ASSERT_EQ(cyc_state_section_register(n.c_str(), save_none, load_any), 1);
  EXPECT_EQ(cyc_state_section_register("the-33rd", save_none, load_any), 0);
}
