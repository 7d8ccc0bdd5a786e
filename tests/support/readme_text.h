// The README as its sentences read: every run of blanks and line ends one
// blank, so a check of a sentence does not depend on where its lines break.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

inline std::string cyc_readme_words() {
  std::ifstream in(std::string(CYC_SOURCE_DIR) + "/README.md");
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
