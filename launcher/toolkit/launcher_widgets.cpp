// Launcher widgets drawn into the current ImGui frame with the current theme.
#include "launcher/toolkit/launcher_widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "ui/glyph_marker.h"
#include "ui/imgui_compat.h"
#include "runtime/files/utf8_cut.h"

namespace {

// alpha_scale multiplies the colour's own alpha, so u32(accent, 0.10f) is the accent at a tenth of
// its alpha; glows and fades are built this way.
ImU32 u32(const LauncherColor& c, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}
ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The width in the current font at its current size. It is the measure the ellipsize_* wrappers
// pass to their *_with versions.
float measure_current(const char* text) { return ImGui::CalcTextSize(text).x; }

// The mark of a cut name: the ellipsis, or three dots in a font without one
// (ImGui's own, when the fonts beside the program are missing), never the
// missing-glyph mark.
const char* ellipsis_mark() { return vog_font_holds(ImGui::GetFont(), 0x2026) ? "\xE2\x80\xA6" : "..."; }

// A UTF-8 continuation byte (10xxxxxx). Skipping these keeps every cut and split between whole
// characters.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

uint32_t g_pad_presses = 0;

struct SettingTooltip {
    const char* label;
    const char* tooltip;
};
// Matched by exact label with strcmp in vog_setting_tooltip; a label not listed here gets "" and
// so shows no tooltip.
constexpr SettingTooltip kSettingTooltips[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync", "Synchronize presentation with the display to reduce tearing. This does not increase game simulation speed."},
    {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
};

}  // namespace

// Returns the text as given, with "" for null. Every label still passes through here, so the
// callers need not change if translation is added.
const char* vog_translate(const char* text) { return text ? text : ""; }
const char* vog_ui_language() { return "en"; }

// A linear search over the table; a null label, or one not in the table, gives "".
const char* vog_setting_tooltip(const char* label) {
    if (!label) return "";
    for (const SettingTooltip& t : kSettingTooltips)
        if (std::strcmp(t.label, label) == 0) return t.tooltip;
    return "";
}

void launcher_tooltip(const char* text) {
    // With no room above or below its item ImGui leaves a tooltip partly past
    // the window's edge: the place it would take is moved back inside.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // "##Tooltip_00" is the name ImGui gives the first tooltip window. The correction applies only
    // when that window was shown in an earlier frame and not yet this one (so its size is known),
    // and when no tooltip override is pending.
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    if (tip && tip->WasActive && tip->LastFrameActive < ImGui::GetFrameCount() &&
        ImGui::GetCurrentContext()->TooltipOverrideCount == 0) {
        // Placed as ImGui places it, at the size it is about to take.
        const ImVec2 kept_size = tip->Size;
        const ImGuiDir kept_dir = tip->AutoPosLastDirection;
        // Size and AutoPosLastDirection are set to what ImGui is about to use, only so that
        // FindBestWindowPosForPopup answers as it will this frame. Both are put back afterwards so
        // ImGui's own placement is not disturbed.
        const ImVec2 size = tip->Size = ImGui::CalcWindowNextAutoFitSize(tip);
        const ImVec2 at = ImGui::FindBestWindowPosForPopup(tip);
        tip->Size = kept_size;
        tip->AutoPosLastDirection = kept_dir;
        // Clamps the position into the work area. For a work area of x 0..800 with a 300-wide tip
        // at 600, min(600, 500) gives 500. A tip wider than the area is pinned at WorkPos, because
        // max is applied last.
        const ImVec2 inside(std::max(vp->WorkPos.x, std::min(at.x, vp->WorkPos.x + vp->WorkSize.x - size.x)),
                            std::max(vp->WorkPos.y, std::min(at.y, vp->WorkPos.y + vp->WorkSize.y - size.y)));
        // The position is set only when the clamp moved it; otherwise ImGui places the tooltip
        // itself.
        if (inside.x != at.x || inside.y != at.y) ImGui::SetNextWindowPos(inside);
    }
    ImGui::BeginTooltip();
    const float window = vp->WorkSize.x;
    // The wrap width is at least 200 or 80% of the work width, but never beyond the width less
    // four paddings. With 1000 px and padding 8 that is min(800, 968) = 800; in a 150 px viewport
    // it is min(200, 118) = 118.
    ImGui::PushTextWrapPos(std::min(std::max(200.0f, window * 0.8f), window - 4.0f * ImGui::GetStyle().WindowPadding.x));
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// The narrowest a combo or a control beside its label is drawn while it fits.
constexpr float kNarrowestControl = 150.0f;

// A row's label in the muted colour, cut to the row; true when the control
// (at least the narrowest it is drawn) still has room beside it, false when
// it goes under the label in a narrow window.
static bool draw_row_label_fitted(const char* label, const LauncherTheme& theme, float control_width, bool* cut) {
    // The control fits beside the label when avail, less the label and spacing_md, still holds
    // min(control_width, 150). For example, 400 - 180 - 16 = 204 ≥ 150, so the control goes
    // beside. The label itself is cut only to the whole row, not to the room left after the
    // control.
    const char* text = vog_translate(label);
    const float avail = ImGui::GetContentRegionAvail().x;
    const bool beside =
        avail - ImGui::CalcTextSize(text).x - theme.spacing_md >= std::min(control_width, kNarrowestControl);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, v4(theme.text_muted));
    *cut = draw_fitted_text(text, avail);
    ImGui::PopStyleColor();
    return beside;
}

void draw_row_label(const char* text, const LauncherTheme& theme) {
    bool cut = false;
    // SameLine is called only when the control fits beside; otherwise the next item starts on the
    // line under the label.
    if (draw_row_label_fitted(text, theme, kNarrowestControl, &cut)) ImGui::SameLine(0.0f, theme.spacing_md);
}

// Controls line up in a column: after the label the gap is label_width minus the text width, at
// least 6 px. The label and control share a line only when avail holds label_width +
// control_width. Returns that choice.
bool draw_column_label(const char* text, const LauncherTheme& theme, float label_width, float control_width) {
    const float avail = ImGui::GetContentRegionAvail().x;
    const bool beside = avail >= label_width + control_width;
    ImGui::AlignTextToFramePadding();
    draw_heading(text, theme.text_muted);
    if (beside) ImGui::SameLine(0.0f, std::max(label_width - ImGui::CalcTextSize(text).x, 6.0f));
    return beside;
}

// Returns the x at which the control starts. The setting's tooltip shows only when the label was
// not cut, because a cut label already shows its whole text on hover through draw_fitted_text.
float draw_setting_label(const char* label, const LauncherTheme& theme, float control_width) {
    bool cut = false;
    const bool beside = draw_row_label_fitted(label, theme, control_width, &cut);
    const char* tip = vog_setting_tooltip(label);
    if (*tip && !cut && ImGui::IsItemHovered()) launcher_tooltip(vog_translate(tip));
    // In a narrow window the control goes on the next line, at that line's cursor x.
    if (!beside) return ImGui::GetCursorPosX();
    ImGui::SameLine(0.0f, 0.0f);
    // Pushes the control to the row's right edge, with at least spacing_md after the label. For
    // example, with the cursor at 120, avail 380 and control 200, x is 120 + 180 = 300.
    float x = ImGui::GetCursorPosX() + std::max(theme.spacing_md, ImGui::GetContentRegionAvail().x - control_width);
    ImGui::SetCursorPosX(x);
    return x;
}

// There are two layouts. When avail is at least 490 and the label is at most 240 wide, the control
// starts 260 px into the row on the same line; otherwise it goes under the label. The next item is
// then 230 wide, or whatever is left down to 1. For example, with avail 600 the width is min(230,
// 340) = 230.
void draw_option_label(const char* label) {
    const char* text = vog_translate(label);
    float avail = ImGui::GetContentRegionAvail().x;
    float row_x = ImGui::GetCursorPosX();
    if (avail >= 490.0f && ImGui::CalcTextSize(text).x <= 240.0f) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(text);
        ImGui::SameLine(row_x + 260.0f);
    } else {
        ImGui::TextUnformatted(text);
    }
    float now = ImGui::GetContentRegionAvail().x;
    ImGui::SetNextItemWidth(now < 230.0f ? std::max(now, 1.0f) : 230.0f);
}

