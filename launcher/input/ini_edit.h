// One-line edits of hand-editable INI files: every other line, comment,
// section and ordering is kept. All binding files are replaced atomically.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/model/launcher_strings.h"
#include "launcher/model/store_files.h"

// A binding file read through its store (launcher/model/store_files.h) into a
// stream that fails (as an ifstream would) when the file is missing, is no
// regular file or is too large; *missing tells the first case from the
// others, which must never be replaced by defaults.
bool vog_read_text_stream(VogStore store, const char* path, std::istringstream* in, bool* missing = nullptr);
// How the reader of a store's file sees a line. Each store has one rule, and
// its reader and every writer of it take that same rule, so a change always
// lands on the line the next read takes.
struct VogIniRule {
    size_t cut;               // a line is read up to this many bytes (the reader's buffer)
    bool split_long;          // the rest of a longer line reads as further lines (else it is dropped)
    const char* blanks;       // trimmed from both ends of a line, a key and a value
    const char* comments;     // a line beginning with one of these says nothing
    bool sections;            // "[" lines are headers (a file without sections has none)
    bool header_needs_close;  // "[name" without "]" is no header and changes nothing
    bool section_any_case;    // section names compared ignoring letter case
    bool key_any_case;        // keys compared ignoring letter case
};
const VogIniRule& vog_ini_rule(VogStore store);

// One line (or part of a long line) as the store's reader sees it.
struct VogIniLine {
    enum Kind { NOTHING, HEADER, ENTRY } kind = NOTHING;
    std::string name;   // the section of a header, the key of an entry, as written
    std::string value;  // an entry's value, trimmed
};
// The parts the reader takes from one line of the file: one, or several when
// the rule splits long lines.
std::vector<VogIniLine> vog_ini_parse(VogStore store, const std::string& raw);
bool vog_ini_same_section(VogStore store, const std::string& name, const std::string& wanted);
bool vog_ini_same_key(VogStore store, const std::string& key, const std::string& wanted);
// Calls f(line index, part) for every part of every line of text that says
// something, in the reader's order.
template <class F>
void vog_ini_each(VogStore store, const std::string& text, F&& f) {
    const std::vector<std::string> lines = vog_text_lines(text);
    for (size_t i = 0; i < lines.size(); ++i)
        for (const VogIniLine& part : vog_ini_parse(store, lines[i]))
            if (part.kind != VogIniLine::NOTHING) f(i, part);
}

// Sets key = value in [section] of the file (a null value is empty) and
// rewrites it; a file refused unread is left as it is, and that is told.
// Sections and keys are found as the store's reader finds them. The readers
// read every section of a name, some taking the first line of a key and some
// the last, so every live line of the key in all of them takes the value; a
// key found in none goes into the first.
void vog_ini_set_value(VogStore store, const char* path, const char* section, const char* key, const char* value);
// The same edit on a table of lines in memory; a commented-out line of the key
// becomes the live one only with revive_comment.
void vog_ini_set_line(VogStore store, std::vector<std::string>* lines, const char* section, const char* key,
                      const char* value, bool revive_comment);
// Writes the lines, each ended by a line feed, through the store.
bool vog_ini_write_lines(VogStore store, const char* path, const std::vector<std::string>& lines);
// Copies text with control characters (below 32 and 127) dropped, so a device
// name cannot start a new line in a file; cut to size - 1 at whole UTF-8
// characters (a character a stored name was cut inside goes too).
void vog_clean_text(char* out, size_t size, const char* text);
