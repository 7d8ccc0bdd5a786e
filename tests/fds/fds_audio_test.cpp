// Disk sound: register effects, the modulator arithmetic and hand-derived
// output samples; and a WAV of the wavetable test program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../driver/run_program.h"
#include "cart/cart.h"
#include "core/event_ring.h"
#include "disk_builder.h"

namespace {

void load(uint32_t profile) {
  CycFdsOptions o;
  cyc_fds_options_init(&o);
  o.profile = profile;
  const std::vector<uint8_t> image = build_disk({DiskSide{}});
  const std::vector<uint8_t> bios(8192, 0);
  ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), &o));
}

void wr(uint16_t a, uint8_t v) { cyc_fds_write(a, v); }

void load_saw() {
  wr(0x4089, 0x80);
  for (int i = 0; i < 64; i++) wr(0x4040 + i, static_cast<uint8_t>(i));
  wr(0x4089, 0x00);
}

TEST(DiskSound, OutputLevelsByGainAndMasterVolume) {
  // level = min(gain, 32) x factor; output = level x sample / 1152.
  struct Row {
    uint8_t gain, master, sample, out;
  };
  const Row rows[] = {{32, 0, 63, 63}, {63, 0, 63, 63}, {16, 0, 63, 31}, {32, 1, 63, 42},
                      {32, 2, 63, 29}, {32, 3, 63, 24}, {32, 0, 1, 1},   {1, 3, 63, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.gain) << "/" << int(r.master) << "/" << int(r.sample));
    load(0);
    wr(0x4089, 0x80);
    wr(0x4040, r.sample);
    wr(0x4089, r.master);
    wr(0x4080, 0x80 | r.gain);
    wr(0x4083, 0x00);
    fds_audio_step();
    EXPECT_EQ(cyc_fds_sound().sound_out, r.out);
    EXPECT_DOUBLE_EQ(fds_audio_output(), r.out * 0.004);
  }
  load(0);
  wr(0x4080, 0xBF);
  uint8_t bus = 0xC0;
  cyc_fds_read(0x4090, &bus);
  EXPECT_EQ(bus, 0xC0 | 63) << "a gain above 32 reads back unchanged";
}

TEST(DiskSound, WavePlaysAtItsPitch) {
  load(0);
  load_saw();
  wr(0x4080, 0xA0);  // gain 32
  wr(0x4082, 0x00);
  wr(0x4083, 0x04);  // pitch $400: one step every 64 cycles
  std::vector<uint8_t> seen;
  for (int i = 0; i < 64 * 4; i++) {
    fds_audio_step();
    if (i % 64 == 0) seen.push_back(cyc_fds_sound().sound_out);
  }
  // Sample k plays at level 32 x 36 x k / 1152 = k.
  EXPECT_EQ(seen, (std::vector<uint8_t>{0, 1, 2, 3}));
  uint8_t bus = 0xC0;
  cyc_fds_read(0x4043, &bus);
  EXPECT_EQ(bus, 0xC0 | cyc_fds_sound().wave[cyc_fds_sound().sound_pos]) << "the playing sample";
}

TEST(DiskSound, WriteModeFreezesDifferentlyPerProfile) {
  for (uint32_t profile : {0u, 2u}) {
    load(profile);
    load_saw();
    wr(0x4080, 0xA0);
    wr(0x4083, 0x0F);
    wr(0x4082, 0xFF);
    for (int i = 0; i < 100; i++) fds_audio_step();
    const uint8_t pos = cyc_fds_sound().sound_pos;
    wr(0x4089, 0x80);
    for (int i = 0; i < 100; i++) fds_audio_step();
    if (profile == 0) EXPECT_EQ(cyc_fds_sound().sound_pos, pos) << "mesen: the position stops";
    else EXPECT_NE(cyc_fds_sound().sound_pos, pos) << "hardware: the position keeps advancing";
  }
}

TEST(DiskSound, ModulatorTableAndCounter) {
  load(0);
  wr(0x4087, 0x80);  // halted: the table is writable
  wr(0x4088, 0x02);  // +2 into entries 0 and 1
  wr(0x4088, 0x04);  // reset into 2 and 3
  EXPECT_EQ(cyc_fds_sound().mod_pos, 4);
  EXPECT_EQ(cyc_fds_sound().mod_table[1], 2);
  EXPECT_EQ(cyc_fds_sound().mod_table[3], 4);
  wr(0x4087, 0x00);
  wr(0x4088, 0x07);
  EXPECT_EQ(cyc_fds_sound().mod_table[4], 0) << "ignored while the modulator runs";
  // Counter 63 stepped by +4 wraps to -61.
  load(0);
  wr(0x4087, 0x80);
  for (int i = 0; i < 32; i++) wr(0x4088, 0x03);
  wr(0x4085, 0x3F);
  wr(0x4086, 0xFF);
  wr(0x4087, 0x0F);  // rate $FFF, running
  while (cyc_fds_sound().mod_pos == 0) fds_audio_step();
  EXPECT_EQ(cyc_fds_sound().mod_counter, -61);
  // Modulator output: counter 10, gain 8, pitch $100: t = 80 >> 4 = 5, p = 1280, out = 20.
  load(0);
  wr(0x4082, 0x00);
  wr(0x4083, 0x01);
  wr(0x4084, 0x88);
  wr(0x4085, 10);
  EXPECT_EQ(cyc_fds_sound().mod_out, 20);
  // Counter -3, gain 5: t = -15, r = 1, t >> 4 = -1 (bit 7 set, no rounding), p = -256, out = -4.
  wr(0x4084, 0x85);
  wr(0x4085, 0x7D);
  EXPECT_EQ(cyc_fds_sound().mod_out, -4);
}

