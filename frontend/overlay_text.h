// Text laid out in the game window's overlays: names fitted to their room,
// key hints in lines.
#pragma once
#include <cstddef>
#include <string>

// The text whole when it fits width pixels in the current font, else its
// longest start that fits with an ellipsis, cut between characters.
std::string runtime_text_fitted(const char* text, float width);
// Key hints in lines at most width wide, broken only between items (an item
// wider than a line wraps in itself); returns their height, drawn at the
// cursor when draw is set.
float runtime_hints(const char* const* items, size_t count, float width, bool draw);
