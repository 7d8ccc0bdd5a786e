// moderation.ini: reading, the list operations and the file they write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/netplay/launcher_moderation.h"
#include "runtime/files/shown_text.h"

namespace {
// The byte length of the header that save writes ahead of any entry. Tests compare only what
// follows it.
const size_t kHeaderBytes = 561;

class Moderation : public ::testing::Test {
 protected:
  // Each test has its own folder, so a load there finds no file until the test writes one.
  void SetUp() override {
    char tmpl[] = "/tmp/netplay_mod_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string file() const { return dir_ + "/moderation.ini"; }
  void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string entry(int i, int* state = nullptr) const {
    char id[40], label[64];
    if (!vog_moderation_get(i, id, sizeof id, label, sizeof label, state)) return "<none>";
    return std::string(id) + "=" + label;
  }
  std::string dir_;
};

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every byte of text belongs to a well-formed UTF-8 character.
bool valid_utf8(const std::string& text) {
  // cyc_utf8_take gives the byte length of the leading character and 0 for a malformed one, which
  // ends the check with false.
  uint32_t code = 0;
  for (size_t at = 0, n = 0; at < text.size(); at += n)
    if ((n = cyc_utf8_take(text.data() + at, text.size() - at, &code)) == 0) return false;
  return true;
}
}  // namespace

// Lines are read whole, however long: no tail of a comment, label or id
// becomes an entry of its own.
TEST_F(Moderation, LongLinesAreReadWhole) {
  // Every line below runs past 511 bytes, so a reader working in fixed pieces could take its tail,
  // such as "acct42" or "bob = B", for a line of its own. The expected first entries show that
  // only the start of a line decides what it is. They also show that labels stop at 63 bytes and
  // that blanks before an id are skipped.
  const std::string pad(511, 'x');
  struct Case {
    const char* what;
    std::string line;
    std::string first;  // the list's only entry, or "<none>"
  } cases[] = {
      {"a comment whose tail is an id", "#" + std::string(510, '-') + "acct42", "<none>"},
      {"a 528-character comment", "#" + std::string(510, '-') + "acct42 = mallory", "<none>"},
      {"a long label", "alice = " + std::string(503, 'L') + "acct42 = x", "alice=" + std::string(63, 'L')},
      {"a long id", std::string(511, 'i') + "acct42", "<none>"},
      {"blanks before an id", std::string(700, ' ') + "bob = B", "bob=B"},
      {"a long line ending in CR LF", "carol = " + pad + "\r", "carol=" + std::string(63, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("[blocked]\n" + c.line + "\n");
    vog_moderation_load(dir_.c_str());
    EXPECT_EQ(entry(0), c.first);
    EXPECT_EQ(entry(1), "<none>");
    // acct42 ends every case but never starts a line, so it is never blocked.
    EXPECT_EQ(vog_moderation_is_blocked("acct42"), 0);
  }
  // A last line without a line feed still counts.
  write("[ignored]\ndave = D");
  vog_moderation_load(dir_.c_str());
  EXPECT_EQ(entry(0), "dave=D");
}

TEST_F(Moderation, ReadsKnownSectionsTrimmedAndSkipsTheRest) {
  // Only [ignored] and [blocked], in exact lower case, are read. Lines are skipped when they come
  // before the first section, sit in [Ignored] or [other], have an empty id, or have a 40-byte id.
  // "bob" without "=" gets an empty label. Blanks and the CR around an id or label are trimmed,
  // while inner spaces stay. carol's 80-byte label keeps 63 bytes.
  write("# comment\n; other\n  id0 = before\n[ignored]\n  alice  =  Alice  Smith \r\n"
        "[Ignored]\nnope = x\n[blocked]\nbob\n=empty\n" + std::string(40, 'k') + " = long\n"
        "carol=" + std::string(80, 'c') + "\n[other]\nzed = z\n");
  vog_moderation_load(dir_.c_str());
  ASSERT_EQ(vog_moderation_count(), 3);
  int state = 0;
  EXPECT_EQ(entry(0, &state), "alice=Alice  Smith");
  // State 1 marks an ignored entry and 2 a blocked one; 0 means the id is not listed.
  EXPECT_EQ(state, 1);
  EXPECT_EQ(entry(1, &state), "bob=");
  EXPECT_EQ(state, 2);
  EXPECT_EQ(entry(2), "carol=" + std::string(63, 'c'));
  EXPECT_EQ(vog_moderation_state("alice"), 1);
  EXPECT_EQ(vog_moderation_is_hidden("alice"), 1);
  EXPECT_EQ(vog_moderation_is_blocked("alice"), 0);
  EXPECT_EQ(vog_moderation_is_blocked("bob"), 1);
  EXPECT_EQ(vog_moderation_state("Alice"), 0);  // ids match byte for byte
  EXPECT_EQ(vog_moderation_state(nullptr), 0);
  EXPECT_EQ(vog_moderation_state("nope"), 0);
  EXPECT_EQ(entry(3), "<none>");
  EXPECT_EQ(entry(-1), "<none>");
}

TEST_F(Moderation, MissingFileLoadsEmptyAndSavesTheBareHeader) {
  vog_moderation_load(dir_.c_str());
  EXPECT_EQ(vog_moderation_count(), 0);
  // With no entries, save still writes a file holding only the header, whose last line is the
  // 68-byte note checked below.
  EXPECT_EQ(moderation_save(), 0);
  std::string text = read();
  EXPECT_EQ(text.size(), kHeaderBytes);
  EXPECT_EQ(text.rfind("# Written by the launcher; safe to edit by hand while it is closed.\n"),
            kHeaderBytes - 68);
}

TEST_F(Moderation, SetRewritesTheFileInGroupsAndReadsBack) {
  vog_moderation_load(dir_.c_str());
  // Each set saves the file at once. Ignored entries are written first, then blocked ones. Each
  // group follows a blank line and its header, and each entry is written as "id = label" even when
  // the label is empty.
  vog_moderation_set("b1", "Blocky", 2);
  vog_moderation_set("i1", "Quiet", 1);
  vog_moderation_set("i2", nullptr, 1);
  std::string text = read();
  EXPECT_EQ(text.substr(kHeaderBytes), "\n[ignored]\ni1 = Quiet\ni2 = \n\n[blocked]\nb1 = Blocky\n");
  // Blocked turned ignored keeps its label when no new one is given.
  vog_moderation_set("b1", "", 1);
  EXPECT_EQ(vog_moderation_state("b1"), 1);
  EXPECT_EQ(entry(0), "b1=Blocky");
  EXPECT_EQ(read().substr(kHeaderBytes), "\n[ignored]\nb1 = Blocky\ni1 = Quiet\ni2 = \n");
  // Removing the first of three moves the last into its place.
  vog_moderation_set("b1", nullptr, 0);
  EXPECT_EQ(entry(0), "i2=");
  EXPECT_EQ(entry(1), "i1=Quiet");
  // Removing an absent id, or a NULL/empty id, changes nothing.
  vog_moderation_set("ghost", "x", 0);
  vog_moderation_set("", "x", 2);
  vog_moderation_set(nullptr, "x", 2);
  EXPECT_EQ(vog_moderation_count(), 2);
  vog_moderation_load(dir_.c_str());
  EXPECT_EQ(vog_moderation_count(), 2);
  EXPECT_EQ(vog_moderation_state("i1"), 1);
}

// Of the 520 lines, only the first 512 load. A set for a new id on the full table neither adds it
// nor rewrites the file, which stays byte for byte as before.
TEST_F(Moderation, TableHolds512AndAFullTableLeavesTheFileAlone) {
  vog_moderation_load(dir_.c_str());
  std::string text = "[blocked]\n";
  for (int i = 0; i < 520; ++i) text += "id" + std::to_string(i) + " = n\n";
  write(text);
  vog_moderation_load(dir_.c_str());
  EXPECT_EQ(vog_moderation_count(), 512);
  std::string before = read();
  vog_moderation_set("newcomer", "x", 1);
  EXPECT_EQ(vog_moderation_count(), 512);
  EXPECT_EQ(vog_moderation_state("newcomer"), 0);
  EXPECT_EQ(read(), before);
}

TEST_F(Moderation, ServerTextsCannotInjectLines) {
  vog_moderation_load(dir_.c_str());
  // Ids that hold a line feed or an "=", or that start with "#", are refused, so none of these
  // three is stored.
  vog_moderation_set("evil\n[ignored]\nvictim", "x", 2);  // refused: it would not read back as itself
  vog_moderation_set("a=b", "x", 2);
  vog_moderation_set("#c", "x", 2);
  EXPECT_EQ(vog_moderation_count(), 0);
  // The label's line feeds become spaces, so it stays one label of one entry and victim is never
  // listed.
  vog_moderation_set("acct", "Nice\n[blocked]\nvictim = y", 1);
  vog_moderation_load(dir_.c_str());
  ASSERT_EQ(vog_moderation_count(), 1);
  EXPECT_EQ(vog_moderation_state("victim"), 0);
  EXPECT_EQ(entry(0), "acct=Nice [blocked] victim = y");
}

TEST_F(Moderation, BlockedIdsJoinAndCountPastAShortBuffer) {
  vog_moderation_load(dir_.c_str());
  // With nothing blocked, the joined list is empty and its length is 0.
  EXPECT_EQ(vog_moderation_blocked_ids(nullptr, 0), 0u);
  vog_moderation_set("abcd", "", 2);
  vog_moderation_set("quiet", "", 1);
  vog_moderation_set("xy", "", 2);
  // Only blocked ids are joined, with ";", giving "abcd;xy" of 7 bytes, and that full length is
  // returned whatever the buffer. The 6-byte buffer takes "abcd" and stops rather than write part
  // of "xy". A null buffer only measures.
  char six[6] = "-----";
  EXPECT_EQ(vog_moderation_blocked_ids(six, sizeof six), 7u);
  EXPECT_STREQ(six, "abcd");
  char big[32];
  EXPECT_EQ(vog_moderation_blocked_ids(big, sizeof big), 7u);
  EXPECT_STREQ(big, "abcd;xy");
  EXPECT_EQ(vog_moderation_blocked_ids(nullptr, 0), 7u);
  // The separator cannot come in inside an id, from the server or the file.
  vog_moderation_set("evil;victim", "x", 2);
  EXPECT_EQ(vog_moderation_state("evil;victim"), 0);
  std::ofstream(file(), std::ios::app) << "evil;victim = x\n";
  vog_moderation_load(dir_.c_str());
  EXPECT_EQ(vog_moderation_blocked_ids(big, sizeof big), 7u);
  EXPECT_STREQ(big, "abcd;xy");
  // A 2-byte buffer has room for one byte, too little for "abcd", so it is left empty.
  char two[2] = "z";
  EXPECT_EQ(vog_moderation_blocked_ids(two, sizeof two), 7u);
  EXPECT_STREQ(two, "");
}

// Labels of multi-byte characters at the 63-byte limit end on a whole
// character, whether read from the file or given by the server, and the next
// save writes valid UTF-8 that reads back the same.
TEST_F(Moderation, MultiByteLabelsEndOnWholeCharacters) {
  // The emoji is 4 bytes and the kanji 3, against the 63-byte limit. 16 emoji are 64 bytes and
  // keep 15 (60). 15 emoji plus three bytes of a 16th drop the broken tail. 22 kanji are 66 bytes
  // and keep 21 (63). "ab" plus 21 kanji is 65 bytes and keeps "ab" plus 20 (62).
  const std::string emoji = "\xF0\x9F\x90\xB2", kanji = "\xE9\xBE\x8D";
  const struct {
    std::string label, kept;
  } cases[] = {
      {times(emoji, 16), times(emoji, 15)},
      {times(emoji, 15) + emoji.substr(0, 3), times(emoji, 15)},  // as an older version cut it
      {times(kanji, 22), times(kanji, 21)},
      {times(kanji, 21), times(kanji, 21)},
      {"ab" + times(kanji, 21), "ab" + times(kanji, 20)},
  };
  std::string file = "[ignored]\n";
  for (size_t i = 0; i < std::size(cases); ++i) file += "f" + std::to_string(i) + " = " + cases[i].label + "\n";
  write(file);
  vog_moderation_load(dir_.c_str());
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The file's five entries take indexes 0 to 4, so each label set here lands at 5 + i.
    vog_moderation_set(("s" + std::to_string(i)).c_str(), cases[i].label.c_str(), 2);
    EXPECT_EQ(entry(int(i)), "f" + std::to_string(i) + "=" + cases[i].kept) << "from the file, case " << i;
    EXPECT_EQ(entry(int(std::size(cases) + i)), "s" + std::to_string(i) + "=" + cases[i].kept)
        << "from the server, case " << i;
  }
  const std::string saved = read();
  EXPECT_TRUE(valid_utf8(saved)) << saved;
  vog_moderation_load(dir_.c_str());
  ASSERT_EQ(vog_moderation_count(), int(2 * std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(entry(int(i)), "f" + std::to_string(i) + "=" + cases[i].kept) << "read back, case " << i;
  // Removing an entry saves again, and the file is still valid UTF-8.
  vog_moderation_set("f0", nullptr, 0);
  EXPECT_TRUE(valid_utf8(read()));
}
