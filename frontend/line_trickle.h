// Lines a client can make the game say over and over (a refused press, a
// client closed for what it sent): the first is said in full, those that
// follow within the period are counted, and the count is said in one line
// once the period is over, so a client in a loop cannot fill the player's
// log (stderr is the session log in a window run).
#pragma once
#include <cstdint>
#include <string>

struct CycTrickle {
  const char* verb = "";  // the count line's first words: "[cyc tcp] closed clients"
  const char* noun = "";  // what it counts: "times"
  bool said = false;      // a line went out
  int64_t said_ms = 0;    // when the last one did
  uint64_t unsaid = 0;    // counted since
  std::string last;       // why the last counted one was, for the count line
};

// Says line on stderr now, or counts it when a line of t went out within
// period_ms; why is the shorter reason the count line ends with.
void cyc_trickle_say(CycTrickle* t, const std::string& line, const std::string& why, int64_t now_ms,
                     int64_t period_ms);
// Once the period since the last line is over (at once when final), the
// count: "VERB N more NOUN in the last S s (the last: WHY)".
void cyc_trickle_flush(CycTrickle* t, int64_t now_ms, int64_t period_ms, bool final = false);
