// The programs as a careless user, a damaged disk or a hostile file would meet
// them: every case runs the real program (headless or window) in a scratch
// folder and checks the exit status, the message and that every file it was
// not meant to write is byte for byte (and kind for kind) what it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../driver/cartridges.h"
#include "../driver/run_program.h"
#include "../fds/disk_builder.h"

namespace fs = std::filesystem;

namespace {

// What a folder holds: each entry's kind and, for regular files and links, its bytes or target.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    if (name.rfind("stdout", 0) == 0 || name.rfind("diag", 0) == 0) continue;
    struct stat st;
    lstat(e.path().c_str(), &st);
    if (S_ISLNK(st.st_mode)) out[name] = "link:" + fs::read_symlink(e.path()).string();
    else if (S_ISFIFO(st.st_mode)) out[name] = "fifo";
    else if (S_ISDIR(st.st_mode)) out[name] = "dir";
    else if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) out[name] = "device";
    else out[name] = "file:" + read_whole(e.path().string());
  }
  return out;
}

struct Case {
  const char* name;
  bool window;                    // the window session instead of a headless run
  std::vector<std::string> args;  // after the game file; "@x" is the scratch file x
  int code;
  std::string message;            // a line stderr must hold ("" for none)
  std::vector<std::string> written;  // files the run may change or create
};

void window_environment();

class ProgramFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/cyc_pfiles_XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    rom_ = read_whole(std::string(CYC_BINARY_DIR) + "/demo/demo.nes");
    ASSERT_FALSE(rom_.empty()) << "the demo cartridge is built with the programs";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }

  // The usual scratch files: the game, a state of it, scripts, a BIOS and special files.
  void populate() {
    write("game.nes", rom_);
    ASSERT_EQ(link(file("game.nes").c_str(), file("hard.nes").c_str()), 0);
    ASSERT_EQ(symlink("game.nes", file("soft.nes").c_str()), 0);
    const ProgramResult r =
        run_program(binary_path("cinderfist2"), {file("game.nes"), "--frames", "3", "--save-state", "2:" + file("st")});
    ASSERT_EQ(r.code, 0) << r.err;
    write("in.txt", "0 A\n2 START\n");
    write("bad.txt", "0 JUMP\n");
    write("z.txt", "0 10 10 1\n");
    write("bios.bin", std::string(8192, '\x5A'));
    write("hashes.txt", "earlier hashes\n");
    write("settings.ini", "[Display]\nWindowScale = 2\n");
    write("notes.txt", "Shopping list\nmilk = 2 bottles\n");
    write("start.sh", "#!/bin/sh\n# [the game]\nSCALE=3\nexec ./cinderfist2 \"$@\"\n");
    write("bios.toml", "crc32 = 0x5e607dcf\nsize = 8192\n");
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    fs::create_directory(file("folder"));
  }

  // Window runs from here record their replays into the scratch folder's
  // replays/ (its path), until stop_replays().
  std::string record_replays() {
    window_environment();
    const std::string folder = file("replays");
    fs::create_directory(folder);
    setenv("BRASSLYRE_REPLAY_RECORD", "1", 1);
    setenv("BRASSLYRE_REPLAY_DIR", folder.c_str(), 1);
    return folder;
  }
  void stop_replays() {
    unsetenv("BRASSLYRE_REPLAY_DIR");
    setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
  }

  // Runs one case and checks it; at most a few seconds even for a FIFO.
  void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    const auto before = snapshot(dir_);
    std::vector<std::string> args = {"-k", "2", "20", program_.empty() ? binary_path("cinderfist2") : program_,
                                     file("game.nes")};
    if (!c.window) args.insert(args.end(), {"--frames", "5"});
    else args.insert(args.end(), {"--exit-after", "10"});
    // "@name" (also after "F:") is the scratch file name.
    for (const std::string& a : c.args) {
      const size_t at = a.find('@');
      args.push_back(at == std::string::npos ? a : a.substr(0, at) + file(a.substr(at + 1)));
    }
    // In the scratch folder: a relative name the run makes lands there too.
    const ProgramResult r = run_program("/usr/bin/timeout", args, dir_);
    EXPECT_NE(r.code, 124) << "the program hung";
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.message[0]) { EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err; }
    auto after = snapshot(dir_);
    for (const std::string& w : c.written) {
      after.erase(w);
    }
    auto expected = before;
    for (const std::string& w : c.written) expected.erase(w);
    for (auto it = after.begin(); it != after.end();) {
      // Files the run made that were not there before are listed as written, or wrong.
      if (!expected.count(it->first)) ADD_FAILURE() << "unexpected new file " << it->first;
      it = expected.count(it->first) ? std::next(it) : after.erase(it);
    }
    for (const auto& [name, content] : expected) {
      ASSERT_TRUE(after.count(name)) << name << " is gone";
      EXPECT_TRUE(after[name] == content) << name << " changed";
    }
  }

  std::string dir_, rom_;
  std::string program_;  // the program run_case runs ("": the built cinderfist2)
};

// The window reads and writes its settings file and keeps its own logs; those
// go to the scratch folder, never beside the program.
void window_environment() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
  setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
}

const char kSameAs[] = ": output files must be different from the ROM image";

