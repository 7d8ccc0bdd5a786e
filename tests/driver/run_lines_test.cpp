// The run's own lines (stdout, stderr) against the files it names: an output
// that is the file a shell sent them to, or an input they would be written
// into, is refused at start, and the file keeps what it held. Both walks take
// their lists from the run's own tables, so a file added later is walked too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cartridges.h"
#include "run_in_process.h"
#include "run_program.h"
#include "runtime/files/file_access.h"
#include "runtime/files/run_files.h"
#include "runtime/files/shown_text.h"
#include "runtime/media_save.h"
#include "runtime/rom_identity.h"
#include "support/scratch_dir.h"

namespace {

using Scratch = CycScratchDir;

std::string demo_rom() { return std::string(CYC_BINARY_DIR) + "/demo/demo.nes"; }

// Which of descriptors 1 and 2 go to the file (appending, as `>> f` does).
enum Streams { kOut = 1, kErr = 2, kBoth = 3 };

const char* streams_text(int streams) {
  return streams == kBoth ? "standard output and standard error go" : streams == kOut ? "standard output goes" : "standard error goes";
}

struct Spawned {
  int code = -1;
  std::string out, err;  // what went elsewhere than the file
};

// Runs exe with descriptors 1 and 2 on out and err; env: "NAME=VALUE" added
// to the environment. Its exit code.
int spawn_on(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env, int out,
             int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp, argv{const_cast<char*>(exe.c_str())};
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int code = -1;
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  return code;
}

// Runs exe with descriptors 1 and 2 on file where streams says, on scratch
// files otherwise.
Spawned spawn_with(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& file, int streams, const Scratch& s) {
  const std::string out_name = s.file("stdout.txt"), err_name = s.file("stderr.txt");
  const int target = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  const int out = streams & kOut ? -1 : open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = streams & kErr ? -1 : open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Spawned r;
  r.code = spawn_on(exe, args, env, streams & kOut ? target : out, streams & kErr ? target : err);
  for (int fd : {target, out, err})
    if (fd >= 0) close(fd);
  if (!(streams & kOut)) r.out = read_whole(out_name);
  if (!(streams & kErr)) r.err = read_whole(err_name);
  return r;
}

std::vector<std::string> with_path(const std::vector<std::string>& words, const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& w : words) {
    const size_t at = w.find('@');
    out.push_back(at == std::string::npos ? w : w.substr(0, at) + path + w.substr(at + 1));
  }
  return out;
}

// Every output of the run, as the option (or variable) the run's table names
// it by: how to name a file with it, and which file of it the shell's
// streams go to ("@": the file; a series: one of its numbered pictures).
struct OutputCase {
  const char* option;
  const char* program;             // cyc_interp, or cinderfist2 for the game's and the window's
  std::vector<std::string> args;   // after the cartridge
  std::vector<std::string> env;
  const char* stream_file;         // the file descriptors 1 and 2 go to
  std::string named;               // the output as the refusal names it
};

