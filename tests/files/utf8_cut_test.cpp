// Cutting a user's or a device's text to a byte budget: the cut falls between
// characters, and a character an older cut left unfinished goes whole.
#include <gtest/gtest.h>

#include <string>

#include "runtime/files/utf8_cut.h"

namespace {

TEST(Utf8Cut, CutsBetweenCharacters) {
  const std::string emoji = "\xF0\x9F\x98\x80", e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC";
  const struct {
    std::string text;
    size_t limit, kept;
  } cases[] = {
      {"abc", 10, 3},
      {"abcdef", 4, 4},
      {"", 5, 0},
      {"abc", 0, 0},
      // The cut inside a character of 2, 3 and 4 bytes, at each byte.
      {"ab" + e_acute, 3, 2},
      {"ab" + e_acute, 4, 4},
      {"a" + euro + "b", 2, 1},
      {"a" + euro + "b", 3, 1},
      {"a" + euro + "b", 4, 4},
      {std::string(61, 'x') + emoji, 62, 61},
      {std::string(61, 'x') + emoji, 63, 61},
      {std::string(61, 'x') + emoji, 64, 61},
      {std::string(61, 'x') + emoji, 65, 65},
      {emoji + emoji, 7, 4},
      // Text stored cut before: its unfinished last character goes.
      {"name" + emoji.substr(0, 2), 63, 4},
      {"name" + emoji.substr(0, 1), 63, 4},
      {"name" + euro.substr(0, 2), 63, 4},
      // Malformed bytes are no character the cut splits: left as they are.
      {"ab\x80\x80", 63, 4},
      {"ab\x80\x80\x80\x80\x80", 5, 5},
      {"ab\xFF", 63, 3},
      {"a\xC3" "bc", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " in " + std::to_string(c.limit));
    EXPECT_EQ(cyc_utf8_fit(c.text.data(), c.text.size(), c.limit), c.kept);
  }
}

// The copies and the formatted copy into fixed buffers: a text that fits
// keeps its bytes (a path need not be UTF-8), a longer one ends on a whole
// character; the name copy also lets go of a character left unfinished.
TEST(Utf8Cut, CopiesEndOnWholeCharacters) {
  const std::string emoji = "\xF0\x9F\x98\x80", kanji = "\xE9\xBE\x8D";
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    std::string text;
    size_t size;
    std::string copied, whole;
  } cases[] = {
      {times(emoji, 16), 64, times(emoji, 15), times(emoji, 15)},
      {times(emoji, 15), 64, times(emoji, 15), times(emoji, 15)},
      {times(emoji, 16), 65, times(emoji, 16), times(emoji, 16)},
      {times(kanji, 22), 64, times(kanji, 21), times(kanji, 21)},
      {times(kanji, 43), 128, times(kanji, 42), times(kanji, 42)},
      {"x" + times(kanji, 42), 128, "x" + times(kanji, 42), "x" + times(kanji, 42)},
      {"xx" + times(kanji, 42), 128, "xx" + times(kanji, 41), "xx" + times(kanji, 41)},
      // Bytes that fit are kept as they are by the plain copy only.
      {"caf\xE9", 64, "caf\xE9", "caf"},
      {times(emoji, 3) + emoji.substr(0, 3), 64, times(emoji, 3) + emoji.substr(0, 3), times(emoji, 3)},
      {"abc", 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " into " + std::to_string(c.size));
    std::string out(c.size, '?');
    EXPECT_EQ(cyc_utf8_copy(out.data(), c.size, c.text.c_str()), c.copied.size());
    EXPECT_EQ(out.c_str(), c.copied);
    EXPECT_EQ(cyc_utf8_copy_whole(out.data(), c.size, c.text.c_str()), c.whole.size());
    EXPECT_EQ(out.c_str(), c.whole);
  }
  // Formatted text is cut the same way, wherever the character lies.
  char line[160];
  EXPECT_EQ(cyc_utf8_format(line, sizeof line, "Matchmaking: %s", times(emoji, 40).c_str()), 13u + 4 * 36);
  EXPECT_EQ(std::string(line), "Matchmaking: " + times(emoji, 36));
  EXPECT_EQ(cyc_utf8_format(line, sizeof line, "%d %s", 7, times(kanji, 60).c_str()), 2u + 3 * 52);
  EXPECT_EQ(std::string(line), "7 " + times(kanji, 52));
  // A copy onto itself, shorter, as a store moving its own text.
  char moved[16] = "ab\xE9\xBE\x8D";
  cyc_utf8_copy(moved, 4, moved + 1);
  EXPECT_STREQ(moved, "b");
}

}  // namespace
