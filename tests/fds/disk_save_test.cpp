// Disk saves: the container read at start-up and its refusals, the round trip
// across two runs, the save policy (motor-off frames, elapsed frames, retry
// after a failure), the IPS export beside every save, and the "HOST"
// save-state payload of the disk-action controller.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../driver/run_program.h"
#include "core/digest.h"
#include "disk_builder.h"
#include "runtime/disk_control.h"
#include "runtime/disk_save.h"
#include "runtime/host_ops.h"
#include "runtime/driver_link.h"
#include "runtime/fds_ips.h"
#include "runtime/media_save.h"
#include "runtime/disk_control.h"

namespace {

ProgramResult interp(const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  all.insert(all.begin() + 1, {"--fds-bios", fds_file("standin_bios.bin")});
  return run_program(binary_path("cyc_interp"), all);
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
// The trailer CRC-32 after an edit, so that only the edit is wrong.
void reseal(std::vector<uint8_t>& b) { put32(b, b.size() - 4, cyc_crc32(b.data(), b.size() - 4)); }

std::vector<uint8_t> boot_image() { return build_disk(boot_disk(read_binary(fds_file("boot.bin")))); }

// A second side with one file, for saves of two records.
std::vector<uint8_t> two_sided_image() {
  std::vector<DiskSide> sides = boot_disk(read_binary(fds_file("boot.bin")));
  DiskSide b;
  b.files.push_back({0, 0x6000, 0, {1, 2, 3}});
  sides.push_back(b);
  return build_disk(sides);
}

CycDiskIdentity identity_of(const std::vector<uint8_t>& image) {
  CycDiskLayout layout;
  EXPECT_TRUE(cyc_media_probe_disk_image(image.data(), image.size(), 0, &layout));
  return cyc_disk_identity(layout);
}

std::vector<uint8_t> container(const std::vector<uint8_t>& image, const std::vector<CycDiskSaveSide>& sides) {
  CycFdsOptions o;
  cyc_fds_options_init(&o);
  return cyc_disk_save_encode(identity_of(image), o, sides.data(), sides.size());
}

TEST(DiskSave, StartUpRefusesSavesThatDoNotFit) {
  Scratch s;
  const std::vector<uint8_t> image = two_sided_image();
  const std::string game = s.file("g.fds");
  write_binary(game, image);
  const std::vector<uint8_t> track_a(300, 0xA5), track_b(200, 0x5B);
  const std::vector<uint8_t> good = container(image, {{0, track_a.data(), 300}, {1, track_b.data(), 200}});
  const size_t second = 40 + 12 + 300;  // where the second record starts

  const char* corrupt = "corrupt or truncated";
  struct Row {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> edit;
    const char* reason;  // null: accepted
  };
  const Row rows[] = {
      {"valid", [](std::vector<uint8_t>&) {}, nullptr},
      {"no records", [&](std::vector<uint8_t>& b) { b = container(image, {}); }, nullptr},
      {"trailer CRC one bit off", [](std::vector<uint8_t>& b) { b.back() ^= 0x01; }, corrupt},
      {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(43); }, corrupt},
      {"magic", [](std::vector<uint8_t>& b) { b[6] = 'X'; reseal(b); }, corrupt},
      {"version 2", [](std::vector<uint8_t>& b) { put32(b, 8, 2); reseal(b); }, "written by a newer version"},
      {"version 0", [](std::vector<uint8_t>& b) { put32(b, 8, 0); reseal(b); }, corrupt},
      {"reserved word", [](std::vector<uint8_t>& b) { b[37] = 1; reseal(b); }, corrupt},
      {"more records than sides", [](std::vector<uint8_t>& b) { b[35] = 3; reseal(b); }, corrupt},
      {"sides in descending order", [&](std::vector<uint8_t>& b) {
         b = container(image, {{1, track_b.data(), 200}, {0, track_a.data(), 300}});
       }, corrupt},
      {"the same side twice", [&](std::vector<uint8_t>& b) { b[second] = 0; reseal(b); }, corrupt},
      {"side beyond the disk", [&](std::vector<uint8_t>& b) { b[second] = 2; reseal(b); }, corrupt},
      {"bytes after the padding", [&](std::vector<uint8_t>& b) { b[second + 1] = 1; reseal(b); }, corrupt},
      {"record CRC", [&](std::vector<uint8_t>& b) { b[second + 12] ^= 0xFF; reseal(b); }, corrupt},
      {"record longer than the file", [&](std::vector<uint8_t>& b) { put32(b, second + 4, 201); reseal(b); }, corrupt},
      {"empty record", [&](std::vector<uint8_t>& b) { put32(b, second + 4, 0); reseal(b); }, corrupt},
      {"trailing bytes", [](std::vector<uint8_t>& b) { b.insert(b.end() - 4, 0); reseal(b); }, corrupt},
      {"another image", [](std::vector<uint8_t>& b) { b[12] ^= 1; reseal(b); }, "made for a different disk image"},
      {"another side size", [](std::vector<uint8_t>& b) { put32(b, 28, 2 | 65536u << 16); reseal(b); },
       "made for a different disk image"},
      {"another total", [](std::vector<uint8_t>& b) { put32(b, 24, 65536 * 2); reseal(b); },
       "made for a different disk image"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> bytes = good;
    r.edit(bytes);
    const std::string save = s.file("g.fdssave");
    write_binary(save, bytes);
    const ProgramResult p = interp({game, "--save-file", save, "--frames", "0"});
    if (!r.reason) {
      EXPECT_EQ(p.code, 0) << p.err;
      const uint32_t n = bytes[35];
      EXPECT_NE(p.out.find("fds: disk save " + save + ": " + std::to_string(n) + " changed side" +
                           (n == 1 ? "" : "s") + " put back\n"),
                std::string::npos)
          << p.out;
    } else {
      EXPECT_EQ(p.code, 2);
      EXPECT_EQ(p.err, "disk save " + save + " is " + r.reason +
                           "; not applied, left as it is (move it away to start from the image)\n");
    }
    EXPECT_EQ(read_binary(save), bytes) << "the save file is never touched at start-up";
  }

  // Missing side bytes count as zeros: the image padded with zeros still fits.
  std::vector<uint8_t> padded = image;
  padded.resize(image.size() - 1000);
  write_binary(s.file("short.fds"), padded);
  write_binary(s.file("g.fdssave"), good);
  ProgramResult p = interp({s.file("short.fds"), "--save-file", s.file("g.fdssave"), "--frames", "0"});
  EXPECT_EQ(p.code, 0) << p.err;

  // A folder where the save should be cannot be read.
  mkdir(s.file("folder").c_str(), 0755);
  p = interp({game, "--save-file", s.file("folder"), "--frames", "0"});
  EXPECT_EQ(p.code, 2);
  EXPECT_EQ(p.err.rfind("cannot read disk save " + s.file("folder") + ": ", 0), 0u) << p.err;
}

TEST(DiskSave, PathsThatWouldWriteTheImageOrClashAreRefused) {
  Scratch s;
  const std::string game = s.file("g.fds");
  write_binary(game, boot_image());
  write_binary(s.file("g.qd"), build_disk(boot_disk(read_binary(fds_file("boot.bin"))), DiskFormat::qd));
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const Row rows[] = {
      {{game, "--save-file", game}, game + " is the disk image; saves never write the image\n"},
      // The export is an output of the run, checked with the others first.
      {{game, "--fds-export-ips", game}, "--fds-export-ips: output files must be different from the ROM image\n"},
      {{game, "--fds-import-ips", game}, game + " is the disk image; saves never write the image\n"},
      // The save named on the command line is an input of the run from the start.
      {{game, "--save-file", s.file("a"), "--fds-export-ips", s.file("a")},
       "--fds-export-ips: output files must be different from the save files\n"},
      {{s.file("g.qd"), "--fds-export-ips", s.file("x.ips")},
       "--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves\n"},
      {{game, "--fds-import-ips", s.file("missing.ips")},
       "cannot read " + s.file("missing.ips") + " (--fds-import-ips): No such file or directory\n"},
      // A missing folder is said, never taken for the image.
      {{game, "--fds-export-ips", s.file("new/dir/x.ips")},
       "--fds-export-ips " + s.file("new/dir/x.ips") + ": its folder does not exist\n"},
      {{game, "--save-file", s.file("a"), "--fds-export-ips", s.file("new/x.ips")},
       "--fds-export-ips " + s.file("new/x.ips") + ": its folder does not exist\n"},
      {{game, "--fds-import-ips", s.file("new/dir/x.ips")},
       "cannot read " + s.file("new/dir/x.ips") + " (--fds-import-ips): No such file or directory\n"},
      // No save means no export beside it: asking for both is refused.
      {{game, "--no-save", "--fds-export-ips", s.file("x.ips")}, "--no-save and --fds-export-ips: only one of them\n"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"--frames", "0"});
    const ProgramResult p = interp(args);
    EXPECT_EQ(p.code, 2) << r.err;
    EXPECT_EQ(p.err, r.err);
  }
  EXPECT_FALSE(exists(s.file("x.ips"))) << "nothing written by a refused run";
}

TEST(DiskSave, ProgramWritesSurviveIntoTheNextRun) {
  Scratch s;
  const std::string game = s.file("g.fds"), save = s.file("g.fdssave");
  const std::vector<uint8_t> image = boot_image();
  write_binary(game, image);

  // The boot program writes the start of its side, then stops the motor.
  ProgramResult p = interp({game, "--save-file", save, "--frames", "40"});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("fds: no disk save yet at " + save + "; writes will be saved there\n"), std::string::npos);
  EXPECT_NE(p.out.find("[cyc disk] f=40 saved 1 changed side to " + save + "\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("disk bytes written, 1 disk save written to " + save + ", "), std::string::npos) << p.out;
  const std::vector<uint8_t> saved = read_binary(save);
  ASSERT_GE(saved.size(), 56u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 8, "BLFDSAV\x1A"));
  EXPECT_EQ(saved[35], 1) << "one changed side";
  EXPECT_EQ(saved[40], 0) << "side 0";
  const uint32_t length = get32(saved, 44);
  ASSERT_EQ(saved.size(), 44u + 12 + length);
  const std::vector<uint8_t> track(saved.begin() + 52, saved.begin() + 52 + length);
  const uint8_t written[] = {0x5A, 0xA4, 0xA3};
  EXPECT_NE(std::search(track.begin(), track.end(), std::begin(written), std::end(written)), track.end())
      << "the program's bytes are in the save";

  // The second run starts from the saved track: the same writes change nothing,
  // so nothing is unsaved and the file stays as it was.
  p = interp({game, "--save-file", save, "--frames", "40"});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("fds: disk save " + save + ": 1 changed side put back\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("fds: side 1A in the drive at exit, 0 disk bytes written, 0 disk saves written to " + save),
            std::string::npos)
      << p.out;
  EXPECT_EQ(read_binary(save), saved);
  EXPECT_EQ(read_binary(game), image) << "the image is never written";

  // Without a save path the changes stay in memory.
  p = interp({game, "--frames", "40"});
  EXPECT_EQ(p.code, 0);
  EXPECT_NE(p.out.find(", 0 disk saves written (no --save-file: in memory only), "), std::string::npos) << p.out;

  // A program that never writes leaves no save file behind, also at exit.
  write_binary(s.file("wave.fds"), build_disk(boot_disk(read_binary(fds_file("boot_wave.bin")))));
  p = interp({s.file("wave.fds"), "--save-file", s.file("wave.fdssave"), "--frames", "40"});
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_FALSE(exists(s.file("wave.fdssave")));
}

// --fds-export-ips into a stream (a device, a pipe, a FIFO a process reads)
// gets one whole patch, of the disk as the run ends; a device that takes
// nothing fails with why, never a bare "cannot write".
TEST(DiskSave, ExportIntoAStreamGetsOneWholePatch) {
  Scratch s;
  const std::string game = s.file("g.fds");
  write_binary(game, boot_image());
  const std::string fifo = s.file("fifo"), piped = s.file("piped");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto run = [&](const std::string& to, const std::string& script) {
    std::vector<std::string> args = {"-c", script, "bash", binary_path("cyc_interp"), game, "--fds-bios",
                                     fds_file("standin_bios.bin"), "--save-file", s.file("g.sav"), "--frames", "70",
                                     "--fds-export-ips", to};
    std::remove(s.file("g.sav").c_str());
    return run_program("/bin/bash", args);
  };
  // The reference: the patch a regular file holds after the same run.
  ProgramResult r = run(s.file("reference.ips"), "timeout -k 2 60 \"$@\"");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string reference = read_whole(s.file("reference.ips"));
  ASSERT_EQ(reference.rfind("PATCH", 0), 0u) << reference.size();
  const auto one_patch = [&](const std::string& data) { EXPECT_TRUE(data == reference) << data.size(); };
  r = run("/dev/null", "timeout -k 2 60 \"$@\"");
  EXPECT_EQ(r.code, 0) << r.err;
  r = run("/dev/stdout", "set -o pipefail; timeout -k 2 60 \"$@\" | cat > " + piped);
  EXPECT_EQ(r.code, 0) << r.err;
  one_patch(read_whole(piped));
  FifoReader reader(fifo);
  r = run(fifo, "timeout -k 2 60 \"$@\"");
  EXPECT_EQ(r.code, 0) << r.err;
  one_patch(reader.finish());
  r = run("/dev/full", "timeout -k 2 60 \"$@\"");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot write --fds-export-ips /dev/full: " + std::string(std::strerror(ENOSPC))),
            std::string::npos)
      << r.err;
}

