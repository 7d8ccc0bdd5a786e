/*
 * Reads a store's file into a stream, parses each line the way that store's reader does, and edits
 * one key in a table of lines. vog_ini_rule picks the store's VogIniRule; vog_ini_parse cuts a raw
 * line by the rule's length, and parse_part trims each piece and classifies it as nothing, a
 * header or an entry. vog_ini_set_value reads the file's text, splits it into lines, lets
 * vog_ini_set_line change or add the key, then writes every line back through vog_ini_write_lines.
 * Sections and keys are matched through vog_ini_same_section and vog_ini_same_key, so a store's
 * letter-case rule holds for edits as for reads.
 */
#include "launcher/input/ini_edit.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "runtime/files/utf8_cut.h"

bool vog_read_text_stream(VogStore store, const char* path, std::istringstream* in, bool* missing) {
    std::string text;
    const CycFileStatus status = vog_store_load(store, path, &text);
    // Only CYC_FILE_MISSING sets this; every other failed status leaves it false.
    if (missing) *missing = status == CYC_FILE_MISSING;
    in->str(text);
    // str() does not reset the stream state, so an earlier failbit is cleared before this load's
    // status sets it again.
    in->clear();
    if (status != CYC_FILE_OK) in->setstate(std::ios::failbit);
    return status == CYC_FILE_OK;
}

void vog_clean_text(char* out, size_t size, const char* text) {
    // A zero size leaves no room even for the terminating zero, so nothing is written.
    if (!out || size == 0) return;
    std::string clean;
    for (const char* c = text ? text : ""; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        // Bytes of 128 and above pass, so multi-byte UTF-8 survives and only control bytes and 127
        // are dropped. Example: "Pad\nOne" becomes "PadOne".
        if (u >= 32 && u != 127) clean += *c;
    }
    // One byte of size is kept back for the terminating zero.
    const size_t n = cyc_utf8_fit(clean.data(), clean.size(), size - 1);
    std::memcpy(out, clean.data(), n);
    out[n] = 0;
}

