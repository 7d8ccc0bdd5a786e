// Command-line parsing: every validator's exact message and exit code, the
// value-count rule, the headless rule and the usage text.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/env_switch.h"
#include "run_program.h"
#include "runtime/run_options.h"
#include "support/readme_text.h"
#include "support/testroms.h"

namespace {

struct BadArgs {
  std::vector<std::string> args;
  std::string message;
};

std::string not_a_port(const char* value) {
  return std::string("--tcp: \"") + value +
         "\" is not a port (1..65535, 0 as if not given, or a negative number for no server)\n";
}

const std::string kDiskForms = "FRAME:eject[=SIDE], FRAME:insert[=SIDE], FRAME:select=SIDE or FRAME:action";

const std::string kBootSides = "neither none nor a side (1A, 1B, 2A ... 9B, or an index 0..255)\n";

const BadArgs kBadArgs[] = {
    {{"rom.nes", "--frames"}, "--frames needs a value\n"},
    {{"rom.nes", "--spam", "3"}, "--spam needs two values\n"},
    {{"rom.nes", "--bogus"}, "unknown argument: --bogus\n"},
    {{"rom.nes", "other.nes"}, "unknown argument: other.nes\n"},
    {{"rom.nes", "-"}, "unknown argument: -\n"},
    {{"rom.nes", "--tcp"}, "--tcp needs a value\n"},
    {{"rom.nes", "--ram-init", "random"}, "--ram-init: zeros, ones or pattern\n"},
    {{"rom.nes", "--region", "PAL"}, "--region: ntsc or pal\n"},
    {{"rom.nes", "--extra-scanlines", "263"}, "--extra-scanlines: 263 is out of range (0..262)\n"},
    {{"rom.nes", "--extra-scanlines", "12a"}, "--extra-scanlines: \"12a\" is not a whole decimal number (0..262)\n"},
    {{"rom.nes", "--extra-scanlines", ""}, "--extra-scanlines: \"\" is not a whole decimal number (0..262)\n"},
    {{"rom.nes", "--extra-scanlines", "-1"}, "--extra-scanlines: -1 is out of range (0..262)\n"},
    {{"rom.nes", "--console", "snes"}, "--console: nes, famicom or default\n"},
    {{"rom.nes", "--zapper-port", "3"}, "--zapper-port: 3 is out of range (0..2)\n"},
    {{"rom.nes", "--zapper-port", "1x"}, "--zapper-port: \"1x\" is not a whole decimal number (0..2)\n"},
    {{"rom.nes", "--ring-frames", "5:4"}, "--ring-frames: LAST 4 is before FIRST 5\n"},
    {{"rom.nes", "--ring-frames", ":4"}, "--ring-frames FIRST: \"\" is not a whole decimal number (0..4294967295)\n"},
    {{"rom.nes", "--ring-frames", "4"}, "--ring-frames: \"4\" is not FIRST:LAST (each 0..4294967295)\n"},
    {{"rom.nes", "--frame-log-frames", "1:2x"},
     "--frame-log-frames LAST: \"2x\" is not a whole decimal number (0..4294967295)\n"},
    {{"rom.nes", "--frame-log-frames", "1:"},
     "--frame-log-frames LAST: \"\" is not a whole decimal number (0..4294967295)\n"},
    {{"rom.nes", "--frame-log-at", "end"}, "--frame-log-at: vblank or mesen\n"},
    {{"rom.nes", "--present-size", "0x240"}, "--present-size W: 0 is out of range (1..2147483647)\n"},
    {{"rom.nes", "--present-size", "wide"}, "--present-size: \"wide\" is not WxH (each 1..2147483647)\n"},
    {{"rom.nes", "--save-state", "10:"}, "--save-state: the path is empty\n"},
    {{"rom.nes", "--save-state", "x10:a.st"}, "--save-state FRAME: \"x10\" is not a whole decimal number (0 or more)\n"},
    {{"rom.nes", "--save-state", "-1:a.st"}, "--save-state FRAME: -1 is out of range (0 or more)\n"},
    {{"rom.nes", "--save-state", "a.st"}, "--save-state: \"a.st\" is not FRAME:FILE\n"},
    {{"rom.nes", "--replay-video", "0,256,512,480x"},
     "--replay-video DRAWABLE_H: \"480x\" is not a whole decimal number (-2147483648..2147483647)\n"},
    {{"rom.nes", "--replay-video", "-1,256,512,480"}, "--replay-video MODE: -1 is out of range (0..2147483647)\n"},
    {{"rom.nes", "--replay-video", "0,256,512"},
     "--replay-video: \"0,256,512\" is not MODE,WIDTH,DRAWABLE_W,DRAWABLE_H (each -2147483648..2147483647)\n"},
    {{"rom.nes", "--replay-view", "-2"}, "--replay-view: -2 is out of range (0..2147483647)\n"},
    {{"rom.nes", "--replay-view", "2x"}, "--replay-view: \"2x\" is not a whole decimal number (0..2147483647)\n"},
    {{"rom.nes", "--fds-boot-disk", "1C"}, "--fds-boot-disk: \"1C\" is " + kBootSides},
    {{"rom.nes", "--fds-boot-disk", "256"}, "--fds-boot-disk: \"256\" is " + kBootSides},
    {{"rom.nes", "--fds-boot-disk", "-1"}, "--fds-boot-disk: \"-1\" is " + kBootSides},
    {{"rom.nes", "--fds-boot-disk", "10A"}, "--fds-boot-disk: \"10A\" is " + kBootSides},
    {{"rom.nes", "--fds-boot-disk", "NONE"}, "--fds-boot-disk: \"NONE\" is " + kBootSides},
    // Each form is listed, and the part that is wrong is named.
    {{"rom.nes", "--fds-event", "10"}, "--fds-event: \"10\" is none of " + kDiskForms + "\n"},
    {{"rom.nes", "--fds-event", "x:eject"}, "--fds-event FRAME: \"x\" is not a whole decimal number (0 or more)\n"},
    {{"rom.nes", "--fds-event", "-1:eject"}, "--fds-event FRAME: -1 is out of range (0 or more)\n"},
    {{"rom.nes", "--fds-event", "10:select"}, "--fds-event: select needs a side (FRAME:select=SIDE)\n"},
    {{"rom.nes", "--fds-event", "10:jump"},
     "--fds-event: \"jump\" is not eject, insert, select or action (" + kDiskForms + ")\n"},
    {{"rom.nes", "--fds-event", "10:jump=1A"},
     "--fds-event: \"jump\" is not eject, insert, select or action (" + kDiskForms + ")\n"},
    {{"rom.nes", "--fds-event", "10:insert=1C"},
     "--fds-event SIDE: \"1C\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
    {{"rom.nes", "--fds-event", "10:insert=0A"},
     "--fds-event SIDE: \"0A\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
    {{"rom.nes", "--fds-event", "10:insert="},
     "--fds-event SIDE: \"\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
    {{"rom.nes", "--fds-event", "10:action=1A"}, "--fds-event: action takes no side, and \"1A\" was given (FRAME:action)\n"},
    {{"rom.nes", "--fds-event", "10:action=1"}, "--fds-event: action takes no side, and \"1\" was given (FRAME:action)\n"},
    // Read whole: a long value is not cut to a shorter one that would be taken.
    {{"rom.nes", "--fds-event", "10:insert=" + std::string(60, '0') + "1C"},
     "--fds-event SIDE: \"" + std::string(40, '0') + "...\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
    {{"rom.nes", "--fds-profile", "fast"}, "--fds-profile: mesen, mesen2 or hardware\n"},
    {{"rom.nes", "--fds-crc", "none"}, "--fds-crc: computed or mesen\n"},
    {{"rom.nes", "--fds-write-at", "tail"}, "--fds-write-at: head or mesen\n"},
    // Numbers that would wrap when narrowed, or overflow while read.
    // The alignments of the regions: which one applies is known at start-up,
    // where every number is judged; only what is no number is refused here.
    {{"rom.nes", "--align", "1x"}, "--align: \"1x\" is not a whole decimal number (0..3, PAL 0..4)\n"},
    // The ring and the frame log number frames in 32 bits: a later frame would wrap.
    {{"rom.nes", "--ring-frames", "0:4294967296"}, "--ring-frames LAST: 4294967296 is out of range (0..4294967295)\n"},
    {{"rom.nes", "--frame-log-frames", "0:4294967296"},
     "--frame-log-frames LAST: 4294967296 is out of range (0..4294967295)\n"},
    {{"rom.nes", "--frame-log-frames", "4294967296:4294967296"},
     "--frame-log-frames FIRST: 4294967296 is out of range (0..4294967295)\n"},
    {{"rom.nes", "--spam-seed", "4294967296"}, "--spam-seed: 4294967296 is out of range (0..4294967295)\n"},
    {{"rom.nes", "--spam-seed", "-1"}, "--spam-seed: -1 is out of range (0..4294967295)\n"},
    // One range for the module's cycles, whatever the value outside it.
    {{"rom.nes", "--barcode-module-cycles", "-1"}, "--barcode-module-cycles: -1 is out of range (1..1000000)\n"},
    {{"rom.nes", "--barcode-module-cycles", "0"}, "--barcode-module-cycles: 0 is out of range (1..1000000)\n"},
    {{"rom.nes", "--barcode-module-cycles", "2000000"},
     "--barcode-module-cycles: 2000000 is out of range (1..1000000)\n"},
    {{"rom.nes", "--barcode-module-cycles", "99999999999"},
     "--barcode-module-cycles: 99999999999 is out of range (1..1000000)\n"},
    {{"rom.nes", "--barcode-module-cycles", "x"},
     "--barcode-module-cycles: \"x\" is not a whole decimal number (1..1000000)\n"},
    {{"rom.nes", "--spam", "1", "4294967297"}, "--spam ROW: 4294967297 is out of range (0..255)\n"},
    // Past the largest number the field holds: the range says where it ends.
    {{"rom.nes", "--frames", "99999999999999999999"},
     "--frames: 99999999999999999999 is out of range (0..9223372036854775807)\n"},
    {{"rom.nes", "--frames", "9223372036854775808"},
     "--frames: 9223372036854775808 is out of range (0..9223372036854775807)\n"},
    {{"rom.nes", "--frames", "18446744073709551615"},
     "--frames: 18446744073709551615 is out of range (0..9223372036854775807)\n"},
    {{"rom.nes", "--exit-after", "-9223372036854775809"},
     "--exit-after: -9223372036854775809 is out of range (a 64-bit number)\n"},
    {{"rom.nes", "--trace-frame", "9223372036854775808"},
     "--trace-frame: 9223372036854775808 is out of range (-1..9223372036854775807)\n"},
    // A scale is any whole number: the refusal says which ones mean what.
    {{"rom.nes", "--scale", "abc"},
     "--scale: \"abc\" is not a whole decimal number (1..8; 0 or less leaves config.ini's, one above 8 is used as 8)\n"},
    {{"rom.nes", "--present-size", "0x0"}, "--present-size W: 0 is out of range (1..2147483647)\n"},
    {{"rom.nes", "--present-size", "256x0"}, "--present-size H: 0 is out of range (1..2147483647)\n"},
    {{"rom.nes", "--trace-frame", "-99999999999999999999"},
     "--trace-frame: -99999999999999999999 is out of range (-1 or more)\n"},
    {{"rom.nes", "--mem-frame", "-2"}, "--mem-frame: -2 is out of range (-1 or more)\n"},
    {{"rom.nes", "--mem-frame", "+-1"}, "--mem-frame: \"+-1\" is not a whole decimal number (-1 or more)\n"},
    // Asked for a save and for none.
    {{"rom.nes", "--no-save", "--save-file", "a.sav"}, "--no-save and --save-file: only one of them\n"},
    {{"rom.nes", "--save-file", "a.sav", "--no-save"}, "--no-save and --save-file: only one of them\n"},
    {{"rom.nes", "--datach-save-file", "d.sav", "--no-save"}, "--no-save and --datach-save-file: only one of them\n"},
    {{"g.fds", "--no-save", "--fds-export-ips", "g.ips"}, "--no-save and --fds-export-ips: only one of them\n"},
    // A port that would quietly become another one.
    {{"rom.nes", "--tcp", "abc"}, not_a_port("abc")},
    {{"rom.nes", "--tcp", "4395x"}, not_a_port("4395x")},
    {{"rom.nes", "--tcp", ""}, not_a_port("")},
    {{"rom.nes", "--tcp", "65536"}, not_a_port("65536")},
    {{"rom.nes", "--tcp", " 4395"}, not_a_port(" 4395")},
};

TEST(DriverOptions, EachValidatorPrintsItsLineAndExits2) {
  for (const BadArgs& c : kBadArgs) {
    const ProgramResult r = run_program(binary_path("cyc_interp"), c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.code, 2) << joined;
    EXPECT_EQ(r.err, c.message) << joined;
    EXPECT_EQ(r.out, "") << joined;
  }
}

TEST(DriverOptions, NoArgumentPrintsUsageAndExits2) {
  const std::string exe = binary_path("cyc_interp");
  const ProgramResult r = run_program(exe, {"--frames", "1"});
  EXPECT_EQ(r.code, 2);
  const std::string first = "usage: " + exe + " <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n";
  ASSERT_GE(r.err.size(), first.size());
  EXPECT_EQ(r.err.substr(0, first.size()), first);
  EXPECT_NE(r.err.find("       [--present-out FILE [--present-every N] [--present-size WxH]]\n"), std::string::npos);
  EXPECT_EQ(r.err.back(), '\n');
  // 29 lines of the driver, each ending in a line feed; cyc_interp has no game module options.
  EXPECT_EQ(r.err.find("game options:"), std::string::npos);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 29);
}

// Every option the parser or main knows, read from their sources, so that an
// option added later without a usage line fails here.
std::vector<std::string> known_options() {
  std::vector<std::string> names;
  for (const char* file : {"/runtime/options.cpp", "/launcher/shell/launcher_entry.cpp"}) {
    std::ifstream in(std::string(CYC_SOURCE_DIR) + file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = text.find("\"--"); at != std::string::npos; at = text.find("\"--", at + 1)) {
      const size_t end = text.find('"', at + 1);
      const std::string name = text.substr(at + 1, end - at - 1);
      if (name.size() > 2 && name.find(' ') == std::string::npos &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  }
  return names;
}

// The option stands in the text as a whole word ("--frame-log" is not found
// inside "--frame-log-at").
bool lists(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const char next = at + name.size() < text.size() ? text[at + name.size()] : ' ';
    if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-') return true;
  }
  return false;
}

TEST(DriverOptions, HelpListsEveryOptionOnStandardOutputAndExits0) {
  const std::vector<std::string> options = known_options();
  ASSERT_GT(options.size(), 60u);
  for (const char* program : {"cyc_interp", "cinderfist2"}) {
    for (const char* flag : {"--help", "-h"}) {
      // Wherever it stands, and whatever else is given, nothing runs.
      const ProgramResult r = run_program(binary_path(program), {"--frames", "5", flag, "--hidden"});
      EXPECT_EQ(r.code, 0) << program << " " << flag << "\n" << r.err;
      EXPECT_EQ(r.err, "") << program << " " << flag;
      EXPECT_EQ(r.out.rfind("usage: " + binary_path(program), 0), 0u) << r.out;
      for (const std::string& name : options)
        EXPECT_TRUE(lists(r.out, name)) << program << " " << flag << ": " << name << " missing";
      // The game module's options belong to the game alone; cyc_interp never shows its presentation.
      const bool game = std::string(program) == "cinderfist2";
      EXPECT_EQ(r.out.find("--scroll-log VALUE") != std::string::npos, game) << program;
      // The game names the one cartridge it runs and where the others run.
      EXPECT_EQ(r.out.find(" <rom.nes | disk.fds> ") != std::string::npos, !game) << r.out;
      EXPECT_EQ(r.out.find("\n       <game.nes>: your copy of Cinderfist Duo 2") != std::string::npos &&
                    r.out.find("; other cartridges and disk images run with cyc_interp\n") != std::string::npos,
                game)
          << r.out;
    }
  }
}

// The options whose usage names a path ("--x FILE", "--x DIR", "--x F:FILE";
// a game option's help "FILE: ..."), with their value given empty.
std::map<std::string, std::string> empty_path_options(const std::string& usage) {
  std::map<std::string, std::string> found;
  for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
    const size_t end = usage.find_first_of(" ]\n", at);
    const std::string name = usage.substr(at, end - at);
    const std::string rest = usage.substr(end, 16);
    if (rest.rfind(" FILE", 0) == 0 || rest.rfind(" DIR", 0) == 0) found[name] = "";
    else if (rest.rfind(" F:FILE", 0) == 0) found[name] = "5:";
    else if (rest.rfind(" VALUE  FILE:", 0) == 0 || rest.rfind(" VALUE  DIR:", 0) == 0) found[name] = "";
  }
  return found;
}

// An empty path is refused as empty when the options are read, for every
// option that takes one: never the system's reason for a path it was never
// given ("Success"), never a run that ends without the file.
TEST(DriverOptions, EveryPathOptionRefusesAnEmptyPathWhenRead) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  for (const char* program : {"cyc_interp", "cinderfist2"}) {
    const std::map<std::string, std::string> paths = empty_path_options(run_program(binary_path(program), {"--help"}).out);
    for (const char* name : {"--save-file", "--datach-save-file", "--fds-import-ips", "--fds-export-ips", "--config",
                             "--mods-root", "--save-state", "--load-state", "--virtual-pad", "--present-out"})
      EXPECT_TRUE(paths.count(name)) << program << ": " << name << " is not read from the usage as a path option";
    for (const auto& [name, value] : paths) {
      const ProgramResult r = run_program(binary_path(program), {rom, "--frames", "1", name, value});
      EXPECT_EQ(r.code, 2) << program << " " << name;
      EXPECT_EQ(r.err, name + ": the path is empty\n") << program << " " << name;
      EXPECT_EQ(r.out, "") << program << " " << name;
    }
    // The other way round: an option that refuses an empty path names it in its usage.
    for (const std::string& name : known_options()) {
      if (paths.count(name)) continue;
      const ProgramResult r = run_program(binary_path(program), {rom, "--frames", "1", name, ""});
      EXPECT_EQ(r.err.find("the path is empty"), std::string::npos) << program << " " << name << ": " << r.err;
    }
  }
}

struct Parsed {
  CycRunOptions o;
  int code;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  cyc_run_options_reset_lists();
  Parsed p{};
  cyc_run_options_init(&p.o);
  p.code = cyc_run_options_parse(static_cast<int>(argv.size()), argv.data(), &p.o);
  return p;
}

// An option of the usage text: its name, the placeholders of its values, and
// the option it qualifies ("--screenshot FILE" for "[--screenshot FILE
// [--shot-every N]]"): the one that opens the group its own group stands in.
struct UsageOption {
  std::string name;
  std::vector<std::string> values;
  std::string qualifies;
};

std::vector<UsageOption> usage_options(const std::string& usage) {
  std::vector<UsageOption> found;
  std::vector<std::string> groups;  // for each open '[', the option that opens it ("" for none)
  for (size_t i = 0; i < usage.size(); ++i) {
    if (usage[i] == '[') {
      groups.push_back("");
      continue;
    }
    if (usage[i] == ']') {
      if (!groups.empty()) groups.pop_back();
      continue;
    }
    if (usage.compare(i, 2, "--") != 0 || (i > 0 && usage[i - 1] != ' ' && usage[i - 1] != '[')) continue;
    UsageOption option;
    size_t at = usage.find_first_of(" ]\n", i);
    option.name = usage.substr(i, at - i);
    // Values: single-blank-separated words up to a bracket, a bar, another option or a double blank.
    while (at < usage.size() && usage[at] == ' ' && at + 1 < usage.size() &&
           std::string(" [|(-<\n").find(usage[at + 1]) == std::string::npos) {
      const size_t end = usage.find_first_of(" ]\n", at + 1);
      option.values.push_back(usage.substr(at + 1, end - at - 1));
      at = end;
    }
    const bool opens_group = i > 0 && usage[i - 1] == '[';
    if (opens_group && groups.size() >= 2) option.qualifies = groups[groups.size() - 2];
    if (opens_group) {
      groups.back() = option.name;
      for (const std::string& v : option.values) groups.back() += " " + v;
    }
    found.push_back(option);
    i = at - 1;
  }
  return found;
}

// A value for a placeholder of the usage, or "" when there is none here.
std::string sample_value(const std::string& placeholder, const std::string& dir) {
  const std::map<std::string, std::string> samples = {
      {"N", "1"},         {"A:B", "1:2"},     {"WxH", "100x100"}, {"MODE,W,DW,DH", "0,256,512,480"},
      {"FILE", dir + "/a.out"}, {"PAGE", "0"}, {"ROW", "0"},         {"DIGITS", "4901234567894"},
  };
  if (const auto s = samples.find(placeholder); s != samples.end()) return s->second;
  if (const size_t bar = placeholder.find('|'); bar != std::string::npos) return placeholder.substr(0, bar);
  return "";
}


TEST(DriverOptions, HeadlessRuleFollowsTheMarkedOptions) {
  struct Case {
    std::vector<std::string> args;
    bool headless;
  } cases[] = {
      {{"g.nes"}, false},
      {{"g.nes", "--present-out", "p.png"}, false},
      {{"g.nes", "--window-input", "s.txt"}, false},
      {{"g.nes", "--fds-profile", "hardware", "--fds-crc-check"}, false},
      {{"g.nes", "--present-out", "p.png", "--present-every", "5", "--present-size", "512x480"}, false},
      {{"g.nes", "--input", "s.txt"}, true},
      {{"g.nes", "--frames", "10"}, true},
      {{"g.nes", "--acccoin"}, true},
      {{"g.nes", "--zapper-input", "z.txt"}, true},
      {{"g.nes", "--replay-exact"}, true},
      {{"g.nes", "--save-state", "5:s.st"}, true},
      {{"g.nes", "--tcp", "65535"}, false},
      {{"g.nes", "--tcp", "-1"}, false},  // no server, even with debug.ini
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.code, -1) << c.args.back();
    EXPECT_EQ(p.o.headless, c.headless) << c.args.back();
  }
}

TEST(DriverOptions, ValuesDefaultsAndAccumulation) {
  Parsed p = parse({"g.nes", "--frames", "42", "--extra-scanlines", "262", "--ring-frames", "3:9", "--save-state",
                    "7:a.st", "--save-state", "7:b.st", "--zapper-port", "2", "--spam", "4", "5", "--present-size",
                    "512x480", "--ring-out", "r.txt", "--present-out", "p.png"});
  ASSERT_EQ(p.code, -1);
  EXPECT_STREQ(p.o.rom_path, "g.nes");
  EXPECT_EQ(p.o.frames, 42);
  EXPECT_TRUE(p.o.frames_given);
  EXPECT_EQ(p.o.extra_scanlines, 262);
  EXPECT_EQ(p.o.ring_first, 3);
  EXPECT_EQ(p.o.ring_last, 9);
  EXPECT_EQ(p.o.zapper_port, 2);
  EXPECT_EQ(p.o.spam_page, 4);
  EXPECT_EQ(p.o.spam_row, 5);
  EXPECT_EQ(p.o.present_width, 512);
  EXPECT_EQ(p.o.present_height, 480);
  ASSERT_EQ(cyc_save_state_count(), 2);
  EXPECT_STREQ(cyc_save_state_entries()[1].path, "b.st");

  p = parse({"g.nes"});
  EXPECT_EQ(p.o.frames, 600);
  EXPECT_EQ(p.o.trace_frame, -1);
  EXPECT_EQ(p.o.ring_last, -1);
  EXPECT_EQ(p.o.zapper_port, -1);
  EXPECT_EQ(p.o.spam_seed, 1u);
  EXPECT_TRUE(p.o.spam_dpad);
  EXPECT_EQ(p.o.barcode_module_cycles, 1000u);
  EXPECT_EQ(p.o.replay_video[0], -1);
  EXPECT_EQ(p.o.extra_scanlines, -1);

  p = parse({"g.nes", "--extra-scanlines", "0", "--fds-boot-disk", "2B", "--fds-event", "30:insert=1A"});
  EXPECT_EQ(p.code, -1);
  EXPECT_EQ(p.o.extra_scanlines, 0);
  EXPECT_EQ(p.o.fds_options.boot_side, 3);
}

// An option that only qualifies another (its group stands inside that
// option's in the usage) is refused without it, in the one form, before
// anything is read; with it the options are taken.
TEST(DriverOptions, AnOptionThatQualifiesAnotherIsRefusedWithoutIt) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  char tmpl[] = "/tmp/cyc_qualifiers_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string usage = run_program(binary_path("cyc_interp"), {"--help"}).out;
  std::set<std::string> qualifiers;
  for (const UsageOption& option : usage_options(usage)) {
    if (option.qualifies.empty()) continue;
    qualifiers.insert(option.name);
    std::vector<std::string> args = {rom, "--frames", "1", option.name};
    for (const std::string& placeholder : option.values) {
      args.push_back(sample_value(placeholder, dir));
      EXPECT_FALSE(args.back().empty()) << option.name << ": no sample for " << placeholder;
    }
    const ProgramResult r = run_program(binary_path("cyc_interp"), args);
    EXPECT_EQ(r.code, 2) << option.name;
    EXPECT_EQ(r.err, option.name + " needs " + option.qualifies + "\n");
    EXPECT_EQ(r.out, "") << option.name;
    EXPECT_EQ(access((dir + "/a.out").c_str(), F_OK), -1) << option.name << ": an output was made";
    // With the option it qualifies.
    std::vector<std::string> both(args.begin() + 3, args.end());
    both.insert(both.begin(), "g.nes");
    std::istringstream words(option.qualifies);
    for (std::string word; words >> word;) both.push_back(word.rfind("--", 0) == 0 ? word : sample_value(word, dir));
    const Parsed p = parse(both);
    EXPECT_EQ(p.code, -1) << option.name << " with " << option.qualifies;
  }
  for (const char* name : {"--shot-every", "--present-every", "--present-size", "--ring-frames", "--frame-log-frames",
                           "--frame-log-at", "--spam-seed", "--spam-no-dpad", "--barcode-frame",
                           "--barcode-module-cycles", "--replay-view", "--replay-video"})
    EXPECT_TRUE(qualifiers.count(name)) << name << " does not stand inside the option it qualifies in the usage";
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Every option that takes a value, given last without it, says that it needs
// one: the driver's, the window's and the game module's alike.
TEST(DriverOptions, EveryOptionGivenWithoutItsValueSaysItNeedsOne) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  for (const char* program : {"cyc_interp", "cinderfist2"}) {
    std::set<std::string> seen;
    for (const UsageOption& option : usage_options(run_program(binary_path(program), {"--help"}).out)) {
      if (option.values.empty() || !seen.insert(option.name).second) continue;
      const std::string said = option.name + (option.values.size() == 1 ? " needs a value\n" : " needs two values\n");
      ProgramResult r = run_program(binary_path(program), {rom, "--frames", "1", option.name});
      EXPECT_EQ(r.code, 2) << program << " " << option.name;
      EXPECT_EQ(r.err, said) << program;
      if (option.values.size() == 2) {
        r = run_program(binary_path(program), {rom, "--frames", "1", option.name, "0"});
        EXPECT_EQ(r.err, said) << program;
      }
    }
    for (const char* name : {"--frames", "--spam", "--tcp", "--config", "--scale"})
      EXPECT_TRUE(seen.count(name)) << program << ": " << name << " not read from the usage as taking a value";
  }
}

// Every switch variable of the programs and the launcher, with the values its
// own description names: each reads them its own way, and 0, off, false and no
// (any case) are always off. The rows walk the list the readers use.
TEST(DriverOptions, EverySwitchVariableReadsTheValuesItsDescriptionNames) {
  struct Row {
    const char* value;  // null: unset
    bool on;
  };
  const std::map<std::string, std::vector<Row>> table = {
      {"BRASSLYRE_NO_LAUNCHER",
       {{nullptr, false}, {"", false}, {"0", false}, {"0x", false}, {"1", true}, {"2", true}, {"yes", true},
        {"off", false}, {"FALSE", false}, {"No", false}}},
      {"BRASSLYRE_REPLAY_RECORD",
       {{nullptr, true}, {"", true}, {"1", true}, {"yes", true}, {"0", false}, {"07", false}, {"off", false},
        {"No", false}}},
      {"CYC_EXACT_PATHS",
       {{nullptr, false}, {"", false}, {"1", true}, {"on", true}, {"junk", true}, {"0", false}, {"false", false}}},
      {"CYC_MMC3_TRACE",
       {{nullptr, false}, {"", true}, {"1", true}, {"anything", true}, {"0", false}, {"OFF", false}}},
      {"CYC_MMC5_TRACE", {{nullptr, false}, {"", true}, {"1", true}, {"x", true}, {"0", false}, {"no", false}}},
      {"LNG_TEST_HIDDEN", {{nullptr, false}, {"", true}, {"1", true}, {"no", false}}},
      {"LNG_NAV_ALWAYS", {{nullptr, false}, {"", false}, {"1", true}, {"10", true}, {"yes", false}, {"0", false}}},
      {"LNG_BOOT_TIMING", {{nullptr, false}, {"", false}, {"1", true}, {"x", true}, {"0", false}, {"False", false}}},
      {"PSX_LAUNCHER_BOOT_TIMING",
       {{nullptr, false}, {"", false}, {"1", true}, {"x", true}, {"0", false}, {"off", false}}},
      {"HALDEN_UI_PICKER_SELFTEST",
       {{nullptr, false}, {"", false}, {"0", false}, {"false", false}, {"FALSE", false}, {"1", true},
        {"07", true}, {"yes", true}}},
      {"HALDEN_UI_BUILTIN_FILE_PICKER",
       {{nullptr, false}, {"", false}, {"0", false}, {"false", false}, {"FALSE", false}, {"no", false},
        {"1", true}, {"yes", true}}},
      {"BRASSLYRE_X_TEST_OLD_XLIB", {{nullptr, false}, {"", false}, {"1", true}, {"x", true}, {"0", false}, {"no", false}}},
  };
  std::set<std::string> listed;
  for (int i = 0; i < CYC_SWITCH_COUNT; ++i) {
    const char* name = cyc_switch_variables[i].name;
    listed.insert(name);
    const auto rows = table.find(name);
    ASSERT_NE(rows, table.end()) << name << " is read as a switch but has no rows here";
    const char* before = std::getenv(name);
    const std::string kept = before ? before : "";
    for (const Row& r : rows->second) {
      if (r.value) setenv(name, r.value, 1);
      else unsetenv(name);
      EXPECT_EQ(cyc_switch_on(static_cast<CycSwitch>(i)), r.on) << name << "=" << (r.value ? r.value : "(unset)");
    }
    if (before) setenv(name, kept.c_str(), 1);
    else unsetenv(name);
  }
  for (const auto& [name, rows] : table) EXPECT_TRUE(listed.count(name)) << name << " is no switch the programs read";
  // No value stops a start.
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  std::vector<std::pair<std::string, std::string>> saved;
  for (const CycSwitchVariable& v : cyc_switch_variables) {
    const char* before = std::getenv(v.name);
    saved.emplace_back(v.name, before ? std::string(1, '=') + before : "");
    setenv(v.name, "perhaps", 1);
  }
  const ProgramResult r = run_program(binary_path("cyc_interp"), {rom, "--frames", "1"});
  for (const auto& [name, value] : saved) {
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str() + 1, 1);
  }
  EXPECT_EQ(r.code, 0) << r.err;
}

