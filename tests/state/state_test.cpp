// CYCSTATE container: round trips, the ordered refusals, extra sections, files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "blob.h"
#include "runtime/state/registry.h"
#include "state_fixture.h"

namespace {
// SetUp builds a mapper-4 cartridge with 2 units of 16 KB PRG and 1 unit of 8 KB CHR ROM.
struct StateTest : ::testing::Test {
  // A bare machine: no run's host section or registered sections, whatever ran
  // before in this process.
  void SetUp() override {
    cyc_registry_clear_for_tests();
    // Clearing the host ops keeps a HOST section out of this fixture's saves, and the HostSection
    // test relies on that.
    cyc_state_set_host_ops(nullptr);
    load_cart(4, 2, 1);
  }
  void TearDown() override {
    cyc_registry_clear_for_tests();
    cyc_state_set_host_ops(nullptr);
    // Region and Zapper are globals that the PAL and Zapper tests change. Resetting them keeps
    // later saves at NTSC with no gun, which gives version 2.
    cyc_region = CycRegion{};
    cyc_zapper = CycZapper{};
  }
  void load_cart(uint16_t mapper, uint32_t prg16, uint32_t chr8) {
    StateImage img(mapper, prg16, chr8);
    // A small loop that keeps RAM and the picture unit busy: INC $10; LDA $2002; JMP $8000.
    img.put(0x8000, {0xE6, 0x10, 0xAD, 0x02, 0x20, 0x4C, 0x00, 0x80});
    img.vectors(0x8000);
    ASSERT_TRUE(img.load());
    // The CPU starts at the loop without running the reset sequence.
    cyc_cpu.pc = 0x8000;
    // The frame number goes into the header. The layout and round-trip tests expect 300 to come
    // back.
    state_link_set_frame(300);
  }
  // Steps the CPU by the given number of instructions.
  static void run_cycles(int instructions) {
    for (int i = 0; i < instructions; i++) cyc_cpu_step();
  }
};

// One altered blob and the message its load must give.
struct Refusal {
  // Shows in the failure trace. The "31 bytes" entry is also matched by this name for a cut after
  // writing.
  const char* name;
  std::function<void(StateBlob&)> alter;
  const char* message;
};
}  // namespace

TEST_F(StateTest, SaveLoadRestoresEveryRecord) {
  run_cycles(500);
  // save_blob is expected to return the whole state in memory, and empty means the save failed.
  std::vector<uint8_t> blob = save_blob();
  ASSERT_FALSE(blob.empty());
  MachineCopy saved = MachineCopy::take();
  run_cycles(3000);
  // The picture and the frame are changed by hand so that those records also differ before the
  // load.
  cyc_ppu_picture[5] = 0x11;
  state_link_set_frame(999);
  ASSERT_NE(MachineCopy::take().diff(saved), "");
  ASSERT_EQ(load_blob(blob), "");
  MachineCopy loaded = MachineCopy::take();
  // Each successful load raises cyc_state_load_count by one. The counter is set equal afterwards
  // so diff compares only the restored records.
  EXPECT_EQ(loaded.loads, saved.loads + 1);
  loaded.loads = saved.loads;
  EXPECT_EQ(loaded.diff(saved), "");
  // The frame comes back as 300 from the header, although 999 was set after saving.
  EXPECT_EQ(state_link_frame(), 300u);
  // Running on from the loaded state repeats what the first run did.
  run_cycles(3000);
  MachineCopy resumed = MachineCopy::take();
  // Loading the same blob again and running the same 3000 instructions must give the same machine.
  // This shows nothing that affects execution is missing from the state.
  ASSERT_EQ(load_blob(blob), "");
  run_cycles(3000);
  MachineCopy again = MachineCopy::take();
  again.loads = resumed.loads;
  EXPECT_EQ(again.diff(resumed), "");
}