void draw_section_title(const char* text) {
    const LauncherTheme& t = vog_current_theme();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float f = ImGui::GetFontSize();
    ImU32 c = u32(t.accent_text);
    // The accent bar at the title's left edge, 3 px wide, from 0.12 to 0.9 of the font height.
    dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * f), ImVec2(p.x + 3.0f, p.y + 0.9f * f), c, 1.5f);
    const char* s = vog_translate(text);
    // Letter-spaced where the line has room; in a narrow page the spacing goes
    // first, then the end of the title, cut with a mark (the whole of it on hover).
    const float room = std::max(0.0f, ImGui::GetContentRegionAvail().x - 10.0f);
    std::vector<std::string> glyphs;
    float plain = 0.0f;
    // Splits the title into whole characters, each a lead byte plus its continuation bytes, and
    // sums their widths. A stray continuation byte at the start still advances the loop, because
    // next begins at q + 1.
    for (const char* q = s; *q;) {
        const char* next = q + 1;
        while (*next && continuation(*next)) ++next;
        glyphs.emplace_back(q, next);
        plain += ImGui::CalcTextSize(glyphs.back().c_str()).x;
        q = next;
    }
    // 2.2 px goes after each character only when the whole spaced title fits. For 10 characters
    // 100 px wide, a room of 130 takes 122 and is spaced. A room of 110 is drawn unspaced, and a
    // room of 90 is cut by draw_fitted_text.
    const float spacing = plain + 2.2f * float(glyphs.size()) <= room ? 2.2f : 0.0f;
    float x = p.x + 10.0f;
    if (spacing > 0.0f || plain <= room) {
        for (const std::string& g : glyphs) {
            dl->AddText(ImVec2(x, p.y), c, g.c_str());
            x += ImGui::CalcTextSize(g.c_str()).x + spacing;
        }
        // AddText does not move the cursor, so the Dummy reserves the drawn width and the font
        // height for the layout.
        ImGui::Dummy(ImVec2(x - p.x, f));
    } else {
        ImGui::SetCursorScreenPos(ImVec2(x, p.y));
        ImGui::PushStyleColor(ImGuiCol_Text, c);
        draw_fitted_text(s, room);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
}

