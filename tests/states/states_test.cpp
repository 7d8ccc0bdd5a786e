// Save-state slots, thumbnails, rewind history, the snapshot store and the
// state panel's keys, over a fake host and over the real machine.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "core/machine.h"
#include "frontend/menu_host.h"
#include "frontend/rewind.h"
#include "frontend/state_panel.h"
#include "frontend/state_slots.h"
#include "core/exec.h"
#include "core/event_ring.h"
#include "runtime/state/state.h"
#include "state/state_fixture.h"
#include "support/process_state_guard.h"

namespace fs = std::filesystem;

namespace {

std::string hex(const uint8_t* d, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

std::vector<uint8_t> slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& p) {
  const std::vector<uint8_t> bytes = slurp(p);
  return std::string(bytes.begin(), bytes.end());
}

// A fake machine: state_write hands out a blob naming the "frame", state_read
// takes it back or refuses blobs that do not start with "ST".
struct Fake {
  static inline int64_t frame = 0;
  static inline uint64_t size = 64;
  static inline bool allowed = true;
  static inline std::vector<std::string> loaded;
  static inline std::vector<std::string> shown;  // on-screen words, "TITLE|TEXT"
  static bool write(void** data, uint64_t* out, char* message, uint64_t capacity) {
    if (size == 0xFFFFFFFFFFull) {
      std::snprintf(message, capacity, "cannot write");
      return false;
    }
    *data = std::malloc(size ? size : 1);
    std::memset(*data, 'x', size);
    std::snprintf(static_cast<char*>(*data), size, "ST%lld", static_cast<long long>(frame));
    *out = size;
    return true;
  }
  static bool read(const void* data, uint64_t n, char* message, uint64_t capacity) {
    if (n < 2 || std::memcmp(data, "ST", 2) != 0) {
      std::snprintf(message, capacity, "not a save state");
      return false;
    }
    // The bytes of the file as read, which need not end in a NUL.
    const char* text = static_cast<const char*>(data);
    loaded.emplace_back(text, strnlen(text, static_cast<size_t>(n)));
    return true;
  }
  static void show(const char* title, const char* text) { shown.push_back(std::string(title) + "|" + text); }
  static int64_t get_frame() { return frame; }
  static bool get_allowed() { return allowed; }
};

class States : public ::testing::Test {
 protected:
  fs::path dir;
  std::string main_state;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("cyc-states-" + std::to_string(getpid()) + "-" +
                                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    main_state = (dir / "saves" / "game.cycstate").string();
    Fake::frame = 0;
    Fake::size = 64;
    Fake::allowed = true;
    Fake::loaded.clear();
    Fake::shown.clear();
    CycMenuHost host{};
    host.frame = Fake::get_frame;
    host.state_path = main_state.c_str();
    host.state_write = Fake::write;
    host.state_read = Fake::read;
    host.states_allowed = Fake::get_allowed;
    host.show_message = Fake::show;
    host.frame_period = 1.0 / 60;
    state_panel_init(nullptr, &host);
    configure_rewind(1, 100, 4);
    cyc_states_select_slot(0);
    cyc_current_thumbnail.valid = 0;
  }
  void TearDown() override {
    state_panel_shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

TEST(Sha1, KnownAnswers) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
  };
  for (const Case& c : cases) {
    uint8_t out[20];
    sha1(c.input.data(), c.input.size(), out);
    EXPECT_EQ(hex(out, 20), c.digest) << c.input.size() << " bytes";
  }
}

// The thumbnail must stay legible: a 256 x 240 picture shrinks to 115 x 108,
// and dropping rows and columns would lose thin lines and break up text.
TEST(Thumbnail, EveryThinLineLeavesATraceAndStripesTurnGrey) {
  const int32_t w = 256, h = 240, x0 = 38;
  auto brightest = [&](const std::vector<uint32_t>& picture) {
    make_thumbnail(picture.data(), w, h);
    uint32_t most = 0;
    for (int32_t y = 0; y < 108; ++y)
      for (int32_t x = x0; x < x0 + 115; ++x) most = std::max(most, cyc_current_thumbnail.pixels[y * CYC_THUMB_W + x] & 0xFF);
    return most;
  };
  for (int32_t row = 0; row < h; ++row) {
    std::vector<uint32_t> picture(w * h, 0);
    for (int32_t x = 0; x < w; ++x) picture[row * w + x] = 0xFFFFFF;
    ASSERT_GE(brightest(picture), 0x30u) << "a one-pixel line at row " << row;
  }
  for (int32_t col = 0; col < w; ++col) {
    std::vector<uint32_t> picture(w * h, 0);
    for (int32_t y = 0; y < h; ++y) picture[y * w + col] = 0xFFFFFF;
    ASSERT_GE(brightest(picture), 0x30u) << "a one-pixel line at column " << col;
  }
  // One-pixel stripes become an even grey, not wider black and white bands.
  std::vector<uint32_t> stripes(w * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 1; x < w; x += 2) stripes[y * w + x] = 0xFFFFFF;
  make_thumbnail(stripes.data(), w, h);
  for (int32_t y = 0; y < 108; ++y)
    for (int32_t x = x0; x < x0 + 115; ++x) {
      const uint32_t v = cyc_current_thumbnail.pixels[y * CYC_THUMB_W + x] & 0xFF;
      ASSERT_TRUE(v >= 0x40 && v <= 0xC0) << x << "," << y << ": " << v;
    }
  cyc_current_thumbnail.valid = 0;
}

TEST(Thumbnail, ScalesIntoTheFrameCentred) {
  struct Case {
    int32_t w, h, x0, y0, out_w, out_h;
  };
  for (const Case& c : {Case{256, 240, 38, 0, 115, 108}, Case{426, 240, 0, 0, 191, 108}, Case{192, 54, 0, 27, 192, 54}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<uint32_t> picture(static_cast<size_t>(c.w) * c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) picture[y * c.w + x] = static_cast<uint32_t>((x & 0xFF) << 8 | (y & 0xFF));
    make_thumbnail(picture.data(), c.w, c.h);
    ASSERT_TRUE(cyc_current_thumbnail.valid);
    const uint32_t* t = cyc_current_thumbnail.pixels;
    if (c.x0 > 0) { EXPECT_EQ(t[c.y0 * CYC_THUMB_W + c.x0 - 1], 0xFF111722u); }
    if (c.x0 + c.out_w < CYC_THUMB_W) { EXPECT_EQ(t[c.y0 * CYC_THUMB_W + c.x0 + c.out_w], 0xFF111722u); }
    if (c.y0 > 0) { EXPECT_EQ(t[(c.y0 - 1) * CYC_THUMB_W + c.x0], 0xFF111722u); }
    EXPECT_EQ(t[c.y0 * CYC_THUMB_W + c.x0] & 0xFFFF0000u, 0xFF000000u) << "the top-left corner, alpha forced";
    // The last output pixel comes from the source's bottom-right block.
    const uint32_t last = t[(c.y0 + c.out_h - 1) * CYC_THUMB_W + c.x0 + c.out_w - 1];
    const uint32_t green = (last >> 8) & 0xFF, blue = last & 0xFF;
    EXPECT_GE(green, uint32_t((c.out_w - 1) * c.w / c.out_w & 0xFF));
    EXPECT_LE(green, uint32_t((c.w - 1) & 0xFF));
    EXPECT_GE(blue, uint32_t((c.out_h - 1) * c.h / c.out_h));
    EXPECT_LE(blue, uint32_t(c.h - 1));
  }
  cyc_current_thumbnail.valid = 0;
  make_thumbnail(nullptr, 10, 10);
  make_thumbnail(std::vector<uint32_t>(4).data(), 0, 4);
  EXPECT_FALSE(cyc_current_thumbnail.valid);
}

TEST_F(States, SlotPathsSaveLoadAndThumbnails) {
  EXPECT_EQ(slot_state_path(0), (dir / "saves" / "game.slot01.cycstate").string());
  EXPECT_EQ(slot_state_path(11), (dir / "saves" / "game.slot12.cycstate").string());
  for (int i = 0; i < CYC_SLOT_COUNT; ++i) {
    refresh_save_slot(i);
    EXPECT_FALSE(cyc_save_slots[i].exists);
  }
  // Saving before anything was presented: a state file and no thumbnail.
  cyc_states_select_slot(2);
  Fake::frame = 10;
  save_to_slot();
  EXPECT_STREQ(cyc_states_status(), "State saved");
  EXPECT_TRUE(fs::exists(slot_state_path(2)));
  EXPECT_FALSE(fs::exists(slot_state_path(2) + ".thumb"));

  std::vector<uint32_t> picture(256 * 240, 0x123456);
  make_thumbnail(picture.data(), 256, 240);
  Fake::frame = 20;
  save_to_slot();
  const std::vector<uint8_t> state = slurp(slot_state_path(2));
  const std::vector<uint8_t> thumb = slurp(slot_state_path(2) + ".thumb");
  ASSERT_EQ(thumb.size(), 82964u);
  uint8_t digest[20];
  sha1(state.data(), state.size(), digest);
  EXPECT_EQ(0, std::memcmp(digest, thumb.data(), 20)) << "the thumbnail starts with the SHA-1 of its state file";
  EXPECT_EQ(thumb[20 + 4 * (40 + 10 * 192)], 0x56) << "pixels little-endian B, G, R, A";
  EXPECT_TRUE(cyc_save_slots[2].thumbnail.valid);
  EXPECT_FALSE(cyc_save_slots[2].modified.empty());

  Fake::frame = 99;
  load_from_slot();
  EXPECT_STREQ(cyc_states_status(), "State loaded");
  ASSERT_EQ(Fake::loaded.size(), 1u);
  EXPECT_EQ(Fake::loaded[0].substr(0, 4), "ST20");
  // The panel closes with the load; the word stays over the game.
  EXPECT_EQ(Fake::shown, std::vector<std::string>{"STATE LOADED|SLOT 03"});
  // A disk program's state carries the disk: its load says so, where the player loads it.
  const uint32_t board = cyc_cart.board;
  cyc_cart.board = CYC_BOARD_DISK;
  Fake::shown.clear();
  load_from_slot();
  cyc_cart.board = board;
  EXPECT_STREQ(cyc_states_status(),
               "State loaded; the disk is as it was in this state, and the next disk save keeps it");
  EXPECT_EQ(Fake::shown, std::vector<std::string>{"STATE LOADED|SLOT 03: the disk is as it was in this state, and "
                                                  "the next disk save keeps it"});

  // Another state under the same thumbnail: the digest no longer matches.
  {
    std::ofstream(slot_state_path(2), std::ios::binary) << "ST77 other state";
  }
  refresh_save_slot(2);
  EXPECT_TRUE(cyc_save_slots[2].exists);
  EXPECT_FALSE(cyc_save_slots[2].thumbnail.valid);
  // Thumbnail files one byte short or long are ignored, even with a good digest.
  const std::vector<uint8_t> other = slurp(slot_state_path(2));
  for (int delta : {-1, 1}) {
    std::vector<uint8_t> t(82964 + delta, 0);
    sha1(other.data(), other.size(), t.data());
    std::ofstream(slot_state_path(2) + ".thumb", std::ios::binary).write(reinterpret_cast<char*>(t.data()), t.size());
    refresh_save_slot(2);
    EXPECT_FALSE(cyc_save_slots[2].thumbnail.valid) << delta;
  }
}

// Another window of the game writes the slots as well: opening the panel
// lists what is in the files now, the other's pictures included, never what
// this window saved last.
TEST_F(States, OpeningThePanelListsTheSlotsAsTheyAreNow) {
  const int centre = CYC_THUMB_H / 2 * CYC_THUMB_W + CYC_THUMB_W / 2;
  std::vector<uint32_t> mine(256 * 240, 0xFF0000FFu);
  make_thumbnail(mine.data(), 256, 240);
  cyc_states_select_slot(0);
  save_to_slot();
  ASSERT_STREQ(cyc_states_status(), "State saved");
  ASSERT_EQ(cyc_save_slots[0].thumbnail.pixels[centre], 0xFF0000FFu);
  // The other window's slot 01 and 02, written as this one writes them.
  for (int slot : {0, 1}) {
    const std::string state = "ST" + std::to_string(500 + slot) + " the other window's";
    std::vector<uint8_t> thumb(CYC_THUMB_FILE_SIZE, 0);
    sha1(state.data(), state.size(), thumb.data());
    for (int i = 0; i < CYC_THUMB_PIXELS; ++i) {
      thumb[20 + 4 * i + 2] = 0xFF;  // red, opaque
      thumb[20 + 4 * i + 3] = 0xFF;
    }
    std::ofstream(slot_state_path(slot), std::ios::binary) << state;
    std::ofstream(slot_state_path(slot) + ".thumb", std::ios::binary)
        .write(reinterpret_cast<const char*>(thumb.data()), static_cast<std::streamsize>(thumb.size()));
  }
  ASSERT_TRUE(state_panel_open(0));
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    EXPECT_TRUE(cyc_save_slots[slot].exists);
    EXPECT_TRUE(cyc_save_slots[slot].thumbnail.valid);
    EXPECT_EQ(cyc_save_slots[slot].thumbnail.pixels[centre], 0xFFFF0000u);
  }
  load_from_slot();
  ASSERT_EQ(Fake::loaded.size(), 1u);
  EXPECT_EQ(Fake::loaded[0].substr(0, 5), "ST500");
}

// The quick save and the slots of two cartridges with one file name: each
// is found by its owner record, whatever the order of names, and a name
// whose record cannot be read, or both names held by the other, are never
// this cartridge's.
TEST(StateFamily, EachCartridgeFindsItsOwnStateFilesByTheirRecords) {
  const fs::path dir = fs::temp_directory_path() / ("cyc-family-" + std::to_string(getpid()));
  const std::string main_state = (dir / "saves" / "game.cycstate").string();
  const std::string a(64, 'a'), b(64, 'b');
  auto put = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  const struct {
    int32_t slot;
    const char *usual, *own_a, *own_b;
  } cases[] = {
      {-1, "game.cycstate", "game-aaaaaaaa.cycstate", "game-bbbbbbbb.cycstate"},
      {0, "game.slot01.cycstate", "game-aaaaaaaa.slot01.cycstate", "game-bbbbbbbb.slot01.cycstate"},
      {11, "game.slot12.cycstate", "game-aaaaaaaa.slot12.cycstate", "game-bbbbbbbb.slot12.cycstate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usual);
    std::error_code ec;
    fs::remove_all(dir, ec);
    const std::string usual = (dir / "saves" / c.usual).string(), own_a = (dir / "saves" / c.own_a).string(),
                      own_b = (dir / "saves" / c.own_b).string();
    EXPECT_EQ(cyc_state_family_path(main_state.c_str(), nullptr, c.slot), usual) << "no cartridge: the usual name";
    // A first: the usual name, recorded before its state (the folder made too).
    ASSERT_EQ(cyc_state_family_path(main_state.c_str(), a.c_str(), c.slot), usual);
    ASSERT_TRUE(cyc_state_family_claim(usual, a.c_str()));
    put(usual, "A");
    EXPECT_NE(read_text(usual + ".owner").find("cartridge-sha256 = " + a), std::string::npos);
    // B takes its own name and keeps it once A's file is gone.
    ASSERT_EQ(cyc_state_family_path(main_state.c_str(), b.c_str(), c.slot), own_b);
    ASSERT_TRUE(cyc_state_family_claim(own_b, b.c_str()));
    put(own_b, "B");
    EXPECT_EQ(cyc_state_family_path(main_state.c_str(), a.c_str(), c.slot), usual);
    fs::remove(usual);
    EXPECT_EQ(cyc_state_family_path(main_state.c_str(), b.c_str(), c.slot), own_b);
    EXPECT_EQ(cyc_state_family_path(main_state.c_str(), a.c_str(), c.slot), usual) << "a record without its file";
    // A record that names nobody: its file is left alone.
    put(usual, "A");
    put(usual + ".owner", "cartridge-sha256 = short\n");
    EXPECT_EQ(cyc_state_family_path(main_state.c_str(), a.c_str(), c.slot), own_a);
    // Both names another's: none.
    put(usual + ".owner", "cartridge-sha256 = " + b + "\n");
    put(own_a, "B");
    put(own_a + ".owner", "cartridge-sha256 = " + b + "\n");
    EXPECT_EQ(cyc_state_family_path(main_state.c_str(), a.c_str(), c.slot), "");
    EXPECT_FALSE(cyc_state_family_claim("", a.c_str()));
    EXPECT_EQ(read_text(usual), "A");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A game name that leaves its state room for ".owner" but not for a slot's
// mark: the slot names are cut short as a save's name is (between
// characters), so each slot, its record and its picture are written; its
// own name keeps the digest. With both names another's, the refusal names
// both; a record that cannot be read is said as such.
TEST(StateFamily, ALongGameNameHasItsSlotNamesCutAsASavesIs) {
  const fs::path dir = fs::temp_directory_path() / ("cyc-long-" + std::to_string(getpid()));
  const std::string a(64, 'a'), b(64, 'b');
  std::string two_byte;
  for (int i = 0; i < 118; ++i) two_byte += "\xC3\xA9";
  for (const std::string& stem : {std::string(236, 'g'), two_byte}) {
    SCOPED_TRACE(stem.size());
    std::error_code ec;
    fs::remove_all(dir, ec);
    const std::string main_state = (dir / "saves" / (stem + ".cycstate")).string();
    for (const int32_t slot : {0, 11}) {
      const std::string path = cyc_state_family_path(main_state.c_str(), a.c_str(), slot);
      const std::string name = fs::path(path).filename().string();
      const std::string mark = slot == 0 ? ".slot01.cycstate" : ".slot12.cycstate";
      // As long as fits, cut between characters.
      EXPECT_LE(name.size() + std::strlen(".thumb"), 255u) << name;
      EXPECT_GE(name.size() + std::strlen(".thumb"), 254u) << name;
      EXPECT_EQ((name.size() - mark.size()) % (stem[0] == 'g' ? 1 : 2), 0u) << name;
      EXPECT_EQ(name.substr(name.size() - mark.size()), mark);
      EXPECT_EQ(stem.compare(0, name.size() - mark.size(), name, 0, name.size() - mark.size()), 0);
      std::string why;
      ASSERT_TRUE(cyc_state_family_write(path, a.c_str(), "A", 1, &why)) << why;
      EXPECT_TRUE(fs::exists(path + ".owner"));
      std::ofstream(path + ".thumb") << "t";
      EXPECT_TRUE(fs::exists(path + ".thumb"));
      // Another cartridge of the same name: its own name, digest kept.
      const std::string own = cyc_state_family_path(main_state.c_str(), b.c_str(), slot);
      const std::string own_name = fs::path(own).filename().string();
      EXPECT_LE(own_name.size() + std::strlen(".owner"), 255u);
      EXPECT_EQ(own_name.substr(own_name.size() - mark.size() - 9), "-bbbbbbbb" + mark);
      // Both names held by the first: the other is refused, both named.
      ASSERT_TRUE(cyc_state_family_write(own, a.c_str(), "A", 1, &why)) << why;
      EXPECT_EQ(cyc_state_family_path(main_state.c_str(), b.c_str(), slot), "");
      EXPECT_EQ(cyc_state_family_refusal(main_state.c_str(), b.c_str(), slot),
                "both " + name + " and " + own_name + " hold another game's state");
    }
  }
  // A record that cannot be read is said as such, not as another game's.
  fs::remove_all(dir);
  const std::string main_state = (dir / "saves" / "game.cycstate").string();
  fs::create_directories(dir / "saves");
  std::ofstream(dir / "saves" / "game.slot01.cycstate") << "A";
  std::ofstream(dir / "saves" / "game.slot01.cycstate.owner") << "";
  std::ofstream(dir / "saves" / "game-aaaaaaaa.slot01.cycstate") << "B";
  std::ofstream(dir / "saves" / "game-aaaaaaaa.slot01.cycstate.owner") << "cartridge-sha256 = " << b << "\n";
  EXPECT_EQ(cyc_state_family_path(main_state.c_str(), a.c_str(), 0), "");
  EXPECT_EQ(cyc_state_family_refusal(main_state.c_str(), a.c_str(), 0),
            "game.slot01.cycstate.owner cannot be read as an owner record (is empty); "
            "game-aaaaaaaa.slot01.cycstate holds another game's state");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The saves folder, once the slots use it, is kept: deleted during the
// session it is made again for the next save; moved (with the program's
// folder) the slots are saved and listed where it is now.
TEST_F(States, SlotsReachTheirFolderDeletedOrMovedDuringTheSession) {
  cyc_states_select_slot(0);
  save_to_slot();
  ASSERT_STREQ(cyc_states_status(), "State saved");
  fs::remove_all(dir / "saves");
  testing::internal::CaptureStderr();
  cyc_states_select_slot(1);
  save_to_slot();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(cyc_states_status(), "State saved");
  EXPECT_TRUE(fs::exists(slot_state_path(1)));
  EXPECT_NE(err.find("was deleted during the session and was made again"), std::string::npos) << err;

  fs::rename(dir / "saves", dir / "moved");
  cyc_states_select_slot(2);
  save_to_slot();
  EXPECT_STREQ(cyc_states_status(), "State saved");
  const fs::path moved = dir / "moved" / fs::path(slot_state_path(2)).filename();
  EXPECT_TRUE(fs::exists(moved));
  EXPECT_FALSE(fs::exists(slot_state_path(2)));
  refresh_save_slot(1);
  EXPECT_TRUE(cyc_save_slots[1].exists) << "listed where the folder is now";
  Fake::frame = 0;
  load_from_slot();
  EXPECT_STREQ(cyc_states_status(), "State loaded");
}

TEST_F(States, SlotFailuresOnlySetTheStatus) {
  cyc_states_select_slot(0);
  fs::create_directories(dir / "saves");
  { std::ofstream(slot_state_path(0)); }
  load_from_slot();
  EXPECT_STREQ(cyc_states_status(), "Could not load this save slot: the save state file is empty")
      << "a 0-byte slot file";
  { std::ofstream(slot_state_path(0)) << "garbage"; }
  load_from_slot();
  EXPECT_STREQ(cyc_states_status(), "Could not load this save slot: not a save state")
      << "a foreign file is refused by the state reader";
  // A slot listed as saved that will not load says why in its own note,
  // whole, where a small panel's status line has no room for it.
  cyc_save_slots[0].exists = 1;
  cyc_save_slots[0].problem.clear();
  load_from_slot();
  EXPECT_EQ(cyc_save_slots[0].problem, "not a save state");
  EXPECT_TRUE(Fake::loaded.empty());
  EXPECT_TRUE(Fake::shown.empty()) << "a failed load says so in the panel, which stays open";

  // A write that fails (here: a file-size limit, which holds even for root)
  // keeps the previous slot file.
  Fake::frame = 5;
  save_to_slot();
  ASSERT_STREQ(cyc_states_status(), "State saved");
  const std::vector<uint8_t> before = slurp(slot_state_path(0));
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  const auto old_xfsz = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Fake::frame = 6;
  save_to_slot();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_xfsz);
  EXPECT_EQ(std::string(cyc_states_status()),
            "Could not write this save slot: cannot write game.slot01.cycstate (File too large) in " +
                (dir / "saves").string())
      << "the file, why and where, as a screenshot's failure says";
  EXPECT_EQ(slurp(slot_state_path(0)), before);

  Fake::allowed = false;
  save_to_slot();
  EXPECT_STREQ(cyc_states_status(), "Save states are unavailable during online play");
  EXPECT_FALSE(state_panel_open(0));
  EXPECT_STREQ(cyc_states_status(), "Save states and rewind are unavailable during online play");
}

// Whichever file of a slot cannot be written (the state, or its owner record
// first) is named with why and the folder it is in now, in the panel and on
// stderr, and nothing of the slot is left half written.
TEST_F(States, SlotWriteFailuresNameTheFileWhyAndWhere) {
  const std::string cartridge(64, 'c');
  const struct {
    const char* name;
    const char* cartridge;
    bool size_limit;         // a file-size limit (holds even for root); else a folder in the state's place
    const char* file;        // the one named
    const char* reason;
  } cases[] = {
      {"a folder in the slot's place", nullptr, false, "game.slot01.cycstate", "is a directory"},
      {"the owner record, written first", cartridge.c_str(), true, "game.slot01.cycstate.owner", "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycMenuHost host = cyc_states_host();
    host.cartridge = c.cartridge;
    cyc_states_set_host(&host);
    // The saves folder in use (another slot saved), then moved during the
    // session: told where it is now.
    cyc_states_select_slot(1);
    save_to_slot();
    ASSERT_STREQ(cyc_states_status(), "State saved");
    if (!c.size_limit) fs::create_directories(dir / "saves" / c.file);
    fs::rename(dir / "saves", dir / "moved");
    cyc_states_select_slot(0);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    const auto old_xfsz = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 16;
    if (!c.size_limit) testing::internal::CaptureStderr();  // a capture under the limit would be cut short
    else ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save_to_slot();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_xfsz);
    const std::string told = std::string("Could not write this save slot: cannot write ") + c.file + " (" + c.reason +
                             ") in " + (dir / "moved").string();
    EXPECT_EQ(cyc_states_status(), told);
    if (!c.size_limit) {
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(told + "\n"), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(dir / "moved" / "game.slot01.cycstate.thumb"));
    fs::remove_all(dir / "moved");
  }
}

// A slot save of a cartridge writes three files (the owner record, the state,
// its picture). Whichever of them cannot be written, for a game file or a
// disk (NAME.slot01.state): a save that fails leaves every file of the
// saves folder as it was, and one that succeeds (under the cartridge's own
// name when a folder holds the record's place) changes only the files of
// the state it wrote, which loads back.
TEST_F(States, ASaveThatFailsLeavesEveryFileAsItWas) {
  const std::string cartridge(64, 'c'), other(64, 'd');
  enum Before { kNothing, kOthersRecordAlone, kOwnEarlierSave };
  enum Fault { kFolderAtState, kFolderAtRecord, kFolderAtPicture, kSizeLimit };
  const struct {
    const char* name;
    Before before;
    Fault fault;
    bool saved;
  } cases[] = {
      {"a folder in the state's place", kNothing, kFolderAtState, false},
      {"a folder in the record's place", kNothing, kFolderAtRecord, true},
      {"a folder in the picture's place", kNothing, kFolderAtPicture, true},
      {"a state too large to write", kNothing, kSizeLimit, false},
      {"another's record left alone, state too large", kOthersRecordAlone, kSizeLimit, false},
      {"another's record left alone, a folder in the state's place", kOthersRecordAlone, kFolderAtState, true},
      {"an earlier save of this cartridge, state too large", kOwnEarlierSave, kSizeLimit, false},
  };
  // Every entry of the saves folder: its kind and bytes.
  auto listing = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir / "saves"))
      files[e.path().filename().string()] = e.is_directory() ? "folder" : read_text(e.path().string());
    return files;
  };
  std::vector<uint32_t> picture(256 * 240, 0x336699);
  for (const char* main_name : {"game.cycstate", "game.state"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(main_name) + ": " + c.name);
      std::error_code ec;
      fs::remove_all(dir, ec);
      main_state = (dir / "saves" / main_name).string();
      CycMenuHost host = cyc_states_host();
      host.state_path = main_state.c_str();
      host.cartridge = cartridge.c_str();
      cyc_states_set_host(&host);
      cyc_states_select_slot(0);
      make_thumbnail(picture.data(), 256, 240);
      Fake::size = 64;
      Fake::frame = 1;
      const std::string usual = slot_state_path(0);
      fs::create_directories(dir / "saves");
      if (c.before == kOthersRecordAlone) {
        std::ofstream(usual + ".owner") << "cartridge-sha256 = " << other << "\n";
      } else if (c.before == kOwnEarlierSave) {
        save_to_slot();
        ASSERT_STREQ(cyc_states_status(), "State saved");
      }
      const char* taken = c.fault == kFolderAtState    ? ""
                          : c.fault == kFolderAtRecord  ? ".owner"
                          : c.fault == kFolderAtPicture ? ".thumb"
                                                        : nullptr;
      if (taken) fs::create_directories(usual + taken + "/inside");
      const std::map<std::string, std::string> before = listing();
      // The records fit under the limit, the state does not.
      Fake::size = 4096;
      Fake::frame = 2;
      struct rlimit old_limit;
      getrlimit(RLIMIT_FSIZE, &old_limit);
      const auto old_xfsz = signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = old_limit;
      small.rlim_cur = 1024;
      if (c.fault == kSizeLimit) { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0); }
      save_to_slot();
      setrlimit(RLIMIT_FSIZE, &old_limit);
      signal(SIGXFSZ, old_xfsz);
      const std::map<std::string, std::string> after = listing();
      if (!c.saved) {
        EXPECT_EQ(std::string(cyc_states_status()).rfind("Could not write this save slot: ", 0), 0u)
            << cyc_states_status();
        EXPECT_EQ(after, before);
        continue;
      }
      ASSERT_STREQ(cyc_states_status(), "State saved");
      const std::string written = fs::path(slot_state_path(0)).filename().string();
      EXPECT_EQ(written == fs::path(usual).filename().string(), c.fault != kFolderAtRecord && c.before == kNothing)
          << written;
      for (const auto& [name, bytes] : before) {
        if (name == written || name == written + ".owner" || name == written + ".thumb") continue;
        EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " changed";
      }
      EXPECT_NE(after.at(written + ".owner").find("cartridge-sha256 = " + cartridge), std::string::npos);
      EXPECT_EQ(after.count(written + ".thumb") && after.at(written + ".thumb") != "folder", c.fault != kFolderAtPicture);
      for (const auto& [name, bytes] : after) {
        EXPECT_TRUE(before.count(name) || name.rfind(written, 0) == 0) << name << " is new";
      }
      load_from_slot();
      EXPECT_STREQ(cyc_states_status(), "State loaded");
      ASSERT_FALSE(Fake::loaded.empty());
      EXPECT_EQ(Fake::loaded.back(), "ST2");
    }
  }
}