TEST_F(StateTest, HeaderAndSectionLayout) {
  std::vector<uint8_t> bytes = save_blob();
  StateBlob b = StateBlob::parse(bytes);
  EXPECT_EQ(std::string(b.header.magic, 8), "CYCSTATE");
  EXPECT_EQ(b.header.version, 2u);
  EXPECT_EQ(b.header.frame, 300u);
  EXPECT_EQ(b.header.layout_hash, cyc_state_layout_hash());
  std::vector<std::string> tags;
  for (auto& s : b.sections) tags.push_back(s.tag);
  // This machine is NTSC, has no gun and has CHR ROM, and no host or extra sections are
  // registered. So CHRR, ZAPP, REGN, HOST and MOD do not appear, and END comes last.
  std::vector<std::string> want = {"CPU ", "HW  ", "TIME", "CART", "PPU ", "PICI", "PICL", "PICB", "APU ", "TRAC", "END "};
  EXPECT_EQ(tags, want);
  EXPECT_EQ(b.find("CPU ")->payload.size(), 20u);
  EXPECT_EQ(b.find("HW  ")->payload.size(), 2072u);
  EXPECT_EQ(b.find("CART")->payload.size(), 133720u);
  EXPECT_EQ(b.find("PPU ")->payload.size(), 4656u);
  EXPECT_EQ(b.find("PICI")->payload.size(), 122880u);
  // Buffer addresses are written as zero.
  uint64_t pointer = 1;
  std::memcpy(&pointer, b.find("CART")->payload.data(), 8);
  EXPECT_EQ(pointer, 0u);
  std::memcpy(&pointer, b.find("CART")->payload.data() + 0x10, 8);
  EXPECT_EQ(pointer, 0u);
}