// A disk image whose header counts more sides than the file holds loads with
// the missing bytes blank, and says what is missing; so does a header alone.
TEST(DiskSave, AnImageShorterThanItsHeaderSaysWhatIsMissing) {
  Scratch s;
  std::vector<uint8_t> image = boot_image();
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string said;
  } cases[] = {
      {"two sides counted, one held", [&] {
         std::vector<uint8_t> b = image;
         b[4] = 2;
         return b;
       }(),
       "the header counts 2 sides, but the file holds 1 whole side; what is missing (65500 bytes) reads as blank disk"},
      {"one side cut", std::vector<uint8_t>(image.begin(), image.begin() + 16 + 1000),
       "the header counts 1 side, but the file holds 0 whole sides and 1000 of the 65500 bytes of side 1A; what is "
       "missing (64500 bytes) reads as blank disk"},
      {"a header alone", std::vector<uint8_t>(image.begin(), image.begin() + 16),
       "the header counts 1 side, but the file holds no side's data (a header alone); what is missing (65500 bytes) "
       "reads as blank disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string game = s.file("cut.fds");
    write_binary(game, c.bytes);
    const ProgramResult r = interp({game, "--frames", "1"});
    EXPECT_NE(r.err.find("fds: " + game + ": " + c.said + "\n"), std::string::npos) << r.err;
  }
  // A whole image says nothing of the kind.
  write_binary(s.file("whole.fds"), image);
  const ProgramResult r = interp({s.file("whole.fds"), "--frames", "1"});
  EXPECT_EQ(r.err.find("the header counts"), std::string::npos) << r.err;
}