TEST_F(ProgramFiles, OutputsNeverReplaceAnInputAndRefusedRunsCreateNothing) {
  window_environment();
  populate();
  const std::string clash = kSameAs;
  const Case cases[] = {
      {"state as hash output", false, {"--load-state", "@st", "--hash-out", "@st"}, 2,
       "--hash-out: output files must be different from the loaded save state", {}},
      {"script as hash output", false, {"--input", "@in.txt", "--hash-out", "@in.txt"}, 2,
       "--hash-out: output files must be different from the input script", {}},
      {"script as ring output", false, {"--input", "@in.txt", "--ring-out", "@in.txt"}, 2, "--ring-out: output files", {}},
      {"script as miss log", false, {"--input", "@in.txt", "--miss-log", "@in.txt"}, 2, "--miss-log: output files", {}},
      {"Zapper input as trace", false, {"--zapper-port", "1", "--zapper-input", "@z.txt", "--trace-frame", "0", "--trace-out", "@z.txt"}, 2,
       "different from the Zapper input", {}},
      {"BIOS as hash output", false, {"--fds-bios", "@bios.bin", "--hash-out", "@bios.bin"}, 2, "different from the BIOS", {}},
      {"BIOS as IPS export", false, {"--fds-bios", "@bios.bin", "--fds-export-ips", "@bios.bin"}, 2, "", {}},
      {"BIOS as save file", false, {"--fds-bios", "@bios.bin", "--save-file", "@bios.bin"}, 2,
       "save files must be different from the BIOS", {}},
      {"hard link of the ROM", false, {"--hash-out", "@hard.nes"}, 2, "--hash-out: output files must be different", {}},
      {"scroll log on the ROM", false, {"--scroll-log", "@soft.nes"}, 2, "--scroll-log: output files must be different", {}},
      {"OAM log on the ROM", false, {"--oam-log", "@hard.nes"}, 2, "--oam-log: output files must be different", {}},
      {"settings on the ROM", true, {"--config", "@game.nes"}, 2,
       "--config: output files must be different from the ROM image", {}},
      {"settings as save file", true, {"--config", "@settings.ini", "--save-file", "@settings.ini"}, 2,
       "save files must be different from the settings file", {}},
      // A refused run leaves its outputs as they were (not emptied, not created).
      {"bad script keeps outputs", false, {"--input", "@bad.txt", "--hash-out", "@hashes.txt", "--scroll-log", "@s.log",
                                           "--wav-out", "@a.wav", "--frame-log", "@f.log"}, 2, "bad.txt:1:", {}},
      {"bad state keeps outputs", false, {"--load-state", "@in.txt", "--hash-out", "@hashes.txt", "--oam-log", "@o.log"},
       2, "--load-state", {}},
      {"outputs of a good run", false, {"--input", "@in.txt", "--hash-out", "@hashes.txt", "--scroll-log", "@s.log"}, 0,
       "", {"hashes.txt", "s.log"}},
  };
  (void)clash;
  for (const Case& c : cases) run_case(c);
  EXPECT_EQ(read_whole(file("game.nes")), rom_);
}

