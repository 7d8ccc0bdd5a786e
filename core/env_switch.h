// Switch variables of the environment: every one the programs and the
// launcher read, each the way its own description reads it, with one rule
// above all: 0, off, false and no (in any letter case) always mean off.
// Nothing else is refused. Header only: the launcher and the test programs
// read their switches here without linking the core.
#pragma once
#include <strings.h>

#include <cstdlib>
#include <initializer_list>

// How a switch reads a value that is not an off word.
enum CycSwitchReading : unsigned char {
  CYC_READ_PRESENT,      // on when the variable exists, empty included
  CYC_READ_NOT_ZERO,     // on when not empty and not starting with '0'
  CYC_READ_UNLESS_ZERO,  // on unless set to a value starting with '0' (on when unset or empty)
  CYC_READ_ONE,          // on when starting with '1'
  CYC_READ_NOT_EMPTY,    // on when not empty
};

enum CycSwitch : unsigned char {
  CYC_SWITCH_NO_LAUNCHER,
  CYC_SWITCH_REPLAY_RECORD,
  CYC_SWITCH_EXACT_PATHS,
  CYC_SWITCH_MMC3_TRACE,
  CYC_SWITCH_MMC5_TRACE,
  CYC_SWITCH_LNG_TEST_HIDDEN,
  CYC_SWITCH_LNG_NAV_ALWAYS,
  CYC_SWITCH_LNG_BOOT_TIMING,
  CYC_SWITCH_PSX_BOOT_TIMING,
  CYC_SWITCH_PICKER_SELFTEST,
  CYC_SWITCH_BUILTIN_PICKER,
  CYC_SWITCH_X_TEST_OLD_XLIB,
  CYC_SWITCH_COUNT
};

struct CycSwitchVariable {
  const char* name;
  CycSwitchReading reading;
};

// Indexed by CycSwitch.
inline constexpr CycSwitchVariable cyc_switch_variables[CYC_SWITCH_COUNT] = {
    {"BRASSLYRE_NO_LAUNCHER", CYC_READ_NOT_ZERO},
    {"BRASSLYRE_REPLAY_RECORD", CYC_READ_UNLESS_ZERO},
    {"CYC_EXACT_PATHS", CYC_READ_NOT_ZERO},
    {"CYC_MMC3_TRACE", CYC_READ_PRESENT},
    {"CYC_MMC5_TRACE", CYC_READ_PRESENT},
    {"LNG_TEST_HIDDEN", CYC_READ_PRESENT},
    {"LNG_NAV_ALWAYS", CYC_READ_ONE},
    {"LNG_BOOT_TIMING", CYC_READ_NOT_ZERO},
    {"PSX_LAUNCHER_BOOT_TIMING", CYC_READ_NOT_ZERO},
    {"HALDEN_UI_PICKER_SELFTEST", CYC_READ_NOT_EMPTY},
    {"HALDEN_UI_BUILTIN_FILE_PICKER", CYC_READ_NOT_EMPTY},
    {"BRASSLYRE_X_TEST_OLD_XLIB", CYC_READ_NOT_ZERO},
};

// A value (null: unset) read the given way.
inline bool cyc_switch_reads_on(CycSwitchReading reading, const char* value) {
  // Reading any of these as on would be plainly wrong, whatever the reading.
  if (value)
    for (const char* off : {"0", "off", "false", "no"})
      if (!strcasecmp(value, off)) return false;
  switch (reading) {
    case CYC_READ_PRESENT: return value != nullptr;
    case CYC_READ_NOT_ZERO: return value && *value && *value != '0';
    case CYC_READ_UNLESS_ZERO: return !value || *value != '0';
    case CYC_READ_ONE: return value && *value == '1';
    case CYC_READ_NOT_EMPTY: return value && *value;
  }
  return false;
}

inline bool cyc_switch_on(CycSwitch s) {
  const CycSwitchVariable& v = cyc_switch_variables[s];
  return cyc_switch_reads_on(v.reading, std::getenv(v.name));
}
