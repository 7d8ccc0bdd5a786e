// A private temporary folder per test, and small file helpers.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Gives each test a fresh directory under /tmp, named by mkdtemp with a unique suffix, and deletes
// it with everything in it afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/cyc_settings_XXXXXX";
    // A failed mkdtemp ends the test before dir_ is used.
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    // Restores permissions so that remove_all can delete the entries; any removal error is
    // ignored.
    chmod(dir_.c_str(), 0755);  // a test may have made it read-only
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static void write_file(const std::string& p, const std::string& text) {
    // The temporary stream is closed, flushing the text, at the end of the statement, and binary
    // mode keeps line endings as written.
    std::ofstream(p, std::ios::binary) << text;
  }
  // A missing file reads as an empty string.
  static std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Names come in readdir order, unsorted, without the . and .. entries; the list is empty if the
  // folder cannot be opened.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string dir_;
};