TEST_F(StateTest, RefusalsInOrderLeaveMachineUnchanged) {
  // Each entry changes one part of a good blob. Its message shows which check runs first when a
  // blob breaks more than one rule.
  const std::vector<uint8_t> good = save_blob();
  const char* region = "save state has incompatible region or invalid clock phase";
  const char* sections = "save state sections do not match this machine";
  const char* budget = "invalid CPU budget enhancement state";
  const char* zapper = "invalid Zapper state";
  // Builds a raw ZAPP payload of sizeof(CycZapper) bytes. The braces follow field order: dots,
  // light, x, y, port, trigger, then two zero bytes.
  auto zapp = [](int16_t x, int16_t y, uint8_t port, uint8_t trigger, uint64_t dots, uint64_t light) {
    CycZapper z{dots, light, x, y, port, trigger, {0, 0}};
    std::vector<uint8_t> p(sizeof z);
    std::memcpy(p.data(), &z, sizeof z);
    return p;
  };
  std::vector<Refusal> table = {
      {"31 bytes", [](StateBlob& b) { b.sections.clear(); }, "not a save state"},  // cut below
      {"magic", [](StateBlob& b) { b.header.magic[0] = 'X'; }, "not a save state"},
      {"version 0", [](StateBlob& b) { b.header.version = 0; }, "save state of another version"},
      {"version 5", [](StateBlob& b) { b.header.version = 5; }, "save state of another version"},
      // The same program on another game is told apart from another program.
      {"prg hash", [](StateBlob& b) { b.header.prg_hash ^= 1; }, "save state of another cartridge"},
      {"prg hash of a disk",
       [](StateBlob& b) {
         // The same PRG hash change plus an FDSH section gives the disk-program message rather
         // than the cartridge one.
         b.header.prg_hash ^= 1;
         b.add("FDSH", {0});
       },
       "save state of a disk program"},
      {"cart hash", [](StateBlob& b) { b.header.cart_hash ^= 1; }, "save state of another program"},
      {"name crc", [](StateBlob& b) { b.header.name_crc ^= 1; }, "save state of another program"},
      {"name crc and prg hash",
       [](StateBlob& b) {
         // With both changed, the message is "another program", so the name CRC is judged before
         // the PRG hash.
         b.header.name_crc ^= 1;
         b.header.prg_hash ^= 1;
       },
       "save state of another program"},
      {"layout", [](StateBlob& b) { b.header.layout_hash ^= 1; }, "save state of another build"},
      {"no END", [](StateBlob& b) { b.sections.pop_back(); }, "truncated save state"},
      {"256 sections",
       [](StateBlob& b) {
         while (b.sections.size() < 257) b.add("PAD ", {});  // END would be the 257th
       },
       "truncated save state"},
      {"missing CPU", [](StateBlob& b) { b.remove("CPU "); }, sections},
      {"short PPU", [](StateBlob& b) { b.find("PPU ")->payload.pop_back(); }, sections},
      {"long APU", [](StateBlob& b) { b.find("APU ")->payload.push_back(0); }, sections},
      {"missing TRAC", [](StateBlob& b) { b.remove("TRAC"); }, sections},
      {"CHRR without CHR RAM", [](StateBlob& b) { b.add("CHRR", std::vector<uint8_t>(8192)); }, sections},
      {"v2 without TIME", [](StateBlob& b) { b.remove("TIME"); }, budget},
      {"v1 with TIME", [](StateBlob& b) { b.header.version = 1; }, budget},
      {"TIME short", [](StateBlob& b) { b.find("TIME")->payload.pop_back(); }, budget},
      {"scanlines 263", [](StateBlob& b) { b.set<uint16_t>("TIME", 0, 263); }, budget},
      {"line 263", [](StateBlob& b) { b.set<uint16_t>("TIME", 2, 263); b.set<uint8_t>("TIME", 4, 1); }, budget},
      {"active 2", [](StateBlob& b) { b.set<uint8_t>("TIME", 4, 2); }, budget},
      {"active without line", [](StateBlob& b) { b.set<uint8_t>("TIME", 4, 1); }, budget},
      {"line without active", [](StateBlob& b) { b.set<uint16_t>("TIME", 2, 5); }, budget},
      {"reserved byte", [](StateBlob& b) { b.set<uint8_t>("TIME", 5, 1); }, budget},
      {"reserved u16", [](StateBlob& b) { b.set<uint16_t>("TIME", 6, 1); }, budget},
      {"v3 without ZAPP", [](StateBlob& b) { b.header.version = 3; }, zapper},
      {"v2 with ZAPP", [&](StateBlob& b) { b.add("ZAPP", zapp(-1, -1, 1, 0, 0, 0)); }, zapper},
      {"port 3", [&](StateBlob& b) { b.header.version = 3; b.add("ZAPP", zapp(-1, -1, 3, 0, 0, 0)); }, zapper},
      {"trigger 2", [&](StateBlob& b) { b.header.version = 3; b.add("ZAPP", zapp(-1, -1, 1, 2, 0, 0)); }, zapper},
      {"x 256", [&](StateBlob& b) { b.header.version = 3; b.add("ZAPP", zapp(256, 0, 1, 0, 0, 0)); }, zapper},
      {"x -1 only", [&](StateBlob& b) { b.header.version = 3; b.add("ZAPP", zapp(-1, 5, 1, 0, 0, 0)); }, zapper},
      {"light 6821 ahead",
       [&](StateBlob& b) { b.header.version = 3; b.add("ZAPP", zapp(0, 0, 2, 0, 100, 6921)); }, zapper},
      {"ZAPP short",
       [&](StateBlob& b) {
         // Under version 3, a ZAPP payload one byte short of the record size is refused.
         b.header.version = 3;
         auto p = zapp(0, 0, 1, 0, 0, 0);
         p.pop_back();
         b.add("ZAPP", p);
       },
       zapper},
      {"v4 on NTSC", [](StateBlob& b) { b.header.version = 4; b.add("REGN", {1, 0, 0, 0, 0, 0, 0, 0}); }, region},
      {"v4 without REGN", [](StateBlob& b) { b.header.version = 4; }, region},
      {"v2 with REGN", [](StateBlob& b) { b.add("REGN", {0, 0, 0, 0, 0, 0, 0, 0}); }, region},
      {"FDSM in a cartridge", [](StateBlob& b) { b.add("FDSM", {1, 2, 3}); }, "save state of a disk program"},
      {"FDSH in a cartridge", [](StateBlob& b) { b.add("FDSH", std::vector<uint8_t>(80)); },
       "save state of a disk program"},
      {"HOST without host", [](StateBlob& b) { b.add("HOST", {1}); },
       "save state's host section does not match this host"},
      // Checks of the record contents, after those of the container.
      {"CPU flag 2", [](StateBlob& b) { b.set<uint8_t>("CPU ", offsetof(CycCpu, c), 2); },
       "save state's CPU record is invalid"},
      {"tick 13", [](StateBlob& b) { b.set<uint8_t>("HW  ", offsetof(CycHw, tick), 13); },
       "save state's clock record is invalid"},
      {"align 4", [](StateBlob& b) { b.set<uint8_t>("HW  ", offsetof(CycHw, align), 4); },
       "save state's clock record is invalid"},
      {"PRG size", [](StateBlob& b) { b.set<uint32_t>("CART", offsetof(CycCart, prg_size), 0x100000); },
       "save state's cartridge record does not match this cartridge"},
      {"board", [](StateBlob& b) { b.set<uint16_t>("CART", offsetof(CycCart, board), 1); },
       "save state's cartridge record does not match this cartridge"},
      {"work RAM size", [](StateBlob& b) { b.set<uint32_t>("CART", offsetof(CycCart, wram_size), 0x20000); },
       "save state's cartridge record does not match this cartridge"},
      {"PRG window past ROM", [](StateBlob& b) { b.set<uint32_t>("CART", offsetof(CycCart, prg_off) + 4, 0x8000); },
       "save state's cartridge banks are out of range"},
      {"PRG window unaligned", [](StateBlob& b) { b.set<uint32_t>("CART", offsetof(CycCart, prg_off), 0x10); },
       "save state's cartridge banks are out of range"},
      {"work RAM window past RAM",
       [](StateBlob& b) { b.set<uint32_t>("CART", offsetof(CycCart, prg_off), CYC_PRG_WRAM | 0x1F800); },
       "save state's cartridge banks are out of range"},
      {"CHR window past CHR", [](StateBlob& b) { b.set<uint32_t>("CART", offsetof(CycCart, chr_off) + 28, 0x1C01); },
       "save state's cartridge banks are out of range"},
      {"work RAM base", [](StateBlob& b) { b.set<uint32_t>("CART", offsetof(CycCart, wram_base), 0x20000); },
       "save state's cartridge banks are out of range"},
      {"mirroring 4", [](StateBlob& b) { b.set<uint8_t>("CART", offsetof(CycCart, mirroring), 4); },
       "save state's cartridge banks are out of range"},
      {"scanline 262", [](StateBlob& b) { b.set<uint16_t>("PPU ", 0, 262); },
       "save state's picture unit record is invalid"},
      {"dot 341", [](StateBlob& b) { b.set<uint16_t>("PPU ", 2, 341); }, "save state's picture unit record is invalid"},
      {"fine x 8", [](StateBlob& b) { b.set<uint8_t>("PPU ", offsetof(CycPpu, fine_x), 8); },
       "save state's picture unit record is invalid"},
      {"v bit 15", [](StateBlob& b) { b.set<uint16_t>("PPU ", offsetof(CycPpu, v), 0x8000); },
       "save state's picture unit record is invalid"},
      {"palette 0x40", [](StateBlob& b) { b.set<uint8_t>("PPU ", offsetof(CycPpu, palette) + 3, 0x40); },
       "save state's picture unit record is invalid"},
      {"secondary OAM address", [](StateBlob& b) { b.set<uint8_t>("PPU ", offsetof(CycPpu, oam2_addr), 32); },
       "save state's picture unit record is invalid"},
      {"picture value 0x200", [](StateBlob& b) { b.set<uint16_t>("PICI", 200, 0x200); },
       "save state's picture is invalid"},
      {"line fine x 8", [](StateBlob& b) { b.set<uint8_t>("PICL", 6 * 10 + 2, 8); }, "save state's picture is invalid"},
  };
  for (const Refusal& r : table) {
    SCOPED_TRACE(r.name);
    // Each case starts from a fresh parse of the good blob, so changes never pile up.
    StateBlob b = StateBlob::parse(good);
    r.alter(b);
    std::vector<uint8_t> bytes = b.bytes();
    // Clearing sections leaves only the header. Cutting to 31 bytes then makes the blob shorter
    // than the 32-byte header.
    if (std::string(r.name) == "31 bytes") bytes.resize(31);
    MachineCopy before = MachineCopy::take();
    EXPECT_EQ(load_blob(bytes), r.message);
    // Every refusal must leave each record, the picture, the frame and the load count as they
    // were.
    EXPECT_EQ(MachineCopy::take().diff(before), "");
  }
}