TEST(SnapshotStore, EvictionReplaceAndQueries) {
  CycSnapshotStore* s = snapshot_store_create(2);
  ASSERT_NE(s, nullptr);
  auto blob = [](char c) {
    char* p = static_cast<char*>(std::malloc(4));
    std::memset(p, c, 4);
    return p;
  };
  EXPECT_TRUE(snapshot_store_put(s, 5, blob('a'), 4));
  EXPECT_TRUE(snapshot_store_put(s, 9, blob('b'), 4));
  EXPECT_TRUE(snapshot_store_put(s, 7, blob('c'), 4));
  EXPECT_FALSE(snapshot_store_contains(s, 5)) << "the smallest key is evicted";
  EXPECT_TRUE(snapshot_store_contains(s, 9));
  EXPECT_TRUE(snapshot_store_contains(s, 7));
  EXPECT_TRUE(snapshot_store_put(s, 9, blob('d'), 4));
  uint64_t size = 0;
  EXPECT_EQ(*static_cast<const char*>(snapshot_store_get(s, 9, &size)), 'd');
  EXPECT_TRUE(snapshot_store_contains(s, 7)) << "replacing a key evicts nothing";
  EXPECT_EQ(snapshot_store_used(s), 2u);
  EXPECT_EQ(snapshot_store_oldest_key(s), 7);
  EXPECT_EQ(snapshot_store_newest_key(s), 9);
  EXPECT_EQ(snapshot_store_drop_newer(s, 7), 1u);
  EXPECT_FALSE(snapshot_store_remove(s, 9));
  EXPECT_TRUE(snapshot_store_remove(s, 7));
  EXPECT_EQ(snapshot_store_used(s), 0u);
  EXPECT_EQ(snapshot_store_newest_key(s), 0);
  EXPECT_FALSE(snapshot_store_put(s, 1, nullptr, 4));
  EXPECT_FALSE(snapshot_store_put(nullptr, 1, nullptr, 4));
  snapshot_store_destroy(s);
  CycSnapshotStore* fallback = snapshot_store_create(0);
  EXPECT_EQ(snapshot_store_capacity(fallback), 40u);
  snapshot_store_destroy(fallback);
  CycSnapshotStore* big = snapshot_store_create(9999);
  EXPECT_EQ(snapshot_store_capacity(big), 512u);
  snapshot_store_destroy(big);
}

