// Every way a run names the disk BIOS, with every way that file can fail: the
// start-up names the file, where it was named and why it cannot be used. A
// selected file that cannot be read is never told as none selected, and the
// hint names the settings file the run really reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fds/disk_builder.h"
#include "window/window_process.h"

TEST(WindowBios, EveryWayABiosIsNamedWithEveryFailure) {
  ASSERT_TRUE(std::filesystem::exists(fds_file("boot.bin"))) << "not built: " << fds_file("boot.bin");
  WinScratch s;
  const std::string image = s.file("boot.fds");
  write_binary(image, build_disk(boot_disk(read_binary(fds_file("boot.bin")))));
  std::filesystem::create_directory(s.file("folder"));
  ASSERT_EQ(mkfifo(s.file("fifo.bin").c_str(), 0600), 0);
  // Past the BIOS size cap (1 MiB): refused by its size, never read.
  win_write_file(s.file("large.bin"), "");
  std::filesystem::resize_file(s.file("large.bin"), 2 * 1024 * 1024);
  write_binary(s.file("locked.bin"), std::vector<uint8_t>(8192, 0xEA));
  chmod(s.file("locked.bin").c_str(), 0);

  struct Failure {
    std::string path;
    std::string reason;  // empty: too large
  };
  std::vector<Failure> failures = {
      {s.file("none.bin"), "No such file or directory"},
      {s.file("folder"), "is a directory"},
      {".", "is a directory"},
      {"/", "is a directory"},
      {s.file("fifo.bin"), "is a FIFO"},
      {s.file("large.bin"), ""},
  };
  // Root reads a file whatever its mode.
  if (geteuid() != 0) failures.push_back({s.file("locked.bin"), "Permission denied"});

  const std::string launcher = "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in ";
  const struct Way {
    const char* name;
    bool headless, cli;
    std::string config;  // the file --config names; empty: config.ini beside the program
  } ways[] = {
      {"--fds-bios, headless", true, true, ""},
      {"--fds-bios, window", false, true, s.file("settings.ini")},
      {"[FDS] Bios in the file --config names", false, false, s.file("settings.ini")},
      {"[FDS] Bios in config.ini beside the program", false, false, ""},
  };
  for (const Way& way : ways) {
    const std::string settings = way.config.empty() ? s.file("config.ini") : way.config;
    const std::string hint = way.cli ? "give --fds-bios the RAM Adapter BIOS"
                                     : launcher + (way.config.empty() ? "config.ini beside the program" : way.config);
    // One wording for the settings file, the launcher's: "[FDS] Bios in" it.
    const std::string named = way.cli ? "--fds-bios" : "[FDS] Bios in " + (way.config.empty() ? "config.ini" : way.config);
    // Every failure, then (in the settings file) none selected.
    for (size_t k = 0; k <= failures.size(); ++k) {
      if (k == failures.size() && way.cli) break;
      const Failure none{"", "none"};
      const Failure& f = k < failures.size() ? failures[k] : none;
      SCOPED_TRACE(std::string(way.name) + ": " + (f.path.empty() ? "none selected" : f.path));
      std::vector<std::string> args = {image};
      if (way.headless) args.insert(args.end(), {"--frames", "1"});
      else args.insert(args.end(), {"--hidden", "--exit-after", "60"});
      if (!way.config.empty()) args.insert(args.end(), {"--config", way.config});
      if (way.cli) args.insert(args.end(), {"--fds-bios", f.path});
      win_write_file(settings, way.cli || f.path.empty() ? "[FDS]\n" : "[FDS]\nBios = " + f.path + "\n");

      std::string told;
      if (f.path.empty())
        told = image + " needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, " + hint + ".";
      else if (f.reason.empty())
        told = f.path + " (" + named + ") is not the FDS BIOS: 2097152 bytes, too large to be read; expected 8192 "
               "bytes, CRC32 5E607DCF.\nTo use the right file, " + hint + ".";
      else if (way.cli)
        told = "Cannot read the FDS BIOS " + f.path + " (--fds-bios): " + f.reason + ".";
      else
        told = image + " needs the Famicom Disk System BIOS, and the one selected, " + f.path + " (" + named +
               "), cannot be read: " + f.reason + ".\nTo provide it, " + hint + ".";
      const WinResult r = win_run(win_program("cyc_interp"), args, win_environment({}), s.dir);
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find(told + "\n"), std::string::npos) << "told:\n" << r.err << "\nnot:\n" << told;
    }
  }
}
