// Names as a message shows them: as they are, with each byte that is not
// UTF-8 and each character that cannot be drawn written out, never dropped.
#include <gtest/gtest.h>

#include <string>

#include "runtime/files/shown_text.h"

// Checks cyc_shown_text, which turns bytes into text a message can show, and cyc_utf8_take, which
// reads one UTF-8 character from the front of a buffer. Each case of the first test gives an
// input, what it shows as, and what it shows as with the second argument true. The second test
// feeds single sequences and expects the whole length with its code point, or 0 for a sequence
// that is cut short, overlong, a surrogate or past U+10FFFF.
TEST(ShownText, WhatCannotBeDrawnIsWrittenOutAndTheRestStays) {
  const struct {
    const char* why;
    // The result with the second argument true: per the line-break case only the line feed stays
    // raw, while tab and carriage return are still written out.
    std::string text, shown, shown_keeping_lines;
  } cases[] = {
      {"plain", "/home/player/games/x.nes", "/home/player/games/x.nes", "/home/player/games/x.nes"},
      {"a backslash is drawn as it is", "a\\b", "a\\b", "a\\b"},
      {"line break, tab, carriage return", "a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\\tc\\rd"},
      {"other control bytes", std::string("a\x01\x1B\x7F", 4) + std::string(1, '\0') + "z",
       "a\\x01\\x1B\\x7F\\x00z", "a\\x01\\x1B\\x7F\\x00z"},
      {"Latin, CJK and an emoji", "\xC3\xA9t\xC3\xA9 \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x8E\xAE",
       "\xC3\xA9t\xC3\xA9 \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x8E\xAE",
       "\xC3\xA9t\xC3\xA9 \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x8E\xAE"},
      {"bytes of another encoding", "caf\xE9 \xFF\xFE", "caf\\xE9 \\xFF\\xFE", "caf\\xE9 \\xFF\\xFE"},
      {"a sequence cut short", "a\xE5\x90", "a\\xE5\\x90", "a\\xE5\\x90"},
      {"a sequence cut by another", "\xE5\x90z\xC3", "\\xE5\\x90z\\xC3", "\\xE5\\x90z\\xC3"},
      {"overlong forms", "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF", "\\xC0\\xAF \\xE0\\x80\\xAF \\xF0\\x80\\x80\\xAF",
       "\\xC0\\xAF \\xE0\\x80\\xAF \\xF0\\x80\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80 \xF5\x80", "\\xF4\\x90\\x80\\x80 \\xF5\\x80", "\\xF4\\x90\\x80\\x80 \\xF5\\x80"},
      {"the last characters there are", "\xF4\x8F\xBF\xBF\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF\xEF\xBF\xBD",
       "\xF4\x8F\xBF\xBF\xEF\xBF\xBD"},
      {"C1 controls", "a\xC2\x85z\xC2\x9F", "a\\u0085z\\u009F", "a\\u0085z\\u009F"},
      {"line and paragraph separators", "a\xE2\x80\xA8z\xE2\x80\xA9", "a\\u2028z\\u2029", "a\\u2028z\\u2029"},
      {"marks that turn text around", "x\xE2\x80\xAEgnp.exe\xE2\x81\xA6\xE2\x80\x8F",
       "x\\u202Egnp.exe\\u2066\\u200F", "x\\u202Egnp.exe\\u2066\\u200F"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case's why, so a mismatch names the kind of input that broke.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(cyc_shown_text(c.text), c.shown);
    EXPECT_EQ(cyc_shown_text(c.text, true), c.shown_keeping_lines);
  }
  // Empty input gives empty output, with nothing written out.
  EXPECT_EQ(cyc_shown_text(""), "");
}

TEST(ShownText, CharactersAreTakenWholeOrNotAtAll) {
  const struct {
    std::string bytes;
    // 0 means the bytes hold no whole valid character; code is then not compared.
    size_t length;
    uint32_t code;
  } cases[] = {
      {"A", 1, 'A'},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE5\x90\x8D", 3, 0x540D},
      {"\xF0\x9F\x8E\xAE", 4, 0x1F3AE},
      {"\xC3", 0, 0},
      {"\x80", 0, 0},
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},
      {"\xF8\x88\x80\x80\x80", 0, 0},
  };
  for (const auto& c : cases) {
    uint32_t code = 0;
    EXPECT_EQ(cyc_utf8_take(c.bytes.data(), c.bytes.size(), &code), c.length) << c.bytes;
    // The code point is compared only when a character was taken.
    if (c.length) {
      EXPECT_EQ(code, c.code) << c.bytes;
    }
  }
  uint32_t code = 0;
  // A valid three-byte sequence given with a size of 2 counts as not taken: only the given size is
  // read.
  EXPECT_EQ(cyc_utf8_take("\xE5\x90\x8D", 2, &code), 0u) << "only the bytes available count";
}