TEST(RunLines, NoOutputIsTheFileStdoutOrStderrGoesTo) {
  Scratch s;
  const std::string rom = demo_rom();
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  const std::string record = s.file("launch.rec");
  std::ofstream(record) << "record\n";
  const std::vector<std::string> window = {"--config", s.file("c.ini"), "--exit-after", "3"};
  const std::vector<std::string> window_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                               "BRASSLYRE_NO_LAUNCHER=1", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.path};
  const auto with = [](std::vector<std::string> list, const std::string& more) {
    list.push_back(more);
    return list;
  };
  const OutputCase cases[] = {
      {"--hash-out", "cyc_interp", {"--hash-out", "@"}, {}, "out.txt", "--hash-out @"},
      {"--trace-out", "cyc_interp", {"--trace-out", "@", "--trace-frame", "1"}, {}, "out.txt", "--trace-out @"},
      {"--state-out", "cyc_interp", {"--state-out", "@", "--state-frame", "1"}, {}, "out.txt", "--state-out @"},
      {"--wav-out", "cyc_interp", {"--wav-out", "@"}, {}, "out.txt", "--wav-out @"},
      {"--mem-out", "cyc_interp", {"--mem-out", "@", "--mem-frame", "1"}, {}, "out.txt", "--mem-out @"},
      {"--ring-out", "cyc_interp", {"--ring-out", "@"}, {}, "out.txt", "--ring-out @"},
      {"--frame-log", "cyc_interp", {"--frame-log", "@"}, {}, "out.txt", "--frame-log @"},
      {"--miss-log", "cyc_interp", {"--miss-log", "@"}, {}, "out.txt", "--miss-log @"},
      {"--capture-log", "cyc_interp", {"--capture-log", "@"}, {}, "out.txt", "--capture-log @"},
      {"--ram-view-list", "cyc_interp", {"--ram-view-list", "@"}, {}, "out.txt", "--ram-view-list @"},
      {"--fds-export-ips", "cyc_interp", {"--fds-export-ips", "@"}, {}, "out.txt", "--fds-export-ips @"},
      {"BRASSLYRE_CYC_RING_DUMP", "cyc_interp", {}, {"BRASSLYRE_CYC_RING_DUMP=@"}, "out.txt", "BRASSLYRE_CYC_RING_DUMP @"},
      {"--screenshot", "cyc_interp", {"--screenshot", "@"}, {}, "out.txt", "--screenshot @"},
      {"--shot-every", "cyc_interp", {"--screenshot", "@", "--shot-every", "1"}, {}, "out_00001.txt",
       "--shot-every @"},
      {"--present-out", "cyc_interp", {"--present-out", "@"}, {}, "out.txt", "--present-out @"},
      {"--present-every", "cyc_interp", {"--present-out", "@", "--present-every", "2"}, {}, "out_00002.txt",
       "--present-every @"},
      {"--save-state", "cyc_interp", {"--save-state", "1:@"}, {}, "out.txt", "--save-state @"},
      {"--scroll-log", "cinderfist2", {"--headless", "--scroll-log", "@"}, {}, "out.txt", "--scroll-log @"},
      {"--oam-log", "cinderfist2", {"--headless", "--oam-log", "@"}, {}, "out.txt", "--oam-log @"},
      // The window's: refused before a window opens.
      {"HALDEN_NETPLAY_LAUNCH", "cinderfist2", window, with(window_env, "HALDEN_NETPLAY_LAUNCH=" + record),
       "launch.rec.status", "HALDEN_NETPLAY_LAUNCH " + record + ".status"},
      {"LNG_SCRIPT shot", "cinderfist2", window, with(window_env, "LNG_SCRIPT=shot:@"), "out.txt", "LNG_SCRIPT shot @"},
  };
  // The run's table: every output a headless run registers is walked here.
  {
    std::vector<std::string> args = {rom, "--frames", "3"};
    for (const OutputCase& c : cases) {
      if (std::string(c.program) != "cyc_interp" || !c.env.empty() || std::string(c.option) == "--shot-every" ||
          std::string(c.option) == "--present-every")
        continue;
      const std::vector<std::string> named = with_path(c.args, s.file(std::string("table") + c.option));
      args.insert(args.end(), named.begin(), named.end());
    }
    args.insert(args.end(), {"--shot-every", "1", "--present-every", "1"});
    testing::internal::CaptureStderr();
    run_in_process(args);
    testing::internal::GetCapturedStderr();
    ASSERT_GT(cyc_run_files_output_count(), 10);
    for (int k = 0; k < cyc_run_files_output_count(); ++k) {
      const std::string option = cyc_run_files_output_option(k);
      bool listed = false;
      for (const OutputCase& c : cases) listed = listed || option == c.option;
      EXPECT_TRUE(listed) << option << " is an output this test does not walk";
    }
  }
  for (const OutputCase& c : cases) {
    for (const int streams : {kOut, kErr, kBoth}) {
      SCOPED_TRACE(std::string(c.option) + ", " + streams_text(streams) + " to it");
      const std::string base = s.file("out.txt"), file = s.file(c.stream_file);
      std::remove(base.c_str());
      std::remove(file.c_str());
      std::ofstream(file) << "# kept\n";
      std::ofstream(s.file("c.ini")) << "";
      std::vector<std::string> args = {rom};
      if (c.args.size() < 3 || c.args[2] != "--exit-after") args.insert(args.end(), {"--frames", "3"});
      const std::vector<std::string> named = with_path(c.args, base);
      args.insert(args.end(), named.begin(), named.end());
      const Spawned r = spawn_with(binary_path(c.program), args, with_path(c.env, base), file, streams, s);
      const std::string refusal = with_path({c.named}, base)[0] +
                                  (std::string(c.stream_file) == "out.txt" || std::string(c.stream_file) == "launch.rec.status"
                                       ? " is the file "
                                       : " is numbered into the file ") +
                                  streams_text(streams) + " to; give the output its own file, or send the run's lines elsewhere\n";
      EXPECT_EQ(r.code, 2);
      // The refusal is said where stderr goes: into the file itself is
      // where the shell sent it, after what the file held.
      if (streams & kErr) {
        EXPECT_EQ(read_whole(file), "# kept\n" + refusal);
      } else {
        EXPECT_EQ(read_whole(file), "# kept\n");
        EXPECT_EQ(r.err, refusal);
      }
    }
  }
}