// The background is the control colour with its RGB at 65%, alpha kept. Hovered and active use the
// same colour, so the field shows no hover or press change.
void draw_readonly_field(const char* id, char* buffer, size_t size, const LauncherTheme& theme) {
    ImVec4 bg = v4(theme.control);
    bg.x *= 0.65f;
    bg.y *= 0.65f;
    bg.z *= 0.65f;
    ImGui::PushStyleColor(ImGuiCol_Text, v4(theme.text_muted));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, bg);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, bg);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, bg);
    ImGui::InputText(id, buffer, size, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}

// A tick (ok) or a cross (warn) in a square one font size wide, centred on half the font height.
// The Dummy reserves that square because the lines are drawn straight to the draw list.
void draw_verdict_icon(bool ok, const LauncherTheme& theme) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float f = ImGui::GetFontSize();
    float c = p.y + 0.5f * f;
    if (ok) {
        ImU32 col = u32(theme.ok);
        dl->AddLine(ImVec2(p.x + 0.16f * f, c), ImVec2(p.x + 0.40f * f, c + 0.26f * f), col, 2.0f);
        dl->AddLine(ImVec2(p.x + 0.40f * f, c + 0.26f * f), ImVec2(p.x + 0.84f * f, c - 0.26f * f), col, 2.0f);
    } else {
        ImU32 col = u32(theme.warn);
        dl->AddLine(ImVec2(p.x + 0.22f * f, c - 0.24f * f), ImVec2(p.x + 0.78f * f, c + 0.24f * f), col, 2.0f);
        dl->AddLine(ImVec2(p.x + 0.78f * f, c - 0.24f * f), ImVec2(p.x + 0.22f * f, c + 0.24f * f), col, 2.0f);
    }
    ImGui::Dummy(ImVec2(f, f));
}

// Needs an open table with at least three columns. A null value shows empty, and the third cell
// stays empty when show_icon is false.
void draw_check_row(const char* label, const char* value, const LauncherTheme& theme, bool show_icon, bool ok) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(v4(theme.text_muted), "%s", vog_translate(label));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value ? value : "");
    ImGui::TableSetColumnIndex(2);
    if (show_icon) draw_verdict_icon(ok, theme);
}

// NavFlattened lets keyboard and controller navigation move across a child's edge as if its items
// were in the parent window.
int launcher_child_flags(int window_flags) { return window_flags | ImGuiWindowFlags_NavFlattened; }

// Pushes a transparent ChildBg that end_transparent_child pops, so the two calls must pair.
void begin_transparent_child(const char* id, bool border, int window_flags, const ImVec2& size) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    imgui_compat_begin_child(id, size, border, launcher_child_flags(window_flags));
}

void end_transparent_child() {
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// The visible value returned must go back to end_fitted_child with the same id.
bool begin_fitted_child(const char* id, float width, bool border, int window_flags) {
    // Never taller than its content, so it needs no scrollbar of its own.
    return imgui_compat_begin_child_auto_height(id, width, border,
                                                launcher_child_flags(window_flags | ImGuiWindowFlags_NoScrollbar));
}

void end_fitted_child(const char* id, bool visible) { imgui_compat_end_child_auto_height(id, visible); }

// Pushes a transparent ChildBg that end_transparent_fitted_child pops after ending the child; they
// must pair, passing the same id and visible value.
bool begin_transparent_fitted_child(const char* id, float width, int window_flags) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    return begin_fitted_child(id, width, false, window_flags);
}

void end_transparent_fitted_child(const char* id, bool visible) {
    end_fitted_child(id, visible);
    ImGui::PopStyleColor();
}

// For a borderless region, ChildBg is transparent only around the begin, where the child's
// background is taken, so its contents still draw with the surrounding colours. The destructor
// ends the child, so the region lasts as long as the object's scope.
FittedRegion::FittedRegion(const char* id, float width, bool border) : id_(id) {
    if (!border) ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    visible_ = begin_fitted_child(id, width, border, 0);
    if (!border) ImGui::PopStyleColor();
}

FittedRegion::~FittedRegion() { end_fitted_child(id_, visible_); }

// The width is max(2·padding + widest + arrow, 150), cut to the room beside the label but never
// below 150. With padding 8, widest 200 and arrow 30 the width is 246. With avail 400 and label
// 120 the room is 264, so it stays 246. With avail 300 it is 164; with avail 250 the room is 114,
// so it becomes 150.
float combo_width_rule(float frame_padding_x, float widest, float arrow_width, float available, float label_width,
                       float spacing_md) {
    float width = std::max(2.0f * frame_padding_x + widest + arrow_width, kNarrowestControl);
    float room = available - label_width - spacing_md;
    if (width > room) width = room > kNarrowestControl ? room : kNarrowestControl;
    return width;
}

// True for a window that sizes itself to its content each frame, such as a dialog.
static bool grows_to_content() {
    return (ImGui::GetCurrentWindowRead()->Flags & ImGuiWindowFlags_AlwaysAutoResize) != 0;
}

// The widest a window that grows to its content can be and still fit the
// viewport: its content's room.
static float viewport_room() {
    // The viewport's width less the window padding on both sides.
    return ImGui::GetMainViewport()->Size.x - 2.0f * ImGui::GetStyle().WindowPadding.x;
}

// Widths of zero or below pass unchanged, as ImGui reads them as default or right-relative. Any
// other width is cut to the room and kept at least 1; for example, 300 in a room of 250 gives 250.
float launcher_fit_width(float width) {
    if (width <= 0.0f) return width;
    // A window that grows to its content (a dialog) takes its width from the
    // controls, up to what the viewport holds: the room it had last frame is
    // no limit.
    const float room = grows_to_content() ? viewport_room() : ImGui::GetContentRegionAvail().x;
    return std::max(1.0f, std::min(width, room));
}