// Bytes past the sides an image counts are not loaded, and said: a side its
// header leaves out, or a part side after the whole ones of a file without a
// header, would otherwise be gone without a word.
TEST(DiskSave, AnImageLongerThanItsSidesSaysWhatIsLeftOut) {
  Scratch s;
  const std::vector<uint8_t> image = boot_image(), two = two_sided_image();
  const std::vector<uint8_t> bare(image.begin() + 16, image.end());
  const auto joined = [](std::vector<uint8_t> a, size_t extra) {
    a.resize(a.size() + extra, 0x5A);
    return a;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string said;
  } cases[] = {
      {"two sides held, one counted", [&] {
         std::vector<uint8_t> b = two;
         b[4] = 1;
         return b;
       }(),
       "the header counts 1 side, but the file holds 65500 more bytes after it (1 whole side); they are not loaded"},
      {"a side and a half past the count", joined(image, 65500 + 30000),
       "the header counts 1 side, but the file holds 95500 more bytes after it (1 whole side and a part of one); "
       "they are not loaded"},
      {"a part side after the header's", joined(image, 30000),
       "the header counts 1 side, but the file holds 30000 more bytes after it; they are not loaded"},
      {"no header, a side and 30,000 bytes", joined(bare, 30000),
       "the file holds 1 whole side and 30000 more bytes, less than a side of 65500; they are not loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string game = s.file("long.fds");
    write_binary(game, c.bytes);
    const ProgramResult r = interp({game, "--frames", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("fds: " + game + ": " + c.said + "\n"), std::string::npos) << r.err;
  }
  for (const std::vector<uint8_t>& whole : {image, two, bare}) {
    write_binary(s.file("whole.fds"), whole);
    const ProgramResult r = interp({s.file("whole.fds"), "--frames", "1"});
    EXPECT_EQ(r.err.find("not loaded"), std::string::npos) << r.err;
  }
}

TEST(DiskSave, AnImportedMesenSaveMovesIntoTheDiskSave) {
  Scratch s;
  const std::string game = s.file("g.fds"), save = s.file("g.fdssave"), ips = s.file("g.ips");
  const std::vector<uint8_t> image = boot_image();
  write_binary(game, image);
  // In the Mesen save the data file's byte ($77, loaded to $6800) is $55.
  std::vector<uint8_t> mesen = image;
  const uint8_t block[] = {0x04, 0x77};
  const auto at = std::search(mesen.begin(), mesen.end(), std::begin(block), std::end(block));
  ASSERT_NE(at, mesen.end());
  at[1] = 0x55;
  const std::vector<uint8_t> patch = cyc_ips_encode(image.data(), image.size(), mesen.data(), mesen.size());
  write_binary(ips, patch);

  ProgramResult p = interp({game, "--fds-import-ips", ips, "--save-file", save, "--frames", "1", "--ring-out",
                            s.file("ring.txt")});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("fds: Mesen save " + ips + ": 1 side from it (written to the disk save at the next save)\n"),
            std::string::npos)
      << p.out;
  EXPECT_NE(read_whole(s.file("ring.txt")).find("fds.load mesen-ips sides=1 bytes=" + std::to_string(patch.size())),
            std::string::npos);
  ASSERT_TRUE(exists(save)) << "the imported side is unsaved until the exit writes it";

  // The next run reads the byte from its own disk save.
  p = interp({game, "--save-file", save, "--frames", "30", "--mem-out", s.file("mem.txt"), "--mem-frame", "29"});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_NE(read_whole(s.file("mem.txt")).find("0300: 42 55"), std::string::npos);
}

TEST(DiskSave, TheWindowSavesByThePolicyAndReadsTheSaveBack) {
  Scratch s;
  const std::string game = s.file("g.fds"), save = s.file("g.fdssave");
  write_binary(game, boot_image());
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
  setenv("BRASSLYRE_DIAGNOSTICS_DIR", s.path.c_str(), 1);
  auto window = [&](const char* frames) {
    return interp({game, "--save-file", save, "--hidden", "--uncapped", "--exit-after", frames, "--config",
                   s.file("config.ini")});
  };
  ProgramResult p = window("150");
  ASSERT_EQ(p.code, 0) << p.err;
  const size_t first = p.out.find(" saved 1 changed side to " + save + "\n");
  ASSERT_NE(first, std::string::npos) << p.out;
  EXPECT_EQ(p.out.find(" saved ", first + 1), std::string::npos) << "saved once, by the policy; nothing left at exit";
  p = window("5");
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("fds: disk save " + save + ": 1 changed side put back\n"), std::string::npos) << p.out;
  unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
  unsetenv("BRASSLYRE_NO_LAUNCHER");
}

