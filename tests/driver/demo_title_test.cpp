// The demo cartridge's first picture says what it is: its status bar carries
// the title and the keys, drawn with the font in the cartridge's own character
// ROM, and stays put while the playfield above it scrolls.
#include <stb/stb_image.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "run_program.h"

namespace {

struct Picture {
  int w = 0, h = 0;
  std::string rgb;
  uint32_t at(int x, int y) const {
    const size_t i = (size_t(y) * w + x) * 3;
    return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]);
  }
};

Picture load(const std::string& path) {
  Picture p;
  int n = 0;
  unsigned char* px = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
  if (px) p.rgb.assign(reinterpret_cast<char*>(px), size_t(p.w) * p.h * 3);
  stbi_image_free(px);
  return p;
}

// Reads one row of 8x8 cells back into text: a cell is the tile of the
// background character table whose lit pixels (any colour but the backdrop at
// the picture's top-left of the bar) match it exactly; '?' when none does.
std::string read_row(const Picture& p, const std::string& chr, int row) {
  const uint32_t backdrop = p.at(0, row * 8);
  std::string text;
  for (int col = 0; col < 32; ++col) {
    char found = '?';
    for (int tile = 0x20; tile < 0x80 && found == '?'; ++tile) {
      bool same = true;
      for (int y = 0; y < 8 && same; ++y) {
        const uint8_t bits = uint8_t(chr[tile * 16 + y]) | uint8_t(chr[tile * 16 + 8 + y]);
        for (int x = 0; x < 8 && same; ++x)
          same = ((bits >> (7 - x)) & 1) == (p.at(col * 8 + x, row * 8 + y) != backdrop);
      }
      if (same) found = char(tile);
    }
    text += found;
  }
  return text;
}

TEST(DemoTitle, StatusBarNamesTheCartridgeAndItsKeysAndDoesNotScroll) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const std::string image = read_whole(rom);
  ASSERT_EQ(image.size(), 16u + 128 * 1024 + 8 * 1024) << "demo cartridge not built: " << rom;
  const std::string chr = image.substr(16 + 128 * 1024);
  char tmpl[] = "/tmp/cyc_demo_title_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // Early frames: the sprites have not reached the bar yet.
  const ProgramResult r = run_program(binary_path("cyc_interp"),
                                      {rom, "--frames", "13", "--screenshot", dir + "/s.png", "--shot-every", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The run report counts the background tiles that drew these frames.
  unsigned long long tiles = 0;
  const size_t at = r.out.find("raster_output_tiles: tiles=");
  ASSERT_NE(at, std::string::npos) << r.out;
  tiles = std::strtoull(r.out.c_str() + at + 27, nullptr, 10);
  EXPECT_GT(tiles, 0u);
  EXPECT_LE(tiles, 13u * 241 * 34);
  const Picture a = load(dir + "/s_00010.png"), b = load(dir + "/s_00012.png");
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_EQ(a.w, 256);
  ASSERT_EQ(b.w, 256);
  EXPECT_NE(a.rgb.substr(0, 256 * 3 * 8), b.rgb.substr(0, 256 * 3 * 8)) << "the camera steps every other frame";
  for (const Picture* p : {&a, &b}) {
    EXPECT_EQ(read_row(*p, chr, 24), std::string(32, ' '));
    EXPECT_EQ(read_row(*p, chr, 25), "   CINDERFIST2 DEMO CARTRIDGE   ");
    EXPECT_EQ(read_row(*p, chr, 26), std::string(32, ' '));
    EXPECT_EQ(read_row(*p, chr, 27), "  ARROWS/D-PAD MOVE  Z/A BEEPS  ");
  }
}

}  // namespace
