// Presentation widths, deferral, restore and the pillarboxing compositor.
#include <gtest/gtest.h>

#include "core/event_ring.h"
#include "core/palette.h"
#include "core/ppu.h"
#include "frontend/present_compositor.h"
#include "support/process_state_guard.h"

namespace {

// Fixture that starts every test with the presentation state and event ring reset, so event counts
// only see the test's own changes; the palette is built once per process, and each picture pixel
// holds its column's low six bits, so column x shows palette entry x & 0x3F.
class Compositor : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_present_reset_for_tests();
    cyc_ring_reset();
    if (!cyc_palette_built) cyc_palette_build();
    // A picture whose every pixel is distinct enough to find its column.
    for (uint32_t i = 0; i < CYC_PPU_PIXELS; ++i) cyc_ppu_picture[i] = static_cast<uint16_t>((i % 256) & 0x3F);
  }
  static uint64_t video_events() { return cyc_ring_kind_total(CYC_EV_VIDEO); }
};

// Degenerate drawables (zero, negative, square) fall back to the stock 256, and a very wide one is
// held at 854, the widest fitted width.
TEST_F(Compositor, FittedWidthFollowsTheDrawableAspect) {
  struct Case {
    int32_t w, h, width;
  } cases[] = {{0, 0, 256}, {1920, 1080, 426}, {3440, 1440, 574}, {5120, 1440, 854},
               {1000, 1000, 256}, {-5, 100, 256}, {10000, 100, 854}};
  for (const Case& c : cases) EXPECT_EQ(cyc_present_fit_width(c.w, c.h), c.width) << c.w << "x" << c.h;
  cyc_present_set_drawable(1920, 1080);
  present_set_mode(4);
  EXPECT_EQ(cyc_present_get_width(), 426);
  cyc_present_set_drawable(5120, 1440);  // mode 4 follows the drawable at once
  EXPECT_EQ(cyc_present_get_width(), 854);
}

// An out-of-range mode is ignored: the mode stays 0, the width stays 256 and no event is recorded.
// Repeating the current mode records nothing.
TEST_F(Compositor, ModesSetWidthsAndRecordOneEventPerChange) {
  present_set_mode(7);
  EXPECT_EQ(cyc_present_get_mode(), 0);
  EXPECT_EQ(cyc_present_get_width(), 256);
  EXPECT_EQ(video_events(), 0u);
  present_set_mode(2);
  EXPECT_EQ(cyc_present_get_width(), 560);
  present_set_mode(2);
  EXPECT_EQ(video_events(), 1u);
  EXPECT_STREQ(cyc_present_mode_name(2), "21:9");
  EXPECT_STREQ(cyc_present_mode_name(9), "?");
  // Setting a width directly holds it at 864 at most and takes 301 down to 300, and leaves the
  // mode at 0.
  cyc_present_set_width(1001);
  EXPECT_EQ(cyc_present_get_width(), 864);
  cyc_present_set_width(301);
  EXPECT_EQ(cyc_present_get_width(), 300);
  EXPECT_EQ(cyc_present_get_mode(), 0);
}

// While changes are deferred, a mode change is only pending; apply_pending applies it, records its
// one event and returns true, and it returns false when nothing is pending.
TEST_F(Compositor, DeferredChangeWaitsForTheNextPresent) {
  cyc_present_defer_changes();
  present_set_mode(1);
  EXPECT_EQ(cyc_present_get_width(), 256);
  EXPECT_EQ(video_events(), 0u);
  EXPECT_TRUE(cyc_present_apply_pending());
  EXPECT_EQ(cyc_present_get_width(), 426);
  EXPECT_EQ(video_events(), 1u);
  EXPECT_FALSE(cyc_present_apply_pending());
  // Going there and back before a present changes nothing.
  present_set_mode(0);
  present_set_mode(1);
  EXPECT_FALSE(cyc_present_apply_pending());
  EXPECT_EQ(video_events(), 1u);
}

