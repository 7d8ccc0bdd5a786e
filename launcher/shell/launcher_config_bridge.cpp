// The settings bridge of a SUPER NINTENDO host: 26 known keys of the host's
// own config.ini are read into the settings block before the model is built,
// and those the launcher changed are written back as single-line edits.
#include "launcher/shell/launcher_config_bridge.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/input/ini_edit.h"
#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_settings.h"

namespace {

// Kind selects how convert turns a row's config text into a number and how value_text spells it
// back; Text rows skip both and are copied as strings.
enum class Kind { Integer, Boolean, OutputMethod, Aspect, VSync, Text };

using HostSwitch = bool (*)(const LauncherDescriptor& d);

// A row maps one host config key onto a LauncherSettings field by byte offset. For integer rows,
// min and max bound the value both when it is read and when it is written back; width is 0 for
// them.
struct BridgeRow {
    const char* section;
    const char* key;
    size_t offset;  // of the settings field
    size_t width;   // bytes of a text field
    Kind kind;
    int32_t min, max;
    HostSwitch needs;  // null: always used
};

// When one of these switches returns false, every row naming it is skipped by both read and write,
// so its field keeps whatever value it already had.
bool shaders(const LauncherDescriptor& d) { return d.offers_shaders != 0; }
// The display-aspect choice is offered through the host's aspect capability bits.
bool display_aspect(const LauncherDescriptor& d) { return d.aspect_caps != 0; }
bool frame_blending(const LauncherDescriptor& d) { return d.offers_frame_blending != 0; }
bool vsync(const LauncherDescriptor& d) { return d.offers_vsync != 0; }
bool renderer(const LauncherDescriptor& d) { return d.offers_renderer_choice != 0; }
bool msu1(const LauncherDescriptor& d) { return d.msu1_supported != 0; }
bool run_ahead(const LauncherDescriptor& d) { return d.offers_run_ahead != 0; }
bool rewind(const LauncherDescriptor& d) { return d.offers_rewind != 0; }

// INT_FIELD sets width to 0; TEXT_FIELD sets width to the array size, so a text value fits only if
// it is at least one byte shorter, leaving room for the terminator.
#define INT_FIELD(f) offsetof(LauncherSettings, f), 0
#define TEXT_FIELD(f) offsetof(LauncherSettings, f), sizeof(LauncherSettings::f)

// Read and write both walk this table in order. The VSync range 1..3 matches convert's codes: 1
// on, 2 off, 3 adaptive.
const BridgeRow kRows[] = {
    {"Graphics", "WindowScale", INT_FIELD(window_scale), Kind::Integer, 1, 8, nullptr},
    {"Graphics", "Fullscreen", INT_FIELD(fullscreen_mode), Kind::Integer, 0, 2, nullptr},
    {"Graphics", "IgnoreAspectRatio", INT_FIELD(ignore_aspect_ratio), Kind::Boolean, 0, 1, nullptr},
    {"Graphics", "LinearFiltering", INT_FIELD(linear_filter), Kind::Boolean, 0, 1, nullptr},
    {"Graphics", "OutputMethod", INT_FIELD(video_mode), Kind::OutputMethod, 0, 2, nullptr},
    {"Graphics", "Shader", TEXT_FIELD(shader_path), Kind::Text, 0, 0, shaders},
    {"Graphics", "DisplayAspect", INT_FIELD(aspect), Kind::Aspect, 0, 2, display_aspect},
    {"Graphics", "FrameBlend", INT_FIELD(frame_blending), Kind::Boolean, 0, 1, frame_blending},
    {"Graphics", "VSync", INT_FIELD(vsync_mode), Kind::VSync, 1, 3, vsync},
    {"Graphics", "Renderer", TEXT_FIELD(renderer_id), Kind::Text, 0, 0, renderer},
    {"Sound", "EnableAudio", INT_FIELD(audio_enabled), Kind::Boolean, 0, 1, nullptr},
    {"Sound", "AudioFreq", INT_FIELD(sample_rate), Kind::Integer, 8000, 96000, nullptr},
    {"Sound", "Volume", INT_FIELD(volume), Kind::Integer, 0, 100, nullptr},
    {"Sound", "Msu1Enabled", INT_FIELD(msu1_enabled), Kind::Boolean, 0, 1, msu1},
    {"Sound", "Msu1Dir", TEXT_FIELD(msu1_dir), Kind::Text, 0, 0, msu1},
    {"General", "SkipLauncher", INT_FIELD(skip_launcher), Kind::Boolean, 0, 1, nullptr},
    {"General", "RunAhead", INT_FIELD(run_ahead), Kind::Integer, 0, 4, run_ahead},
    {"Rewind", "Enabled", INT_FIELD(rewind_enabled), Kind::Boolean, 0, 1, rewind},
    {"Rewind", "Depth", INT_FIELD(rewind_buffer), Kind::Integer, 1, 600, rewind},
    {"Rewind", "Interval", INT_FIELD(rewind_interval), Kind::Integer, 1, 60, rewind},
    {"Controller", "SourceP1", INT_FIELD(input_source[0]), Kind::Integer, 0, 2, nullptr},
    {"Controller", "SourceP2", INT_FIELD(input_source[1]), Kind::Integer, 0, 2, nullptr},
    {"GamepadMap", "Deadzone", INT_FIELD(stick_deadzone[0]), Kind::Integer, 0, 100, nullptr},
    {"GamepadMap", "DeadzoneP2", INT_FIELD(stick_deadzone[1]), Kind::Integer, 0, 100, nullptr},
    {"Controller", "GuidP1", TEXT_FIELD(pad_guid[0]), Kind::Text, 0, 0, nullptr},
    {"Controller", "GuidP2", TEXT_FIELD(pad_guid[1]), Kind::Text, 0, 0, nullptr},
};

#undef INT_FIELD
#undef TEXT_FIELD

// Compares each byte after tolower on the unsigned char, and succeeds only if both strings end
// together: "Sdl" matches "SDL", but "SDL" does not match "SDL-Software".
bool iequals(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// A null descriptor, an empty name, or any console other than SUPER NINTENDO (in any case) makes
// both read and write do nothing.
bool bridged(const LauncherDescriptor* d) {
    return d && d->console_name && *d->console_name && iequals(d->console_name, "SUPER NINTENDO");
}

// Uses "config.ini" when the path is null or empty. The descriptor must be non-null, which callers
// ensure by checking bridged first.
const char* settings_file(const LauncherDescriptor* d) {
    return d->settings_path && *d->settings_path ? d->settings_path : "config.ini";
}

bool row_used(const BridgeRow& row, const LauncherDescriptor& d) { return !row.needs || row.needs(d); }

// Assumes the offset names an int32_t field, so this is only used for non-Text rows.
int32_t* int_field(LauncherSettings* s, const BridgeRow& row) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + row.offset);
}
const int32_t* int_field(const LauncherSettings* s, const BridgeRow& row) {
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(s) + row.offset);
}
const char* text_field(const LauncherSettings* s, const BridgeRow& row) {
    return reinterpret_cast<const char*>(s) + row.offset;
}