// The suite's own switch reads as the launcher skip does: CYC_REQUIRE_TESTROMS=false
// skips a missing public ROM, any value not starting with 0 fails it.
TEST(DriverOptions, RequireTestromsIsASwitchToo) {
  const char* before = std::getenv("CYC_REQUIRE_TESTROMS");
  const std::string kept = before ? before : "";
  const std::string set = " (CYC_REQUIRE_TESTROMS is set)";
  const struct {
    const char* text;
    bool fails;
    std::string why;
  } rows[] = {
      {nullptr, false, ""}, {"", false, ""},   {"0", false, ""},  {"false", false, ""}, {"OFF", false, ""},
      {"no", false, ""},    {"00", false, ""}, {"1", true, set},  {"Yes", true, set},   {"true", true, set},
      {"maybe", true, set},
  };
  for (const auto& r : rows) {
    if (r.text) setenv("CYC_REQUIRE_TESTROMS", r.text, 1);
    else unsetenv("CYC_REQUIRE_TESTROMS");
    std::string why;
    EXPECT_EQ(cyc_testrom_missing_fails(&why), r.fails) << (r.text ? r.text : "(unset)");
    EXPECT_EQ(why, r.why) << (r.text ? r.text : "(unset)");
  }
  if (before) setenv("CYC_REQUIRE_TESTROMS", kept.c_str(), 1);
  else unsetenv("CYC_REQUIRE_TESTROMS");
}

