// The path-option registry, the visibility rules for restricted features and
// the failure report, against a provider double.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/mods/provider_glue.h"
#include "mods_double.h"

// Entries are keyed by provider, package, feature and option key; a null spec removes an entry.
TEST(ModPathRegistry, RegisterReplaceRemoveAndLimit) {
  ModDouble d;
  const HaldenLauncherCModProvider* p = &d.table;
  LauncherModPathSpec spec{};
  std::strcpy(spec.title, "Images");
  spec.count = 2;
  std::strcpy(spec.patterns[0], "*.png");
  std::strcpy(spec.patterns[1], "*.jpg");
  ASSERT_EQ(vog_mod_register_path_option(p, "pkg", nullptr, "cover", &spec), 1);
  LauncherModPathSpec out;
  // Registered with a null feature and found with "", so both mean the package level.
  ASSERT_EQ(vog_mod_path_option_lookup(p, "pkg", "", "cover", &out), 1) << "null and empty feature are one";
  EXPECT_STREQ(out.patterns[1], "*.jpg");
  spec.count = 1;
  ASSERT_EQ(vog_mod_register_path_option(p, "pkg", "", "cover", &spec), 1);
  vog_mod_path_option_lookup(p, "pkg", nullptr, "cover", &out);
  EXPECT_EQ(out.count, 1);
  EXPECT_STREQ(out.patterns[1], "") << "replacing clears the old spec";

  // Invalid arguments.
  std::string long_key(96, 'k');
  // A 96-character key is refused.
  EXPECT_EQ(vog_mod_register_path_option(p, "pkg", nullptr, long_key.c_str(), &spec), 0);
  EXPECT_EQ(vog_mod_register_path_option(p, "", nullptr, "k", &spec), 0);
  EXPECT_EQ(vog_mod_register_path_option(nullptr, "pkg", nullptr, "k", &spec), 0);
  LauncherModPathSpec bad = spec;
  // A count of 9 is refused, as is a count that covers an empty pattern.
  bad.count = 9;
  EXPECT_EQ(vog_mod_register_path_option(p, "pkg", nullptr, "k", &bad), 0);
  bad.count = 2;  // second pattern empty
  bad.patterns[1][0] = 0;
  EXPECT_EQ(vog_mod_register_path_option(p, "pkg", nullptr, "k", &bad), 0);

  // 128 entries at most; an existing one can still be replaced.
  for (int i = 1; i < 128; ++i)
    ASSERT_EQ(vog_mod_register_path_option(p, "pkg", "f", std::to_string(i).c_str(), &spec), 1) << i;
  // "cover" plus keys 1 to 127 fill all 128 entries, so a new key is refused while replacing "5"
  // still succeeds.
  EXPECT_EQ(vog_mod_register_path_option(p, "pkg", "f", "one-too-many", &spec), 0);
  EXPECT_EQ(vog_mod_register_path_option(p, "pkg", "f", "5", &spec), 1);
  // Removing a key that was never registered still returns 1.
  EXPECT_EQ(vog_mod_register_path_option(p, "pkg", "f", "never", nullptr), 1) << "removing nothing";
  EXPECT_EQ(vog_mod_register_path_option(p, "pkg", nullptr, "cover", nullptr), 1);
  EXPECT_EQ(vog_mod_path_option_lookup(p, "pkg", nullptr, "cover", &out), 0);
  // The failed lookup also leaves out.count at 0.
  EXPECT_EQ(out.count, 0) << "a failed lookup clears the out spec";
  // Forgetting the provider drops all its entries, which frees room for "fresh".
  vog_mod_forget_provider(p);
  EXPECT_EQ(vog_mod_path_option_lookup(p, "pkg", "f", "5", nullptr), 0);
  EXPECT_EQ(vog_mod_register_path_option(p, "pkg", "f", "fresh", &spec), 1);
  // The registry outlives the test and keys on the provider's address, which a later double may
  // reuse, so its entries are dropped again here.
  vog_mod_forget_provider(p);
}

TEST(ModVisibility, RestrictedFeaturesAndPackages) {
  ModDouble d;
  d.add_feature("open", "a", "Open", false, true);
  d.add_feature("open", "b", "Locked on", true, true);
  d.add_feature("locked", "c", "Locked off", true, false);
  const HaldenLauncherCModProvider* p = &d.table;
  // a is open and b is restricted but on; c is restricted and off, so it is not counted.
  EXPECT_EQ(vog_mod_visible_feature_count(p), 2) << "a restricted feature shows only while on";
  EXPECT_EQ(vog_mod_package_visible(p, "locked"), 1);
  d.table.hide_restricted = 1;
  EXPECT_EQ(vog_mod_visible_feature_count(p), 1);
  EXPECT_EQ(vog_mod_feature_hidden(p, &d.features[1]), 1);
  EXPECT_EQ(vog_mod_feature_hidden(p, &d.features[0]), 0);
  // With restricted features hidden, "locked" has no visible feature and is hidden; a package with
  // no features at all stays visible.
  EXPECT_EQ(vog_mod_package_visible(p, "locked"), 0);
  EXPECT_EQ(vog_mod_package_visible(p, "open"), 1);
  EXPECT_EQ(vog_mod_package_visible(p, "no-features"), 1);
  EXPECT_EQ(vog_mod_feature_visible(p, nullptr), 0);
}

TEST(ModErrors, ReportAndOptionText) {
  auto m = std::make_unique<LauncherModel>();
  ModDouble d;
  m->mod_provider = &d.table;
  d.error = "Package is damaged";
  // A non-empty provider error is copied into the status line.
  report_mod_error(m.get());
  EXPECT_STREQ(m->status_line, "Package is damaged");
  d.error = "";
  report_mod_error(m.get());
  EXPECT_STREQ(m->status_line, "The mod operation failed.");
  d.table.last_error = nullptr;
  std::strcpy(m->status_line, "x");
  // Without a last_error function the generic text replaces whatever the status line held.
  report_mod_error(m.get());
  EXPECT_STREQ(m->status_line, "The mod operation failed.");

  EXPECT_EQ(vog_mod_set_option_text(&d.table, "pkg", "feat", "k", "v1"), 1);
  EXPECT_EQ(vog_mod_set_option_text(&d.table, "pkg", "", "k", "v2"), 1);
  EXPECT_EQ(vog_mod_set_option_text(&d.table, "pkg", nullptr, "k", std::string(128, 'x').c_str()), 0);
  // A feature id routes to the feature setter and an empty one to the package setter; the
  // 128-character value is refused and never reaches the provider.
  EXPECT_EQ(d.log, (std::vector<std::string>{"set_feature_option pkg feat k v1", "set_package_option pkg k v2"}));
}