// The frame of the last motor stop in a ring dump.
long last_motor_off(const std::string& ring) {
  long frame = -1;
  size_t at = 0;
  while ((at = ring.find(" fds.motor off", at)) != std::string::npos) {
    const size_t line = ring.rfind('\n', at) + 1;
    long seq = 0, f = 0;
    if (std::sscanf(ring.c_str() + line, "%ld %ld", &seq, &f) == 2) frame = f;
    ++at;
  }
  return frame;
}

TEST(DiskSave, SavedSixtyMotorOffFramesAfterTheLastWrite) {
  Scratch s;
  const std::string game = s.file("g.fds");
  write_binary(game, boot_image());
  ProgramResult p = interp({game, "--save-file", s.file("a.sav"), "--frames", "150", "--ring-out", s.file("a.txt")});
  ASSERT_EQ(p.code, 0) << p.err;
  const std::string ring = read_whole(s.file("a.txt"));
  const long off = last_motor_off(ring);
  ASSERT_GT(off, 0) << "the program stops the motor";
  EXPECT_NE(p.out.find("[cyc disk] f=" + std::to_string(off + 60) + " saved 1 changed side to "), std::string::npos)
      << p.out;
  EXPECT_NE(ring.find("fds.save saved (idle) sides=1"), std::string::npos);

  // One frame earlier the policy has not saved yet; the exit does.
  p = interp({game, "--save-file", s.file("b.sav"), "--frames", std::to_string(off + 59), "--ring-out",
              s.file("b.txt")});
  ASSERT_EQ(p.code, 0) << p.err;
  const std::string early = read_whole(s.file("b.txt"));
  EXPECT_EQ(early.find("(idle)"), std::string::npos);
  EXPECT_NE(early.find("fds.save saved (exit) sides=1"), std::string::npos);

  // The next run records that it put the save back.
  p = interp({game, "--save-file", s.file("a.sav"), "--frames", "1", "--ring-out", s.file("c.txt")});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_NE(read_whole(s.file("c.txt")).find("fds.load save-file sides=1 bytes="), std::string::npos);
}

