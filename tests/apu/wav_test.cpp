// A WAV written by the headless driver for a fixed run is byte-identical
// across runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/testroms.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string wav_of_run(const std::string& rom, const std::string& out) {
  std::string cmd = std::string(CYC_BINARY_DIR) + "/cyc_interp '" + rom + "' --frames 120 --wav-out '" + out +
                    "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return "";
  return read_all(out);
}

}  // namespace

TEST(Wav, FixedRunIsByteIdentical) {
  const std::string rom = cyc_testrom_path("apu_test/rom_singles/7-dmc_basics.nes");
  CYC_REQUIRE_TESTROM(rom);
  const std::string dir = std::string(CYC_BINARY_DIR) + "/tests";
  std::string a = wav_of_run(rom, dir + "/apu_wav_a.wav");
  std::string b = wav_of_run(rom, dir + "/apu_wav_b.wav");
  ASSERT_GT(a.size(), 44u + 2 * 48000u);  // two seconds of 16-bit samples
  EXPECT_EQ(a.substr(0, 4), "RIFF");
  EXPECT_TRUE(a == b);
  // Something was heard: not every sample is zero.
  EXPECT_NE(a.find_first_not_of('\0', 44), std::string::npos);
  std::remove((dir + "/apu_wav_a.wav").c_str());
  std::remove((dir + "/apu_wav_b.wav").c_str());
}
