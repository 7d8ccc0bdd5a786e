// The X tools real-window tests need. Only their absence is a reason to skip:
// a server that is installed but does not start, or a program whose window
// never opens, is a failure of the test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// True when an executable of that name is on PATH.
inline bool cyc_tool_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Empty when Xvfb (and xdotool, when asked) are installed; else the reason.
inline std::string cyc_x_tools_missing(bool need_xdotool) {
  std::string missing;
  if (!cyc_tool_on_path("Xvfb")) missing = "Xvfb";
  if (need_xdotool && !cyc_tool_on_path("xdotool")) missing += missing.empty() ? "xdotool" : " and xdotool";
  if (missing.empty()) return missing;
  return missing + " not installed (scripts/deps.sh installs the X tools)";
}

// Skips the current test when the X tools are not installed.
#define CYC_REQUIRE_X_TOOLS(need_xdotool)                                           \
  do {                                                                              \
    const std::string cyc_x_missing_ = cyc_x_tools_missing(need_xdotool);           \
    if (!cyc_x_missing_.empty()) GTEST_SKIP() << cyc_x_missing_;                    \
  } while (0)