TEST(DiskSound, EnvelopesAndMasterSpeed) {
  load(0);
  wr(0x408A, 0x00);
  wr(0x4080, 0x40);  // increasing, speed 0
  for (int i = 0; i < 5000; i++) fds_audio_step();
  EXPECT_EQ(cyc_fds_sound().vol_gain, 0) << "master speed 0 stops both envelopes";
  wr(0x408A, 0x01);
  wr(0x4080, 0x40);  // timer = 1 x 1 x 8
  for (int i = 0; i < 8 * 3; i++) fds_audio_step();
  EXPECT_EQ(cyc_fds_sound().vol_gain, 3);
  for (int i = 0; i < 8 * 40; i++) fds_audio_step();
  EXPECT_EQ(cyc_fds_sound().vol_gain, 32) << "the envelope stops at 32";
}

TEST(DiskSound, HardwareLowPass) {
  load(2);
  wr(0x4089, 0x80);
  wr(0x4040, 63);
  wr(0x4089, 0x00);
  wr(0x4080, 0xA0);
  wr(0x4083, 0x80);  // halted on sample 0 = 63
  double y = 0;
  for (int i = 0; i < 3; i++) {
    fds_audio_step();
    y += (63 * 0.00566917917977328 - y) * 0.006996619374217472;
    EXPECT_DOUBLE_EQ(fds_audio_output(), y);
  }
}

TEST(DiskSound, ExportBlockAndFrameStatistics) {
  load(0);
  load_saw();
  wr(0x4080, 0xA0);
  wr(0x4083, 0x0F);
  for (int i = 0; i < 1000; i++) fds_audio_step();
  uint8_t block[171];
  ASSERT_EQ(cyc_fds_audio_export(block), 171u);
  EXPECT_EQ(block[1], 32);
  EXPECT_EQ(block[4] | block[5] << 8, 0xF00);
  EXPECT_EQ(block[105], cyc_fds_sound().sound_pos);
  EXPECT_EQ(block[107 + 5], 5);
  const uint64_t before = cyc_ring_kind_total(CYC_EV_FDS_AUDIO);
  cyc_fds_audio_flush_stats();
  cyc_fds_audio_flush_stats();
  EXPECT_EQ(cyc_ring_kind_total(CYC_EV_FDS_AUDIO), before + 1) << "a frame without advances records nothing";
}

// The WAV of the wavetable test program: the sawtooth it loaded shows up as
// a rising ramp that drops once per period.
TEST(DiskSound, WavOfTheWavetableProgramShowsTheSawtooth) {
  char dir[] = "/tmp/cyc_fds_wav_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string image = std::string(dir) + "/wave.fds";
  const std::string wav = std::string(dir) + "/wave.wav";
  write_binary(image, build_disk(boot_disk(read_binary(fds_file("boot_wave.bin")))));
  const ProgramResult r = run_program(binary_path("cyc_interp"),
                                      {image, "--fds-bios", fds_file("standin_bios.bin"), "--frames", "50", "--wav-out", wav});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<uint8_t> bytes = read_binary(wav);
  ASSERT_GT(bytes.size(), 44u + 48000u);
  // The last 0.2 s as signed 16-bit samples (first channel).
  const uint16_t channels = bytes[22] | bytes[23] << 8;
  std::vector<int> s;
  for (size_t at = bytes.size() - 9600 * 2 * channels; at + 1 < bytes.size(); at += 2 * channels)
    s.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8));
  // Pitch $200 at 1.789773 MHz: 1789773 x 512 / 65536 / 64 = 218.5 Hz, a period
  // of about 220 samples at 48 kHz. Count the big drops (the sawtooth's reset).
  int min = 1 << 20, max = -(1 << 20);
  for (int v : s) {
    min = std::min(min, v);
    max = std::max(max, v);
  }
  ASSERT_GT(max - min, 2000) << "the program's wave is audible";
  int drops = 0;
  for (size_t i = 4; i < s.size(); i++)
    if (s[i - 4] - s[i] > (max - min) / 2) {
      ++drops;
      i += 20;
    }
  EXPECT_NEAR(drops, 9600 / 219.7, 4);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
