// Trace lines, the trace hash and the memory digest core.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/trace.h"
#include "support/stream_text.h"

namespace {

TEST(Digest, HashCombineOfZeroIsTheGoldenRatioConstant) {
  EXPECT_EQ(cyc_hash_combine(0, 0), 0x9E3779B97F4A7C15ull);
  // With seed 1 and value 0 the expected result is 1 XOR (constant + 64 + 0), so the seed enters
  // both outside the sum and as 64 inside it.
  EXPECT_EQ(cyc_hash_combine(1, 0), 1ull ^ (0x9E3779B97F4A7C15ull + 64 + 0));
}

TEST(Digest, AbsentBlocksAreSkippedNotFoldedEmpty) {
  std::vector<uint8_t> ram(2048, 1), ciram(2048, 2), oam(256, 3), palette(32, 0xFF), block(16, 0);
  std::vector<uint16_t> picture(256 * 240, 0x1FF);
  // A null CHR pointer with length 0 leaves the CHR block out of the digest, while a non-null
  // pointer with length 0 folds in an empty block; the two results must differ.
  uint64_t none = cyc_hash_memories(5, ram.data(), ciram.data(), 2048, oam.data(), palette.data(), nullptr, 0,
                                    nullptr, 0, picture.data());
  uint64_t empty_chr = cyc_hash_memories(5, ram.data(), ciram.data(), 2048, oam.data(), palette.data(), block.data(),
                                         0, nullptr, 0, picture.data());
  EXPECT_NE(none, empty_chr);
  // Palette bytes count masked to 6 bits.
  std::vector<uint8_t> palette_masked(32, 0x3F);
  EXPECT_EQ(none, cyc_hash_memories(5, ram.data(), ciram.data(), 2048, oam.data(), palette_masked.data(), nullptr, 0,
                                    nullptr, 0, picture.data()));
}

// The memory digest as written down: every block through b = b * 131 + value,
// one value after the other. The digest may compute it any way it likes, but
// replays and hash lines compare its numbers with earlier ones.
uint64_t reference_memories(uint64_t seed, const std::vector<uint8_t>& ram, const std::vector<uint8_t>& ciram,
                            const std::vector<uint8_t>& oam, const std::vector<uint8_t>& palette,
                            const std::vector<uint8_t>& chr, const std::vector<uint8_t>& wram,
                            const std::vector<uint16_t>& picture) {
  // Polynomial over the values, wrapping at 2^64; bytes {1, 2} give 1 * 131 + 2 = 133, and an
  // empty block gives 0.
  auto poly = [](const auto& v) {
    uint64_t b = 0;
    for (auto x : v) b = b * 131 + x;
    return b;
  };
  uint64_t f = cyc_hash_combine(seed, poly(ram));
  f = cyc_hash_combine(f, poly(ciram));
  // OAM and palette share one accumulator: the palette's masked bytes continue OAM's polynomial
  // and the pair is combined once.
  uint64_t g = poly(oam);
  for (uint8_t p : palette) g = g * 131 + (p & 0x3F);
  f = cyc_hash_combine(f, g);
  f = cyc_hash_combine(f, poly(chr));
  f = cyc_hash_combine(f, poly(wram));
  // The order ram, ciram, OAM with palette, chr, wram, picture is part of the definition the
  // digest must reproduce.
  return cyc_hash_combine(f, poly(picture));
}

TEST(Digest, MemoryDigestEqualsTheSerialDefinition) {
  uint32_t seed = 12345;
  // A fixed linear congruential generator, so every run fills the blocks with the same bytes; it
  // returns the upper 24 bits of the 32-bit state.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Block lengths around the folding widths, and pictures with colour values
  // as the picture unit writes them and with values no picture holds.
  struct Case {
    size_t ciram, chr, wram;
    uint16_t picture_mask;
  };
  // chr and wram lengths of 1, 2, 63, 64, 65, 127, 129 and 8192 sit on both sides of folding
  // widths, one case doubles ciram to 4096, and the masks give picture values up to 0x1FF, 0x3FF,
  // 0xFFFF and with bit 15 set.
  for (const Case& c : {Case{2048, 8192, 8192, 0x1FF}, Case{4096, 1, 1, 0x1FF}, Case{2048, 63, 65, 0x3FF},
                        Case{2048, 127, 129, 0xFFFF}, Case{2048, 64, 2, 0x8000 | 0x1FF}}) {
    SCOPED_TRACE(std::to_string(c.chr) + " " + std::to_string(c.wram) + " " + std::to_string(c.picture_mask));
    std::vector<uint8_t> ram(2048), ciram(c.ciram), oam(256), palette(32), chr(c.chr), wram(c.wram);
    for (auto* v : {&ram, &ciram, &oam, &palette, &chr, &wram})
      for (auto& x : *v) x = static_cast<uint8_t>(next());
    std::vector<uint16_t> picture(256 * 240);
    for (auto& x : picture) x = static_cast<uint16_t>(next() & c.picture_mask);
    EXPECT_EQ(cyc_hash_memories(77, ram.data(), ciram.data(), ciram.size(), oam.data(), palette.data(), chr.data(),
                                chr.size(), wram.data(), wram.size(), picture.data()),
              reference_memories(77, ram, ciram, oam, palette, chr, wram, picture));
  }
}

TEST(Digest, Fnv1aOfEmptyIsTheBasis) {
  // A null pointer with length 0 is accepted and returns the offset basis unchanged.
  EXPECT_EQ(cyc_fnv1a32(nullptr, 0), 0x811C9DC5u);
  const uint8_t a = 'a';
  EXPECT_EQ(cyc_fnv1a32(&a, 1), 0xE40C292Cu);
  // Published FNV-1a 32 vectors.
  const std::string foobar = "foobar";
  EXPECT_EQ(cyc_fnv1a32(reinterpret_cast<const uint8_t*>(foobar.data()), foobar.size()), 0xBF9CF968u);
}

// Feeds one instruction of three cycles, a DMA read/write pair and a halted read.
void feed_sample() {
  // 0x24 & 0xCF is 0x04, the P=04 of the expected INSN line.
  cyc_trace_instruction(0xC000, 1, 2, 3, 0xFD, 0x24 & 0xCF);
  cyc_trace_latch_access(0xC000, 0xA9, false);
  cyc_trace_end_cycle(0, 0xA9);
  cyc_trace_latch_access(0xC001, 0x05, false);
  // Its address and value appear nowhere in the trace, which shows cycle 1 as "R C001 05".
  cyc_trace_latch_access(0x1234, 0x77, true);  // the first access of a cycle wins
  cyc_trace_end_cycle(0, 0x05);
  // A first argument of 1 ends the instruction; the cycle has no access, so it traces as "- 0000
  // 00 db=05 done".
  cyc_trace_end_cycle(1, 0x05);  // idle cycle, last of the instruction
  // Marking a halt with 1 before the access turns cycle 3 into "H (C002)", the address in
  // parentheses and no data.
  cyc_trace_mark_halt(1);
  cyc_trace_latch_access(0xC002, 0x00, false);
  cyc_trace_end_cycle(0, 0x00);
  // A halt marked with 0 keeps the access but prints its kind in lower case: cycle 4 as "r 0200"
  // and cycle 5 as "w 2004".
  cyc_trace_mark_halt(0);
  cyc_trace_latch_access(0x0200, 0x10, false);
  cyc_trace_end_cycle(0, 0x10);
  cyc_trace_mark_halt(0);
  cyc_trace_latch_access(0x2004, 0x10, true);
  cyc_trace_end_cycle(0, 0x10);
  // A halt marked with 0 and no access traces as "M 0000 00".
  cyc_trace_mark_halt(0);
  cyc_trace_end_cycle(0, 0x10);
}

TEST(Trace, LinesAndHashAreTheSameWithOrWithoutAFile) {
  cyc_trace_reset();
  cyc_trace_file = nullptr;
  feed_sample();
  uint64_t without = cyc_trace_hash();
  // Seven end_cycle calls give a cycle count of 7.
  EXPECT_EQ(cyc_trace_cycle(), 7u);

  cyc_trace_reset();
  char* buf = nullptr;
  size_t len = 0;
  cyc_trace_file = open_memstream(&buf, &len);
  feed_sample();
  // Closing the stream flushes it and makes buf and len valid, so it must come before the text is
  // read.
  std::fclose(cyc_trace_file);
  cyc_trace_file = nullptr;
  std::string text(buf, len);
  // open_memstream allocated buf, so it is freed here.
  std::free(buf);
  EXPECT_EQ(cyc_trace_hash(), without);
  EXPECT_EQ(text,
            "0 INSN PC=C000 A=01 X=02 Y=03 S=FD P=04\n"
            "0 R C000 A9 db=A9\n"
            "1 R C001 05 db=05\n"
            "2 - 0000 00 db=05 done\n"
            "3 H (C002)\n"
            "4 r 0200 10 db=10\n"
            "5 w 2004 10 db=10\n"
            "6 M 0000 00 db=10\n");
}

TEST(Trace, OneDifferentAccessChangesTheHash) {
  cyc_trace_reset();
  feed_sample();
  uint64_t a = cyc_trace_hash();
  cyc_trace_reset();
  cyc_trace_latch_access(0xC000, 0xA9, false);
  // The same first access, but the cycle ends with bus value 0xA8 instead of 0xA9.
  cyc_trace_end_cycle(0, 0xA8);  // data bus differs
  uint64_t b = cyc_trace_hash();
  EXPECT_NE(a, b);
}

TEST(Trace, StateSectionRoundTrips) {
  cyc_trace_reset();
  feed_sample();
  uint8_t saved[CYC_TRAC_SIZE];
  cyc_trace_state_save(saved);
  uint64_t h = cyc_trace_hash();
  cyc_trace_reset();
  cyc_trace_state_load(saved);
  EXPECT_EQ(cyc_trace_hash(), h);
  EXPECT_EQ(cyc_trace_cycle(), 7u);
  // These checks pin the section's layout: the hash's low byte at offset 0 and the cycle count's
  // low byte at offset 8.
  EXPECT_EQ(saved[8], 7);
  EXPECT_EQ(saved[0], uint8_t(h));
}

TEST(Trace, MemoryDumpRowsAndMaskedPalette) {
  std::vector<uint8_t> ram(2048, 0xAB), ciram(2048, 0), oam(256, 0), palette(32, 0xFF);
  std::vector<uint16_t> picture(256 * 240, 0x1C0);
  const std::string text = cyc_stream_text([&](FILE* f) {
    cyc_trace_dump_memory(f, 42, ram.data(), ciram.data(), 2048, oam.data(), palette.data(), nullptr, 0, nullptr, 0,
                          picture.data());
  });
  EXPECT_EQ(text.substr(0, 10), "cycles 42\n");
  EXPECT_NE(text.find("\nram 07E0: AB AB"), std::string::npos);
  // The palette bytes 0xFF are dumped masked as 3F, as in the digest.
  EXPECT_NE(text.find("\npalette 0000: 3F 3F"), std::string::npos);
  // With a null CHR pointer no chr_ram rows are written.
  EXPECT_EQ(text.find("chr_ram"), std::string::npos);
  // Picture rows are labelled by a three-wide row index from 0 to 239, and values print as three
  // hex digits.
  EXPECT_NE(text.find("\nframe   0: 1C0 1C0"), std::string::npos);
  EXPECT_NE(text.find("\nframe 239:"), std::string::npos);
}

}  // namespace