void launcher_item_width(float width) { ImGui::SetNextItemWidth(launcher_fit_width(width)); }

// The right end of the current line's room, in screen space.
static float line_right() { return ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x; }

// A negative spacing means the style's item spacing, as SameLine reads it. The 0.5 px allows for
// rounding. For example, with the last item ending at 300, a gap of 8 and a width of 100, the new
// item ends at 408, which fits a right edge of 410.
static bool room_after_last(float width, float spacing) {
    const float gap = spacing < 0.0f ? ImGui::GetStyle().ItemSpacing.x : spacing;
    const float right = grows_to_content() ? ImGui::GetWindowPos().x + ImGui::GetStyle().WindowPadding.x + viewport_room()
                                           : line_right();
    return ImGui::GetItemRectMax().x + gap + width <= right + 0.5f;
}

// When there is no room, the next item stays on its own line and false tells the caller so.
bool launcher_same_line_if_room(float width, float spacing) {
    if (!room_after_last(width, spacing)) return false;
    ImGui::SameLine(0.0f, spacing);
    return true;
}

bool launcher_align_right(float width) {
    if (!room_after_last(width, -1.0f)) return false;
    // Places the item so that its right end meets the content region's right edge.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - width);
    return true;
}

float launcher_button_width(const char* label) {
    // The label is measured with text after "##" hidden, so "Play##id" counts only "Play", plus
    // the frame padding on both sides.
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// The narrowest a shrunk button may be: two font heights.
float launcher_button_min_width() { return ImGui::GetFontSize() * 2.0f; }

void launcher_push_wrap_width(float width) {
    // The wrap position is local: the cursor x plus the width cut to the room.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + launcher_fit_width(width));
}

// combo_width_rule fed with the current style, the arrow when one is drawn, and the translated
// label's width.
float combo_width(const char* label, const LauncherTheme& theme, bool with_arrow, float widest) {
    return combo_width_rule(ImGui::GetStyle().FramePadding.x, widest, with_arrow ? ImGui::GetFrameHeight() : 0.0f,
                            ImGui::GetContentRegionAvail().x, ImGui::CalcTextSize(vog_translate(label)).x,
                            theme.spacing_md);
}

// Raises *widest to this label's width when it is wider; a null widest is ignored.
void measure_label_width(const char* text, float* widest) {
    float w = ImGui::CalcTextSize(vog_translate(text)).x;
    if (widest && w > *widest) *widest = w;
}

void draw_texture_fit(const LauncherTexture& tex, float box_w, float box_h) {
    // An empty or zero-sized texture reserves the whole box, so the layout is the same with or
    // without a picture.
    if (tex.texture == 0 || tex.width <= 0 || tex.height <= 0) {
        ImGui::Dummy(ImVec2(box_w, box_h));
        return;
    }
    // The smaller ratio fits the whole picture and keeps its shape. For example, 200×100 in a
    // 100×100 box gives s = 0.5, drawn 100×50 at the cursor and not centred.
    float s = std::min(box_w / float(tex.width), box_h / float(tex.height));
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.texture)),
                 ImVec2(float(tex.width) * s, float(tex.height) * s), ImVec2(0, 0), ImVec2(1, 1));
}

void draw_cover_art(const LauncherTexture& tex, float max_h, float box_w) {
    const LauncherTheme& t = vog_current_theme();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (tex.texture != 0 && tex.width > 0 && tex.height > 0) {
        // The picture is first made max_h tall, then scaled down if too wide. For a 300×100
        // picture, max_h 200 gives w 600; with box_w 300, h becomes 300/600·200 = 100 and w
        // becomes 300. The result is then centred in box_w.
        float w = max_h / float(tex.height) * float(tex.width), h = max_h;
        if (w > box_w) {
            h = box_w / w * h;
            w = box_w;
        }
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (box_w - w) / 2.0f);
        ImVec2 p = ImGui::GetCursorScreenPos();
        dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.texture)), p,
                            ImVec2(p.x + w, p.y + h), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        dl->AddRect(p, ImVec2(p.x + w, p.y + h), u32(t.border), 4.0f, 0, 1.0f);
        ImGui::Dummy(ImVec2(w, h));
        return;
    }
    // No picture: a stylised cartridge.
    float bw = std::min(box_w, 0.72f * max_h), bh = max_h;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (box_w - bw) / 2.0f);
    ImVec2 p = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(p, ImVec2(p.x + bw, p.y + bh), u32(t.card), 6.0f);
    dl->AddRect(p, ImVec2(p.x + bw, p.y + bh), u32(t.border), 6.0f, 0, 1.0f);
    float lw = 0.52f * bw, lh = 0.5408f * bw;
    float lx = p.x + (bw - lw) / 2.0f, ly = p.y + (bh - lh) / 2.0f;
    dl->AddRectFilled(ImVec2(lx, ly), ImVec2(lx + lw, ly + lh), u32(t.accent_dim), 0.1f * lw);
    for (int i = 0; i < 3; ++i) {
        float sx = lx + (0.20f + 0.24f * float(i)) * lw, sy = ly - 0.05f * lh;
        dl->AddLine(ImVec2(sx, sy), ImVec2(sx + 0.12f * lw, ly + 0.10f * lh), u32(t.accent), 0.03f * lw);
    }
    dl->AddRectFilled(ImVec2(lx + 0.16f * lw, ly + 0.30f * lh), ImVec2(lx + lw - 0.16f * lw, ly + lh - 0.16f * lh),
                      u32(t.panel), 0.04f * lw);
    ImGui::Dummy(ImVec2(bw, bh));
}

