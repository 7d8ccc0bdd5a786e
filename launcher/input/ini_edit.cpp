#include "launcher/input/ini_edit.h"

#include "runtime/files/file_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

char* read_whole_file(const char* path, size_t* length, bool* unreadable) {
    if (length) *length = 0;
    if (unreadable) *unreadable = false;
    std::string text;
    const CycFileStatus status =
        path ? cyc_file_read_text(path, cyc_file_cap(CYC_FILE_BINDINGS), &text, nullptr, 0) : CYC_FILE_MISSING;
    if (unreadable) *unreadable = status == CYC_FILE_REFUSED;
    if (status != CYC_FILE_OK) return nullptr;
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (!buffer) return nullptr;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    if (length) *length = text.size();
    return buffer;
}

bool vog_read_text_stream(const char* path, std::istringstream* in, bool* missing) {
    std::string text;
    const CycFileStatus status =
        path ? cyc_file_read_text(path, cyc_file_cap(CYC_FILE_BINDINGS), &text, nullptr, 0) : CYC_FILE_MISSING;
    if (missing) *missing = status == CYC_FILE_MISSING;
    in->str(text);
    in->clear();
    if (status != CYC_FILE_OK) in->setstate(std::ios::failbit);
    return status == CYC_FILE_OK;
}

bool vog_write_file_atomic(const char* path, const std::string& bytes) {
    return path && *path && write_file_atomic(path, bytes.data(), bytes.size());
}

void vog_clean_text(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    size_t n = 0;
    for (const char* c = text ? text : ""; *c && n + 1 < size; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u < 32 || u == 127) continue;
        out[n++] = *c;
    }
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

void vog_ini_set_value(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !section || !key) return;
    std::vector<std::string> lines;
    size_t length = 0;
    std::string body;
    // A file that exists but cannot be read is left alone, never replaced by one line.
    const CycFileStatus status = cyc_file_read_text(path, cyc_file_cap(CYC_FILE_BINDINGS), &body, nullptr, 0);
    if (status == CYC_FILE_REFUSED) return;
    if (status == CYC_FILE_OK) {
        const char* text = body.c_str();
        length = body.size();
        size_t start = 0;
        for (size_t i = 0; i < length; ++i) {
            if (text[i] != '\n') continue;
            size_t end = i;
            if (end > start && text[end - 1] == '\r') --end;
            lines.emplace_back(text + start, end - start);
            start = i + 1;
        }
        if (start < length) {
            size_t end = length;
            if (end > start && text[end - 1] == '\r') --end;
            lines.emplace_back(text + start, end - start);
        }
    }
    char entry[768];
    std::snprintf(entry, sizeof entry, "%s = %s", key, value ? value : "");
    char header[96];
    std::snprintf(header, sizeof header, "[%s]", section);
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
            size_t found = 0;
            for (size_t i = head + 1; i < end && !found; ++i) {
                const char* s = skip_blanks(lines[i].c_str());
                if (*s != '#' && key_then_equals(s, key_text)) found = i;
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
    vog_write_file_atomic(path, out);
}
