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

}  // namespace