void draw_backdrop(const ImVec2& pos, const ImVec2& size) {
    const LauncherTheme& t = vog_current_theme();
    // Drawn on the background list, so it sits behind every window. The colour runs from
    // background to background_alt at 42% of the height and back, with an accent band fading from
    // 10% alpha to nothing over the top 90 px.
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    ImU32 top = u32(t.background), mid = u32(t.background_alt);
    float mid_y = pos.y + 0.42f * size.y;
    dl->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, mid_y), top, top, mid, mid);
    dl->AddRectFilledMultiColor(ImVec2(pos.x, mid_y), ImVec2(pos.x + size.x, pos.y + size.y), mid, mid, top, top);
    ImU32 band = u32(t.accent, 0.10f), clear = u32(t.accent, 0.0f);
    dl->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, pos.y + 90.0f), band, band, clear, clear);
    if (t.scanlines) {
        // The scanlines go on the foreground list, so they are drawn over every window, one every
        // 3 px, in the theme's shadow colour.
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        ImU32 line = u32(t.shadow);
        for (float y = pos.y; y < pos.y + size.y; y += 3.0f)
            fg->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y), line, 1.0f);
    }
}

bool draw_footer_button(const char* id, const char* label, bool enabled, bool play_icon, const ImVec2& size) {
    const LauncherTheme& t = vog_current_theme();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    if (!enabled) ImGui::BeginDisabled();
    // An invisible button takes the clicks, hover and focus; everything seen is drawn by hand
    // around it. Hover is ignored while the button is disabled.
    bool clicked = ImGui::InvisibleButton(id, size);
    bool hovered = enabled && ImGui::IsItemHovered();
    bool focused = ImGui::IsItemFocused();
    if (!enabled) ImGui::EndDisabled();
    float glow = hovered ? 0.16f : 0.10f;
    ImVec2 q(p.x + size.x, p.y + size.y);
    // Six rings of glow, outermost first: n = 6 sits 12 px out at 1/6 of glow, and n = 1 sits 2 px
    // out at the full glow (0.16 hovered, else 0.10). The stronger inner rings are drawn over the
    // weaker ones.
    for (int n = 6; n >= 1; --n) {
        float g = 2.0f * float(n);
        dl->AddRectFilled(ImVec2(p.x - g, p.y - g), ImVec2(q.x + g, q.y + g),
                          u32(t.accent, float(7 - n) / 6.0f * glow), t.radius_sm + g);
    }
    // A vertical gradient body with rounded corners: the gradient filler has no
    // rounding, so the rounded body is filled first and the gradient drawn inset.
    dl->AddRectFilled(p, q, u32(t.accent_dim), t.radius_sm);
    dl->AddRectFilledMultiColor(ImVec2(p.x, p.y + t.radius_sm), ImVec2(q.x, q.y - t.radius_sm), u32(t.accent),
                                u32(t.accent), u32(t.accent_dim), u32(t.accent_dim));
    // This overdraws the top of the body in the accent with rounded top corners, so the gradient's
    // square top is hidden under a rounded cap.
    dl->AddRectFilled(p, ImVec2(q.x, p.y + t.radius_sm * 2.0f), u32(t.accent), t.radius_sm,
                      ImDrawFlags_RoundCornersTop);
    dl->AddRect(p, q, u32(t.accent, hovered ? 0.9f : 0.5f), t.radius_sm);
    if (focused)
        dl->AddRect(ImVec2(p.x - 2, p.y - 2), ImVec2(q.x + 2, q.y + 2), u32(t.focus), t.radius_sm + 2.0f, 0,
                    t.focus_width);
    // A label wider than a narrow button is cut with a mark.
    const float icon_w = play_icon ? 11.0f + 10.0f : 0.0f;
    // The label is cut to the width less 16 px of margin and the icon. The 11 px triangle and its
    // 10 px gap count in the centred content width.
    const std::string text = ellipsize_right(vog_translate(label), size.x - 16.0f - icon_w);
    ImVec2 ts = ImGui::CalcTextSize(text.c_str());
    float content_w = ts.x + icon_w;
    float x = p.x + (size.x - content_w) / 2.0f, cy = p.y + size.y / 2.0f;
    float alpha = enabled ? 1.0f : ImGui::GetStyle().DisabledAlpha;
    ImU32 on = u32(t.on_accent, alpha);
    if (play_icon) {
        dl->AddTriangleFilled(ImVec2(x, cy - 0.55f * 11.0f), ImVec2(x, cy + 0.55f * 11.0f), ImVec2(x + 11.0f, cy), on);
        x += 11.0f + 10.0f;
    }
    dl->AddText(ImVec2(x, cy - ts.y / 2.0f), on, text.c_str());
    // A disabled button never reports a click, even if the invisible button did.
    return clicked && enabled;
}

// Returns the mask by reference so whoever records controller presses can set and clear its bits.
uint32_t& vog_pad_presses() { return g_pad_presses; }

