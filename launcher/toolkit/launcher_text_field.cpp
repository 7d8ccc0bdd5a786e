#include "launcher/toolkit/launcher_text_field.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/toolkit/launcher_emoji.h"
#include "launcher/toolkit/launcher_theme.h"
#include "runtime/files/utf8_cut.h"

namespace {

// text with each character above U+FFFF as a cache entry of its own (as
// written when the cache is full).
std::string with_stand_ins(const char* text, size_t length) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t from = 0;
    for (size_t at = 0; at < length;) {
        uint32_t cp = 0;
        const int n = vog_utf8_decode(s + at, length - at, &cp);
        if (n == 4 && cp > 0xFFFF) {
            if (const unsigned stand_in = vog_emoji_glyph_for(std::string(text + at, 4))) {
                char glyph[4];
                out.append(text + from, at - from).append(glyph, vog_utf8_encode(stand_in, glyph));
                from = at + 4;
            }
        }
        at += size_t(n > 0 ? n : 1);
    }
    return out.append(text + from, length - from);
}

// Typed text that holds private-use code points, with everything typed after
// it, in the order it came. This ImGui drops such characters when they are
// typed, so the field that has the keyboard inserts them itself, whenever its
// next frame comes: however many passes or frames the text took to arrive, it
// waits, and what comes later waits behind it. Only a frame drawn with no
// field taking keys ends it, as ImGui drops typed characters then.
struct PendingText {
    std::string text;
    int since = -1;  // the last frame completed when its first piece came
};
PendingText g_pending;

bool has_private_use(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    for (size_t at = 0; at < length;) {
        uint32_t cp = 0;
        const int n = vog_utf8_decode(s + at, length - at, &cp);
        if (cp >= 0xE000 && cp <= 0xF8FF) return true;
        at += size_t(n > 0 ? n : 1);
    }
    return false;
}

// The room left in the field that has the keyboard, in written bytes, as of
// the frame that drew it. What arrives in one piece (typed text, an input
// method's commit, a paste) keeps as much of itself as fits, cut between
// characters: ImGui would refuse a piece too long for the field whole, or
// skip a wide character and take a narrower one after it.
struct FieldRoom {
    int frame = -1;  // also the last frame in which a field had the keyboard
    size_t bytes = 0;
};
FieldRoom g_room;

// The last frame completed: text read inside a frame (a page that reads
// events while it draws) belongs to the frame in progress too.
int last_completed_frame() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return -1;
    return g->WithinFrameScope ? g->FrameCount - 1 : g->FrameCount;
}

// Held text goes when a frame completed after it came had no field taking keys.
void expire_pending() {
    const int last = last_completed_frame();
    if (!g_pending.text.empty() && last > g_pending.since && g_room.frame < last) g_pending = PendingText{};
}

// How much of text (length bytes, as written) the field can take; that much
// of the room is used.
size_t take_room(const char* text, size_t length) {
    if (g_room.frame < 0 || !ImGui::GetCurrentContext()) return length;
    // Events come after the frame that drew the field, a paste inside the next one.
    const int frame = ImGui::GetFrameCount();
    if (frame != g_room.frame && frame != g_room.frame + 1) return length;
    const size_t keep = cyc_utf8_fit(text, length, g_room.bytes);
    g_room.bytes -= keep;
    return keep;
}

struct FieldEdit {
    size_t size;  // of the caller's buffer
    ImGuiInputTextFlags user_flags;
    ImGuiInputTextCallback user;
    void* user_data;
};

constexpr ImGuiInputTextFlags kCallbackFlags =
    ImGuiInputTextFlags_CallbackCompletion | ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways |
    ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit;

// The held text as the field's own character filter lets it in (ImGui runs
// the filter only on what it inserts itself).
std::string filtered(const FieldEdit& f, const std::string& text) {
    if (!f.user || !(f.user_flags & ImGuiInputTextFlags_CallbackCharFilter)) return text;
    std::string kept;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        const int n = std::max(1, vog_utf8_decode(s + at, text.size() - at, &cp));
        ImGuiInputTextCallbackData event;
        event.EventFlag = ImGuiInputTextFlags_CallbackCharFilter;
        event.Flags = f.user_flags;
        event.EventChar = ImWchar(cp);
        event.UserData = f.user_data;
        if (cp <= 0xFFFF && f.user(&event) == 0 && event.EventChar) {
            char c[4];
            kept.append(c, vog_utf8_encode(event.EventChar, c));
        }
        at += size_t(n);
    }
    return kept;
}

