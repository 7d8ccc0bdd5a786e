// run.sh started from another folder: the game path and the options' paths
// mean what they meant in the caller's folder. The script runs in a copy of
// the project's layout whose install, build and program are small stand-ins,
// so nothing is installed or built here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "run_program.h"

namespace {

void write_script(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

TEST(RunScript, RelativeGamePathFromAnotherFolder) {
  char tmpl[] = "/tmp/cyc_runsh_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string project = root + "/project", caller = root + "/caller";
  for (const std::string& d : {project, project + "/scripts", project + "/build", project + "/build/demo", caller,
                               caller + "/games"})
    mkdir(d.c_str(), 0755);
  {
    std::ifstream in(std::string(CYC_SOURCE_DIR) + "/run.sh", std::ios::binary);
    std::ofstream(project + "/run.sh", std::ios::binary) << in.rdbuf();
    chmod((project + "/run.sh").c_str(), 0755);
  }
  write_script(project + "/scripts/deps.sh", "#!/bin/sh\nexit 0\n");
  write_script(project + "/scripts/build.sh", "#!/bin/sh\nexit 0\n");
  // The stand-in program says where it runs, whether it can read the game and
  // what it was given; it writes the hash lines and the final picture it is
  // asked for, and no sound.
  write_script(project + "/build/cyc_interp",
               "#!/bin/sh\necho \"cwd=$PWD\"\necho \"args=$*\"\nif [ -f \"$1\" ]; then echo \"game=$1 readable\"; else "
               "echo \"game=$1 missing\"; exit 2; fi\n"
               "while [ $# -gt 0 ]; do case $1 in --hash-out|--screenshot) echo x > \"$2\";; esac; shift; done\n");
  std::ofstream(project + "/build/demo/demo.nes") << "demo";
  std::ofstream(caller + "/games/other.nes") << "other";

  const ProgramResult r = run_program(
      "/bin/sh", {"-c", "cd '" + caller + "' && env -u DISPLAY -u WAYLAND_DISPLAY ../project/run.sh games/other.nes"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("cwd=" + caller + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("game=games/other.nes readable\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("outputs in " + project + "/out/other/"), std::string::npos) << r.out;
  // Only the outputs the run wrote are listed.
  EXPECT_NE(r.out.find("  hashes.txt"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  last.png"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("  audio.wav"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("last_NNNNN"), std::string::npos) << r.out;

  // Started through a symbolic link elsewhere, with an output of its own: the
  // script finds its project, and the default of that option is left out
  // (an output option is given once).
  ASSERT_EQ(symlink((project + "/run.sh").c_str(), (caller + "/play").c_str()), 0);
  const ProgramResult linked = run_program(
      "/bin/sh", {"-c", "cd '" + caller + "' && env -u DISPLAY -u WAYLAND_DISPLAY ./play games/other.nes --hash-out "
                        "mine.txt"});
  EXPECT_EQ(linked.code, 0) << linked.out << linked.err;
  EXPECT_NE(linked.out.find("game=games/other.nes readable\n"), std::string::npos) << linked.out;
  EXPECT_NE(linked.out.find("--hash-out mine.txt"), std::string::npos) << linked.out;
  EXPECT_EQ(linked.out.find("hashes.txt"), std::string::npos) << linked.out;
  std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
