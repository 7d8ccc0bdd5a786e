// Emoji sequences in UTF-8 text, and the flag sheet that turns a
// regional-indicator pair into a small coloured picture. This platform has no
// system colour-emoji renderer: flags are the only pictures.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherEmojiImage {
    int32_t width;
    int32_t height;
    unsigned char* pixels;  // RGBA rows from the top; heap-owned
};

int vog_utf8_decode(const unsigned char* bytes, size_t available, uint32_t* code_point);
// The UTF-8 of a code point (1 to 4 bytes, no terminator); the bytes written.
size_t vog_utf8_encode(unsigned code_point, char* out);
size_t vog_emoji_match(const unsigned char* bytes, size_t available);
bool vog_emoji_find_run(const char* text, size_t end, size_t from, size_t* out_start, size_t* out_length);

const char* vog_emoji_backend_name();
bool vog_emoji_backend_available();
bool vog_emoji_render(const char* text, size_t length, int pixel_height, LauncherEmojiImage* out);
void vog_emoji_image_free(LauncherEmojiImage* image);

// Stand-ins for a system colour-emoji renderer this platform does not have.
int vog_emoji_system_available();
int vog_emoji_system_render(const char* text, size_t length, int pixel_height, LauncherEmojiImage* out);
const char* vog_emoji_system_name();

bool vog_flag_atlas_load(const char* path);
bool vog_flag_atlas_loaded();
bool vog_flag_atlas_has(char a, char b);
bool vog_flag_from_regional_pair(const char* bytes, size_t length, char* a, char* b);
bool vog_flag_render(char a, char b, int pixel_height, LauncherEmojiImage* out);
// Cell size of the loaded sheet (0 x 0 when none).
void vog_flag_atlas_cell_size(int* width, int* height);