TEST_F(StateTest, WalkRefusals) {
  std::vector<uint8_t> good = save_blob();
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  // A single byte after the END section is refused on its own message.
  EXPECT_EQ(load_blob(trailing), "trailing bytes after the save state");
  std::vector<uint8_t> cut(good.begin(), good.begin() + 5000);  // inside "HW  "... "CART"
  EXPECT_EQ(load_blob(cut), "truncated save state");
  std::vector<uint8_t> head_only(good.begin(), good.end() - 4);  // "END " head cut short
  EXPECT_EQ(load_blob(head_only), "truncated save state");
  std::vector<uint8_t> huge = good;
  uint32_t big = 0xFFFFFFF0u;
  // Offset 32 is the first section's head after the 32-byte header, and +4 skips its tag to reach
  // its 32-bit length. A length near 4 GB is refused as truncated.
  std::memcpy(huge.data() + 32 + 4, &big, 4);
  EXPECT_EQ(load_blob(huge), "truncated save state");
  char msg[64] = "unchanged";
  // A null blob of length 0 is refused, and the message buffer is still filled.
  EXPECT_FALSE(cyc_state_read(nullptr, 0, msg, sizeof msg));
  EXPECT_STREQ(msg, "not a save state");
  // 10 bytes is below the header size. The load is refused without a message buffer to write to.
  EXPECT_FALSE(cyc_state_read(good.data(), 10, nullptr, 0));  // no message buffer
}

