// Every number a user gives on the command line is read to its end or
// refused: junk, trailing junk, hex, an exponent, a negative, an empty and an
// overflowing value each end the run with exit code 2 and a first line that
// names the option. The driver's and the window's options run in this process
// (the parse is the same in both programs); the game module's options belong
// to cinderfist2 alone and run in it, on the ROM it was built for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_in_process.h"
#include "run_program.h"

namespace {

// What is wrong with a value, and the value.
struct Bad {
  const char* kind;
  const char* text;
};
const Bad kBadValues[] = {
    {"junk", "abc"},          {"trailing junk", "12abc"}, {"hex", "0x10"},
    {"exponent", "1e3"},      {"negative", "-5"},         {"empty", ""},
    {"overflow", "99999999999999999999"},
};

// An option and the shape of its value: '%' stands for the number under test.
// Options that take a negative number (a --tcp port below 0 turns the server
// off, a barcode frame or a picture size is judged at start-up, a scale of 0
// or less leaves config.ini's, any negative --exit-after is no limit) skip
// that row; so do those that take any number, however large (an alignment is
// judged at start-up, a larger scale is used as 8).
struct NumberOption {
  const char* option;
  const char* shape;
  bool negative_ok = false;
  bool overflow_ok = false;
};

const NumberOption kDriverOptions[] = {
    {"--align", "%", true, true},
    {"--scale", "%", true, true},
    {"--barcode-frame", "%", true},
    {"--barcode-module-cycles", "%"},
    {"--extra-scanlines", "%"},
    {"--frames", "%"},
    {"--spam-seed", "%"},
    {"--trace-frame", "%"},
    {"--shot-every", "%"},
    {"--state-frame", "%"},
    {"--mem-frame", "%"},
    {"--ring-frames", "%:9"},
    {"--ring-frames", "0:%"},
    {"--frame-log-frames", "%:9"},
    {"--frame-log-frames", "1:%"},
    {"--present-every", "%"},
    {"--present-size", "%x240"},
    {"--present-size", "256x%"},
    {"--save-state", "%:x.state"},
    {"--replay-view", "%"},
    {"--replay-video", "%,256,512,480"},
    {"--replay-video", "0,%,512,480", true},
    {"--fds-event", "%:eject"},
    // Window options: checked by the driver before anything is read.
    {"--exit-after", "%", true},
    {"--tcp", "%", true},
    {"--replay-video", "0,256,%,480", true},
};

const NumberOption kGameOptions[] = {
    {"--scroll-line", "%"},   {"--overscan", "%,8,8,8"}, {"--overscan", "8,8,8,%"}, {"--smooth", "%"},
    {"--hud-split-fix", "%"}, {"--smooth-margin", "%"},  {"--smooth-ease", "%"},     {"--present-rate", "%"},
    {"--present-scale", "%"}, {"--char-smooth", "%"},    {"--no-sprite-limit", "%"},
};

std::string with(const char* shape, const char* value) {
  std::string s = shape;
  return s.replace(s.find('%'), 1, value);
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(NumberOptions, EveryNumericOptionRefusesWhatIsNotItsNumber) {
  // --spam takes two numbers.
  std::vector<NumberOption> driver(std::begin(kDriverOptions), std::end(kDriverOptions));
  for (const Bad& bad : kBadValues) {
    for (const std::vector<std::string>& spam :
         {std::vector<std::string>{"--spam", bad.text, "0"}, std::vector<std::string>{"--spam", "0", bad.text}}) {
      std::vector<std::string> args = {"rom.nes"};
      args.insert(args.end(), spam.begin(), spam.end());
      testing::internal::CaptureStderr();
      const int code = run_in_process(args);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(code, 2) << "--spam " << spam[1] << " " << spam[2];
      EXPECT_EQ(first_line(err).rfind("--spam", 0), 0u) << bad.kind << ": " << err;
    }
    for (const NumberOption& n : driver) {
      if (bad.text[0] == '-' && n.negative_ok) continue;
      if (std::string(bad.kind) == "overflow" && n.overflow_ok) continue;
      const std::string value = with(n.shape, bad.text);
      testing::internal::CaptureStderr();
      const int code = run_in_process({"rom.nes", n.option, value});
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(code, 2) << n.option << " " << value;
      EXPECT_EQ(first_line(err).rfind(n.option, 0), 0u) << n.option << " " << value << " (" << bad.kind << "): " << err;
    }
  }

  // The game's own options, in the program that has them.
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  for (const Bad& bad : kBadValues) {
    for (const NumberOption& n : kGameOptions) {
      const std::string value = with(n.shape, bad.text);
      const ProgramResult r = run_program(binary_path("cinderfist2"), {rom, "--frames", "0", n.option, value});
      EXPECT_EQ(r.code, 2) << n.option << " " << value;
      EXPECT_EQ(first_line(r.err).rfind(n.option, 0), 0u) << n.option << " " << value << " (" << bad.kind << "): "
                                                          << r.err;
    }
  }
}

// The same options take their numbers when they are numbers: the table above
// is refused for what the values are, not for the options themselves. Each
// value the options' descriptions give a meaning is taken with it: a scale of
// 0 or less leaves config.ini's and one above 8 is used as 8, a dump frame of
// -1 is none, a series of 0 is none (and needs no file), no limit for any
// negative --exit-after, a --tcp port of 0 is as if not given. An option that
// qualifies another is given with it. A leading '+' reads as the same number.
// (The barcode's frame and module length are judged with --barcode, on a
// Datach: bandai_saves_test.)
TEST(NumberOptions, WholeNumbersInRangeAndTheirDefaultsAreTaken) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  const std::string dir = ::testing::TempDir();
  const std::vector<std::string> spam = {"--spam", "0", "0"}, ring = {"--ring-out", dir + "ring.txt"},
                                  log = {"--frame-log", dir + "frames.bin"}, present = {"--present-out", dir + "p.png"};
  const std::vector<std::vector<std::string>> taken = {
      {"--align", "2"},           {"--scale", "8"},           {"--scale", "0"},
      {"--spam-seed", "4294967295"}, {"--ring-frames", "0:9"},
      {"--present-every", "0"},   {"--shot-every", "0"},      {"--present-size", "512x480"},
      {"--trace-frame", "-1"},    {"--state-frame", "-1"},    {"--mem-frame", "-1"},
      {"--exit-after", "0"},      {"--exit-after", "-1"},     {"--tcp", "-1"},
      {"--tcp", "0"},             {"--extra-scanlines", "007"}, {"--frame-log-frames", "0:4294967295"},
      {"--scale", "-1"},          {"--scale", "9"},           {"--scale", "99999999999999999999"},
      {"--exit-after", "-2"},     {"--align", "+2"},          {"--spam-seed", "+7"},
      {"--frames", "+2"},         {"--ring-frames", "+0:+9"}, {"--tcp", "+0"},
      {"--zapper-port", "+1"},    {"--extra-scanlines", "+7"}, {"--present-size", "+512x+480"},
      {"--save-state", "+1:" + dir + "plus.state"},
  };
  for (const std::vector<std::string>& option : taken) {
    std::vector<std::string> args = {rom, "--frames", "2"};
    args.insert(args.end(), option.begin(), option.end());
    const std::vector<std::string>& partner = option[0] == "--spam-seed"      ? spam
                                              : option[0] == "--ring-frames"  ? ring
                                              : option[0] == "--frame-log-frames" ? log
                                              : option[0] == "--present-size" ? present
                                                                              : std::vector<std::string>{};
    args.insert(args.end(), partner.begin(), partner.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = run_in_process(args);
    // Released whatever the result: a capture left open aborts the next test that captures.
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << option[0] << " " << option[1] << ": " << err;
  }
  // A headless run has no window to scale or to stop: a scale or a frame
  // limit it is given says so (the window says the scale it got); a scale of
  // 0 or less, or a negative limit, asks for nothing.
  const struct {
    const char* option;
    std::vector<const char*> used, unused;
    const char* said;
  } window_only[] = {
      {"--scale", {"9", "99999999999999999999", "3"}, {"0", "-1"}, "--scale: not used, a headless run has no window"},
      {"--exit-after", {"0", "30", "9223372036854775807"}, {"-1", "-5"},
       "--exit-after: not used, a headless run has no window (--frames sets how many frames it runs)"},
  };
  for (const auto& w : window_only)
    for (const bool used : {true, false})
      for (const char* value : used ? w.used : w.unused) {
        SCOPED_TRACE(std::string(w.option) + " " + value);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = run_in_process({rom, "--frames", "0", w.option, value});
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0) << err;
        if (used) EXPECT_EQ(first_line(err), w.said) << err;
        else EXPECT_EQ(err.find(w.option), std::string::npos) << err;
      }
  const ProgramResult r = run_program(binary_path("cinderfist2"),
                                      {rom, "--frames", "1", "--overscan", "0,0,64,8", "--smooth", "2",
                                       "--present-rate", "1000", "--present-scale", "6", "--scroll-line", "238"});
  EXPECT_EQ(r.code, 0) << r.err;
}

// The command server is the window's: a headless run given a port says at
// start that nothing listens there, and plays on; a port of 0 or below asks
// for no server and says nothing.
TEST(NumberOptions, AHeadlessRunSaysItsTcpPortIsNotUsed) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  const struct {
    const char* port;
    std::string said;
  } cases[] = {
      {"47141", "--tcp: not used, a headless run has no command server (nothing listens on port 47141)"},
      {"+1", "--tcp: not used, a headless run has no command server (nothing listens on port 1)"},
      {"0", ""},
      {"-1", ""},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = run_in_process({rom, "--tcp", c.port, "--headless", "--frames", "1"});
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("--tcp"), c.said.empty() ? std::string::npos : 0) << c.port << ": " << err;
    if (!c.said.empty()) {
      EXPECT_EQ(first_line(err), c.said) << err;
    }
  }
}

}  // namespace
