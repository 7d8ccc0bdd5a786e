// Battery saves are found by their owner record, never taken from another
// cartridge or from a record that cannot be read, held by one run at a time,
// and refused at start when they could not be written at the end.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridges.h"
#include "save_process.h"
#include "../fds/disk_builder.h"

namespace fs = std::filesystem;

namespace {

std::string kind_and_bytes(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link:" + fs::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) return "dir";
  return "file:" + read_whole(path);
}

// The digest a clean run records for a cartridge.
std::string recorded_digest(const std::string& rom) {
  SaveScratch s;
  s.write("game.nes", rom);
  const ProgramResult r =
      run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "1", "--save-file", s.file("g.sav")});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string text = s.read("g.sav.owner");
  const size_t at = text.find("cartridge-sha256 = ");
  return at == std::string::npos ? "" : text.substr(at + 19, 64);
}

ProgramResult window_run(const SaveScratch& s, const std::vector<std::string>& more = {}) {
  SaveProcess p;
  std::vector<std::string> args = {s.file("game.nes"), "--config", s.file("settings.ini"), "--exit-after", "3"};
  args.insert(args.end(), more.begin(), more.end());
  ProgramResult r;
  if (!p.start(s.program("cyc_interp"), args, save_window_env(s), s.dir)) return r;
  r.code = p.wait();
  r.out = p.out();
  r.err = p.err();
  return r;
}

struct Damage {
  const char* name;
  const char* why;  // how the run describes the record
  std::function<void(const std::string& record, const std::string& digest)> make;
};

std::vector<Damage> damages() {
  auto text = [](const std::string& bytes) {
    return [bytes](const std::string& record, const std::string&) { std::ofstream(record, std::ios::binary) << bytes; };
  };
  return {
      {"garbage", "does not name a cartridge", text("\x7f" "ELF\x02\x01 not a record\n")},
      {"truncated digest", "does not name a cartridge",
       [](const std::string& record, const std::string& digest) {
         std::ofstream(record) << "cartridge-sha256 = " << digest.substr(0, 40) << "\n";
       }},
      {"upper-case digest", "does not name a cartridge",
       [](const std::string& record, const std::string& digest) {
         std::string upper = digest;
         std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
         std::ofstream(record) << "cartridge-sha256 = " << upper << "\n";
       }},
      {"empty file", "is empty", text("")},
      {"FIFO", "is a FIFO", [](const std::string& record, const std::string&) { mkfifo(record.c_str(), 0600); }},
      {"folder", "is a directory", [](const std::string& record, const std::string&) { mkdir(record.c_str(), 0755); }},
      {"dangling link", "is a symbolic link",
       [](const std::string& record, const std::string&) { symlink("nowhere.owner", record.c_str()); }},
      {"link to this cartridge's record", "is a symbolic link",
       [](const std::string& record, const std::string& digest) {
         std::ofstream(record + ".real") << "cartridge-sha256 = " << digest << "\n";
         symlink(fs::path(record + ".real").filename().c_str(), record.c_str());
       }},
  };
}

// A save whose record exists but is not one is not loaded and not written:
// --save-file is refused naming the record and why, the window plays on under
// the cartridge's own name.
TEST(SaveOwner, ADamagedRecordLeavesItsSaveAlone) {
  const std::string rom = battery_cartridge(0x42);
  const std::string digest = recorded_digest(rom);
  ASSERT_EQ(digest.size(), 64u);
  std::string earlier(8192, '\0');
  earlier[0] = '\x55';
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.name);
    SaveScratch s;
    s.write("game.nes", rom);
    // Headless: the save the user named.
    s.write("named.sav", earlier);
    d.make(s.file("named.sav.owner"), digest);
    const std::string record_before = kind_and_bytes(s.file("named.sav.owner"));
    ProgramResult r =
        run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", s.file("named.sav")});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err, "save " + s.file("named.sav") + ": its owner record " + s.file("named.sav.owner") + " " + d.why +
                         "; not used, left as it is\n");
    EXPECT_EQ(s.read("named.sav"), earlier);
    EXPECT_EQ(kind_and_bytes(s.file("named.sav.owner")), record_before);
    // The window: its usual save is left, the cartridge's own name is used.
    fs::create_directory(s.file("saves"));
    s.write("saves/game.sav", earlier);
    d.make(s.file("saves/game.sav.owner"), digest);
    const std::string window_record = kind_and_bytes(s.file("saves/game.sav.owner"));
    r = window_run(s);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string own = "saves/game-" + digest.substr(0, 8) + ".sav";
    EXPECT_NE(r.err.find("save " + s.file("saves/game.sav") + ": its owner record " + s.file("saves/game.sav.owner") +
                         " " + d.why + "; this cartridge saves to " + s.file(own) + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(s.read("saves/game.sav"), earlier);
    EXPECT_EQ(kind_and_bytes(s.file("saves/game.sav.owner")), window_record);
    const std::string written = s.read(own);
    ASSERT_EQ(written.size(), 8192u);
    EXPECT_EQ(uint8_t(written[0]), 0x42);
    EXPECT_EQ(uint8_t(written[1]), 1) << "the run started from fresh memory";
    // The next run finds it again by its owner.
    if (std::string(d.name) != "garbage") continue;
    r = window_run(s);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(uint8_t(s.read(own)[1]), 2);
    EXPECT_EQ(s.read("saves/game.sav"), earlier);
  }
}

// One command-server request and its reply line.
std::string ask(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (int i = 0; i < 100 && reply.find('\n') == std::string::npos; ++i) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return reply;
}

// A window run of game.nes until the window shows the word title, then
// closed: the command server's state reply that showed it.
std::string window_shows(const SaveScratch& s, const std::string& title) {
  const int port = free_port();
  EXPECT_NE(port, 0);
  SaveProcess p;
  if (!p.start(s.program("cyc_interp"),
               {s.file("game.nes"), "--config", s.file("settings.ini"), "--tcp", std::to_string(port)},
               save_window_env(s), s.dir)) {
    ADD_FAILURE() << "the window did not start";
    return "";
  }
  std::string state;
  EXPECT_TRUE(p.wait_until([&] {
    state = ask(port, "{\"cmd\":\"state\",\"id\":1}\n");
    return state.find("\"title\":\"" + title + "\"") != std::string::npos;
  })) << state << p.err();
  ask(port, "{\"cmd\":\"quit\",\"id\":2}\n");
  EXPECT_EQ(p.wait(), 0) << p.err();
  return state;
}

