// Image files -> OpenGL textures or RGBA pixel buffers, and the launcher's rule
// for turning asset and configured paths into absolute ones.
#pragma once

#include <cstdint>
#include <string>

struct LauncherTexture {
    uint32_t texture;  // GL texture name; 0 when loading failed
    int32_t width;
    int32_t height;
};

// Pictures above this many pixels are refused before decoding (64 MiB of RGBA).
constexpr long long kLauncherTextureMaxPixels = 16777216;

// A negative tolerance means no colour key; otherwise pixels within the
// tolerance of the top-left pixel's colour become transparent.
LauncherTexture vog_load_texture(const char* path, int colour_key_tolerance);
LauncherTexture vog_load_image_texture(const char* path);
LauncherTexture vog_load_keyed_texture(const char* path, int tolerance);
void vog_delete_texture(LauncherTexture* texture);

unsigned char* vog_load_rgba(const char* path, int* width, int* height);
void vog_free_rgba(unsigned char* pixels);

// Pictures shared by the pages, loaded by the launcher's loop and deleted when
// it ends.
struct LauncherSharedTextures {
    LauncherTexture cover, pad, analog_pad, digital_pad, brand, wordmark;
    LauncherTexture carts[5], cart_empty, tpak_empty;
    LauncherTexture verdict_ok, verdict_warn, verdict_bad, verdict_none, memcard;
};
LauncherSharedTextures& vog_shared_textures();

// Absolute form of a path: backslashes become slashes; absolute and drive
// paths stay; anything else is taken relative to the executable's folder.
std::string normalize_path(const char* text);

// The two decisions of the texture loader, apart from GL and files.
bool vog_texture_size_allowed(int width, int height, int gl_max_texture_size);
void vog_apply_colour_key(unsigned char* rgba, int width, int height, int tolerance);