TEST_F(States, RewindSettingsAreClampedAndAChangeClearsTheHistory) {
  struct Case {
    int32_t enabled, depth, interval;
    CycRewindSettings want;
  };
  for (const Case& c : {Case{1, 2, 0, {true, 4, 1}}, Case{5, 999, 90, {true, 240, 60}}, Case{0, 100, 4, {false, 100, 4}},
                        Case{1, 100, -3, {true, 100, 1}}}) {
    configure_rewind(c.enabled, c.depth, c.interval);
    const CycRewindSettings s = cyc_rewind_settings();
    EXPECT_EQ(s.enabled, c.want.enabled);
    EXPECT_EQ(s.depth, c.want.depth);
    EXPECT_EQ(s.interval, c.want.interval);
  }
  configure_rewind(1, 100, 4);
  for (int64_t f = 1; f <= 9; ++f) capture_rewind_snapshot(f);
  EXPECT_EQ(cyc_rewind_history().size(), 3u) << "frames 1, 5 and 9";
  configure_rewind(1, 100, 4);
  EXPECT_EQ(cyc_rewind_history().size(), 3u) << "the same settings keep the history";
  configure_rewind(1, 100, 5);
  EXPECT_TRUE(cyc_rewind_history().empty());
}

TEST_F(States, RewindCaptureEvictionAndResume) {
  configure_rewind(1, 4, 4);
  std::vector<int64_t> frames;
  for (int64_t f = 10; f <= 30; ++f) {
    Fake::frame = f;
    capture_rewind_snapshot(f);
  }
  for (const auto& e : cyc_rewind_history()) frames.push_back(e.frame);
  EXPECT_EQ(frames, (std::vector<int64_t>{18, 22, 26, 30})) << "depth 4 evicts the oldest first";
  EXPECT_EQ(snapshot_store_used(cyc_rewind_store()), 4u);

  // A state loaded at an earlier frame: the next capture starts over.
  Fake::frame = 12;
  capture_rewind_snapshot(12);
  ASSERT_EQ(cyc_rewind_history().size(), 1u);
  EXPECT_EQ(cyc_rewind_history()[0].frame, 12);

  for (int64_t f = 13; f <= 24; ++f) {  // 16, 20, 24
    Fake::frame = f;
    capture_rewind_snapshot(f);
  }
  ASSERT_TRUE(state_panel_open(1));
  EXPECT_EQ(cyc_rewind_cursor(), 3);
  resume_from_rewind();  // the newest: nothing is dropped
  EXPECT_EQ(cyc_rewind_history().size(), 4u);
  EXPECT_EQ(Fake::loaded.back().substr(0, 4), "ST24");
  EXPECT_FALSE(state_panel_is_open());
  EXPECT_STREQ(cyc_states_status(), "Resumed from rewind");
  cyc_rewind_set_cursor(0);
  resume_from_rewind();  // the oldest: every later entry and its store slot goes
  EXPECT_EQ(cyc_rewind_history().size(), 1u);
  EXPECT_EQ(snapshot_store_used(cyc_rewind_store()), 1u);
  EXPECT_EQ(cyc_rewind_last_capture(), 12);

  // An oversized snapshot keeps what is there.
  Fake::size = (64ull << 20) + 1;
  capture_rewind_snapshot(40);
  EXPECT_STREQ(cyc_states_status(), "Rewind snapshot exceeds the memory limit");
  EXPECT_EQ(cyc_rewind_history().size(), 1u);
  // While the panel is open nothing is captured.
  Fake::size = 64;
  ASSERT_TRUE(state_panel_open(0));
  EXPECT_FALSE(rewind_capture_due(80));
  state_panel_close();
  EXPECT_TRUE(rewind_capture_due(80));
}

