// Controller-pak and memory-card slots, the blank card image and the password
// file, on a bare model with inspection doubles.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstring>
#include <string>

#include "../lmodel/lmodel_fixture.h"
#include "launcher/mods/card_service.h"
#include "launcher/mods/save_slots.h"

namespace {

int g_pak_calls = 0;
int pak_double(const char*, const char* save, LauncherPakInfo* out) {
  ++g_pak_calls;
  std::snprintf(out->title, sizeof out->title, "%s", save ? "WITH SAVE" : "NO SAVE");
  return 1;
}
int card_double(const char*, LauncherCardInfo* out) {
  out->status = 1;
  out->block_used[0] = out->block_used[14] = 1;
  return 1;
}

LauncherConsoleProfile g_psx = [] {
  LauncherConsoleProfile p{};
  p.id = "psx";
  return p;
}();

}  // namespace

using SaveSlots = ScratchDir;

TEST_F(SaveSlots, PakCount) {
  LauncherConsoleProfile lifts{};
  lifts.id = "n64";
  lifts.lifts_pak_cap = 1;
  struct Case {
    int players;
    const LauncherConsoleProfile* profile;
    bool multitap;
    int host_paks;
    int expect;
  } cases[] = {
      {4, &g_psx, false, 4, 2}, {4, &g_psx, true, 4, 4}, {0, &lifts, false, 0, 1},
      {8, nullptr, false, 3, 3}, {8, &lifts, false, 0, 4},
  };
  for (const Case& c : cases) {
    auto m = new_model();
    m->player_limit = c.players;
    m->profile = c.profile;
    m->settings.multitap_enabled = c.multitap;
    m->pak_count = c.host_paks;
    EXPECT_EQ(vog_pak_count(m.get()), c.expect) << c.players << " " << c.host_paks;
  }
}

TEST_F(SaveSlots, PakStatesPathsAndInspection) {
  auto m = new_model();
  m->player_limit = 4;
  m->pak_count = 2;
  m->host.pak_inspect = pak_double;
  g_pak_calls = 0;
  // Automatic with a cartridge: off, then on; automatic without one: on.
  std::strcpy(m->settings.pak_cart_path[0], "/c.gb");
  vog_pak_toggle(m.get(), 0);
  EXPECT_EQ(m->settings.pak_state[0], -1);
  vog_pak_toggle(m.get(), 0);
  EXPECT_EQ(m->settings.pak_state[0], 1);
  vog_pak_toggle(m.get(), 1);
  EXPECT_EQ(m->settings.pak_state[1], 1);
  // Beyond the count nothing happens.
  vog_pak_toggle(m.get(), 2);
  EXPECT_EQ(m->settings.pak_state[2], 0);

  m->settings.pak_state[1] = -1;
  vog_pak_set_cart(m.get(), 1, "");
  EXPECT_EQ(m->settings.pak_state[1], -1);
  EXPECT_EQ(g_pak_calls, 0) << "no cartridge, no inspection";
  std::string long_path(600, 'a');
  vog_pak_set_cart(m.get(), 1, long_path.c_str());
  EXPECT_EQ(m->settings.pak_state[1], 1);
  EXPECT_EQ(std::strlen(m->settings.pak_cart_path[1]), 511u);
  EXPECT_TRUE(m->pak_inspected[1]);
  EXPECT_STREQ(m->pak_info[1].title, "NO SAVE");
  vog_pak_set_save(m.get(), 1, "/s.sav");
  EXPECT_STREQ(m->pak_info[1].title, "WITH SAVE");
  EXPECT_TRUE(vog_pak_is_enabled(m.get(), 1));
  vog_pak_clear(m.get(), 1);
  EXPECT_FALSE(m->pak_inspected[1]);
  EXPECT_EQ(m->settings.pak_state[1], 0);
  EXPECT_FALSE(vog_pak_is_enabled(m.get(), 1));

  int before = g_pak_calls;
  m->settings.pak_cart_path[0][0] = 0;
  vog_pak_set_save(m.get(), 0, "/s.sav");
  EXPECT_EQ(g_pak_calls, before);
  EXPECT_FALSE(m->pak_inspected[0]);
}