bool vog_gamepad_button_pressed(int button) {
    // Only bits 0..31 exist in the mask; any other button number gives false.
    return button >= 0 && button < 32 && (g_pad_presses & (1u << button)) != 0;
}

namespace {

// A list, menu or dialog shown in the last frame that is no longer open. ImGui
// closes the top list or menu on Escape (or the controller's cancel) as the
// frame begins, before any page is drawn: that press has been used.
bool popup_closed_as_frame_began() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* w : g.Windows) {
        // A popup window shown last frame (WasActive) but no longer on the open-popup stack was
        // closed this frame, which means the same press already closed it.
        if (!(w->Flags & ImGuiWindowFlags_Popup) || !w->WasActive) continue;
        bool open = false;
        for (const ImGuiPopupData& p : g.OpenPopupStack) open = open || p.Window == w;
        if (!open) return true;
    }
    return false;
}

// The window being drawn is the top-most open popup, or lies in it, or no
// popup is open: a press goes to what lies on top.
bool drawn_on_top() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size == 0) return true;
    const ImGuiWindow* top = g.OpenPopupStack.back().Window;
    // Compares root windows, so a child window inside the top popup also counts as on top.
    return top && g.CurrentWindow && g.CurrentWindow->RootWindow == top;
}

// Popups are open and every one is a list: ImGui names a combo's list
// window "##Combo_NN". A list whose window is not made yet counts as
// something else.
bool only_lists_open() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiPopupData& p : g.OpenPopupStack)
        if (!p.Window || std::strncmp(p.Window->Name, "##Combo_", 8) != 0) return false;
    return g.OpenPopupStack.Size > 0;
}

}  // namespace

bool press_reaches_caller(bool through_lists) {
    const ImGuiIO& io = ImGui::GetIO();
    // A press counts only when no text field wants the keys and no item is held (such as a dragged
    // slider). The window must be on top, or only lists may lie over it when through_lists is set.
    // The same press must not already have closed a popup this frame.
    return !io.WantTextInput && !ImGui::IsAnyItemActive() && (drawn_on_top() || (through_lists && only_lists_open())) &&
           !popup_closed_as_frame_began();
}

void close_open_lists() {
    // Closes every open popup, giving focus back to the window under them, but only when all of
    // them are lists.
    if (only_lists_open()) ImGui::ClosePopupToLevel(0, true);
}

bool back_out_requested(bool in_dialog) {
    // With repeat off, a held Escape counts once, not every repeat.
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // The controller's B button backs out only in a dialog; BACK always does.
    const bool pressed = escape || vog_gamepad_button_pressed(SDL_CONTROLLER_BUTTON_BACK) ||
                         (in_dialog && vog_gamepad_button_pressed(SDL_CONTROLLER_BUTTON_B));
    if (!pressed) return false;
    // Escape cancels a dialog at once, whatever of it has the keyboard: a
    // text field's edit goes with the dialog (one press, not one to leave
    // the field and another to cancel). A list open over it still takes it.
    if (in_dialog && escape) return drawn_on_top() && !popup_closed_as_frame_began();
    return press_reaches_caller();
}

void keep_popups_inside() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    for (const ImGuiPopupData& popup : g.OpenPopupStack) {
        ImGuiWindow* w = popup.Window;
        if (!w || !w->WasActive) continue;
        // Clamped to the whole viewport (not the work area, as the tooltip is). A popup larger
        // than the viewport is pinned at its top-left corner. Popups not shown last frame are
        // skipped, since their size is not known yet.
        const ImVec2 most(vp->Pos.x + vp->Size.x - w->Size.x, vp->Pos.y + vp->Size.y - w->Size.y);
        const ImVec2 pos(std::max(vp->Pos.x, std::min(w->Pos.x, most.x)), std::max(vp->Pos.y, std::min(w->Pos.y, most.y)));
        if (pos.x != w->Pos.x || pos.y != w->Pos.y) ImGui::SetWindowPos(w, pos, ImGuiCond_Always);
    }
}

void ellipsize_left_with(const char* text, char* out, size_t out_size, float max_width, const LauncherMeasure& measure,
                         const char* mark) {
    // Nothing is written when there is no output buffer or it has no room.
    if (!out || out_size == 0) return;
    const char* s = text ? text : "";
    std::string shown = mark;
    if (measure(s) <= max_width) {
        shown = s;
    } else {
        const size_t n = std::strlen(s);
        // Keeps the end of the text. Start points are tried from the left, so the first that fits
        // gives the longest tail. For example, "abcdef" may become "…cdef". When no tail fits,
        // only the mark is shown.
        for (size_t start = 1; start < n; ++start) {
            if (continuation(s[start])) continue;  // never inside a character
            std::string candidate = std::string(mark) + (s + start);
            if (measure(candidate.c_str()) <= max_width) {
                shown = std::move(candidate);
                break;
            }
        }
    }
    // A buffer too small for what fits still ends between characters.
    const size_t keep = cyc_utf8_fit(shown.data(), shown.size(), out_size - 1);
    std::memcpy(out, shown.data(), keep);
    out[keep] = '\0';
}