// docs/testing.md's sentence on it names every word of the switch rule that skips,
// and only words that do.
TEST(DriverOptions, ReadmeNamesEveryRequireTestromsValueThatSkips) {
  const std::string readme = cyc_doc_words("docs/testing.md");
  const size_t at = readme.find("CYC_REQUIRE_TESTROMS=1");
  ASSERT_NE(at, std::string::npos);
  const size_t open = readme.find('(', readme.find("It reads as", at));
  const size_t close = readme.find("skips;", open);
  ASSERT_NE(close, std::string::npos);
  const std::string sentence = readme.substr(open, close - open);
  std::vector<std::string> named;
  for (size_t q = sentence.find('`'); q != std::string::npos; q = sentence.find('`', sentence.find('`', q + 1) + 1))
    named.push_back(sentence.substr(q + 1, sentence.find('`', q + 1) - q - 1));
  const char* before = std::getenv("CYC_REQUIRE_TESTROMS");
  const std::string kept = before ? before : "";
  for (const std::string& word : named) {
    setenv("CYC_REQUIRE_TESTROMS", word.c_str(), 1);
    std::string why;
    EXPECT_FALSE(cyc_testrom_missing_fails(&why)) << word << " is said to skip";
  }
  for (const char* off : {"0", "off", "false", "no"})
    EXPECT_NE(std::find(named.begin(), named.end(), off), named.end()) << off << ": not in " << sentence;
  if (before) setenv("CYC_REQUIRE_TESTROMS", kept.c_str(), 1);
  else unsetenv("CYC_REQUIRE_TESTROMS");
}

