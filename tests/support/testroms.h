// Locating the public test ROMs that sit beside the repository.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/env_switch.h"

// The folder of the public test ROMs: CYC_TESTROMS_DIR from the environment
// when set (read at run time, so no rebuild is needed to point elsewhere),
// else the folder chosen when the build was configured.
inline std::string cyc_testroms_dir() {
  const char* v = std::getenv("CYC_TESTROMS_DIR");
  return v && *v ? std::string(v) : std::string(CYC_TESTROMS_DIR);
}

inline std::string cyc_testrom_path(const std::string& relative) { return cyc_testroms_dir() + "/" + relative; }

// CI always has the public ROMs: with CYC_REQUIRE_TESTROMS on (read as the
// programs read BRASSLYRE_NO_LAUNCHER: not empty and not starting with 0; 0,
// off, false and no in any case are off), a missing one fails the test
// instead of skipping it. Returns whether a missing ROM fails, with the
// reason after the ROM's path in *why.
inline bool cyc_testrom_missing_fails(std::string* why) {
  if (!cyc_switch_reads_on(CYC_READ_NOT_ZERO, std::getenv("CYC_REQUIRE_TESTROMS"))) return false;
  *why = " (CYC_REQUIRE_TESTROMS is set)";
  return true;
}

// Skips the current test, saying why, when a public test ROM is not there; fails
// it when the public ROMs are required.
#define CYC_REQUIRE_TESTROM(path)                                                          \
  do {                                                                                     \
    if (!std::filesystem::exists(path)) {                                                  \
      std::string cyc_why_;                                                                \
      if (cyc_testrom_missing_fails(&cyc_why_))                                            \
        FAIL() << "public test ROM not found: " << (path) << cyc_why_;                     \
      GTEST_SKIP() << "public test ROM not found: " << (path)                              \
                   << " (the public test ROMs belong in ../shared/testroms beside the "     \
                   << "repository; set CYC_TESTROMS_DIR to read them elsewhere)";          \
    }                                                                                      \
  } while (0)