// The policy and the writer over a loaded disk store, frame by frame.
class DiskSavePolicy : public ::testing::Test {
 protected:
  Scratch s;
  std::vector<uint8_t> image = two_sided_image();

  void SetUp() override {
    const std::vector<uint8_t> bios(8192, 0);
    ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
  }
  void TearDown() override {
    cyc_host_set_ops(nullptr);
    cyc_disk_save_reset();
  }

  void start(const std::string& save, const char* export_path = nullptr) {
    CycFdsOptions o;
    cyc_fds_options_init(&o);
    ASSERT_EQ(cyc_disk_save_start(save.c_str(), export_path, true, image.data(), image.size(), o), 0);
  }
  // The drive writes one byte of the inserted side.
  static void write_byte(uint32_t position, uint8_t value) {
    uint16_t flags = 0;
    cyc_fds_store_write_byte(position, value, &flags);
    cyc_fds_close_write_run();
  }
  // Side 0's track as it is now, and in it the mark of the data file's block
  // (at[2] is its byte, $77).
  static void side_track(std::vector<uint8_t>* track, uint8_t** at) {
    uint32_t length = 0;
    const uint8_t* now = cyc_fds_side_data(0, &length);
    track->assign(now, now + length);
    const uint8_t block[] = {0x80, 0x04, 0x77};
    const auto found = std::search(track->begin(), track->end(), std::begin(block), std::end(block));
    ASSERT_NE(found, track->end());
    *at = &*found;
  }
  // Every temporary name this process may use for the save is taken: its
  // writes fail ("File exists") until the names are given back.
  static std::vector<std::string> take_temporary_names(const std::string& save) {
    std::vector<std::string> taken;
    for (unsigned n = 0; n < 100; ++n) {
      taken.push_back(save + ".cyctmp-" + std::to_string(getpid()) + "-" + std::to_string(n));
      write_binary(taken.back(), {});
    }
    return taken;
  }
  // The window's notices from now on, as "TITLE|text" (the last one).
  static std::string told;
  static void watch_notices() {
    told.clear();
    static CycHostOps ops{};
    ops.win_notice = [](const char* title, const char* text) { told = std::string(title) + "|" + text; };
    cyc_host_set_ops(&ops);
  }
  // Runs the policy over frames [first, last], returning the frame of the first save.
  static long frames(long first, long last) {
    const uint32_t before = cyc_disk_saves_written();
    for (long f = first; f <= last; ++f) {
      cyc_disk_save_policy_frame(f);
      if (cyc_disk_saves_written() != before) return f;
    }
    return -1;
  }
};

std::string DiskSavePolicy::told;

TEST_F(DiskSavePolicy, MotorOffFramesElapsedFramesAndStatus) {
  const std::string save = s.file("p.sav");
  start(save);
  EXPECT_STREQ(cyc_disk_save_status(), "NO SAVE YET");
  EXPECT_EQ(frames(1, 200), -1) << "nothing changed, nothing saved";
  EXPECT_FALSE(exists(save));

  write_byte(10, 0xEE);
  cyc_fds_drive().motor_on = 0;
  EXPECT_EQ(frames(201, 201), -1);
  EXPECT_STREQ(cyc_disk_save_status(), "UNSAVED");
  EXPECT_EQ(frames(202, 400), 260) << "the 60th motor-off frame saves";
  EXPECT_STREQ(cyc_disk_save_status(), "SAVED F260");
  EXPECT_TRUE(exists(save));

  // A motor that keeps running gets its save 3,600 frames after the change.
  write_byte(11, 0xEE);
  cyc_fds_drive().motor_on = 1;
  EXPECT_EQ(frames(1001, 9000), 1001 + 3600);

  // An eject writes at once; nothing unsaved means nothing written.
  write_byte(12, 0xEE);
  EXPECT_EQ(cyc_disk_saves_written(), 2u);
  cyc_fds_drive().motor_on = 0;
  ASSERT_TRUE(cyc_disk_eject(5000));
  EXPECT_EQ(cyc_disk_saves_written(), 3u);
  ASSERT_TRUE(cyc_disk_insert(5001, 0));
  ASSERT_TRUE(cyc_disk_eject(5002));
  EXPECT_EQ(cyc_disk_saves_written(), 3u);
  EXPECT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
  EXPECT_EQ(cyc_disk_saves_written(), 3u);

  // The written save is what the reader takes back.
  std::vector<CycDiskSaveSide> records;
  const std::vector<uint8_t> bytes = read_binary(save);
  ASSERT_EQ(cyc_disk_save_check(bytes.data(), bytes.size(), identity_of(image), &records), nullptr);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].side, 0u);
  EXPECT_EQ(records[0].track[10], 0xEE);
  EXPECT_EQ(records[0].track[12], 0xEE);

  // The status a fresh start shows.
  SetUp();
  start(save);
  EXPECT_STREQ(cyc_disk_save_status(), "SAVE LOADED");
  cyc_disk_save_note_import(1, 100);
  EXPECT_STREQ(cyc_disk_save_status(), "MESEN SAVE LOADED");
  CycFdsOptions o;
  cyc_fds_options_init(&o);
  ASSERT_EQ(cyc_disk_save_start(nullptr, nullptr, false, image.data(), image.size(), o), 0);
  EXPECT_STREQ(cyc_disk_save_status(), "SAVING OFF");
  write_byte(13, 0xEE);
  EXPECT_EQ(frames(1, 100), -1);
  EXPECT_STREQ(cyc_disk_save_status(), "SAVING OFF") << "without a save path nothing is pending on screen";
}

