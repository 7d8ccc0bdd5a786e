// The guarded file access every program goes through: readers refuse what is
// not a regular file without waiting on it, writers never turn a special file
// into a regular one, and the run's file set sees through names and links.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// A UNIX socket bound at path (the kind of file that is neither read nor written), or -1.
int bound_socket(const char* path) {
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  if (sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return sock;
  if (sock >= 0) close(sock);
  return -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GuardedRead, RefusesEverySpecialFileByNameWithoutWaiting) {
  Scratch d;
  ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0600), 0);
  const int sock = bound_socket(d.file("sock").c_str());
  ASSERT_GE(sock, 0);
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
  const std::string removed[] = {"game.sav.cyctmp-" + dead + "-0", "game.sav.cyctmp-" + dead + "-99"};
  // The user's own files of the same shape without the writer's marker stay.
  const std::string kept[] = {"game.sav.cyctmp-" + live + "-0",  "game.sav.cyctmp-" + dead + "-100",
                              "game.sav.cyctmp-" + dead + "-x", "other.sav.cyctmp-" + dead + "-0",
                              "game.sav.cyctmp-" + dead,        "game.sav.cyctmp-" + dead + "-1.keep",
                              "game.sav.tmp-" + dead + "-0",    "game.sav.tmp-" + dead + "-99"};
  for (const auto& n : removed) d.write(n, "stale");
  for (const auto& n : kept) d.write(n, "keep");
  ASSERT_TRUE(write_file_atomic(target.c_str(), "new", 3));
  EXPECT_EQ(slurp(target), "new");
  for (const auto& n : removed) EXPECT_FALSE(std::filesystem::exists(d.file(n))) << n;
  for (const auto& n : kept) EXPECT_EQ(slurp(d.file(n)), "keep") << n;
}