// Every input of the run, by the label the run's file set gives it, and a
// file that is a good input of its kind.
struct InputCase {
  const char* label;
  std::vector<std::string> args;  // "@": the input; the battery cartridge and its save are given
  std::string file;               // the file descriptors 1 and 2 go to
};

// In s: the battery cartridge batt.nes, its save s.sav and a state of it
// in.state made by a run, and an input script in.txt; false when the run failed.
bool make_inputs(const Scratch& s) {
  std::ofstream(s.file("batt.nes"), std::ios::binary) << battery_cartridge();
  std::ofstream(s.file("in.txt")) << "# an input script\n";
  return run_program(binary_path("cyc_interp"), {s.file("batt.nes"), "--frames", "5", "--save-file", s.file("s.sav"),
                                                 "--save-state", "2:" + s.file("in.state")})
             .code == 0;
}

TEST(RunLines, NoLineOfTheRunIsWrittenIntoAnInput) {
  Scratch s;
  const std::string rom = s.file("batt.nes"), save = s.file("s.sav");
  ASSERT_TRUE(make_inputs(s));
  std::ofstream(s.file("zap.txt")) << "# a Zapper script\n";
  std::ofstream(s.file("pad.txt")) << "# a controller script\n";
  std::ofstream(s.file("c.ini")) << "[Display]\n";
  std::ofstream(s.file("p.ips"), std::ios::binary) << "PATCHEOF";
  std::ofstream(s.file("bios.rom"), std::ios::binary) << std::string(8192, '\x5A');
  ASSERT_EQ(mkdir(s.file("mods").c_str(), 0755), 0);
  const std::string owner = cyc_media_owner_path(save.c_str());
  const InputCase cases[] = {
      {"ROM image", {}, "batt.nes"},
      {"save files", {}, "s.sav"},
      {"save files", {}, "s.sav.lock"},
      {"save files", {}, owner.substr(s.path.size() + 1)},
      {"loaded save state", {"--load-state", s.file("in.state")}, "in.state"},
      {"input script", {"--input", s.file("in.txt")}, "in.txt"},
      {"Zapper input", {"--zapper-input", s.file("zap.txt")}, "zap.txt"},
      {"controller script", {"--virtual-pad", s.file("pad.txt")}, "pad.txt"},
      {"settings file", {"--config", s.file("c.ini")}, "c.ini"},
      {"patch files", {"--fds-import-ips", s.file("p.ips")}, "p.ips"},
      {"BIOS", {"--fds-bios", s.file("bios.rom")}, "bios.rom"},
  };
  // The inputs a headless run with every option that names one knows: each
  // kind is walked here (the program itself and a folder take no lines).
  {
    std::vector<std::string> args = {rom, "--frames", "1", "--save-file", save, "--mods-root", s.file("mods")};
    for (const InputCase& c : cases) args.insert(args.end(), c.args.begin(), c.args.end());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    run_in_process(args);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_GT(cyc_fileset_count(), 5);
    for (int k = 0; k < cyc_fileset_count(); ++k) {
      const std::string label = cyc_fileset_label(k);
      bool listed = label == "program" || label == "mods folder" || label == "BIOS sidecar";
      for (const InputCase& c : cases) listed = listed || label == c.label;
      EXPECT_TRUE(listed) << label << " is an input this test does not walk";
    }
  }
  for (const InputCase& c : cases) {
    const std::string file = s.file(c.file);
    if (access(file.c_str(), F_OK) != 0) std::ofstream(file) << "";
    const std::string before = read_whole(file);
    for (const int streams : {kOut, kErr, kBoth}) {
      SCOPED_TRACE(std::string(c.file) + ", " + streams_text(streams) + " to it");
      std::vector<std::string> args = {rom, "--frames", "3", "--scale", "2", "--save-file", save};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Spawned r = spawn_with(binary_path("cyc_interp"), args, {}, file, streams, s);
      EXPECT_EQ(r.code, 2);
      EXPECT_TRUE(read_whole(file) == before) << "a line of the run went into the " << c.label;
      const std::string refusal = std::string(streams == kOut ? "standard output" : "standard error") +
                                  ": output files must be different from the " + c.label;
      // Said on the other stream; with both on the input, said nowhere.
      const std::string said = streams == kOut ? r.err : streams == kErr ? r.out : "";
      if (streams != kBoth) {
        EXPECT_EQ(said.rfind(refusal, 0), 0u) << said;
        EXPECT_NE(said.find(c.label), std::string::npos) << said;
      }
    }
  }
}

