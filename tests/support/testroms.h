// Locating the public test ROMs that sit beside the repository.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The folder of the public test ROMs: CYC_TESTROMS_DIR from the environment
// when set (read at run time, so no rebuild is needed to point elsewhere),
// else the folder chosen when the build was configured.
inline std::string cyc_testroms_dir() {
  const char* v = std::getenv("CYC_TESTROMS_DIR");
  return v && *v ? std::string(v) : std::string(CYC_TESTROMS_DIR);
}

inline std::string cyc_testrom_path(const std::string& relative) { return cyc_testroms_dir() + "/" + relative; }

// CI always has the public ROMs: with CYC_REQUIRE_TESTROMS set (to anything but
// 0 or empty), a missing one fails the test instead of skipping it.
inline bool cyc_testroms_required() {
  const char* v = std::getenv("CYC_REQUIRE_TESTROMS");
  return v && *v && std::string(v) != "0";
}

// Skips the current test, saying why, when a public test ROM is not there; fails
// it when the public ROMs are required.
#define CYC_REQUIRE_TESTROM(path)                                                          \
  do {                                                                                     \
    if (!std::filesystem::exists(path)) {                                                  \
      if (cyc_testroms_required())                                                         \
        FAIL() << "public test ROM not found: " << (path)                                  \
               << " (CYC_REQUIRE_TESTROMS is set)";                                        \
      GTEST_SKIP() << "public test ROM not found: " << (path)                              \
                   << " (the public test ROMs belong in ../shared/testroms beside the "     \
                   << "repository; set CYC_TESTROMS_DIR to read them elsewhere)";          \
    }                                                                                      \
  } while (0)