// The disk save's folder is kept from the start of the run: deleted during
// the session, it is made again and the save written there with its lock
// taken again, and the message says so.
TEST_F(DiskSavePolicy, ASaveReachesItsFolderDeletedDuringTheSession) {
  ASSERT_EQ(mkdir(s.file("saves").c_str(), 0755), 0);
  const std::string save = s.file("saves/d.fdssave");
  std::string why;
  ASSERT_EQ(cyc_media_hold_save(save.c_str(), &why), CYC_SAVE_HELD) << why;
  start(save);
  ASSERT_EQ(std::system(("rm -r '" + s.file("saves") + "'").c_str()), 0);
  write_byte(20, 0x11);
  testing::internal::CaptureStderr();
  const long saved = frames(1, 100);
  const std::string err = testing::internal::GetCapturedStderr();
  cyc_media_release_saves();
  EXPECT_EQ(saved, 60) << err;
  EXPECT_EQ(err, "the folder " + s.file("saves") + " was deleted during the session and was made again (" +
                     s.file("saves") + ")\n");
  EXPECT_TRUE(exists(save));
  EXPECT_TRUE(exists(save + ".lock"));
}

// The patch beside the save fails as the save may (a folder in its place):
// said once, its later failures counted and said when a write works.
TEST_F(DiskSavePolicy, AnExportThatFailsAgainIsSaidOnceAndCounted) {
  const std::string save = s.file("e.sav"), ips = s.file("e.ips");
  start(save, ips.c_str());
  ASSERT_EQ(mkdir(ips.c_str(), 0700), 0);
  write_byte(20, 0x11);
  testing::internal::CaptureStderr();
  for (long f = 1; f <= 300; ++f) cyc_disk_save_policy_frame(f);
  std::string err = testing::internal::GetCapturedStderr();
  const size_t said = err.find("cannot write --fds-export-ips " + ips + ": ");
  EXPECT_NE(said, std::string::npos) << err;
  EXPECT_EQ(err.find("cannot write --fds-export-ips " + ips, said + 1), std::string::npos) << "said once: " << err;
  ASSERT_EQ(rmdir(ips.c_str()), 0);
  testing::internal::CaptureStderr();
  for (long f = 301; f <= 400; ++f) cyc_disk_save_policy_frame(f);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("--fds-export-ips " + ips + ": 4 more tries failed the same way\n"), std::string::npos) << err;
  EXPECT_TRUE(exists(ips));
}

