// Textures for the launcher's pictures. The header is read first so huge or
// oversized images are refused before any decoding.
#include "launcher/toolkit/launcher_images.h"

#include "runtime/files/file_access.h"

#include <GL/gl.h>
#include <SDL.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Pictures the launcher shows; a larger file is no picture of ours (the
// gallery's own limit is the same).
constexpr uint64_t kImageFileCap = 32ull << 20;

namespace {
// As a namespace-scope object it starts zero-initialised, so every texture's name is 0 until the
// launcher's loop loads it.
LauncherSharedTextures g_shared_textures;
}  // namespace

LauncherSharedTextures& vog_shared_textures() { return g_shared_textures; }

bool vog_texture_size_allowed(int width, int height, int gl_max) {
    if (width <= 0 || height <= 0) return false;
    // The product is taken in long long so that, for example, 65536 x 65536 cannot overflow int. A
    // 5000 x 4000 picture (20,000,000 pixels) is refused here even when gl_max allows each side.
    if (static_cast<long long>(width) * height > kLauncherTextureMaxPixels) return false;
    return width <= gl_max && height <= gl_max;
}

void vog_apply_colour_key(unsigned char* rgba, int width, int height, int tolerance) {
    if (tolerance < 0 || !rgba || width <= 0 || height <= 0) return;
    // The key colour is the top-left pixel, and the distance is the largest single-channel
    // difference. Example: with key (255,0,255) and tolerance 8, pixel (250,4,255) gives d = 5, so
    // its alpha becomes 0.
    const int kr = rgba[0], kg = rgba[1], kb = rgba[2];
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) {
        unsigned char* p = rgba + i * 4;
        int d = std::max({std::abs(p[0] - kr), std::abs(p[1] - kg), std::abs(p[2] - kb)});
        if (d <= tolerance) p[3] = 0;
    }
}

LauncherTexture vog_load_texture(const char* path, int tolerance) {
    LauncherTexture none{0, 0, 0};
    if (!path) return none;
    int w = 0, h = 0, channels = 0;
    {
        // Only the header is read on this first open, so an oversized picture is refused before
        // any pixel memory is allocated. The file is opened again below for the full decode.
        std::FILE* f = cyc_file_fopen_read(path, kImageFileCap, nullptr, nullptr, 0);
        if (!f) return none;
        int ok = stbi_info_from_file(f, &w, &h, &channels);
        std::fclose(f);
        if (!ok) return none;
    }
    GLint gl_max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_max);
    // If the limit cannot be queried, gl_max stays 0 and vog_texture_size_allowed refuses every
    // size.
    if (glGetError() != GL_NO_ERROR) gl_max = 0;
    if (!vog_texture_size_allowed(w, h, gl_max)) return none;
    std::FILE* f = cyc_file_fopen_read(path, kImageFileCap, nullptr, nullptr, 0);
    if (!f) return none;
    // Asking for 4 components makes the buffer RGBA whatever the file holds, which the colour key
    // and the GL_RGBA upload both rely on.
    unsigned char* pixels = stbi_load_from_file(f, &w, &h, &channels, 4);
    std::fclose(f);
    if (!pixels) return none;
    vog_apply_colour_key(pixels, w, h, tolerance);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // stb returns tightly packed rows, and alignment 1 tells GL to read them that way.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    stbi_image_free(pixels);
    return LauncherTexture{name, w, h};
}

// A tolerance of -1 turns the colour key off.
LauncherTexture vog_load_image_texture(const char* path) { return vog_load_texture(path, -1); }

LauncherTexture vog_load_keyed_texture(const char* path, int tolerance) {
    // A negative tolerance is clamped to 0, so a keyed load always clears at least the exact key
    // colour.
    return vog_load_texture(path, std::max(tolerance, 0));
}

void vog_delete_texture(LauncherTexture* t) {
    // Name 0 means nothing is loaded. Because the name is reset to 0 afterwards, a repeated call
    // does nothing.
    if (!t || t->texture == 0) return;
    GLuint name = t->texture;
    glDeleteTextures(1, &name);
    t->texture = 0;
}

// Unlike vog_load_texture, this applies no pixel-count or GL size limit, only the file-size cap.
// The caller owns the result and frees it with vog_free_rgba. On failure the width and height
// outputs are left untouched.
unsigned char* vog_load_rgba(const char* path, int* width, int* height) {
    if (!path || !*path) return nullptr;
    std::FILE* f = cyc_file_fopen_read(path, kImageFileCap, nullptr, nullptr, 0);
    if (!f) return nullptr;
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_file(f, &w, &h, &channels, 4);
    std::fclose(f);
    if (!pixels) return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

void vog_free_rgba(unsigned char* pixels) {
    if (pixels) stbi_image_free(pixels);
}

std::string normalize_path(const char* text) {
    std::string p = text ? text : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!p.empty() && p[0] == '/') return p;
    // Example: "C:\games\x" becomes "C:/games/x" and is returned as it stands.
    if (p.size() > 2 && is_letter(p[0]) && p[1] == ':' && p[2] == '/') return p;
    std::string base;
    if (char* b = SDL_GetBasePath()) {
        base = b;
        SDL_free(b);
    }
    std::replace(base.begin(), base.end(), '\\', '/');
    // Example: base "/opt/l/" and "assets/a.png" give "/opt/l/assets/a.png". Empty text gives the
    // base alone. If SDL_GetBasePath fails, a relative path comes back unchanged.
    if (!base.empty() && !p.empty() && base.back() != '/') base += '/';
    return base + p;
}
