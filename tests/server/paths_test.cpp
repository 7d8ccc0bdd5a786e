// Request paths stay inside the output folder: relative names, no "..", no
// symbolic link that leads out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/command_paths.h"

namespace {

namespace fs = std::filesystem;

class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("cyc_qa_paths_" + std::to_string(getpid()));
    fs::create_directories(base_ / "outside");
    root_ = base_ / "qa";
    qa_set_output_folder_for_tests(root_.c_str());
  }
  void TearDown() override {
    qa_set_output_folder_for_tests(nullptr);
    fs::remove_all(base_);
  }
  bool resolve(const std::string& name, std::string* out = nullptr, std::string* why = nullptr) {
    char path[4096] = "", message[256] = "";
    bool ok = qa_output_path(name.c_str(), path, sizeof path, message, sizeof message);
    if (out) *out = path;
    if (why) *why = message;
    return ok;
  }
  fs::path base_, root_;
};

TEST_F(Paths, RelativeNamesResolveInsideTheFolderWhichIsMadeOnDemand) {
  std::string out;
  ASSERT_TRUE(resolve("shot.png", &out));
  EXPECT_TRUE(fs::is_directory(root_));
  EXPECT_EQ(out, (fs::canonical(root_) / "shot.png").string());
  fs::create_directories(root_ / "sub");
  ASSERT_TRUE(resolve("sub/./s.cycstate", &out));
  EXPECT_EQ(out, (fs::canonical(root_) / "sub" / "s.cycstate").string());
  // A link that stays inside is followed like any name.
  std::ofstream(root_ / "real.txt") << "x";
  fs::create_symlink(root_ / "real.txt", root_ / "alias.txt");
  EXPECT_TRUE(resolve("alias.txt"));
}

TEST_F(Paths, EverythingThatCouldLeaveTheFolderIsRefused) {
  fs::create_directories(root_);
  fs::create_symlink(base_ / "outside", root_ / "out_dir");
  fs::create_symlink(base_ / "outside" / "f.txt", root_ / "out_file");
  std::ofstream(base_ / "outside" / "g.txt") << "x";
  fs::create_symlink(base_ / "outside" / "g.txt", root_ / "out_existing");
  struct Case {
    std::string name;
    const char* why;
  } cases[] = {
      {"", "path is empty"},
      {(base_ / "outside" / "x").string(), "path must be relative to the qa_output folder beside the program"},
      {"/etc/passwd", "path must be relative to the qa_output folder beside the program"},
      {"..", "path must not contain \"..\""},
      {"../x", "path must not contain \"..\""},
      {"a/../../x", "path must not contain \"..\""},
      {"sub/", "path must name a file"},
      {"missing_dir/x", "path must name a file inside the qa_output folder beside the program"},
      {"out_dir/x", "path must name a file inside the qa_output folder beside the program"},
      {"out_file", "path is a link that leads out of the qa_output folder"},
      {"out_existing", "path is a link that leads out of the qa_output folder"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(resolve(c.name, nullptr, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  // Names with dots that are not ".." are ordinary.
  EXPECT_TRUE(resolve("..hidden"));
  EXPECT_TRUE(resolve("a..b.png"));
}

TEST_F(Paths, AResultThatDoesNotFitIsRefused) {
  char path[8], message[64];
  EXPECT_FALSE(qa_output_path("a_long_name.png", path, sizeof path, message, sizeof message));
  EXPECT_STREQ(message, "path is too long");
}

}  // namespace
