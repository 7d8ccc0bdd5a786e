// Session settings text "nes-session/1".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/state/session.h"

namespace {
// Builds key names "k1", "k2" and so on for the capacity test, cutting text that passes 32 bytes.
std::string numbered(const char* prefix, int i) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%d", prefix, i);
  return b;
}
// Two host-side settings: the getters read them and the appliers write them. SetUp resets them to
// "1" and "80".
char speed[96] = "1", volume[96] = "80";
// Copies v into a 96-byte setting, cutting longer text.
void set(char* dst, const char* v) { std::snprintf(dst, 96, "%s", v); }
// Counts applies per key, applied-callback calls and reset calls. SetUp zeroes all of them.
int speed_applies, volume_applies, applied_calls, resets;
void get_speed(char* b, int n) { std::snprintf(b, n, "%s", speed); }
// Adds an "x" prefix, so the written text shows whether the display getter or the plain one was
// used.
void get_speed_display(char* b, int n) { std::snprintf(b, n, "x%s", speed); }
void get_volume(char* b, int n) { std::snprintf(b, n, "%s", volume); }
int apply_speed(const char* v) { speed_applies++; set(speed, v); return 1; }
// Counts every attempt, then refuses "loud" before touching volume. A refused value therefore
// leaves the old one in place.
int apply_volume(const char* v) {
  volume_applies++;
  if (std::strcmp(v, "loud") == 0) return 0;
  set(volume, v);
  return 1;
}
void reset_speed() { resets++; }
void on_applied() { applied_calls++; }

// The session registry is process-wide, so it is cleared around each test and the two settings are
// reset.
struct SessionTest : ::testing::Test {
  char msg[256] = {};
  void SetUp() override {
    cyc_session_clear_for_tests();
    set(speed, "1");
    set(volume, "80");
    speed_applies = volume_applies = applied_calls = resets = 0;
  }
  void TearDown() override { cyc_session_clear_for_tests(); }
  // speed gets a reset hook and volume gets none, which cyc_session_reset_all tells apart.
  void two_keys() {
    ASSERT_EQ(session_key_register("speed", get_speed, apply_speed, reset_speed), 1);
    ASSERT_EQ(session_key_register("volume", get_volume, apply_volume, nullptr), 1);
  }
};
}  // namespace

TEST_F(SessionTest, WriteThenReadRoundTrip) {
  two_keys();
  cyc_session_set_display_getter("speed", get_speed_display);
  cyc_session_set_applied_callback(on_applied);
  char text[256];
  // With a last argument of 0, the output is the header line followed by one key=value line per
  // registered key, in registration order. The return value is the length of the text.
  int n = session_write(text, sizeof text, 0);
  EXPECT_STREQ(text, "nes-session/1\nspeed=1\nvolume=80\n");
  EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
  char shown[256];
  // With 1, speed is written through its display getter, giving "x1".
  session_write(shown, sizeof shown, 1);
  EXPECT_STREQ(shown, "nes-session/1\nspeed=x1\nvolume=80\n");

  set(speed, "3");
  set(volume, "10");
  // Reading the first text writes "1" and "80" back over "3" and "10". It calls the applied
  // callback once and marks each key read as settled.
  ASSERT_EQ(session_read(text, msg, sizeof msg), 1) << msg;
  EXPECT_STREQ(speed, "1");
  EXPECT_STREQ(volume, "80");
  EXPECT_EQ(applied_calls, 1);
  EXPECT_EQ(cyc_session_key_settled("volume"), 1);
  // Only speed has a reset hook, so resetting all keys counts 1.
  cyc_session_reset_all();
  EXPECT_EQ(resets, 1);
}

