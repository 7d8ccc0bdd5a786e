#include "frontend/picture_queries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cart/board.h"
#include "cart/cart.h"
#include "core/background_capture.h"
#include "core/palette.h"
#include "runtime/state/registry.h"

namespace {

constexpr const char* kSectionName = "cyc.background";
// One capture value per pixel of a 256 x 240 frame; the payload stores each one as two bytes after
// an 8-byte header.
constexpr int32_t kPixels = 256 * 240;
bool g_section_registered = false;

const CycPpuLine& line_record(int32_t line) {
  if (line < 0) line = 0;
  if (line > 239) line = 239;
  return cyc_ppu_lines[line];
}

// Moves the mask's top three bits to bits 6..8, so a 6-bit colour ORed with the result indexes one
// of eight 64-entry blocks of cyc_palette.argb; mask 0xA0 gives 5 << 6 = 320.
uint32_t line239_emphasis() { return static_cast<uint32_t>((cyc_ppu_lines[239].mask >> 5) & 7) << 6; }

// The checks shared by the validator and the loader: exact length, magic,
// delay-line colours within 6 bits, picture values within 9 bits.
bool payload_valid(const uint8_t* data, int length) {
  if (!data || length != CYC_BACKGROUND_PAYLOAD_SIZE) return false;
  if (std::memcmp(data, "BG01", 4) != 0) return false;
  for (int i = 0; i < 4; ++i)
    if (data[4 + i] > 63) return false;
  for (int32_t i = 0; i < kPixels; ++i) {
    // Values are little-endian pairs starting at byte 8, and each must fit the 9 bits of colour
    // plus emphasis that to_argb indexes.
    const uint16_t v = static_cast<uint16_t>(data[8 + 2 * i] | (data[9 + 2 * i] << 8));
    if (v > 511) return false;
  }
  return true;
}

}  // namespace

int32_t cyc_present_line_scroll_x(int32_t line) {
  const CycPpuLine& l = line_record(line);
  const int32_t coarse = l.v & 0x1F;
  const int32_t nt_x = (l.v >> 10) & 1;
  // Coarse X comes from bits 0..4 of v and the nametable bit from bit 10. Adding 496 and masking
  // with 0x1F8 takes 16 off modulo 512 and keeps a multiple of 8: coarse 2, nametable 0, fine 3
  // gives (16 + 496) & 0x1F8 = 0, then 0 | 3 = 3.
  return (((nt_x * 32 + coarse) * 8 + 496) & 0x1F8) | (l.fine_x & 7);
}

int32_t cyc_present_line_scroll_y(int32_t line) {
  const CycPpuLine& l = line_record(line);
  const int32_t coarse = (l.v >> 5) & 0x1F;
  const int32_t nt_y = (l.v >> 11) & 1;
  const int32_t fine = (l.v >> 12) & 7;
  // A nametable counts 30 tile rows, so coarse 5, nametable 1, fine 2 gives (5 + 30) * 8 + 2 =
  // 282.
  return (coarse + 30 * nt_y) * 8 + fine;
}

uint16_t cyc_present_line_bg_table(int32_t line) { return (line_record(line).tables & 0x10) ? 0x1000 : 0; }
uint16_t cyc_present_line_sprite_table(int32_t line) { return (line_record(line).tables & 0x08) ? 0x1000 : 0; }
int32_t cyc_present_line_tall_sprites(int32_t line) { return (line_record(line).tables & 0x20) ? 1 : 0; }
uint8_t cyc_present_line_mask(int32_t line) { return line_record(line).mask; }
const CycPpuLine* cyc_present_line(int32_t line) { return &line_record(line); }
const uint8_t* cyc_present_oam() { return cyc_ppu.oam; }

uint8_t cyc_present_chr_byte(uint16_t address) {
  const CycCart& c = cyc_cart;
  // Pattern memory takes only 13 address bits, so 0x3234 reads as 0x1234.
  address &= 0x1FFF;
  if (!c.chr_data || c.chr_size == 0) return 0;
  if (c.board == 5) {
    uint32_t offset = cyc_board_mmc5_chr_address(address);
    // Pattern RAM wraps like the board's own reads; ROM beyond its end reads nothing.
    if (c.chr_is_ram) return c.chr_data[offset % c.chr_size];
    return offset < c.chr_size ? c.chr_data[offset] : 0;
  }
  // Other boards split the space into eight 1 KiB banks: 0x1234 reads chr_off[4] ORed with 0x234.
  uint32_t offset = c.chr_off[(address >> 10) & 7] | (address & 0x3FF);
  if (c.chr_is_ram) return c.chr_data[offset % c.chr_size];
  return offset < c.chr_size ? c.chr_data[offset] : 0;
}