// The player, who does not read stderr, sees it on the window's status line.
TEST(SaveOwner, TheWindowSaysOnScreenThatItSavesElsewhere) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  fs::create_directory(s.file("saves"));
  s.write("saves/game.sav", std::string(8192, '\0'));
  s.write("saves/game.sav.owner", "");
  const std::string state = window_shows(s, "SAVE RECORD BAD");
  EXPECT_NE(state.find("game.sav.owner is damaged; this game saves to game-"), std::string::npos) << state;
}

// Two same-named cartridges: deleting the first one's save does not hand the
// usual name to the second, whose own save is found by its owner.
TEST(SaveOwner, ASaveIsFoundByItsOwnerNotByNameOrder) {
  SaveScratch s;
  fs::create_directories(s.file("a"));
  fs::create_directories(s.file("b"));
  s.write("a/game.nes", battery_cartridge(0x42));
  s.write("b/game.nes", battery_cartridge(0x43));
  auto play = [&](const char* folder) {
    SaveProcess p;
    p.start(s.program("cyc_interp"),
            {s.file(std::string(folder) + "/game.nes"), "--config", s.file("settings.ini"), "--exit-after", "3"},
            save_window_env(s), s.dir);
    const int code = p.wait();
    EXPECT_EQ(code, 0) << p.err();
  };
  play("a");
  play("b");
  std::string b_save;
  for (const auto& e : fs::directory_iterator(s.file("saves")))
    if (e.path().filename().string().rfind("game-", 0) == 0 && e.path().extension() == ".sav") b_save = e.path();
  ASSERT_FALSE(b_save.empty());
  ASSERT_EQ(uint8_t(read_whole(b_save)[1]), 1);
  fs::remove(s.file("saves/game.sav"));
  fs::remove(s.file("saves/game.sav.owner"));
  play("b");
  EXPECT_EQ(uint8_t(read_whole(b_save)[1]), 2) << "b went on from its own save";
  EXPECT_FALSE(fs::exists(s.file("saves/game.sav"))) << "b did not take the usual name";
  play("a");
  EXPECT_EQ(uint8_t(s.read("saves/game.sav")[0]), 0x42);
  EXPECT_EQ(uint8_t(s.read("saves/game.sav")[1]), 1) << "a starts afresh under the usual name";
}

// --save-file through a symbolic link: the record is the real file's, so the
// link is no way around it; and it is written there.
TEST(SaveOwner, TheRecordIsTheRealFilesThroughALink) {
  SaveScratch s;
  s.write("a.nes", battery_cartridge(0x42));
  s.write("b.nes", battery_cartridge(0x43));
  fs::create_directories(s.file("real"));
  ASSERT_EQ(symlink("real/game.sav", s.file("link.sav").c_str()), 0);
  ProgramResult r =
      run_program(binary_path("cyc_interp"), {s.file("a.nes"), "--frames", "3", "--save-file", s.file("link.sav")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(s.file("link.sav")));
  EXPECT_NE(s.read("real/game.sav.owner").find("cartridge-sha256 = "), std::string::npos);
  EXPECT_FALSE(fs::exists(s.file("link.sav.owner")));
  const std::string a_save = s.read("real/game.sav");
  r = run_program(binary_path("cyc_interp"), {s.file("b.nes"), "--frames", "3", "--save-file", s.file("link.sav")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "save " + s.file("real/game.sav") + " belongs to another cartridge; not used, left as it is\n");
  EXPECT_EQ(s.read("real/game.sav"), a_save);
}

// A save path of any length gets its record.
TEST(SaveOwner, LongPathsGetARecord) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  std::string folder = s.dir;
  while (folder.size() < 1500) {
    folder += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  }
  const std::string save = folder + "/game.sav";
  const ProgramResult r = run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", save});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_whole(save).size(), 8192u);
  EXPECT_NE(read_whole(save + ".owner").find("cartridge-sha256 = "), std::string::npos);
}

// The record is written before the save: a run that ends between the two (a
// full disk, a second signal) leaves the previous save, never a save without
// its record that another cartridge would then take as an old one of its own.
TEST(SaveOwner, TheRecordIsWrittenBeforeTheSave) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, s.dir.c_str(), IN_MOVED_TO), 0);
  ProgramResult r =
      run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", s.file("g.sav")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> placed;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (char* at = events; at < events + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
      placed.push_back(reinterpret_cast<inotify_event*>(at)->name);
  close(watch);
  EXPECT_EQ(placed, (std::vector<std::string>{"g.sav.owner", "g.sav"}));

  // The record cannot be written (a folder put in its place during the run):
  // the save is not written either.
  SaveProcess p;
  ASSERT_TRUE(p.start(binary_path("cyc_interp"),
                      {s.file("game.nes"), "--save-file", s.file("new.sav"), "--frames", "1000000000", "--hash-out",
                       s.file("hashes.txt")},
                      {}, s.dir));
  ASSERT_TRUE(p.wait_until([&] { return save_file_size_above(s.file("hashes.txt"), 0); })) << p.err();
  ASSERT_EQ(mkdir(s.file("new.sav.owner").c_str(), 0755), 0);
  p.signal(SIGINT);
  EXPECT_EQ(p.wait(), 128 + SIGINT) << p.err();
  EXPECT_NE(p.err().find("cannot write the owner record of save " + s.file("new.sav") + " (is a directory); the save "
                         "was not written, there is no previous file\n"),
            std::string::npos)
      << p.err();
  EXPECT_FALSE(fs::exists(s.file("new.sav")));
}

