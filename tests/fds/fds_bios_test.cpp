// The BIOS check (size, CRC-32, the sidecar), choosing among the sources, the
// disk-image classification, and the start-up messages of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../driver/run_program.h"
#include "../driver/save_process.h"
#include "../support/long_folder.h"
#include "core/digest.h"
#include "disk_builder.h"

namespace {

// The temporary stream is destroyed at the end of the statement, which closes the file before the
// next check reads it. A failure to open is not reported.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Byte i is i x 7 cut to 8 bits, so byte 37 is 259 - 256 = 3. Since 7 is odd, every 256 bytes run
// through all 256 values. The default 8,192 bytes is the size the check accepts, so a smaller size
// such as 100 gives a file that is refused on its size alone.
std::vector<uint8_t> fake_bios(size_t size = 8192) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

// The status codes the test expects are 0 when the file passes, 1 when it cannot be read and 2
// when it is not the BIOS; status 3, for a bad sidecar, comes in the next test.
TEST(DiskBios, CheckFileWithAndWithoutSidecar) {
  Scratch s;
  const std::vector<uint8_t> bios = fake_bios();
  // This is the real CRC of the fake BIOS, which is passed as the expected value or written into
  // the sidecar to make the same file pass.
  const uint32_t crc = cyc_crc32(bios.data(), bios.size());
  write_binary(s.file("bios.rom"), bios);
  CycFdsBiosCheck c{};
  // With no expected CRC, the file is compared with the standard BIOS CRC and refused with 2,
  // while c.expected_crc32 still reports that standard value.
  EXPECT_EQ(cyc_fds_bios_check_file(s.file("bios.rom").c_str(), 0, false, &c), 2) << "not the standard BIOS";
  EXPECT_EQ(c.expected_crc32, CYC_FDS_BIOS_CRC32);
  // Passing the file's own CRC with the flag set gives 0 and a heap copy of all 8,192 bytes in
  // c.bytes, which the caller frees.
  EXPECT_EQ(cyc_fds_bios_check_file(s.file("bios.rom").c_str(), crc, true, &c), 0);
  ASSERT_NE(c.bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(c.bytes, c.bytes + 8192), bios);
  std::free(c.bytes);
  char line[64];
  // The message prints the CRC as eight uppercase hexadecimal digits.
  std::snprintf(line, sizeof line, "FDS BIOS OK (CRC %08X)", crc);
  EXPECT_EQ(c.message, line);

  // The sidecar: either crc32 form, the last line wins; a size line.
  char text[128];
  // The first crc32 line is a wrong value and the second is the real CRC, quoted and in lowercase.
  // Status 0 below shows that the later line replaces the earlier one, and that the unknown key
  // "other" is passed over.
  std::snprintf(text, sizeof text, "crc32 = 0x12345678\n  crc32 = \"0x%08x\"\nother = 1\n", crc);
  // The sidecar is found by the ROM's name with .toml in place of .rom, so bios.rom reads
  // bios.toml.
  write_text(s.file("bios.toml"), text);
  // With the flag false, no bytes are handed back even though the file passes, so c.bytes stays
  // null and nothing needs freeing.
  EXPECT_EQ(cyc_fds_bios_check_file(s.file("bios.rom").c_str(), 0, false, &c), 0) << c.message;
  EXPECT_EQ(c.bytes, nullptr);
  // Here the CRC matches but the stated size of 8,191 disagrees with the file's 8,192 bytes, which
  // is enough to refuse it.
  write_text(s.file("bios.toml"), std::string(text) + "size = 8191\n");
  EXPECT_EQ(cyc_fds_bios_check_file(s.file("bios.rom").c_str(), 0, false, &c), 2) << "the size must also be 8,192";

  // One byte more.
  write_text(s.file("bios.toml"), text);
  // A file one byte longer than the sidecar allows is refused, and the message gives its actual
  // length.
  std::vector<uint8_t> longer = bios;
  longer.push_back(0);
  write_binary(s.file("bios.rom"), longer);
  EXPECT_EQ(cyc_fds_bios_check_file(s.file("bios.rom").c_str(), 0, false, &c), 2);
  EXPECT_NE(std::string(c.message).find("Not the FDS BIOS: 8193 bytes"), std::string::npos) << c.message;
  // A missing file gives 1, with the strerror text kept separately in c.reason.
  EXPECT_EQ(cyc_fds_bios_check_file(s.file("none.rom").c_str(), 0, false, &c), 1);
  EXPECT_EQ(std::string(c.message), "Cannot read " + s.file("none.rom"));
  EXPECT_STREQ(c.reason, "No such file or directory");
  // A sidecar that cannot be read as written is no concern of a BIOS that is not there.
  write_text(s.file("none.toml"), "crc32 = 12\n");
  // Under an existing ROM, "crc32 = 12" would be a sidecar error (see "12345678" in the next
  // test). Here the unreadable ROM decides the result first.
  EXPECT_EQ(cyc_fds_bios_check_file(s.file("none.rom").c_str(), 0, false, &c), 1);
  // A null path is handled like a missing file, and the message says "(no file)".
  EXPECT_EQ(cyc_fds_bios_check_file(nullptr, 0, false, &c), 1);
  EXPECT_EQ(c.message, "Cannot read (no file)");
}

// Every value of the sidecar is read whole: a slip is refused with its
// file:line, never read as its leading digits, wrapped or cut to 16 bits.
TEST(DiskBios, SidecarValuesAreReadWholeOrRefusedWithTheirLine) {
  Scratch s;
  const std::vector<uint8_t> bios = fake_bios();
  const uint32_t crc = cyc_crc32(bios.data(), bios.size());
  write_binary(s.file("bios.rom"), bios);
  char crc_hex[16];
  std::snprintf(crc_hex, sizeof crc_hex, "0x%08X", crc);
  const std::string good = std::string("crc32 = ") + crc_hex + "\n";
  struct Row {
    std::string text;
    int status;
    std::string why;  // after "bios.toml:", for status 3
    // Rows that name no hle_id_check expect the anchor to read back as 0, and this holds for the
    // refused rows too.
    uint16_t anchor = 0;
  };
  // Rows with status 0 show what is allowed: a trailing comment, leading tabs, keys under another
  // table, and hex with leading zeros within 16 bits. Rows with status 3 each name the first
  // problem and its line, and the last row shows that even a comment longer than 255 characters is
  // refused.
  const Row rows[] = {
      {good, 0, ""},
      {std::string("crc32 = \"") + crc_hex + "\"  # the dump's\n", 0, ""},
      {"\t" + good + "size = 8192\n[notes]\nsizes = 12abc\n", 0, ""},
      {good + "hle_id_check = \"0xE003\"\nhle_id_pointer = 0x7F\n", 0, "", 0xE003},
      {good + "hle_id_check=0x0000E445 # the call\n", 0, "", 0xE445},
      {"crc32 = 0x12345678zz\n", 3, "1: crc32: \"0x12345678zz\" is not 0x and hexadecimal digits (0x0..0xFFFFFFFF)"},
      {"crc32 = 0x123456789\n", 3, "1: crc32: 0x123456789 is out of range (0x0..0xFFFFFFFF)"},
      {"crc32 = 12345678\n", 3, "1: crc32: \"12345678\" is not 0x and hexadecimal digits (0x0..0xFFFFFFFF)"},
      {"crc32 = 0x0x12\n", 3, "1: crc32: \"0x0x12\" is not 0x and hexadecimal digits (0x0..0xFFFFFFFF)"},
      {"crc32 = \"0x1234\n", 3, "1: crc32: no closing quote"},
      {"crc32 0x1234\n", 3, "1: crc32: no '=' after the key"},
      {good + "size = 8192x\n", 3, "2: size: \"8192x\" is not a whole decimal number (0..4294967295)"},
      {good + "size = -1\n", 3, "2: size: -1 is out of range (0..4294967295)"},
      {good + "size = 8192 8193\n", 3, "2: size: text after the value: 8193"},
      {good + "size = \"8192\"\n", 3, "2: size: \"8192\" is in quotes; the size is a bare decimal number"},
      {good + "hle_id_check = 0x1E003\n", 3, "2: hle_id_check: 0x1E003 is out of range (0x0..0xFFFF)"},
      {good + "hle_id_pointer = 0x100\n", 3, "2: hle_id_pointer: 0x100 is out of range (0x0..0xFF)"},
      {good + "hle_id_pointer = 0x\n", 3, "2: hle_id_pointer: \"0x\" is not 0x and hexadecimal digits (0x0..0xFF)"},
      {"# " + std::string(300, '-') + "\n" + good, 3, "1: line longer than 255 characters"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    write_text(s.file("bios.toml"), r.text);
    CycFdsBiosCheck c{};
    EXPECT_EQ(cyc_fds_bios_check_file(s.file("bios.rom").c_str(), 0, false, &c), r.status) << c.message;
    // The expected message is the sidecar path, a colon, then the row's text, for example
    // ".../bios.toml:2: size: -1 is out of range ...".
    const std::string why = r.status == 3 ? s.file("bios.toml") + ":" + r.why : "";
    if (r.status == 3) { EXPECT_EQ(c.message, why); }
    std::string anchor_why;
    // Both outputs start at 1 so the test can see that the reader sets the anchor to 0 when the
    // sidecar names none or is refused.
    uint16_t anchor = 1;
    uint8_t pointer = 1;
    // Reading the anchor succeeds only when the whole sidecar is valid, and on failure it gives
    // the same file:line text as the check.
    EXPECT_EQ(cyc_fds_bios_read_anchor(s.file("bios.rom").c_str(), &anchor, &pointer, &anchor_why), r.status == 0);
    EXPECT_EQ(anchor, r.anchor);
    if (r.status == 3) { EXPECT_EQ(anchor_why, why); }
  }

  // The run says which line, whole, and starts nothing.
  write_text(s.file("bios.toml"), good + "size = 8192junk\n");
  write_binary(s.file("a.fds"), build_disk({DiskSide{}}));
  const ProgramResult p =
      run_program(binary_path("cyc_interp"), {s.file("a.fds"), "--fds-bios", s.file("bios.rom"), "--frames", "1"});
  EXPECT_EQ(p.code, 2);
  EXPECT_EQ(p.err, s.file("bios.toml") + ":2: size: \"8192junk\" is not a whole decimal number (0..4294967295)\n");
}

TEST(DiskBios, SelectAmongSources) {
  Scratch s;
  const std::vector<uint8_t> bios = fake_bios();
  const uint32_t crc = cyc_crc32(bios.data(), bios.size());
  write_binary(s.file("good.bin"), bios);
  const std::string gone = s.file("gone.bin"), good = s.file("good.bin");
  CycFdsBiosCheck c{};
  // The fields are, in order, --fds-bios, the selected file, game.toml [fds] bios, and the CRC the
  // good file has. When the selected file is gone, the good file is used and the message says so
  // before the OK text.
  CycFdsBiosSources src{nullptr, gone.c_str(), good.c_str(), crc};
  EXPECT_EQ(cyc_fds_bios_select(&src, false, &c), 0);
  char expect[160];
  std::snprintf(expect, sizeof expect, "The selected file is gone; FDS BIOS OK (CRC %08X), from game.toml [fds] bios", crc);
  EXPECT_EQ(c.message, expect);
  EXPECT_STREQ(c.source, "game.toml [fds] bios");

  // An unreadable --fds-bios stops the run even though a good game.toml file is available.
  CycFdsBiosSources cli{gone.c_str(), nullptr, good.c_str(), crc};
  EXPECT_EQ(cyc_fds_bios_select(&cli, false, &c), 1) << "an unreadable --fds-bios does not fall back";
  EXPECT_STREQ(c.source, "--fds-bios");
  EXPECT_EQ(std::string(c.message), "Cannot read --fds-bios " + gone);
  EXPECT_STREQ(c.reason, "No such file or directory");

  // The selected file that cannot be read keeps its path and reason.
  CycFdsBiosSources none{nullptr, gone.c_str(), nullptr, crc};
  // With nothing left to fall back to, the result keeps the gone file's path and reason, and no
  // source is named.
  EXPECT_EQ(cyc_fds_bios_select(&none, false, &c), 1);
  EXPECT_EQ(c.message, "The selected file is gone. No FDS BIOS selected");
  EXPECT_EQ(c.path, gone);
  EXPECT_STREQ(c.reason, "No such file or directory");
  EXPECT_EQ(c.source, nullptr);
  // A folder given as the selected file cannot be read as a file, and the reason given is "is a
  // directory".
  CycFdsBiosSources folder{nullptr, s.path.c_str(), nullptr, crc};
  EXPECT_EQ(cyc_fds_bios_select(&folder, false, &c), 1);
  EXPECT_STREQ(c.reason, "is a directory");
  // With no sources at all, the path and reason are empty strings, not null.
  CycFdsBiosSources empty{nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(cyc_fds_bios_select(&empty, false, &c), 1);
  EXPECT_EQ(c.message, "No FDS BIOS selected");
  EXPECT_EQ(c.path, "");
  EXPECT_STREQ(c.reason, "");
}

TEST(DiskBios, DiskImageClassification) {
  Scratch s;
  write_binary(s.file("a.fds"), build_disk({DiskSide{}}, DiskFormat::headerless));
  EXPECT_TRUE(cyc_media_is_disk_image(s.file("a.fds").c_str()));
  // Only the iNES header is written, and the rest stays zero; this is enough for the .fds name to
  // be overruled.
  std::vector<uint8_t> nes(16 + 16384 + 8192, 0);
  std::memcpy(nes.data(), "NES\x1A\x01\x01", 6);
  write_binary(s.file("game.fds"), nes);
  EXPECT_FALSE(cyc_media_is_disk_image(s.file("game.fds").c_str())) << "a cartridge, whatever its name";
  // The same 131,072 bytes count as a disk under .qd but not under .bin, so for raw data the
  // extension decides.
  write_binary(s.file("x.qd"), std::vector<uint8_t>(131072, 0x42));
  EXPECT_TRUE(cyc_media_is_disk_image(s.file("x.qd").c_str())) << "raw sides by the name";
  write_binary(s.file("x.bin"), std::vector<uint8_t>(131072, 0x42));
  EXPECT_FALSE(cyc_media_is_disk_image(s.file("x.bin").c_str()));
  // Empty, missing and null inputs all count as not a disk.
  write_binary(s.file("empty.fds"), {});
  EXPECT_FALSE(cyc_media_is_disk_image(s.file("empty.fds").c_str()));
  EXPECT_FALSE(cyc_media_is_disk_image(s.file("missing.fds").c_str()));
  EXPECT_FALSE(cyc_media_is_disk_image(nullptr));
}

TEST(DiskBios, StartUpMessages) {
  Scratch s;
  const std::string image = s.file("d.fds");
  write_binary(image, build_disk({DiskSide{}}));
  const std::string cyc = binary_path("cyc_interp");
  // With no BIOS named anywhere, a headless run exits 2 before starting and lists every way to
  // give one.
  ProgramResult r = run_program(cyc, {image, "--frames", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, image + " needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, give --fds-bios "
                           "FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios in its config.ini; "
                           "headless runs do not).\n");
  // The error names the path, the option it came from, and the system's reason.
  r = run_program(cyc, {image, "--fds-bios", s.file("none.bin"), "--frames", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Cannot read the FDS BIOS " + s.file("none.bin") + " (--fds-bios): No such file or directory.\n");
  // A 100-byte file is refused on its size, with a hint about which file to give.
  write_binary(s.file("short.bin"), fake_bios(100));
  r = run_program(cyc, {image, "--fds-bios", s.file("short.bin"), "--frames", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(s.file("short.bin") + " (--fds-bios) is not the FDS BIOS: 100 bytes"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("To use the right file, give --fds-bios the RAM Adapter BIOS.\n"), std::string::npos);
  // A disk image with no whole side is not loaded.
  std::vector<uint8_t> part = build_disk({DiskSide{}}, DiskFormat::headerless);
  part.resize(1000);
  write_binary(s.file("short.fds"), part);
  r = run_program(cyc, {s.file("short.fds"), "--fds-bios", fds_file("standin_bios.bin"), "--frames", "1"});
  EXPECT_EQ(r.code, 2);
}

// BIOS paths as long as the system takes are named whole: the window's
// message about a file from config.ini that is not the BIOS, and a BIOS whose
// sidecar's path would be longer than that is judged without one.
TEST(DiskBios, LongBiosPathsAreNamedWhole) {
  Scratch s;
  const std::string image = s.file("d.fds");
  write_binary(image, build_disk({DiskSide{}}));
  const std::string bios = cyc_long_folder(s.path, 2000) + "/short.bin";
  write_binary(bios, fake_bios(100));
  const std::string config = s.file("config.ini");
  write_text(config, "[FDS]\nBios = " + bios + "\n");
  // The dummy SDL drivers let the window run start with no display or sound device.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
  setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
  // Giving --config without --frames takes the window path, which reads [FDS] Bios from
  // config.ini. --exit-after limits how long it runs.
  ProgramResult r = run_program(binary_path("cyc_interp"), {image, "--config", config, "--exit-after", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(bios + " ([FDS] Bios in " + config + ") is not the FDS BIOS: 100 bytes"), std::string::npos)
      << r.err;

  // 4,089 characters of folder plus "/b.bin" makes exactly 4,095, which is checked on the next
  // line.
  const std::string longest = cyc_long_folder(s.path, 4095 - 6) + "/b.bin";
  ASSERT_EQ(longest.size(), 4095u);
  write_binary(longest, fake_bios(100));
  // Its sidecar's path would be 4,096 to 4,100 characters: no such file can
  // exist, so the BIOS is judged by its own size and CRC, the same from
  // --fds-bios and from config.ini, and the refusal says why no sidecar
  // could name other values.
  for (size_t length : {size_t{4091}, size_t{4095}}) {
    SCOPED_TRACE(length);
    // A folder of length - 5 characters plus "/bios" gives exactly `length` characters.
    const std::string path = cyc_long_folder(s.path + "/l" + std::to_string(length), length - 5) + "/bios";
    ASSERT_EQ(path.size(), length);
    write_binary(path, fake_bios(100));
    write_text(config, "[FDS]\nBios = " + path + "\n");
    // Adding ".toml" adds 5 characters, so 4,091 becomes 4,096 (1 too many) and 4,095 becomes
    // 4,100 (5 too many).
    const std::string unnamed = "No sidecar could name other values: " + path + ".toml: its path is " +
                                (length == 4091 ? "4,096 characters, 1" : "4,100 characters, 5") +
                                " more than a path may have (4,095).\n";
    // Each length is tried once through --fds-bios and once through config.ini, and both must give
    // the same refusal.
    for (const auto& [where, args] :
         {std::pair<std::string, std::vector<std::string>>{"--fds-bios", {image, "--fds-bios", path, "--frames", "1"}},
          {"[FDS] Bios in " + config, {image, "--config", config, "--exit-after", "1"}}}) {
      SCOPED_TRACE(where);
      r = run_program(binary_path("cyc_interp"), args);
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find(path + " (" + where + ") is not the FDS BIOS: 100 bytes, CRC32 "), std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find(unnamed), std::string::npos) << r.err;
      // A sidecar path that is too long is explained as unable to exist, not reported as a file
      // that failed to read.
      EXPECT_EQ(r.err.find("cannot be read"), std::string::npos) << r.err;
    }
  }
}

}  // namespace

namespace {

TEST(DiskOptions, BadValuesGetTheirMessageAndExit2) {
  struct Row {
    const char* option;
    const char* value;
    const char* message;
  };
  const Row rows[] = {
      {"--fds-profile", "fast", "--fds-profile: mesen, mesen2 or hardware\n"},
      {"--fds-crc", "none", "--fds-crc: computed or mesen\n"},
      {"--fds-write-at", "tail", "--fds-write-at: head or mesen\n"},
      {"--fds-boot-disk", "3C",
       "--fds-boot-disk: \"3C\" is neither none nor a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
      {"--fds-event", "5:bogus",
       "--fds-event: \"bogus\" is not eject, insert, select or action (FRAME:eject[=SIDE], FRAME:insert[=SIDE], "
       "FRAME:select=SIDE or FRAME:action)\n"},
      // A side that is given must be a side; an action names none.
      {"--fds-event", "5:insert=", "--fds-event SIDE: \"\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
      {"--fds-event", "5:select=", "--fds-event SIDE: \"\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
      {"--fds-event", "5:eject=3C", "--fds-event SIDE: \"3C\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)\n"},
      {"--fds-event", "5:action=1A", "--fds-event: action takes no side, and \"1A\" was given (FRAME:action)\n"},
      {"--fds-event", "5x:eject", "--fds-event FRAME: \"5x\" is not a whole decimal number (0 or more)\n"},
  };
  for (const Row& r : rows) {
    // The test never writes x.fds, so each expected message comes from the bad option value alone.
    const ProgramResult p = run_program(binary_path("cyc_interp"), {"x.fds", "--frames", "1", r.option, r.value});
    EXPECT_EQ(p.code, 2) << r.option;
    EXPECT_NE(p.err.find(r.message), std::string::npos) << r.option << ": " << p.err;
  }
}

// A side the options name must be on the image: the run would otherwise start
// with the drive empty, or refuse the command late and go on.
TEST(DiskOptions, SidesTheImageLacksAreRefusedAtStartUp) {
  Scratch s;
  const std::string one = s.file("one.fds"), two = s.file("two.fds");
  write_binary(one, build_disk({DiskSide{}}));
  write_binary(two, build_disk({DiskSide{}, DiskSide{}}));
  struct Row {
    std::string image;
    std::vector<std::string> options;
    std::string message;  // empty: the run goes ahead
  };
  // Sides are counted from index 0: 1A = 0, 1B = 1, 2A = 2, 2B = 3. This is why "DISK_SELECT 3" is
  // reported as side 2B.
  const Row rows[] = {
      {one, {"--fds-boot-disk", "1B"}, "--fds-boot-disk: " + one + " has 1 side (1A), no side 1B (index 1)\n"},
      // Past 9B a side has no name but its index.
      {one, {"--fds-boot-disk", "99"}, "--fds-boot-disk: " + one + " has 1 side (1A), no side 99\n"},
      {one, {"--fds-event", "5:select=99"}, "--fds-event: " + one + " has 1 side (1A), no side 99\n"},
      {two, {"--fds-event", "1:eject", "--fds-event", "5:insert=2A"},
       "--fds-event: " + two + " has 2 sides (1A..1B), no side 2A (index 2)\n"},
      {two, {"--fds-boot-disk", "1B", "--fds-event", "1:eject", "--fds-event", "3:insert=1A"}, ""},
      // An eject may name any side: the side is kept, never used (it takes
      // out whatever is in the drive), so the image need not have it.
      {two, {"--fds-event", "1:eject=A", "--fds-event", "3:insert=1B"}, ""},
      {one, {"--fds-event", "1:eject=1B"}, ""},
      {one, {"--fds-event", "1:eject=255", "--fds-event", "3:insert=1A"}, ""},
      {one, {"--input", "@1 DISK_EJECT 9B\n3 DISK_INSERT 1A\n"}, ""},
      // The input script's disk lines are checked as --fds-event's are, by
      // the line that names the side.
      {two, {"--input", "@5 DISK_INSERT 2A\n"}, "@script.txt:1: " + two + " has 2 sides (1A..1B), no side 2A (index 2)\n"},
      {one, {"--input", "@0 START\n1 DISK_EJECT\n3 DISK_SELECT 1B\n"},
       "@script.txt:3: " + one + " has 1 side (1A), no side 1B (index 1)\n"},
      {two, {"--fds-event", "2:eject", "--input", "@1 DISK_EJECT\n3 DISK_SELECT 3\n"},
       "@script.txt:2: " + two + " has 2 sides (1A..1B), no side 2B (index 3)\n"},
      {one, {"--fds-event", "1:eject=9B", "--fds-event", "3:select=1B"},
       "--fds-event: " + one + " has 1 side (1A), no side 1B (index 1)\n"},
      {one, {"--fds-boot-disk", "none"}, ""},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {r.image, "--fds-bios", fds_file("standin_bios.bin"), "--frames", "4"};
    for (const std::string& o : r.options) {
      // "@TEXT": a script file holding TEXT.
      if (o[0] != '@') {
        args.push_back(o);
        continue;
      }
      // Every "@" option writes the same script.txt, and that path takes the option's place in the
      // arguments.
      args.push_back(s.file("script.txt"));
      write_text(args.back(), o.substr(1));
    }
    const ProgramResult p = run_program(binary_path("cyc_interp"), args);
    // Each row has at least two options, so options[1] is always there to label a failure.
    EXPECT_EQ(p.code, r.message.empty() ? 0 : 2) << r.options[1] << "\n" << p.err;
    if (!r.message.empty()) {
      // "@NAME": the scratch file NAME.
      EXPECT_EQ(p.err, r.message[0] == '@' ? s.file(r.message.substr(1)) : r.message);
      // The run is expected to stop while checking options, before it prints any "fds: " line.
      EXPECT_EQ(p.out.find("fds: "), std::string::npos) << "refused before the drive starts: " << p.out;
    }
  }
}

}  // namespace

namespace {

// The window runs disk events beside a --window-input script only; without
// one it says at start that --fds-event is not used, and no event runs.
TEST(DiskOptions, AWindowRunWithoutAScriptSaysItsDiskEventsAreNotUsed) {
  SaveScratch s;
  write_binary(s.file("two.fds"), build_disk({DiskSide{}, DiskSide{}}));
  // The script line "0 -" gives the window run a script that presses nothing.
  s.write("script.txt", "0 -\n");
  const std::string notice = "--fds-event: not used, a window run runs it only beside a --window-input script\n";
  for (const bool script : {false, true}) {
    SCOPED_TRACE(script ? "with a script" : "without a script");
    std::vector<std::string> args = {s.file("two.fds"), "--fds-bios", fds_file("standin_bios.bin"), "--config",
                                     s.file("settings.ini"), "--fds-event", "1:eject", "--exit-after", "5"};
    // The two runs differ only by this --window-input, so any difference in output comes from the
    // script being there.
    if (script) args.insert(args.end(), {"--window-input", s.file("script.txt")});
    SaveProcess p;
    ASSERT_TRUE(p.start(s.program("cyc_interp"), args, save_window_env(s), s.dir));
    EXPECT_EQ(p.wait(), 0) << p.err();
    // The notice is printed only when there is no script, and the eject at frame 1 runs only when
    // there is one.
    EXPECT_EQ(p.err().find(notice) != std::string::npos, !script) << p.err();
    EXPECT_EQ(p.out().find("[cyc disk] f=1 eject\n") != std::string::npos, script) << p.out();
  }
}

}  // namespace
