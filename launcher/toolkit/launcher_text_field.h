// Text through ImGui, and the characters above U+FFFF. This ImGui build holds
// 16-bit characters: it would turn each such character into U+FFFD before any
// field saw it. They travel through ImGui as private-use code points of the
// emoji glyph cache instead (an emoji run with a picture as its glyph), and
// come back as what the user wrote wherever text leaves ImGui: typed text is
// mapped where the loop hands it over, and a field's buffer keeps the written
// UTF-8.
#pragma once
#include <cstddef>

#include "ui/imgui_compat.h"

// Text as ImGui is to hold it: each emoji run with a picture becomes its glyph
// and every other character above U+FFFF a cache entry of its own (as written
// when the cache is full). Cut between whole characters to out_size, a glyph
// whole or not at all; always terminated when out_size > 0.
void substitute_emoji_glyphs(const char* text, char* out, size_t out_size);
// The reverse, for text that is stored, sent or measured: each code point of
// the cache becomes what it stands for again. Cut between whole sequences to
// out_size; the bytes written. With no out, the length of the whole text as
// written.
size_t vog_text_restore(const char* text, char* out, size_t out_size);
constexpr size_t kRestoredTextSize = 1024;
inline void restore_emoji_text(const char* text, char (&out)[kRestoredTextSize]) {
    vog_text_restore(text, out, kRestoredTextSize);
}
// Typed text as ImGui is to see it (an SDL text input event, in place; other
// events are left alone).
void vog_text_event_for_imgui(void* sdl_event);
// ImGui's clipboard through the same mapping (after the platform backend set
// its own): pasted text comes in substituted, copied text goes out restored.
void vog_text_clipboard_install();
// ImGui::InputText (with a hint when one is given) over a buffer of size bytes
// that holds the written text. What ImGui holds for it is its substituted
// form; an edit comes back restored, and a typed character the buffer cannot
// hold as written is refused. The callback (for the flags given) sees ImGui's
// form of the text.
bool vog_input_text(const char* label, const char* hint, char* buffer, size_t size, ImGuiInputTextFlags flags = 0,
                    ImGuiInputTextCallback callback = nullptr, void* user_data = nullptr);