// A save path that can never be a save is refused before anything is made
// beside it: no NAME.lock next to a folder, a FIFO or a device.
TEST(SaveFolder, ARefusedSaveLeavesNoLockBehind) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  fs::create_directory(s.file("folder"));
  ASSERT_EQ(mkfifo(s.file("fifo").c_str(), 0600), 0);
  const struct {
    std::string path, why;
  } cases[] = {
      {s.file("folder"), "is a directory"},
      {s.file("fifo"), "is a FIFO"},
      {s.dir + "/.", "is a directory"},
      {s.file("folder/.."), "is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramResult r =
        run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", c.path});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "cannot read save " + c.path + ": " + c.why + "; move it out of the way\n");
  }
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  ASSERT_EQ(access(boot.c_str(), R_OK), 0) << "the disk-system test files are not built: " << boot;
  {
    write_binary(s.file("disk.fds"), build_disk(boot_disk(read_binary(boot))));
    const ProgramResult r = run_program(binary_path("cyc_interp"), {s.file("disk.fds"), "--fds-bios", bios,
                                                                    "--save-file", s.file("folder"), "--frames", "3"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "cannot read disk save " + s.file("folder") + ": is a directory; move it out of the way\n");
  }
  // A name no file can have: nothing is in its place to move, the name is
  // to be shortened (a battery save and a disk save alike).
  const std::string long_name = s.file(std::string(252, 'n') + ".sav");
  const struct {
    std::string game, kind;
    std::vector<std::string> more;
  } names[] = {
      {s.file("game.nes"), "save", {}},
      {s.file("disk.fds"), "disk save", {"--fds-bios", bios}},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> args = {c.game, "--frames", "3", "--save-file", long_name};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const ProgramResult r = run_program(binary_path("cyc_interp"), args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "cannot keep " + c.kind + " " + long_name +
                         ": its name is 256 bytes, more than a file name may have (255); name it shorter\n");
  }
  std::vector<std::string> locks;
  for (const auto& e : fs::recursive_directory_iterator(s.dir))
    if (e.path().extension() == ".lock") locks.push_back(e.path());
  EXPECT_TRUE(locks.empty()) << locks.front();
}

// A hard link is a second name of the save with a lock of its own, and
// replacing the save would part the two names: such a save is refused, under
// either name, before anything is read or written.
TEST(SaveLock, ASaveWithASecondNameIsRefused) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  ASSERT_EQ(access(boot.c_str(), R_OK), 0) << "the disk-system test files are not built: " << boot;
  write_binary(s.file("disk.fds"), build_disk(boot_disk(read_binary(boot))));
  const struct {
    const char* kind;
    std::vector<std::string> args;
  } cases[] = {
      {"save", {s.file("game.nes")}},
      {"disk save", {s.file("disk.fds"), "--fds-bios", bios}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string x = s.file(std::string(c.kind) == "save" ? "x.sav" : "x.fdssave");
    const std::string z = x + ".z";
    s.write(fs::path(x).filename(), "previous");
    ASSERT_EQ(link(x.c_str(), z.c_str()), 0);
    for (const std::string& name : {x, z}) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--save-file", name, "--frames", "3"});
      const ProgramResult r = run_program(binary_path("cyc_interp"), args);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, std::string(c.kind) + " " + name +
                           " is a file with more than one link (a hard link); a save has one name\n");
      EXPECT_FALSE(fs::exists(name + ".lock"));
    }
    EXPECT_EQ(read_whole(x), "previous");
    EXPECT_EQ(fs::hard_link_count(x), 2u);
  }
}

// Whatever a save keeps beside it is never an output of the run: an output
// over the lock would undo it, one over the record would hand the save to
// any cartridge. Refused whether the lock is there yet or not.
TEST(SaveLock, TheLockAndTheRecordAreNeverOutputs) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  s.write("script.lock", "0 START\n");
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  ASSERT_EQ(access(boot.c_str(), R_OK), 0) << "the disk-system test files are not built: " << boot;
  write_binary(s.file("disk.fds"), build_disk(boot_disk(read_binary(boot))));
  const std::string x = s.file("x.sav"), d = s.file("d.fdssave");
  const std::string clash = ": output files must be different from the save files\n";
  const struct {
    bool disk;
    std::vector<std::string> args;
    std::string file, said;
  } cases[] = {
      {false, {"--hash-out", x + ".lock"}, x + ".lock", "--hash-out" + clash},
      {false, {"--wav-out", x + ".owner"}, x + ".owner", "--wav-out" + clash},
      {true, {"--hash-out", d + ".lock"}, d + ".lock", "--hash-out" + clash},
      {true, {"--fds-export-ips", d + ".lock"}, d + ".lock", "--fds-export-ips" + clash},
      {true, {"--ring-out", d + ".lock"}, d + ".lock", "--ring-out" + clash},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.disk ? std::vector<std::string>{s.file("disk.fds"), "--fds-bios", bios,
                                                                       "--save-file", d}
                                           : std::vector<std::string>{s.file("game.nes"), "--save-file", x};
    args.insert(args.end(), {"--frames", "3"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Not there yet, then as a clean run leaves it.
    for (const bool there : {false, true}) {
      SCOPED_TRACE(there ? "already there" : "not there yet");
      for (const std::string& save : {x, d})
        for (const char* beside : {"", ".lock", ".owner"}) fs::remove(save + beside);
      if (there) {
        ASSERT_EQ(run_program(binary_path("cyc_interp"), {args.begin(), args.end() - 2}).code, 0);
      }
      const std::string before = kind_and_bytes(c.file);
      const ProgramResult r = run_program(binary_path("cyc_interp"), args);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, c.said);
      EXPECT_EQ(kind_and_bytes(c.file), before);
    }
  }
  // Nor another file the run reads.
  const ProgramResult r = run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--save-file", s.file("script"),
                                                                  "--frames", "3", "--input", s.file("script.lock")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "save " + s.file("script") + ": " + s.file("script.lock") + " is the input script this run reads\n");
  EXPECT_EQ(s.read("script.lock"), "0 START\n");
}

// A second run on a save that a run uses is told so at start and changes
// nothing; the lock goes with the run that held it, however it ended.
TEST(SaveLock, ASaveInUseIsRefusedAtStart) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  SaveProcess first;
  ASSERT_TRUE(save_window_started(&first, s)) << first.err();
  const std::string save = s.file("saves/game.sav");
  const std::string in_use = "save " + save + " is in use by another run; nothing was loaded or written\n";
  ProgramResult r = window_run(s);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(in_use), std::string::npos) << r.err;
  r = run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", save});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, in_use);
  EXPECT_FALSE(fs::exists(save)) << "nothing was written";
  // A run that is killed holds nothing afterwards.
  first.signal(SIGKILL);
  first.wait();
  r = run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", save});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_whole(save).size(), 8192u);
  // A lock file that is not one is never waited on or followed.
  const std::string previous = read_whole(save);
  for (const char* kind : {"fifo", "link"}) {
    SCOPED_TRACE(kind);
    fs::remove(save + ".lock");
    if (std::string(kind) == "fifo") ASSERT_EQ(mkfifo((save + ".lock").c_str(), 0600), 0);
    else ASSERT_EQ(symlink("elsewhere.lock", (save + ".lock").c_str()), 0);
    r = run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", save});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "cannot write save " + save + ": its lock file " + save + ".lock is not a regular file\n");
    EXPECT_EQ(read_whole(save), previous);
  }
  EXPECT_FALSE(fs::exists(s.file("saves/elsewhere.lock")));
}

