// The number reader every user-written number goes through: the whole text is
// one decimal number in range, or it is refused with a line naming its owner.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/files/number_text.h"

namespace {

// One table row: the text given to cyc_number_parse, the bounds it must fall within, and the
// verdict expected. The value is compared only when the verdict is CYC_NUMBER_OK.
struct Case {
  std::string text;
  // Both bounds are inclusive. {"10", 0, 10} is accepted and {"11", 0, 10} is out of range. The
  // INT64_MIN..INT64_MAX rows check that the ends of int64_t are reachable and that one step past
  // them is refused.
  int64_t lo, hi;
  CycNumberVerdict verdict;
  int64_t value;  // when OK
};

// The rows fall into three groups: accepted, not a decimal number at all, and decimal but outside
// the bounds. Moving a text from one group to another fails on that row alone.
TEST(NumberText, WholeTextIsOneDecimalNumberInRange) {
  const Case kCases[] = {
      {"0", 0, 10, CYC_NUMBER_OK, 0},
      {"10", 0, 10, CYC_NUMBER_OK, 10},
      {"007", 0, 10, CYC_NUMBER_OK, 7},
      {"-5", -10, 10, CYC_NUMBER_OK, -5},
      {"-0", 0, 10, CYC_NUMBER_OK, 0},
      {"+5", 0, 10, CYC_NUMBER_OK, 5},  // the same value, as strtol reads it
      {"+0", 0, 10, CYC_NUMBER_OK, 0},
      {"9223372036854775807", INT64_MIN, INT64_MAX, CYC_NUMBER_OK, INT64_MAX},
      {"-9223372036854775808", INT64_MIN, INT64_MAX, CYC_NUMBER_OK, INT64_MIN},
      // What a lenient reader took as something else.
      {"", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"abc", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"12abc", 0, 100, CYC_NUMBER_NOT_DECIMAL, 0},
      {"0x10", 0, 100, CYC_NUMBER_NOT_DECIMAL, 0},
      {"1e3", 0, 10000, CYC_NUMBER_NOT_DECIMAL, 0},
      {"2.5", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {" 5", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"5 ", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"-", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"+", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"--5", -10, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"++5", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"+-5", -10, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"-+5", -10, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {" +5", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {"+ 5", 0, 10, CYC_NUMBER_NOT_DECIMAL, 0},
      {std::string("5\0" "9", 3), 0, 100, CYC_NUMBER_NOT_DECIMAL, 0},
      // Decimal, but not this option's.
      {"-1", 0, 10, CYC_NUMBER_OUT_OF_RANGE, 0},
      {"11", 0, 10, CYC_NUMBER_OUT_OF_RANGE, 0},
      {"9223372036854775808", 0, INT64_MAX, CYC_NUMBER_OUT_OF_RANGE, 0},
      {"-9223372036854775809", INT64_MIN, 0, CYC_NUMBER_OUT_OF_RANGE, 0},
      {"99999999999999999999", 0, INT64_MAX, CYC_NUMBER_OUT_OF_RANGE, 0},
      {"18446744073709551616", 0, INT64_MAX, CYC_NUMBER_OUT_OF_RANGE, 0},  // 2^64: wraps to 0 when unchecked
      {"4294967296", 0, UINT32_MAX, CYC_NUMBER_OUT_OF_RANGE, 0},
      {"+11", 0, 10, CYC_NUMBER_OUT_OF_RANGE, 0},
  };
  for (const Case& c : kCases) {
    // 12345 matches none of the accepted values. If the refused parse still writes to out, the
    // mismatch shows it.
    int64_t out = 12345;
    // The text is printed in quotes so that an empty row or a space-padded row is visible in a
    // failure message.
    EXPECT_EQ(cyc_number_parse(c.text, c.lo, c.hi, &out), c.verdict) << '"' << c.text << '"';
    EXPECT_EQ(out, c.verdict == CYC_NUMBER_OK ? c.value : 12345) << '"' << c.text << "\" (left alone when refused)";
  }
}

// The hex reader takes only an upper bound and gives an unsigned result. A sign is refused with
// the same CYC_NUMBER_NOT_DECIMAL verdict the decimal reader uses. A value above hi is refused,
// never reduced to fit.
TEST(NumberText, HexDigitsAreWholeToo) {
  struct HexCase {
    std::string text;
    uint64_t hi;
    CycNumberVerdict verdict;
    uint64_t value;
  };
  const HexCase kCases[] = {
      {"5E607DCF", UINT32_MAX, CYC_NUMBER_OK, 0x5E607DCF},
      {"5e607dcf", UINT32_MAX, CYC_NUMBER_OK, 0x5E607DCF},
      {"0000E445", 0xFFFF, CYC_NUMBER_OK, 0xE445},
      {"FFFFFFFFFFFFFFFF", UINT64_MAX, CYC_NUMBER_OK, UINT64_MAX},
      {"", 0xFF, CYC_NUMBER_NOT_DECIMAL, 0},
      {"0x10", 0xFF, CYC_NUMBER_NOT_DECIMAL, 0},  // the prefix is the caller's
      {"12zz", 0xFFFF, CYC_NUMBER_NOT_DECIMAL, 0},
      {"-1", UINT32_MAX, CYC_NUMBER_NOT_DECIMAL, 0},
      {" 10", 0xFF, CYC_NUMBER_NOT_DECIMAL, 0},
      {"100", 0xFF, CYC_NUMBER_OUT_OF_RANGE, 0},
      {"1E445", 0xFFFF, CYC_NUMBER_OUT_OF_RANGE, 0},  // never its low 16 bits
      {"10000000000000000", UINT64_MAX, CYC_NUMBER_OUT_OF_RANGE, 0},
  };
  for (const HexCase& c : kCases) {
    uint64_t out = 12345;
    EXPECT_EQ(cyc_number_parse_hex(c.text, c.hi, &out), c.verdict) << '"' << c.text << '"';
    EXPECT_EQ(out, c.verdict == CYC_NUMBER_OK ? c.value : 12345u) << '"' << c.text << '"';
  }
}

// cyc_number_parse_real answers only yes or no. It accepts an optional sign, digits with an
// optional point, and an optional exponent. It refuses forms strtod would take: hex floats, nan,
// inf, surrounding spaces, and an exponent that overflows, as in 1e999.
TEST(NumberText, RealNumbersInPlainAndExponentForm) {
  struct RealCase {
    const char* text;
    bool ok;
    double value;
  };
  const RealCase kCases[] = {
      {"1.5", true, 1.5},   {"-2", true, -2.0},   {"+0.25", true, 0.25}, {".5", true, 0.5},
      {"5.", true, 5.0},    {"1e2", true, 100.0}, {"1E2", true, 100.0},  {"2.5e-1", true, 0.25},
      {"+1e+2", true, 100.0}, {"007", true, 7.0},
      // Junk that a lenient reader cuts short or reads as something else.
      {"", false, 0},       {".", false, 0},      {"-", false, 0},       {"+", false, 0},
      {"1.5x", false, 0},   {"1.2.3", false, 0},  {"e2", false, 0},      {"1e", false, 0},
      {"1e+", false, 0},    {".e2", false, 0},    {"--1", false, 0},     {"+-1", false, 0},
      {" 1", false, 0},     {"1 ", false, 0},     {"0x10", false, 0},    {"0x1p3", false, 0},
      {"nan", false, 0},    {"inf", false, 0},    {"-inf", false, 0},    {"1e999", false, 0},
      {"1,5", false, 0},
  };
  for (const RealCase& c : kCases) {
    // 123.0 is none of the accepted values. The exact EXPECT_EQ on doubles holds because every
    // expected value (1.5, 0.25, 100, 7 and so on) is exactly representable in binary.
    double out = 123.0;
    EXPECT_EQ(cyc_number_parse_real(c.text, &out), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(out, c.ok ? c.value : 123.0) << '"' << c.text << '"';
  }
}

// cyc_number_parse_list splits the text on sep and needs exactly count fields, each a whole
// decimal in 0..1000. "0x10x480" split on 'x' gives three fields where two are needed, so it fails
// on the count. "5,-1" fails on the range.
TEST(NumberText, ListsOfNumbersAreWholeToo) {
  struct ListCase {
    const char* text;
    char sep;
    int count;
    bool ok;
  };
  const ListCase kCases[] = {
      {"512x480", 'x', 2, true},   {"0,256,512,480", ',', 4, true}, {"512x480junk", 'x', 2, false},
      {"512x", 'x', 2, false},     {"x480", 'x', 2, false},          {"512x480x1", 'x', 2, false},
      {"512", 'x', 2, false},      {"1,2,3", ',', 4, false},         {"1,2,3,4,", ',', 4, false},
      {"0x10x480", 'x', 2, false}, {"1e3,2", ',', 2, false},         {"5,-1", ',', 2, false},
  };
  for (const ListCase& c : kCases) {
    // 7 is in range for every list. If out[0] is still 7 after "512x480junk", the valid first
    // field 512 was not stored before the bad one was found.
    int64_t out[4] = {7, 7, 7, 7};
    EXPECT_EQ(cyc_number_parse_list(c.text, c.sep, c.count, 0, 1000, out), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(out[0], 7) << c.text << ": left alone when refused";
    }
  }
  // 480 arriving in geometry[3] shows that the fields are stored in the order they appear in the
  // text.
  int64_t geometry[4];
  ASSERT_TRUE(cyc_number_parse_list("0,256,512,480", ',', 4, 0, 1000, geometry));
  EXPECT_EQ(geometry[3], 480);
}

// cyc_number_read puts a refusal line around the parse: the owner's name, then the value, then the
// range. The value is quoted when it is not decimal and bare when it is only out of range. The
// range is shown as "lo..hi", or as "lo or more" when hi is INT64_MAX.
TEST(NumberText, RefusalNamesItsOwnerAndTheRange) {
  char why[160] = "";
  int64_t out = 0;
  EXPECT_TRUE(cyc_number_read("--scale", "3", 1, 8, &out, why, sizeof why));
  EXPECT_EQ(out, 3);
  // On success, why stays the empty string it was given.
  EXPECT_STREQ(why, "");
  EXPECT_FALSE(cyc_number_read("--scale", "99", 1, 8, &out, why, sizeof why));
  EXPECT_STREQ(why, "--scale: 99 is out of range (1..8)");
  EXPECT_FALSE(cyc_number_read("--frames", "12abc", 0, INT64_MAX, &out, why, sizeof why));
  EXPECT_STREQ(why, "--frames: \"12abc\" is not a whole decimal number (0 or more)");
  EXPECT_FALSE(cyc_number_read("wait", "", 0, INT64_MAX, &out, why, sizeof why));
  EXPECT_STREQ(why, "wait: \"\" is not a whole decimal number (0 or more)");
  // A null owner drops the "name: " prefix entirely.
  EXPECT_FALSE(cyc_number_read(nullptr, "-1", 0, INT64_MAX, &out, why, sizeof why));
  EXPECT_STREQ(why, "-1 is out of range (0 or more)");
  // A long or unprintable value is quoted short and plain; a small buffer is cut, not overrun.
  EXPECT_FALSE(cyc_number_read("X", std::string(100, '7') + "\n", 0, 9, &out, why, sizeof why));
  // The 100 sevens are cut to 40 and marked with "...". The trailing newline falls past the cut,
  // so the message stays on one line.
  EXPECT_EQ(std::string(why), "X: \"" + std::string(40, '7') + "...\" is not a whole decimal number (0..9)");
  EXPECT_FALSE(cyc_number_read("X", "a\tb", 0, 9, &out, why, sizeof why));
  EXPECT_STREQ(why, "X: \"a?b\" is not a whole decimal number (0..9)");
  // Eight bytes hold seven characters and the terminator, so "--frames: ..." becomes "--frame".
  char tiny[8];
  EXPECT_FALSE(cyc_number_read("--frames", "x", 0, 9, &out, tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "--frame");
  // With a null buffer of size 0, only the verdict comes back.
  EXPECT_FALSE(cyc_number_read(nullptr, "-3", 0, INT64_MAX, &out, nullptr, 0));
}

// A user's text quoted back in a refusal: cut between characters with a
// mark, never inside a character; a text that fits is whole and unmarked.
TEST(NumberText, QuotedTextIsCutBetweenCharactersWithAMark) {
  const std::string e = "\xC3\xA9", han = "\xE4\xB8\x83";  // two- and three-byte characters
  // times repeats s n times. It is used to place a multi-byte character exactly across the 40-byte
  // cut.
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // "a" plus 30 two-byte characters is 61 bytes. The first 40 bytes end in the middle of the 20th
  // character, so the cut steps back to 39 bytes ("a" and 19 characters). Fourteen three-byte
  // characters make 42 bytes. The 14th character spans bytes 39 to 41, so 39 bytes are kept.
  const struct {
    const char* name;
    std::string text, quoted;
  } cases[] = {
      {"40 bytes fit whole", times(e, 20), times(e, 20)},
      {"a two-byte character across the cut", "a" + times(e, 30), "a" + times(e, 19) + "..."},
      {"a three-byte character across the cut", times(han, 14), times(han, 13) + "..."},
      {"plain text cut at 40", std::string(41, '7'), std::string(40, '7') + "..."},
      {"control characters shown as ?", "a\tb", "a?b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cyc_number_quoted(c.text), c.quoted);
  }
  // The refusal line quotes the user's text with the same cut as cyc_number_quoted, multi-byte
  // characters included.
  char why[200] = "";
  int64_t out = 0;
  EXPECT_FALSE(cyc_number_read("wait", "a" + times(e, 30), 0, 9, &out, why, sizeof why));
  EXPECT_EQ(std::string(why), "wait: \"a" + times(e, 19) + "...\" is not a whole decimal number (0..9)");
}

}  // namespace
