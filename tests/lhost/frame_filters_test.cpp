// The frame blend and the flash detector on small pictures of one colour,
// where the exact integer results are easy to state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "launcher/shell/launcher_frame_filters.h"

namespace {

// Packs b0..b3 into a pixel in memory order, so each argument lands in the byte position the
// filters read from the pixel buffer.
uint32_t bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    uint32_t v;
    const uint8_t b[4] = {b0, b1, b2, b3};
    std::memcpy(&v, b, 4);
    return v;
}
// Returns byte i counted from the least significant end, which is how the tests pick out one
// channel of a pixel.
uint8_t byte_of(uint32_t v, int i) { return uint8_t(v >> (8 * i)); }

struct Picture {
    int w, h;
    std::vector<uint32_t> px;
    // The size_t cast makes width*height a size_t product rather than an int one; rows are packed
    // tightly, so the matching stride is width*4 bytes.
    Picture(int width, int height, uint32_t fill) : w(width), h(height), px(size_t(width) * height, fill) {}
    void fill(uint32_t v) { std::fill(px.begin(), px.end(), v); }
};

uint32_t grey(uint8_t g) { return bytes(g, g, g, 255); }

TEST(FrameBlend, ByteAverageRoundsDownPerByte) {
    // Each want is (a+b)/2 rounded down, e.g. (0+255)/2 = 127 and (0+1)/2 = 0.
    struct Case { uint8_t a, b, want; } cases[] = {{0, 255, 127}, {1, 2, 1}, {254, 255, 254}, {10, 10, 10}, {0, 1, 0}};
    for (const Case& c : cases) {
        LauncherFrameBlend* s = vog_frame_blend_create();
        Picture p(3, 2, bytes(c.a, c.a, c.a, c.a));
        // The first picture only becomes the remembered one and returns false; blending starts
        // with the second.
        EXPECT_FALSE(vog_frame_blend(s, p.px.data(), 3, 2, 12));
        EXPECT_EQ(p.px[0], bytes(c.a, c.a, c.a, c.a)) << "the first picture is left as it is";
        // Byte 1 keeps the old value a, so its average must stay exactly a, which checks that each
        // byte is averaged on its own.
        p.fill(bytes(c.b, c.a, c.b, c.b));
        EXPECT_TRUE(vog_frame_blend(s, p.px.data(), 3, 2, 12));
        for (int i : {0, 2, 3}) EXPECT_EQ(byte_of(p.px[5], i), c.want) << int(c.a) << "," << int(c.b);
        EXPECT_EQ(byte_of(p.px[5], 1), c.a);
        vog_frame_blend_destroy(s);
    }
}

TEST(FrameBlend, RestartsOnResetAndSizeChangeApplyKeepsHistory) {
    LauncherFrameBlend* s = vog_frame_blend_create();
    Picture a(4, 2, grey(0)), b(4, 2, grey(200));
    EXPECT_FALSE(vog_frame_blend(s, a.px.data(), 4, 2, 16));
    EXPECT_TRUE(vog_frame_blend(s, b.px.data(), 4, 2, 16));
    // Averaging grey 0 with grey 200 gives 100 per colour byte, while alpha stays (255+255)/2 =
    // 255.
    EXPECT_EQ(b.px[0], bytes(100, 100, 100, 255));
    vog_frame_blend_reset(s);
    b.fill(grey(200));
    EXPECT_FALSE(vog_frame_blend(s, b.px.data(), 4, 2, 16));
    EXPECT_EQ(b.px[0], grey(200));
    Picture c(2, 2, grey(50));  // a new size restarts
    // 2x2 differs from the remembered 4x2, so this call remembers c (grey 50) and blends nothing.
    EXPECT_FALSE(vog_frame_blend(s, c.px.data(), 2, 2, 8));
    // apply blends against the remembered picture without replacing it.
    Picture d(2, 2, grey(150));
    EXPECT_TRUE(vog_frame_blend_apply(s, d.px.data(), 2, 2, 8));
    EXPECT_EQ(d.px[3], grey(100));
    d.fill(grey(150));
    // If apply had replaced the history, the second result would be 150 or 125; getting 100 again
    // shows grey 50 is still remembered.
    EXPECT_TRUE(vog_frame_blend_apply(s, d.px.data(), 2, 2, 8));
    EXPECT_EQ(d.px[3], grey(100));
    // A row stride wider than the picture: padding pixels are not touched.
    vog_frame_blend_destroy(s);
    s = vog_frame_blend_create();
    // Three pixels per row with width 2 and stride 12 make px[2] and px[5] padding.
    Picture e(3, 2, grey(7));
    EXPECT_FALSE(vog_frame_blend_apply(s, e.px.data(), 2, 2, 12));  // nothing remembered: no blend
    EXPECT_FALSE(vog_frame_blend(s, e.px.data(), 2, 2, 12));
    std::fill(e.px.begin(), e.px.end(), grey(9));
    EXPECT_TRUE(vog_frame_blend(s, e.px.data(), 2, 2, 12));
    // (7+9)/2 = 8 for visible pixels, while px[2] keeps 9; px[4] is row 1, column 1.
    EXPECT_EQ(e.px[0], grey(8));
    EXPECT_EQ(e.px[2], grey(9));
    EXPECT_EQ(e.px[4], grey(8));
    vog_frame_blend_destroy(s);
}