uint8_t cyc_present_nametable_byte(uint16_t address) {
  const CycCart& c = cyc_cart;
  const uint16_t low = address & 0x3FF;
  // The board chooses the page, but only its 0x400 bit is kept, so every read lands in one of two
  // pages.
  if (cyc_board_maps_nametables(c.board)) {
    const uint16_t page = cyc_board_nametable_map(address) & 0x400;
    return cyc_ppu.ciram[page | low];
  }
  // Four-screen cartridges index all four pages with address bits 10 and 11.
  if (c.header.four_screen) return cyc_ppu.ciram[(address & 0xC00) | low];
  uint16_t page = 0;
  // Under mode 0, address 0x2C05 has A11 set and reads ciram[0x405]; mode 3 pins every address to
  // the upper page, and any other mode to the lower one.
  switch (c.mirroring) {
    case 0: page = (address & 0x800) ? 0x400 : 0; break;  // horizontal: A11 picks the page
    case 1: page = (address & 0x400) ? 0x400 : 0; break;  // vertical: A10
    case 3: page = 0x400; break;
    default: page = 0; break;
  }
  return cyc_ppu.ciram[page | low];
}

uint8_t cyc_present_palette_entry(uint32_t index) { return cyc_ppu.palette[index & 0x1F] & 0x3F; }

uint32_t cyc_present_palette_argb(uint32_t index) {
  return cyc_palette.argb[cyc_present_palette_entry(index) | line239_emphasis()];
}

uint32_t cyc_present_colour_argb(uint32_t colour) { return cyc_palette.argb[(colour & 0x3F) | line239_emphasis()]; }

// Enabling and disabling both restart the capture: stage and picture are zeroed and complete is
// cleared, so to_argb fails until a load supplies a complete picture.
void cyc_background_enable(bool on) {
  if (on && !g_section_registered) {
    if (!cyc_state_section_register(kSectionName, cyc_background_save, cyc_background_load) ||
        !cyc_state_section_set_validator(kSectionName, cyc_background_validate)) {
      std::fprintf(stderr, "[cyc presentation] cannot register background state\n");
      std::abort();
    }
    g_section_registered = true;
  }
  cyc_bg_capture.active = on ? 1 : 0;
  cyc_bg_capture.complete = 0;
  std::memset(cyc_bg_capture.stage, 0, sizeof cyc_bg_capture.stage);
  std::memset(cyc_bg_capture.picture, 0, sizeof cyc_bg_capture.picture);
}

// Returns 0 while inactive, -1 when the buffer is missing or too small, and otherwise the full
// payload size.
int cyc_background_save(uint8_t* buffer, int capacity) {
  if (!cyc_bg_capture.active) return 0;
  if (!buffer || capacity < CYC_BACKGROUND_PAYLOAD_SIZE) return -1;
  std::memcpy(buffer, "BG01", 4);
  std::memcpy(buffer + 4, cyc_bg_capture.stage, 4);
  for (int32_t i = 0; i < kPixels; ++i) {
    const uint16_t v = cyc_bg_capture.picture[i];
    buffer[8 + 2 * i] = static_cast<uint8_t>(v & 0xFF);
    buffer[9 + 2 * i] = static_cast<uint8_t>(v >> 8);
  }
  return CYC_BACKGROUND_PAYLOAD_SIZE;
}

// An inactive capture or an empty section is accepted, so states without the section still pass
// validation.
int cyc_background_validate(const uint8_t* data, int length) {
  if (!cyc_bg_capture.active || length == 0) return 1;
  return payload_valid(data, length) ? 1 : 0;
}

int cyc_background_load(const uint8_t* data, int length) {
  if (!cyc_bg_capture.active) return 1;
  // An empty section means the state carried no capture, so complete is cleared and a picture from
  // before the load is not shown.
  if (length == 0) {
    cyc_bg_capture.complete = 0;
    return 1;
  }
  // Nothing is copied unless the whole payload checks out, so a refused load leaves the previous
  // capture intact.
  if (!payload_valid(data, length)) return 0;
  std::memcpy(cyc_bg_capture.stage, data + 4, 4);
  for (int32_t i = 0; i < kPixels; ++i)
    cyc_bg_capture.picture[i] = static_cast<uint16_t>(data[8 + 2 * i] | (data[9 + 2 * i] << 8));
  cyc_bg_capture.complete = 1;
  return 1;
}

bool cyc_background_to_argb(uint32_t* out) {
  if (!cyc_bg_capture.active || !cyc_bg_capture.complete || !out) return false;
  const uint32_t* palette = cyc_palette.argb;
  for (int32_t i = 0; i < kPixels; ++i) out[i] = palette[cyc_bg_capture.picture[i] & 0x1FF];
  return true;
}

