// Two filters a host can run on each finished game picture before presenting
// it, in place on four-byte pixels (bytes 0..2 colour, byte 3 alpha, any
// order): the frame blend averages a picture with the previous one (for games
// that flicker sprites on alternate frames), and the flash detector tones down
// sudden brightness jumps and rapid light-dark alternation toward the previous
// picture (for photosensitive players).
#pragma once

#include <cstdint>

struct LauncherFrameBlend {
    uint32_t* history;  // the remembered picture, rows packed
    int64_t capacity;   // pixels the history can hold (grows, never shrinks)
    int32_t width, height;
    bool has_previous;
};

struct LauncherFlashDetector {
    uint32_t* history;  // the last output picture, rows packed
    int64_t capacity;
    int32_t width, height;
    int32_t has_history;
    int32_t threshold;  // 0..255; 0 switches the filter off
    int32_t output_means[3];
    int32_t input_means[3];
    int32_t streak;     // consecutive pictures toned down
    int32_t direction;  // 1 brighter, -1 darker, 0 none yet
    int32_t hold;       // pictures left in the flash window
    int64_t frames;
    int64_t limited;
    int64_t reversals;
    int32_t largest_change;
};

struct LauncherFlashStats {
    int64_t frames;
    int64_t limited;
    int64_t reversals;
    uint32_t largest_change;
    uint32_t window_active;
};
static_assert(sizeof(LauncherFlashStats) == 32, "the flash report is 32 bytes");

LauncherFrameBlend* vog_frame_blend_create();
void vog_frame_blend_destroy(LauncherFrameBlend* state);
void vog_frame_blend_reset(LauncherFrameBlend* state);
// Blends with the remembered picture and remembers the incoming one; true when
// a blend happened.
bool vog_frame_blend(LauncherFrameBlend* state, uint32_t* pixels, int width, int height, int stride);
// Blends with the remembered picture and keeps it.
bool vog_frame_blend_apply(LauncherFrameBlend* state, uint32_t* pixels, int width, int height, int stride);

LauncherFlashDetector* vog_flash_create();
void vog_flash_destroy(LauncherFlashDetector* state);
void vog_flash_set_threshold(LauncherFlashDetector* state, int value);
int vog_flash_threshold(const LauncherFlashDetector* state);
void vog_flash_reset(LauncherFlashDetector* state);
// True when this picture was toned down.
bool vog_flash_filter(LauncherFlashDetector* state, uint32_t* pixels, int width, int height, int stride);
void vog_flash_stats(const LauncherFlashDetector* state, LauncherFlashStats* out);
