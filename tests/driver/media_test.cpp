// Files the user keeps and the small output formats: atomic replacement, save
// path guards, default save names, WAV header, input scripts, numbered names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../fds/disk_builder.h"
#include "runtime/media_output.h"
#include "runtime/media_save.h"
#include "runtime/media_script.h"
#include "runtime/state/cheats.h"
#include "run_in_process.h"
#include "run_program.h"
#include "support/readme_text.h"
#include "support/scratch_dir.h"

namespace {

using TempDir = CycScratchDir;

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporary) {
  TempDir d;
  const std::string target = d.file("game.sav");
  write_text(target, "old");
  ASSERT_TRUE(write_file_atomic(target.c_str(), "new bytes", 9));
  EXPECT_EQ(read_whole(target), "new bytes");
  // A stale temporary of attempt 0 with our pid is skipped, not overwritten.
  const std::string stale = target + ".cyctmp-" + std::to_string(getpid()) + "-0";
  write_text(stale, "stale");
  ASSERT_TRUE(write_file_atomic(target.c_str(), "x", 1));
  EXPECT_EQ(read_whole(target), "x");
  EXPECT_EQ(read_whole(stale), "stale");
  unlink(stale.c_str());
  EXPECT_FALSE(write_file_atomic(d.file("missing/dir.sav").c_str(), "x", 1));
}

TEST(AtomicWrite, FailedRenameKeepsThePreviousFile) {
  TempDir d;
  // The target is a non-empty folder: the rename fails after the temporary was written.
  const std::string target = d.file("folder");
  mkdir(target.c_str(), 0755);
  write_text(target + "/inner", "keep");
  EXPECT_FALSE(write_file_atomic(target.c_str(), "data", 4));
  EXPECT_EQ(read_whole(target + "/inner"), "keep");
  const std::string temp = target + ".cyctmp-" + std::to_string(getpid()) + "-0";
  EXPECT_NE(access(temp.c_str(), F_OK), 0) << "temporary file left behind";
}

TEST(SavePaths, GuardSeesThroughLinksAndMissingFiles) {
  TempDir d;
  const std::string rom = d.file("game.nes");
  write_text(rom, "NES");
  const std::string link = d.file("link.sav");
  ASSERT_EQ(symlink(rom.c_str(), link.c_str()), 0);
  EXPECT_FALSE(cyc_media_paths_differ(rom.c_str(), rom.c_str()));
  EXPECT_FALSE(cyc_media_paths_differ(link.c_str(), rom.c_str()));
  EXPECT_FALSE(cyc_media_paths_differ((d.path + "/./game.nes").c_str(), rom.c_str()));
  EXPECT_TRUE(cyc_media_paths_differ(d.file("new.sav").c_str(), rom.c_str()));
  // A folder that does not exist cannot be resolved, so the path is refused.
  EXPECT_FALSE(cyc_media_paths_differ(d.file("nowhere/x.sav").c_str(), rom.c_str()));
}

TEST(SavePaths, DefaultNameBesideTheProgram) {
  std::string out, why;
  ASSERT_TRUE(cyc_media_default_save_path("/some/where/Game.rev1.nes", "sav", true, &out, &why)) << why;
  EXPECT_EQ(out.substr(out.size() - 20), "/saves/Game.rev1.sav");
  ASSERT_TRUE(cyc_media_default_save_path("plain", "fdssave", false, &out, &why)) << why;
  EXPECT_EQ(out.substr(out.size() - 20), "/saves/plain.fdssave");
  struct stat st;
  const std::string folder = out.substr(0, out.rfind('/'));
  EXPECT_EQ(stat(folder.c_str(), &st), 0);
  rmdir(folder.c_str());
}

