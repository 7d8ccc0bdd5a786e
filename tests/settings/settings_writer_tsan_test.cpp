// config.ini's writer under ThreadSanitizer: the main thread changes the
// settings and the game's options flat out and hands each change to the
// writer's thread, which writes them while the next change is made; a write
// that fails is handed back to the main thread for the screen. Nothing the
// two threads share may be touched without its lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <filesystem>
#include <string>

#include "bindings/file_text.h"
#include "frontend/config_ini.h"
#include "frontend/settings_writer.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A game option the main thread changes (as the menu's Smooth scrolling row
// does), written as the game module writes its [Game] keys.
int g_smooth = 0;
void write_game_keys(void*, FILE* out) { std::fprintf(out, "SmoothCamera = %d\n", g_smooth); }
const CycGameKeyHandler kGameKeys = {nullptr, nullptr, write_game_keys};

CycSettingsRecord record_of(const std::string& path, int volume) {
  CycSettingsRecord record;
  default_settings(&record.settings);
  record.settings.volume = volume;
  record.path = path;
  cyc_settings_record_stamp(&record, &kGameKeys);
  return record;
}

TEST(SettingsWriterThreads, ChangesMadeWhileTheWriterWritesAreWrittenWhole) {
  CycScratchDir scratch;
  const std::string config = scratch.file("config.ini");
  for (int press = 1; press <= 41; ++press) {
    g_smooth = press % 3;
    ASSERT_TRUE(cyc_settings_writer_hand(record_of(config, press)));
    // The window reads a settings file meanwhile (the next session's start,
    // the launcher's keybinds.ini): what the reader keeps of it is shared.
    CycSettings read;
    default_settings(&read);
    read_settings_file(&read, config.c_str(), nullptr, nullptr);
  }
  ASSERT_TRUE(cyc_settings_writer_settle(60000));
  // The last change, its settings and its game keys together.
  const std::string text = slurp(config);
  EXPECT_NE(text.find("Volume = 41\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SmoothCamera = " + std::to_string(41 % 3) + "\n"), std::string::npos) << text;
}

TEST(SettingsWriterThreads, AFailedWriteReachesTheMainThread) {
  CycScratchDir scratch;
  const std::string config = scratch.file("config.ini");
  fs::create_directory(config);  // cannot be written, by root either
  testing::internal::CaptureStderr();
  bool shown = false;
  char reason[600];
  for (int press = 1; press <= 41; ++press) {
    ASSERT_TRUE(cyc_settings_writer_hand(record_of(config, press)));
    shown = cyc_settings_failure_unshown(reason, sizeof reason) || shown;
    cyc_settings_failures_flush(false);
  }
  ASSERT_TRUE(cyc_settings_writer_settle(60000));
  shown = cyc_settings_failure_unshown(reason, sizeof reason) || shown;
  cyc_settings_failures_flush(true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shown);
  EXPECT_NE(err.find("cannot write the settings file " + config), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(config));
  // Mended: the write that works reaches the main thread too, once.
  fs::remove(config);
  testing::internal::CaptureStderr();
  bool again = false;
  std::string name;
  ASSERT_TRUE(cyc_settings_writer_hand(record_of(config, 42)));
  again = cyc_settings_written_again_unshown(&name);
  ASSERT_TRUE(cyc_settings_writer_settle(60000));
  again = cyc_settings_written_again_unshown(&name) || again;
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(again);
  EXPECT_EQ(name, "config.ini");
  EXPECT_FALSE(cyc_settings_written_again_unshown(&name));
  EXPECT_FALSE(cyc_settings_failure_unshown(reason, sizeof reason));
}

// A write of config.ini (its record's volume 10) on a thread of its own,
// held inside the store's lock as a slow disk holds it; false when it never
// got there.
bool start_stalled_write(const std::string& config, std::thread* writer) {
  cyc_settings_store_stall_for_tests(true);
  *writer = std::thread([config] { cyc_settings_store(record_of(config, 10), nullptr, 0); });
  for (int waited = 0; !cyc_settings_store_stalled_for_tests() && waited < 60000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return cyc_settings_store_stalled_for_tests();
}

// The held end writes config.ini while the main thread may be inside a write
// of it that never returns (a disk that does not answer): it waits for that
// write only as long as it was given, and says the file was not written.
TEST(SettingsWriterThreads, AWriteThatNeverReturnsHoldsABoundedWriteOnlyItsBound) {
  CycScratchDir scratch;
  const std::string config = scratch.file("config.ini");
  std::thread stuck;
  ASSERT_TRUE(start_stalled_write(config, &stuck));
  char reason[600] = "";
  auto held_end = std::async(std::launch::async, [&] {
    return cyc_settings_store_within(record_of(config, 20), 200, reason, sizeof reason);
  });
  const bool returned = held_end.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  cyc_settings_store_stall_for_tests(false);
  stuck.join();
  ASSERT_TRUE(returned) << "the bounded write waited for the one that does not return";
  EXPECT_FALSE(held_end.get());
  EXPECT_STREQ(reason, "config.ini was not written (a write of it begun before did not finish within 0.2 seconds)");
  EXPECT_NE(slurp(config).find("Volume = 10\n"), std::string::npos) << "the stuck write's own record";
}

// The held end's bounded write where the write before it (the main thread's)
// ends within the bound: it waits for that write, then writes its own record,
// ordered after it.
TEST(SettingsWriterThreads, ABoundedWriteAfterASlowOneWritesItsOwnRecord) {
  CycScratchDir scratch;
  const std::string config = scratch.file("config.ini");
  std::thread slow;
  ASSERT_TRUE(start_stalled_write(config, &slow));
  const CycSettingsRecord later = record_of(config, 20);
  auto held_end = std::async(std::launch::async, [&] { return cyc_settings_store_within(later, 60000, nullptr, 0); });
  cyc_settings_store_stall_for_tests(false);
  slow.join();
  EXPECT_TRUE(held_end.get());
  EXPECT_NE(slurp(config).find("Volume = 20\n"), std::string::npos) << slurp(config);
}

}  // namespace