namespace {

const char* const kWhite = " \t\n\v\f\r";

// The readers of the binding files were written to match the game's own
// readers, which differ from file to file; the one editor and the whole-file
// writers follow them through these.
const VogIniRule kKeyFile = {255, false, kWhite, "#;", true, false, false, true};   // keybinds.ini
// Fields follow VogIniRule's order. Here only line ends are trimmed, so spaces around a key and
// its value stay part of them, and there are no sections.
const VogIniRule kN64 = {255, false, "\r\n", "#", false, false, false, false};       // input.cfg
const VogIniRule kGenesis = {511, false, kWhite, "#;", true, true, false, false};   // settings.ini
const VogIniRule kHandheld = {255, false, kWhite, "#;", false, false, false, false};  // runtime_prefs.ini
const VogIniRule kPadBinds = {255, true, kWhite, "#;", true, false, true, true};     // input.ini
// A cut of 0 means no length limit: vog_ini_parse then parses the whole line.
const VogIniRule kConfig = {0, false, " \t", "#", true, false, true, true};         // config.ini

std::string trimmed(const std::string& s, const char* blanks) {
    const size_t a = s.find_first_not_of(blanks);
    // A string made only of blanks trims to empty.
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

VogIniLine parse_part(const VogIniRule& rule, const std::string& text) {
    VogIniLine out;
    const std::string line = trimmed(text, rule.blanks);
    // A comment character counts only as the first character after trimming, so "key = a # b"
    // keeps "a # b" as its value.
    if (line.empty() || std::strchr(rule.comments, line[0])) return out;
    if (rule.sections && line[0] == '[') {
        const size_t close = line.find(']');
        // Where the rule lets an unclosed header stand, its name runs to the end of the line:
        // "[Video" gives "Video". With a close, "[Video] x" also gives "Video", and the text after
        // "]" is ignored.
        if (close == std::string::npos && rule.header_needs_close) return out;
        out.kind = VogIniLine::HEADER;
        out.name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        return out;
    }
    // The split is at the first '=', so "a = b = c" gives key "a" and value "b = c". A line with
    // no '=' says nothing.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return out;
    out.kind = VogIniLine::ENTRY;
    out.name = trimmed(line.substr(0, eq), rule.blanks);
    out.value = trimmed(line.substr(eq + 1), rule.blanks);
    return out;
}

bool same(bool any_case, const std::string& a, const std::string& b) {
    // Different lengths fail at once, before any character is compared.
    return a.size() == b.size() && (any_case ? strcasecmp(a.c_str(), b.c_str()) == 0 : a == b);
}

// The part of a line the editor looks at: the first, as the reader takes it.
VogIniLine first_part(VogStore store, const std::string& raw) {
    std::vector<VogIniLine> parts = vog_ini_parse(store, raw);
    return parts.empty() ? VogIniLine{} : parts.front();
}

}  // namespace

const VogIniRule& vog_ini_rule(VogStore store) {
    switch (store) {
        case VOG_STORE_NES_KEYS:
        case VOG_STORE_PSX_KEYS:
        case VOG_STORE_GENERIC_KEYS: return kKeyFile;
        case VOG_STORE_N64_KEYS: return kN64;
        case VOG_STORE_GENESIS_INPUT: return kGenesis;
        case VOG_STORE_HANDHELD_KEYS: return kHandheld;
        case VOG_STORE_PAD_BINDS: return kPadBinds;
        // Any store not listed gets the config.ini rule.
        default: return kConfig;
    }
}

std::vector<VogIniLine> vog_ini_parse(VogStore store, const std::string& raw) {
    const VogIniRule& rule = vog_ini_rule(store);
    // Each call returns at least one part. Example: under kKeyFile (cut 255, no split) a 300-byte
    // line is read as its first 255 bytes; under kPadBinds the same line gives two parts, bytes 0
    // to 254 and 255 to 299.
    if (!rule.cut || raw.size() <= rule.cut) return {parse_part(rule, raw)};
    if (!rule.split_long) return {parse_part(rule, raw.substr(0, rule.cut))};
    std::vector<VogIniLine> parts;
    for (size_t off = 0; off < raw.size(); off += rule.cut) parts.push_back(parse_part(rule, raw.substr(off, rule.cut)));
    return parts;
}

bool vog_ini_same_section(VogStore store, const std::string& name, const std::string& wanted) {
    return same(vog_ini_rule(store).section_any_case, name, wanted);
}

bool vog_ini_same_key(VogStore store, const std::string& key, const std::string& wanted) {
    return same(vog_ini_rule(store).key_any_case, key, wanted);
}

void vog_ini_set_line(VogStore store, std::vector<std::string>* table, const char* section, const char* key,
                      const char* value, bool revive_comment) {
    if (!table || !section || !key) return;
    const VogIniRule& rule = vog_ini_rule(store);
    std::vector<std::string>& lines = *table;
    char entry[768];
    cyc_utf8_format(entry, sizeof entry, "%s = %s", key, value ? value : "");
    char header[96];
    cyc_utf8_format(header, sizeof header, "[%s]", section);
    const std::string key_text = key;

    // The bodies [first line, end) of every section of that name.
    std::vector<std::pair<size_t, size_t>> bodies;
    std::vector<VogIniLine> seen;
    // Each line is classified once, by its first part, so headers and keys are found where the
    // reader finds them.
    for (const std::string& l : lines) seen.push_back(first_part(store, l));
    for (size_t i = 0; i < lines.size(); ++i) {
        // Every header with the section's name opens a body that runs to the next header or to the
        // end of the table.
        if (seen[i].kind != VogIniLine::HEADER || !vog_ini_same_section(store, seen[i].name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && seen[end].kind != VogIniLine::HEADER) ++end;
        bodies.emplace_back(i + 1, end);
    }
    auto is_key = [&](const VogIniLine& l) { return l.kind == VogIniLine::ENTRY && vog_ini_same_key(store, l.name, key_text); };

    // An empty table becomes just the header and the entry.
    if (lines.empty()) {
        lines = {header, entry};
        return;
    }
    if (bodies.empty()) {
        // A missing section is appended after one blank line, and no extra blank line is added
        // when the last line is already blank.
        if (!lines.back().empty()) lines.emplace_back();
        lines.emplace_back(header);
        lines.emplace_back(entry);
        return;
    }
    // Every live line of the key takes the value: readers that take the first
    // of a duplicated key and those that take the last agree.
    bool found = false;
    for (const auto& b : bodies)
        for (size_t i = b.first; i < b.second; ++i)
            if (is_key(seen[i])) {
                lines[i] = entry;
                found = true;
            }
    if (found) return;
    // head is the index of the first matching header, and end closes its body.
    const size_t head = bodies.front().first - 1, end = bodies.front().second;
    // Else a commented-out line of the key becomes the live one in place.
    for (size_t i = head + 1; i < end && revive_comment; ++i) {
        const size_t a = lines[i].find_first_not_of(rule.blanks);
        if (a != std::string::npos && lines[i][a] == '#' && is_key(first_part(store, lines[i].substr(a + 1)))) {
            lines[i] = entry;
            return;
        }
    }
    size_t after = head;
    // The new entry goes right after the last non-blank line of the first body, so blank lines
    // before the next header stay after it. Example: ["[A]", "x = 1", "", "[B]"] with key y
    // becomes ["[A]", "x = 1", "y = v", "", "[B]"].
    for (size_t i = head + 1; i < end; ++i)
        if (lines[i].find_first_not_of(rule.blanks) != std::string::npos) after = i;
    lines.insert(lines.begin() + long(after + 1), entry);
}

void vog_ini_set_value(VogStore store, const char* path, const char* section, const char* key, const char* value) {
    if (!path || !section || !key) return;
    std::string body;
    // A file that exists but cannot be read is left alone, never replaced by one line.
    if (!vog_store_text_for_change(store, path, &body)) return;
    std::vector<std::string> lines = vog_text_lines(body);
    vog_ini_set_line(store, &lines, section, key, value, true);
    vog_ini_write_lines(store, path, lines);
}

bool vog_ini_write_lines(VogStore store, const char* path, const std::vector<std::string>& lines) {
    std::string out;
    // Every line, the last one too, ends with a line feed; the result is the store write's.
    for (const std::string& l : lines) out.append(l).push_back('\n');
    return vog_store_write(store, path, out);
}