TEST_F(DiskSavePolicy, AFailedSaveKeepsThePreviousFileAndRetriesLater) {
  const std::string save = s.file("r.sav");
  start(save);
  write_byte(20, 0x11);
  EXPECT_EQ(frames(1, 100), 60);
  const std::vector<uint8_t> kept = read_binary(save);
  ASSERT_FALSE(kept.empty());

  const std::vector<std::string> taken = take_temporary_names(save);
  write_byte(21, 0x22);
  // The window is told too, with what failed, why and what becomes of the writes.
  watch_notices();
  testing::internal::CaptureStderr();
  EXPECT_EQ(frames(101, 160), -1);
  cyc_host_set_ops(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot write disk save " + save + ": File exists; previous file retained\n");
  EXPECT_STREQ(cyc_disk_save_status(), "SAVE FAILED F160");
  EXPECT_EQ(told, "DISK NOT SAVED|cannot write r.sav (File exists); previous file retained; the disk's writes "
                  "wait in memory for the next try (folder: " + s.path + ")");
  EXPECT_EQ(read_binary(save), kept);

  // The clocks restart at the failure: the next try comes 60 motor-off
  // frames later. Tries that fail the same way are counted, not said again.
  watch_notices();
  testing::internal::CaptureStderr();
  EXPECT_EQ(frames(161, 400), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(told.rfind("DISK NOT SAVED|", 0), 0u) << told;
  // The write that works says how many failed, and the window no longer says it is not saved.
  for (const std::string& t : taken) std::remove(t.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(frames(401, 500), 460);
  cyc_host_set_ops(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "disk save " + save + ": 4 more tries failed the same way\n");
  EXPECT_EQ(told, "DISK SAVED|r.sav written: the disk's writes are kept");
  std::vector<CycDiskSaveSide> records;
  const std::vector<uint8_t> bytes = read_binary(save);
  ASSERT_EQ(cyc_disk_save_check(bytes.data(), bytes.size(), identity_of(image), &records), nullptr);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].track[21], 0x22);
}

// A save that fails at the run's end has no next try: the end says once
// which of the disk's writes the file lacks (the sides, since when), where
// the running notice said they wait in memory. Both ends say it: the one that
// writes now, and the held one that writes what the last frame kept.
TEST_F(DiskSavePolicy, AFailedSaveAtTheEndSaysWhichWritesAreLost) {
  const std::string save = s.file("l.sav");
  start(save);
  write_byte(20, 0x11);
  ASSERT_EQ(frames(1, 100), 60);
  const std::vector<std::string> taken = take_temporary_names(save);
  // Side 1A from frame 101 on, side 1B later: both are lost, named with the first frame.
  write_byte(21, 0x22);
  EXPECT_EQ(frames(101, 150), -1);
  ASSERT_TRUE(cyc_disk_eject(150));
  ASSERT_TRUE(cyc_disk_insert(151, 1));
  write_byte(5, 0x33);
  watch_notices();
  testing::internal::CaptureStderr();
  EXPECT_EQ(frames(152, 400), -1);
  const std::string running = testing::internal::GetCapturedStderr();
  EXPECT_EQ(running.find("lost"), std::string::npos) << "while it runs, the writes wait: " << running;
  const std::string lost = "this session's disk writes since frame 101 (sides 1A and 1B) are lost";
  cyc_disk_save_keep();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
  std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "cannot write disk save " + save + ": File exists; previous file retained; " + lost + "\n";
  EXPECT_EQ(err.find(line), err.size() - line.size()) << "the last line: " << err;
  EXPECT_EQ(err.find("cannot write"), err.size() - line.size()) << "said once: " << err;
  EXPECT_EQ(err.rfind("disk save " + save + ": ", 0), 0u) << "the tries before it counted first: " << err;
  EXPECT_NE(err.find(" more tries failed the same way\n"), std::string::npos) << err;
  EXPECT_EQ(told, "DISK NOT SAVED|cannot write l.sav (File exists); previous file retained; " + lost + " (folder: " +
                      s.path + ")");
  cyc_host_set_ops(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_disk_save_write_kept());
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cannot write disk save " + save + ": File exists; previous file retained; " + lost + "\n");
  for (const std::string& t : taken) std::remove(t.c_str());

  // Nothing lost when the file already holds the disk: the end says no loss.
  ASSERT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
}

TEST_F(DiskSavePolicy, ExportBesideEverySaveRoundTripsThroughTheImage) {
  const std::string save = s.file("e.sav"), ips = s.file("e.ips");
  start(save, ips.c_str());
  // The data file's byte ($77) on side 0 becomes $55.
  std::vector<uint8_t> changed;
  uint8_t* at = nullptr;
  ASSERT_NO_FATAL_FAILURE(side_track(&changed, &at));
  const uint32_t length = static_cast<uint32_t>(changed.size());
  at[2] = 0x55;
  ASSERT_TRUE(cyc_fds_set_side_data(0, changed.data(), length));
  ASSERT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));

  const std::vector<uint8_t> patch = read_binary(ips);
  size_t size = 0;
  ASSERT_TRUE(cyc_media_apply_ips(patch.data(), patch.size(), image.data(), image.size(), nullptr, 0, &size));
  ASSERT_EQ(size, image.size());
  std::vector<uint8_t> patched(size);
  ASSERT_TRUE(cyc_media_apply_ips(patch.data(), patch.size(), image.data(), image.size(), patched.data(), size, &size));
  std::vector<uint8_t> expected = image;
  const uint8_t flat_block[] = {0x04, 0x77};
  auto byte = std::search(expected.begin(), expected.end(), std::begin(flat_block), std::end(flat_block));
  ASSERT_NE(byte, expected.end());
  byte[1] = 0x55;
  EXPECT_EQ(patched, expected);
  EXPECT_EQ(patch.size(), 5u + 5 + 1 + 3) << "one literal record of one byte";

  // A failed export counts as a failed save: the changes stay unsaved.
  at[2] = 0x66;
  ASSERT_TRUE(cyc_fds_set_side_data(0, changed.data(), length));
  std::remove(ips.c_str());
  mkdir(ips.c_str(), 0755);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot write --fds-export-ips " + ips + ": is a directory\n");
}

// The flat image holds the blocks alone: bytes the disk's writes changed
// outside them (in a gap, past the last block) are left out of the patch,
// and the export says how many, once for each new count. A block's own bytes
// and its CRC travel with it and are never counted.
// A run whose disk is never written writes no patch, and its end says so
// and why, rather than leaving no file without a word.
TEST_F(DiskSavePolicy, AnExportOfADiskNeverWrittenSaysNoPatchWasWritten) {
  const std::string save = s.file("n.sav"), ips = s.file("n.ips");
  start(save, ips.c_str());
  EXPECT_EQ(frames(1, 200), -1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "--fds-export-ips " + ips + ": no patch was written: the disk was never written in this run\n");
  EXPECT_FALSE(exists(ips));
  EXPECT_FALSE(exists(save));
}