// A folder and a file outside it that the folder's names try to reach.
struct FolderWithVictim {
  Scratch d;
  int folder = -1;
  FolderWithVictim() {
    std::filesystem::create_directory(d.file("in"));
    std::filesystem::create_directory(d.file("outside"));
    d.write("outside/victim", "victim");
    folder = open(d.file("in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~FolderWithVictim() { close(folder); }
  std::string outside() const {
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(d.file("outside"))) names += e.path().filename().string() + " ";
    return names + slurp(d.file("outside/victim"));
  }
};

// Whatever a name in the folder is, the folder-relative writers and reader
// never follow it out, never wait on it, and refuse what is not a plain file.
TEST(FolderRelative, NamesThatAreNotPlainFilesAreRefusedWithoutFollowingOrWaiting) {
  alarm(30);  // an open that waits on a FIFO ends the program here instead of hanging it
  FolderWithVictim f;
  const Scratch& d = f.d;
  symlink("../outside/victim", d.file("in/link").c_str());
  symlink("../outside/new", d.file("in/dangling").c_str());
  ASSERT_EQ(mkfifo(d.file("in/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(d.file("in/fifo_read").c_str(), 0600), 0);
  const int reader = open(d.file("in/fifo_read").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(link(d.file("outside/victim").c_str(), d.file("in/hard").c_str()), 0);
  std::filesystem::create_directory(d.file("in/dir"));
  const int sock = bound_socket(d.file("in/sock").c_str());
  ASSERT_GE(sock, 0);
  struct Case {
    const char* name;
    const char* atomic;  // the atomic writer's refusal, null: it replaces the name
    const char* read;    // the reader's, null: it reads
  } cases[] = {
      {"link", "is a symbolic link", "is a symbolic link"},
      {"dangling", "is a symbolic link", "is a symbolic link"},
      {"fifo", "is a FIFO", "is a FIFO"},
      {"fifo_read", "is a FIFO", "is a FIFO"},
      {"hard", nullptr, nullptr},
      {"dir", "is a directory", "is a directory"},
      {"sock", "is a socket", "is a socket"},
      {"../outside/victim", "does not name a file in its folder", "does not name a file in its folder"},
  };
  for (const Case& c : cases) {
    char reason[96] = "";
    EXPECT_EQ(cyc_file_write_atomic_at(f.folder, c.name, "new", 3, reason, sizeof reason), c.atomic == nullptr)
        << c.name;
    if (c.atomic) { EXPECT_STREQ(reason, c.atomic) << c.name; }
    std::vector<uint8_t> bytes;
    reason[0] = 0;
    EXPECT_EQ(cyc_file_read_at(f.folder, c.name, 1024, &bytes, reason, sizeof reason) == CYC_FILE_OK,
              c.read == nullptr)
        << c.name;
    if (c.read) { EXPECT_STREQ(reason, c.read) << c.name; }
  }
  EXPECT_EQ(f.outside(), "victim victim");
  // The reader that waited on the FIFO got nothing, and the FIFOs are still FIFOs.
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0);
  struct stat st;
  ASSERT_EQ(lstat(d.file("in/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // No temporary left behind; the hard link's name was replaced, not written through.
  EXPECT_EQ(slurp(d.file("in/hard")), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.file("in")), {}), 7);
  close(reader);
  close(sock);
  alarm(0);
}

TEST(FolderRelative, WritersReplaceOrCreateTheFileAndTheReaderReadsIt) {
  FolderWithVictim f;
  f.d.write("in/old.txt", "a longer old text");
  chmod(f.d.file("in/old.txt").c_str(), 0640);
  char reason[96] = "";
  ASSERT_TRUE(cyc_file_write_atomic_at(f.folder, "made.txt", "made", 4, reason, sizeof reason)) << reason;
  EXPECT_EQ(slurp(f.d.file("in/made.txt")), "made");
  ASSERT_TRUE(cyc_file_write_atomic_at(f.folder, "old.txt", "atomic", 6, reason, sizeof reason)) << reason;
  struct stat st;
  ASSERT_EQ(stat(f.d.file("in/old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(cyc_file_read_at(f.folder, "old.txt", 6, &bytes, reason, sizeof reason), CYC_FILE_OK);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "atomic");
  EXPECT_EQ(cyc_file_read_at(f.folder, "old.txt", 5, &bytes, reason, sizeof reason), CYC_FILE_REFUSED);
  EXPECT_EQ(cyc_file_read_at(f.folder, "missing", 5, &bytes, reason, sizeof reason), CYC_FILE_MISSING);
  EXPECT_EQ(f.outside(), "victim victim");
}

// A new file never replaces one: not a file, not a link (followed or not),
// not one that takes the name between the write and its naming; its bytes
// then go under another name, and no temporary is left behind.
TEST(FolderRelative, ANewFileNeverReplacesOne) {
  FolderWithVictim f;
  f.d.write("in/taken", "mine");
  symlink("../outside/victim", f.d.file("in/link").c_str());
  symlink("../outside/none", f.d.file("in/dangling").c_str());
  for (const char* name : {"taken", "link", "dangling"}) {
    char reason[96] = "";
    errno = 0;
    EXPECT_FALSE(cyc_file_write_new_at(f.folder, name, "new", 3, reason, sizeof reason)) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  char reason[96] = "";
  CycFileStaged staged;
  ASSERT_TRUE(cyc_file_stage_at(f.folder, "shot", "new", 3, -1, &staged, reason, sizeof reason)) << reason;
  EXPECT_FALSE(std::filesystem::exists(f.d.file("in/shot"))) << "nothing under the name before it is given";
  f.d.write("in/shot", "raced");
  EXPECT_FALSE(cyc_file_commit_at(&staged, "shot", false, reason, sizeof reason));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(cyc_file_commit_at(&staged, "shot2", false, reason, sizeof reason)) << reason;
  EXPECT_EQ(slurp(f.d.file("in/taken")), "mine");
  EXPECT_EQ(slurp(f.d.file("in/shot")), "raced");
  EXPECT_EQ(slurp(f.d.file("in/shot2")), "new");
  EXPECT_EQ(f.outside(), "victim victim");
  ASSERT_TRUE(cyc_file_write_new_at(f.folder, "fresh", "made", 4, reason, sizeof reason)) << reason;
  EXPECT_EQ(slurp(f.d.file("in/fresh")), "made");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.d.file("in")), {}), 6);
}

// A shared lock file goes with the last holder: it stays while another open
// file holds a lock on it, and a name given to another file meanwhile is not
// removed.
TEST(FolderRelative, ASharedLockFileGoesWithItsLastHolder) {
  Scratch d;
  const int folder = open(d.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const auto share = [&] {
    const int fd = cyc_file_open_lock_at(folder, "s.lock");
    struct flock read_lock {};
    read_lock.l_type = F_RDLCK;
    read_lock.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &read_lock), 0) << std::strerror(errno);
    return fd;
  };
  const std::string lock = d.file("s.lock");
  const int first = share(), second = share();
  cyc_file_release_shared_lock_at(folder, "s.lock", first);
  EXPECT_TRUE(std::filesystem::exists(lock)) << "removed while another held it";
  cyc_file_release_shared_lock_at(folder, "s.lock", second);
  EXPECT_FALSE(std::filesystem::exists(lock)) << "the last holder left it";

  const int held = share();
  std::filesystem::remove(lock);
  d.write("s.lock", "another file");
  cyc_file_release_shared_lock_at(folder, "s.lock", held);
  EXPECT_EQ(slurp(lock), "another file");
  close(folder);
}

// The walk to a file's folder opens folder after folder and never a link.
TEST(FolderRelative, TheWalkToAFolderTakesNoLinkAndNeverGoesUp) {
  FolderWithVictim f;
  const Scratch& d = f.d;
  std::filesystem::create_directories(d.file("in/a/b"));
  symlink("../outside", d.file("in/out").c_str());
  symlink("a", d.file("in/a_alias").c_str());
  d.write("in/file", "x");
  ASSERT_EQ(mkfifo(d.file("in/fifo").c_str(), 0600), 0);
  struct Case {
    const char* path;
    const char* leaf;    // null: refused
    const char* folder;  // the folder it opened, under in/
  } cases[] = {
      {"x", "x", ""},       {"a/b/x", "x", "a/b"},  {"./a//b/./x", "x", "a/b"}, {"a/", "", "a"},
      {"out/x", nullptr, nullptr}, {"a_alias/x", nullptr, nullptr}, {"a/../x", nullptr, nullptr},
      {"/tmp/x", nullptr, nullptr}, {"file/x", nullptr, nullptr},  {"fifo/x", nullptr, nullptr},
      {"missing/x", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const char* leaf = nullptr;
    char reason[96] = "";
    const int fd = cyc_file_open_folder_at(f.folder, c.path, &leaf, reason, sizeof reason);
    EXPECT_EQ(fd >= 0, c.leaf != nullptr) << c.path << ": " << reason;
    if (fd < 0 || !c.leaf) continue;
    EXPECT_STREQ(leaf, c.leaf) << c.path;
    struct stat opened, expected;
    ASSERT_EQ(fstat(fd, &opened), 0);
    ASSERT_EQ(stat(d.file(std::string("in/") + c.folder).c_str(), &expected), 0);
    EXPECT_EQ(opened.st_ino, expected.st_ino) << c.path;
    close(fd);
  }
  EXPECT_EQ(f.outside(), "victim victim");
}

TEST(AtomicWriter, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
  Scratch d;
  const mode_t old = umask(027);
  ASSERT_TRUE(write_file_atomic(d.file("new.sav").c_str(), "x", 1));
  d.write("shared.ini", "old");
  chmod(d.file("shared.ini").c_str(), 0664);
  ASSERT_TRUE(write_file_atomic(d.file("shared.ini").c_str(), "new", 3));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(d.file("new.sav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat(d.file("shared.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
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

// An input is the file its name holds: one rewritten by rename during the run
// (the settings at each window start, a save) frees its old inode, which the
// system gives to the next new file, such as an output made at exit. That
// output is not the input; and a refused output leaves no file it made.
TEST(FileSet, AnInputRewrittenByRenameIsTheFileItsNameHoldsNow) {
  Scratch d;
  const std::string settings = d.write("config.ini", "# settings\n");
  link(settings.c_str(), d.file("old-settings.ini").c_str());  // keeps the old inode alive
  const std::string gone = d.write("script.txt", "0 A\n");
  cyc_fileset_clear();
  cyc_fileset_add_input(settings.c_str(), "settings file");
  cyc_fileset_add_input(gone.c_str(), "input script");
  // Rewritten as the window does: a new file renamed over the name.
  d.write("config.ini.new", "# settings, rewritten\n");
  ASSERT_EQ(rename(d.file("config.ini.new").c_str(), settings.c_str()), 0);
  EXPECT_STREQ(cyc_fileset_clash(settings.c_str()), "settings file");
  EXPECT_EQ(cyc_fileset_clash(d.file("old-settings.ini").c_str()), nullptr) << "no longer the settings";
  // The freed inodes: the script removed, the settings' old name dropped.
  struct stat was;
  ASSERT_EQ(stat(gone.c_str(), &was), 0);
  ASSERT_EQ(unlink(gone.c_str()), 0);
  ASSERT_EQ(unlink(d.file("old-settings.ini").c_str()), 0);
  bool reused = false;
  for (int k = 0; k < 20; ++k) {
    const std::string out = d.file("ring" + std::to_string(k) + ".bin");
    char reason[128] = "";
    const int fd = cyc_file_open_output(out.c_str(), reason, sizeof reason);
    ASSERT_GE(fd, 0) << out << ": " << reason;
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    reused = reused || (st.st_dev == was.st_dev && st.st_ino == was.st_ino);
    close(fd);
  }
  if (!reused) std::printf("note: this file system gave no freed inode number back here\n");
  cyc_fileset_clear();
}

// Every kind of place an output may name, opened the way every output is.
TEST(Outputs, OpenEveryKindWithoutWaitingAndRefuseBeforeWriting) {
  Scratch d;
  const std::string rom = d.write("game.nes", "rom");
  link(rom.c_str(), d.file("hard.nes").c_str());
  d.write("old.txt", "earlier contents");
  ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0600), 0);
  symlink("fifo", d.file("fifo-link").c_str());
  std::filesystem::create_directory(d.file("folder"));
  const int sock = bound_socket(d.file("sock").c_str());
  ASSERT_GE(sock, 0);
  cyc_fileset_clear();
  cyc_fileset_add_input(rom.c_str(), "ROM image");
  struct Case {
    std::string path;
    CycOutputKind kind;
    const char* refusal;  // of opening it, or null when it opens
  } cases[] = {
      {d.file("old.txt"), CYC_OUTPUT_FILE, nullptr},
      {d.file("new.txt"), CYC_OUTPUT_FILE, nullptr},
      {"/dev/null", CYC_OUTPUT_STREAM, nullptr},
      {d.file("fifo"), CYC_OUTPUT_STREAM, "no process is reading this FIFO"},
      {d.file("fifo-link"), CYC_OUTPUT_STREAM, "no process is reading this FIFO"},
      {d.file("folder"), CYC_OUTPUT_REFUSED, "is a directory"},
      {d.file("sock"), CYC_OUTPUT_REFUSED, "is a socket"},
      {d.file("hard.nes"), CYC_OUTPUT_REFUSED, "is an input of this run (the ROM image)"},
      {d.file("none/out.txt"), CYC_OUTPUT_REFUSED, "its folder does not exist"},
  };
  for (const Case& c : cases) {
    char reason[128] = "";
    EXPECT_EQ(cyc_file_output_kind(c.path.c_str(), reason, sizeof reason), c.kind) << c.path;
    if (c.kind == CYC_OUTPUT_REFUSED) { EXPECT_STREQ(reason, c.refusal) << c.path; }
    reason[0] = 0;
    const int fd = cyc_file_open_output(c.path.c_str(), reason, sizeof reason);
    if (c.refusal) {
      EXPECT_EQ(fd, -1) << c.path;
      EXPECT_STREQ(reason, c.refusal) << c.path;
      continue;
    }
    ASSERT_GE(fd, 0) << c.path << ": " << reason;
    EXPECT_EQ(write(fd, "out", 3), 3);
    close(fd);
  }
  EXPECT_EQ(slurp(d.file("old.txt")), "out");  // emptied first
  EXPECT_EQ(slurp(d.file("new.txt")), "out");
  EXPECT_EQ(slurp(rom), "rom");
  struct stat st;
  ASSERT_EQ(lstat(d.file("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(std::filesystem::exists(d.file("none")));
  close(sock);
  cyc_fileset_clear();
}

TEST(Outputs, StreamToAFifoWithAReaderAndWholeFilesAtomically) {
  Scratch d;
  ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0600), 0);
  const int reader = open(d.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char reason[128] = "";
  ASSERT_TRUE(cyc_file_write_output(d.file("fifo").c_str(), "streamed", 8, reason, sizeof reason)) << reason;
  char got[16] = "";
  EXPECT_EQ(read(reader, got, sizeof got), 8);
  EXPECT_EQ(std::string(got, 8), "streamed");
  close(reader);
  // A regular file is replaced whole, through the atomic writer.
  const std::string file = d.write("log.txt", "old");
  ASSERT_TRUE(cyc_file_write_output(file.c_str(), "new", 3, reason, sizeof reason));
  EXPECT_EQ(slurp(file), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path), {}), 2);
  EXPECT_FALSE(cyc_file_write_output(d.file("fifo").c_str(), "x", 1, reason, sizeof reason));
  EXPECT_STREQ(reason, "no process is reading this FIFO");
}

// A block device is a disk: refused by kind, before it is ever opened.
TEST(Outputs, BlockDeviceIsRefused) {
  Scratch d;
  // A number in the range set aside for local use: no driver answers it.
  if (mknod(d.file("disk").c_str(), S_IFBLK | 0600, makedev(240, 0)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  char reason[128] = "";
  EXPECT_EQ(cyc_file_output_kind(d.file("disk").c_str(), reason, sizeof reason), CYC_OUTPUT_REFUSED);
  EXPECT_STREQ(reason, "is a block device");
  EXPECT_EQ(cyc_file_open_output(d.file("disk").c_str(), reason, sizeof reason), -1);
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