// A header's battery mark on a board with no memory to keep (NROM, mapper
// 0): a save file named for it is refused, naming the option and why, window
// and headless; the window without one says that no save is kept. Nothing is
// written either way.
TEST(SaveLock, ABoardWithoutBatteryMemoryKeepsNoSave) {
  SaveScratch s;
  std::string nrom = battery_cartridge(0x42);
  nrom[6] = '\x02';  // mapper 0, battery
  s.write("game.nes", nrom);
  const std::string save = s.file("nb.sav");
  const std::string refusal = "--save-file " + save +
                              ": this cartridge has no battery-backed memory (mapper 0 keeps none), so no save can be "
                              "kept; nothing was loaded or written\n";
  ProgramResult r = run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", save});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, refusal);
  r = window_run(s, {"--save-file", save});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(save));
  r = window_run(s);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("this cartridge's header marks a battery, but its board (mapper 0) has no battery-backed "
                       "memory: no save is kept\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(s.file("saves/game.sav")));
  // The player reads it in the window, as a disk image's notice.
  window_shows(s, "NO SAVE KEPT");
  EXPECT_FALSE(fs::exists(s.file("saves/game.sav")));
}

// A run refused after it took a save's lock leaves no lock file it made: a
// run that never wrote the save leaves nothing beside it. A lock that was
// there before stays, and one another run holds is never touched.
TEST(SaveLock, ARefusedRunLeavesNoLockItMade) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  std::string plain = battery_cartridge(0x42);
  plain[6] = '\x40';  // the same board without its battery
  s.write("plain.nes", plain);
  s.write("short.sav", std::string(100, 'x'));
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  ASSERT_EQ(access(boot.c_str(), R_OK), 0) << "the disk-system test files are not built: " << boot;
  write_binary(s.file("disk.fds"), build_disk(boot_disk(read_binary(boot))));
  s.write("bad.fdssave", "not a disk save");
  const std::string disk = s.file("disk.fds");
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"a save of the wrong size", {s.file("game.nes"), "--save-file", s.file("short.sav")}, "invalid save "},
      {"a cartridge without a battery", {s.file("plain.nes"), "--save-file", s.file("p.sav")},
       "this cartridge has no battery-backed memory"},
      {"a Datach save for another board",
       {s.file("game.nes"), "--save-file", s.file("a.sav"), "--datach-save-file", s.file("b.sav")},
       "--datach-save-file " + s.file("b.sav") + ": this cartridge has no Datach internal EEPROM (mapper 4 is no "
       "Datach, mapper 157)"},
      {"a refusal after the saves were loaded", {s.file("game.nes"), "--save-file", s.file("c.sav"), "--align", "9"},
       "--align: 0..3"},
      {"a disk save that is not one", {disk, "--fds-bios", bios, "--save-file", s.file("bad.fdssave")},
       "not applied, left as it is"},
      {"a disk refused after its save", {disk, "--fds-bios", bios, "--save-file", s.file("d.fdssave"), "--region",
       "pal"}, "PAL timing is not supported for FDS"},
      {"a disk save import that cannot be read",
       {disk, "--fds-bios", bios, "--save-file", s.file("e.fdssave"), "--fds-import-ips", s.file("missing.ips")},
       "cannot read "},
  };
  const auto locks = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(s.dir))
      if (e.path().extension() == ".lock") found.push_back(e.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--frames", "3"});
    const ProgramResult r = run_program(binary_path("cyc_interp"), args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(locks(), std::vector<std::string>{});
  }
  EXPECT_EQ(s.read("short.sav"), std::string(100, 'x'));
  EXPECT_EQ(s.read("bad.fdssave"), "not a disk save");
  for (const char* name : {"p.sav", "a.sav", "b.sav", "c.sav", "d.fdssave", "e.fdssave"})
    EXPECT_FALSE(fs::exists(s.file(name))) << name;

  // The window's own save beside the program, refused the same way.
  fs::create_directory(s.file("saves"));
  s.write("saves/game.sav", "too short");
  const ProgramResult window = window_run(s);
  EXPECT_EQ(window.code, 2);
  EXPECT_NE(window.err.find("invalid save " + s.file("saves/game.sav")), std::string::npos) << window.err;
  EXPECT_EQ(locks(), std::vector<std::string>{});

  // A lock from a run that used the save is that run's: a refused run keeps it.
  ProgramResult r = run_program(binary_path("cyc_interp"),
                                {s.file("game.nes"), "--frames", "3", "--save-file", s.file("kept.sav")});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(fs::exists(s.file("kept.sav.lock")));
  r = run_program(binary_path("cyc_interp"),
                  {s.file("game.nes"), "--frames", "3", "--save-file", s.file("kept.sav"), "--align", "9"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(locks(), std::vector<std::string>{"kept.sav.lock"});

  // A lock another run holds stays that run's: by its name, with its file.
  const std::string held = s.file("held.sav.lock");
  const int fd = open(held.c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  r = run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", s.file("held.sav")});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("is in use by another run"), std::string::npos) << r.err;
  struct stat named, open_file;
  ASSERT_EQ(stat(held.c_str(), &named), 0) << "the held lock was removed";
  ASSERT_EQ(fstat(fd, &open_file), 0);
  EXPECT_EQ(named.st_ino, open_file.st_ino);
  close(fd);
}

// A working folder deeper than a path may be long: a save named there is
// looked at through its folder, never through a path the system refuses.
TEST(SaveFolder, ASaveWorksInAFolderPastThePathLimit) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  const std::string level(200, 'd');
  int folder = open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t depth = s.dir.size(); depth <= 4300; depth += level.size() + 1) {
    ASSERT_EQ(mkdirat(folder, level.c_str(), 0755), 0);
    const int next = openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
  }
  // The program starts there through the open folder (no path names it).
  const ProgramResult r =
      run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", "x.sav"},
                  "/proc/self/fd/" + std::to_string(folder));
  EXPECT_EQ(r.code, 0) << r.err;
  struct stat st;
  EXPECT_TRUE(fstatat(folder, "x.sav", &st, 0) == 0 && st.st_size == 8192);
  EXPECT_EQ(fstatat(folder, "x.sav.owner", &st, 0), 0);
  close(folder);
  // The tree is past what a path can name: rm walks it folder by folder.
  EXPECT_EQ(run_program("/bin/rm", {"-rf", s.file(level)}).code, 0);
}

// A game name too long for NAME.sav.owner to be a file name: the window saves
// under the name cut short; a --save-file that long is refused saying why.
TEST(SaveFolder, ALongGameNameStillGetsItsRecord) {
  SaveScratch s;
  const std::string stem(246, 'q');
  s.write(stem + ".nes", battery_cartridge(0x42));
  SaveProcess p;
  ASSERT_TRUE(p.start(s.program("cyc_interp"),
                      {s.file(stem + ".nes"), "--config", s.file("settings.ini"), "--exit-after", "3"},
                      save_window_env(s), s.dir));
  ASSERT_EQ(p.wait(), 0) << p.err();
  const std::string save = s.file("saves/" + stem.substr(0, 245) + ".sav");
  EXPECT_EQ(read_whole(save).size(), 8192u);
  EXPECT_NE(read_whole(save + ".owner").find("cartridge-sha256 = "), std::string::npos);
  const std::string named = s.file(stem + ".sav");
  const ProgramResult r =
      run_program(binary_path("cyc_interp"), {s.file(stem + ".nes"), "--frames", "3", "--save-file", named});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "save file " + named + ": its name is too long to have its owner record " + named +
                       ".owner beside it (a file name has at most 255 bytes); name it shorter\n");
  EXPECT_FALSE(fs::exists(named + ".lock"));
}