// Restore takes mode, width and drawable as given (600 although mode 4 would fit 426) and records
// a video event as the ring's newest entry.
TEST_F(Compositor, RestoreTakesTheGeometryExactlyOrNothing) {
  EXPECT_TRUE(cyc_present_restore(4, 600, 1920, 1080));
  EXPECT_EQ(cyc_present_get_width(), 600);  // no fitting
  EXPECT_EQ(cyc_present_get_mode(), 4);
  int32_t w = 0, h = 0;
  cyc_present_get_drawable(&w, &h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  CycEvent e{};
  ASSERT_TRUE(cyc_ring_get(cyc_ring_count() - 1, &e));
  EXPECT_EQ(e.kind, CYC_EV_VIDEO);
  struct Bad {
    int32_t mode, width, dw, dh;
  } refused[] = {{0, 257, 0, 0}, {0, 256, 100, 0}, {5, 256, 0, 0}, {0, 866, 0, 0}, {0, 254, 0, 0}, {0, 256, -1, 5}};
  for (const Bad& b : refused) {
    EXPECT_FALSE(cyc_present_restore(b.mode, b.width, b.dw, b.dh)) << b.mode << " " << b.width;
    EXPECT_EQ(cyc_present_get_width(), 600);
    EXPECT_EQ(cyc_present_get_mode(), 4);
  }
  // Restore applies at once even when changes are deferred.
  cyc_present_defer_changes();
  EXPECT_TRUE(cyc_present_restore(0, 256, 0, 0));
  EXPECT_EQ(cyc_present_get_width(), 256);
}

// At the stock width, compose returns the same buffer until invalidate; a[5] is palette entry 5
// because column 5 holds 5.
TEST_F(Compositor, StockWidthHandsBackTheNativePictureCountedOncePerGeneration) {
  int32_t w = 0, h = 0;
  const uint32_t* a = cyc_present_compose(&w, &h);
  const uint32_t* b = cyc_present_compose(&w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[5], cyc_palette.argb[5]);
  CycPresentStats s{};
  cyc_present_get_stats(&s);
  EXPECT_EQ(s.native, 1u);
  cyc_present_invalidate();
  cyc_present_compose(&w, &h);
  cyc_present_get_stats(&s);
  EXPECT_EQ(s.native, 2u);
  EXPECT_EQ(s.pillarboxed, 0u);
}

// Mode 1 gives 426 columns; the picture starts at (426 - 256) / 2 = 85, so columns 0..84 and
// 341..425 are opaque black.
TEST_F(Compositor, WideWidthPillarboxesTheNativePicture) {
  present_set_mode(1);
  int32_t w = 0, h = 0;
  const uint32_t* p = cyc_present_compose(&w, &h);
  ASSERT_EQ(w, 426);
  ASSERT_EQ(h, 240);
  for (int32_t y : {0, 119, 239}) {
    const uint32_t* row = p + y * 426;
    for (int32_t x = 0; x < 85; ++x) ASSERT_EQ(row[x], 0xFF000000u) << x;
    for (int32_t x = 85; x < 341; ++x) ASSERT_EQ(row[x], cyc_palette.argb[(x - 85) & 0x3F]) << x;
    for (int32_t x = 341; x < 426; ++x) ASSERT_EQ(row[x], 0xFF000000u) << x;
  }
  cyc_present_compose(&w, &h);
  cyc_present_compose(&w, &h);
  CycPresentStats s{};
  cyc_present_get_stats(&s);
  // Three composes without invalidate count one pillarboxed picture.
  EXPECT_EQ(s.pillarboxed, 1u);
  EXPECT_EQ(cyc_present_native_offset(426), 85);
  EXPECT_EQ(cyc_present_native_offset(256), 0);
  int32_t span = 0;
  EXPECT_EQ(cyc_present_native_x0(&span), 85);
  // The span 170 equals 426 - 256, the two pillars together.
  EXPECT_EQ(span, 170);
}

// A composer that paints the pillars grey and says it placed the picture at 10.
int paint_grey(uint32_t* out, int32_t width, int32_t height, int32_t x0, const uint32_t* native, void* user) {
  // The counter behind user records each call; returning 1 tells the compositor the picture was
  // composed here, at the x0 of 10 it sets.
  ++*static_cast<int*>(user);
  for (int32_t i = 0; i < width * height; ++i) out[i] = 0xFF808080u;
  cyc_present_set_native_x0(10);
  return 1;
}
// Returning 0 declines the frame, and the white pixel written here must not survive.
int decline(uint32_t* out, int32_t width, int32_t height, int32_t x0, const uint32_t* native, void* user) {
  out[0] = 0xFFFFFFFFu;
  return 0;
}

// Margins of 5 and 20 around the composer's x0 of 10 keep columns 5..285 from the composer and
// black out the rest.
TEST_F(Compositor, ComposerMarginsAndOverrideShapeTheWidePicture) {
  int calls = 0;
  cyc_present_set_composer(paint_grey, &calls);
  EXPECT_TRUE(cyc_present_has_composer());
  cyc_present_set_composer_margins(5, 20);
  present_set_mode(1);
  int32_t w = 0, h = 0;
  const uint32_t* p = cyc_present_compose(&w, &h);
  cyc_present_compose(&w, &h);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cyc_present_native_offset(426), 10);
  // Left blackout 10 - 5 = 5 pixels; the right one from 10 + 256 + 20 = 286.
  EXPECT_EQ(p[4], 0xFF000000u);
  EXPECT_EQ(p[5], 0xFF808080u);
  EXPECT_EQ(p[285], 0xFF808080u);
  EXPECT_EQ(p[286], 0xFF000000u);
  EXPECT_EQ(p[425], 0xFF000000u);
  // Stock width asks the composer only with the stock-compose flag.
  present_set_mode(0);
  const uint32_t* stock = cyc_present_compose(&w, &h);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stock[0], cyc_palette.argb[0]);
  cyc_present_set_stock_compose(true);
  stock = cyc_present_compose(&w, &h);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(stock[0], 0xFF808080u);
  CycPresentStats s{};
  cyc_present_get_stats(&s);
  EXPECT_EQ(s.composed, 2u);
}

