// Runs the driver's main in this process, as a host embedding it does.
#pragma once
#include <string>
#include <vector>

#include "runtime/driver.h"

inline int run_in_process(std::vector<std::string> args) {
  args.insert(args.begin(), "cyc_interp");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return driver_main(static_cast<int>(args.size()), argv.data());
}