// A window run's save states live in saves/ beside the program, and the F7
// browser reads them: the main state, each slot with its record and picture,
// the shared lock, under the game's usual name and its cartridge's own. No
// line of the run lands in one of them, and no output names one.
TEST(RunLines, NoLineOrOutputOfAWindowRunLandsInItsSaveStates) {
  Scratch s;
  const std::string rom = demo_rom();
  const std::string image = read_whole(rom);
  ASSERT_FALSE(image.empty()) << "demo cartridge not built: " << rom;
  // The program's copy keeps its saves/ in the scratch folder.
  const std::string program = s.file("cinderfist2");
  ASSERT_EQ(link(binary_path("cinderfist2").c_str(), program.c_str()), 0);
  ASSERT_EQ(mkdir(s.file("saves").c_str(), 0755), 0);
  const std::string main = s.file("saves/Cinderfist Duo 2 (demo cartridge).cycstate");
  char cartridge[65];
  cyc_rom_body_sha256_hex(reinterpret_cast<const uint8_t*>(image.data()), image.size(), cartridge);
  const std::string slot = s.file("saves/Cinderfist Duo 2 (demo cartridge).slot01.cycstate");
  const std::string files[] = {main,
                               main + ".lock",
                               slot,
                               slot + ".owner",
                               slot + ".thumb",
                               cyc_media_distinct_save_path(main.c_str(), cartridge, ".slot12")};
  for (const std::string& file : files) std::ofstream(file) << "a save state's file\n";
  const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "BRASSLYRE_NO_LAUNCHER=1",
                                        "BRASSLYRE_REPLAY_RECORD=0", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.path};
  const std::vector<std::string> args = {rom, "--config", s.file("c.ini"), "--exit-after", "3"};
  const std::string refused = ": output files must be different from the save states";
  for (const std::string& file : files) {
    for (const int streams : {kOut, kErr, kBoth}) {
      SCOPED_TRACE(file + ", " + streams_text(streams) + " to it");
      const Spawned r = spawn_with(program, args, env, file, streams, s);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(read_whole(file), "a save state's file\n") << "a line of the run went into it";
      if (streams != kBoth) {
        const std::string said = streams == kOut ? r.err : r.out;
        EXPECT_NE(said.find(std::string(streams == kOut ? "standard output" : "standard error") + refused),
                  std::string::npos)
            << said;
      }
    }
    SCOPED_TRACE(file + " as --present-out");
    std::vector<std::string> named = args;
    named.insert(named.end(), {"--present-out", file});
    const Spawned r = spawn_with(program, named, env, s.file("lines.txt"), kBoth, s);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(read_whole(s.file("lines.txt")).find("--present-out" + refused), std::string::npos);
    EXPECT_EQ(read_whole(file), "a save state's file\n");
  }
}