// A folder that cannot take the save is told at start, not after the session.
TEST(SaveFolder, AFolderThatCannotBeWrittenIsToldAtStart) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  // Root may write in any folder whatever its mode: /sys takes no new file from anyone.
  const bool root = geteuid() == 0;
  fs::create_directory(s.file("locked"));
  const std::string folder = root ? "/sys/kernel" : s.file("locked");
  if (!root) chmod(folder.c_str(), 0555);
  ProgramResult r =
      run_program(binary_path("cyc_interp"), {s.file("game.nes"), "--frames", "3", "--save-file", folder + "/game.sav"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cannot write save " + folder + "/game.sav: its folder " + folder + ": Permission denied\n");
  EXPECT_EQ(r.out, "") << "stopped before the machine started";
  // The window's own saves folder.
  if (root) ASSERT_EQ(symlink(folder.c_str(), s.file("saves").c_str()), 0);
  else ASSERT_EQ(mkdir(s.file("saves").c_str(), 0555), 0);
  r = window_run(s);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot write save " + s.file("saves/game.sav") + ": its folder "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(s.file("saves/game.sav")));
  // A file where the saves folder would be holds no save either.
  ASSERT_TRUE(fs::remove(s.file("saves")));
  s.write("saves", "not a folder");
  r = window_run(s);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot create cartridge save path: " + s.file("saves") + " is not a folder\n"),
            std::string::npos)
      << r.err;
}

