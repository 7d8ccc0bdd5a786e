// config.ini written off the window loop: a change waits for no write, the
// settings writer writes the last record it was handed, a write made on the
// spot is never undone by an older one the writer still holds, and a write
// that failed makes the next change say it is not saved. The window's own
// preparation runs here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bindings/file_text.h"
#include "frontend/settings.h"
#include "frontend/settings_writer.h"
#include "frontend/window.h"
#include "runtime/files/file_access.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class SettingsWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    config = scratch.file("config.ini");
    const std::string cart = scratch.file("quest.nes");
    std::ofstream(cart, std::ios::binary) << std::string("NES\x1A\x02\x01", 6)
                                          << std::string(10 + 0x8000 + 0x2000, '\0');
    std::ofstream(config, std::ios::binary) << "[Audio]\nVolume = 100\n";
    const char* skip = std::getenv("BRASSLYRE_NO_LAUNCHER");
    had_skip = skip != nullptr;
    if (skip) skip_value = skip;
    setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
    cyc_win_parse_option("--config", config.c_str());
    cyc_fileset_clear();
    const char* game = cart.c_str();
    ASSERT_EQ(cyc_win_prepare_session(&game, nullptr), 0);
  }
  void TearDown() override {
    cyc_win_hold_settings_writer_for_tests(false);
    cyc_win_settings_written(60000);
    // The writer's words for the window (a failure, a write that worked
    // again) belong to this test's session: none waits for the next test's.
    std::string name;
    char reason[600];
    cyc_settings_written_again_unshown(&name);
    cyc_settings_failure_unshown(reason, sizeof reason);
    if (had_skip) setenv("BRASSLYRE_NO_LAUNCHER", skip_value.c_str(), 1);
    else unsetenv("BRASSLYRE_NO_LAUNCHER");
  }
  bool volume_kept(int volume) {
    return slurp(config).find("Volume = " + std::to_string(volume) + "\n") != std::string::npos;
  }
  CycScratchDir scratch;
  std::string config, skip_value;
  bool had_skip = false;
};

// A change never waits for the file's write: while the writer is held (a
// slow disk), the changes wait for it, and it then writes them together, with
// their last value.
TEST_F(SettingsWriter, AChangeWaitsForNoWriteAndABurstIsWrittenWithItsLastValue) {
  cyc_win_hold_settings_writer_for_tests(true);
  for (int volume = 95; volume >= 5; volume -= 5) {
    cyc_win_settings()->volume = volume;
    cyc_win_save_settings_soon();
  }
  EXPECT_FALSE(cyc_win_settings_written(0));
  EXPECT_TRUE(volume_kept(100)) << "written on the spot: " << slurp(config);
  cyc_win_hold_settings_writer_for_tests(false);
  ASSERT_TRUE(cyc_win_settings_written(60000));
  EXPECT_TRUE(volume_kept(5)) << slurp(config);
}

// The session's end writes on the spot; the older record the writer still
// holds is not written over it.
TEST_F(SettingsWriter, AWriteOnTheSpotIsNeverUndoneByAnOlderOneThatWaits) {
  cyc_win_hold_settings_writer_for_tests(true);
  cyc_win_settings()->volume = 40;
  cyc_win_save_settings_soon();
  cyc_win_settings()->volume = 45;
  EXPECT_TRUE(cyc_win_save_settings_at_end());
  cyc_win_hold_settings_writer_for_tests(false);
  ASSERT_TRUE(cyc_win_settings_written(60000));
  EXPECT_TRUE(volume_kept(45)) << slurp(config);
}

// What became of a change is known only once its write is done: waiting
// while the writer is held, failed when it failed (config.ini became a
// folder), and written once a later write, which holds it too, works.
TEST_F(SettingsWriter, AChangeIsWrittenOrLostOnlyOnceItsWriteIsDone) {
  fs::remove(config);
  fs::create_directory(config);
  cyc_win_hold_settings_writer_for_tests(true);
  cyc_win_settings()->volume = 50;
  const uint64_t change = cyc_settings_next_generation();
  cyc_win_save_settings_soon();
  EXPECT_EQ(cyc_settings_outcome(change), CycSettingsOutcome::waiting);
  testing::internal::CaptureStderr();
  cyc_win_hold_settings_writer_for_tests(false);
  ASSERT_TRUE(cyc_win_settings_written(60000));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write the settings file " + config), std::string::npos);
  EXPECT_EQ(cyc_settings_outcome(change), CycSettingsOutcome::failed);
  EXPECT_TRUE(fs::is_directory(config));
  // Written again once it can be: the lost change with the next one.
  fs::remove(config);
  cyc_win_settings()->volume = 55;
  const uint64_t next = cyc_settings_next_generation();
  EXPECT_EQ(cyc_settings_outcome(next), CycSettingsOutcome::waiting);
  cyc_win_save_settings_soon();
  ASSERT_TRUE(cyc_win_settings_written(60000));
  EXPECT_EQ(cyc_settings_outcome(change), CycSettingsOutcome::written);
  EXPECT_EQ(cyc_settings_outcome(next), CycSettingsOutcome::written);
  EXPECT_TRUE(volume_kept(55)) << slurp(config);
}

// A client flipping a setting flat out while config.ini cannot be written:
// each failure is counted, but the same line is not said 41 times; the count
// is said once the file is written again.
TEST_F(SettingsWriter, RepeatedFailuresAreSaidOnceAndCounted) {
  fs::remove(config);
  fs::create_directory(config);
  const int changes = 41;
  testing::internal::CaptureStderr();
  for (int i = 0; i < changes; ++i) {
    cyc_win_settings()->volume = i;
    cyc_win_save_settings_soon();
    ASSERT_TRUE(cyc_win_settings_written(60000));
  }
  fs::remove(config);
  cyc_win_save_settings_soon();
  ASSERT_TRUE(cyc_win_settings_written(60000));
  const std::string err = testing::internal::GetCapturedStderr();
  // Each failure in a full line or in a count.
  int said = 0, counted = 0, count_lines = 0;
  for (size_t at = err.find("cannot write the settings file " + config); at != std::string::npos;
       at = err.find("cannot write the settings file " + config, at + 1))
    said++;
  const std::string count_words = "the settings file could not be written ";
  for (size_t at = err.find(count_words); at != std::string::npos; at = err.find(count_words, at + 1)) {
    counted += std::atoi(err.c_str() + at + count_words.size());
    count_lines++;
  }
  EXPECT_GE(count_lines, 1) << err;
  EXPECT_LT(said, changes) << err;
  EXPECT_EQ(said + counted, changes) << err;
  EXPECT_TRUE(volume_kept(changes - 1)) << slurp(config);
}

}  // namespace
