// Request paths stay inside the output folder: relative names, no "..", no
// symbolic link followed, and a file is checked on what is opened, so that a
// name swapped after the check still cannot carry a write out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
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
    qa_set_output_bound_for_tests(0);
    qa_set_output_folder_for_tests(nullptr);
    cyc_fileset_clear();
    fs::remove_all(base_);
  }
  // Opens name; the refusal (or "") in why, the folder's inode in folder_inode.
  bool open(const std::string& name, std::string* why = nullptr, ino_t* folder_inode = nullptr,
            std::string* leaf = nullptr) {
    CycQaFile file;
    char message[CYC_QA_REFUSAL_BYTES] = "";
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
  // A file written there lands there.
  char message[320] = "";
  ASSERT_TRUE(qa_output_write("test", "sub/w.txt", "written", 7, message, sizeof message)) << message;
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
      {"missing_dir/x", "path has no such folder: missing_dir"},
      {"sub/missing/deeper/x", "path has no such folder: sub/missing"},
      // A long name is told whole.
      {std::string(255, 'm') + "/x", "path has no such folder: " + std::string(255, 'm')},
      {"real.txt/x", "path goes through real.txt, which is not a folder"},
      {"fifo/x", "path goes through fifo, which is not a folder"},
      {"out_dir/x", "path goes through out_dir, a symbolic link (links are not followed)"},
      // A link is not followed even when it stays inside.
      {"./sub_alias//x", "path goes through ./sub_alias, a symbolic link (links are not followed)"},
      {"out_file", "path is a symbolic link (links are not followed)"},
      {"out_existing", "path is a symbolic link (links are not followed)"},
      {"alias.txt", "path is a symbolic link (links are not followed)"},
      {"sub", "path is not a regular file"},
      {"fifo", "path is not a regular file"},
      {"hard.txt", "path is a file with more than one link"},
  };
  for (const Case& c : cases) {
    // The name whole before what is wrong with it (an empty one has none).
    const std::string named = c.name.empty() ? c.why : c.name + ": " + c.why;
    std::string why;
    EXPECT_FALSE(open(c.name, &why)) << c.name;
    EXPECT_EQ(why, named) << c.name;
    char message[CYC_QA_REFUSAL_BYTES] = "";
    EXPECT_FALSE(qa_output_write("test", c.name.c_str(), "x", 1, message, sizeof message)) << c.name;
    EXPECT_EQ(message, "test: " + named) << c.name;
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
    EXPECT_EQ(got, name + ": " + why);
  }
  EXPECT_EQ(slurp(root_ / "game.nes"), "rom");
}

}  // namespace