TEST_F(StateTest, EndAsThe256thSectionLoads) {
  StateBlob b = StateBlob::parse(save_blob());
  while (b.sections.size() < 256) b.add("PAD ", {});
  EXPECT_EQ(load_blob(b.bytes()), "");
}

TEST_F(StateTest, DuplicateFixedSectionLoadsTheFirst) {
  std::vector<uint8_t> good = save_blob();
  StateBlob b = StateBlob::parse(good);
  StateBlob::Section second = *b.find("CPU ");
  // The copy has A inverted and goes in just before END. A is also changed in the machine, so the
  // final value shows the first CPU section was loaded.
  second.payload[offsetof(CycCpu, a)] ^= 0xFF;
  b.sections.insert(b.sections.end() - 1, second);
  uint8_t a = cyc_cpu.a;
  cyc_cpu.a ^= 0x55;
  ASSERT_EQ(load_blob(b.bytes()), "");
  EXPECT_EQ(cyc_cpu.a, a);
}

TEST_F(StateTest, Version1LoadsWithoutTime) {
  StateBlob b = StateBlob::parse(save_blob());
  b.header.version = 1;
  b.remove("TIME");
  // A version 1 state has no TIME section and still loads. The extra scanline count ends at 0.
  cyc_extra.scanlines = 0;
  ASSERT_EQ(load_blob(b.bytes()), "");
  EXPECT_EQ(cyc_extra.scanlines, 0);
}

TEST_F(StateTest, ExtraScanlinesNeedASupportingBoard) {
  StateBlob b = StateBlob::parse(save_blob());
  // The 16-bit value at TIME offset 0 is the extra scanline count. 20 loads on mapper 4, while 263
  // is refused in the table.
  b.set<uint16_t>("TIME", 0, 20);
  ASSERT_EQ(load_blob(b.bytes()), "");  // MMC3 supports them
  EXPECT_EQ(cyc_extra.scanlines, 20);
  // Reloading as mapper 2 with CHR RAM needs a new save, because the old blob's cartridge record
  // no longer matches.
  load_cart(2, 2, 0);  // UxROM does not
  StateBlob u = StateBlob::parse(save_blob());
  u.set<uint16_t>("TIME", 0, 20);
  EXPECT_EQ(load_blob(u.bytes()), "invalid CPU budget enhancement state");
}

TEST_F(StateTest, ZapperVersionsAndDetach) {
  // dots 10, light 20, x 100, y 50, port 2, trigger 1.
  cyc_zapper = CycZapper{10, 20, 100, 50, 2, 1, {0, 0}};
  std::vector<uint8_t> with_gun = save_blob();
  StateBlob b = StateBlob::parse(with_gun);
  // A gun on a port raises the saved version to 3 and adds ZAPP. With the default record the
  // version stays 2.
  EXPECT_EQ(b.header.version, 3u);
  ASSERT_NE(b.find("ZAPP"), nullptr);
  cyc_zapper = CycZapper{};
  std::vector<uint8_t> without = save_blob();
  EXPECT_EQ(StateBlob::parse(without).header.version, 2u);
  ASSERT_EQ(load_blob(with_gun), "");
  EXPECT_EQ(cyc_zapper.port, 2);
  EXPECT_EQ(cyc_zapper.x, 100);
  // Loading the version 2 blob clears the port and sets both coordinates to -1.
  ASSERT_EQ(load_blob(without), "");  // a version 2 state detaches the gun
  EXPECT_EQ(cyc_zapper.port, 0);
  EXPECT_EQ(cyc_zapper.x, -1);
  EXPECT_EQ(cyc_zapper.y, -1);
}

