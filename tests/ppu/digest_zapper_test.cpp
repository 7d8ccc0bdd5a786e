// Picture-unit digest and dump lines, the background capture, and the Zapper's light sensing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/background_capture.h"
#include "core/palette.h"
#include "ppu_fixture.h"
#include "support/stream_text.h"

namespace {

// Gathers everything cyc_ppu_dump_state prints into one string, so the tests can count its lines
// and pick out single keys.
std::string dump_text() {
  return cyc_stream_text(cyc_ppu_dump_state);
}

// Searching for the key with its trailing space keeps "oam" from matching "oam2". Returns the
// whole line without its newline, or an empty string when the key is absent.
std::string dump_line(const std::string& text, const std::string& key) {
  const size_t at = text.find("ppu." + key + " ");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

// A freshly powered-on picture unit dumps exactly 109 lines. Memories print as hex (64 'F's for
// oam2), and the decay deadline prints as two 64-digit fields.
TEST(PpuDigest, FreshDumpLines) {
  ppu_fixture_power_on();
  const std::string text = dump_text();
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(lines, 109u);
  EXPECT_EQ(dump_line(text, "odd_frame"), "ppu.odd_frame 01");
  EXPECT_EQ(dump_line(text, "oam2"), "ppu.oam2 " + std::string(64, 'F'));
  EXPECT_EQ(dump_line(text, "io_decay_deadline"), "ppu.io_decay_deadline " + std::string(64, '0') + " " + std::string(64, '0'));
  // 241 is 0xF1, written low byte first, so the line reads "F100".
  cyc_ppu.scanline = 241;
  EXPECT_EQ(dump_line(dump_text(), "scanline"), "ppu.scanline F100");
  EXPECT_EQ(text.find("ppu.io_decay_next"), std::string::npos);
}

// The hash with argument 7 must ignore the decay bookkeeping, the reserved bytes and the OAM,
// palette and ciram contents. A different argument must still change it, and so must a change in
// color.
TEST(PpuDigest, IgnoresMemoriesReservedBytesAndDecayBookkeeping) {
  ppu_fixture_power_on();
  const uint64_t base = ppu_state_hash(7);
  cyc_ppu.io_decay_next = 12345;
  cyc_ppu.reserved0 = cyc_ppu.reserved1 = 9;
  cyc_ppu.oam[3] ^= 1;
  cyc_ppu.palette[3] ^= 1;
  cyc_ppu.ciram[3] ^= 1;
  EXPECT_EQ(ppu_state_hash(7), base);
  EXPECT_NE(ppu_state_hash(8), base);
  cyc_ppu.color[3] ^= 1;
  EXPECT_NE(ppu_state_hash(7), base);
}

// Sprite 0 is placed at Y 30 and X 50 with tile 1, whose low plane (CHR bytes 0x10 to 0x17) is all
// ones. Its pixels therefore take palette entry 0x11 (0x2A) at row 31, columns 50 to 57. The
// background behind it stays backdrop 0x0F.
TEST(PpuBackgroundCapture, RecordsTheBackgroundLayerWithoutSprites) {
  ppu_fixture_power_on();
  ppu_fixture_dots(4);
  cyc_ppu.palette[0] = 0x0F;
  cyc_ppu.palette[0x11] = 0x2A;
  std::memset(&ppu_fixture_chr[0x10], 0xFF, 8);
  // Filling OAM with 0xFF first puts every other sprite below the visible rows.
  std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
  cyc_ppu.oam[0] = 30; cyc_ppu.oam[1] = 1; cyc_ppu.oam[2] = 0; cyc_ppu.oam[3] = 50;
  cyc_background_capture_enable(true);
  ppu_fixture_write(1, 0x1E);
  ppu_fixture_run_to(241, 1);
  // Stepping one dot past 241,1 lets the second run cover a whole frame, so the capture reports
  // complete.
  ppu_finish_dot();
  ppu_fixture_run_to(241, 1);
  cyc_background_capture_enable(false);
  EXPECT_EQ(cyc_ppu_picture[31 * 256 + 52], 0x2A);
  EXPECT_EQ(cyc_bg_capture.picture[31 * 256 + 52], 0x0F);
  EXPECT_EQ(cyc_bg_capture.complete, 1);
}

// Port 3 and port 5 are both refused, and a refused port leaves the earlier port and trigger
// unchanged. X 300 lies outside the 256-column picture, so the status reports -1,-1.
TEST(Zapper, PortAndAim) {
  EXPECT_FALSE(cyc_zapper_set_port(3));
  ASSERT_TRUE(cyc_zapper_set_port(2));
  cyc_zapper_set(300, 10, 1);
  CycZapperStatus st;
  cyc_zapper_status(&st);
  EXPECT_EQ(st.port, 2);
  EXPECT_EQ(st.x, -1);
  EXPECT_EQ(st.y, -1);
  EXPECT_EQ(st.trigger, 1);
  cyc_zapper_sense_light(0, 0, 0x30);
  cyc_zapper_status(&st);
  EXPECT_EQ(st.light, 0);
  EXPECT_FALSE(cyc_zapper_set_port(5));
  EXPECT_EQ(cyc_zapper.port, 2);
  EXPECT_EQ(cyc_zapper.trigger, 1);
}

// The aim at 100,100 senses column 104 but not column 105, and only a bright color lights it. The
// light then lasts exactly 6820 dots: it is still lit at dot 7819 and dark at dot 7820.
TEST(Zapper, BrightPixelNearTheAimLightsTheSensorFor6820Dots) {
  cyc_palette_build();
  ASSERT_TRUE(cyc_zapper_set_port(1));
  cyc_zapper_set(100, 100, 0);
  cyc_zapper_sense_light(105, 100, 0x30);  // five columns right: outside the area
  EXPECT_EQ(cyc_zapper.light_until, 0u);
  cyc_zapper_sense_light(104, 96, 0x0F);   // inside, but black
  EXPECT_EQ(cyc_zapper.light_until, 0u);
  cyc_zapper.ppu_dots = 1000;
  cyc_zapper_sense_light(104, 96, 0x30);
  EXPECT_EQ(cyc_zapper.light_until, 1000u + 6820u);
  CycZapperStatus st;
  cyc_zapper.ppu_dots = 1000 + 6819;
  cyc_zapper_status(&st);
  EXPECT_EQ(st.light, 1);
  cyc_zapper.ppu_dots = 1000 + 6820;
  cyc_zapper_status(&st);
  EXPECT_EQ(st.light, 0);
  // Unplugging the Zapper again keeps it out of later tests.
  cyc_zapper_set_port(0);
}

TEST(Zapper, PictureUnitCountsDotsAndReportsPixels) {
  ppu_fixture_power_on();
  ASSERT_TRUE(cyc_zapper_set_port(1));
  cyc_zapper_set(128, 120, 0);
  ppu_fixture_dots(4);
  cyc_ppu.palette[0] = 0x30;  // white backdrop
  ppu_fixture_run_to(121, 0);
  EXPECT_EQ(cyc_zapper.ppu_dots, 121u * 341u);
  CycZapperStatus st;
  cyc_zapper_status(&st);
  EXPECT_EQ(st.light, 1);
  cyc_zapper_set_port(0);
}

// A light deadline more than 6820 dots past the count (6821 at count 0) is refused, and so is X
// 256.
TEST(Zapper, RecordCheck) {
  CycZapper z{};
  z.port = 1;
  z.x = z.y = -1;
  EXPECT_TRUE(cyc_zapper_record_valid(&z));
  z.light_until = 6821;
  EXPECT_FALSE(cyc_zapper_record_valid(&z));
  // Near the top of the dot count the light deadline must not wrap into a refusal.
  z.ppu_dots = ~0ull - 10;
  z.light_until = ~0ull;
  EXPECT_TRUE(cyc_zapper_record_valid(&z));
  z.ppu_dots = 0;
  z.light_until = 0;
  z.x = 256;
  z.y = 0;
  EXPECT_FALSE(cyc_zapper_record_valid(&z));
}
