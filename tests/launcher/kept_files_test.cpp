// The files the launcher keeps for the next start (the chosen game in
// rom.cfg, the window size in launcher-window.ini): when one cannot be
// written the launcher says so, with the file, the reason and what is lost,
// as the settings file's failure does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "launcher/model/launcher_strings.h"
#include "launcher/shell/launcher.h"
#include "support/child_stderr.h"

namespace fs = std::filesystem;

namespace {

// The child could not make the place (no mount namespace here).
constexpr int kNoPlace = 77;

// Runs the place's set-up and the write in a child process (a private mount
// namespace or a changed user never reaches the test) and returns what the
// write said on stderr, or "" with *made false when the place cannot be made.
std::string in_child(const std::function<bool()>& make_place, const std::function<void()>& write, bool* made) {
  int status = 0;
  const std::string said = cyc_child_stderr(
      [&] {
        if (!make_place()) return kNoPlace;
        write();
        return 0;
      },
      &status);
  *made = !(WIFEXITED(status) && WEXITSTATUS(status) == kNoPlace);
  return said;
}

// A private mount namespace (root, or a user namespace for anyone else) with
// a small tmpfs on folder: options "ro" for a read-only one.
bool private_tmpfs(const std::string& folder, const char* options) {
  const uid_t uid = geteuid();
  if (unshare(CLONE_NEWNS) != 0) {
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const unsigned long flags = std::string(options) == "ro" ? MS_RDONLY : 0;
  return mount("tmpfs", folder.c_str(), "tmpfs", flags, "size=64k") == 0;
}

// Fills the file system folder is on until it takes nothing more.
bool fill(const std::string& folder) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
  return true;
}

TEST(LauncherKeptFiles, AFileThatCannotBeKeptIsTold) {
  const char* base = std::getenv("TEST_TMPDIR");
  std::string tmpl = std::string(base ? base : "/tmp") + "/cyc_kept_XXXXXX";
  const std::string dir = mkdtemp(tmpl.data());
  struct Place {
    const char* name;
    std::function<bool(const std::string&)> make;  // in the child, for the folder
    const char* reason;
  } places[] = {
      // The folder was removed and a file took its name.
      {"folder gone", [](const std::string& f) { return rmdir(f.c_str()) == 0 && std::ofstream(f).good(); },
       "Not a directory"},
      {"read-only folder",
       [](const std::string& f) {
         // Root writes anywhere: its read-only folder is a read-only file system.
         return geteuid() == 0 ? private_tmpfs(f, "ro") : chmod(f.c_str(), 0555) == 0;
       },
       nullptr},
      {"full disk", [](const std::string& f) { return private_tmpfs(f, "rw") && fill(f); },
       "No space left on device"},
  };
  struct File {
    const char* name;
    std::function<void(const std::string&)> write;  // the launcher's own writer, into the folder
    std::string said;                               // after "cannot write the ... PATH: REASON"
  } files[] = {
      {"rom.cfg", [](const std::string& f) { vog_cfg_write_line(f.c_str(), "rom.cfg", "/games/Quest.nes"); },
       "; the choice made here will not be remembered\n"},
      {"launcher-window.ini",
       [](const std::string& f) {
         LauncherWindowIni ini;
         vog_window_ini_locate((f + "/config.ini").c_str(), &ini);
         vog_window_ini_write(&ini, 1024, 768);
       },
       "; the window size will not be kept\n"},
  };
  int folder_number = 0;
  for (const Place& place : places) {
    for (const File& file : files) {
      SCOPED_TRACE(std::string(place.name) + ", " + file.name);
      const std::string folder = dir + "/" + std::to_string(folder_number++);
      fs::create_directory(folder);
      bool made = false;
      const std::string said = in_child([&] { return place.make(folder); }, [&] { file.write(folder); }, &made);
      if (!made) {
        std::printf("[ NOTE     ] %s: no private mount can be made here; left out\n", place.name);
        continue;
      }
      const std::string kind = std::string(file.name) == "rom.cfg" ? "selection file" : "launcher window file";
      const std::string start = "cannot write the " + kind + " " + folder + "/" + file.name + ": ";
      EXPECT_EQ(said.rfind(start, 0), 0u) << said;
      if (place.reason) {
        EXPECT_EQ(said, start + place.reason + file.said);
      } else {
        // Root meets a read-only file system, anyone else a folder without write permission.
        EXPECT_TRUE(said == start + "Read-only file system" + file.said ||
                    said == start + "Permission denied" + file.said)
            << said;
      }
      chmod(folder.c_str(), 0755);
    }
  }
  // A file that is kept says nothing.
  const std::string ok = dir + "/kept";
  fs::create_directory(ok);
  bool made = false;
  EXPECT_EQ(in_child([] { return true; }, [&] { files[0].write(ok); files[1].write(ok); }, &made), "");
  EXPECT_TRUE(fs::exists(ok + "/rom.cfg") && fs::exists(ok + "/launcher-window.ini"));
  fs::remove_all(dir);
}

}  // namespace
