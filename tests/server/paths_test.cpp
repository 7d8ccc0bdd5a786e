// Request paths stay inside the output folder: relative names, no "..", no
// symbolic link followed, and a file is checked on what is opened, so that a
// name swapped after the check still cannot carry a write out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/command_paths.h"
#include "runtime/files/file_access.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TEST_TMPDIR");
    base_ = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("cyc_qa_paths_" + std::to_string(getpid()));
    fs::create_directories(base_ / "outside");
    root_ = base_ / "qa";
    qa_set_output_folder_for_tests(root_.c_str());
  }
  void TearDown() override {
    qa_set_output_folder_for_tests(nullptr);
    cyc_fileset_clear();
    fs::remove_all(base_);
  }
  // Opens name; the refusal (or "") in why, the folder's inode in folder_inode.
  bool open(const std::string& name, std::string* why = nullptr, ino_t* folder_inode = nullptr,
            std::string* leaf = nullptr) {
    CycQaFile file;
    char message[256] = "";
    const bool ok = qa_output_open(name.c_str(), &file, message, sizeof message);
    if (why) *why = message;
    struct stat st {};
    if (ok && folder_inode && fstat(file.folder, &st) == 0) *folder_inode = st.st_ino;
    if (ok && leaf) *leaf = file.leaf;
    qa_output_close(&file);
    return ok;
  }
  static ino_t inode(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  fs::path base_, root_;
};

TEST_F(Paths, RelativeNamesOpenTheirFolderInsideTheOutputFolderWhichIsMadeOnDemand) {
  ino_t folder = 0;
  std::string leaf;
  ASSERT_TRUE(open("shot.png", nullptr, &folder, &leaf));
  EXPECT_TRUE(fs::is_directory(root_));
  EXPECT_EQ(folder, inode(root_));
  EXPECT_EQ(leaf, "shot.png");
  fs::create_directories(root_ / "sub" / "deeper");
  ASSERT_TRUE(open("sub/./deeper//s.cycstate", nullptr, &folder, &leaf));
  EXPECT_EQ(folder, inode(root_ / "sub" / "deeper"));
  EXPECT_EQ(leaf, "s.cycstate");
  // A file written through the stream lands there.
  char message[256] = "";
  FILE* f = qa_output_create("sub/w.txt", message, sizeof message);
  ASSERT_NE(f, nullptr) << message;
  std::fputs("written", f);
  std::fclose(f);
  EXPECT_EQ(slurp(root_ / "sub" / "w.txt"), "written");
  // Names with dots that are not ".." are ordinary.
  EXPECT_TRUE(open("..hidden"));
  EXPECT_TRUE(open("a..b.png"));
}

TEST_F(Paths, EverythingThatCouldLeaveTheFolderOrBlockIsRefused) {
  fs::create_directories(root_ / "sub");
  std::ofstream(base_ / "outside" / "g.txt") << "outside";
  std::ofstream(root_ / "real.txt") << "x";
  fs::create_symlink(base_ / "outside", root_ / "out_dir");
  fs::create_symlink(base_ / "outside" / "f.txt", root_ / "out_file");
  fs::create_symlink(base_ / "outside" / "g.txt", root_ / "out_existing");
  fs::create_symlink(root_ / "real.txt", root_ / "alias.txt");
  fs::create_symlink("sub", root_ / "sub_alias");
  fs::create_hard_link(base_ / "outside" / "g.txt", root_ / "hard.txt");
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  const std::string inside = "path must name a file inside the qa_output folder beside the program";
  struct Case {
    std::string name;
    std::string why;
  } cases[] = {
      {"", "path is empty"},
      {(base_ / "outside" / "x").string(), "path must be relative to the qa_output folder beside the program"},
      {"/etc/passwd", "path must be relative to the qa_output folder beside the program"},
      {"..", "path must not contain \"..\""},
      {"../x", "path must not contain \"..\""},
      {"a/../../x", "path must not contain \"..\""},
      {"sub/", "path must name a file"},
      {"sub/.", "path must name a file"},
      {"missing_dir/x", inside},
      {"real.txt/x", inside},
      {"out_dir/x", inside},
      {"sub_alias/x", inside},  // a link is not followed even when it stays inside
      {"out_file", "path is a symbolic link (links are not followed)"},
      {"out_existing", "path is a symbolic link (links are not followed)"},
      {"alias.txt", "path is a symbolic link (links are not followed)"},
      {"sub", "path is not a regular file"},
      {"fifo", "path is not a regular file"},
      {"hard.txt", "path is a file with more than one link"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(open(c.name, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    char message[256] = "";
    FILE* f = qa_output_create(c.name.c_str(), message, sizeof message);
    EXPECT_EQ(f, nullptr) << c.name;
    if (f) std::fclose(f);
    EXPECT_EQ(message, c.why) << c.name;
  }
  EXPECT_EQ(slurp(base_ / "outside" / "g.txt"), "outside");
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "outside"), fs::directory_iterator()), 1);
}

TEST_F(Paths, AnInputOfTheRunIsNeverAnOutput) {
  fs::create_directories(root_);
  std::ofstream(root_ / "game.nes") << "rom";
  cyc_fileset_add_input((root_ / "game.nes").c_str(), "game file");
  cyc_fileset_add_input((root_ / "game.sav").c_str(), "battery save");  // not there yet
  for (const auto& [name, why] : {std::pair<std::string, std::string>{"game.nes", "path is the game file this run reads"},
                                  {"game.sav", "path is the battery save this run reads"}}) {
    std::string got;
    EXPECT_FALSE(open(name, &got)) << name;
    EXPECT_EQ(got, why);
  }
  EXPECT_EQ(slurp(root_ / "game.nes"), "rom");
}

}  // namespace