// The run's files as one table: each case is an option line that names files
// in a way no run can honour (an output given twice, two outputs on one file
// by name, link or hard link, a numbered series that makes another output's
// name, a value that is itself an option, a settings file taken for an
// output). Each is refused at start with exit 2 and its reason, and every
// file in the folder stays as it was; nothing new appears.
TEST_F(ProgramFiles, RunFileConflictsAreRefusedBeforeAnythingIsWritten) {
  window_environment();
  populate();
  ASSERT_EQ(link(file("hashes.txt").c_str(), file("hashes-hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("out.txt", file("out-link").c_str()), 0);  // to a file not made yet
  const Case cases[] = {
      {"value that is an option", false, {"--hash-out", "--realtime"}, 2,
       "--hash-out: \"--realtime\" is an option, not a file name (for a file of that name write ./--realtime)", {}},
      {"input value that is an option", false, {"--input", "-h"}, 2, "--input: \"-h\" is an option", {}},
      {"save-state file that is an option", false, {"--save-state", "2:--frames"}, 2, "is an option", {}},
      {"output given twice", false, {"--hash-out", "@a.txt", "--hash-out", "@b.txt"}, 2,
       "--hash-out is given twice (", {}},
      {"log given twice", false, {"--scroll-log", "@a.log", "--scroll-log", "@b.log"}, 2, "--scroll-log is given twice", {}},
      {"input script twice", false, {"--input", "@in.txt", "--window-input", "@in.txt"}, 2,
       "--input and --window-input both name the input script", {}},
      {"settings file twice", true, {"--config", "@settings.ini", "--config", "@settings.ini"}, 2,
       "--config is given twice", {}},
      {"present-out twice in the window", true, {"--config", "@settings.ini", "--present-out", "@p.png", "--present-out",
                                                 "@q.png"}, 2, "--present-out is given twice", {}},
      {"two outputs by name", false, {"--hash-out", "@out.txt", "--trace-frame", "1", "--trace-out", "@out.txt"}, 2,
       "--hash-out and --trace-out name one file", {}},
      {"two outputs by a link to a new file", false, {"--hash-out", "@out.txt", "--wav-out", "@out-link"}, 2,
       "--hash-out and --wav-out name one file", {}},
      {"two outputs by hard link", false, {"--frame-log", "@hashes.txt", "--miss-log", "@hashes-hard.txt"}, 2,
       "--frame-log and --miss-log name one file", {}},
      {"two logs on one file", false, {"--scroll-log", "@s.log", "--oam-log", "@s.log"}, 2,
       "--scroll-log and --oam-log name one file", {}},
      {"two save states on one file", false, {"--save-state", "1:@two.st", "--save-state", "3:@two.st"}, 2,
       "--save-state names one file twice", {}},
      {"state and hash lines on one file", false, {"--save-state", "1:@x.st", "--hash-out", "@x.st"}, 2, "name one file", {}},
      {"log on a numbered picture", false, {"--screenshot", "@pic.png", "--shot-every", "2", "--oam-log",
                                            "@pic_00002.png"}, 2,
       "is one of the numbered pictures of --shot-every", {}},
      {"two series of the same names", false, {"--screenshot", "@pic", "--shot-every", "2", "--present-out", "@pic.png",
                                               "--present-every", "3"}, 2,
       "--shot-every and --present-every make the same numbered files", {}},
      {"series beside a FIFO", false, {"--screenshot", "@fifo", "--shot-every", "2"}, 2,
       "numbered pictures are files named after", {}},
      {"headless settings file as hash output", false, {"--config", "@settings.ini", "--hash-out", "@settings.ini"}, 2,
       "--hash-out: output files must be different from the settings file", {}},
      {"headless settings file as sound", false, {"--config", "@settings.ini", "--wav-out", "@settings.ini"}, 2,
       "different from the settings file", {}},
      {"headless settings file that is the game", false, {"--config", "@game.nes"}, 2,
       "--config " + file("game.nes") + ": not a settings file", {}},
  };
  for (const Case& c : cases) run_case(c);
  // An output the environment names is in the table too; a refused run
  // writes nothing, not even at exit.
  setenv("BRASSLYRE_CYC_RING_DUMP", file("ring.txt").c_str(), 1);
  run_case({"ring dump and --ring-out on one file", false, {"--ring-out", "@ring.txt"}, 2,
            "--ring-out and BRASSLYRE_CYC_RING_DUMP name one file", {}});
  unsetenv("BRASSLYRE_CYC_RING_DUMP");
  // A series of a device is never made beside it (/dev/full_00002.png).
  run_case({"series beside a device", false, {"--screenshot", "/dev/full", "--shot-every", "2"}, 2,
            "numbered pictures are files named after /dev/full, and it is a device", {}});
  EXPECT_FALSE(fs::exists("/dev/full_00000.png"));
  fs::remove("/dev/full_00000.png");
  fs::remove("/dev/full_00002.png");
  fs::remove("/dev/full_00004.png");
  // Streams to a character device may share it, and a run's own outputs on
  // distinct files are all written.
  run_case({"several outputs into /dev/null", false, {"--hash-out", "/dev/null", "--wav-out", "/dev/null"}, 0, "", {}});
  run_case({"distinct outputs", false, {"--hash-out", "@a.txt", "--trace-frame", "1", "--trace-out", "@b.txt",
                                        "--screenshot", "@pic.png", "--shot-every", "2", "--oam-log", "@pic_00003.png"},
            0, "", {"a.txt", "b.txt", "pic.png", "pic_00000.png", "pic_00002.png", "pic_00004.png", "pic_00003.png"}});
  EXPECT_EQ(read_whole(file("game.nes")), rom_);
}

// Every file a run reads is an input, also those no option names: the
// running program, the BIOS's sidecar, the window's keybinds.ini beside the
// program. The merged logs (--miss-log, --capture-log) replace the file they
// name, so one that exists must be such a log. A picture is written like any
// output: created or emptied, so a hard link keeps sharing it. A window run
// refused at start makes nothing beside the program: no config.ini, saves/ or
// session log.
TEST_F(ProgramFiles, FilesTheRunReadsAreInputsAndAWindowRefusalMakesNothing) {
  window_environment();
  populate();
  // A copy of the program in the scratch folder: its own files (keybinds.ini,
  // config.ini, saves/, diagnostics/) are made or read there.
  program_ = file("prog");
  fs::copy_file(binary_path("cinderfist2"), program_);
  write("keybinds.ini", "[Keyboard.Player1]\nA = X\n");
  write("copy.nes", rom_);
  write("pic-target.png", "an earlier picture");
  ASSERT_EQ(link(file("pic-target.png").c_str(), file("pic-link.png").c_str()), 0);
  const Case cases[] = {
      {"BIOS sidecar as hash output", false, {"--fds-bios", "@bios.bin", "--hash-out", "@bios.toml"}, 2,
       "--hash-out: output files must be different from the BIOS sidecar", {}},
      {"BIOS sidecar as sound", false, {"--fds-bios", "@bios.bin", "--wav-out", "@bios.toml"}, 2,
       "different from the BIOS sidecar", {}},
      {"key bindings as the window's picture", true, {"--present-out", "@keybinds.ini"}, 2,
       "--present-out: output files must be different from the key bindings", {}},
      {"notes as miss log", false, {"--miss-log", "@notes.txt"}, 2, "notes.txt: is not a miss log", {}},
      {"a ROM as capture log", false, {"--capture-log", "@copy.nes"}, 2, "copy.nes: is not a capture log", {}},
      {"settings as miss log", false, {"--miss-log", "@settings.ini"}, 2, "is not a miss log", {}},
      {"picture through a hard link", false, {"--screenshot", "@pic-link.png"}, 0, "",
       {"pic-link.png", "pic-target.png"}},
      // Last: a run that replaced the program would leave none to run the other cases.
      {"the program as a screenshot", false, {"--screenshot", "@prog"}, 2,
       "--screenshot: output files must be different from the program", {}},
      {"the program as a headless picture", false, {"--present-out", "@prog"}, 2, "different from the program", {}},
      {"the program as the window's picture", true, {"--present-out", "@prog"}, 2, "different from the program", {}},
  };
  for (const Case& c : cases) run_case(c);
  const std::string picture = read_whole(file("pic-target.png"));
  EXPECT_EQ(picture.rfind("\x89PNG", 0), 0u) << "the picture replaced the link instead of writing through it";
  EXPECT_TRUE(picture == read_whole(file("pic-link.png")));
  // An output the environment names that clashes with the window's numbered
  // pictures: refused before config.ini, saves/ or a session log is made.
  setenv("BRASSLYRE_CYC_RING_DUMP", file("p_00051.png").c_str(), 1);
  run_case({"ring dump on a numbered picture", true, {"--present-out", "@p.png", "--present-every", "50"}, 2,
            "BRASSLYRE_CYC_RING_DUMP " + file("p_00051.png") + " is one of the numbered pictures of --present-every",
            {}});
  unsetenv("BRASSLYRE_CYC_RING_DUMP");
  EXPECT_FALSE(fs::exists(file("diagnostics"))) << "a refused window run wrote a session log";
  EXPECT_EQ(read_whole(program_), read_whole(binary_path("cinderfist2")));
}

// Runs a program through bash: script, then the program and its arguments as "$@".
ProgramResult run_in_bash(const std::string& script, const std::vector<std::string>& command) {
  std::vector<std::string> args = {"-c", script, "bash"};
  args.insert(args.end(), command.begin(), command.end());
  return run_program("/bin/bash", args);
}

// A stream output (a pipe, /dev/stdout) gets the picture or the log written
// through it, window and headless; a FIFO that nobody reads is refused at
// start, before the first frame, never after the whole run.
TEST_F(ProgramFiles, StreamOutputsAreWrittenThroughOrRefusedAtStart) {
  window_environment();
  populate();
  const struct {
    const char* option;
    bool window;
    const char* mark;  // what the stream holds
  } outputs[] = {
      {"--screenshot", false, "\x89PNG"},
      {"--present-out", false, "\x89PNG"},
      {"--miss-log", false, "# ROM instruction starts"},
      {"--capture-log", false, "# RAM code"},
      {"--present-out", true, "\x89PNG"},
  };
  for (const auto& out : outputs) {
    SCOPED_TRACE(std::string(out.option) + (out.window ? " (window)" : ""));
    std::vector<std::string> command = {binary_path("cinderfist2"), file("game.nes")};
    if (out.window) command.insert(command.end(), {"--config", file("settings.ini"), "--exit-after", "10"});
    else command.insert(command.end(), {"--frames", "5"});
    command.push_back(out.option);
    // Through a pipe.
    std::vector<std::string> piped = command;
    piped.push_back("/dev/stdout");
    ProgramResult r = run_in_bash("set -o pipefail; timeout -k 2 20 \"$@\" | cat > " + file("piped"), piped);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(read_whole(file("piped")).find(out.mark), std::string::npos);
    // Into a FIFO nobody reads: refused before the run.
    command.push_back(file("fifo"));
    command.insert(command.begin(), {"-k", "2", "20"});
    r = run_program("/usr/bin/timeout", command);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(std::string(out.option) + " " + file("fifo") + ": no process is reading this FIFO"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("mode="), std::string::npos) << "the run ran before the refusal";
  }
}

// Every output option --help lists, given standard output (through a pipe
// and redirected to a file): the stream holds the data alone, and the run's
// own lines (its report) go to stderr, window and headless. An option is an
// output when a run makes the new file it names; one whose run wants a frame
// ("--trace-out needs --trace-frame N") is given frame 0.
TEST_F(ProgramFiles, OutputsOnStandardOutputHoldOnlyTheirData) {
  window_environment();
  populate();
  const ProgramResult help = run_program(binary_path("cinderfist2"), {"--help"});
  ASSERT_EQ(help.code, 0);
  std::vector<std::pair<std::string, std::string>> options;  // option, its value's prefix
  const std::string& text = help.out;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    const std::string option = text.substr(at, end - at);
    const std::string after = text.substr(end, 12);
    const bool plain = after.rfind(" FILE", 0) == 0 || after.rfind(" VALUE  FILE", 0) == 0;
    const bool framed = after.rfind(" F:FILE", 0) == 0;
    if ((plain || framed) && std::find_if(options.begin(), options.end(), [&](const auto& o) {
                               return o.first == option;
                             }) == options.end())
      options.emplace_back(option, framed ? "3:" : "");
  }
  // Runs the program through bash with what follows it in the script; an
  // option's frame is added when the run asks for it.
  const auto run = [&](std::vector<std::string> command, const std::string& option, const std::string& to) {
    ProgramResult r;
    for (int tries = 0; tries < 2; ++tries) {
      r = run_in_bash("set -o pipefail; timeout -k 2 20 \"$@\" " + to, command);
      const size_t needs = r.err.find(option + " needs --");
      if (r.code != 2 || needs == std::string::npos) break;
      const size_t from = needs + option.size() + 7;
      command.insert(command.end(), {r.err.substr(from, r.err.find(' ', from) - from), "0"});
    }
    EXPECT_NE(r.code, 124) << "the run hung";
    return r;
  };
  const char* const kReport[] = {"ppu: implementation=", "mode=", "native_intervals:", "apu_catch_ups:"};
  std::set<std::string> outputs;
  for (const auto& [option, prefix] : options) {
    const std::string probe = file("probe.out");
    fs::remove(probe);
    run({binary_path("cinderfist2"), file("game.nes"), "--frames", "5", option, prefix + probe}, option, "");
    if (!fs::exists(probe)) continue;  // an input, or nothing this run writes
    outputs.insert(option);
    for (const bool window : {false, true}) {
      for (const bool piped : {true, false}) {
        SCOPED_TRACE(option + (window ? " (window)" : "") + (piped ? " through a pipe" : " into a file"));
        std::vector<std::string> command = {binary_path("cinderfist2"), file("game.nes")};
        if (window) command.insert(command.end(), {"--config", file("settings.ini"), "--exit-after", "10"});
        else command.insert(command.end(), {"--frames", "5"});
        command.insert(command.end(), {option, prefix + "/dev/stdout"});
        const std::string stream = file("stream");
        const ProgramResult r = run(command, option, piped ? "| cat > " + stream : "> " + stream);
        const std::string data = read_whole(stream);
        for (const char* line : kReport) EXPECT_EQ(data.find(line), std::string::npos) << line << " in the stream";
        if (r.code != 0) continue;  // not an output of a window run
        EXPECT_FALSE(data.empty()) << r.err;
        // (The window's own lines go to its session log.)
        if (!window) {
          EXPECT_NE(r.err.find("native_intervals:"), std::string::npos) << "the report was lost\n" << r.err;
        }
      }
    }
  }
  for (const char* output : {"--hash-out", "--screenshot", "--wav-out", "--miss-log", "--frame-log", "--present-out",
                             "--trace-out", "--scroll-log", "--save-state"})
    EXPECT_TRUE(outputs.count(output)) << output << " was not found to be an output";
}

// New files are told apart by their folder and name, not by a path that may
// be too long for the system: in a working folder deeper than 4,096
// characters two outputs on one new file are still refused.
TEST_F(ProgramFiles, NewFilesAreKnownInAFolderPastThePathLimit) {
  populate();
  const std::string step(200, 'd');
  const std::string listing = file("listing");
  // 22 folders down from the scratch folder, then the program; what the
  // deepest folder holds afterwards goes to the listing.
  const std::string script = "cd " + dir_ + " && for i in $(seq 22); do mkdir -p " + step + " && cd " + step +
                             " || exit 9; done; timeout -k 2 20 \"$@\"; rc=$?; ls > " + listing + "; exit $rc";
  struct {
    std::vector<std::string> args;
    int code;
    const char* message;
    const char* files;  // the deepest folder afterwards
  } cases[] = {
      {{"--hash-out", "a.txt", "--wav-out", "./a.txt"}, 2, "--hash-out and --wav-out name one file", ""},
      {{"--screenshot", "s.png", "--shot-every", "2", "--frame-log", "s_00002.png"}, 2,
       "--frame-log s_00002.png is one of the numbered pictures of --shot-every", ""},
      {{"--hash-out", "a.txt", "--wav-out", "b.wav"}, 0, "", "a.txt\nb.wav\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> command = {binary_path("cinderfist2"), file("game.nes"), "--frames", "5"};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const ProgramResult r = run_in_bash(script, command);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_whole(listing), c.files);
  }
  // Too deep for a path: removed by a tool that walks it folder by folder.
  EXPECT_EQ(run_program("/bin/rm", {"-rf", file(step)}).code, 0);
}

// Only the options the programs take are refused as a file name (each one
// --help lists, the game's own among them); any other value, "-out.txt" or
// "--no-such-option" too, is the file's name as given.
TEST_F(ProgramFiles, OnlyRealOptionsAreRefusedAsFileNames) {
  populate();
  const ProgramResult help = run_program(binary_path("cinderfist2"), {"--help"});
  ASSERT_EQ(help.code, 0);
  std::set<std::string> options;
  const std::string& text = help.out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' || (i > 0 && !std::strchr(" \t\n[(|`,", text[i - 1]))) continue;
    size_t end = i + 1;
    if (end < text.size() && text[end] == '-') ++end;
    if (end >= text.size() || !std::islower(static_cast<unsigned char>(text[end]))) continue;
    while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) ||
                                 std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-'))
      ++end;
    options.insert(text.substr(i, end - i));
    i = end;
  }
  for (const char* expected : {"--realtime", "--launcher", "--skip-launcher", "--scroll-log", "-h", "--help"})
    ASSERT_TRUE(options.count(expected)) << expected << " is not in --help";
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    const ProgramResult r =
        run_program(binary_path("cinderfist2"), {file("game.nes"), "--frames", "1", "--hash-out", option}, dir_);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "--hash-out: \"" + option + "\" is an option, not a file name (for a file of that name write ./" +
                         option + ")\n");
  }
  run_case({"a name that starts with a dash", false, {"--hash-out", "-out.txt"}, 0, "", {"-out.txt"}});
  run_case({"a name like an option no program takes", false, {"--hash-out", "--no-such-option"}, 0, "",
            {"--no-such-option"}});
  EXPECT_FALSE(read_whole(file("-out.txt")).empty());
  EXPECT_FALSE(read_whole(file("--no-such-option")).empty());
}

