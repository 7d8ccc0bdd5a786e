// The launcher's own small widgets: row labels with hover help, section
// titles with an accent bar, combo widths that follow the longest choice,
// ellipsized paths, pictures, the backdrop and the footer's large button.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "launcher/toolkit/launcher_images.h"
#include "launcher/toolkit/launcher_theme.h"

struct ImVec2;
struct LauncherModel;

// Every visible text passes through here; the only UI language is "en".
const char* vog_translate(const char* text);
const char* vog_ui_language();

void draw_row_label(const char* text, const LauncherTheme& theme);
// A row's name in the muted colour at the start of a column label_width
// wide, its control (control_width) beside it where the room allows, else on
// the line under it; a name wider than the room is cut with a mark. True
// when the control goes beside.
bool draw_column_label(const char* text, const LauncherTheme& theme, float label_width, float control_width);
float draw_setting_label(const char* label, const LauncherTheme& theme, float control_width);
void draw_option_label(const char* label);
void draw_section_title(const char* text);
void draw_readonly_field(const char* id, char* buffer, size_t size, const LauncherTheme& theme);
void draw_verdict_icon(bool ok, const LauncherTheme& theme);
void draw_check_row(const char* label, const char* value, const LauncherTheme& theme, bool show_icon, bool ok);
// The launcher's child regions let keyboard and controller focus cross their
// borders, so that one Tab or d-pad order runs through the whole page.
int launcher_child_flags(int window_flags);
void begin_transparent_child(const char* id, bool border, int window_flags, const ImVec2& size);
void end_transparent_child();
// Children as high as their content (ImGui 1.86 ignores auto-resize on child
// windows; see imgui_compat_begin_child_auto_height). The content is drawn
// only when the begin answers true; the end is always called with that answer.
bool begin_fitted_child(const char* id, float width, bool border, int window_flags);
void end_fitted_child(const char* id, bool visible);
bool begin_transparent_fitted_child(const char* id, float width, int window_flags);
void end_transparent_fitted_child(const char* id, bool visible);
// A fitted child for the length of a scope. Without a border it is also
// transparent, while the children it holds keep the colours around it.
class FittedRegion {
public:
    explicit FittedRegion(const char* id, float width = 0.0f, bool border = true);
    ~FittedRegion();
    FittedRegion(const FittedRegion&) = delete;
    FittedRegion& operator=(const FittedRegion&) = delete;

private:
    const char* id_;
    bool visible_;
};
// A width chosen for a control, no wider than the room left on its line: in
// a window narrower than the width the control shrinks with it. Widths of 0
// or less (ImGui's "as wide as the label" and "up to the right edge") are
// ImGui's to size and pass as they are, and so do all in a window that grows
// to its content.
float launcher_fit_width(float width);
// ImGui::SetNextItemWidth with the width fitted to the room.
void launcher_item_width(float width);
// The next control, this wide, goes on the line of the last one (after
// `spacing`, ImGui's own below 0) when it fits there, else it starts the next
// line: a row of buttons wraps in a narrow window. True when beside.
bool launcher_same_line_if_room(float width, float spacing = -1.0f);
// The next control, this wide, against the right edge of the last one's
// line when it fits there, else at the start of the next line.
bool launcher_align_right(float width);
// The width launcher_button gives a button sized to its label, and the
// narrowest it draws one (its label then cut down to the mark).
float launcher_button_width(const char* label);
float launcher_button_min_width();
// ImGui::PushTextWrapPos for lines at most this wide from the cursor, fitted
// to the room (ImGui::PopTextWrapPos ends it).
void launcher_push_wrap_width(float width);
float combo_width(const char* label, const LauncherTheme& theme, bool with_arrow, float widest);
void measure_label_width(const char* text, float* widest);
void draw_texture_fit(const LauncherTexture& texture, float box_w, float box_h);
void draw_cover_art(const LauncherTexture& texture, float max_h, float box_w);
void draw_backdrop(const ImVec2& pos, const ImVec2& size);
bool draw_footer_button(const char* id, const char* label, bool enabled, bool play_icon, const ImVec2& size);
// Controller buttons (bit per SDL_GameControllerButton) pressed since the
// loop's last pass, so that a tap between two frames still moves or presses:
// ImGui samples the controller once per frame. The loop records them.
uint32_t& vog_pad_presses();
bool vog_gamepad_button_pressed(int button);
// A key or button press of this frame is the caller's: no text field or other
// control holds the keys, no list, menu or dialog lies over the caller, and
// the press has not just closed one (ImGui closes the top list on Escape, or
// the controller's cancel, before any page is drawn). With `through_lists`
// open lists do not stop the press when they are all that lies over the
// caller (never a dialog, nor a list in one): the caller closes them when it
// acts on the press.
bool press_reaches_caller(bool through_lists = false);
// Closes every open list, the focus back in the window under them.
void close_open_lists();
// Escape or the controller's Back button asks the current view to close (in a
// dialog also the controller's B), when the press reaches the caller.
bool back_out_requested(bool in_dialog = false);