// A save's name leaves room for the longest name beside it (NAME.sav.owner,
// NAME.fdssave.lock) within a file name's 255 bytes: a name that fits is the
// one earlier runs used, a longer one is cut, never inside a UTF-8 character.
TEST(SavePaths, LongGameNamesLeaveRoomForTheFilesBeside) {
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    std::string stem;
    const char* extension;
    bool recorded;
    std::string name;
  } cases[] = {
      {std::string(245, 'q'), "sav", true, std::string(245, 'q') + ".sav"},  // .owner fits exactly
      {std::string(246, 'q'), "sav", true, std::string(245, 'q') + ".sav"},
      {std::string(300, 'q'), "sav", true, std::string(245, 'q') + ".sav"},
      {std::string(242, 'q'), "fdssave", false, std::string(242, 'q') + ".fdssave"},  // .lock fits exactly
      {std::string(243, 'q'), "fdssave", false, std::string(242, 'q') + ".fdssave"},
      {std::string(244, 'q') + e_acute, "sav", true, std::string(244, 'q') + ".sav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stem.size()) + "." + c.extension);
    std::string path, why;
    ASSERT_TRUE(
        cyc_media_default_save_path(("/games/" + c.stem + ".nes").c_str(), c.extension, c.recorded, &path, &why));
    EXPECT_EQ(path.substr(path.rfind('/') + 1), c.name);
  }
  // This cartridge's own name beside another's save.
  const std::string digest(64, 'a');
  EXPECT_EQ(cyc_media_distinct_save_path(("/s/" + std::string(240, 'q') + ".sav").c_str(), digest.c_str()),
            "/s/" + std::string(236, 'q') + "-aaaaaaaa.sav");
  EXPECT_EQ(cyc_media_distinct_save_path("/s/Quest.sav", digest.c_str()), "/s/Quest-aaaaaaaa.sav");
  std::string out, why;
  ASSERT_TRUE(cyc_media_default_save_path("x.nes", "sav", true, &out, &why));
  rmdir(out.substr(0, out.rfind('/')).c_str());
}

TEST(ReadFile, MissingEmptyAndWhole) {
  TempDir d;
  size_t n = 99;
  bool missing = false;
  EXPECT_EQ(cyc_media_read_file(d.file("none").c_str(), &n, &missing), nullptr);
  EXPECT_TRUE(missing);
  write_text(d.file("empty"), "");
  uint8_t* b = cyc_media_read_file(d.file("empty").c_str(), &n, &missing);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(missing);
  std::free(b);
  write_text(d.file("five"), "12345");
  b = cyc_media_read_file(d.file("five").c_str(), &n, &missing);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(b[4], '5');
  std::free(b);
}

TEST(WavHeader, RewrittenWithTheSampleCount) {
  TempDir d;
  FILE* f = std::fopen(d.file("a.wav").c_str(), "wb+");
  ASSERT_NE(f, nullptr);
  cyc_media_write_wav_header(f, 48000, 0);
  const int16_t samples[3] = {1, -1, 300};
  std::fwrite(samples, 2, 3, f);
  cyc_media_write_wav_header(f, 48000, 3);
  std::fclose(f);
  const std::string w = read_whole(d.file("a.wav"));
  ASSERT_EQ(w.size(), 50u);
  auto u32 = [&](size_t o) {
    return uint32_t(uint8_t(w[o])) | uint32_t(uint8_t(w[o + 1])) << 8 | uint32_t(uint8_t(w[o + 2])) << 16 |
           uint32_t(uint8_t(w[o + 3])) << 24;
  };
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), 36u + 6);
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u32(20), 1u | 1u << 16);  // PCM, mono
  EXPECT_EQ(u32(24), 48000u);
  EXPECT_EQ(u32(28), 96000u);
  EXPECT_EQ(u32(32), 2u | 16u << 16);
  EXPECT_EQ(w.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 6u);
  EXPECT_EQ(uint8_t(w[48]), 300 & 0xFF);
}

// A recording too long for the 32-bit RIFF sizes keeps the largest sizes that
// fit instead of wrapping to a tiny length.
TEST(WavHeader, SizesStopAtTheLargestThatFit) {
  TempDir d;
  FILE* f = std::fopen(d.file("long.wav").c_str(), "wb+");
  ASSERT_NE(f, nullptr);
  cyc_media_write_wav_header(f, 48000, int64_t(3) << 31);  // 12 GiB of samples
  std::fclose(f);
  const std::string w = read_whole(d.file("long.wav"));
  auto u32 = [&](size_t o) {
    return uint32_t(uint8_t(w[o])) | uint32_t(uint8_t(w[o + 1])) << 8 | uint32_t(uint8_t(w[o + 2])) << 16 |
           uint32_t(uint8_t(w[o + 3])) << 24;
  };
  EXPECT_EQ(u32(40), 0xFFFFFFDAu);
  EXPECT_EQ(u32(4), 0xFFFFFFFEu);
}

