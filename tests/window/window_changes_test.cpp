// The rule a client's window changes follow (frontend/window_changes.h), on
// its own record with the time given: how long a change of some cost keeps
// the next one waiting, and when a change has landed; and the window's VSync
// switch (SDL's dummy driver), which a client's fast-forward makes its change.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frontend/window.h"
#include "frontend/window_changes.h"
#include "support/readme_text.h"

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

// docs/command-server.md's bound: at most 5 seconds after the last change began, once it
// has landed. Its presents, slow under a heavy load, can land it later: the
// wait (and the reply of a change behind it) is then longer than 5 seconds.
TEST(WindowChanges, FiveSecondsBoundTheWaitAfterTheLastChangeBeganOnceItHasLanded) {
  EXPECT_NE(cyc_doc_words("docs/command-server.md").find("the next one waits until the last has landed and settled: twenty times its "
                                    "cost after it began, at least a quarter of a second and at most 5 seconds."),
            std::string::npos);
  EXPECT_NE(cyc_doc_words("docs/command-server.md").find("the 5 seconds bound the wait after the last change began, not the reply, which "
                                    "also waits for that change's landing (two presents), the pass that serves it "
                                    "and its own change, each slower under a heavy load."),
            std::string::npos);
  // A costly change that lands at once: the next may start 5 s after it began.
  CycWinChangeGate gate{};
  cyc_win_change_begin(&gate, 0, 2000 * kMs);
  cyc_win_change_presented(&gate, 100 * kMs, 1 * kMs);
  cyc_win_change_presented(&gate, 200 * kMs, 1 * kMs);
  ASSERT_FALSE(gate.landing);
  EXPECT_FALSE(cyc_win_change_may_start(gate, 4999 * kMs));
  EXPECT_TRUE(cyc_win_change_may_start(gate, 5000 * kMs));
  // Its second present 7 s after it (a machine at a standstill): not before then.
  cyc_win_change_begin(&gate, 0, 2000 * kMs);
  cyc_win_change_presented(&gate, 3000 * kMs, 1 * kMs);
  EXPECT_FALSE(cyc_win_change_may_start(gate, 6000 * kMs));
  cyc_win_change_presented(&gate, 7000 * kMs, 1 * kMs);
  EXPECT_TRUE(cyc_win_change_may_start(gate, 7000 * kMs));
}

// What a present takes beyond the usual is what a change's present costs:
// the usual follows the presents, a slow one moves it little.
TEST(WindowChanges, TheUsualPresentFollowsThePresentsAndOneSlowPresentMovesItLittle) {
  int64_t usual = 0;
  for (int i = 0; i < 200; ++i) cyc_win_usual_present(&usual, 12 * kMs);
  EXPECT_GT(usual, 11 * kMs);
  EXPECT_LE(usual, 12 * kMs);
  cyc_win_usual_present(&usual, 100 * kMs);
  EXPECT_LT(usual, 24 * kMs);
}

// VSync off and back for a client's fast-forward is a window change of its:
// made when the window may change, then the next waits for it to land; the
// player's (or a disk load's) is made at once whatever waits.
TEST(WindowChanges, AClientsVSyncSwitchWaitsForTheLastChangeAndThePlayersDoesNot) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("vsync", 0, 0, 256, 240, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  cyc_win.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(cyc_win.renderer, nullptr) << SDL_GetError();
  cyc_win.vsync_switchable = true;
  cyc_win.vsync_on = true;
  ASSERT_TRUE(cyc_win_client_change_may_start());
  // The client's hold switches it off, and that change lands over two presents.
  cyc_win_vsync_wanted(false, true);
  EXPECT_FALSE(cyc_win.vsync_on);
  EXPECT_FALSE(cyc_win_client_change_may_start());
  // Its release: back on only when the switch off has settled.
  cyc_win_vsync_wanted(true, true);
  EXPECT_FALSE(cyc_win.vsync_on) << "switched back before the last switch landed";
  // The player's own fast-forward, and its end, switch at once.
  cyc_win_vsync_wanted(true, false);
  EXPECT_TRUE(cyc_win.vsync_on);
  cyc_win_vsync_wanted(false, false);
  EXPECT_FALSE(cyc_win.vsync_on);
  SDL_DestroyRenderer(cyc_win.renderer);
  cyc_win.renderer = nullptr;
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