TEST_F(States, PanelKeysAndStatus) {
  char status[256];
  state_panel_status(status, sizeof status);
  EXPECT_STREQ(status,
               "\"state_panel\":\"closed\",\"state_slot\":1,\"rewind_count\":0,\"rewind_frame\":-1,\"rewind_enabled\":true");
  EXPECT_EQ(state_panel_columns_for(940), 4);
  EXPECT_EQ(state_panel_columns_for(400), 1);
  EXPECT_EQ(state_panel_columns_for(10000), 4);

  ASSERT_TRUE(state_panel_open(0));
  EXPECT_STREQ(cyc_states_status(), "Save-state browser opened");
  auto key = [](SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return state_panel_event(e);
  };
  cyc_states_select_slot(9);
  key(SDL_SCANCODE_DOWN);
  EXPECT_EQ(cyc_states_selected_slot(), 11) << "down from slot 10 in four columns clamps to slot 12";
  key(SDL_SCANCODE_LEFT, true);
  EXPECT_EQ(cyc_states_selected_slot(), 10) << "a repeated arrow moves";
  key(SDL_SCANCODE_S);
  EXPECT_STREQ(cyc_states_status(), "State saved");
  Fake::loaded.clear();
  key(SDL_SCANCODE_RETURN, true);
  EXPECT_TRUE(Fake::loaded.empty()) << "a repeated Return does nothing";
  SDL_Event pad{};
  pad.type = SDL_CONTROLLERBUTTONDOWN;
  pad.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  state_panel_event(pad);
  EXPECT_EQ(Fake::loaded.size(), 1u);
  EXPECT_FALSE(state_panel_is_open()) << "a successful load closes the panel";

  ASSERT_TRUE(state_panel_open(0));
  ASSERT_TRUE(state_panel_open(0));
  EXPECT_FALSE(state_panel_is_open());
  EXPECT_STREQ(cyc_states_status(), "Closed without loading a state");

  for (int64_t f = 1; f <= 5; f += 4) capture_rewind_snapshot(f);
  ASSERT_TRUE(state_panel_open(1));
  state_panel_status(status, sizeof status);
  EXPECT_NE(std::string(status).find("\"state_panel\":\"rewind\""), std::string::npos);
  EXPECT_NE(std::string(status).find("\"rewind_count\":2,\"rewind_frame\":5"), std::string::npos);
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(state_panel_is_open());
}