// Every output of a run, named by an option or the environment, against each
// kind of place: a FIFO nobody reads (refused at once with the reason, never
// waited for), a FIFO with a reader (the whole output arrives as a stream), a
// folder, a block device and an input of the run (refused before anything is
// written), and a character device (written like a stream: /dev/null takes
// any output).
TEST_F(ProgramFiles, EveryOutputMeetsEveryKindOfPlaceTheSameWay) {
  populate();
  struct Output {
    const char* name;
    std::vector<std::string> args;  // "@" is the output's path
    bool environment;               // BRASSLYRE_CYC_RING_DUMP names it instead
  } outputs[] = {
      {"--hash-out", {"--hash-out", "@"}, false},
      {"--trace-out", {"--trace-frame", "2", "--trace-out", "@"}, false},
      {"--screenshot", {"--screenshot", "@"}, false},
      {"--state-out", {"--state-frame", "2", "--state-out", "@"}, false},
      {"--mem-out", {"--mem-frame", "2", "--mem-out", "@"}, false},
      {"--wav-out", {"--wav-out", "@"}, false},
      {"--ring-out", {"--ring-out", "@"}, false},
      {"--frame-log", {"--frame-log", "@"}, false},
      {"--miss-log", {"--miss-log", "@"}, false},
      {"--capture-log", {"--capture-log", "@"}, false},
      {"--ram-view-list", {"--ram-view-list", "@"}, false},
      {"--present-out", {"--present-out", "@"}, false},
      {"--scroll-log", {"--scroll-log", "@"}, false},
      {"--oam-log", {"--oam-log", "@"}, false},
      {"--save-state", {"--save-state", "3:@"}, false},
      {"BRASSLYRE_CYC_RING_DUMP", {}, true},
  };
  const bool block_device = mknod(file("disk").c_str(), S_IFBLK | 0600, makedev(240, 0)) == 0;
  if (!block_device) std::printf("[ NOTE     ] no block device node can be made here: that column is left out\n");
  // A link in a folder that exists, to a name in one that does not.
  ASSERT_EQ(symlink("nowhere/x", file("dangling").c_str()), 0);
  auto run = [&](const Output& out, const std::string& path) {
    std::vector<std::string> args = {"10", binary_path("cinderfist2"), file("game.nes"), "--frames", "5"};
    // "@" at the end of a value is the path ("3:@" for --save-state).
    for (const std::string& a : out.args)
      args.push_back(!a.empty() && a.back() == '@' ? a.substr(0, a.size() - 1) + path : a);
    if (out.environment) setenv("BRASSLYRE_CYC_RING_DUMP", path.c_str(), 1);
    const ProgramResult r = run_program("/usr/bin/timeout", args);
    unsetenv("BRASSLYRE_CYC_RING_DUMP");
    return r;
  };
  for (const Output& out : outputs) {
    SCOPED_TRACE(out.name);
    // The reference: the same output into a new regular file.
    const std::string reference = file(std::string("reference") + (out.name + 2));
    ProgramResult r = run(out, reference);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string expected = read_whole(reference);
    ASSERT_FALSE(expected.empty());
    fs::remove(reference);

    // A FIFO with a reader gets the whole output as a stream.
    ASSERT_EQ(mkfifo(file("read-fifo").c_str(), 0600), 0);
    FifoReader reader(file("read-fifo"));
    r = run(out, file("read-fifo"));
    const std::string streamed = reader.finish();
    EXPECT_EQ(r.code, 0) << r.err;
    if (std::string(out.name) == "--wav-out") {
      // A stream's header cannot be rewritten at the end: only its sizes differ.
      ASSERT_GE(streamed.size(), 44u);
      EXPECT_EQ(streamed.substr(0, 4), "RIFF");
      EXPECT_TRUE(streamed.substr(44) == expected.substr(44)) << streamed.size() << " vs " << expected.size();
    } else {
      EXPECT_TRUE(streamed == expected) << streamed.size() << " bytes streamed, " << expected.size() << " expected";
    }
    fs::remove(file("read-fifo"));

    // /dev/null takes it like a stream.
    r = run(out, "/dev/null");
    EXPECT_EQ(r.code, 0) << r.err;

    // Refused: nothing is written, nothing waits.
    struct Refusal {
      std::string path;
      std::string message;
    };
    std::vector<Refusal> refusals = {
        {file("fifo"), file("fifo") + ": no process is reading this FIFO"},
        {file("folder"), file("folder") + ": is a directory"},
        {file("game.nes"), "output files must be different from the ROM image"},
        {file("dangling"), file("dangling") + ": it links to nowhere/x, whose folder does not exist\n"},
    };
    if (block_device) refusals.push_back({file("disk"), file("disk") + ": is a block device"});
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(refusal.path);
      const auto before = snapshot(dir_);
      r = run(out, refusal.path);
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_NE(r.err.find(refusal.message), std::string::npos) << r.err;
      EXPECT_TRUE(snapshot(dir_) == before) << "a refused output changed the folder";
    }
  }
  EXPECT_EQ(read_whole(file("game.nes")), rom_);
}