TEST(ReadFile, OnlyRegularFiles) {
  TempDir d;
  size_t n = 0;
  bool missing = true;
  EXPECT_EQ(cyc_media_read_file(d.path.c_str(), &n, &missing), nullptr);
  EXPECT_FALSE(missing);
  EXPECT_EQ(cyc_media_read_file("/dev/zero", &n, &missing), nullptr);
}

TEST(NumberedNames, ExtensionRules) {
  EXPECT_EQ(cyc_media_numbered_name("shot.png", 7), "shot_00007.png");
  EXPECT_EQ(cyc_media_numbered_name("out/shot", 123456), "out/shot_123456.png");
  EXPECT_EQ(cyc_media_numbered_name("a.dir/shot", 60), "a.dir/shot_00060.png");
  // A name as long as a path may be stays whole: the number goes after all of it.
  const std::string folder = "/" + std::string(4000, 'f');
  EXPECT_EQ(cyc_media_numbered_name((folder + "/shot.png").c_str(), 3), folder + "/shot_00003.png");
}

TEST(InputScript, StepsPrefixesAndButtonLists) {
  TempDir d;
  const std::string path = d.file("script.txt");
  write_text(path,
             "\xEF\xBB\xBF# comment, after an editor's byte-order mark\n"
             "\n"
             "10 X1:L+R\n"
             "20 L1:UP\n"
             "40 L1:= \t\n"
             "50 a+b\n"
             "51 A B\n"
             "120 2:START\r\n"
             "130 2:- ");  // a last line without its line feed
  cyc_script_reset();
  ASSERT_TRUE(cyc_script_load(path.c_str(), true));
  ASSERT_EQ(cyc_script_step_count(), 7);
  const CycScriptStep* s = cyc_script_steps();
  EXPECT_EQ(s[0].kind, CYC_STEP_EXPANSION);
  EXPECT_EQ(s[0].expansion, 3u);
  EXPECT_EQ(s[1].kind, CYC_STEP_LATCH);
  EXPECT_EQ(s[1].bits, 0x08);
  EXPECT_EQ(s[2].kind, CYC_STEP_RELEASE);
  EXPECT_EQ(s[3].bits, 0xC0);
  EXPECT_EQ(s[4].bits, 0xC0);
  EXPECT_EQ(s[5].frame, 120);
  EXPECT_EQ(s[5].port, 1);
  EXPECT_EQ(s[5].bits, 0x10);
  EXPECT_EQ(s[6].bits, 0);

  uint8_t pads[4] = {};
  ASSERT_TRUE(cyc_script_frame_pads(50, pads, 4));
  EXPECT_EQ(pads[0], 0xC0);
  ASSERT_TRUE(cyc_script_frame_pads(120, pads, 4));
  EXPECT_EQ(pads[1], 0x10);
  uint32_t words[4] = {0, 0, 0, 0};
  cyc_script_expansion_words(words, 4);
  EXPECT_EQ(words[0], 3u);
  // Loading again starts from an empty list, not after the earlier steps.
  ASSERT_TRUE(cyc_script_load(path.c_str(), true));
  EXPECT_EQ(cyc_script_step_count(), 7);
  cyc_script_reset();
}

