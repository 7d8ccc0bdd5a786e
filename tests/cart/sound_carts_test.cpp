// The expansion-sound test cartridges (tests/cart/roms/expansion_sound.s)
// through the headless driver: each WAV is byte-identical across two runs, is
// pinned by its digest (the plots were looked at once), and its first phase
// plays its chip's 440 Hz tone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string wav_of_run(const std::string& cart, const std::string& out) {
  const std::string cmd = std::string(CYC_BINARY_DIR) + "/cyc_interp '" + cart + "' --frames 120 --wav-out '" + out +
                          "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return "";
  std::ifstream in(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(out.c_str());
  return bytes;
}

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

int16_t sample_at(const std::string& wav, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(wav.data()) + 44 + 2 * i;
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// Rising zero crossings per second over samples [from, to) at 48,000 Hz.
double pitch(const std::string& wav, size_t from, size_t to) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = from + 1; i < to; i++) {
    const int a = sample_at(wav, i - 1), b = sample_at(wav, i);
    if (a < 0 && b >= 0) {
      const double t = (i - 1) + double(-a) / double(b - a);
      if (first < 0) first = t;
      last = t;
      count++;
    }
  }
  return count > 1 ? (count - 1) / (last - first) * 48000.0 : 0.0;
}

struct SoundCart {
  const char* image;
  double first_tone;  // Hz, from the chip's period formula
  uint64_t digest;
};

const SoundCart kCarts[] = {
    {"sound_mmc5.nes", 1789772.727 / (16 * 254), 18111236370808166694ull},
    {"sound_vrc6.nes", 1789772.727 / (16 * 254), 14344790736225227233ull},
    {"sound_vrc7.nes", 290 * 16 * 3579545.0 / 72 / 524288, 87559102178270047ull},
    {"sound_s5b.nes", 1789772.727 / (32 * 127), 4751841066258441101ull},
    {"sound_n163.nes", 7733 * 1789772.727 / (15 * 65536 * 32), 438088222025241774ull},
};

}  // namespace

TEST(SoundCarts, WavsAreRepeatablePinnedAndInTune) {
  const std::string dir = std::string(CYC_BINARY_DIR) + "/tests";
  for (const SoundCart& c : kCarts) {
    SCOPED_TRACE(c.image);
    const std::string cart = std::string(CYC_BINARY_DIR) + "/testcarts/" + c.image;
    ASSERT_TRUE(std::filesystem::exists(cart)) << "built with the project (target cyc_test_carts)";
    const std::string a = wav_of_run(cart, dir + "/sound_cart_a.wav");
    const std::string b = wav_of_run(cart, dir + "/sound_cart_b.wav");
    ASSERT_EQ(a.size(), 44u + 2 * 95778u) << "two seconds at 48,000 Hz";
    EXPECT_TRUE(a == b) << "two runs differ";
    EXPECT_EQ(fnv1a(a), c.digest);
    // The first phase lasts 40 frames: measure from 0.1 s to 0.6 s.
    EXPECT_NEAR(pitch(a, 4800, 28800) / c.first_tone, 1.0, 0.01);
  }
}