TEST_F(StateTest, PalStatesNeedPal) {
  std::vector<uint8_t> ntsc = save_blob();
  // Setting pal makes the next save version 4 with a REGN section.
  cyc_region.pal = 1;
  cyc_region.phase = 3;
  std::vector<uint8_t> pal = save_blob();
  StateBlob p = StateBlob::parse(pal);
  EXPECT_EQ(p.header.version, 4u);
  ASSERT_NE(p.find("REGN"), nullptr);
  const char* region = "save state has incompatible region or invalid clock phase";
  // The machine is PAL now, so the NTSC state is refused.
  EXPECT_EQ(load_blob(ntsc), region);  // NTSC state into a PAL machine
  ASSERT_EQ(load_blob(pal), "");
  EXPECT_EQ(cyc_region.phase, 3);
  StateBlob bad = p;
  // Each copy changes one value from the good PAL blob. A REGN byte, the clock tick or the
  // scanline each gets the region message instead of the record messages used under NTSC.
  bad.set<uint8_t>("REGN", 1, 5);
  EXPECT_EQ(load_blob(bad.bytes()), region);
  bad = p;
  bad.set<uint8_t>("REGN", 7, 1);
  EXPECT_EQ(load_blob(bad.bytes()), region);
  bad = p;
  bad.set<uint8_t>("HW  ", offsetof(CycHw, tick), 17);
  EXPECT_EQ(load_blob(bad.bytes()), region);
  bad = p;
  // Scanline 312 is refused under PAL, while the table refuses 262 under NTSC.
  bad.set<uint16_t>("PPU ", 0, 312);
  EXPECT_EQ(load_blob(bad.bytes()), region);
  cyc_region = CycRegion{};
  EXPECT_EQ(load_blob(pal), region);  // PAL state into an NTSC machine
}

TEST_F(StateTest, CharacterRamTravelsInChrr) {
  load_cart(2, 2, 0);  // UxROM with 8 KB CHR RAM
  ASSERT_EQ(cyc_cart.chr_ram_size, 8192u);
  // The byte sits inside the CHR RAM area that starts at chr_ram_offset, so it must travel in
  // CHRR.
  cyc_cart.chr_data[cyc_cart.chr_ram_offset + 100] = 0x5A;
  std::vector<uint8_t> blob = save_blob();
  StateBlob b = StateBlob::parse(blob);
  ASSERT_NE(b.find("CHRR"), nullptr);
  EXPECT_EQ(b.find("CHRR")->payload.size(), 8192u);
  cyc_cart.chr_data[cyc_cart.chr_ram_offset + 100] = 0;
  ASSERT_EQ(load_blob(blob), "");
  EXPECT_EQ(cyc_cart.chr_data[cyc_cart.chr_ram_offset + 100], 0x5A);
  // Under CHR RAM, a missing CHRR or one of 4096 bytes instead of 8192 is refused as a section
  // mismatch.
  b.remove("CHRR");
  EXPECT_EQ(load_blob(b.bytes()), "save state sections do not match this machine");
  b = StateBlob::parse(blob);
  b.find("CHRR")->payload.resize(4096);
  EXPECT_EQ(load_blob(b.bytes()), "save state sections do not match this machine");
}

namespace {
// mod_bytes holds what mod_save writes and what mod_load stores. Each pair records whether the
// data pointer was non-null and the length passed.
std::vector<uint8_t> mod_bytes;
int mod_save_result;
std::vector<std::pair<bool, int>> mod_validated, mod_loaded;  // (had data, length)
int mod_validate_answer = 1;
int mod_load_answer = 1;
int mod_save(uint8_t* buf, int cap) {
  // A negative mod_save_result is returned as is, so the save fails. Otherwise mod_bytes is
  // written and its count returned.
  if (mod_save_result < 0) return mod_save_result;
  std::memcpy(buf, mod_bytes.data(), mod_bytes.size());
  (void)cap;
  return static_cast<int>(mod_bytes.size());
}
int mod_validate(const uint8_t* d, int n) {
  mod_validated.push_back({d != nullptr, n});
  return mod_validate_answer;
}
int mod_load(const uint8_t* d, int n) {
  mod_loaded.push_back({d != nullptr, n});
  // Only non-empty data is copied, so a (null, 0) call leaves mod_bytes untouched.
  if (d && n > 0) mod_bytes.assign(d, d + n);
  return mod_load_answer;
}
int never_called_save(uint8_t*, int) { return 0; }
}  // namespace