// A line that cannot run as written fails the load with "file:line: why",
// never skipped: a skipped line silently changes the run.
TEST(InputScript, LinesThatCannotRunAsWrittenAreRefusedWithTheirLine) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string message;  // after "file:"
    bool disk_image = true;
  };
  const std::string long_line = "1 " + std::string(300, 'A') + "\n";
  const Case cases[] = {
      {"5 A\n3 B\n", "2: frame 3 comes after frame 5; lines must be in frame order\n"},
      {"0 A\n1 A+JUMP\n", "2: unknown button: JUMP\n"},
      {"0 L\n", "1: unknown button: L\n"},  // L and R count only as expansion words
      {"7 9:A\n", "1: unknown button: 9:A\n"},
      {"5 disk_eject\n", "1: unknown button: disk_eject\n"},
      // A release or "-" takes no buttons: one after it is never dropped.
      {"7 L1:= A\n", "1: L1:= takes no buttons after it: A\n"},
      {"0 L2:A\n7 l2:=START # note \n", "2: l2:= takes no buttons after it: START # note\n"},
      {"7 - B\n", "1: - takes no buttons after it: B\n"},
      {"7 3:-A\n", "1: 3:- takes no buttons after it: A\n"},
      {"7 X1:-R\n", "1: X1:- takes no buttons after it: R\n"},
      // A frame is one whole decimal number, never its leading digits or a negative.
      {"# ok\nSTART\n", "2: frame: \"START\" is not a whole decimal number (0 or more)\n"},
      {"99999999999999999999 A\n", "1: frame: 99999999999999999999 is out of range (0..9223372036854775807)\n"},
      {"-5 A\n", "1: frame: -5 is out of range (0 or more)\n"},
      {"1x START\n", "1: frame: \"1x\" is not a whole decimal number (0 or more)\n"},
      {"12abc A\n", "1: frame: \"12abc\" is not a whole decimal number (0 or more)\n"},
      {"1e3 A\n", "1: frame: \"1e3\" is not a whole decimal number (0 or more)\n"},
      {"0x10 A\n", "1: frame: \"0x10\" is not a whole decimal number (0 or more)\n"},
      {"+-5 A\n", "1: frame: \"+-5\" is not a whole decimal number (0 or more)\n"},
      // A disk command names the part that is wrong, as --fds-event does.
      {"5 DISK_EJECT 3C\n", "1: DISK_EJECT SIDE: \"3C\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
      {"5 DISK_ACTION 1A\n", "1: DISK_ACTION takes no side, and \"1A\" was given (FRAME DISK_ACTION)\n"},
      {"5 DISK_SELECT\n", "1: DISK_SELECT needs a side (FRAME DISK_SELECT SIDE)\n"},
      {"5 DISK_SELECT \t\n", "1: DISK_SELECT needs a side (FRAME DISK_SELECT SIDE)\n"},
      {long_line, "1: line longer than 255 characters\n"},
      {"5 DISK_FLIP 1A\n",
       "1: \"DISK_FLIP\" is not DISK_EJECT, DISK_INSERT, DISK_SELECT or DISK_ACTION (FRAME DISK_EJECT [SIDE], FRAME "
       "DISK_INSERT [SIDE], FRAME DISK_SELECT SIDE or FRAME DISK_ACTION)\n"},
      {"5 DISK_eject\n",
       "1: \"DISK_eject\" is not DISK_EJECT, DISK_INSERT, DISK_SELECT or DISK_ACTION (FRAME DISK_EJECT [SIDE], FRAME "
       "DISK_INSERT [SIDE], FRAME DISK_SELECT SIDE or FRAME DISK_ACTION)\n"},
      // A disk command is read whole: no third word, no side cut to its first
      // 31 characters (31 zeros and 256 would read as side 0).
      {"5 DISK_INSERT 1A 2B\n", "1: DISK_INSERT SIDE: \"1A 2B\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
      {"5 DISK_EJECT\t1A junk\n",
       "1: DISK_EJECT SIDE: \"1A junk\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
      {"5 DISK_INSERT " + std::string(31, '0') + "256\n",
       "1: DISK_INSERT SIDE: \"" + std::string(31, '0') + "256\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
      // Text after a NUL byte or a lone carriage return is never dropped.
      {"0 START\0junk\n"s, "1: a NUL byte: not a line of text\n"},
      {std::string(64, '\0'), "1: a NUL byte: not a line of text\n"},
      {"0 A\r\n1 START\r5 B\n", "2: a carriage return inside the line: not a line end\n"},
      {"0 A\r\n5 START\r", "2: a carriage return inside the line: not a line end\n"},
      {"5 START\r", "1: a carriage return inside the line: not a line end\n"},
      // Disk commands need a drive.
      {"0 A\n4 DISK_EJECT\n", "2: DISK_EJECT needs a disk image; this game is a cartridge\n", false},
  };
  TempDir d;
  const std::string path = d.file("bad.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_text(path, c.text);
    cyc_script_reset();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_script_load(path.c_str(), c.disk_image));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ":" + c.message);
    if (!c.disk_image) continue;
    // A window reads the script before its game is known: the same refusal.
    cyc_script_reset();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_script_read(path.c_str(), CYC_SCRIPT_DISK_LATER, "--window-input"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ":" + c.message);
  }
  cyc_script_reset();
}

// The example scripts of docs/command-line.md, copied as printed, run as the
// lines before them say: the cartridge's on a cartridge, the disk image's on a
// disk image (where the cartridge refuses it); the cheat's numbers are hex as
// the page says, and a note after a command is no comment.
TEST(InputScript, TheManualsExamplesRunAsPrinted) {
  std::ifstream readme(std::string(CYC_SOURCE_DIR) + "/docs/command-line.md");
  ASSERT_TRUE(readme) << "docs/command-line.md cannot be read";
  std::string line;
  std::vector<std::string> blocks;
  bool in_section = false, in_block = false;
  while (std::getline(readme, line)) {
    if (line.rfind("#", 0) == 0) in_section = line.rfind("## Input scripts", 0) == 0;
    if (!in_section) continue;
    const bool indented = line.rfind("    ", 0) == 0;
    if (indented && !in_block) blocks.emplace_back();
    if (indented) blocks.back() += line.substr(4) + "\n";
    in_block = indented;
  }
  ASSERT_EQ(blocks.size(), 2u) << "the input scripts section of docs/command-line.md shows a cartridge and a disk example";
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  ASSERT_EQ(access(boot.c_str(), R_OK), 0) << "the disk-system test files are not built: " << boot;
  TempDir d;
  const std::string cartridge = d.file("script.txt"), disk = d.file("disk.txt");
  write_text(cartridge, blocks[0]);
  write_text(disk, blocks[1]);
  write_binary(d.file("game.fds"), build_disk(boot_disk(read_binary(boot))));
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string said;
  } runs[] = {
      {{rom, "--input", cartridge, "--frames", "200"}, 0, ""},
      {{d.file("game.fds"), "--fds-bios", bios, "--input", disk, "--frames", "200"}, 0, ""},
      {{rom, "--input", disk, "--frames", "200"}, 2,
       disk + ":2: DISK_EJECT needs a disk image; this game is a cartridge\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args[0] + " " + run.args[run.args.size() - 3]);
    const ProgramResult r = run_program(binary_path("cyc_interp"), run.args);
    EXPECT_EQ(r.code, run.code) << r.err;
    if (run.code == 0) EXPECT_EQ(r.err.find(d.path), std::string::npos) << r.err;
    else EXPECT_EQ(r.err, run.said);
  }
  cyc_script_reset();
  cyc_cheat_reset();
  CycCheat cheat{};
  char message[96] = "";
  ASSERT_TRUE(cyc_cheat_parse("POKE 0010 01", &cheat, message, sizeof message)) << message;
  EXPECT_EQ(cheat.first, 0x10);
  EXPECT_EQ(cheat.value, 1);
  const std::string words = cyc_doc_words("docs/command-line.md");
  EXPECT_NE(words.find("(`POKE 0010 01` writes 1 at $0010)"), std::string::npos);
  EXPECT_NE(words.find("`0 START # note` is refused as an unknown button `#`"), std::string::npos);
  write_text(cartridge, "0 START # note\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_script_load(cartridge.c_str(), true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), cartridge + ":1: unknown button: #\n");
  cyc_script_reset();
}

// A script that cannot be read is named with the option that named it, as
// --virtual-pad's is, in a window run and a headless one alike.
TEST(InputScript, UnreadableFileIsNamedWithItsOption) {
  TempDir d;
  const std::string none = d.file("none.txt");
  cyc_script_reset();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_script_load(none.c_str(), true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "--input: cannot read " + none + ": No such file or directory\n");
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const struct {
    std::vector<std::string> args;
    const char* option;
  } runs[] = {
      {{rom, "--window-input", none}, "--window-input"},
      {{rom, "--frames", "1", "--window-input", none}, "--window-input"},
      {{rom, "--input", none}, "--input"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args.size());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_in_process(run.args), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(run.option) + ": cannot read " + none + ": No such file or directory\n");
  }
  cyc_script_reset();
}

}  // namespace
