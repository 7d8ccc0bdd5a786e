// Shared pieces of the launcher-model tests: a scratch folder that is also the
// working directory while a test runs, and small file writers.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lmodel_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // The launcher's own place (beside the executable) is a folder of this
    // test, so tests running side by side never see each other's files.
    std::filesystem::create_directory(dir_ + "/exe");
    vog_set_exe_dir((dir_ + "/exe").c_str());
  }
  void TearDown() override {
    vog_set_exe_dir(nullptr);
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string dir_;
  std::filesystem::path old_cwd_;
};

// The model is large: tests keep it on the heap.
inline std::unique_ptr<LauncherModel> new_model() { return std::make_unique<LauncherModel>(); }
