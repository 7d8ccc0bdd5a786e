/*
 * Reads an environment variable through cyc_switch_word and, for a value it refuses, writes the
 * caller a message that quotes the value and lists the accepted words.
 */
#include "core/env_switch.h"

#include <cstdio>
#include <cstdlib>

CycSwitchValue cyc_env_switch(const char* name) { return cyc_switch_word(std::getenv(name)); }

bool cyc_env_switch_check(const char* name, char* why, size_t why_size) {
  if (cyc_env_switch(name) != CYC_SWITCH_BAD) return true;
  if (why && why_size) {
    // The value as it is quoted back: at most 40 characters, control characters as '?'.
    char shown[48];
    const char* v = std::getenv(name);
    size_t n = 0;
    for (; v[n] && n < 40; ++n) shown[n] = static_cast<unsigned char>(v[n]) < 0x20 || v[n] == 0x7F ? '?' : v[n];
    shown[n] = 0;
    // A value longer than 40 characters is quoted as its first 40 followed by "...".
    std::snprintf(why, why_size, "%s: \"%s%s\" is not a switch (1, on, true, yes or 0, off, false, no)", name, shown,
                  v[n] ? "..." : "");
  }
  return false;
}