TEST_F(DiskSavePolicy, ExportSaysHowManyChangedBytesItLeavesOut) {
  const std::string save = s.file("o.sav"), ips = s.file("o.ips");
  start(save, ips.c_str());
  std::vector<uint8_t> changed;
  uint8_t* at = nullptr;
  ASSERT_NO_FATAL_FAILURE(side_track(&changed, &at));
  const uint32_t length = static_cast<uint32_t>(changed.size());
  // Two bytes of the lead-in before the first block, and the data byte.
  changed[10] = 0x42;
  changed[11] = 0x43;
  at[2] = 0x55;
  ASSERT_TRUE(cyc_fds_set_side_data(0, changed.data(), length));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "--fds-export-ips " + ips +
                ": the patch holds the disk's blocks only; 2 changed bytes outside them are left out\n");
  EXPECT_EQ(read_binary(ips).size(), 5u + 5 + 1 + 3) << "the data byte alone";
  // The same count again is not said again; the data byte back as it was
  // leaves an empty patch, and the two bytes still left out.
  at[2] = 0x77;
  ASSERT_TRUE(cyc_fds_set_side_data(0, changed.data(), length));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_binary(ips).size(), 8u) << "PATCH EOF";
}

TEST(DiskHostState, PendingSwapSurvivesTheRoundTrip) {
  DiskSide a, b;
  const std::vector<uint8_t> image = build_disk({a, b});
  const std::vector<uint8_t> bios(8192, 0);
  ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
  CycDiskController* c = cyc_disk_controller();
  cyc_disk_controller_cancel(c);
  ASSERT_EQ(cyc_fds_inserted_side(), 0);
  // Peek, then swap: side 0 out, side 1 due 30 frames later.
  cyc_disk_action_press(100000, 100);
  ASSERT_EQ(cyc_disk_action_press(100500, 101), 2);
  ASSERT_EQ(c->target_side, 1);
  driver_link_set_host_frame(101);

  uint8_t payload[41] = {};
  EXPECT_EQ(cyc_disk_host_state_save(nullptr, 0), 40u);
  EXPECT_EQ(cyc_disk_host_state_save(payload, 39), 40u);
  EXPECT_EQ(payload[0], 0) << "a short buffer is not written";
  ASSERT_EQ(cyc_disk_host_state_save(payload, sizeof payload), 40u);
  const std::vector<uint8_t> bytes(payload, payload + 40);
  EXPECT_EQ(get32(bytes, 0), 1u);
  EXPECT_EQ(get32(bytes, 4), 0u) << "the last side: 0 was ejected";
  EXPECT_EQ(get32(bytes, 8), 101u);
  EXPECT_EQ(get32(bytes, 12), 0u);
  EXPECT_EQ(get32(bytes, 16), 131u) << "insert due";
  EXPECT_EQ(get32(bytes, 24), 1u) << "target";
  EXPECT_EQ(get32(bytes, 28), 0u);

  // Refusals leave everything as it was.
  std::vector<uint8_t> v2 = bytes;
  v2[0] = 2;
  std::vector<uint8_t> negative = bytes;
  negative[15] = 0x80;
  EXPECT_EQ(cyc_disk_host_state_load(payload, 39, 1), 0);
  EXPECT_EQ(cyc_disk_host_state_load(payload, 41, 1), 0);
  EXPECT_EQ(cyc_disk_host_state_load(v2.data(), 40, 1), 0);
  EXPECT_EQ(cyc_disk_host_state_load(negative.data(), 40, 1), 0);
  EXPECT_EQ(cyc_disk_host_state_load(bytes.data(), 40, 0), 1) << "a check only";

  // The swap is cancelled, then the payload brings it back with its frame.
  cyc_disk_controller_cancel(c);
  c->insert_due = 0;
  EXPECT_EQ(cyc_disk_host_state_load(bytes.data(), 40, 1), 1);
  EXPECT_EQ(driver_link_loaded_state_frame(), 101);
  EXPECT_EQ(c->target_side, 1);
  EXPECT_EQ(c->insert_due, 131);
  EXPECT_EQ(cyc_disk_action_frame(0, 130), 0);
  EXPECT_EQ(cyc_disk_action_frame(0, 131), 1);
  EXPECT_EQ(cyc_fds_inserted_side(), 1);
}

TEST(Ips, RecordsAroundTheEofOffsetRoundTrip) {
  const size_t eof = 0x454F46;
  const std::vector<uint8_t> original(eof + 200, 1);
  struct Row {
    const char* name;
    size_t first, count;  // changed bytes
  };
  const Row rows[] = {
      {"one byte at the offset", eof, 1},
      {"a run starting at the offset", eof, 40},
      {"a run ending at the offset", eof - 39, 40},
      {"a run crossing the offset", eof - 20, 40},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> changed = original;
    for (size_t i = r.first; i < r.first + r.count; ++i) changed[i] = 9;
    const std::vector<uint8_t> patch = cyc_ips_encode(original.data(), original.size(), changed.data(), changed.size());
    size_t size = 0;
    ASSERT_TRUE(cyc_media_apply_ips(patch.data(), patch.size(), original.data(), original.size(), nullptr, 0, &size));
    ASSERT_EQ(size, original.size());
    std::vector<uint8_t> out(size);
    ASSERT_TRUE(cyc_media_apply_ips(patch.data(), patch.size(), original.data(), original.size(), out.data(), size,
                                    &size));
    EXPECT_EQ(out, changed);
  }
}

}  // namespace