std::string ellipsize_right_with(const char* text, float max_width, const LauncherMeasure& measure) {
    std::string s = text ? text : "";
    if (measure(s.c_str()) <= max_width) return s;
    // Removes one whole character at a time from the end until the text plus "..." fits. This
    // always uses three dots, not ellipsis_mark. When nothing fits, the result is "..." alone.
    while (!s.empty()) {
        std::string candidate = s + "...";
        if (measure(candidate.c_str()) <= max_width) return candidate;
        s.resize(cyc_utf8_fit(s.data(), s.size(), s.size() - 1));  // the last character goes whole
    }
    return "...";
}

std::string ellipsize_middle_with(const char* text, float max_width, const LauncherMeasure& measure, const char* mark) {
    const std::string s = text ? text : "";
    if (measure(s.c_str()) <= max_width) return s;
    // Character starts, so both kept pieces begin and end between characters.
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if (!continuation(s[i])) starts.push_back(i);
    // The sentinel at s.size() makes starts[chars - 0] the end of the text, so a tail of zero
    // characters is an empty substring.
    starts.push_back(s.size());
    const size_t chars = starts.size() - 1;
    // Drop characters from the middle, one at a time from alternate sides.
    for (size_t dropped = 1; dropped < chars; ++dropped) {
        const size_t kept = chars - dropped;
        const size_t head = (kept + 1) / 2, tail = kept - head;
        std::string candidate = s.substr(0, starts[head]) + mark + s.substr(starts[chars - tail]);
        if (measure(candidate.c_str()) <= max_width) return candidate;
    }
    return mark;
}

// Returns true when the text was cut. A cut text shows its whole form as a tooltip on hover.
bool draw_fitted_text(const char* text, float width, LauncherCut cut) {
    const char* s = text ? text : "";
    if (ImGui::CalcTextSize(s).x <= width) {
        ImGui::TextUnformatted(s);
        return false;
    }
    const std::string shown = cut == LauncherCut::Middle ? ellipsize_middle_with(s, width, measure_current, ellipsis_mark())
                                                         : ellipsize_right_with(s, width, measure_current);
    ImGui::TextUnformatted(shown.c_str());
    if (ImGui::IsItemHovered()) {
        launcher_tooltip(s);
    }
    return true;
}

bool launcher_button(const char* label, const ImVec2& size_arg) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 text = ImGui::CalcTextSize(label, end);
    // CalcItemSize turns a zero size_arg into the label plus padding; negative values are relative
    // to the room, as ImGui reads them.
    ImVec2 size = ImGui::CalcItemSize(size_arg, text.x + 2.0f * style.FramePadding.x, text.y + 2.0f * style.FramePadding.y);
    const float avail = ImGui::GetContentRegionAvail().x;
    const float whole_w = text.x + 2.0f * style.FramePadding.x;
    // An automatic width wider than the room shrinks to the room, but not below two font heights;
    // the label is then cut further down.
    if (size_arg.x == 0.0f && size.x > avail) size.x = std::max(avail, launcher_button_min_width());
    // A width chosen wider than the room shrinks to it, its label cut below.
    if (size_arg.x > 0.0f && launcher_fit_width(size_arg.x) < size_arg.x && avail >= 1.0f)
        return launcher_button(label, ImVec2(launcher_fit_width(size_arg.x), size_arg.y));
    // A width chosen for a label a translation or a font made wider grows to
    // the label while the row has room for it.
    if (size_arg.x > 0.0f && text.x > size.x - style.FramePadding.x && avail > size.x) {
        size.x = std::min(whole_w, avail);
        return launcher_button(label, ImVec2(size.x, size_arg.y));
    }
    // A label wider than the room inside the padding runs into it, as much on
    // either side (ImGui would start it at the left padding): only one that
    // passes the frame is cut.
    if (text.x <= size.x - 2.0f * style.FramePadding.x)
        return ImGui::Button(label, size_arg.x == 0.0f ? ImVec2(size.x, size_arg.y) : size_arg);
    // The label fits the frame with less padding: the padding becomes half the spare width. For
    // example, with width 100, label 90 and padding 8, 90 is over 84 but within 92, so the padding
    // is 5 on each side.
    if (text.x <= size.x - style.FramePadding.x) {
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2((size.x - text.x) * 0.5f, style.FramePadding.y));
        const bool pressed = ImGui::Button(label, ImVec2(size.x, size_arg.y));
        ImGui::PopStyleVar();
        return pressed;
    }
    const float room = size.x - 2.0f * style.FramePadding.x;
    // ImGui::Button's own steps, with the cut label in place of the whole.
    const std::string whole(label, end);
    const std::string shown = ellipsize_right(whole.c_str(), room);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    // The id comes from the whole label, including any "##" part, as ImGui::Button would make it,
    // so a cut label does not change the id.
    const ImGuiID id = window->GetID(label);
    const ImRect bb(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + size.x, window->DC.CursorPos.y + size.y));
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const ImU32 col = ImGui::GetColorU32(held && hovered ? ImGuiCol_ButtonActive
                                         : hovered     ? ImGuiCol_ButtonHovered
                                                       : ImGuiCol_Button);
    ImGui::RenderNavHighlight(bb, id);
    ImGui::RenderFrame(bb.Min, bb.Max, col, true, style.FrameRounding);
    const ImVec2 shown_size = ImGui::CalcTextSize(shown.c_str());
    ImGui::RenderTextClipped(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y),
                             ImVec2(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y), shown.c_str(),
                             nullptr, &shown_size, style.ButtonTextAlign, &bb);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        launcher_tooltip(whole.c_str());
    }
    return pressed;
}