TEST_F(StateTest, ExtraSections) {
  mod_bytes = {1, 2, 3};
  mod_save_result = 0;
  mod_validated.clear();
  mod_loaded.clear();
  mod_validate_answer = mod_load_answer = 1;
  ASSERT_EQ(cyc_state_section_register("test.mod", mod_save, mod_load), 1);
  ASSERT_EQ(cyc_state_section_set_validator("test.mod", mod_validate), 1);
  std::vector<uint8_t> blob = save_blob();
  StateBlob b = StateBlob::parse(blob);
  StateBlob::Section* m = b.find("MOD ");
  ASSERT_NE(m, nullptr);
  // 67 = a 64-byte name field plus the three data bytes. The name is stored at the start with its
  // terminator.
  ASSERT_EQ(m->payload.size(), 67u);
  EXPECT_STREQ(reinterpret_cast<const char*>(m->payload.data()), "test.mod");
  // Clearing first means the bytes after the load must come from the mod_load call.
  mod_bytes.clear();
  ASSERT_EQ(load_blob(blob), "");
  EXPECT_EQ(mod_bytes, (std::vector<uint8_t>{1, 2, 3}));

  // Two sections of the name: the last counts; other names and short ones are ignored.
  StateBlob two = b;
  StateBlob::Section later = *m;
  later.payload.back() = 9;
  // The copy ending in 9 comes after the original, and the result {1, 2, 9} shows the later one is
  // used.
  two.add("MOD ", later.payload);
  std::vector<uint8_t> other(64 + 1, 0);
  std::memcpy(other.data(), "other", 5);
  // A section named "other" and a 2-byte section, too short for the name field, leave the loaded
  // data unchanged.
  two.add("MOD ", other);
  two.add("MOD ", {1, 2});
  ASSERT_EQ(load_blob(two.bytes()), "");
  EXPECT_EQ(mod_bytes, (std::vector<uint8_t>{1, 2, 9}));

  // No section of the name: validator and loader get (null, 0).
  StateBlob none = b;
  none.remove("MOD ");
  mod_validated.clear();
  mod_loaded.clear();
  ASSERT_EQ(load_blob(none.bytes()), "");
  // With no MOD section, the validator still runs once and the loader is called, both with null
  // data and length 0.
  ASSERT_EQ(mod_validated.size(), 1u);
  EXPECT_EQ(mod_validated[0], (std::pair<bool, int>{false, 0}));
  EXPECT_EQ(mod_loaded[0], (std::pair<bool, int>{false, 0}));

  // A refusing validator stops the load; a refusing loader only warns.
  mod_validate_answer = 0;
  MachineCopy before = MachineCopy::take();
  // The validator refuses before anything is applied, so the machine matches the earlier copy.
  EXPECT_EQ(load_blob(blob), "mod state 'test.mod' is incompatible; nothing loaded");
  EXPECT_EQ(MachineCopy::take().diff(before), "");
  mod_validate_answer = 1;
  mod_load_answer = 0;
  testing::internal::CaptureStderr();
  // A refusing loader does not fail the load. The only trace is one line on standard error.
  EXPECT_EQ(load_blob(blob), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[cyc state] mod 'test.mod' did not take its state\n");

  // A save function that fails (or overflows) fails the whole save.
  mod_save_result = -1;
  uint8_t* data = nullptr;
  size_t length = 0;
  char msg[256] = {};
  // A negative save result fails the whole write with this message, and no buffer is handed out.
  EXPECT_FALSE(state_write(&data, &length, msg, sizeof msg));
  EXPECT_STREQ(msg, "mod state 'test.mod' does not fit; nothing saved");
  EXPECT_EQ(data, nullptr);
  (void)never_called_save;
}

namespace {
// host_value is the single byte the host section carries, and host_accepts sets host_read's
// answer.
uint8_t host_value = 7;
bool host_accepts = true;
// Reports 1 byte in every case, but writes it only when a buffer with room exists.
size_t host_write(uint8_t* buf, size_t cap) {
  if (buf && cap >= 1) buf[0] = host_value;
  return 1;
}
bool host_read(const uint8_t* d, size_t n, int apply) {
  // Any length but 1 is refused. A zero apply only checks; a nonzero apply stores the byte.
  if (n != 1 || !host_accepts) return false;
  if (apply) host_value = d[0];
  return true;
}
}  // namespace

TEST_F(StateTest, HostSection) {
  CycStateHostOps ops{host_write, host_read, nullptr};
  cyc_state_set_host_ops(&ops);
  host_value = 7;
  std::vector<uint8_t> blob = save_blob();
  ASSERT_NE(StateBlob::parse(blob).find("HOST"), nullptr);
  host_value = 1;
  ASSERT_EQ(load_blob(blob), "");
  // The load put back the saved 7 over the 1 set before it.
  EXPECT_EQ(host_value, 7);
  host_accepts = false;
  // The host refuses here, so the load fails with the host message.
  EXPECT_EQ(load_blob(blob), "save state's host section does not match this host");
  host_accepts = true;
  StateBlob b = StateBlob::parse(blob);
  b.remove("HOST");
  // Host ops are set but the blob has no HOST section, which is refused the same way.
  EXPECT_EQ(load_blob(b.bytes()), "save state's host section does not match this host");
  cyc_state_set_host_ops(nullptr);
  // The blob has a HOST section but no host ops are set, which is also refused.
  EXPECT_EQ(load_blob(blob), "save state's host section does not match this host");
}

TEST_F(StateTest, Files) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("cyc_state_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "slot.state").string();
  char msg[256] = {};
  ASSERT_TRUE(cyc_state_save_file(path.c_str(), msg, sizeof msg)) << msg;
  // No ".tmp" file is left beside the saved file after a successful save.
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  cyc_cpu.a ^= 0xFF;
  // A was inverted after saving, so inverting it again gives the saved value, which the load must
  // bring back.
  uint8_t a = cyc_cpu.a ^ 0xFF;
  ASSERT_TRUE(cyc_state_load_file(path.c_str(), msg, sizeof msg)) << msg;
  EXPECT_EQ(cyc_cpu.a, a);

  std::string missing_dir = (dir / "nope" / "slot.state").string();
  EXPECT_FALSE(cyc_state_save_file(missing_dir.c_str(), msg, sizeof msg));
  // A save into a missing folder fails with this message and leaves no ".tmp" file.
  EXPECT_STREQ(msg, "cannot write the save state file: its folder does not exist");
  EXPECT_FALSE(fs::exists(missing_dir + ".tmp"));
  EXPECT_FALSE(cyc_state_load_file((dir / "absent").string().c_str(), msg, sizeof msg));
  EXPECT_STREQ(msg, "no save state there");
  std::string empty = (dir / "empty").string();
  // Creates a zero-byte file to get the empty-file message.
  std::fclose(std::fopen(empty.c_str(), "wb"));
  EXPECT_FALSE(cyc_state_load_file(empty.c_str(), msg, sizeof msg));
  EXPECT_STREQ(msg, "the save state file is empty");
  // A folder path fails to load. The message is not checked here.
  EXPECT_FALSE(cyc_state_load_file(dir.string().c_str(), msg, sizeof msg));  // a folder
  fs::remove_all(dir);
}

// Arbitrary damage to a valid blob is either refused or loads a machine that
// still runs; the sanitizer build turns any stray access into a failure.
TEST_F(StateTest, DamagedBlobsNeverBreakTheMachine) {
  const std::vector<uint8_t> good = save_blob();
  // The fixed seed gives the same 300 damaged blobs on every run.
  std::mt19937 rng(12345);
  int loaded = 0;
  for (int round = 0; round < 300; round++) {
    std::vector<uint8_t> bytes = good;
    // Each round replaces 1 to 8 bytes. About half of them land in the 9000 bytes after the
    // 32-byte header.
    int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; i++) {
      size_t at = rng() % bytes.size();
      // Bias towards the small records, where every byte means something.
      if (rng() % 2) at = 32 + rng() % 9000;
      bytes[at] = static_cast<uint8_t>(rng());
    }
    // About one round in ten also cuts the blob to a random shorter length.
    if (rng() % 10 == 0) bytes.resize(rng() % bytes.size());
    if (load_blob(bytes).empty()) {
      loaded++;
      // A damaged blob that loads must still run 200 instructions.
      run_cycles(200);
    }
  }
  // At least one damaged blob has to load, so the run-on path is exercised.
  EXPECT_GT(loaded, 0);
}