TEST_F(SessionTest, ReadRefusals) {
  two_keys();
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"nes-session/1", "not a nes-session/1 configuration"},
      {"nes-session/2\nspeed=1\n", "not a nes-session/1 configuration"},
      {"nes-session/1\nspeed=2\n", "host did not settle 'volume'"},
      {"nes-session/1\nspeed=2\npitch=1\n", "unknown session key 'pitch'"},
      {"nes-session/1\nspeed\n", "malformed line 'speed'"},
      {"nes-session/1\nvolume=loud\n", "cannot apply volume=loud"},
      {"nes-session/1\n", "host did not settle 'speed'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    set(speed, "1");
    EXPECT_EQ(session_read(c.text, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, c.message);
  }
  // The key applied before the failure stays applied.
  set(speed, "1");
  // This refusal names volume as unsettled, yet speed keeps the 7 applied before it.
  session_read("nes-session/1\nspeed=7\n", msg, sizeof msg);
  EXPECT_STREQ(speed, "7");
  EXPECT_EQ(session_read("nope", nullptr, 0), 0);  // no message buffer: still refused
}

// Blank lines are skipped, and a key given twice is applied twice. Here speed is applied for 2 and
// then 4, so the last value stays and speed_applies reaches 2.
TEST_F(SessionTest, EmptyLinesIgnoredAndRepeatsApplied) {
  two_keys();
  ASSERT_EQ(session_read("nes-session/1\n\nspeed=2\n\nspeed=4\nvolume=5", msg, sizeof msg), 1) << msg;
  EXPECT_EQ(speed_applies, 2);
  EXPECT_STREQ(speed, "4");
  EXPECT_STREQ(volume, "5");  // last line without its line feed
}

TEST_F(SessionTest, TruncatedWriteReportsFullLength) {
  two_keys();
  char small[10];
  // The full text is 32 characters. With 10 bytes, 9 characters and the terminator are stored and
  // 14 is returned, the header line's length.
  EXPECT_EQ(session_write(small, sizeof small, 0), 14);
  EXPECT_STREQ(small, "nes-sessi");
  // A null buffer gives 0 whatever size is passed.
  EXPECT_EQ(session_write(nullptr, 10, 0), 0);
  char mid[20];
  int n = session_write(mid, sizeof mid, 0);
  // With 20 bytes the result is above 20 while 19 characters are stored. A result at or above the
  // buffer size goes with cut text.
  EXPECT_GT(n, 20);
  EXPECT_EQ(std::strlen(mid), 19u);
}

TEST_F(SessionTest, RegistrationRules) {
  std::string n31(31, 'k'), n32(32, 'k');
  // Key names may have up to 31 characters. A getter and an applier are required, and the reset
  // hook is optional.
  EXPECT_EQ(session_key_register(n31.c_str(), get_speed, apply_speed, nullptr), 1);
  EXPECT_EQ(session_key_register(n32.c_str(), get_speed, apply_speed, nullptr), 0);
  EXPECT_EQ(session_key_register("x", nullptr, apply_speed, nullptr), 0);
  EXPECT_EQ(session_key_register("x", get_speed, nullptr, nullptr), 0);
  EXPECT_EQ(cyc_session_has_key(n31.c_str()), 1);
  EXPECT_EQ(cyc_session_set_display_getter("missing", get_speed), 0);
  for (int i = 1; i < CYC_SESSION_KEY_MAX; i++)
    ASSERT_EQ(session_key_register(numbered("k", i).c_str(), get_speed, apply_speed, nullptr), 1);
  // n31 plus k1 to k(max-1) fill every slot, so any further new name is refused. The name used
  // implies a maximum of 12.
  EXPECT_EQ(session_key_register("thirteenth", get_speed, apply_speed, nullptr), 0);
  EXPECT_EQ(session_key_register("k1", get_volume, apply_volume, nullptr), 1);  // existing name: replaced
}

TEST_F(SessionTest, EscapeRoundTrip) {
  const char* text = "nes-session/1\nspeed=1\nvolume=80\n";
  char esc[64], back[64];
  // Escaping turns each line feed into ';', giving one line, and unescaping turns them back.
  cyc_session_escape(text, esc, sizeof esc);
  EXPECT_STREQ(esc, "nes-session/1;speed=1;volume=80;");
  cyc_session_unescape(esc, back, sizeof back);
  EXPECT_STREQ(back, text);
  char tiny[5];
  // Escaped output is cut to the buffer with a terminator: 5 bytes hold "nes-". A null source
  // gives "".
  cyc_session_escape(text, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "nes-");
  cyc_session_escape(nullptr, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "");
}