// Text that is entirely whitespace yields an empty string.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Parses base 10 and rejects empty text, overflow (errno set), text with no digits, trailing
// characters as in "3x", and values outside [min, max]. For example, "9" for WindowScale (1..8)
// fails and leaves *out unchanged.
bool parse_integer(const std::string& text, int32_t min, int32_t max, int32_t* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) return false;
    *out = int32_t(v);
    return true;
}

// The value of a non-text row, or false when it fits none of the row's forms.
bool convert(const BridgeRow& row, const std::string& v, int32_t* out) {
    const char* t = v.c_str();
    switch (row.kind) {
        case Kind::Integer: return parse_integer(v, row.min, row.max, out);
        case Kind::Boolean:
            // The comma expression stores the value and then returns true. Booleans also accept
            // "0" and "1" through parse_integer.
            if (iequals(t, "true")) return *out = 1, true;
            if (iequals(t, "false")) return *out = 0, true;
            return parse_integer(v, 0, 1, out);
        case Kind::OutputMethod:
            if (iequals(t, "SDL")) return *out = 0, true;
            if (iequals(t, "SDL-Software")) return *out = 1, true;
            if (iequals(t, "OpenGL")) return *out = 2, true;
            return false;
        case Kind::Aspect:
            if (iequals(t, "4:3") || iequals(t, "CRT") || iequals(t, "0")) return *out = 0, true;
            if (iequals(t, "8:7") || iequals(t, "SquarePixels") || iequals(t, "1")) return *out = 1, true;
            if (iequals(t, "1:1") || iequals(t, "SquareFrame") || iequals(t, "2")) return *out = 2, true;
            return false;
        // Note that off is stored as 2, not 0: "false" or "0" becomes 2, and value_text writes it
        // back as "0".
        case Kind::VSync:
            if (iequals(t, "adaptive")) return *out = 3, true;
            if (iequals(t, "0") || iequals(t, "false")) return *out = 2, true;
            if (iequals(t, "1") || iequals(t, "true")) return *out = 1, true;
            return false;
        case Kind::Text: return false;
    }
    return false;
}

