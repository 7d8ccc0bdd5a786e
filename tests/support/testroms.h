// Locating the public test ROMs that sit beside the repository.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline std::string cyc_testrom_path(const std::string& relative) {
  return std::string(CYC_TESTROMS_DIR) + "/" + relative;
}

// Skips the current test, saying why, when a public test ROM is not there.
#define CYC_REQUIRE_TESTROM(path)                                                          \
  do {                                                                                     \
    if (!std::filesystem::exists(path))                                                    \
      GTEST_SKIP() << "public test ROM not found: " << (path)                              \
                   << " (expected ../shared/testroms beside the repository)";              \
  } while (0)
