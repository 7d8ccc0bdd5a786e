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

// A held end writes config.ini, or waits for what the session handed its
// writer, while a write of it may never return (a disk that does not answer),
// on either thread that writes it: it waits only as long as it was given, and
// says why the file was not written, without naming it (its list names it).
TEST(SettingsWriterThreads, AWriteThatNeverReturnsHoldsABoundedWriteOnlyItsBound) {
  struct Case {
    const char* name;
    bool by_writer;  // the stuck write is the writer thread's (a change in the menu), else another thread's own
    bool store;      // the held end writes a record of its own (the launcher's), else settles the writer
  };
  const Case cases[] = {
      {"the launcher's record, the main thread writing", false, true},
      {"the launcher's record, the writer writing", true, true},
      {"the session's settings, the writer writing", true, false},
      {"the session's settings, the main thread writing", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CycScratchDir scratch;
    const std::string config = scratch.file("config.ini");
    cyc_settings_store_stall_for_tests(true);
    std::thread stuck;
    if (c.by_writer) ASSERT_TRUE(cyc_settings_writer_hand(record_of(config, 10)));
    else stuck = std::thread([&] { cyc_settings_store(record_of(config, 10), nullptr, 0); });
    for (int waited = 0; !cyc_settings_store_stalled_for_tests() && waited < 60000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(cyc_settings_store_stalled_for_tests());
    std::string why;
    auto held_end = std::async(std::launch::async, [&] {
      return c.store ? cyc_settings_store_within(record_of(config, 20), 200, &why)
                     : cyc_settings_settle_within(200, &why);
    });
    const bool returned = held_end.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    cyc_settings_store_stall_for_tests(false);
    if (stuck.joinable()) stuck.join();
    ASSERT_TRUE(cyc_settings_writer_settle(60000));
    ASSERT_TRUE(returned) << "the bounded wait waited for the write that does not return";
    EXPECT_FALSE(held_end.get());
    EXPECT_EQ(why, "a write of it begun before did not finish within 0.2 seconds");
    EXPECT_NE(slurp(config).find("Volume = 10\n"), std::string::npos) << "the stuck write's own record";
  }
}

// What the writer was handed reached the file, or why not: the newest write
// failed (something else stands in the file's place), until one works.
TEST(SettingsWriterThreads, ASettledWriterSaysWhetherTheFileHoldsTheNewestSettings) {
  CycScratchDir scratch;
  const std::string config = scratch.file("config.ini");
  fs::create_directory(config);
  ASSERT_TRUE(cyc_settings_writer_hand(record_of(config, 30)));
  std::string why;
  EXPECT_FALSE(cyc_settings_settle_within(60000, &why));
  EXPECT_NE(why, "");
  EXPECT_EQ(why.find("config.ini"), std::string::npos) << why;
  fs::remove(config);
  ASSERT_TRUE(cyc_settings_writer_hand(record_of(config, 40)));
  EXPECT_TRUE(cyc_settings_settle_within(60000, &why)) << why;
  EXPECT_NE(slurp(config).find("Volume = 40\n"), std::string::npos);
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
  auto held_end = std::async(std::launch::async, [&] { return cyc_settings_store_within(later, 60000, nullptr); });
  cyc_settings_store_stall_for_tests(false);
  slow.join();
  EXPECT_TRUE(held_end.get());
  EXPECT_NE(slurp(config).find("Volume = 20\n"), std::string::npos) << slurp(config);
}

}  // namespace
