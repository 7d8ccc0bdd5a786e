// Frame blend and flash detector: plain integer arithmetic over four-byte
// pixels, rows addressed by the caller's stride.
#include "launcher/shell/launcher_frame_filters.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The stride must cover at least width * 4 bytes, which also rules out a negative stride. The
// product is taken in 64 bits, so a large width cannot overflow int.
bool valid(const void* state, const uint32_t* pixels, int width, int height, int stride) {
    return state && pixels && width > 0 && height > 0 && int64_t(stride) >= int64_t(width) * 4;
}

uint8_t* row_of(uint32_t* pixels, int y, int stride) { return reinterpret_cast<uint8_t*>(pixels) + int64_t(y) * stride; }

// Rows may start anywhere the caller's stride puts them: pixels are moved as bytes.
uint32_t load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Byte-wise average rounded down, alpha included.
uint32_t byte_average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

// Makes room for width x height pixels; false (nothing changed) when the
// allocation fails.
bool grow(uint32_t** history, int64_t* capacity, int width, int height) {
    const int64_t need = int64_t(width) * height;
    if (*history && *capacity >= need) return true;
    // The old history is freed without being copied, so its contents are lost. Every caller
    // therefore clears its "has a picture" flag after a successful grow.
    uint32_t* fresh = new (std::nothrow) uint32_t[size_t(need)];
    if (!fresh) return false;
    delete[] *history;
    *history = fresh;
    *capacity = need;
    return true;
}

void copy_in(uint32_t* history, uint32_t* pixels, int width, int height, int stride) {
    // The history rows are packed at width pixels each, whatever stride the caller's rows use.
    for (int y = 0; y < height; ++y) std::memcpy(history + int64_t(y) * width, row_of(pixels, y, stride), size_t(width) * 4);
}

void blend_rows(LauncherFrameBlend* s, uint32_t* pixels, int width, int height, int stride, bool remember) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = row_of(pixels, y, stride);
        uint32_t* h = s->history + int64_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const uint32_t cur = load(row + 4 * x);
            store(row + 4 * x, byte_average(cur, h[x]));
            // With remember set, the history takes the raw incoming picture, not the blended
            // output. A pixel that alternates 0, 200, 0 thus shows 100 on every frame after the
            // first.
            if (remember) h[x] = cur;
        }
    }
}

// Means of channels 0..2 over every 4th pixel of every other row.
void sample_means(uint32_t* pixels, int width, int height, int stride, int32_t out[3]) {
    int64_t sum[3] = {0, 0, 0}, count = 0;
    // width and height are positive, so at least one pixel is sampled and count is never zero. For
    // example, a 10x5 picture samples rows 0, 2, 4 at columns 0, 4, 8, giving 9 samples.
    for (int y = 0; y < height; y += 2) {
        const uint8_t* row = row_of(pixels, y, stride);
        for (int x = 0; x < width; x += 4) {
            for (int c = 0; c < 3; ++c) sum[c] += row[4 * x + c];
            ++count;
        }
    }
    for (int c = 0; c < 3; ++c) out[c] = int32_t(sum[c] / count);
}

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

LauncherFrameBlend* vog_frame_blend_create() {
    LauncherFrameBlend* s = new (std::nothrow) LauncherFrameBlend;
    // The zeroed state has a null history and no previous picture, so the first vog_frame_blend
    // only copies.
    if (s) *s = LauncherFrameBlend{};
    return s;
}

void vog_frame_blend_destroy(LauncherFrameBlend* s) {
    if (!s) return;
    delete[] s->history;
    delete s;
}

void vog_frame_blend_reset(LauncherFrameBlend* s) {
    if (s) s->has_previous = false;
}

bool vog_frame_blend(LauncherFrameBlend* s, uint32_t* pixels, int width, int height, int stride) {
    if (!valid(s, pixels, width, height, stride)) return false;
    // A size change drops the remembered picture, because the history layout depends on width.
    if (width != s->width || height != s->height || !s->history) {
        if (!grow(&s->history, &s->capacity, width, height)) return false;
        s->has_previous = false;
        s->width = width;
        s->height = height;
    }
    const bool had = s->has_previous;
    if (had)
        blend_rows(s, pixels, width, height, stride, true);
    else
        copy_in(s->history, pixels, width, height, stride);
    s->has_previous = true;
    // Returns false for the first picture after a reset or resize, which is left untouched.
    return had;
}

bool vog_frame_blend_apply(LauncherFrameBlend* s, uint32_t* pixels, int width, int height, int stride) {
    if (!valid(s, pixels, width, height, stride)) return false;
    // The history is not updated here. After a mismatch, storage is prepared but no picture is
    // recorded, so calls here keep returning false until vog_frame_blend remembers one.
    if (width == s->width && height == s->height && s->history && s->has_previous) {
        blend_rows(s, pixels, width, height, stride, false);
        return true;
    }
    if (!grow(&s->history, &s->capacity, width, height)) return false;
    s->has_previous = false;
    s->width = width;
    s->height = height;
    return false;
}

