// The rule a client's window changes follow (frontend/window_changes.h), on
// its own record with the time given: how long a change of some cost keeps
// the next one waiting, and when a change has landed.
#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/window_changes.h"

namespace {

constexpr int64_t kMs = 1000000;

TEST(WindowChanges, TheNextWaitsTwentyTimesTheCostWithinAQuarterSecondAndFiveSeconds) {
  struct Case {
    int64_t cost_ns, settle_ns;
  };
  for (const Case& c : {Case{0, 250 * kMs}, Case{10 * kMs, 250 * kMs}, Case{40 * kMs, 800 * kMs},
                        Case{130 * kMs, 2600 * kMs}, Case{250 * kMs, 5000 * kMs}, Case{INT64_MAX, 5000 * kMs}}) {
    SCOPED_TRACE(c.cost_ns);
    EXPECT_EQ(cyc_win_change_settle_ns(c.cost_ns), c.settle_ns);
  }
}

TEST(WindowChanges, AChangeLandsAtTheSecondPresentWithoutASizeEventBeforeIt) {
  CycWinChangeGate gate{};
  EXPECT_TRUE(cyc_win_change_may_start(gate, 0));
  cyc_win_change_begin(&gate, 1000 * kMs, 10 * kMs);
  // Its size event comes before the first present, and again before the second.
  cyc_win_change_size_event(&gate);
  cyc_win_change_presented(&gate, 1010 * kMs, 30 * kMs);
  cyc_win_change_size_event(&gate);
  cyc_win_change_presented(&gate, 1020 * kMs, 2 * kMs);
  EXPECT_TRUE(gate.landing);
  // However long after: it waits for the landing.
  EXPECT_FALSE(cyc_win_change_may_start(gate, 100000 * kMs));
  cyc_win_change_presented(&gate, 1030 * kMs, 3 * kMs);
  EXPECT_FALSE(gate.landing);
  // Its cost is the call and its presents: 45 ms, so the next may start 900 ms after it.
  EXPECT_EQ(gate.cost_ns, 45 * kMs);
  EXPECT_FALSE(cyc_win_change_may_start(gate, 1899 * kMs));
  EXPECT_TRUE(cyc_win_change_may_start(gate, 1900 * kMs));
  // Presents and size events after the landing change nothing.
  cyc_win_change_size_event(&gate);
  cyc_win_change_presented(&gate, 1910 * kMs, 100 * kMs);
  EXPECT_EQ(gate.cost_ns, 45 * kMs);
  EXPECT_TRUE(cyc_win_change_may_start(gate, 1910 * kMs));
}

TEST(WindowChanges, SizeEventsThatKeepComingEndTheLandingHalfASecondAfterTheChange) {
  CycWinChangeGate gate{};
  cyc_win_change_begin(&gate, 0, 0);
  int64_t now = 0;
  while (gate.landing && now < 10000 * kMs) {
    now += 16 * kMs;
    cyc_win_change_size_event(&gate);
    cyc_win_change_presented(&gate, now, 1 * kMs);
  }
  EXPECT_FALSE(gate.landing);
  EXPECT_GE(now, 500 * kMs);
  EXPECT_LT(now, 520 * kMs);
}

}  // namespace
