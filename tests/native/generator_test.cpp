// The generator on small synthetic ROMs: which starts it compiles, the
// page-span records and baked bytes it writes, the exits it emits, and its
// own invariant check.
#include <gtest/gtest.h>

#include <string>

#include "core/digest.h"
#include "native/program.h"
#include "tools/native_gen.h"

namespace {

// 32 banks of 4 KB filled with RTS, MMC3's fixed pages, and room to place code.
struct Rom {
  CycGenInput in;
  Rom() {
    in.prg.assign(32 * 4096, 0x60);
    in.fixed = {{6, 30}, {7, 31}};
    in.seed_vectors = false;
  }
  void put(uint32_t bank, uint32_t offset, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) in.prg[bank * 4096 + offset++] = b;
  }
  CycGenOutput run() { return cyc_gen_translate(in); }
};

const CycGenUnit* unit(const CycGenOutput& out, uint32_t bank, uint32_t page) {
  for (auto& u : out.units)
    if (u.bank == bank && u.page == page) return &u;
  return nullptr;
}

bool baked(const CycGenOutput& out, uint32_t o) { return (out.baked_bits[o >> 3] >> (o & 7)) & 1; }

TEST(Generator, SpillIntoSwitchablePage) {
  Rom r;
  r.put(9, 0xFFC, {0xEA, 0xA2, 0x00, 0xB5});  // NOP; LDX #0; LDA $AD,X (operand in bank 10)
  r.put(10, 0x000, {0xAD});
  r.in.pairs = {{9, 1}};
  r.in.seeds = {{9, 0x9FFC}};
  const CycGenOutput out = r.run();
  const CycGenUnit* u = unit(out, 9, 1);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->starts.size(), 3u);
  ASSERT_EQ(out.spans.size(), 1u);
  EXPECT_EQ(out.spans[0].offset, 0xFFFu);
  EXPECT_EQ(out.spans[0].bytes_in_next_page, 1);
  EXPECT_EQ(out.spans[0].next_page_switchable, 1);
  EXPECT_EQ(out.spans[0].expected[0], 0xAD);
  EXPECT_TRUE(baked(out, 10 * 4096));
  // The instruction before the spill hands over to the dispatcher instead of falling through.
  EXPECT_NE(u->source.find("c.pc = 0x9FFF; return;"), std::string::npos);
  EXPECT_TRUE(cyc_gen_check_invariants(r.in, out).empty());
}

TEST(Generator, SpillIntoFixedPage) {
  Rom r;
  r.put(29, 0xFFE, {0x8D, 0xD0});  // STA $00D0, high byte in bank 30
  r.put(30, 0x000, {0x00});
  r.in.pairs = {{29, 5}};
  r.in.seeds = {{29, 0xDFFE}};
  const CycGenOutput out = r.run();
  ASSERT_EQ(out.spans.size(), 1u);
  EXPECT_EQ(out.spans[0].next_page_switchable, 0);
  EXPECT_EQ(out.spans[0].expected[0], 0x00);
  EXPECT_TRUE(baked(out, 0x1E000));
}

TEST(Generator, DummyReadPastThePageEndIsLiveUnlessTheNextPageIsFixed) {
  Rom r;
  r.put(10, 0xFFF, {0x60});  // RTS at $AFFF: its dummy read is $B000 (switchable page)
  r.put(30, 0xFFF, {0x60});  // RTS at $EFFF: $F000 always holds bank 31
  r.in.pairs = {{10, 2}, {30, 6}};
  r.in.seeds = {{10, 0xAFFF}, {30, 0xEFFF}};
  const CycGenOutput out = r.run();
  EXPECT_NE(unit(out, 10, 2)->source.find("cyc_native_read(0xB000, 0)"), std::string::npos);
  EXPECT_NE(unit(out, 30, 6)->source.find("cyc_native_read_program_byte(0xF000, 0x60, 0)"), std::string::npos);
  EXPECT_TRUE(out.spans.empty());
  // The byte after the RTS is read with a compiled value but is no instruction byte.
  EXPECT_FALSE(baked(out, 31 * 4096));
}

TEST(Generator, BranchIntoTheMiddleOfAnInstructionCompilesBothStarts) {
  Rom r;
  // $8000 BNE $8003 (into LDA #$E8's operand), $8002 LDA #$E8, $8004 RTS
  r.put(8, 0x000, {0xD0, 0x01, 0xA9, 0xE8, 0x60});
  r.in.pairs = {{8, 0}};
  r.in.seeds = {{8, 0x8000}};
  const CycGenOutput out = r.run();
  const CycGenUnit* u = unit(out, 8, 0);
  ASSERT_NE(u, nullptr);
  for (uint16_t s : {0x000, 0x002, 0x003, 0x004}) EXPECT_TRUE(u->starts.count(s)) << s;
  EXPECT_EQ(u->starts.at(0x003).bytes[0], 0xE8);
  EXPECT_TRUE(cyc_gen_check_invariants(r.in, out).empty());
}

TEST(Generator, StoresThatMaySwitchBanksEndTheWindow) {
  Rom r;
  // STA $C000; STA ($04),Y; STA $2000,X; STA $4014; RTS
  r.put(31, 0x000, {0x8D, 0x00, 0xC0, 0x91, 0x04, 0x9D, 0x00, 0x20, 0x8D, 0x14, 0x40, 0x60});
  r.in.pairs = {{31, 7}};
  r.in.seeds = {{31, 0xF000}, {31, 0xF003}};
  const CycGenOutput out = r.run();
  const CycGenUnit* u = unit(out, 31, 7);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->constant_high_stores, 1);
  EXPECT_EQ(u->exit_tests, 1);
  EXPECT_NE(u->source.find("if (ad & 0x8000) { c.pc = 0xF005; return; }"), std::string::npos);
}