TEST_F(SaveSlots, BlankCardImageFollowsTheRawLayout) {
  std::string p = path("card.mcd");
  ASSERT_EQ(format_memory_card(p.c_str()), 0);
  std::string img = read(p);
  ASSERT_EQ(img.size(), 131072u);
  auto byte = [&](int i) { return (uint8_t)img[(size_t)i]; };
  EXPECT_EQ(img.substr(0, 2), "MC");
  for (int i = 2; i < 127; ++i) ASSERT_EQ(byte(i), 0);
  EXPECT_EQ(byte(127), 0x0E);
  for (int f = 0; f < 64; ++f) {
    const int o = f * 128;
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= byte(o + i);
    if (f <= 35) {
      EXPECT_EQ(byte(o + 127), x) << "checksum of frame " << f;
    }
    if (f >= 1 && f <= 15) {
      EXPECT_EQ(byte(o), 0xA0);
      EXPECT_EQ(byte(o + 8), 0xFF);
      EXPECT_EQ(byte(o + 9), 0xFF);
      for (int i = 1; i < 8; ++i) EXPECT_EQ(byte(o + i), 0);
    }
    if (f >= 16 && f <= 35) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(byte(o + i), 0xFF);
      EXPECT_EQ(byte(o + 8), 0xFF);
      for (int i = 10; i < 127; ++i) ASSERT_EQ(byte(o + i), 0);
    }
    if (f >= 36 && f <= 62) {
      for (int i = 0; i < 128; ++i) ASSERT_EQ(byte(o + i), 0) << "frame " << f;
    }
  }
  EXPECT_EQ(img.substr(63 * 128, 128), img.substr(0, 128));
  for (size_t i = 8192; i < img.size(); ++i) ASSERT_EQ((uint8_t)img[i], 0xFF) << i;

  // Never over an existing file; an empty path touches nothing.
  write("taken.mcd", "keep");
  EXPECT_EQ(format_memory_card(path("taken.mcd").c_str()), -1);
  EXPECT_EQ(read(path("taken.mcd")), "keep");
  EXPECT_EQ(format_memory_card(p.c_str()), -1);
  EXPECT_EQ(format_memory_card(""), -1);
  EXPECT_EQ(format_memory_card(nullptr), -1);
}

TEST_F(SaveSlots, FailedCardWriteLeavesNoPartialFile) {
  // A file-size limit below the image makes the write fail part-way; the
  // truncated card must go, so the next try is not blocked by it.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string p = path("card.mcd");
  int r = format_memory_card(p.c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r, -1);
  EXPECT_NE(access(p.c_str(), F_OK), 0);
  EXPECT_EQ(format_memory_card(p.c_str()), 0);
}

TEST_F(SaveSlots, MemoryCardSlots) {
  auto m = new_model();
  // Without an inspector nothing is known of a card's blocks: a created card
  // and a browsed one both show none in use.
  std::string fresh = path("new.mcd");
  vog_memcard_create(m.get(), 0, fresh.c_str());
  EXPECT_STREQ(m->settings.memory_card_path[0], fresh.c_str());
  EXPECT_TRUE(m->card_fresh[0]);
  EXPECT_EQ(vog_memcard_used_blocks(m.get(), 0), 0);
  vog_memcard_set_path(m.get(), 0, "/else.mcd");
  EXPECT_FALSE(m->card_fresh[0]);
  EXPECT_EQ(vog_memcard_used_blocks(m.get(), 0), 0);
  vog_memcard_set_path(m.get(), 1, "/b.mcd");
  EXPECT_EQ(vog_memcard_used_blocks(m.get(), 1), 0);
  // Creating over an existing file fails and keeps the slot.
  vog_memcard_create(m.get(), 1, fresh.c_str());
  EXPECT_STREQ(m->settings.memory_card_path[1], "/b.mcd");
  // With an inspector its blocks are shown.
  m->host.card_inspect = card_double;
  vog_memcard_set_path(m.get(), 1, "/b.mcd");
  EXPECT_EQ(vog_memcard_used_blocks(m.get(), 1), 0x4001);
  EXPECT_TRUE(m->card_usable[1]);
  EXPECT_EQ(vog_memcard_used_blocks(m.get(), 2), 0);

  // A card the player took out stays out after the model starts again, while
  // the host only ever sees 0 or 1 (a host testing != 0 reads it as out).
  m->settings.memory_card_inserted[0] = 1;
  vog_memcard_toggle(m.get(), 0);
  EXPECT_FALSE(vog_memcard_is_enabled(m.get(), 0));
  LauncherSettings kept{};
  vog_model_finish(m.get(), &kept);
  EXPECT_EQ(kept.memory_card_inserted[0], 0);
  auto restarted = new_model();
  vog_model_init(restarted.get(), &kept, nullptr, nullptr);
  EXPECT_EQ(restarted->settings.memory_card_inserted[0], 0);
  EXPECT_FALSE(vog_memcard_is_enabled(restarted.get(), 0));
  vog_memcard_toggle(restarted.get(), 0);
  EXPECT_EQ(restarted->settings.memory_card_inserted[0], 1);
  EXPECT_TRUE(vog_memcard_is_enabled(restarted.get(), 0));
  // The host's own values: negative is out, zero or above is in.
  for (int host : {-1, 0, 7}) {
    kept.memory_card_inserted[1] = host;
    vog_model_init(restarted.get(), &kept, nullptr, nullptr);
    EXPECT_EQ(restarted->settings.memory_card_inserted[1], host < 0 ? 0 : 1) << host;
  }

  m->host.slot_cap = 1;
  EXPECT_EQ(vog_memcard_slot_limit(m.get(), 2), 1);
  m->host.slot_cap = -5;
  EXPECT_EQ(vog_memcard_slot_limit(m.get(), 2), 2);
}