// Mode 3 gives 854 columns, so the picture starts at (854 - 256) / 2 = 299, where column 0's entry
// 0 appears; the black p[0] shows the declined output was replaced by a plain pillarbox.
TEST_F(Compositor, ADecliningComposerLeavesAPlainPillarbox) {
  cyc_present_set_composer(decline, nullptr);
  present_set_mode(3);
  int32_t w = 0, h = 0;
  const uint32_t* p = cyc_present_compose(&w, &h);
  EXPECT_EQ(w, 854);
  EXPECT_EQ(p[0], 0xFF000000u);
  EXPECT_EQ(p[299], cyc_palette.argb[0]);
  CycPresentStats s{};
  cyc_present_get_stats(&s);
  EXPECT_EQ(s.pillarboxed, 1u);
  EXPECT_EQ(s.composed, 0u);
}

}  // namespace

// Asking for the picture again (the present, the Zapper mapping, thumbnails)
// reuses the frame's conversion; the next frame's invalidation converts anew.
TEST_F(Compositor, ConsolePictureIsConvertedOncePerFrame) {
  // x0 is 0 at width 256 and 85 at width 426; changing the picture without invalidate still shows
  // the cached conversion.
  for (const int32_t width : {256, 426}) {
    SCOPED_TRACE(width);
    cyc_present_set_width(width);
    cyc_present_invalidate();
    const int32_t x0 = (width - 256) / 2;
    int32_t w = 0, h = 0;
    const uint32_t first = cyc_present_compose(&w, &h)[x0 + 5];
    ASSERT_EQ(first, cyc_palette.argb[5]);
    cyc_ppu_picture[5] = 0x20;  // the machine moved on, no frame ended yet
    EXPECT_EQ(cyc_present_compose(&w, &h)[x0 + 5], first);
    cyc_present_invalidate();
    EXPECT_EQ(cyc_present_compose(&w, &h)[x0 + 5], cyc_palette.argb[0x20]);
    // Putting column 5 back keeps the next width's first check on entry 5.
    cyc_ppu_picture[5] = 5;
  }
}