TEST(Generator, OpcodesLeftToTheInterpreterAreNoStarts) {
  Rom r;
  r.put(8, 0x000, {0xEA, 0x02});  // NOP; JAM
  r.put(31, 0xFFE, {0xAD, 0x00});  // LDA abs at $FFFE would run past $FFFF
  r.in.pairs = {{8, 0}, {31, 7}};
  r.in.seeds = {{8, 0x8000}, {31, 0xFFFE}};
  const CycGenOutput out = r.run();
  EXPECT_EQ(unit(out, 8, 0)->starts.size(), 1u);
  EXPECT_NE(unit(out, 8, 0)->source.find("c.pc = 0x8001; return;"), std::string::npos);
  EXPECT_EQ(unit(out, 31, 7), nullptr);
}

TEST(Generator, InvariantCheckCatchesTamperedOutput) {
  Rom r;
  r.put(8, 0x000, {0xA9, 0x01, 0x60});
  r.in.pairs = {{8, 0}};
  r.in.seeds = {{8, 0x8000}};
  CycGenOutput out = r.run();
  ASSERT_TRUE(cyc_gen_check_invariants(r.in, out).empty());
  CycGenOutput flipped = out;
  flipped.baked_bits[8 * 512] ^= 0x80;
  EXPECT_FALSE(cyc_gen_check_invariants(r.in, flipped).empty());
  CycGenOutput no_case = out;
  no_case.units[0].source = "";
  EXPECT_FALSE(cyc_gen_check_invariants(r.in, no_case).empty());
  CycGenOutput no_window = out;
  no_window.units[0].window_present[0] = false;
  EXPECT_FALSE(cyc_gen_check_invariants(r.in, no_window).empty());
}

TEST(Generator, VectorsSeedTheBankFixedAtTheirPage) {
  Rom r;
  r.in.seed_vectors = true;
  r.put(31, 0xFFA, {0x00, 0xE0, 0x00, 0xF0, 0x00, 0x80});  // NMI $E000, reset $F000, IRQ $8000
  r.in.pairs = {{30, 6}, {31, 7}, {8, 0}};
  const CycGenOutput out = r.run();
  EXPECT_TRUE(unit(out, 30, 6) && unit(out, 30, 6)->starts.count(0));
  EXPECT_TRUE(unit(out, 31, 7) && unit(out, 31, 7)->starts.count(0));
  EXPECT_EQ(unit(out, 8, 0), nullptr);  // $8000 is switchable: no bank is known
}

// Seed lines are miss-log lines of the 4 KB form, each number read whole.
TEST(Generator, SeedLines) {
  const struct {
    const char* line;
    bool taken;
    uint32_t bank;
    uint16_t address;
  } cases[] = {
      {"4k:1F:FC0A 12", true, 0x1F, 0xFC0A},
      {"  4k:01:8000\t5", true, 0x01, 0x8000},
      {"4k:02:C000", true, 0x02, 0xC000},
      {"4k:02:C000 7\r", true, 0x02, 0xC000},  // a CRLF file
      {"ram:0300 5", false, 0, 0},
      {"", false, 0, 0},
      {"# header", false, 0, 0},
      {"01:9000 5", false, 0, 0},  // the older 8 KB form names no 4 KB bank
      {"4k:1F:FC0Ajunk 12", false, 0, 0},
      {"4k:1Fx:FC0A 12", false, 0, 0},
      {"4k:-1:8000 1", false, 0, 0},
      {"4k:0x1F:8000 1", false, 0, 0},
      {"4k:1F:10000 1", false, 0, 0},
      {"4k:1F:FC0A 12x", false, 0, 0},
      {"4k:1F:FC0A 12 3", false, 0, 0},
      {"4k:1F:FC0A -1", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    uint32_t bank = 0x77;
    uint16_t addr = 0x7777;
    EXPECT_EQ(cyc_gen_parse_seed_line(c.line, &bank, &addr), c.taken);
    EXPECT_EQ(bank, c.taken ? c.bank : 0x77u);
    EXPECT_EQ(addr, c.taken ? c.address : 0x7777);
  }
}

TEST(ProgramHash, MetadataHashDependsOnEveryFieldAndTheTriedPair) {
  const CycMetaFields base{131072, 8192, 8192, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0};
  const uint32_t h = cyc_program_metadata_hash(base, 0, 0);
  EXPECT_EQ(h, cyc_program_cart_hash(base, 0, 0));
  EXPECT_NE(h, cyc_program_metadata_hash(base, 1, 0));
  EXPECT_NE(h, cyc_program_metadata_hash(base, 0, 2));
  CycMetaFields m = base;
  m.mapper = 1;
  EXPECT_NE(h, cyc_program_metadata_hash(m, 0, 0));
  m = base;
  m.battery = 1;
  EXPECT_NE(h, cyc_program_metadata_hash(m, 0, 0));
  m = base;
  m.chr_ram_size = 8192;
  EXPECT_NE(h, cyc_program_metadata_hash(m, 0, 0));
  // Mapper 71 with a NES 2.0 header is hashed as NES 2.0.
  m = base;
  m.mapper = 71;
  EXPECT_EQ(cyc_program_cart_hash(m, 1, 0), cyc_program_metadata_hash(m, 1, 0));
  EXPECT_EQ(cyc_fnv1a32(nullptr, 0), CYC_FNV1A_BASIS);
}

}  // namespace