// The settings file is written back at the end: a netplay launch record
// that is that file is refused by the variable that names it.
TEST(RunLines, ALaunchRecordThatIsTheSettingsFileIsRefusedByItsVariable) {
  Scratch s;
  const std::string rom = demo_rom(), config = s.file("c.ini");
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  std::ofstream(config) << "[Display]\n";
  const Spawned r = spawn_with(binary_path("cyc_interp"), {rom, "--config", config, "--exit-after", "3"},
                               {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "BRASSLYRE_NO_LAUNCHER=1",
                                "BRASSLYRE_DIAGNOSTICS_DIR=" + s.path, "HALDEN_NETPLAY_LAUNCH=" + config},
                               s.file("unused"), 0, s);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "HALDEN_NETPLAY_LAUNCH " + config + ": the launch record is the settings file " + config +
                       ", which the window writes back; name another file\n");
  EXPECT_EQ(read_whole(config), "[Display]\n");
}

// A numbered series whose names the system cannot take is refused before
// the run, not found out one picture at a time.
TEST(RunLines, ASeriesWhoseNumberedNamesCannotBeMadeIsRefusedAtStart) {
  Scratch s;
  const std::string rom = demo_rom();
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  const std::string longest = std::string(255 - 4, 'n') + ".png";  // a name the system takes
  const std::string fits = std::string(255 - 10, 'n') + ".png";    // and with "_NNNNN" still
  for (const char* pair : {"--screenshot", "--present-out"}) {
    const std::string series = std::string(pair) == "--screenshot" ? "--shot-every" : "--present-every";
    SCOPED_TRACE(series);
    ProgramResult r = run_program(binary_path("cyc_interp"),
                                  {rom, "--frames", "3", pair, s.file(longest), series, "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind(series + ": the numbered pictures of " + s.file(longest) + " cannot be made (", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("more than a file name may have (255)); give a shorter name\n"), std::string::npos) << r.err;
    EXPECT_FALSE(s.has(longest));
    r = run_program(binary_path("cyc_interp"), {rom, "--frames", "3", pair, s.file(fits), series, "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(s.has(fits.substr(0, fits.size() - 4) + "_00002.png"));
  }
}

// A line written before the run knows its inputs (a refused option, a
// settings file refused before it is one of the run's) never goes into a file
// the command line names: the file keeps what it held, the refusal goes to
// the other stream, and the exit still says the failure.
TEST(RunLines, AnEarlyRefusalIsNeverWrittenIntoAFileTheCommandLineNames) {
  Scratch s;
  const std::string rom = s.file("batt.nes"), save = s.file("s.sav");
  ASSERT_TRUE(make_inputs(s));
  std::ofstream(s.file("bad.ini")) << std::string(64, '\x01');
  struct EarlyCase {
    std::vector<std::string> args;  // after the cartridge; "@": the file
    std::string file;               // the file descriptors 1 and 2 go to
    std::string refusal;            // the start of what the run says
  };
  const EarlyCase cases[] = {
      {{"--bogus"}, "batt.nes", "unknown argument: --bogus"},
      {{"--save-file", "@", "--bogus"}, "s.sav", "unknown argument: --bogus"},
      {{"--save-file", "@", "--scale"}, "s.sav", "--scale"},
      {{"--input", "@", "--frames", "many"}, "in.txt", "--frames"},
      {{"--load-state", "@", "--frames", "3", "--bogus"}, "in.state", "unknown argument: --bogus"},
      {{"--save-state", "1:@", "--bogus"}, "in.state", "unknown argument: --bogus"},
      {{"--config", "@", "--frames", "3"}, "bad.ini", "--config "},
  };
  for (const EarlyCase& c : cases) {
    const std::string file = s.file(c.file), before = read_whole(file);
    for (const int streams : {kOut, kErr, kBoth}) {
      SCOPED_TRACE(c.args[0] + " " + c.file + ", " + streams_text(streams) + " to it");
      std::vector<std::string> args = {rom};
      const std::vector<std::string> named = with_path(c.args, file);
      args.insert(args.end(), named.begin(), named.end());
      const Spawned r = spawn_with(binary_path("cyc_interp"), args, {}, file, streams, s);
      EXPECT_EQ(r.code, 2);
      EXPECT_TRUE(read_whole(file) == before) << "a line of the run went into " << c.file;
      const std::string said = streams == kOut ? r.err : streams == kErr ? r.out : "";
      if (streams != kBoth) {
        EXPECT_EQ(said.rfind(c.refusal, 0), 0u) << said;
      }
    }
  }
}

// A name holding a line feed, a carriage return or a terminal's escape
// sequence is shown whole in every line the programs write: no line is split
// by it, no line holds a raw escape. Each option that names a file is given
// such a name in a way that makes the run say it.
TEST(RunLines, ANameNeverSplitsALineNorDrivesTheTerminal) {
  Scratch s;
  const std::string evil = "ev\nil\r\x1b[31m", shown = "ev\\nil\\r\\x1B[31m";
  std::ofstream(s.file(evil + ".nes"), std::ios::binary) << read_whole(demo_rom());
  std::ofstream(s.file(evil + ".txt")) << "junk\n";
  std::ofstream(s.file(evil + ".state")) << "x";
  std::ofstream(s.file(evil + ".ini")) << std::string(64, '\x01');
  ASSERT_EQ(mkdir(s.file("d" + evil).c_str(), 0755), 0);
  std::ofstream(s.file("c.ini")) << "";
  const std::string rom = demo_rom(), dir = s.file("d" + evil), missing = s.file("missing" + evil + "/x");
  const std::vector<std::string> window_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                               "BRASSLYRE_NO_LAUNCHER=1", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.path};
  struct NameCase {
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const NameCase cases[] = {
      {"cyc_interp", {rom, "--input", s.file(evil + ".txt"), "--input", s.file(evil + ".state")}, {}},
      {"cyc_interp", {missing + ".nes", "--frames", "2"}, {}},
      {"cyc_interp", {s.file(evil + ".txt"), "--frames", "2"}, {}},
      {"cyc_interp", {dir, "--frames", "2"}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--input", s.file(evil + ".txt")}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--input", missing}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--zapper-input", s.file(evil + ".txt")}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--virtual-pad", s.file(evil + ".txt")}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--load-state", s.file(evil + ".state")}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--config", s.file(evil + ".ini")}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--config", missing}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--save-file", s.file(evil + ".txt")}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--save-file", missing + ".sav"}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--datach-save-file", dir}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--save-state", "1:" + dir}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--save-state", "1:" + s.file(evil + ".st")}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--miss-log", s.file(evil + ".txt")}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--screenshot", missing + ".png"}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--hash-out", dir}, {}},
      {"cyc_interp", {rom, "--frames", "2", "--wav-out", s.file(evil + ".w"), "--ring-out", s.file(evil + ".w")}, {}},
      {"cyc_interp", {rom, "--frames", "2"}, {"BRASSLYRE_CYC_RING_DUMP=" + dir}},
      {"cinderfist2", {rom, "--headless", "--frames", "2", "--scroll-log", dir}, {}},
      // Window runs, refused before a window opens.
      {"cinderfist2", {missing + ".nes", "--config", s.file("c.ini"), "--exit-after", "3"}, window_env},
      {"cinderfist2", {s.file(evil + ".txt"), "--config", s.file("c.ini"), "--exit-after", "3"}, window_env},
      {"cinderfist2", {rom, "--config", s.file("c.ini"), "--exit-after", "3", "--save-file", missing + ".sav"},
       window_env},
  };
  for (const NameCase& c : cases) {
    for (const bool piped : {false, true}) {
      std::string args_text;
      for (const std::string& a : c.args) args_text += " " + cyc_shown_text(a);
      SCOPED_TRACE(std::string(c.program) + args_text + (piped ? ", through a pipe" : ", into files"));
      std::string lines;
      if (piped) {
        // A pipe is written through the channel the line writer keeps.
        std::vector<std::string> shell = {"-c", "\"$@\" 2>&1 | cat", "bash", binary_path(c.program)};
        shell.insert(shell.end(), c.args.begin(), c.args.end());
        const Spawned r = spawn_with("/bin/bash", shell, c.env, s.file("unused"), 0, s);
        lines = r.out + r.err;
      } else {
        const Spawned r = spawn_with(binary_path(c.program), c.args, c.env, s.file("unused"), 0, s);
        lines = r.out + r.err;
      }
      EXPECT_NE(lines.find(shown), std::string::npos) << "the name is not said:\n" << lines;
      EXPECT_EQ(lines.find("ev\nil"), std::string::npos) << "a line split by the name:\n" << lines;
      EXPECT_EQ(lines.find_first_of("\r\x1b"), std::string::npos) << cyc_shown_text(lines);
    }
  }
}