int field_callback(ImGuiInputTextCallbackData* data) {
    FieldEdit& f = *static_cast<FieldEdit*>(data->UserData);
    // A character filter event has no text to change.
    if (data->EventFlag != ImGuiInputTextFlags_CallbackCharFilter) expire_pending();
    // Held text goes into whichever frame this is: it came before this frame's
    // callback, and nothing typed later was handed to ImGui ahead of it.
    if (data->EventFlag != ImGuiInputTextFlags_CallbackCharFilter && !g_pending.text.empty()) {
        const std::string text = filtered(f, g_pending.text);
        g_pending = PendingText{};
        if (!text.empty()) {
            if (data->SelectionStart != data->SelectionEnd) {  // typing replaces a selection
                const int from = std::min(data->SelectionStart, data->SelectionEnd);
                data->DeleteChars(from, std::abs(data->SelectionEnd - data->SelectionStart));
                data->CursorPos = from;
            }
            const size_t room = size_t(std::max(0, data->BufSize - 1 - data->BufTextLen));
            data->InsertChars(data->CursorPos, text.data(), text.data() + cyc_utf8_fit(text.data(), text.size(), room));
            data->SelectionStart = data->SelectionEnd = data->CursorPos;
            data->EventFlag = ImGuiInputTextFlags_CallbackEdit;
        }
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        // What the buffer cannot hold as written goes again: the characters
        // before the cursor (what was just typed), the last first.
        while (data->CursorPos > 0 && vog_text_restore(data->Buf, nullptr, 0) >= f.size) {
            const int start = int(cyc_utf8_fit(data->Buf, size_t(data->CursorPos), size_t(data->CursorPos - 1)));
            data->DeleteChars(start, data->CursorPos - start);
        }
    }
    if (!f.user || !(data->EventFlag & f.user_flags)) return 0;
    data->UserData = f.user_data;
    const int result = f.user(data);
    data->UserData = &f;
    return result;
}

}  // namespace

void substitute_emoji_glyphs(const char* text, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    out[0] = 0;
    if (!text) return;
    size_t len = std::strlen(text), pos = 0, used = 0;
    auto put = [&](const std::string& bytes) {
        if (used + bytes.size() + 1 > out_size) return false;
        std::memcpy(out + used, bytes.data(), bytes.size() + 1);
        used += bytes.size();
        return true;
    };
    const bool rendering = vog_emoji_render_size() > 0;
    size_t start = 0, run = 0;
    while (pos < len) {
        if (!vog_emoji_find_run(text, len, pos, &start, &run)) start = len, run = 0;
        // Plain text is cut to fit at whole characters; a run is written whole or not at all.
        std::string plain = with_stand_ins(text + pos, start - pos);
        const size_t fits =
            used + plain.size() + 1 > out_size ? cyc_utf8_fit(plain.data(), plain.size(), out_size - 1 - used) : plain.size();
        put(plain.substr(0, fits));
        if (fits < plain.size() || run == 0) return;
        // Only a run with a picture becomes its glyph; the others stay as plain text.
        unsigned cp = rendering ? vog_emoji_glyph_for(std::string(text + start, run)) : 0;
        bool rendered = false;
        if (cp) vog_emoji_glyph_info(cp, nullptr, &rendered);
        char glyph[4];
        if (!put(rendered ? std::string(glyph, vog_utf8_encode(cp, glyph)) : with_stand_ins(text + start, run))) return;
        pos = start + run;
    }
}

