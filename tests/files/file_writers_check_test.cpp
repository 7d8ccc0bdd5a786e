// The build's check that only the file module opens files for writing: each
// snippet, placed in a program folder of a scratch tree, is refused or let
// through as the table says; the same snippet inside runtime/files/ or tests/
// always passes. The real tree passes (else it would not have built).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../driver/run_program.h"

namespace fs = std::filesystem;

namespace {

ProgramResult run_check(const std::string& source_dir, const std::string& stamp) {
  return run_program("/usr/bin/cmake", {"-DSOURCE_DIR=" + source_dir, "-DSTAMP=" + stamp, "-P",
                                        std::string(CYC_SOURCE_DIR) + "/cmake/check_file_writers.cmake"});
}

struct Snippet {
  const char* code;
  bool refused;
};

// Each snippet, placed in a program folder (frontend/), in runtime/files/ and
// in tests/ of a scratch tree (beside the files of `also`), is refused or let
// through as it says; a refusal names the program folder's file, never
// `never_named`.
void expect_check(const std::vector<Snippet>& snippets, const std::string& head,
                  const std::vector<std::pair<std::string, std::string>>& also, const std::string& never_named) {
  const char* base = std::getenv("TEST_TMPDIR");
  std::string tmpl = std::string(base ? base : "/tmp") + "/cyc_writers_XXXXXX";
  const std::string root = mkdtemp(tmpl.data());
  for (const Snippet& s : snippets) {
    SCOPED_TRACE(s.code);
    fs::remove_all(root + "/tree");
    for (const char* folder : {"frontend", "runtime/files", "tests"}) {
      fs::create_directories(root + "/tree/" + folder);
      std::ofstream(root + "/tree/" + folder + "/probe.cpp") << head << "void probe() {\n  " << s.code << "\n}\n";
    }
    for (const auto& [name, text] : also) std::ofstream(root + "/tree/" + name) << text;
    const ProgramResult r = run_check(root + "/tree", root + "/stamp");
    EXPECT_EQ(r.code != 0, s.refused) << r.out << r.err;
    if (s.refused) {
      EXPECT_NE((r.out + r.err).find("frontend/probe.cpp"), std::string::npos) << r.out << r.err;
      EXPECT_EQ((r.out + r.err).find(never_named), std::string::npos) << r.out << r.err;
    }
  }
  fs::remove_all(root);
}

TEST(FileWritersCheck, OpeningForWritingOutsideTheFileModuleFailsTheBuild) {
  const std::vector<Snippet> snippets = {
      {"FILE* f = std::fopen(path, \"wb\");", true},
      {"FILE* f = fopen(path,\n                 \"a\");", true},
      {"FILE* f = std::fopen(path, \"r+b\");", true},
      {"FILE* f = std::fopen(path, mode);", true},
      {"int fd = open(path, O_WRONLY | O_CREAT, 0644);", true},
      {"int fd = openat(dir, name, O_RDWR);", true},
      {"std::ofstream out(path);", true},
      {"std::fstream both(path);", true},
      {"freopen(path, \"w\", stdout);", true},
      {"int fd = creat(path, 0644);", true},
      {"int fd = mkstemp(name);", true},
      {"std::filesystem::copy_file(a, b);", true},
      {"SDL_RWops* rw = SDL_RWFromFile(path, \"wb\");", true},
      // Reading, wrapping a descriptor the module gave, and words in comments.
      {"FILE* f = std::fopen(path, \"rb\");", false},
      {"int fd = open(path, O_RDONLY | O_CLOEXEC);", false},
      {"std::ifstream in(path);", false},
      {"FILE* f = fdopen(cyc_file_open_new(path, 0644, nullptr, 0), \"wb\");", false},
      {"// never std::ofstream or O_CREAT here", false},
      {"bool ok = cyc_file_write_atomic(path, data, size, nullptr, 0);", false},
  };
  expect_check(snippets, "#include <fstream>\n", {}, "runtime/files/probe.cpp");
  const char* base = std::getenv("TEST_TMPDIR");
  std::string tmpl = std::string(base ? base : "/tmp") + "/cyc_writers_XXXXXX";
  const std::string root = mkdtemp(tmpl.data());
  const ProgramResult real = run_check(CYC_SOURCE_DIR, root + "/stamp");
  EXPECT_EQ(real.code, 0) << real.out << real.err;
  fs::remove_all(root);
}

// Standard output and error: written through stdout, stderr or the line
// writer only, and every program's main installs it; the line writer's own
// file and the tests may do what they like.
TEST(FileWritersCheck, WritingStandardStreamsPastTheLineWriterFailsTheBuild) {
  const std::vector<Snippet> snippets = {
      {"write(STDERR_FILENO, text, n);", true},
      {"ssize_t n = ::write(2, p, size);", true},
      {"dprintf(2, \"%s\\n\", why);", true},
      {"vdprintf(fd, format, ap);", true},
      {"std::cerr << why;", true},
      {"std::cout << line;", true},
      {"int copy = dup(STDOUT_FILENO);", true},
      {"FILE* f = fdopen(2, \"w\");", true},
      {"stderr = other;", true},
      {"int main(int argc, char** argv) { return run(argc, argv); }", true},
      {"std::fprintf(stderr, \"%s\\n\", why);", false},
      {"std::printf(\"saved %s\\n\", name);", false},
      {"cyc_lines_write(saved, line, n);", false},
      {"if (stdout == f) return;", false},
      {"out.write(2, x);", false},
      {"int main(int argc, char** argv) {\n  cyc_lines_install();\n  return run(argc, argv);\n}", false},
      {"// never write(2, ...) here", false},
  };
  expect_check(snippets, "", {{"runtime/files/line_out.cpp", "void install() {\n  stdout = out;\n}\n"}},
               "line_out.cpp");
}

}  // namespace