TEST(FrameFilters, InvalidArgumentsTouchNothing) {
    LauncherFrameBlend* b = vog_frame_blend_create();
    LauncherFlashDetector* f = vog_flash_create();
    Picture p(4, 4, grey(1));
    // Running the rejected calls twice checks that the first round stored nothing that would
    // change the second.
    for (int i = 0; i < 2; ++i) {
        // Stride 15 is below 4*4 = 16 bytes, so the row would not fit.
        EXPECT_FALSE(vog_frame_blend(b, p.px.data(), 4, 4, 15));
        EXPECT_FALSE(vog_frame_blend_apply(b, p.px.data(), 4, 4, 15));
        EXPECT_FALSE(vog_flash_filter(f, p.px.data(), 4, 4, 15));
        EXPECT_FALSE(vog_frame_blend(b, p.px.data(), 0, 4, 16));
        EXPECT_FALSE(vog_frame_blend(nullptr, p.px.data(), 4, 4, 16));
        EXPECT_FALSE(vog_flash_filter(f, nullptr, 4, 4, 16));
    }
    EXPECT_EQ(b->history, nullptr);
    LauncherFlashStats st;
    vog_flash_stats(f, &st);
    EXPECT_EQ(st.frames, 0);
    // With a null detector, st still reads zero frames.
    vog_flash_stats(nullptr, &st);
    EXPECT_EQ(st.frames, 0);
    vog_frame_blend_destroy(b);
    vog_flash_destroy(f);
    // Destroying null must be accepted.
    vog_frame_blend_destroy(nullptr);
    vog_flash_destroy(nullptr);
}

TEST(FlashDetector, ThresholdClampAndOff) {
    LauncherFlashDetector* f = vog_flash_create();
    // The default threshold is 12; settings outside 0..255 are clamped to its ends.
    EXPECT_EQ(vog_flash_threshold(f), 12);
    vog_flash_set_threshold(f, 300);
    EXPECT_EQ(vog_flash_threshold(f), 255);
    vog_flash_set_threshold(f, -5);
    EXPECT_EQ(vog_flash_threshold(f), 0);
    EXPECT_EQ(vog_flash_threshold(nullptr), 0);
    Picture p(8, 8, grey(0));
    // At threshold 0 even full black/white swings pass unchanged, return false and are not counted
    // as frames.
    for (int i = 0; i < 6; ++i) {
        p.fill(grey(i % 2 ? 255 : 0));
        EXPECT_FALSE(vog_flash_filter(f, p.px.data(), 8, 8, 32));
        EXPECT_EQ(p.px[9], grey(i % 2 ? 255 : 0));
    }
    LauncherFlashStats st;
    vog_flash_stats(f, &st);
    EXPECT_EQ(st.frames, 0);
    vog_flash_destroy(f);
}

// A single jump from black to grey 100: toned down twice, then passed.
TEST(FlashDetector, SingleJumpIsEasedInOverTwoPictures) {
    LauncherFlashDetector* f = vog_flash_create();
    Picture p(8, 4, grey(0));
    EXPECT_FALSE(vog_flash_filter(f, p.px.data(), 8, 4, 32));
    // 11 is 100*30/256 rounded down and 22 is 11 + 89*34/256 rounded down, where 89 = 100 - 11.
    const uint8_t want[] = {11, 22, 100, 100, 100};  // w = 30, then 12*256/89 = 34, then unchanged
    for (uint8_t expect : want) {
        // Alpha 77 must come through untouched on every picture.
        p.fill(bytes(100, 100, 100, 77));
        const bool toned = vog_flash_filter(f, p.px.data(), 8, 4, 32);
        EXPECT_EQ(toned, expect != 100);
        EXPECT_EQ(p.px[5], bytes(expect, expect, expect, 77)) << int(expect);
    }
    LauncherFlashStats st;
    vog_flash_stats(f, &st);
    // Six frames: the black start plus the five grey ones, of which the first two were limited.
    EXPECT_EQ(st.frames, 6);
    EXPECT_EQ(st.limited, 2);
    EXPECT_EQ(st.reversals, 0);
    EXPECT_EQ(st.largest_change, 100u);
    EXPECT_EQ(st.window_active, 0u);
    // A steady picture never changes.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(vog_flash_filter(f, p.px.data(), 8, 4, 32));
    vog_flash_destroy(f);
}

// Black and white alternating: one counted reversal opens the window and
// every white picture stays toned down to about 11.
TEST(FlashDetector, AlternationIsHeldDownWhileTheWindowIsRenewed) {
    LauncherFlashDetector* f = vog_flash_create();
    Picture p(8, 4, grey(0));
    // The black start is remembered and passes unchanged.
    vog_flash_filter(f, p.px.data(), 8, 4, 32);
    for (int i = 1; i <= 120; ++i) {
        const bool white = i % 2 == 1;
        p.fill(grey(white ? 255 : 0));
        const bool toned = vog_flash_filter(f, p.px.data(), 8, 4, 32);
        if (white) {
            EXPECT_TRUE(toned) << i;
            EXPECT_EQ(byte_of(p.px[0], 0), 11) << i;
        } else {
            EXPECT_EQ(byte_of(p.px[0], 0), 0) << i;
        }
    }
    LauncherFlashStats st;
    vog_flash_stats(f, &st);
    EXPECT_EQ(st.reversals, 1);
    // All 60 white pictures among the 120 are limited.
    EXPECT_EQ(st.limited, 60);
    EXPECT_EQ(st.window_active, 1u);
    // Reset keeps the counters and restarts the history.
    vog_flash_reset(f);
    p.fill(grey(255));
    EXPECT_FALSE(vog_flash_filter(f, p.px.data(), 8, 4, 32));
    vog_flash_stats(f, &st);
    // 122 = the start frame, 120 alternating frames and this one; reset does not clear the
    // counters.
    EXPECT_EQ(st.frames, 122);
    EXPECT_EQ(st.window_active, 0u);
    vog_flash_destroy(f);
}

}  // namespace