// Each status change is one line "[cyc states] f=N TEXT"; opening a panel
// clears the status without a line of nothing.
TEST_F(States, EveryStatusLineSaysSomething) {
  Fake::frame = 7;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(state_panel_open(0));
  state_panel_close();
  ASSERT_TRUE(state_panel_open(1));
  state_panel_close();
  cyc_states_set_status("");
  cyc_states_set_status(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[cyc states] f=7 Save-state browser opened\n"
            "[cyc states] f=7 Closed without loading a state\n"
            "[cyc states] f=7 Rewind opened\n"
            "[cyc states] f=7 Closed without loading a state\n");
  EXPECT_STREQ(cyc_states_status(), "");
}

namespace {

// The slots over the real machine's state writer and reader, as the window has them.
CycMenuHost machine_host(const std::string& main_state) {
  CycMenuHost host{};
  host.state_path = main_state.c_str();
  host.state_write = [](void** data, uint64_t* size, char* m, uint64_t cap) {
    uint8_t* blob = nullptr;
    size_t n = 0;
    const bool ok = state_write(&blob, &n, m, cap);
    *data = blob;
    *size = n;
    return ok;
  };
  host.state_read = [](const void* data, uint64_t size, char* m, uint64_t cap) {
    return cyc_state_read(static_cast<const uint8_t*>(data), size, m, cap);
  };
  host.state_check = [](const void* data, uint64_t size, char* m, uint64_t cap) {
    return cyc_state_check(static_cast<const uint8_t*>(data), size, m, cap);
  };
  return host;
}

}  // namespace

