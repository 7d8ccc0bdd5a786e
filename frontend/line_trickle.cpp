// Lines said at a trickle.
#include "frontend/line_trickle.h"

#include <algorithm>
#include <cstdio>

void cyc_trickle_flush(CycTrickle* t, int64_t now_ms, int64_t period_ms, bool final) {
  if (t->unsaid == 0 || (now_ms - t->said_ms < period_ms && !final)) return;
  const int64_t seconds = std::max<int64_t>(1, (now_ms - t->said_ms + 500) / 1000);
  std::fprintf(stderr, "%s %llu more %s in the last %lld s (the last: %s)\n", t->verb,
               static_cast<unsigned long long>(t->unsaid), t->noun, static_cast<long long>(seconds), t->last.c_str());
  t->unsaid = 0;
  t->said_ms = now_ms;
}

void cyc_trickle_say(CycTrickle* t, const std::string& line, const std::string& why, int64_t now_ms,
                     int64_t period_ms) {
  t->last = why;
  if (t->said && now_ms - t->said_ms < period_ms) {
    ++t->unsaid;
    return;
  }
  if (t->unsaid > 0) {
    // A count still unsaid (no flush came since its period ended) takes this one in.
    ++t->unsaid;
    cyc_trickle_flush(t, now_ms, period_ms, true);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  t->said = true;
  t->said_ms = now_ms;
}
