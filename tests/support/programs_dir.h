// Where the tests find the programs they run: the build's own folder, or the
// folder CYC_PROGRAMS_DIR names, so that this build's test programs can drive
// another build's programs (scripts/tsan.sh runs the thread-sanitizer build's
// under them). Its assets/ is beside them either way.
#pragma once

#include <cstdlib>
#include <string>

inline std::string cyc_programs_dir() {
  const char* other = std::getenv("CYC_PROGRAMS_DIR");
  return other && *other ? std::string(other) : std::string(CYC_BINARY_DIR);
}

// A program of the build (its path as the build names it) where the tests find it.
inline std::string cyc_program_to_run(const std::string& built) {
  const std::string build = CYC_BINARY_DIR;
  if (built.compare(0, build.size() + 1, build + "/") != 0) return built;
  return cyc_programs_dir() + built.substr(build.size());
}
