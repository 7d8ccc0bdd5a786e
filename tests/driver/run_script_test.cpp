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
  // The stand-in program says where it runs and whether it can read the game.
  write_script(project + "/build/cyc_interp",
               "#!/bin/sh\necho \"cwd=$PWD\"\nif [ -f \"$1\" ]; then echo \"game=$1 readable\"; else echo \"game=$1 "
               "missing\"; exit 2; fi\n");
  std::ofstream(project + "/build/demo/demo.nes") << "demo";
  std::ofstream(caller + "/games/other.nes") << "other";

  const ProgramResult r = run_program(
      "/bin/sh", {"-c", "cd '" + caller + "' && env -u DISPLAY -u WAYLAND_DISPLAY ../project/run.sh games/other.nes"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("cwd=" + caller + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("game=games/other.nes readable\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("outputs in " + project + "/out/other/"), std::string::npos) << r.out;
  std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