// Disk saves the same way: held by one run, and told at start when their
// folder cannot be written; the window's own disk save then stays in memory
// for the session, as when no save path can be made.
TEST(SaveFolder, DiskSavesAreHeldAndCheckedAtStart) {
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  if (access(boot.c_str(), R_OK) != 0) GTEST_SKIP() << "the disk-system test files are not built: " << boot;
  SaveScratch s;
  write_binary(s.file("disk.fds"), build_disk(boot_disk(read_binary(boot))));
  const std::string save = s.file("disk.fdssave");
  SaveProcess first;
  ASSERT_TRUE(first.start(binary_path("cyc_interp"),
                          {s.file("disk.fds"), "--fds-bios", bios, "--save-file", save, "--frames", "1000000000",
                           "--hash-out", s.file("hashes.txt")},
                          {}, s.dir));
  ASSERT_TRUE(first.wait_until([&] { return save_file_size_above(s.file("hashes.txt"), 0); })) << first.err();
  ProgramResult r = run_program(binary_path("cyc_interp"),
                                {s.file("disk.fds"), "--fds-bios", bios, "--save-file", save, "--frames", "3"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "disk save " + save + " is in use by another run; nothing was loaded or written\n");
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 128 + SIGTERM) << first.err();

  const bool root = geteuid() == 0;
  fs::create_directory(s.file("locked"));
  const std::string folder = root ? "/sys/kernel" : s.file("locked");
  if (!root) chmod(folder.c_str(), 0555);
  r = run_program(binary_path("cyc_interp"),
                  {s.file("disk.fds"), "--fds-bios", bios, "--save-file", folder + "/d.fdssave", "--frames", "3"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cannot write disk save " + folder + "/d.fdssave: its folder " + folder + ": Permission denied\n");
  if (root) ASSERT_EQ(symlink(folder.c_str(), s.file("saves").c_str()), 0);
  else ASSERT_EQ(mkdir(s.file("saves").c_str(), 0555), 0);
  SaveProcess window;
  ASSERT_TRUE(window.start(s.program("cyc_interp"),
                           {s.file("disk.fds"), "--fds-bios", bios, "--config", s.file("settings.ini"), "--exit-after",
                            "3"},
                           save_window_env(s), s.dir));
  EXPECT_EQ(window.wait(), 0) << window.err();
  EXPECT_NE(window.err().find("cannot write disk save " + s.file("saves/disk.fdssave") + ": its folder "),
            std::string::npos)
      << window.err();
  EXPECT_NE(window.err().find("; this session's disk writes stay in memory\n"), std::string::npos) << window.err();
  // A file where the saves folder would be: the same, never a refused start.
  ASSERT_TRUE(fs::remove(s.file("saves")));
  s.write("saves", "not a folder");
  SaveProcess filed;
  ASSERT_TRUE(filed.start(s.program("cyc_interp"),
                          {s.file("disk.fds"), "--fds-bios", bios, "--config", s.file("settings.ini"), "--exit-after",
                           "3"},
                          save_window_env(s), s.dir));
  EXPECT_EQ(filed.wait(), 0) << filed.err();
  EXPECT_NE(filed.err().find("the disk save cannot be kept: " + s.file("saves") +
                             " is not a folder; this session's disk writes stay in memory\n"),
            std::string::npos)
      << filed.err();
}

// A disk save the player made, in a saves/ folder that can no longer be
// written (mounted read-only; as root chmod stops no writes, so a private
// read-only bind mount), is put back all the same: the progress is there. The
// start says both, what was put back and that this session's writes stay in
// memory, and leaves the file as it was.
TEST(SaveFolder, AReadableDiskSaveInAReadOnlyFolderIsPutBack) {
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  if (access(boot.c_str(), R_OK) != 0) GTEST_SKIP() << "the disk-system test files are not built: " << boot;
  SaveScratch s;
  write_binary(s.file("disk.fds"), build_disk(boot_disk(read_binary(boot))));
  fs::create_directory(s.file("saves"));
  const std::string save = s.file("saves/disk.fdssave");
  // The player's progress: the boot program's writes, saved by an earlier run.
  const ProgramResult made = run_program(
      binary_path("cyc_interp"), {s.file("disk.fds"), "--fds-bios", bios, "--save-file", save, "--frames", "40"});
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string before = s.read("saves/disk.fdssave");
  ASSERT_FALSE(before.empty());
  const bool root = geteuid() == 0;
  // Exit 77: no private mount can be made here.
  const std::string mount_then_run =
      "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" \"$1\" || exit 77; shift; exec \"$@\"";
  if (!root) {
    ASSERT_EQ(chmod(s.file("saves").c_str(), 0555), 0);
  }
  const int port = free_port();
  ASSERT_NE(port, 0);
  std::vector<std::string> args = {s.file("disk.fds"), "--fds-bios", bios, "--config", s.file("settings.ini"), "--tcp",
                                   std::to_string(port)};
  std::string exe = s.program("cyc_interp");
  if (root) {
    args.insert(args.begin(), {"--mount", "--propagation", "private", "sh", "-c", mount_then_run, "sh",
                               s.file("saves"), exe});
    exe = "/usr/bin/unshare";
    if (access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "no unshare here to make a read-only folder as root";
  }
  SaveProcess window;
  ASSERT_TRUE(window.start(exe, args, save_window_env(s), s.dir));
  std::string state;
  const bool told = window.wait_until([&] {
    state = ask(port, "{\"cmd\":\"state\",\"id\":1}\n");
    return state.find("\"title\":\"SAVE READ-ONLY\"") != std::string::npos;
  });
  if (!told && window.wait() == 77) GTEST_SKIP() << "no private read-only mount can be made here";
  EXPECT_TRUE(told) << state << window.err() << window.out();
  const std::string why = root ? "Read-only file system" : "Permission denied";
  EXPECT_NE(state.find("\"body\":\"disk.fdssave: 1 changed side put back; it cannot be written (its folder " +
                       s.file("saves") + ": " + why + "; disk writes stay in memory)\""),
            std::string::npos)
      << state;
  ask(port, "{\"cmd\":\"quit\",\"id\":2}\n");
  EXPECT_EQ(window.wait(), 0) << window.err();
  EXPECT_NE(window.out().find("fds: disk save " + save + ": 1 changed side put back\n"), std::string::npos)
      << window.out();
  EXPECT_NE(window.err().find("cannot write disk save " + save + ": its folder " + s.file("saves") + ": " + why +
                              "; this session's disk writes stay in memory\n"),
            std::string::npos)
      << window.err();
  EXPECT_EQ(s.read("saves/disk.fdssave"), before) << "the save is read, never written";
}

// The player reads why the disk save is lost on screen, with the whole path
// however deep the program's folder lies.
TEST(SaveFolder, TheNoDiskSaveNoticeNamesALongPathWhole) {
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  if (access(boot.c_str(), R_OK) != 0) GTEST_SKIP() << "the disk-system test files are not built: " << boot;
  SaveScratch s;
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(120, 'f');
  fs::create_directories(s.file(deep));
  write_binary(s.file(deep + "/disk.fds"), build_disk(boot_disk(read_binary(boot))));
  s.write(deep + "/saves", "not a folder");
  ASSERT_EQ(link(binary_path("cyc_interp").c_str(), s.file(deep + "/cyc_interp").c_str()), 0);
  const int port = free_port();
  ASSERT_NE(port, 0);
  SaveProcess p;
  ASSERT_TRUE(p.start(s.file(deep + "/cyc_interp"),
                      {s.file(deep + "/disk.fds"), "--fds-bios", bios, "--config", s.file("settings.ini"), "--tcp",
                       std::to_string(port)},
                      save_window_env(s), s.dir));
  std::string state;
  ASSERT_TRUE(p.wait_until([&] {
    state = ask(port, "{\"cmd\":\"state\",\"id\":1}\n");
    return state.find("\"title\":\"NO DISK SAVE\"") != std::string::npos;
  })) << state << p.err();
  const std::string told = s.file(deep + "/saves") + " is not a folder; disk writes stay in memory";
  EXPECT_NE(state.find("\"body\":\"" + told + "\""), std::string::npos) << state;
  ask(port, "{\"cmd\":\"quit\",\"id\":2}\n");
  EXPECT_EQ(p.wait(), 0) << p.err();
}

// The folders and logs a run makes leave sharing to the umask, as the user's
// own files do: with 002 a group can write them.
TEST(SaveFolder, NewFoldersAndLogsFollowTheUmask) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  const mode_t previous = umask(002);
  const ProgramResult r = window_run(s);
  umask(previous);
  ASSERT_EQ(r.code, 0) << r.err;
  auto mode = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(s.file("saves")), 0775u);
  EXPECT_EQ(mode(s.file("diag")), 0775u);
  std::string log;
  for (const auto& e : fs::directory_iterator(s.file("diag"))) log = e.path();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(mode(log), 0664u);
  EXPECT_EQ(mode(s.file("saves/game.sav")), 0664u);
}

// A window session of a battery game whose program sits in the scratch
// folder's prog/ (its saves/ and config.ini there), running once its command
// server answers.
::testing::AssertionResult start_in_program_folder(SaveScratch& s, SaveProcess& p, std::vector<std::string> args) {
  s.write("game.nes", battery_cartridge(0x42));
  fs::create_directory(s.file("prog"));
  if (link(binary_path("cyc_interp").c_str(), s.file("prog/cyc_interp").c_str()) != 0)
    return ::testing::AssertionFailure() << "cannot link the program";
  const int port = free_port();
  if (port == 0) return ::testing::AssertionFailure() << "no free port";
  args.insert(args.begin(), s.file("game.nes"));
  args.insert(args.end(), {"--tcp", std::to_string(port)});
  if (!p.start(s.file("prog/cyc_interp"), args, save_window_env(s), s.dir))
    return ::testing::AssertionFailure() << "cannot start the program";
  if (!p.wait_until([&] { return !ask(port, "{\"cmd\":\"state\",\"id\":1}\n").empty(); }))
    return ::testing::AssertionFailure() << p.err();
  return ::testing::AssertionSuccess();
}

// The saves folder is kept from the start: the save written at the end
// reaches it when it was deleted during the session (made again, with the
// save's record and lock) or moved with the program's folder, and what
// happened to it is said, never a failure that did not happen.
TEST(SaveFolder, TheSaveAtTheEndReachesAFolderDeletedOrMovedDuringTheSession) {
  const struct {
    bool move, remove;
    const char* told;
  } cases[] = {
      {false, true, "was deleted during the session and was made again"},
      {true, false, "was moved during the session; its files go to "},
      {true, true, "was deleted during the session and was made again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move ? "moved" : "") + (c.remove ? " deleted" : ""));
    SaveScratch s;
    SaveProcess p;
    ASSERT_TRUE(start_in_program_folder(s, p, {"--config", s.file("settings.ini")}));
    const std::string program_folder = s.file(c.move ? "moved" : "prog");
    if (c.move) fs::rename(s.file("prog"), program_folder);
    if (c.remove) fs::remove_all(program_folder + "/saves");
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0) << p.err();
    const std::string save = program_folder + "/saves/game.sav";
    const std::string bytes = read_whole(save);
    ASSERT_EQ(bytes.size(), 8192u) << p.err();
    EXPECT_EQ(uint8_t(bytes[0]), 0x42);
    EXPECT_NE(read_whole(save + ".owner").find("cartridge-sha256 = "), std::string::npos);
    EXPECT_TRUE(fs::exists(save + ".lock")) << "the lock is taken again in a folder made again";
    EXPECT_NE(p.err().find(c.told), std::string::npos) << p.err();
    EXPECT_EQ(p.err().find("cannot write"), std::string::npos) << p.err();
  }
}

// The settings file beside the program follows the program's folder as the
// saves do: moved during the session, the folder gets config.ini at the end.
// A settings file that cannot be written then (a folder put in its place)
// makes the exit code 2, as a save that cannot be written does.
TEST(SaveFolder, TheSettingsAtTheEndFollowTheProgramsFolder) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "config.ini cannot be written" : "moved");
    SaveScratch s;
    SaveProcess p;
    ASSERT_TRUE(start_in_program_folder(s, p, {}));
    const std::string moved = s.file("moved");
    fs::rename(s.file("prog"), moved);
    if (blocked) {
      fs::remove(moved + "/config.ini");
      fs::create_directory(moved + "/config.ini");
    }
    p.signal(SIGTERM);
    const int code = p.wait();
    EXPECT_EQ(read_whole(moved + "/saves/game.sav").size(), 8192u) << p.err();
    EXPECT_FALSE(fs::exists(s.file("prog")));
    if (blocked) {
      EXPECT_EQ(code, 2) << p.err();
      EXPECT_NE(p.err().find("cannot write the settings file"), std::string::npos) << p.err();
      EXPECT_TRUE(fs::is_directory(moved + "/config.ini"));
    } else {
      EXPECT_EQ(code, 0) << p.err();
      EXPECT_NE(read_whole(moved + "/config.ini").find("[Display]"), std::string::npos) << p.err();
      EXPECT_EQ(p.err().find("cannot write"), std::string::npos) << p.err();
    }
  }
}

