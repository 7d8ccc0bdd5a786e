// Cover gallery scan. The folder name comes from a disc's serial, so it is
// checked to stay one plain name inside the base folder.
#include "launcher/sections/launcher_cover_gallery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Lowercases ASCII letters only and passes other bytes through unchanged, which is enough for the
// extension and keyword checks.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Accepts 1 to 64 characters drawn from letters, digits, '-', '.' and '_', with no leading dot.
// Names such as "..", ".hidden" or anything with a path separator are rejected before they are
// joined to the base folder.
bool plain_folder_name(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Checks the lowercased file name in order, so "Back_Front.png" ranks 0 because "front" is tested
// first.
int cover_image_rank(const std::string& path) {
    std::string name = lower(fs::path(path).filename().string());
    if (name.find("front") != std::string::npos) return 0;
    if (name.find("back") != std::string::npos) return 1;
    if (name.find("disc") != std::string::npos) return 2;
    return 3;
}

// Within one rank, ties fall back to plain string order of the whole path.
bool cover_image_less(const std::string& a, const std::string& b) {
    int ra = cover_image_rank(a), rb = cover_image_rank(b);
    if (ra != rb) return ra < rb;
    return a < b;
}

// A rejected name or an unopenable folder returns empty. An iteration error stops the loop but
// keeps and sorts what was already found, and any exception clears the list.
std::vector<std::string> scan_cover_gallery(const std::string& base, const std::string& name) {
    std::vector<std::string> out;
    if (!plain_folder_name(name)) return out;
    try {
        std::error_code ec;
        fs::path folder = fs::absolute(fs::path(base) / name, ec).lexically_normal();
        if (ec) return out;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        if (ec) return out;
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            std::error_code sec;
            fs::file_status st = it->symlink_status(sec);
            // Links and non-regular files are skipped by their own status, so no entry is followed
            // through a symlink.
            if (sec || fs::is_symlink(st) || !fs::is_regular_file(st)) continue;
            std::string ext = lower(it->path().extension().string());
            if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".tga") continue;
            uintmax_t size = fs::file_size(it->path(), sec);
            // Files larger than 33554432 bytes, or whose size cannot be read, are left out.
            if (sec || size > 33554432u) continue;
            out.push_back(it->path().string());
        }
        std::sort(out.begin(), out.end(), cover_image_less);
    } catch (...) {
        out.clear();
    }
    return out;
}
