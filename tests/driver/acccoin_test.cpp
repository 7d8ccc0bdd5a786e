// AccuracyCoin drivers against a small synthetic test-ROM table and RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/acccoin.h"
#include "support/stream_text.h"

namespace {

// A 32 KB PRG image with a page table at $8100.
struct FakeRom {
  std::vector<uint8_t> prg = std::vector<uint8_t>(0x8000, 0xEA);
  uint16_t next = 0x8104;  // two pages: the table ends where the first page starts
  std::vector<uint16_t> pages;
  void put(uint16_t a, uint8_t v) { prg[a - 0x8000] = v; }
  void text(const char* s) {
    for (; *s; ++s) put(next++, static_cast<uint8_t>(*s));
    put(next++, 0xFF);
  }
  void page(const char* title, std::vector<std::pair<const char*, uint16_t>> entries) {
    pages.push_back(next);
    text(title);
    for (auto& e : entries) {
      text(e.first);
      put(next++, e.second & 0xFF);
      put(next++, e.second >> 8);
      put(next++, 0);
      put(next++, 0);
    }
    put(next++, 0xFF);
  }
  void finish() {
    for (size_t i = 0; i < pages.size(); ++i) {
      put(0x8100 + 2 * i, pages[i] & 0xFF);
      put(0x8101 + 2 * i, pages[i] >> 8);
    }
  }
};

FakeRom make_rom() {
  FakeRom r;
  r.page("CPU", {{"Pass", 0x0400}, {"Fail", 0x0401}, {"Label", 0x0350}, {"NotRun", 0x0402}});
  r.page("PPU", {{"Skipped", 0x0403}, {"PassCode", 0x0C04}});
  r.finish();
  return r;
}

std::string capture_report(const FakeRom& rom, const uint8_t* ram, bool verbose, CycAccCoinResult* out) {
  return cyc_stream_text([&](FILE* f) {
    *out = acccoin_report(rom.prg.data(), static_cast<uint32_t>(rom.prg.size()), ram, f, verbose);
  });
}

TEST(AccuracyCoin, ReportClassifiesResults) {
  FakeRom rom = make_rom();
  uint8_t ram[0x800] = {};
  ram[0x400] = 0x01;
  ram[0x401] = 0x0A;  // error 2
  ram[0x402] = 0x00;
  ram[0x403] = 0xFF;
  ram[0x404] = 0x2D;  // pass, code 11 -> 'B'
  CycAccCoinResult r{};
  EXPECT_EQ(capture_report(rom, ram, false, &r),
            "  [FAIL] Fail                         $401=0A (error 2)\n"
            "  [----] NotRun                       $402=00\n"
            "AccuracyCoin: 2/5 passed, 1 failed, 1 skipped, 1 not run\n");
  EXPECT_EQ(r.total, 5);
  const std::string verbose = capture_report(rom, ram, true, &r);
  EXPECT_NE(verbose.find("Page 2: PPU\n"), std::string::npos);
  EXPECT_NE(verbose.find("  [PASS] PassCode                     $404=2D (code B)\n"), std::string::npos);
  EXPECT_NE(verbose.find("  [SKIP] Skipped                      $403=FF\n"), std::string::npos);
}

TEST(AccuracyCoin, EmptyTableAndResultLookup) {
  FakeRom rom = make_rom();
  EXPECT_EQ(acccoin_find_result_address(rom.prg.data(), 0x8000, 0, 1), 0x0401);
  EXPECT_EQ(acccoin_find_result_address(rom.prg.data(), 0x8000, 1, 2), 0);
  FakeRom none;
  none.put(0x8100, 0x01);
  none.put(0x8101, 0x81);  // first pointer below $8102: no pages
  uint8_t ram[0x800] = {};
  CycAccCoinResult r{};
  EXPECT_EQ(capture_report(none, ram, false, &r), "AccuracyCoin: 0/0 passed, 0 failed, 0 skipped, 0 not run\n");
}

// A program without the tables is said to be one, and not one line of its
// bytes is printed as test names: the whole table is read first. Whatever
// stands at $8100 in another program: entries that never reach a page's $FF
// (the walk stops at its bound), code read as names, a title made of code.
TEST(AccuracyCoin, ProgramWithoutTheTablesPrintsNoNames) {
  struct Case {
    const char* what;
    FakeRom rom;
  };
  std::vector<Case> cases;
  {
    FakeRom endless;  // one page at $8102, no $FF anywhere
    std::fill(endless.prg.begin(), endless.prg.end(), 0x00);
    endless.put(0x8100, 0x02);
    endless.put(0x8101, 0x81);
    cases.push_back({"entries without end", endless});
  }
  {
    FakeRom code;  // well formed but for one name: code bytes
    code.page("CPU", {{"Pass", 0x0400}, {"\xA9\x01\x8D\x00\x20", 0x0401}});
    code.finish();
    cases.push_back({"a name of code bytes", code});
  }
  {
    FakeRom title;
    title.page("\x4C\x00\x80", {{"Pass", 0x0400}});
    title.finish();
    cases.push_back({"a title of code bytes", title});
  }
  {
    FakeRom empty;  // the page pointer stands on the $FF that ends a name
    empty.page("", {{"Pass", 0x0400}});
    empty.finish();
    cases.push_back({"an empty title", empty});
  }
  for (const Case& c : cases) {
    uint8_t ram[0x800] = {};
    CycAccCoinResult r{};
    EXPECT_EQ(capture_report(c.rom, ram, false, &r), "not an AccuracyCoin image\n") << c.what;
    EXPECT_EQ(capture_report(c.rom, ram, true, &r), "not an AccuracyCoin image\n") << c.what;
    EXPECT_TRUE(r.not_acccoin) << c.what;
    EXPECT_EQ(r.total, 0) << c.what;
  }
  EXPECT_EQ(acccoin_find_result_address(cases[0].rom.prg.data(), 0x8000, 0, 100000), 0);
}

TEST(AccuracyCoin, DriverPressesStartAndWaitsForTheRun) {
  CycAccCoinDriver d;
  acccoin_driver_init(&d);
  uint8_t ram[0x800] = {};
  ram[0xEC] = 10;
  int frame = 0;
  while (d.phase == 0) {
    EXPECT_EQ(acccoin_driver_step(&d, ram), 0);
    ++frame;
  }
  EXPECT_EQ(frame, 31);
  // Start for four frames, then wait; no run within 120 frames presses again.
  int starts = 0;
  for (int i = 0; i < 4; ++i) starts += acccoin_driver_step(&d, ram) == 0x10;
  EXPECT_EQ(starts, 4);
  EXPECT_EQ(d.phase, 2);
  for (int i = 0; i < 121; ++i) acccoin_driver_step(&d, ram);
  EXPECT_EQ(d.phase, 1);
  for (int i = 0; i < 4; ++i) acccoin_driver_step(&d, ram);
  ram[0x35] = 1;
  acccoin_driver_step(&d, ram);
  EXPECT_EQ(d.phase, 3);
  ram[0x35] = 0;
  for (int i = 0; i < 60; ++i) acccoin_driver_step(&d, ram);
  EXPECT_EQ(d.phase, 4);
  for (int i = 0; i < 121; ++i) acccoin_driver_step(&d, ram);
  EXPECT_TRUE(d.done);
  EXPECT_FALSE(d.timed_out);
}

TEST(AccuracyCoin, DriverTimesOutWithoutAMenu) {
  CycAccCoinDriver d;
  acccoin_driver_init(&d);
  uint8_t ram[0x800] = {};
  int frames = 0;
  while (!d.done) {
    acccoin_driver_step(&d, ram);
    ++frames;
  }
  EXPECT_EQ(frames, 3601);
  EXPECT_TRUE(d.timed_out);
}

// Whatever the RAM shows, the driver ends: a cartridge that is not AccuracyCoin
// may show a "menu" and never start a run (Start is then pressed again and
// again), or start one that never ends. The run's own timeout stays within the
// bound.
TEST(AccuracyCoin, DriverGivesUpWhateverTheCartridgeShows) {
  struct Case {
    const char* what;
    uint8_t menu, running;
    int frames;  // until done
  };
  const Case cases[] = {
      {"a menu that never starts a run", 10, 0, kAccCoinGiveUpFrames + 1},
      {"a run that never ends", 10, 1, 31 + 4 + 1 + 72001 + 121},
  };
  for (const Case& c : cases) {
    CycAccCoinDriver d;
    acccoin_driver_init(&d);
    uint8_t ram[0x800] = {};
    ram[0xEC] = c.menu;
    ram[0x35] = c.running;
    int frames = 0;
    while (!d.done && frames < 2 * kAccCoinGiveUpFrames) {
      acccoin_driver_step(&d, ram);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << c.what;
    EXPECT_TRUE(d.timed_out) << c.what;
    EXPECT_EQ(acccoin_driver_step(&d, ram), 0) << c.what << ": nothing is pressed once done";
  }
}

TEST(AccuracyCoin, SpamDriverCountsFreshResults) {
  FakeRom rom = make_rom();
  CycSpamDriver d;
  spam_driver_init(&d, rom.prg.data(), 0x8000, 0, 0, 0, true);
  EXPECT_EQ(d.random, 1u);
  EXPECT_EQ(d.address[0], 0x0400);
  EXPECT_EQ(d.address[1], 0x0401);
  uint8_t ram[0x800] = {};
  ram[0xEC] = 10;
  ram[0x14] = 0;
  ram[0x16] = 0;
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  for (int i = 0; i < 40 && d.phase < 4; ++i) spam_driver_step(&d, ram, f);
  EXPECT_EQ(d.phase, 4);
  ram[0x400] = 3;
  ram[0x401] = 3;
  spam_driver_step(&d, ram, f);
  ram[0x400] = 1;
  ram[0x401] = 6;
  spam_driver_step(&d, ram, f);
  std::fclose(f);
  const std::string out(buf, len);
  std::free(buf);
  EXPECT_EQ(d.results, 2);
  EXPECT_EQ(d.passes, 1);
  EXPECT_NE(out.find("spam: page 1 row 0, results $400 and $401\n"), std::string::npos);
  EXPECT_NE(out.find("row 1 FAIL error 1 ($401=06) after 2 results\n"), std::string::npos);
}

}  // namespace