// Every open dialog and list inside the viewport: one that a shrinking window
// left partly outside moves in (its top left corner first when it is larger
// than the viewport). Before the pages are drawn.
void keep_popups_inside();

// The audio buffer slider (a target in milliseconds, 20..180 in 5 ms steps,
// with a reset to 70) of the audio page and the mods' audio option; true when
// the value changed.
bool draw_audio_buffer_slider(const char* id, int* ms);
// The slider's position (0..32) and caption for a value in milliseconds.
int audio_buffer_position(int ms);
std::string audio_buffer_caption(int ms);

// The tooltip of a setting label ("" when the label has none).
const char* vog_setting_tooltip(const char* label);

// Text shortening with a caller-supplied measure (pixels of a text), so the
// rules can be checked without a font; the ImGui forms measure with the
// current font.
using LauncherMeasure = std::function<float(const char*)>;
// The mark is the ellipsis, or three dots where the font has no ellipsis
// (the wrappers below choose it for the current font).
void ellipsize_left_with(const char* text, char* out, size_t out_size, float max_width, const LauncherMeasure& measure,
                         const char* mark = "\xE2\x80\xA6");
std::string ellipsize_right_with(const char* text, float max_width, const LauncherMeasure& measure);
// The start and the end kept, the middle cut: two long names that differ
// only at one end still read apart, and a file name keeps its extension.
std::string ellipsize_middle_with(const char* text, float max_width, const LauncherMeasure& measure,
                                  const char* mark = "\xE2\x80\xA6");
void ellipsize_left(const char* text, char* out, size_t out_size, float max_width);
std::string ellipsize_right(const char* text, float max_width);
std::string ellipsize_middle(const char* text, float max_width);

// One line of text in at most width pixels: a text too long is cut between
// characters with a mark (at its end, or in its middle for names), and the
// pointer resting on it shows it whole. Returns whether it was cut.
enum class LauncherCut { End, Middle };
bool draw_fitted_text(const char* text, float width, LauncherCut cut = LauncherCut::End);
// A button as ImGui::Button draws it, whose label, when the button is too
// narrow for it (or, sized to its label, too wide for the room left), is cut
// between characters with a mark and shows whole under the pointer. The
// button keeps its id whatever its width.
bool launcher_button(const char* label, const ImVec2& size);
bool launcher_button(const char* label);
// ImGui::BeginCombo with its preview cut between characters with a mark when
// the combo is too narrow for it.
bool launcher_begin_combo(const char* label, const char* preview, int flags = 0);
// ImGui::Checkbox with its label cut between characters with a mark when the
// row is too narrow for it; the pointer resting on it shows it whole.
bool launcher_checkbox(const char* label, bool* value);
// A tooltip with this text wrapped to the window it has, a narrow one too.
void launcher_tooltip(const char* text);
// A page's heading line in the accent colour, fitted to the width left.
void draw_heading(const char* text, const LauncherColor& color);

// The width rule of combos and cycling buttons given the measured pieces.
float combo_width_rule(float frame_padding_x, float widest, float arrow_width, float available,
                       float label_width, float spacing_md);

// The width of a cycling option's button: every label it can show, measured.
using LauncherCycleStep = void (*)(LauncherModel* model);
using LauncherCycleLabel = const char* (*)(const LauncherModel* model);
float cycler_width(const LauncherModel* model, const char* label, const LauncherTheme& theme, LauncherCycleStep step,
                   LauncherCycleLabel label_fn);