size_t vog_text_restore(const char* text, char* out, size_t out_size) {
    if (out && out_size == 0) return 0;
    size_t used = 0;
    if (out) out[0] = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    size_t len = std::strlen(reinterpret_cast<const char*>(s));
    std::string run;
    for (size_t pos = 0; pos < len;) {
        uint32_t cp = 0;
        int n = vog_utf8_decode(s + pos, len - pos, &cp);
        // A malformed or cut sequence is copied byte by byte.
        if (n <= 0) n = 1, cp = 0;
        const char* piece = reinterpret_cast<const char*>(s + pos);
        size_t piece_len = size_t(n);
        if (n > 1 && vog_emoji_glyph_info(cp, &run, nullptr)) piece = run.data(), piece_len = run.size();
        if (out && used + piece_len > out_size - 1) break;
        if (out) {
            std::memcpy(out + used, piece, piece_len);
            out[used + piece_len] = 0;
        }
        used += piece_len;
        pos += size_t(n);
    }
    return used;
}

void vog_text_event_for_imgui(void* sdl_event) {
    auto* e = static_cast<SDL_Event*>(sdl_event);
    if (!e || e->type != SDL_TEXTINPUT) return;
    e->text.text[take_room(e->text.text, std::strlen(e->text.text))] = 0;
    // Never longer: a glyph or a stand-in takes 3 bytes for 4 or more.
    char shown[sizeof e->text.text];
    substitute_emoji_glyphs(e->text.text, shown, sizeof shown);
    expire_pending();
    if (g_pending.text.empty() && !has_private_use(shown)) {
        std::memcpy(e->text.text, shown, sizeof shown);
        return;
    }
    if (g_pending.text.empty()) g_pending.since = last_completed_frame();
    g_pending.text += shown;
    e->text.text[0] = 0;  // the field inserts it
}

namespace {

const char* clipboard_get(void*) {
    static std::string shown;
    char* text = SDL_GetClipboardText();
    const size_t length = text ? take_room(text, std::strlen(text)) : 0;
    if (text) text[length] = 0;
    shown.assign(length + 1, '\0');  // never longer substituted
    substitute_emoji_glyphs(text ? text : "", shown.data(), shown.size());
    shown.resize(std::strlen(shown.c_str()));
    SDL_free(text);
    return shown.c_str();
}

void clipboard_set(void*, const char* text) {
    std::string written(vog_text_restore(text, nullptr, 0) + 1, '\0');
    vog_text_restore(text, written.data(), written.size());
    SDL_SetClipboardText(written.c_str());
}

}  // namespace

void vog_text_clipboard_install() {
    ImGuiIO& io = ImGui::GetIO();
    io.GetClipboardTextFn = clipboard_get;
    io.SetClipboardTextFn = clipboard_set;
}

bool vog_input_text(const char* label, const char* hint, char* buffer, size_t size, ImGuiInputTextFlags flags,
                    ImGuiInputTextCallback callback, void* user_data) {
    if (!buffer || size == 0) return false;
    std::vector<char> shown(size), before(size);
    substitute_emoji_glyphs(buffer, shown.data(), size);
    std::memcpy(before.data(), shown.data(), size);
    FieldEdit edit{size, flags & kCallbackFlags, callback, user_data};
    // The buffer is the caller's fixed one: no resize.
    flags = (flags | ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways) &
            ~ImGuiInputTextFlags_CallbackResize;
    const bool result = hint ? ImGui::InputTextWithHint(label, hint, shown.data(), size, flags, field_callback, &edit)
                             : ImGui::InputText(label, shown.data(), size, flags, field_callback, &edit);
    if (std::strcmp(shown.data(), before.data()) != 0) vog_text_restore(shown.data(), buffer, size);
    if (ImGui::IsItemActive()) {
        // A selection goes when a piece comes: its room counts.
        size_t selected = 0;
        const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID());
        if (state && state->HasSelection()) {
            const int from = std::min(state->Stb.select_start, state->Stb.select_end),
                      to = std::min(std::max(state->Stb.select_start, state->Stb.select_end), state->CurLenW);
            std::string piece(size_t(std::max(0, to - from)) * 3 + 1, '\0');
            if (from < to) ImTextStrToUtf8(piece.data(), int(piece.size()), state->TextW.Data + from, state->TextW.Data + to);
            selected = vog_text_restore(piece.c_str(), nullptr, 0);
        }
        const size_t used = std::min(std::strlen(buffer), size - 1);
        g_room = FieldRoom{ImGui::GetFrameCount(), size - 1 - used + std::min(selected, used)};
    }
    return result;
}