// Over the real machine: a slot load resumes exactly where the save was.
TEST(StatesOnMachine, RewindAndSlotLoadsReproduceTheRunFromTheirFrame) {
  StateImage image(0, 2, 1);
  // A counter in RAM driven by the controller, so input matters.
  image.put(0x8000, {0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40, 0xAD, 0x16, 0x40, 0x65, 0x10,
                     0x85, 0x10, 0xE6, 0x11, 0x4C, 0x00, 0x80});
  image.vectors(0x8000);
  ASSERT_TRUE(image.load());
  const fs::path dir = fs::temp_directory_path() / ("cyc-states-m-" + std::to_string(getpid()));
  const std::string main_state = (dir / "game.cycstate").string();
  const CycMenuHost host = machine_host(main_state);
  state_panel_init(nullptr, &host);
  auto run = [](int frames, int seed) {
    std::vector<std::pair<uint64_t, uint64_t>> hashes;
    for (int f = 0; f < frames; ++f) {
      cyc_pad_set(0, static_cast<uint8_t>((f * 37 + seed) & 0xFF));
      cyc_exec_run_frame();
      hashes.emplace_back(cyc_machine_hash_memory(), cyc_machine_hash_hw());
    }
    return hashes;
  };
  // Rewind: snapshots every 4 frames while the run goes on; resuming from
  // the oldest continues exactly as the run did from that frame.
  configure_rewind(1, 8, 4);
  int64_t window_frame = 0;
  std::vector<std::pair<uint64_t, uint64_t>> original;
  for (int f = 0; f < 24; ++f) {
    cyc_pad_set(0, static_cast<uint8_t>(f * 11));
    cyc_exec_run_frame();
    original.emplace_back(cyc_machine_hash_memory(), cyc_machine_hash_hw());
    capture_rewind_snapshot(++window_frame);
  }
  ASSERT_EQ(cyc_rewind_history().size(), 6u);
  const int64_t resumed_at = cyc_rewind_history()[1].frame;  // taken after frame resumed_at ran
  cyc_rewind_set_cursor(1);
  resume_from_rewind();
  ASSERT_STREQ(cyc_states_status(), "Resumed from rewind");
  EXPECT_EQ(cyc_rewind_history().size(), 2u);
  for (int64_t f = resumed_at; f < 24; ++f) {
    cyc_pad_set(0, static_cast<uint8_t>(f * 11));
    cyc_exec_run_frame();
    EXPECT_EQ(std::make_pair(cyc_machine_hash_memory(), cyc_machine_hash_hw()), original[f]) << "frame " << f;
  }

  run(10, 1);
  cyc_states_select_slot(0);
  save_to_slot();
  ASSERT_STREQ(cyc_states_status(), "State saved");
  const uint32_t frame_at_save = cyc_ring_frame();
  const auto first = run(20, 3);
  load_from_slot();
  ASSERT_STREQ(cyc_states_status(), "State loaded");
  EXPECT_EQ(cyc_ring_frame(), frame_at_save);
  EXPECT_EQ(run(20, 3), first);
  state_panel_shutdown();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Each kind of slot that does not load says in the panel the reason the same
// file gives --load-state, word for word: the file's (missing, empty, too
// large, not a regular file, a link) and the state's (another version,
// cartridge, program or build, damaged, not a state), and the grid marks the
// slot with it.
TEST(StatesOnMachine, ASlotThatDoesNotLoadSaysWhyAsLoadStateDoes) {
  StateImage image(0, 2, 1);
  image.vectors(0x8000);
  ASSERT_TRUE(image.load());
  const fs::path dir = fs::temp_directory_path() / ("cyc-states-why-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const std::string main_state = (dir / "saves" / "game.cycstate").string();
  const CycMenuHost host = machine_host(main_state);
  state_panel_init(nullptr, &host);
  cyc_states_select_slot(2);
  save_to_slot();
  ASSERT_STREQ(cyc_states_status(), "State saved");
  const std::vector<uint8_t> good = slurp(slot_state_path(2));
  EXPECT_EQ(cyc_save_slots[2].problem, "");
  const fs::path slot = slot_state_path(0);
  const auto put = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(slot, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  const auto header = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    put(bytes);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {"missing", [] {}, "no save state there"},
      {"empty", [&] { put({}); }, "the save state file is empty"},
      {"not a state", [&] { put({'h', 'e', 'l', 'l', 'o'}); }, "not a save state"},
      {"another version", [&] { header(8, 5); }, "save state of another version"},
      {"version 0", [&] { header(8, 0); }, "save state of another version"},
      {"another game", [&] { header(12, good[12] ^ 0x5Au); }, "save state of another cartridge"},
      {"another program", [&] { header(24, good[24] ^ 0x5Au); }, "save state of another program"},
      {"another build", [&] { header(20, good[20] ^ 0x5Au); }, "save state of another build"},
      {"cut short", [&] { put(std::vector<uint8_t>(good.begin(), good.end() - 9)); }, "truncated save state"},
      {"bytes after it",
       [&] {
         std::vector<uint8_t> bytes = good;
         bytes.push_back(0);
         put(bytes);
       },
       "trailing bytes after the save state"},
      {"too large",
       [&] {
         put(good);
         fs::resize_file(slot, (64u << 20) + 1);
       },
       "cannot read the save state file: larger than 67108864 bytes"},
      {"a folder", [&] { fs::create_directory(slot); }, "cannot read the save state file: is a directory"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(slot.c_str(), 0600), 0); }, "cannot read the save state file: is a FIFO"},
      {"a link to a good state", [&] { fs::create_symlink(slot_state_path(2), slot); },
       "cannot read the save state file: is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(slot);
    c.make();
    cyc_states_select_slot(0);
    load_from_slot();
    EXPECT_EQ(std::string(cyc_states_status()), std::string("Could not load this save slot: ") + c.why);
    // The grid marks the slot with that reason before it is picked.
    refresh_save_slot(0);
    EXPECT_EQ(cyc_save_slots[0].problem, std::string(c.name) == "missing" ? "" : c.why);
    // --load-state follows a link the player names; a slot never does.
    if (std::string(c.name) == "a link to a good state") continue;
    char message[256] = "";
    EXPECT_FALSE(cyc_state_load_file(slot.c_str(), message, sizeof message));
    EXPECT_STREQ(message, c.why) << "--load-state says";
  }
  // And the good one loads.
  cyc_states_select_slot(2);
  load_from_slot();
  EXPECT_STREQ(cyc_states_status(), "State loaded");
  state_panel_shutdown();
  fs::remove_all(dir);
}
