// Cheat command language, the hold table and the frame schedule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bus.h"
#include "runtime/state/cheats.h"

namespace {
// Each test starts with an empty cheat state and zeroed RAM, so holds or scheduled entries from
// another test cannot leak in. TearDown also drops the write hook, because record_write fills a
// global.
struct CheatTest : ::testing::Test {
  char msg[128] = {};
  void SetUp() override {
    cyc_cheat_reset();
    std::memset(cyc_hw.ram, 0, sizeof cyc_hw.ram);
  }
  void TearDown() override {
    cyc_cheat_reset();
    cyc_cheat_set_write_hook(nullptr);
  }
  // Uses EXPECT rather than ASSERT, so a refused text reports the text and message, then returns a
  // zeroed cheat and lets the test go on.
  CycCheat parse(const char* text) {
    CycCheat c{};
    EXPECT_TRUE(cyc_cheat_parse(text, &c, msg, sizeof msg)) << text << ": " << msg;
    return c;
  }
  // Parses and applies at once, outside the frame schedule.
  void run(const char* text) { cyc_cheat_apply(parse(text)); }
};

// Global because the write hook is a plain function pointer with no context argument.
std::vector<std::pair<uint16_t, uint8_t>> hook_writes;
void record_write(uint16_t a, uint8_t v) { hook_writes.push_back({a, v}); }
}  // namespace

// The if_op codes these cases fix are: == 0, != 1, < 2, <= 3, > 4, >= 5, & 6, !& 7. Numbers are
// hex with or without a $ or 0x prefix. Command words ignore case, leading blanks, a # comment and
// a trailing CR LF. "unhold all" covers $0000-$FFFF.
TEST_F(CheatTest, ParseAccepts) {
  struct Case {
    const char* text;
    int32_t kind;
    uint16_t first, last;
    uint8_t value, has_if;
    int32_t if_op;
    uint16_t if_address;
    uint8_t if_value;
  } cases[] = {
      {"poke 10 ff", CYC_CHEAT_POKE, 0x10, 0x10, 0xFF, 0, 0, 0, 0},
      {"POKE $0010 0xFF", CYC_CHEAT_POKE, 0x10, 0x10, 0xFF, 0, 0, 0, 0},
      {"\t HOLD 7E0-7E3 63 IF 7F0 == 01 # keep lives", CYC_CHEAT_HOLD, 0x7E0, 0x7E3, 0x63, 1, 0, 0x7F0, 1},
      {"POKE 6000-DFFF 00", CYC_CHEAT_POKE, 0x6000, 0xDFFF, 0, 0, 0, 0, 0},
      {"hold_max 10 05", CYC_CHEAT_HOLD_MAX, 0x10, 0x10, 5, 0, 0, 0, 0},
      {"Hold_Min 10 05\r\n", CYC_CHEAT_HOLD_MIN, 0x10, 0x10, 5, 0, 0, 0, 0},
      {"UNHOLD 304-305", CYC_CHEAT_UNHOLD, 0x304, 0x305, 0, 0, 0, 0, 0},
      {"unhold all", CYC_CHEAT_UNHOLD_ALL, 0, 0xFFFF, 0, 0, 0, 0, 0},
      {"POKE 1FFF 1 if 10 != 2", CYC_CHEAT_POKE, 0x1FFF, 0x1FFF, 1, 1, 1, 0x10, 2},
      {"POKE 10 1 IF 11<2", CYC_CHEAT_POKE, 0x10, 0x10, 1, 1, 2, 0x11, 2},
      {"POKE 10 1 IF 11 <= 2", CYC_CHEAT_POKE, 0x10, 0x10, 1, 1, 3, 0x11, 2},
      {"POKE 10 1 IF 11 > 2", CYC_CHEAT_POKE, 0x10, 0x10, 1, 1, 4, 0x11, 2},
      {"POKE 10 1 IF 11 >= 2", CYC_CHEAT_POKE, 0x10, 0x10, 1, 1, 5, 0x11, 2},
      {"POKE 10 1 IF 11 & 80", CYC_CHEAT_POKE, 0x10, 0x10, 1, 1, 6, 0x11, 0x80},
      {"POKE 10 1 IF 11 !& 80", CYC_CHEAT_POKE, 0x10, 0x10, 1, 1, 7, 0x11, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CycCheat p = parse(c.text);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.first, c.first);
    EXPECT_EQ(p.last, c.last);
    EXPECT_EQ(p.value, c.value);
    EXPECT_EQ(p.has_if, c.has_if);
    EXPECT_EQ(p.if_op, c.if_op);
    EXPECT_EQ(p.if_address, c.if_address);
    EXPECT_EQ(p.if_value, c.if_value);
  }
}

