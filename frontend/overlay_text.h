// Text laid out in the game window's overlays: names fitted to their room,
// key hints in lines.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The text whole when it fits width pixels in the current font, else its
// longest start that fits with an ellipsis, cut between characters.
std::string runtime_text_fitted(const char* text, float width);
// Key hints in lines at most width wide, broken only between items (an item
// wider than a line wraps in itself); returns their height, drawn at the
// cursor when draw is set.
float runtime_hints(const char* const* items, size_t count, float width, bool draw);
// Text in lines at most width wide in the current font: broken at blanks and
// line ends; a word wider than a line (a folder's path) breaks after one of
// its slashes where it can, else between characters, never inside one.
std::vector<std::string> runtime_text_lines(const char* text, float width);
// The same in at most max_lines lines: where more would follow, the last
// line kept ends in the mark.
std::vector<std::string> runtime_text_lines_fitted(const char* text, float width, size_t max_lines);
