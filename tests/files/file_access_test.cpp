// The guarded file access every program goes through: readers refuse what is
// not a regular file without waiting on it, writers never turn a special file
// into a regular one, and the run's file set sees through names and links.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cart/fds.h"
#include "runtime/files/file_access.h"

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    std::string base = std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp";
    std::string tmpl = base + "/cyc_files_XXXXXX";
    path = mkdtemp(tmpl.data());
  }
  ~Scratch() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GuardedRead, RefusesEverySpecialFileByNameWithoutWaiting) {
  Scratch d;
  ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", d.file("sock").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  d.write("big", std::string(2000, 'x'));
  symlink("fifo", d.file("fifo-link").c_str());
  struct Case {
    std::string path;
    CycFileStatus status;
    const char* reason;
  } cases[] = {
      {d.path, CYC_FILE_REFUSED, "is a directory"},
      {d.file("fifo"), CYC_FILE_REFUSED, "is a FIFO"},
      {d.file("fifo-link"), CYC_FILE_REFUSED, "is a FIFO"},
      {d.file("sock"), CYC_FILE_REFUSED, "No such device or address"},
      {"/dev/zero", CYC_FILE_REFUSED, "is a device"},
      {d.file("big"), CYC_FILE_REFUSED, "larger than 1000 bytes"},
      {d.file("absent"), CYC_FILE_MISSING, "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes{1, 2, 3};
    char reason[128] = "";
    EXPECT_EQ(cyc_file_read(c.path.c_str(), 1000, &bytes, reason, sizeof reason), c.status) << c.path;
    EXPECT_STREQ(reason, c.reason) << c.path;
    EXPECT_TRUE(bytes.empty()) << c.path;
    EXPECT_FALSE(cyc_file_readable(c.path.c_str(), 1000)) << c.path;
  }
  close(sock);
}

TEST(GuardedRead, ReadsRegularFilesWholeUpToTheCap) {
  Scratch d;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(cyc_file_read(d.write("exact", std::string(1000, 'y')).c_str(), 1000, &bytes, nullptr, 0), CYC_FILE_OK);
  EXPECT_EQ(bytes.size(), 1000u);
  ASSERT_EQ(cyc_file_read(d.write("empty", "").c_str(), 1000, &bytes, nullptr, 0), CYC_FILE_OK);
  EXPECT_TRUE(bytes.empty());
  CycFileStatus status;
  FILE* f = cyc_file_fopen_read(d.write("text", "a\nb\n").c_str(), 10, &status, nullptr, 0);
  ASSERT_NE(f, nullptr);
  char line[8];
  EXPECT_STREQ(std::fgets(line, sizeof line, f), "a\n");
  std::fclose(f);
  EXPECT_EQ(cyc_file_cap(CYC_FILE_IMAGE), 129ull << 20);
}

TEST(AtomicWriter, RefusesSpecialTargetsAndLeavesThemAsTheyWere) {
  Scratch d;
  ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(d.file("folder"));
  symlink("fifo", d.file("link-to-fifo").c_str());
  for (const std::string& target : {d.file("fifo"), d.file("folder"), d.file("link-to-fifo"), std::string("/dev/null")}) {
    char reason[64] = "";
    EXPECT_FALSE(cyc_file_write_atomic(target.c_str(), "x", 1, reason, sizeof reason)) << target;
    EXPECT_NE(reason[0], 0) << target;
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(lstat(d.file("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path), {}), 3);  // no temporary left behind
}

TEST(AtomicWriter, WritesThroughSymlinksAndKeepsTheLink) {
  Scratch d;
  std::filesystem::create_directory(d.file("dotfiles"));
  d.write("dotfiles/config.ini", "old");
  chmod(d.file("dotfiles/config.ini").c_str(), 0644);
  symlink("dotfiles/config.ini", d.file("config.ini").c_str());
  symlink("dotfiles/new.ini", d.file("dangling.ini").c_str());
  ASSERT_TRUE(write_file_atomic(d.file("config.ini").c_str(), "new", 3));
  ASSERT_TRUE(write_file_atomic(d.file("dangling.ini").c_str(), "made", 4));
  EXPECT_TRUE(std::filesystem::is_symlink(d.file("config.ini")));
  EXPECT_TRUE(std::filesystem::is_symlink(d.file("dangling.ini")));
  EXPECT_EQ(slurp(d.file("dotfiles/config.ini")), "new");
  EXPECT_EQ(slurp(d.file("dotfiles/new.ini")), "made");
  struct stat st;
  ASSERT_EQ(stat(d.file("dotfiles/config.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // a replaced file keeps its permissions
  symlink("loop-b", d.file("loop-a").c_str());
  symlink("loop-a", d.file("loop-b").c_str());
  EXPECT_FALSE(write_file_atomic(d.file("loop-a").c_str(), "x", 1));
}

TEST(AtomicWriter, RemovesOnlyItsOwnLeftoversOfDeadProcesses) {
  Scratch d;
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // a process id that no longer runs
  const std::string dead = std::to_string(child), live = std::to_string(getppid());
  const std::string target = d.write("game.sav", "old");
  const std::string removed[] = {"game.sav.tmp-" + dead + "-0", "game.sav.tmp-" + dead + "-99"};
  const std::string kept[] = {"game.sav.tmp-" + live + "-0",  "game.sav.tmp-" + dead + "-100",
                              "game.sav.tmp-" + dead + "-x", "other.sav.tmp-" + dead + "-0",
                              "game.sav.tmp-" + dead,        "game.sav.tmp-" + dead + "-1.keep"};
  for (const auto& n : removed) d.write(n, "stale");
  for (const auto& n : kept) d.write(n, "keep");
  ASSERT_TRUE(write_file_atomic(target.c_str(), "new", 3));
  EXPECT_EQ(slurp(target), "new");
  for (const auto& n : removed) EXPECT_FALSE(std::filesystem::exists(d.file(n))) << n;
  for (const auto& n : kept) EXPECT_EQ(slurp(d.file(n)), "keep") << n;
}

TEST(FileSet, FindsAnInputByNameLinkHardLinkAndPlace) {
  Scratch d;
  const std::string rom = d.write("game.nes", "rom");
  link(rom.c_str(), d.file("hard.nes").c_str());
  symlink("game.nes", d.file("soft.nes").c_str());
  std::filesystem::create_directory(d.file("sub"));
  cyc_fileset_clear();
  cyc_fileset_add_input(rom.c_str(), "the ROM image");
  cyc_fileset_add_input(d.file("fresh.sav").c_str(), "the save files");  // not written yet
  cyc_fileset_add_input(nullptr, "nothing");
  struct Case {
    std::string output;
    const char* clash;
  } cases[] = {
      {rom, "the ROM image"},
      {d.file("hard.nes"), "the ROM image"},
      {d.file("soft.nes"), "the ROM image"},
      {d.file("sub/../game.nes"), "the ROM image"},
      {d.file("fresh.sav"), "the save files"},
      {d.file("sub/../fresh.sav"), "the save files"},
      {d.file("other.txt"), nullptr},
      {d.file("sub/game.nes"), nullptr},
  };
  for (const Case& c : cases) {
    const char* got = cyc_fileset_clash(c.output.c_str());
    if (c.clash) EXPECT_STREQ(got, c.clash) << c.output;
    else EXPECT_EQ(got, nullptr) << c.output;
  }
  cyc_fileset_clear();
  EXPECT_EQ(cyc_fileset_clash(rom.c_str()), nullptr);
}

}  // namespace

namespace {

// The launcher's BIOS check asks whether the game file is a disk image: it
// must never read an endless device or a huge file to find out.
TEST(GuardedRead, DiskImageProbeReadsOnlyBoundedRegularFiles) {
  Scratch d;
  ASSERT_EQ(mkfifo(d.file("fifo.fds").c_str(), 0600), 0);
  { std::ofstream(d.file("huge.fds")); }
  std::filesystem::resize_file(d.file("huge.fds"), 1ull << 30);  // sparse: nothing on disk
  for (const std::string& path : {std::string("/dev/zero"), d.file("fifo.fds"), d.file("huge.fds"), d.path})
    EXPECT_FALSE(cyc_media_is_disk_image(path.c_str())) << path;
}

}  // namespace