bool launcher_begin_combo(const char* label, const char* preview, int flags) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* whole = preview ? preview : "";
    const float arrow = (flags & ImGuiComboFlags_NoArrowButton) ? 0.0f : ImGui::GetFrameHeight();
    // The preview gets the item width less the arrow and the frame padding; a wider one is cut
    // with "...".
    const float room = ImGui::CalcItemWidth() - arrow - 2.0f * style.FramePadding.x;
    const std::string shown = ImGui::CalcTextSize(whole).x <= room ? whole : ellipsize_right(whole, room);
    // The list's own padding above its first row and below its last is a
    // control's, not a page's (which would read as an empty row).
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, style.FramePadding.y));
    const bool open = ImGui::BeginCombo(label, shown.c_str(), flags);
    ImGui::PopStyleVar();
    return open;
}

bool launcher_checkbox(const char* label, bool* value) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* end = ImGui::FindRenderedTextEnd(label);
    const float room =
        ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - style.ItemInnerSpacing.x;
    // A plain checkbox is used when the label is hidden, when the window grows to its content (it
    // would widen to fit), or when the label fits beside the box.
    if (end == label || grows_to_content() || ImGui::CalcTextSize(label, end).x <= room)
        return ImGui::Checkbox(label, value);
    // The cut label shown, the whole one kept as the id.
    const std::string whole(label, end);
    // The cut text is shown. "###" makes the id from the whole label, so the id stays the same
    // however much is cut.
    const std::string shown = ellipsize_right(whole.c_str(), std::max(room, 1.0f)) + "###" + label;
    const bool changed = ImGui::Checkbox(shown.c_str(), value);
    if (ImGui::IsItemHovered()) launcher_tooltip(whole.c_str());
    return changed;
}

bool launcher_button(const char* label) { return launcher_button(label, ImVec2(0, 0)); }

void draw_heading(const char* text, const LauncherColor& color) {
    ImGui::PushStyleColor(ImGuiCol_Text, v4(color));
    draw_fitted_text(text, ImGui::GetContentRegionAvail().x);
    ImGui::PopStyleColor();
}

void ellipsize_left(const char* text, char* out, size_t out_size, float max_width) {
    // Keeps the end of the text, cut with the current font's mark.
    ellipsize_left_with(text, out, out_size, max_width, measure_current, ellipsis_mark());
}

std::string ellipsize_right(const char* text, float max_width) {
    // Always cut with three dots.
    return ellipsize_right_with(text, max_width, measure_current);
}

std::string ellipsize_middle(const char* text, float max_width) {
    return ellipsize_middle_with(text, max_width, measure_current, ellipsis_mark());
}

#include "launcher/model/option_accessors.h"

// Measures every label this step can produce, so the widest fixes the width; it is drawn without
// an arrow.
float cycler_width(const LauncherModel* model, const char* label, const LauncherTheme& theme, LauncherCycleStep step,
                   LauncherCycleLabel label_fn) {
    float widest = 0.0f;
    vog_settings_enumerate_labels(
        model, step, label_fn, [](const char* text, void* user) { measure_label_width(text, static_cast<float*>(user)); },
        &widest);
    return combo_width(label, theme, false, widest);
}

// The audio buffer slider: 20..180 ms in 5 ms steps, captioned with its verdict.
int audio_buffer_position(int ms) {
    // Clamps the value to positions 0..32 of 5 ms each. A value off that grid rounds down, so 73
    // ms is position 10, which is 70 ms.
    if (ms < 20) return 0;
    if (ms > 180) return 32;
    return (ms - 20) / 5;
}

std::string audio_buffer_caption(int ms) {
    // For example, 70 gives "70 ms - Recommended", 45 gives "70 ms - Experimental" style text ("45
    // ms - Experimental"), and 100 gives "100 ms - More reserve".
    const char* verdict = ms < 20 ? "Experimental"
                          : ms == 20 ? "Experimental / Unstable"
                          : ms < 70  ? "Experimental"
                          : ms == 70 ? "Recommended"
                                     : "More reserve";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d ms - %s", ms, verdict);
    return buf;
}

bool draw_audio_buffer_slider(const char* id, int* ms) {
    int pos = audio_buffer_position(*ms);
    std::string caption = audio_buffer_caption(*ms);
    bool changed = false;
    ImGui::PushID(id);
    // NoInput turns off typing a value into the slider. The caption shows milliseconds, not the
    // position. *ms is rewritten only when the slider moves, so a value off the grid is kept until
    // then.
    if (ImGui::SliderInt("##slider", &pos, 0, 32, caption.c_str(),
                         ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
        *ms = pos * 5 + 20;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        launcher_tooltip(vog_translate("20-180 ms target in 5 ms steps. Next game start only. "
                                              "70 ms: Recommended/default. Below 70 ms: Experimental; "
                                              "20 ms: unstable. Above 70 ms: more buffer reserve. "
                                              "This is not measured speaker latency."));
    // Resets to 70 ms, the value the caption calls Recommended.
    if (ImGui::SmallButton(vog_translate("Reset to Defaults"))) {
        *ms = 70;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        launcher_tooltip(vog_translate("Reset Audio Buffer to 70 ms. Applies at the next game start; "
                                              "other settings are unchanged."));
    ImGui::PopID();
    return changed;
}
