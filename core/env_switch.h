// Switch variables of the environment (BRASSLYRE_NO_LAUNCHER, CYC_EXACT_PATHS,
// ...), read one way everywhere: the whole value is one word, in any letter
// case, 1, on, true or yes for on and 0, off, false or no for off. Unset and
// empty are the same. Anything else is no switch, never on or off by its
// first character.
#pragma once
#include <strings.h>

#include <cstddef>
#include <initializer_list>

enum CycSwitchValue { CYC_SWITCH_UNSET, CYC_SWITCH_OFF, CYC_SWITCH_ON, CYC_SWITCH_BAD };

// In the header so that the test suite's programs that do not link the core
// read their own switches (CYC_REQUIRE_TESTROMS) with the same words.
inline CycSwitchValue cyc_switch_word(const char* text) {
  if (!text || !*text) return CYC_SWITCH_UNSET;
  for (const char* on : {"1", "on", "true", "yes"})
    if (!strcasecmp(text, on)) return CYC_SWITCH_ON;
  for (const char* off : {"0", "off", "false", "no"})
    if (!strcasecmp(text, off)) return CYC_SWITCH_OFF;
  return CYC_SWITCH_BAD;
}

CycSwitchValue cyc_env_switch(const char* name);
// false, with one line naming the variable in why, when the variable is set
// to something that is not a switch word.
bool cyc_env_switch_check(const char* name, char* why, size_t why_size);
