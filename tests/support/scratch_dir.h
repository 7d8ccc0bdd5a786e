// A scratch folder for one test under /tmp, removed with everything in it
// afterwards.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

struct CycScratchDir {
  std::string path;
  CycScratchDir() {
    char tmpl[] = "/tmp/cyc_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~CycScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  CycScratchDir(const CycScratchDir&) = delete;
  CycScratchDir& operator=(const CycScratchDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
  bool has(const std::string& name) const { return access(file(name).c_str(), F_OK) == 0; }
};