// Inverts convert using one canonical spelling per value, so an alias read as "CRT" comes back as
// "4:3". Any other number falls to the last name, but write only passes values within the row's
// range.
std::string value_text(const BridgeRow& row, int32_t v) {
    switch (row.kind) {
        case Kind::OutputMethod: return v == 0 ? "SDL" : v == 1 ? "SDL-Software" : "OpenGL";
        case Kind::Aspect: return v == 0 ? "4:3" : v == 1 ? "8:7" : "1:1";
        case Kind::VSync: return v == 1 ? "1" : v == 2 ? "0" : "adaptive";
        default: return std::to_string(v);
    }
}

// Lines without '=' are ignored. The first row matching both section and key decides the outcome.
// If that row's switch is off, the field is left unchanged.
void apply_line(LauncherSettings* s, const LauncherDescriptor& d, const std::string& section, const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    for (const BridgeRow& row : kRows) {
        if (!iequals(row.section, section.c_str()) || !iequals(row.key, key.c_str())) continue;
        if (!row_used(row, d)) return;
        // A text value is copied with its terminator only if it is shorter than width. For
        // example, width 256 takes at most 255 characters; a longer value is skipped whole rather
        // than cut.
        if (row.kind == Kind::Text) {
            // Paths may hold '#' and ';': the whole text after '=' is kept.
            if (value.size() < row.width)
                std::memcpy(reinterpret_cast<char*>(s) + row.offset, value.c_str(), value.size() + 1);
            return;
        }
        // For non-text rows, an inline comment is cut off: "1 ; on" becomes "1".
        const size_t cut = value.find_first_of("#;");
        if (cut != std::string::npos) value = trim(value.substr(0, cut));
        int32_t v = 0;
        // If conversion fails, the field keeps its earlier value, so defaults survive bad entries.
        if (convert(row, value, &v)) *int_field(s, row) = v;
        return;
    }
}

}  // namespace

// Any load status other than CYC_FILE_OK leaves the settings untouched. Blank lines and lines
// starting with '#' or ';' are skipped.
void vog_config_bridge_read(LauncherSettings* settings, const LauncherDescriptor* descriptor) {
    if (!settings || !bridged(descriptor)) return;
    std::string text;
    if (vog_store_load(VOG_STORE_HOST_SETTINGS, settings_file(descriptor), &text) != CYC_FILE_OK) return;
    std::string section;
    for (const std::string& raw : vog_text_lines(text)) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // The section name is the trimmed text between '[' and the first ']', cut to 63
            // characters, so "[ Sound ]" gives "Sound". A header with no ']' sets an empty
            // section, and keys after it match no row until the next valid header.
            section = close == std::string::npos ? std::string() : trim(line.substr(1, close - 1)).substr(0, 63);
            continue;
        }
        apply_line(settings, *descriptor, section, line);
    }
}

// Compares live against snapshot row by row. Only used rows that changed, and whose integers are
// within range, are written, each as a separate single-line edit.
void vog_config_bridge_write(const LauncherSettings* live, const LauncherSettings* snapshot,
                             const LauncherDescriptor* descriptor) {
    if (!live || !snapshot || !bridged(descriptor)) return;
    const char* path = settings_file(descriptor);
    for (const BridgeRow& row : kRows) {
        if (!row_used(row, *descriptor)) continue;
        if (row.kind == Kind::Text) {
            const char* now = text_field(live, row);
            const char* before = text_field(snapshot, row);
            // Skips a text field with no terminator within width, so strcmp never reads past the
            // array. Values containing CR or LF are also skipped, since they would break the
            // single-line form.
            if (!std::memchr(now, 0, row.width) || !std::memchr(before, 0, row.width)) continue;
            if (std::strcmp(now, before) == 0 || std::strpbrk(now, "\r\n")) continue;
            vog_ini_set_value(VOG_STORE_HOST_SETTINGS, path, row.section, row.key, now);
            continue;
        }
        const int32_t v = *int_field(live, row);
        if (v == *int_field(snapshot, row) || v < row.min || v > row.max) continue;
        vog_ini_set_value(VOG_STORE_HOST_SETTINGS, path, row.section, row.key, value_text(row, v).c_str());
    }
    // A changed input source also sets GamepadMap EnableGamepad1 or 2: "true" only for source 2,
    // otherwise "false". For example, P1 changing from 0 to 2 writes SourceP1=2 and
    // EnableGamepad1=true.
    for (int p = 0; p < 2; ++p) {
        if (live->input_source[p] == snapshot->input_source[p]) continue;
        vog_ini_set_value(VOG_STORE_HOST_SETTINGS, path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                          live->input_source[p] == 2 ? "true" : "false");
    }
}