// Every text must fail with exactly this message. A range must lie wholly inside $0000-$1FFF or
// $6000-$DFFF; for example, 1FFF-2000 is refused because its end is outside.
TEST_F(CheatTest, ParseRefusals) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"PEEK 10 00", "unknown cheat command"},
      {"POKES 10 00", "unknown cheat command"},
      {"", "unknown cheat command"},
      {"POKE zz 00", "cheat: bad address"},
      {"POKE 10000 00", "cheat: bad address"},
      {"POKE $ 00", "cheat: bad address"},
      {"HOLD 7E3-7E0 63", "cheat: bad address range"},
      {"HOLD 7E0-xyz 63", "cheat: bad address range"},
      {"POKE 2000 00", "cheat: $2000-$2000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
      {"POKE 1FFF-2000 00", "cheat: $1FFF-$2000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
      {"POKE 6000-E000 00", "cheat: $6000-$E000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
      {"POKE 10 100", "cheat: bad byte value"},
      {"POKE 10", "cheat: bad byte value"},
      {"HOLD 10 05 extra", "cheat: trailing text"},
      {"HOLD 10 05 IF 11 = 01", "cheat: IF needs == != < <= > >= & !&"},
      {"HOLD 10 05 IF zz == 01", "cheat: bad IF address"},
      {"HOLD 10 05 IF 11 == 100", "cheat: bad IF byte"},
      {"UNHOLD 10 05", "cheat: trailing text"},
      {"UNHOLD ALL 10", "cheat: trailing text"},
      // A number runs to a blank, an operator or the end: digits that run on
      // into a word are no number, never the number of their first digits.
      {"UNHOLD ALLX", "cheat: bad address"},
      {"POKE 10G 00", "cheat: bad address"},
      {"HOLD 7E0-7E3Z 63", "cheat: bad address range"},
      {"POKE 10 1IF 11 == 01", "cheat: bad byte value"},
      {"POKE 10 FFIF 11 == 01", "cheat: bad byte value"},
      {"POKE 10 0x1if 11 == 01", "cheat: bad byte value"},
      {"HOLD 10 05 IF 11IF == 01", "cheat: bad IF address"},
      {"HOLD 10 05 IF 11 == 01X", "cheat: bad IF byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CycCheat out{};
    // A sentinel in value shows that a failed parse leaves the output untouched.
    out.value = 0x5A;
    EXPECT_FALSE(cyc_cheat_parse(c.text, &out, msg, sizeof msg));
    EXPECT_STREQ(msg, c.message);
    EXPECT_EQ(out.value, 0x5A);  // nothing stored on failure
  }
}

// $0810 lands on ram[0x010] because $0810 & $07FF = $010. The hook sees the address as written and
// fires only when a byte changes. Of the four pokes, the repeat of 7F and the poke whose condition
// is false write nothing, so two writes remain.
TEST_F(CheatTest, PokeWritesOnceAndHonoursConditionAndRam) {
  hook_writes.clear();
  cyc_cheat_set_write_hook(record_write);
  run("POKE 0810 7F");  // mirrors of $0000-$07FF
  EXPECT_EQ(cyc_hw.ram[0x010], 0x7F);
  run("POKE 10 7F");  // already that value: no write reported
  run("POKE 11 01 IF 12 == 03");
  EXPECT_EQ(cyc_hw.ram[0x11], 0);
  cyc_hw.ram[0x12] = 3;
  run("POKE 11 01 IF 12 == 03");
  EXPECT_EQ(cyc_hw.ram[0x11], 1);
  ASSERT_EQ(hook_writes.size(), 2u);
  EXPECT_EQ(hook_writes[0], (std::pair<uint16_t, uint8_t>{0x0810, 0x7F}));
  run("POKE 8000 01");  // outside the RAM ranges is refused at parse time; $8000 is ROM
  EXPECT_EQ(hook_writes.size(), 2u);
}

// hold_max caps a byte at the value: 03 stays and 09 becomes 05. hold_min raises it: 09 stays and
// 03 becomes 05. The conditional hold writes only once ram[0x21] has bit 7 set.
TEST_F(CheatTest, HoldMaxMinAndConditionalHolds) {
  cyc_hw.ram[0x10] = 0x03;
  cyc_hw.ram[0x11] = 0x09;
  cyc_hw.ram[0x12] = 0x09;
  cyc_hw.ram[0x13] = 0x03;
  run("HOLD_MAX 10-11 05");
  run("HOLD_MIN 12-13 05");
  run("HOLD 20 AA IF 21 & 80");
  EXPECT_EQ(cyc_hw.ram[0x11], 0x09);  // a hold is enforced by the next frame, not when added
  cyc_cheat_run_frame(0);
  EXPECT_EQ(cyc_hw.ram[0x10], 0x03);
  EXPECT_EQ(cyc_hw.ram[0x11], 0x05);
  EXPECT_EQ(cyc_hw.ram[0x12], 0x09);
  EXPECT_EQ(cyc_hw.ram[0x13], 0x05);
  EXPECT_EQ(cyc_hw.ram[0x20], 0x00);
  cyc_hw.ram[0x21] = 0x80;
  cyc_cheat_run_frame(1);
  EXPECT_EQ(cyc_hw.ram[0x20], 0xAA);
  // Holds are listed in table order, joined by ", ", as a lowercase kind, a 4-digit range, a
  // 2-digit value and any condition.
  char text[256];
  cyc_cheat_format_holds(text, sizeof text);
  EXPECT_STREQ(text, "hold_max 0010-0011 05, hold_min 0012-0013 05, hold 0020-0020 AA if 0021 & 80");
}

// Unholding 304-305 splits 300-30F into 300-303 and 306-30F. HOLD 302-307 then trims these to
// 300-301 and 308-30F and adds itself, giving three holds.
TEST_F(CheatTest, UnholdSplitsOverlappingHolds) {
  run("HOLD 300-30F 11");
  run("UNHOLD 304-305");
  ASSERT_EQ(cyc_cheat_hold_count(), 2);
  CycCheat a{}, b{};
  cyc_cheat_hold_at(0, &a);
  cyc_cheat_hold_at(1, &b);
  EXPECT_EQ(a.first, 0x300);
  EXPECT_EQ(a.last, 0x303);
  EXPECT_EQ(b.first, 0x306);
  EXPECT_EQ(b.last, 0x30F);
  run("HOLD 302-307 22");  // a new hold first removes its range
  ASSERT_EQ(cyc_cheat_hold_count(), 3);
  cyc_cheat_run_frame(0);
  EXPECT_EQ(cyc_hw.ram[0x301], 0x11);
  EXPECT_EQ(cyc_hw.ram[0x304], 0x22);
  EXPECT_EQ(cyc_hw.ram[0x308], 0x11);
  run("UNHOLD ALL");
  EXPECT_EQ(cyc_cheat_hold_count(), 0);
}

// Fills the table with 256 one-byte holds at the even addresses $0000-$01FE. With no message
// buffer, the 257th is reported on stderr and returns 0.
TEST_F(CheatTest, HoldTableKeeps256) {
  for (int i = 0; i < 256; i++) {
    CycCheat c = parse("HOLD 0 01");
    c.first = c.last = static_cast<uint16_t>(i * 2);
    cyc_cheat_apply(c);
  }
  ASSERT_EQ(cyc_cheat_hold_count(), 256);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cyc_cheat_apply(parse("HOLD 7FF 01")), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cheat: more than 256 holds; $07FF ignored\n");
  EXPECT_EQ(cyc_cheat_hold_count(), 256);
  // While full, a hold that takes an old one's place is taken; a hold or an
  // unhold that would split one is refused and leaves the table as it was.
  char message[96] = "";
  // 1FE replaces the existing 1FE hold. The wide hold replaces three holds with one, freeing two
  // slots that 600 and 602 fill again. HOLD 1FC would split 1FA-1FE into three pieces (net +2),
  // and UNHOLD 1FC into two (net +1), so both are refused while the table is full.
  EXPECT_EQ(cyc_cheat_apply(parse("HOLD 1FE 05"), message, sizeof message), 1);
  CycCheat wide = parse("HOLD 0 01");
  wide.first = 0x1FA;
  wide.last = 0x1FE;
  ASSERT_EQ(cyc_cheat_apply(wide), 1);  // in place of 1FA, 1FC and 1FE
  ASSERT_EQ(cyc_cheat_apply(parse("HOLD 600 01")), 1);
  ASSERT_EQ(cyc_cheat_apply(parse("HOLD 602 01")), 1);
  ASSERT_EQ(cyc_cheat_hold_count(), 256);
  EXPECT_EQ(cyc_cheat_apply(parse("HOLD 1FC 09"), message, sizeof message), 0);
  EXPECT_STREQ(message, "cheat: more than 256 holds; $01FC ignored");
  EXPECT_EQ(cyc_cheat_apply(parse("UNHOLD 1FC"), message, sizeof message), 0);
  EXPECT_EQ(cyc_cheat_hold_count(), 256);
  bool intact = false;
  for (int i = 0; i < cyc_cheat_hold_count(); i++) {
    CycCheat h{};
    // Finds the 1FA hold and checks that the refused calls left its range and value as they were.
    if (cyc_cheat_hold_at(i, &h) && h.first == 0x1FA) intact = h.last == 0x1FE && h.value == 1;
  }
  EXPECT_TRUE(intact);
}

// run_frame(n) runs every pending entry whose frame is at or before n, in insertion order. Both
// frame-5 pokes run, and the later one leaves 2. A hold scheduled for frame 7 is already enforced
// when run_frame(7) returns.
TEST_F(CheatTest, ScheduleRunsByFrameInInsertionOrder) {
  ASSERT_TRUE(cyc_cheat_schedule(5, parse("POKE 10 01")));
  ASSERT_TRUE(cyc_cheat_schedule(3, parse("POKE 11 01")));
  ASSERT_TRUE(cyc_cheat_schedule(5, parse("POKE 10 02")));  // same frame: after the first
  ASSERT_TRUE(cyc_cheat_schedule(7, parse("HOLD 12 09")));
  cyc_cheat_run_frame(2);
  EXPECT_EQ(cyc_hw.ram[0x11], 0);
  cyc_cheat_run_frame(4);  // frames at or before 4 run, even when frame 3 was skipped
  EXPECT_EQ(cyc_hw.ram[0x11], 1);
  cyc_cheat_run_frame(5);
  EXPECT_EQ(cyc_hw.ram[0x10], 2);
  cyc_cheat_run_frame(7);
  EXPECT_EQ(cyc_hw.ram[0x12], 9);
  // Growing past the first 64 entries keeps the order.
  for (int i = 0; i < 200; i++) ASSERT_TRUE(cyc_cheat_schedule(100 + (i % 7), parse("POKE 13 01")));
  ASSERT_TRUE(cyc_cheat_schedule(50, parse("POKE 14 05")));
  cyc_cheat_run_frame(60);
  EXPECT_EQ(cyc_hw.ram[0x14], 5);
  EXPECT_EQ(cyc_hw.ram[0x13], 0);
}

// The per-frame cheat step is needed while an entry is still to come or a hold
// is in force, and only then.
TEST_F(CheatTest, ActiveWhileEntriesRemainOrAHoldIsInForce) {
  EXPECT_FALSE(cyc_cheat_active());
  ASSERT_TRUE(cyc_cheat_schedule(3, parse("POKE 10 01")));
  EXPECT_TRUE(cyc_cheat_active());
  cyc_cheat_run_frame(3);
  EXPECT_FALSE(cyc_cheat_active());  // the poke ran; nothing is left
  ASSERT_TRUE(cyc_cheat_schedule(4, parse("HOLD 12 09")));
  cyc_cheat_run_frame(4);
  EXPECT_TRUE(cyc_cheat_active());  // the hold keeps writing every frame
  cyc_cheat_reset();
  EXPECT_FALSE(cyc_cheat_active());
}

// Fast-forwarding to 50 skips the poke at 10, adds the holds at 20 and 30, and applies the unhold
// at 40, leaving one hold. The poke at 60 stays pending. ram[0x12] stays 0 because its hold went
// before any frame enforced it.
TEST_F(CheatTest, FastForwardKeepsHoldsAndSkipsPokes) {
  ASSERT_TRUE(cyc_cheat_schedule(10, parse("POKE 10 01")));
  ASSERT_TRUE(cyc_cheat_schedule(20, parse("HOLD 11 07")));
  ASSERT_TRUE(cyc_cheat_schedule(30, parse("HOLD 12 07")));
  ASSERT_TRUE(cyc_cheat_schedule(40, parse("UNHOLD 12")));
  ASSERT_TRUE(cyc_cheat_schedule(60, parse("POKE 13 01")));
  cyc_cheat_fast_forward(50);
  EXPECT_EQ(cyc_hw.ram[0x10], 0);
  ASSERT_EQ(cyc_cheat_hold_count(), 1);
  cyc_cheat_run_frame(60);
  EXPECT_EQ(cyc_hw.ram[0x11], 7);
  EXPECT_EQ(cyc_hw.ram[0x12], 0);
  EXPECT_EQ(cyc_hw.ram[0x13], 1);
}