// A numbered output's names are checked one by one as they are written: the
// one that would replace an input is refused, the others are written.
TEST_F(ProgramFiles, NumberedOutputsNeverReplaceAnInput) {
  populate();
  fs::copy_file(file("st"), file("run_00004.state"));  // the state continues at frame 3
  write("pic_00004.png", "0 A\n");                     // an input script named like a picture
  const std::string state = read_whole(file("run_00004.state"));
  const ProgramResult r = run_program(
      "/usr/bin/timeout",
      {"10", binary_path("cinderfist2"), file("game.nes"), "--frames", "6", "--load-state", file("run_00004.state"),
       "--screenshot", file("run.state"), "--shot-every", "1", "--input", file("pic_00004.png"), "--present-out",
       file("pic.png"), "--present-every", "1"});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("cannot write --shot-every " + file("run_00004.state") +
                       ": is an input of this run (the loaded save state)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("cannot write --present-every " + file("pic_00004.png") + ": is an input of this run (the input script)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_whole(file("run_00004.state")), state);
  EXPECT_EQ(read_whole(file("pic_00004.png")), "0 A\n");
  for (const char* written : {"run_00003.state", "run_00005.state", "pic_00003.png", "pic_00005.png"})
    EXPECT_TRUE(fs::exists(file(written))) << written;
}

