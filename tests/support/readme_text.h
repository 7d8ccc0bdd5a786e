// The README and the reference pages under docs/ as their sentences read:
// every run of blanks and line ends one blank, so a check of a sentence does
// not depend on where its lines break. A test names the page its sentence
// lives on, so the text and the test move together.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

// `page` is relative to the source folder: "README.md", "docs/command-server.md".
inline std::string cyc_doc_words(const std::string& page) {
  std::ifstream in(std::string(CYC_SOURCE_DIR) + "/" + page);
  std::stringstream text;
  text << in.rdbuf();
  std::string words;
  for (char c : text.str()) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank) words += c;
    else if (!words.empty() && words.back() != ' ') words += ' ';
  }
  return words;
}

inline std::string cyc_readme_words() { return cyc_doc_words("README.md"); }
