// Request paths of the command server, confined to one output folder.
#include "frontend/command_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/config_ini.h"
#include "runtime/files/file_access.h"

namespace {

std::string g_output_folder_override;

// The output folder, made when missing; -1 when it cannot be opened.
int open_output_folder() {
  std::string folder = g_output_folder_override;
  if (folder.empty()) {
    char buffer[4096];
    if (!cyc_config_sibling_path(buffer, sizeof buffer, CYC_QA_OUTPUT_FOLDER)) return -1;
    folder = buffer;
  }
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool qa_output_open(const char* name, CycQaFile* file, char* message, size_t message_size) {
  auto refuse = [&](const char* why) {
    std::snprintf(message, message_size, "%s", why);
    return false;
  };
  file->folder = -1;
  file->leaf = nullptr;
  if (!name || !name[0]) return refuse("path is empty");
  if (name[0] == '/') return refuse("path must be relative to the qa_output folder beside the program");
  for (const char* p = name; *p;) {
    const char* end = std::strchr(p, '/');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return refuse("path must not contain \"..\"");
    p += n + (end ? 1 : 0);
  }
  const int root = open_output_folder();
  if (root < 0) return refuse("the qa_output folder beside the program cannot be made");
  const char* leaf = nullptr;
  char reason[128];
  const int folder = cyc_file_open_folder_at(root, name, &leaf, reason, sizeof reason);
  close(root);
  if (folder < 0) return refuse("path must name a file inside the qa_output folder beside the program");
  char why[160] = "";
  struct stat st {};
  if (!leaf[0] || std::strcmp(leaf, ".") == 0) {
    std::snprintf(why, sizeof why, "path must name a file");
  } else if (fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) std::snprintf(why, sizeof why, "path is a symbolic link (links are not followed)");
    else if (!S_ISREG(st.st_mode)) std::snprintf(why, sizeof why, "path is not a regular file");
    // Written in place, the write would reach the file's other names too.
    else if (st.st_nlink > 1) std::snprintf(why, sizeof why, "path is a file with more than one link");
  }
  const char* input = why[0] ? nullptr : cyc_fileset_clash_at(folder, leaf);
  if (input) std::snprintf(why, sizeof why, "path is the %s this run reads", input);
  if (why[0]) {
    close(folder);
    return refuse(why);
  }
  file->folder = folder;
  file->leaf = leaf;
  return true;
}

void qa_output_close(CycQaFile* file) {
  if (file->folder >= 0) close(file->folder);
  file->folder = -1;
  file->leaf = nullptr;
}

FILE* qa_output_create(const char* name, char* message, size_t message_size) {
  CycQaFile file;
  if (!qa_output_open(name, &file, message, message_size)) return nullptr;
  // Checked again on what is opened: the name may have changed since.
  char reason[128];
  const int fd = cyc_file_open_write_at(file.folder, file.leaf, reason, sizeof reason);
  qa_output_close(&file);
  if (fd < 0) {
    std::snprintf(message, message_size, "path %s", reason);
    return nullptr;
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    std::snprintf(message, message_size, "cannot write the file");
    close(fd);
  }
  return f;
}

void qa_set_output_folder_for_tests(const char* folder) { g_output_folder_override = folder ? folder : ""; }