TEST_F(SaveSlots, PasswordRecordFile) {
  auto m = new_model();
  std::string bin = path("save.bin");
  m->host.password_record_path = bin.c_str();
  m->host.password_record_offset = 100;
  write("save.bin", std::string(50, 'x'));
  vog_password_load(m.get());
  EXPECT_STREQ(m->password, "") << "file shorter than the record";
  vog_password_save(m.get(), " 1234 5678\r\n-8765\t");
  EXPECT_STREQ(m->password, "1234-5678-8765");
  std::string bytes = read(bin);
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes.substr(0, 50), std::string(50, 'x')) << "the rest of the file is kept";
  EXPECT_EQ(bytes.substr(100, 8), std::string("KTQPASS\0", 8));

  for (const char* bad : {"1234-5678-876", "1234-5678-87651", "1234-5608-8765", "1234.5678.8765",
                          "9234-5678-8765", ""}) {
    vog_password_save(m.get(), bad);
    EXPECT_EQ(read(bin), bytes) << bad;
    EXPECT_STREQ(m->password, "1234-5678-8765");
  }
  // A wrong version or check byte is refused.
  std::string v2 = bytes;
  v2[108] = 2;
  write("save.bin", v2);
  vog_password_load(m.get());
  EXPECT_STREQ(m->password, "");
  std::string off = bytes;
  off[121] = (char)(off[121] + 1);  // check byte at 100 + 21
  write("save.bin", off);
  vog_password_load(m.get());
  EXPECT_STREQ(m->password, "");
}

TEST_F(SaveSlots, PasswordTextFile) {
  auto m = new_model();
  std::string txt = path("pw.txt");
  m->host.password_text_path = txt.c_str();
  vog_password_save(m.get(), "hello 0");
  EXPECT_EQ(read(txt), "hello 0\n");
  EXPECT_STREQ(m->password, "hello 0");
  vog_password_save(m.get(), nullptr);
  EXPECT_EQ(read(txt), "\n");
  EXPECT_STREQ(m->password, "");
  write("pw.txt", std::string(200, 'p') + "\r\nsecond");
  vog_password_load(m.get());
  EXPECT_EQ(std::strlen(m->password), 127u);
  // With both paths only the binary file counts.
  std::string bin = path("b.bin");
  m->host.password_record_path = bin.c_str();
  vog_password_save(m.get(), "111122223333");
  EXPECT_STREQ(m->password, "1111-2222-3333");
  EXPECT_EQ(read(txt).substr(0, 3), "ppp");
  m->host.password_record_path = nullptr;
  // Multi-byte text at the 127-byte limit ends on a whole character, and the
  // next save writes that back.
  const std::string emoji = "\xF0\x9F\x94\x91", kanji = "\xE9\xBE\x8D";
  const struct {
    std::string text, kept;
  } cuts[] = {
      {emoji + emoji + std::string(120, 'k'), emoji + emoji + std::string(119, 'k')},
      {std::string(125, 'k') + emoji, std::string(125, 'k')},
      {std::string(124, 'k') + kanji, std::string(124, 'k') + kanji},
      {std::string(125, 'k') + kanji, std::string(125, 'k')},
  };
  for (const auto& c : cuts) {
    write("pw.txt", c.text + "\n");
    vog_password_load(m.get());
    EXPECT_EQ(std::string(m->password), c.kept);
    vog_password_save(m.get(), m->password);
    EXPECT_EQ(read(txt), c.kept + "\n");
  }
}