// Disk input given for a cartridge is refused, never ignored: each disk
// option, a disk command of the command line or of an input script, and disk
// helper words that are none.
TEST(DriverOptions, DiskInputForACartridgeIsRefused) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  char tmpl[] = "/tmp/cyc_disk_input_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::vector<std::vector<std::string>> options = {
      {"--fds-bios", dir + "/bios.bin"}, {"--fds-boot-disk", "1A"},    {"--fds-event", "30:eject=A"},
      {"--fds-profile", "mesen2"},       {"--fds-crc", "mesen"},        {"--fds-crc-check"},
      {"--fds-write-protect"},           {"--fds-write-at", "mesen"},   {"--fds-import-ips", dir + "/a.ips"},
      {"--fds-export-ips", dir + "/b.ips"}, {"--fds-hle", "bogus"},     {"--fds-hle", "all"},
  };
  for (const std::vector<std::string>& option : options) {
    std::vector<std::string> args = {rom, "--frames", "1"};
    args.insert(args.end(), option.begin(), option.end());
    const ProgramResult r = run_program(binary_path("cyc_interp"), args);
    EXPECT_EQ(r.code, 2) << option[0];
    EXPECT_EQ(r.err, option[0] + " needs a disk image; " + rom + " is a cartridge\n");
  }
  const std::string script = dir + "/input.txt";
  std::ofstream(script) << "0 START\n4 DISK_EJECT 1B\n";
  ProgramResult r = run_program(binary_path("cyc_interp"), {rom, "--frames", "8", "--input", script});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, script + ":2: DISK_EJECT needs a disk image; this game is a cartridge\n");
  // The helper words of the environment are set for every game: a cartridge
  // runs whatever they are, and says only when they are wrong.
  setenv("BRASSLYRE_FDS_HLE", "bogus", 1);
  r = run_program(binary_path("cyc_interp"), {rom, "--frames", "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "BRASSLYRE_FDS_HLE: unknown word at 'bogus' (auto-swap, fast-load, all, off); not used, " + rom +
                       " is a cartridge\n");
  setenv("BRASSLYRE_FDS_HLE", "all", 1);
  r = run_program(binary_path("cyc_interp"), {rom, "--frames", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  unsetenv("BRASSLYRE_FDS_HLE");
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

namespace {

// Runs the program on a pseudo-terminal, as a user at a shell would; returns
// what reached that terminal. A window run moves its output into the session
// log, so this is where a lost message shows.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& log_dir, int* code) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
    setenv("BRASSLYRE_DIAGNOSTICS_DIR", log_dir.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string text;
  char buffer[4096];
  for (int waited = 0; waited < 200;) {
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (ready == 0) {
      ++waited;
      continue;
    }
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(master);
  return text;
}

TEST(DriverTerminal, UsageAndStartUpErrorsOfAWindowRunReachTheTerminal) {
  char tmpl[] = "/tmp/cyc_terminal_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string exe = binary_path("cyc_interp");
  int code = -1;
  std::string text = run_on_terminal({exe}, dir, &code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(text.find("usage: " + exe), std::string::npos) << text;

  const std::string bad = dir + "/bad.nes";
  std::ofstream(bad) << "this is not a cartridge\n";
  text = run_on_terminal({exe, bad}, dir, &code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(text.find("cannot load selected ROM " + bad + ": not an iNES, NES 2.0 or disk image"), std::string::npos)
      << text;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The lines a window run prints on stdout reach the terminal it was started
// from, not only the session log its output is moved into.
TEST(DriverTerminal, AWindowRunPrintsItsResultLinesOnTheTerminal) {
  char tmpl[] = "/tmp/cyc_terminal_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const std::string config = dir + "/config.ini";
  for (const std::vector<std::string>& how :
       std::vector<std::vector<std::string>>{{"--uncapped", "--exit-after", "30"}, {"--exit-after", "30"}}) {
    SCOPED_TRACE(how[0]);
    std::vector<std::string> args = {binary_path("cyc_interp"), rom, "--config", config};
    args.insert(args.end(), how.begin(), how.end());
    int code = -1;
    const std::string text = run_on_terminal(args, dir, &code);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("native_intervals: cycles="), std::string::npos) << text;
    EXPECT_EQ(text.find("window benchmark: ppu=") != std::string::npos, how[0] == "--uncapped") << text;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