// A window started with standard input, output and error closed (as a desktop
// launcher or a service manager may start it) gives none of their numbers to
// its own files: they are /dev/null, or the session log its output goes to.
// SIGTERM ends it as the close button does, with the battery save written.
TEST(ClosedStreams, AWindowStartedWithoutThemEndsOnSigtermWithItsSave) {
  const struct {
    const char* program;
    bool battery;
  } cases[] = {{"cyc_interp", true}, {"cinderfist2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    SaveScratch s;
    if (c.battery) s.write("game.nes", battery_cartridge(0x42));
    else s.write("game.nes", read_whole(std::string(CYC_BINARY_DIR) + "/demo/demo.nes"));
    const int port = free_port();
    ASSERT_NE(port, 0);
    SaveProcess p;
    p.closed_streams = true;
    ASSERT_TRUE(p.start(s.program(c.program),
                        {s.file("game.nes"), "--config", s.file("settings.ini"), "--tcp", std::to_string(port)},
                        save_window_env(s), s.dir));
    ASSERT_TRUE(p.wait_until([&] { return !ask(port, "{\"cmd\":\"state\",\"id\":1}\n").empty(); }));
    for (int fd = 0; fd <= 2; ++fd) {
      std::error_code ec;
      const std::string target =
          fs::read_symlink("/proc/" + std::to_string(p.pid()) + "/fd/" + std::to_string(fd), ec).string();
      EXPECT_TRUE(target == "/dev/null" || target.rfind(s.file("diag/"), 0) == 0) << fd << " is " << target;
    }
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
    if (c.battery) {
      EXPECT_EQ(read_whole(s.file("saves/game.sav")).size(), 8192u);
    }
    std::string log;
    for (const auto& e : fs::directory_iterator(s.file("diag"))) log += read_whole(e.path());
    // The ordinary output goes to the session log.
    EXPECT_NE(log.find("[cyc tcp] listening on 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("SIGTERM: the session ended as if the window were closed"), std::string::npos) << log;
  }
}

// A save named in a folder that does not exist is refused naming the folder.
TEST(SaveFolder, AMissingFolderIsNamed) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  const ProgramResult r = run_program(binary_path("cyc_interp"),
                                      {s.file("game.nes"), "--frames", "3", "--save-file", s.file("new/dir/x.sav")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "save file " + s.file("new/dir/x.sav") + ": the folder " + s.file("new/dir") + " does not exist\n");
  EXPECT_FALSE(fs::exists(s.file("new")));
}

// Every file a window run keeps for one cartridge, met by a second cartridge
// with the same file name in another folder (a/NAME, b/NAME): A's files are
// never read by B nor written over, and A finds its own again. A row's
// "older" form takes the owner records away first, as files written before
// they were kept: the state header then tells whose a state is.
struct KeptFile {
  const char* kind;
  std::string name, a_image, b_image;
  std::vector<std::string> a_made;  // patterns (relative to the folder) of what A's run leaves
  bool older;
  // What the run found of its own: "fresh", "own", or what else it read.
  std::function<std::string(SaveProcess&, const SaveScratch&, const std::string& game)> play;
  const char* again = "own";  // what A's second run finds
};

std::map<std::string, std::string> kept_files(const SaveScratch& s) {
  std::map<std::string, std::string> files;
  for (const char* folder : {"saves", "diag"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.file(folder), ec))
      if (e.is_regular_file() && e.path().extension() != ".log")
        files[std::string(folder) + "/" + e.path().filename().string()] = read_whole(e.path());
  }
  return files;
}

// Waits for the run to print text.
bool printed(SaveProcess& p, const std::string& text) {
  return p.wait_until([&] { return p.out().find(text) != std::string::npos; });
}

TEST(SaveOwner, EveryFileOfACartridgeIsKeptApartFromASameNamedOne) {
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  const bool disks = access(boot.c_str(), R_OK) == 0;
  std::string disk_a, disk_b;
  if (disks) {
    const auto a = build_disk(boot_disk(read_binary(boot)));
    std::vector<DiskSide> sides = boot_disk(read_binary(boot));
    sides.push_back(DiskSide{});
    sides.back().files.push_back({0, 0x6000, 0, {1, 2, 3}});
    const auto b = build_disk(sides);
    disk_a.assign(a.begin(), a.end());
    disk_b.assign(b.begin(), b.end());
  }
  const auto common = [](const SaveScratch& s, const std::string& game) {
    return std::vector<std::string>{game, "--config", s.file("settings.ini")};
  };
  // A window run to its end: the battery save's counter, or the disk save read back.
  const auto battery = [&](SaveProcess& p, const SaveScratch& s, const std::string& game) {
    auto args = common(s, game);
    args.insert(args.end(), {"--exit-after", "3"});
    p.start(s.program("cyc_interp"), args, save_window_env(s), s.dir);
    EXPECT_EQ(p.wait(), 0) << p.err();
    const char marker = read_whole(game)[16 + 0x6006];
    for (const auto& [name, bytes] : kept_files(s))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sav") == 0 && bytes[0] == marker)
        return std::string(bytes[1] == 1 ? "fresh" : bytes[1] == 2 ? "own" : "count " + std::to_string(bytes[1]));
    return std::string("no save");
  };
  const auto disk = [&](SaveProcess& p, const SaveScratch& s, const std::string& game) {
    auto args = common(s, game);
    args.insert(args.end(), {"--fds-bios", bios, "--uncapped", "--exit-after", "150"});
    p.start(s.program("cyc_interp"), args, save_window_env(s), s.dir);
    const int code = p.wait();
    if (code != 0) return "exit " + std::to_string(code) + ": " + p.err();
    if (p.out().find("fds: no disk save yet at ") != std::string::npos) return std::string("fresh");
    return std::string(p.out().find(": 1 changed side put back") != std::string::npos ? "own" : p.out());
  };
  // The F7 browser: load slot 1 (what it finds), save it when it had none, close.
  const auto slot = [&](SaveProcess& p, const SaveScratch& s, const std::string& game) {
    const int port = free_port();
    auto args = common(s, game);
    args.insert(args.end(), {"--tcp", std::to_string(port)});
    std::map<std::string, std::string> env = save_window_env(s);
    p.start(s.program("cyc_interp"), args, env, s.dir);
    const auto key = [&](const char* name) {
      return ask(port, std::string("{\"cmd\":\"key\",\"name\":\"") + name + "\",\"frames\":1,\"id\":1}\n");
    };
    // Some frames first, so that the slot gets a picture.
    EXPECT_TRUE(p.wait_until([&] {
      const std::string reply = ask(port, "{\"cmd\":\"ping\",\"id\":1}\n");
      const size_t at = reply.find("\"frame\":");
      return at != std::string::npos && std::atol(reply.c_str() + at + 8) >= 10;
    })) << p.err();
    key("F7");
    EXPECT_TRUE(printed(p, "Save-state browser opened")) << p.out();
    key("Return");
    std::string found;
    EXPECT_TRUE(p.wait_until([&] {
      const std::string out = p.out();
      const size_t at = out.find("Save-state browser opened\n");
      const size_t next = out.find("[cyc states]", at);
      if (next == std::string::npos || out.find('\n', next) == std::string::npos) return false;
      // "[cyc states] f=N TEXT"
      const size_t text = out.find(' ', out.find("f=", next)) + 1;
      found = out.substr(text, out.find('\n', text) - text);
      return true;
    })) << p.out();
    if (found != "State loaded") {
      key("S");
      EXPECT_TRUE(printed(p, "State saved")) << p.out();
      key("Escape");
    }
    ask(port, "{\"cmd\":\"quit\",\"id\":2}\n");
    EXPECT_EQ(p.wait(), 0) << p.err();
    if (found == "Could not load this save slot: no save state there") return std::string("fresh");
    return found == "State loaded" ? std::string("own") : found;
  };
  // Replays are never read back: what counts is that B's never meet A's.
  const auto replay = [&](SaveProcess& p, const SaveScratch& s, const std::string& game) {
    auto args = common(s, game);
    args.insert(args.end(), {"--exit-after", "30"});
    std::map<std::string, std::string> env = save_window_env(s);
    env["BRASSLYRE_REPLAY_RECORD"] = "1";
    p.start(s.program("cyc_interp"), args, env, s.dir);
    EXPECT_EQ(p.wait(), 0) << p.err();
    return std::string("fresh");
  };
  const std::string a = battery_cartridge(0x42), b = battery_cartridge(0x43);
  std::vector<KeptFile> rows = {
      {"battery save", "game.nes", a, b, {"saves/game\\.sav", "saves/game\\.sav\\.owner", "saves/game\\.sav\\.lock"},
       false, battery},
      {"save-state slot and its picture", "game.nes", a, b,
       {"saves/game\\.slot01\\.cycstate", "saves/game\\.slot01\\.cycstate\\.thumb",
        "saves/game\\.slot01\\.cycstate\\.owner"},
       false, slot},
      {"save-state slot from before the records", "game.nes", a, b,
       {"saves/game\\.slot01\\.cycstate", "saves/game\\.slot01\\.cycstate\\.thumb"}, true, slot},
      {"replay segment and its sidecars", "game.nes", a, b,
       {"diag/.*-replay-.*-000001\\.cycreplay", "diag/.*-replay-.*-000001\\.cycreplay\\.state",
        "diag/.*-replay-.*-000001\\.cycreplay\\.config\\.ini"},
       false, replay, "fresh"},
  };
  if (disks)
    rows.push_back({"disk save", "disk.fds", disk_a, disk_b, {"saves/disk\\.fdssave", "saves/disk\\.fdssave\\.lock"},
                    false, disk, "own"});
  else
    ADD_FAILURE() << "the disk-system test files are not built: " << boot;
  for (const KeptFile& row : rows) {
    SCOPED_TRACE(row.kind);
    SaveScratch s;
    fs::create_directories(s.file("a"));
    fs::create_directories(s.file("b"));
    s.write("a/" + row.name, row.a_image);
    s.write("b/" + row.name, row.b_image);
    const std::string game_a = s.file("a/" + row.name), game_b = s.file("b/" + row.name);
    {
      SaveProcess p;
      EXPECT_EQ(row.play(p, s, game_a), "fresh");
    }
    if (row.older)
      for (const auto& [name, bytes] : kept_files(s))
        if (name.find(".cycstate.owner") != std::string::npos) fs::remove(s.file(name));
    const std::map<std::string, std::string> a_files = kept_files(s);
    for (const std::string& pattern : row.a_made) {
      const std::regex made(pattern);
      bool seen = false;
      for (const auto& [name, bytes] : a_files) seen = seen || std::regex_match(name, made);
      EXPECT_TRUE(seen) << pattern;
    }
    {
      SaveProcess p;
      EXPECT_EQ(row.play(p, s, game_b), "fresh") << "B never reads A's file";
    }
    const std::map<std::string, std::string> after_b = kept_files(s);
    for (const auto& [name, bytes] : a_files) {
      const auto it = after_b.find(name);
      EXPECT_TRUE(it != after_b.end() && it->second == bytes) << name << " is A's and stays as it was";
    }
    EXPECT_GT(after_b.size(), a_files.size()) << "B keeps its own";
    {
      SaveProcess p;
      EXPECT_EQ(row.play(p, s, game_a), row.again) << "A finds its own again";
    }
  }
}

}  // namespace