namespace {

// Writes whole, as the commands do; the reply's text (or "") in why.
bool write_whole(const std::string& name, const std::string& bytes, std::string* why = nullptr) {
  char message[CYC_QA_REFUSAL_BYTES] = "";
  const bool ok = qa_output_write("test", name.c_str(), bytes.data(), bytes.size(), message, sizeof message);
  if (why) *why = message;
  return ok;
}

TEST_F(Paths, AWriteNeverOpensTheFileThatHasTheName) {
  fs::create_directories(root_);
  std::ofstream(root_ / "x.txt") << "old";
  // Whatever else holds the file that had the name (another name made after
  // the check, an open descriptor) keeps what it held.
  const int held = ::open((root_ / "x.txt").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(write_whole("x.txt", "new"));
  char buf[8] = {};
  EXPECT_EQ(pread(held, buf, sizeof buf - 1, 0), 3);
  EXPECT_STREQ(buf, "old");
  close(held);
  EXPECT_EQ(slurp(root_ / "x.txt"), "new");
}

// The folder is the one opened when the server started: a link or another
// folder put in its place later changes nothing.
TEST_F(Paths, TheFolderIsTheOneOpenedAtTheStart) {
  ASSERT_TRUE(write_whole("first.txt", "1"));
  fs::rename(root_, base_ / "moved");
  fs::create_symlink(base_ / "outside", root_);
  ASSERT_TRUE(write_whole("second.txt", "2"));
  EXPECT_EQ(slurp(base_ / "moved" / "second.txt"), "2");
  fs::remove(root_);
  fs::create_directories(root_);
  ASSERT_TRUE(write_whole("third.txt", "3"));
  EXPECT_EQ(slurp(base_ / "moved" / "third.txt"), "3");
  EXPECT_TRUE(fs::is_empty(base_ / "outside"));
  EXPECT_TRUE(fs::is_empty(root_));
  // A link in the folder's place when the server starts is not followed.
  fs::remove(root_);
  fs::create_symlink(base_ / "outside", root_);
  qa_set_output_folder_for_tests(root_.c_str());
  std::string why;
  EXPECT_FALSE(write_whole("fourth.txt", "4", &why));
  EXPECT_EQ(why, "test: fourth.txt: the qa_output folder beside the program cannot be opened: it is a symbolic link (not followed)");
  EXPECT_TRUE(fs::is_empty(base_ / "outside"));
}

// The folder and its files leave sharing to the umask, as saves/ does: with
// 002 a group can write them.
TEST_F(Paths, TheFolderAndItsFilesFollowTheUmask) {
  fs::remove_all(root_);
  const mode_t previous = umask(002);
  qa_set_output_folder_for_tests(root_.c_str());
  const bool written = write_whole("shot.png", "png");
  umask(previous);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(stat(root_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0775u);
  ASSERT_EQ(stat((root_ / "shot.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// A name as long as a file name may be (255 bytes) is written and replaced,
// and leaves no temporary behind.
TEST_F(Paths, ANameOfTheLongestLegalLengthIsWritten) {
  const std::string name(255, 'n');
  ASSERT_TRUE(write_whole(name, "one"));
  ASSERT_TRUE(write_whole(name, "two"));
  EXPECT_EQ(slurp(root_ / name), "two");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
  std::string why;
  EXPECT_FALSE(write_whole(std::string(256, 'n'), "x", &why));
  EXPECT_EQ(why, "test: cannot write " + std::string(256, 'n') + ": File name too long");
}

// What the folder holds has a bound: a write past it is refused, and room
// made by removing files is found again once the folder is counted again.
TEST_F(Paths, TheFolderHasADiskBound) {
  qa_set_output_bound_for_tests(64 * 1024);
  const std::string ten_kib(10 * 1024, 'b');
  int written = 0;
  std::string why;
  while (written < 100 && write_whole("f" + std::to_string(written) + ".bin", ten_kib, &why)) written++;
  qa_set_output_bound_for_tests(0);
  EXPECT_GE(written, 3);
  EXPECT_LE(written, 6);
  EXPECT_EQ(why, "test: f" + std::to_string(written) + ".bin: the qa_output folder is full (it may hold 64 KiB); nothing written");
  // Replacing a file with one of its size fits; another file does not.
  qa_set_output_bound_for_tests(64 * 1024);
  EXPECT_TRUE(write_whole("f0.bin", ten_kib));
  EXPECT_FALSE(write_whole("more.bin", ten_kib));
  fs::remove(root_ / "f0.bin");
  fs::remove(root_ / "f1.bin");
  ASSERT_TRUE(qa_output_recount());
  EXPECT_TRUE(write_whole("more.bin", ten_kib));
  qa_set_output_bound_for_tests(0);
}

// The number of files and folders has a bound of its own: small files that
// stay far below the bytes are refused past it, a file replaced is no new one.
TEST_F(Paths, TheFolderHasABoundOnItsFiles) {
  qa_set_output_bound_for_tests(0, 6);
  fs::create_directories(root_ / "sub");
  ASSERT_TRUE(qa_output_recount());
  ASSERT_TRUE(write_whole("sub/a.txt", "x"));  // with its folder, two of the six
  int written = 0;
  std::string why;
  while (written < 100 && write_whole("n" + std::to_string(written) + ".txt", "x", &why)) written++;
  EXPECT_EQ(written, 4);
  EXPECT_EQ(why, "test: n4.txt: the qa_output folder is full (it may hold 6 files and folders); nothing written");
  EXPECT_TRUE(write_whole("n0.txt", "replaced"));
  EXPECT_EQ(slurp(root_ / "n0.txt"), "replaced");
  uint64_t bytes = 0, files = 0;
  qa_output_usage(&bytes, &files);
  EXPECT_EQ(files, 6u);
  qa_set_output_bound_for_tests(0);
}

// The bound is judged by a running total that no write walks the folder for:
// files another program (or another copy of the game) put there count from
// the next count of the folder, which the writer thread makes.
TEST_F(Paths, TheBoundCountsFilesWrittenByOthersFromTheNextCount) {
  qa_set_output_bound_for_tests(64 * 1024);
  const std::string ten_kib(10 * 1024, 'b');
  EXPECT_TRUE(write_whole("mine.bin", ten_kib));
  uint64_t bytes = 0, files = 0;
  qa_output_usage(&bytes, &files);
  EXPECT_EQ(files, 1u);
  std::ofstream(root_ / "theirs.bin", std::ios::binary) << std::string(50 * 1024, 't');
  EXPECT_TRUE(qa_output_recount());
  qa_output_usage(&bytes, &files);
  EXPECT_EQ(files, 2u);
  EXPECT_GE(bytes, 60u * 1024);
  std::string why;
  EXPECT_FALSE(write_whole("mine2.bin", ten_kib, &why));
  EXPECT_EQ(why, "test: mine2.bin: the qa_output folder is full (it may hold 64 KiB); nothing written");
  fs::remove(root_ / "theirs.bin");
  EXPECT_TRUE(qa_output_recount());
  EXPECT_TRUE(write_whole("mine2.bin", ten_kib));
  qa_set_output_bound_for_tests(0);
}

// With no descriptor left, the reason is that, not the path or the folder.
TEST_F(Paths, WithNoDescriptorLeftTheReasonSaysSo) {
  ASSERT_TRUE(write_whole("before.txt", "x"));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor is past the new limit: nothing more opens.
  const int probe = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 0);
  close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::string why;
  const bool wrote = write_whole("sub/x.txt", "x", &why);
  std::string why_here;
  const bool wrote_here = write_whole("x.txt", "x", &why_here);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(why, "test: sub/x.txt: too many open files");
  EXPECT_FALSE(wrote_here);
  EXPECT_EQ(why_here, "test: x.txt: too many open files");
}

}  // namespace
