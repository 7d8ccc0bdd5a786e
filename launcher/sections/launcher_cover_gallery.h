// The pictures of a game's artwork folder in the order the cover gallery
// shows them: front, back, disc label, then the rest.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> scan_cover_gallery(const std::string& base_folder, const std::string& folder_name);
int cover_image_rank(const std::string& path);
bool cover_image_less(const std::string& a, const std::string& b);
