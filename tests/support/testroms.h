// Locating the public test ROMs that sit beside the repository.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string cyc_testrom_path(const std::string& relative) {
  return std::string(CYC_TESTROMS_DIR) + "/" + relative;
}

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
                   << " (expected ../shared/testroms beside the repository)";              \
    }                                                                                      \
  } while (0)