LauncherFlashDetector* vog_flash_create() {
    LauncherFlashDetector* s = new (std::nothrow) LauncherFlashDetector;
    if (!s) return nullptr;
    *s = LauncherFlashDetector{};
    s->threshold = 12;
    return s;
}

void vog_flash_destroy(LauncherFlashDetector* s) {
    if (!s) return;
    delete[] s->history;
    delete s;
}

void vog_flash_set_threshold(LauncherFlashDetector* s, int value) {
    if (s) s->threshold = value < 0 ? 0 : value > 255 ? 255 : value;
}

int vog_flash_threshold(const LauncherFlashDetector* s) { return s ? s->threshold : 0; }

void vog_flash_reset(LauncherFlashDetector* s) {
    if (!s) return;
    // Only the tracking state is cleared. The frames, limited, reversals and largest_change
    // counters and the history buffer are kept.
    s->has_history = s->streak = s->direction = s->hold = 0;
}

bool vog_flash_filter(LauncherFlashDetector* s, uint32_t* pixels, int width, int height, int stride) {
    // Returns before the frame count, so pictures seen while switched off are not counted.
    if (!valid(s, pixels, width, height, stride) || s->threshold == 0) return false;
    if (width != s->width || height != s->height || !s->history) {
        if (!grow(&s->history, &s->capacity, width, height)) return false;
        s->has_history = s->streak = s->direction = s->hold = 0;
        s->width = width;
        s->height = height;
    }
    ++s->frames;
    int32_t m[3];
    sample_means(pixels, width, height, stride, m);
    // The first picture seeds both sets of means and the history, and passes unchanged.
    if (!s->has_history) {
        std::memcpy(s->input_means, m, sizeof m);
        std::memcpy(s->output_means, m, sizeof m);
        copy_in(s->history, pixels, width, height, stride);
        s->has_history = 1;
        s->streak = 0;
        return false;
    }
    // How far the input moved, and which way.
    int32_t change = 0, sum = 0;
    // change is the largest per-channel move and sum gives its direction. For example, moves of
    // +20, +15 and -3 give change 20 and sum 32, so the direction is brighter.
    for (int c = 0; c < 3; ++c) {
        const int32_t d = m[c] - s->input_means[c];
        sum += d;
        if (abs32(d) > change) change = abs32(d);
    }
    if (change > s->largest_change) s->largest_change = change;
    const int32_t hold_before = s->hold;
    bool reversal = false;
    if (sum != 0 && change >= s->threshold) {
        const int32_t dir = sum > 0 ? 1 : -1;
        if (s->direction == 0 || s->direction == dir) {
            s->direction = dir;
        } else {
            // A reversal is a significant move against the previous one. It is counted only when
            // no window is already open, but each reversal restarts the window.
            if (hold_before == 0) ++s->reversals;
            s->direction = dir;
            s->hold = 44;  // a window of 45 pictures counting this one
            reversal = true;
        }
    }
    // The reversal picture itself keeps the full 44; every later picture counts the window down.
    if (!reversal && s->hold > 0) --s->hold;
    std::memcpy(s->input_means, m, sizeof m);

    // How far this picture departs from the last one shown.
    int32_t v = 0;
    for (int c = 0; c < 3; ++c) v = abs32(m[c] - s->output_means[c]) > v ? abs32(m[c] - s->output_means[c]) : v;
    // v is measured against the last shown picture. Outside a window at most two pictures in a row
    // are toned down; the third passes and resets the streak.
    if (v > s->threshold && (s->streak <= 1 || s->hold != 0)) {
        // w is the share of the step kept, out of 256. For example, threshold 12 and v 48 give w
        // 64, so each colour moves a quarter of the way from the shown picture toward the new one.
        int32_t w = s->threshold * 256 / v;
        w = w < 1 ? 1 : w > 255 ? 255 : w;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = row_of(pixels, y, stride);
            uint32_t* hist = s->history + int64_t(y) * width;
            for (int x = 0; x < width; ++x) {
                uint8_t* px = row + 4 * x;
                uint8_t h[4];
                std::memcpy(h, &hist[x], 4);
                // The alpha byte is left as it came in. The toned pixel then becomes the history,
                // so the history keeps tracking the output.
                for (int c = 0; c < 3; ++c) px[c] = uint8_t(h[c] + (((int32_t(px[c]) - h[c]) * w) >> 8));
                std::memcpy(&hist[x], px, 4);
            }
        }
        sample_means(pixels, width, height, stride, s->output_means);
        ++s->streak;
        ++s->limited;
        return true;
    }
    // A picture that is not toned down passes unchanged and becomes the new reference.
    s->streak = 0;
    copy_in(s->history, pixels, width, height, stride);
    std::memcpy(s->output_means, m, sizeof m);
    return false;
}

void vog_flash_stats(const LauncherFlashDetector* s, LauncherFlashStats* out) {
    if (!out) return;
    *out = LauncherFlashStats{};
    if (!s) return;
    out->frames = s->frames;
    out->limited = s->limited;
    out->reversals = s->reversals;
    out->largest_change = uint32_t(s->largest_change);
    out->window_active = s->hold > 0 ? 1u : 0u;
}