// A window run's save is known only once its cartridge is read (saves/
// beside the program): a line said before then (a refused option, a warning
// at start) never goes into it, nor into its records.
TEST(RunLines, NoLineGoesIntoTheDefaultSaveBeforeItIsKnown) {
  Scratch s;
  const std::string program = s.file("cyc_interp");
  ASSERT_EQ(link(binary_path("cyc_interp").c_str(), program.c_str()), 0);
  std::ofstream(s.file("game.nes"), std::ios::binary) << battery_cartridge();
  std::ofstream(s.file("c.ini")) << "";
  const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "BRASSLYRE_NO_LAUNCHER=1",
                                        "BRASSLYRE_REPLAY_RECORD=0", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.path};
  const std::vector<std::string> window = {s.file("game.nes"), "--config", s.file("c.ini"), "--exit-after", "3"};
  ASSERT_EQ(spawn_with(program, window, env, s.file("unused"), 0, s).code, 0);
  const std::string save = s.file("saves/game.sav");
  ASSERT_EQ(read_whole(save).size(), 8192u);
  const struct {
    std::vector<std::string> more;
    std::string refusal;
  } cases[] = {
      {{"--present-size", "100x100"}, "--present-size needs --present-out FILE"},
      {{"--fds-event", "1:eject"}, "--fds-event: not used"},
  };
  for (const auto& c : cases) {
    for (const std::string& file : {save, save + ".owner"}) {
      const std::string before = read_whole(file);
      for (const int streams : {kOut, kErr, kBoth}) {
        SCOPED_TRACE(c.more[0] + ", " + file + ", " + streams_text(streams) + " to it");
        std::vector<std::string> args = window;
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Spawned r = spawn_with(program, args, env, file, streams, s);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(read_whole(file) == before) << "a line of the run went into " << file;
        const std::string said = streams == kOut ? r.err : streams == kErr ? r.out : "";
        if (streams != kBoth) {
          EXPECT_EQ(said.rfind(c.refusal, 0), 0u) << said;
        }
      }
    }
  }
}

}  // namespace