void cyc_present_draw_tile(uint32_t* out, int32_t width, int32_t height, int32_t x, int32_t y, uint16_t pattern,
                           uint32_t palette, uint32_t flags, const uint8_t* behind_map, uint8_t* coverage_map) {
  if (!out) return;
  for (int32_t r = 0; r < 8; ++r) {
    const int32_t py = y + r;
    if (py < 0 || py >= height) continue;
    const int32_t row = (flags & 2) ? 7 - r : r;
    // Each row has its low plane byte at pattern + row and its high plane byte 8 bytes later.
    const uint8_t lo = cyc_present_chr_byte(static_cast<uint16_t>(pattern + row));
    const uint8_t hi = cyc_present_chr_byte(static_cast<uint16_t>(pattern + row + 8));
    for (int32_t p = 0; p < 8; ++p) {
      const int32_t px = x + p;
      if (px < 0 || px >= width) continue;
      const int32_t bit = (flags & 1) ? p : 7 - p;
      const uint32_t value = ((lo >> bit) & 1) | (((hi >> bit) & 1) << 1);
      if (value == 0) continue;
      const size_t at = static_cast<size_t>(py) * width + px;
      if ((flags & 4) && behind_map && behind_map[at]) continue;
      // With palette 1 and value 2 the entry is 6; the mask keeps the index within 32 entries.
      out[at] = cyc_present_palette_argb((palette * 4 + value) & 0x1F);
      if (coverage_map) coverage_map[at] = 1;
    }
  }
}

void cyc_present_draw_sprites(uint32_t* out, int32_t row_length, int32_t height_limit, int32_t x_offset,
                              const uint8_t* behind_map, CycPresentSpriteFilter filter, void* user) {
  if (!out) return;
  const uint8_t* oam = cyc_ppu.oam;
  // Slots run from 63 down to 0, so lower slots are drawn last and end up on top.
  for (int32_t slot = 63; slot >= 0; --slot) {
    const uint8_t* e = oam + slot * 4;
    const int32_t sy = e[0], tile = e[1], attr = e[2], sx = e[3];
    if (sy > 238) continue;
    const int32_t first = sy + 1;
    // The callback sees a copy of the first line's record: it may change the
    // pattern table it is drawn from, never the machine's own record.
    CycPpuLine first_line = cyc_ppu_lines[first];
    if (!(first_line.mask & 0x10)) continue;
    const int32_t height = (first_line.tables & 0x20) ? 16 : 8;
    int32_t draw_x = sx + x_offset;
    // A filter that returns 0 drops the sprite. It may also move draw_x or change the tables of
    // the copied record before the base address is chosen below.
    if (filter && !filter(slot, sx, first, &draw_x, user, &first_line)) continue;
    // Only a sprite the filter left in place obeys the left-column clipping below.
    const bool moved = draw_x != sx + x_offset;
    uint16_t base;
    // Tall sprites take their table from tile bit 0 and start at the even tile; 8 x 8 sprites use
    // the first line's sprite table.
    if (height == 16) base = static_cast<uint16_t>(((tile & 1) ? 0x1000 : 0) + (tile & 0xFE) * 16);
    else base = static_cast<uint16_t>(((first_line.tables & 0x08) ? 0x1000 : 0) + tile * 16);
    for (int32_t r = 0; r < height; ++r) {
      const int32_t line = first + r;
      if (line >= 240 || line >= height_limit) break;
      const int32_t row = (attr & 0x80) ? height - 1 - r : r;
      // Rows 8..15 of a tall sprite move 16 bytes on to the next tile, so row 10 reads base + 2 +
      // 16.
      const uint16_t address = static_cast<uint16_t>(base + (row & 7) + (row & 8) * 2);
      const uint8_t lo = cyc_present_chr_byte(address);
      const uint8_t hi = cyc_present_chr_byte(static_cast<uint16_t>(address + 8));
      const bool left_hidden = !(cyc_ppu_lines[line].mask & 0x04);
      for (int32_t p = 0; p < 8; ++p) {
        const int32_t col = draw_x + p;
        if (col < 0 || col >= row_length) continue;
        // The test uses the sprite's own X, so only pixels falling in columns 0..7 are hidden, and
        // only on lines whose mask clears bit 0x04.
        if (!moved && left_hidden && sx + p < 8) continue;
        const int32_t bit = (attr & 0x40) ? p : 7 - p;
        const uint32_t value = ((lo >> bit) & 1) | (((hi >> bit) & 1) << 1);
        if (value == 0) continue;
        const size_t at = static_cast<size_t>(line) * row_length + col;
        if ((attr & 0x20) && behind_map && behind_map[at]) continue;
        // Sprite colours come from palette entries 16..31: attribute palette 2 with value 1 gives
        // 25.
        out[at] = cyc_present_palette_argb(16 + (attr & 3) * 4 + value);
      }
    }
  }
}

// The next enable registers the section again.
void cyc_background_forget_registration_for_tests() { g_section_registered = false; }