TEST_F(ProgramFiles, SpecialAndEndlessFilesAreRefusedWithoutWaiting) {
  window_environment();
  populate();
  const Case cases[] = {
      {"FIFO as state", false, {"--load-state", "@fifo"}, 2, "cannot read the save state file", {}},
      {"FIFO as script", false, {"--input", "@fifo"}, 2, "fifo: is a FIFO\n", {}},
      {"endless script", false, {"--input", "/dev/zero"}, 2, "--input: cannot read /dev/zero: is a device\n", {}},
      {"folder as script", false, {"--input", "@folder"}, 2, "folder: is a directory\n", {}},
      {"FIFO as Zapper input", false, {"--zapper-port", "1", "--zapper-input", "@fifo"}, 2, "fifo: is a FIFO\n", {}},
      {"FIFO as miss log", false, {"--miss-log", "@fifo"}, 2, "no process is reading this FIFO", {}},
      {"FIFO as save state", false, {"--save-state", "2:@fifo"}, 2, "--save-state", {}},
      {"folder as save state", false, {"--save-state", "2:@folder"}, 2, "--save-state", {}},
      // A headless run reads no settings, but a name that can never be a
      // settings file is a mistake it says at once.
      {"FIFO as headless settings", false, {"--config", "@fifo"}, 2, ": is a FIFO", {}},
      {"folder as headless settings", false, {"--config", "@folder"}, 2, ": is a directory", {}},
      {"endless headless settings", false, {"--config", "/dev/zero"}, 2, "--config /dev/zero: is a device", {}},
      {"full device as headless settings", false, {"--config", "/dev/full"}, 2, "--config /dev/full: is a device", {}},
      {"headless settings in a missing folder", false, {"--config", "@nodir/c.ini"}, 2,
       "c.ini: its folder does not exist", {}},
      {"new headless settings file", false, {"--config", "@new.ini"}, 0, "", {}},
      {"FIFO as settings", true, {"--config", "@fifo"}, 0, "is a FIFO (using the default settings", {}},
      {"endless settings", true, {"--config", "/dev/zero"}, 0, "cannot read /dev/zero: is a device", {}},
      {"folder as settings", true, {"--config", "@folder"}, 0, "is a directory", {}},
      {"state as settings", true, {"--config", "@st"}, 2, "not a settings file", {}},
      {"shopping list as settings", true, {"--config", "@notes.txt"}, 2, "not a settings file", {}},
      {"shell script as settings", true, {"--config", "@start.sh"}, 2, "not a settings file", {}},
      {"BIOS sidecar as settings", true, {"--config", "@bios.toml"}, 2, "not a settings file", {}},
  };
  for (const Case& c : cases) run_case(c);
  // The game file itself a FIFO, headless and in the window.
  fs::rename(file("game.nes"), file("real.nes"));
  ASSERT_EQ(mkfifo(file("game.nes").c_str(), 0600), 0);
  for (const bool window : {false, true})
    run_case({"FIFO as the game", window, {"--config", "@settings.ini"}, 2, "cannot load selected ROM", {}});
  struct stat st;
  ASSERT_EQ(stat("/dev/zero", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(ProgramFiles, DiskSystemInputsAreRefusedWithoutWaiting) {
  populate();
  const std::string boot = fds_file("boot.bin");
  if (access(boot.c_str(), R_OK) != 0) GTEST_SKIP() << "the disk-system test files are not built: " << boot;
  write_binary(file("disk.fds"), build_disk(boot_disk(read_binary(boot))));
  const std::string bios = fds_file("standin_bios.bin");
  struct DiskCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"FIFO as BIOS", {"--fds-bios", file("fifo")}, "Cannot read the FDS BIOS"},
      {"endless BIOS", {"--fds-bios", "/dev/zero"}, "Cannot read the FDS BIOS"},
      {"huge BIOS", {"--fds-bios", file("huge.bin")}, "is not the FDS BIOS"},
      {"FIFO as disk save", {"--fds-bios", bios, "--save-file", file("fifo")}, "cannot read disk save"},
      {"FIFO as Mesen save", {"--fds-bios", bios, "--fds-import-ips", file("fifo")}, "cannot read " + file("fifo") + " (--fds-import-ips): is a FIFO\n"},
  };
  // Sparse: large on paper, nothing on disk.
  { std::ofstream(file("huge.bin")); }
  fs::resize_file(file("huge.bin"), 1ull << 30);
  // cyc_interp runs disks (the game refuses one before the disk system reads anything).
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-k", "2", "20", binary_path("cyc_interp"), file("disk.fds"), "--frames", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = run_program("/usr/bin/timeout", args);
    EXPECT_NE(r.code, 124) << "the program hung";
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  struct stat st;
  ASSERT_EQ(lstat(file("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A settings file the user edited survives a run: a byte-order mark, comments,
// an unknown section, a value the program cannot read; only what the run
// changed (here the key the user deleted, which comes back) differs.
TEST_F(ProgramFiles, SettingsFileKeepsTheUsersEditsAcrossARun) {
  window_environment();
  populate();
  const std::string config = file("config.ini");
  const std::vector<std::string> run = {"20", binary_path("cinderfist2"), file("game.nes"), "--exit-after", "5",
                                        "--config", config};
  ProgramResult r = run_program("/usr/bin/timeout", run);
  ASSERT_EQ(r.code, 0) << r.err;
  std::string edited = read_whole(config);
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = edited.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    edited.replace(at, from.size(), to);
  };
  edited = "\xEF\xBB\xBF" + edited;
  replace("[Display]\nWindowScale = 3\n", "[Display]\n# big screen\nWindowScale = 4\n");
  replace("[Netplay]\n", "[Notes]\nremember = the milk\n\n[Netplay]\n");
  replace("OverscanTop = 8\n", "OverscanTop = lots\n");
  replace("Volume = 100\n", "");
  write(config.substr(dir_.size() + 1), edited);
  r = run_program("/usr/bin/timeout", run);
  ASSERT_EQ(r.code, 0) << r.err;
  const size_t line = std::count(edited.begin(), edited.begin() + edited.find("OverscanTop"), '\n') + 1;
  const std::string report = config + ":" + std::to_string(line) + ": cannot read OverscanTop = lots (kept the default)\n";
  EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << "reported once";
  std::string want = edited;
  const size_t audio = want.find("[Audio]\nEnabled = 1\n") + std::strlen("[Audio]\nEnabled = 1\n");
  want.insert(want.find("Synthesis", audio) + std::strlen("Synthesis = legacy\n"), "Volume = 100\n");
  EXPECT_EQ(read_whole(config), want);
}

// A settings file with one line holding a control character is still the
// user's settings: the run uses them, says the line once, and the session's
// rewrite keeps it and adds what the file lacks.
TEST_F(ProgramFiles, SettingsFileWithOneBadLineIsUsed) {
  window_environment();
  populate();
  const std::string config = file("c.ini"), text = "[Audio]\nVolume = 50\nBad = \001x\n";
  write("c.ini", text);
  const ProgramResult r = run_program("/usr/bin/timeout", {"20", binary_path("cyc_interp"), file("game.nes"),
                                                           "--exit-after", "3", "--config", config});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string report =
      config + ":3: a NUL byte or control character in the line: Bad = ?x (kept as written, not used)\n";
  EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << "said once";
  const std::string back = read_whole(config);
  EXPECT_EQ(back.rfind("[Audio]\nVolume = 50\n", 0), 0u) << back;
  EXPECT_NE(back.find("\nBad = \001x\n"), std::string::npos) << back;
  EXPECT_NE(back.find("\n[Display]\nWindowScale = 3\n"), std::string::npos) << back;
}

// cinderfist2 and cyc_interp beside each other share config.ini. [Game] holds
// the game module's keys, which cyc_interp does not have: it reads none of
// them, says nothing of them (not even of a value the game cannot read), adds
// none and keeps them byte for byte when it rewrites the file for a change of
// its own; the game then reads its keys back as it left them.
TEST_F(ProgramFiles, CycInterpLeavesTheGamesKeysAlone) {
  window_environment();
  populate();
  const std::string config = file("config.ini");
  auto run = [&](const char* program, const std::string& picture) {
    return run_program("/usr/bin/timeout", {"20", binary_path(program), file("game.nes"), "--exit-after", "3",
                                            "--config", config, "--present-out", file(picture)});
  };
  // The picture's width and height, from its header.
  auto size_of = [&](const std::string& picture) {
    const std::string png = read_whole(file(picture));
    EXPECT_GE(png.size(), 24u) << picture;
    if (png.size() < 24) return std::pair<uint32_t, uint32_t>{0, 0};
    auto word = [&](size_t at) {
      return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
             uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    return std::pair{word(16), word(20)};
  };
  ProgramResult r = run("cinderfist2", "first.png");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto [width, height] = size_of("first.png");
  std::string edited = read_whole(config);
  auto replace = [&](std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // The user's [Game]: another crop, a value the game cannot read, a key it
  // does not know, and the section again in another case.
  replace(edited, "OverscanTop = 8\n", "OverscanTop = 40\n");
  replace(edited, "PresentScale = 4\n", "PresentScale = 4\nSmoothCamera = 12abc\nFooBar = 1\n");
  replace(edited, "HudSplitFix = 1\n", "");  // the game adds it back; cyc_interp does not
  edited += "[game]\nCharSmooth = 0\n";
  // cyc_interp's own change: a [Display] key the file lacks comes back.
  replace(edited, "VSync = 0\n", "");
  write("config.ini", edited);

  r = run("cyc_interp", "interp.png");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* key : {"SmoothCamera", "FooBar", "CharSmooth", "Overscan", "[Game]", "[game]"})
    EXPECT_EQ(r.err.find(key), std::string::npos) << key << " said by cyc_interp:\n" << r.err;
  std::string want = edited;
  replace(want, "HdPackDir = \n", "HdPackDir = \nVSync = 0\n");
  EXPECT_EQ(read_whole(config), want);

  r = run("cinderfist2", "again.png");
  ASSERT_EQ(r.code, 0) << r.err;
  // 32 lines more cropped at the top, at the window's scale of 3.
  EXPECT_EQ(size_of("again.png"), std::pair(width, height - 32 * 3)) << "OverscanTop = 40 read back";
  const size_t line = std::count(want.begin(), want.begin() + want.find("SmoothCamera = 12abc"), '\n') + 1;
  for (const std::string& said :
       {config + ":" + std::to_string(line) + ": cannot read SmoothCamera = 12abc (kept the default)\n",
        config + ":" + std::to_string(line + 1) + ": unknown key FooBar (kept as written, not used)\n"}) {
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << "said once";
  }
  EXPECT_EQ(read_whole(config), want + "HudSplitFix = 1\n");
}

// Two different cartridges called game.nes in two folders, each with a
// battery, keep two saves across alternating window runs: the second one's
// save takes a name of its own and says so. An older save without the owner
// record still loads.
TEST_F(ProgramFiles, SameNamedCartridgesKeepTheirOwnSaves) {
  window_environment();
  setenv("BRASSLYRE_DIAGNOSTICS_DIR", file("diag").c_str(), 1);
  // The saves folder is beside the program: a link of it in the scratch folder.
  ASSERT_EQ(link(binary_path("cyc_interp").c_str(), file("cyc_interp").c_str()), 0);
  fs::create_directories(file("a"));
  fs::create_directories(file("b"));
  write("a/game.nes", battery_cartridge(0x42));
  write("b/game.nes", battery_cartridge(0x43));
  fs::create_directories(file("saves"));
  std::string old(8192, '\0');
  old[1] = '\x05';
  write("saves/game.sav", old);  // a's save from before owner records
  auto play = [&](const char* folder) {
    return run_program("/usr/bin/timeout", {"20", file("cyc_interp"), file(std::string(folder) + "/game.nes"),
                                            "--exit-after", "3", "--config", file("settings.ini")});
  };
  std::string own_name;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ProgramResult r = play("a");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("another cartridge"), std::string::npos) << r.err;
    r = play("b");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string said = "save " + file("saves/game.sav") + " belongs to another cartridge; this cartridge saves to ";
    const size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    own_name = r.err.substr(at + said.size(), r.err.find('\n', at) - at - said.size());
    const std::string a_save = read_whole(file("saves/game.sav")), b_save = read_whole(own_name);
    ASSERT_EQ(a_save.size(), 8192u);
    ASSERT_EQ(b_save.size(), 8192u);
    EXPECT_EQ(uint8_t(a_save[0]), 0x42);
    EXPECT_EQ(uint8_t(a_save[1]), 0x05 + round);
    EXPECT_EQ(uint8_t(b_save[0]), 0x43);
    EXPECT_EQ(uint8_t(b_save[1]), round);
  }
  EXPECT_EQ(fs::path(own_name).parent_path(), fs::path(file("saves")));
  unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
}

// Every window run leaves a session log; twenty runs leave at most the bound.
TEST_F(ProgramFiles, DiagnosticsLogsStayUnderTheBound) {
  window_environment();
  populate();
  const std::string folder = file("diagnostics");
  setenv("BRASSLYRE_DIAGNOSTICS_DIR", folder.c_str(), 1);
  std::set<std::string> seen;
  for (int run = 0; run < 20; ++run) {
    const ProgramResult r = run_program(binary_path("cinderfist2"), {file("game.nes"), "--exit-after", "2", "--config",
                                                                     file("settings.ini")});
    ASSERT_EQ(r.code, 0) << r.err;
    size_t logs = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      seen.insert(e.path().filename().string());
      ++logs;
    }
    EXPECT_LE(logs, 10u) << "after run " << run;
  }
  unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
  EXPECT_GE(seen.size(), 20u) << "every run made its own log";
}

TEST_F(ProgramFiles, SettingsFilesThatCannotBeReadAreNeverWrittenBack) {
  window_environment();
  populate();
  // A folder where config.ini should be: reported, defaults used, left alone.
  const Case unreadable{"settings folder", true, {"--config", "@folder"}, 0, "cannot read", {}};
  run_case(unreadable);
  // A linked settings file is written through the link: the link stays.
  fs::create_directory(file("dotfiles"));
  write("dotfiles/config.ini", "[Display]\nWindowScale = 3\n");
  ASSERT_EQ(symlink("dotfiles/config.ini", file("config.ini").c_str()), 0);
  const ProgramResult r = run_program("/usr/bin/timeout", {"20", binary_path("cinderfist2"), file("game.nes"),
                                                           "--exit-after", "5", "--config", file("config.ini")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(file("config.ini")));
  const std::string written = read_whole(file("dotfiles/config.ini"));
  EXPECT_NE(written.find("WindowScale = 3"), std::string::npos) << written;
  EXPECT_NE(written.find("[Audio]"), std::string::npos) << "the whole settings file is written back";
}

}  // namespace

namespace {

// A replay is named as the game's saves are, however the game was named: a
// file given without its folder keeps no extension in the name either.
TEST_F(ProgramFiles, ReplaysAreNamedAsTheGamesSaves) {
  write("game.nes", rom_);
  const std::string folder = record_replays();
  for (const std::string& game : {std::string("game.nes"), file("game.nes")}) {
    SCOPED_TRACE(game);
    const ProgramResult r = run_program(binary_path("cyc_interp"),
                                        {game, "--exit-after", "3", "--config", file("settings.ini")}, dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("[replay] recording to " + folder + "/game-replay-"), std::string::npos) << r.out;
  }
  stop_replays();
}

// Replay recording is on by default: runs after runs must not fill the disk.
TEST_F(ProgramFiles, ReplayFilesOfAllRunsStayUnderTheBound) {
  populate();
  const std::string folder = record_replays();
  setenv("BRASSLYRE_REPLAY_HISTORY_MIB", "2", 1);
  setenv("BRASSLYRE_REPLAY_SEGMENT_FRAMES", "12", 1);  // a checkpoint is about 450 KB
  constexpr uint64_t kBound = 2u << 20;
  auto total = [&] {
    uint64_t bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) bytes += e.file_size();
    return bytes;
  };
  std::string newest_run;
  for (int run = 0; run < 8; ++run) {
    const ProgramResult r = run_program(binary_path("cinderfist2"), {file("game.nes"), "--exit-after", "24", "--config",
                                                                     file("settings.ini")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_LE(total(), kBound) << "after run " << run;
    // The run's name from its own announcement: "[replay] recording to BASE-NNNNNN.cycreplay".
    const size_t at = r.out.find("[replay] recording to ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t from = at + std::strlen("[replay] recording to ");
    newest_run = r.out.substr(from, r.out.find("-NNNNNN", from) - from);
  }
  stop_replays();
  unsetenv("BRASSLYRE_REPLAY_HISTORY_MIB");
  unsetenv("BRASSLYRE_REPLAY_SEGMENT_FRAMES");
  // Older runs went, oldest first; the newest run is whole: segments from the
  // first on, each with its checkpoint.
  int segments = 0;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "-%06d.cycreplay", n);
    if (!fs::exists(newest_run + name)) break;
    EXPECT_TRUE(fs::exists(newest_run + name + std::string(".state"))) << n;
    ++segments;
  }
  EXPECT_GE(segments, 2);
  std::set<std::string> runs;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    runs.insert(name.substr(0, name.find(".cycreplay") - 7));
  }
  EXPECT_LT(runs.size(), 8u) << "older runs were deleted";
  EXPECT_GT(runs.size(), 1u) << "runs within the bound are kept";
}

}  // namespace