namespace {

// The run's own stdout and stderr are outputs: a write of a line to one that
// fails (a full disk: /dev/full; a terminal that hung up) ends the run with
// 2, said on the other stream, or in the session log when both failed.
TEST(RunLines, AStreamThatCannotBeWrittenFailsTheRun) {
  Scratch s;
  const std::string rom = demo_rom();
  const std::vector<std::string> window_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                               "BRASSLYRE_NO_LAUNCHER=1", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.file("diag")};
  const std::vector<std::string> window_args = {rom, "--exit-after", "20", "--config", s.file("config.ini")};
  const struct {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    int streams;       // which go to /dev/full
    const char* said;  // on the other stream, or in the session log
  } kCases[] = {
      {"cyc_interp, stdout full", "cyc_interp", {rom, "--frames", "3"}, kOut,
       "cannot write standard output: No space left on device\n"},
      {"headless game, stdout full", "cinderfist2", {rom, "--headless", "--frames", "3"}, kOut,
       "cannot write standard output: No space left on device\n"},
      {"window, stdout full", "cinderfist2", window_args, kOut,
       "cannot write standard output: No space left on device\n"},
      {"window, both full", "cinderfist2", window_args, kBoth,
       "[diagnostics] cannot write standard output: No space left on device\n"},
      // A line on stderr only: a warning of a run that goes on.
      {"cyc_interp, stderr full", "cyc_interp", {rom, "--frames", "3", "--exit-after", "5"}, kErr,
       "cannot write standard error: No space left on device\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const bool window = c.args.size() > 1 && c.args[1] == "--exit-after";
    const Spawned r = spawn_with(binary_path(c.program), c.args, window ? window_env : std::vector<std::string>{},
                                 "/dev/full", c.streams, s);
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    if (c.streams == kBoth) {
      std::string logs;
      for (const auto& e : std::filesystem::directory_iterator(s.file("diag")))
        if (e.path().extension() == ".log") logs += read_whole(e.path().string());
      EXPECT_NE(logs.find(c.said), std::string::npos) << logs;
      EXPECT_NE(logs.find("[diagnostics] cannot write standard error: No space left on device\n"), std::string::npos)
          << logs;
      std::filesystem::remove_all(s.file("diag"));
    } else {
      EXPECT_NE((c.streams == kOut ? r.err : r.out).find(c.said), std::string::npos) << r.out << r.err;
    }
  }
  // A terminal that hung up (its other side closed): the write fails.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(side, 0);
  close(terminal);
  const int said_fd = open(s.file("hung.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_EQ(spawn_on(binary_path("cyc_interp"), {rom, "--frames", "3"}, {}, side, said_fd), 2);
  close(side);
  close(said_fd);
  const std::string said = read_whole(s.file("hung.txt"));
  EXPECT_NE(said.find("cannot write standard output: Input/output error\n"), std::string::npos) << said;
  // A pipe whose reader left is no failure: what nobody reads is dropped and
  // counted (`| head -1`), as for a reader that stalls.
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  close(pipe_fds[0]);
  const int err = open(s.file("gone.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_EQ(spawn_on(binary_path("cyc_interp"), {rom, "--frames", "3"}, {}, pipe_fds[1], err), 0);
  close(pipe_fds[1]);
  close(err);
  EXPECT_EQ(read_whole(s.file("gone.txt")).find("cannot write"), std::string::npos);
}

}  // namespace
