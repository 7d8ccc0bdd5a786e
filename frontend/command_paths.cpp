// Request paths of the command server, confined to one output folder.
#include "frontend/command_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/config_ini.h"
#include "runtime/files/file_access.h"

namespace {

std::string g_output_folder_override;

// The folder request paths live in, made when missing; "" when it cannot be.
std::string output_folder() {
  std::string folder = g_output_folder_override;
  if (folder.empty()) {
    char buffer[4096];
    if (!cyc_config_sibling_path(buffer, sizeof buffer, CYC_QA_OUTPUT_FOLDER)) return "";
    folder = buffer;
  }
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return "";
  char real[PATH_MAX];
  if (!realpath(folder.c_str(), real)) return "";
  return real;
}

bool inside(const std::string& root, const char* path) {
  return std::strcmp(path, root.c_str()) == 0 ||
         (std::strncmp(path, root.c_str(), root.size()) == 0 && path[root.size()] == '/');
}

}  // namespace

bool qa_output_path(const char* name, char* out, size_t size, char* message, size_t message_size) {
  auto refuse = [&](const char* why) {
    std::snprintf(message, message_size, "%s", why);
    return false;
  };
  const std::string root = output_folder();
  if (root.empty()) return refuse("the qa_output folder beside the program cannot be made");
  if (!name || !name[0]) return refuse("path is empty");
  if (name[0] == '/') return refuse("path must be relative to the qa_output folder beside the program");
  for (const char* p = name; *p;) {
    const char* end = std::strchr(p, '/');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return refuse("path must not contain \"..\"");
    p += n + (end ? 1 : 0);
  }
  const std::string joined = root + "/" + name;
  if (joined.back() == '/') return refuse("path must name a file");
  // The folder the file goes in must itself be inside (no link out on the way).
  const std::string parent = joined.substr(0, joined.rfind('/'));
  char real_parent[PATH_MAX];
  if (!realpath(parent.c_str(), real_parent) || !inside(root, real_parent))
    return refuse("path must name a file inside the qa_output folder beside the program");
  const std::string file = std::string(real_parent) + joined.substr(joined.rfind('/'));
  struct stat st {};
  if (lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real_file[PATH_MAX];
    if (!realpath(file.c_str(), real_file) || !inside(root, real_file))
      return refuse("path is a link that leads out of the qa_output folder");
  }
  // Written in place: a FIFO, device or folder would block or break, and a
  // second link would carry the write to a file outside the folder.
  if (stat(file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return refuse("path is not a regular file");
    if (st.st_nlink > 1) return refuse("path is a file with more than one link");
  }
  if (const char* input = cyc_fileset_clash(file.c_str())) {
    std::snprintf(message, message_size, "path is the %s this run reads", input);
    return false;
  }
  if (file.size() + 1 > size) return refuse("path is too long");
  std::memcpy(out, file.c_str(), file.size() + 1);
  return true;
}

void qa_set_output_folder_for_tests(const char* folder) { g_output_folder_override = folder ? folder : ""; }

