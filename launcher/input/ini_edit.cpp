#include "launcher/input/ini_edit.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "runtime/files/utf8_cut.h"

bool vog_read_text_stream(VogStore store, const char* path, std::istringstream* in, bool* missing) {
    std::string text;
    const CycFileStatus status = vog_store_load(store, path, &text);
    if (missing) *missing = status == CYC_FILE_MISSING;
    in->str(text);
    in->clear();
    if (status != CYC_FILE_OK) in->setstate(std::ios::failbit);
    return status == CYC_FILE_OK;
}

void vog_clean_text(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    std::string clean;
    for (const char* c = text ? text : ""; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u >= 32 && u != 127) clean += *c;
    }
    const size_t n = cyc_utf8_fit(clean.data(), clean.size(), size - 1);
    std::memcpy(out, clean.data(), n);
    out[n] = 0;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* s) {
    while (blank(*s)) ++s;
    return s;
}

bool only_blanks(const std::string& s) {
    for (char c : s)
        if (!blank(c)) return false;
    return true;
}

// The section name of a header line, or false when the line is no header.
bool header_name(const std::string& line, std::string* name) {
    const char* s = skip_blanks(line.c_str());
    if (*s != '[') return false;
    ++s;
    const char* end = std::strchr(s, ']');
    *name = end ? std::string(s, size_t(end - s)) : std::string(s);
    return true;
}

// "key" followed by optional blanks and "=" at s (key compared ignoring case).
bool key_then_equals(const char* s, const std::string& key) {
    if (strncasecmp(s, key.c_str(), key.size()) != 0) return false;
    s = skip_blanks(s + key.size());
    return *s == '=';
}

}  // namespace

void vog_ini_set_value(VogStore store, const char* path, const char* section, const char* key, const char* value) {
    if (!path || !section || !key) return;
    std::string body;
    // A file that exists but cannot be read is left alone, never replaced by one line.
    if (!vog_store_text_for_change(store, path, &body)) return;
    std::vector<std::string> lines = vog_text_lines(body);
    char entry[768];
    cyc_utf8_format(entry, sizeof entry, "%s = %s", key, value ? value : "");
    char header[96];
    cyc_utf8_format(header, sizeof header, "[%s]", section);
    const std::string key_text = key;

    if (lines.empty()) {
        lines = {header, entry};
    } else {
        size_t head = lines.size();
        std::string name;
        for (size_t i = 0; i < lines.size(); ++i)
            if (header_name(lines[i], &name) && name.size() == std::strlen(section) &&
                strcasecmp(name.c_str(), section) == 0) {
                head = i;
                break;
            }
        if (head == lines.size()) {
            if (!lines.back().empty()) lines.emplace_back();
            lines.emplace_back(header);
            lines.emplace_back(entry);
        } else {
            size_t end = head + 1;
            while (end < lines.size() && *skip_blanks(lines[end].c_str()) != '[') ++end;
            // Every live line of the key takes the value: readers that take
            // the first of a duplicated key and those that take the last agree.
            size_t found = 0;
            for (size_t i = head + 1; i < end; ++i) {
                const char* s = skip_blanks(lines[i].c_str());
                if (*s == '#' || !key_then_equals(s, key_text)) continue;
                lines[i] = entry;
                found = i;
            }
            for (size_t i = head + 1; i < end && !found; ++i) {
                const char* s = skip_blanks(lines[i].c_str());
                if (*s == '#' && key_then_equals(skip_blanks(s + 1), key_text)) found = i;
            }
            if (found) {
                lines[found] = entry;
            } else {
                size_t after = head;
                for (size_t i = head + 1; i < end; ++i)
                    if (!only_blanks(lines[i])) after = i;
                lines.insert(lines.begin() + long(after + 1), entry);
            }
        }
    }
    std::string out;
    for (const std::string& l : lines) out.append(l).push_back('\n');
    vog_store_write(store, path, out);
}
