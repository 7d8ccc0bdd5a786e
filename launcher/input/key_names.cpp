// Key names in the keyboard binding files: SDL's scancode names, with the
// short aliases hand-written files use.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "launcher/input/binding_stores.h"

std::string vog_trim(const std::string& s) {
    // Trims with isspace at both ends; an all-blank string gives "".
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

int32_t parse_key_alias(const char* text) {
    if (!text) return 0;
    char low[32];
    // At most 31 characters are copied and then lowercased, so matching ignores case: "ESC" and
    // "Esc" both give 41.
    std::snprintf(low, sizeof low, "%s", text);
    for (char* c = low; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
    static const struct {
        const char* name;
        int32_t code;
    } kAliases[] = {{"enter", 40},     {"return", 40},   {"tab", 43},    {"space", 44},  {"lshift", 225},
                    {"rshift", 229},   {"lctrl", 224},   {"rctrl", 228}, {"lalt", 226},  {"ralt", 230},
                    {"backslash", 49}, {"escape", 41},   {"esc", 41},    {"backspace", 42}, {"mouse1", 513},
                    {"mouse2", 514},   {"mouse3", 515},  {"mouse4", 516}, {"mouse5", 517}, {"lmb", 513},
                    {"mmb", 514},      {"rmb", 515}};
    for (const auto& a : kAliases)
        if (std::strcmp(low, a.name) == 0) return a.code;
    // An unknown name gives 0, no key.
    return 0;
}

int32_t vog_key_from_name(const char* text, bool psx_aliases) {
    if (!text || !*text) return 0;
    // SDL's own names are tried first; only a name SDL maps to 0 falls back to the aliases.
    int32_t code = int32_t(SDL_GetScancodeFromName(text));
    if (code) return code;
    // A name unknown both to SDL and to the alias table gives 0 and passes the check below
    // unchanged.
    code = parse_key_alias(text);
    // The NES and generic files know fewer aliases: no Alt keys, no mouse.
    if (!psx_aliases && (code == 226 || code == 230 || code >= 513)) return 0;
    return code;
}

std::string vog_key_file_name(int32_t code, bool mouse_names) {
    // Codes 513 to 517 get names only with mouse_names, e.g. 514 gives "Mouse2"; otherwise they
    // are at or past SDL_NUM_SCANCODES and give "None".
    if (mouse_names && code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
    if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
    const char* n = SDL_GetScancodeName(SDL_Scancode(code));
    // An empty SDL name is also written as "None".
    return n && *n ? n : "None";
}
