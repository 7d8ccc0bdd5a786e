#include "launcher/input/ini_edit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

char* read_whole_file(const char* path, size_t* length) {
    if (length) *length = 0;
    if (!path) return nullptr;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (!buffer) {
        std::fclose(f);
        return nullptr;
    }
    size_t got = std::fread(buffer, 1, size_t(size), f);
    std::fclose(f);
    buffer[got] = 0;
    if (length) *length = got;
    return buffer;
}

bool vog_write_file_atomic(const char* path, const std::string& bytes) {
    if (!path || !*path) return false;
    std::string tmp = std::string(path) + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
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
    if (char* text = read_whole_file(path, &length)) {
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
        std::free(text);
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
