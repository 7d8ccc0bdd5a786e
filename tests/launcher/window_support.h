// Window tests: a private Xvfb per test (Mesa's software OpenGL, no GPU) and
// the launcher test host run under timeout with a chosen environment.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/programs_dir.h"
#include "../support/x_server.h"
#include "../support/x_tools.h"

extern char** environ;

// Texts joined by appending (GCC 12 warns falsely on "literal" + string).
inline std::string join_text(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out.append(p);
    return out;
}

struct PrivateXvfb {
    int display = -1;
    std::string screen = "1920x1080x24";

    // Starts Xvfb on a display of its own choice; true once it answers.
    bool start() {
        if (!server.start(screen)) return false;
        display = server.number();
        return true;
    }
    // The environment of a program on this display, then `extra`: SDL on X11
    // without a sound device, Mesa's software OpenGL, and the launcher's
    // built-in file picker (pictures must not depend on which desktop pickers
    // are installed).
    std::vector<std::string> env(std::initializer_list<std::string> extra = {}) const {
        std::vector<std::string> out = {join_text({"DISPLAY=:", std::to_string(display)}), "SDL_VIDEODRIVER=x11",
                                        "SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1",
                                        "HALDEN_UI_BUILTIN_FILE_PICKER=1"};
        out.insert(out.end(), extra.begin(), extra.end());
        return out;
    }
    CycXServer server;
};

// Starts a private Xvfb for the current test: a skip when Xvfb is not
// installed, a failure when it is but does not start.
#define VOG_START_XVFB(xvfb)                                                      \
    do {                                                                          \
        CYC_REQUIRE_X_TOOLS(false);                                               \
        ASSERT_TRUE((xvfb).start()) << "Xvfb is installed but did not start";     \
    } while (0)

// A test with a scratch folder and a private Xvfb of its own. SetUp calls
// start_private_x after its own skips; the folder is named by the test, so
// tests running side by side never share one.
class PrivateXTest : public ::testing::Test {
protected:
    void start_private_x(const std::string& prefix, bool need_xdotool = false) {
        dir = std::filesystem::temp_directory_path() /
              join_text({prefix, std::to_string(getpid()), "_",
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()});
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        CYC_REQUIRE_X_TOOLS(need_xdotool);
        ASSERT_TRUE(xvfb.start()) << "Xvfb is installed but did not start";
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    PrivateXvfb xvfb;
};

struct HostRun {
    int exit_code = -1;
    std::string out, err;
};

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a program under timeout in a folder, with extra environment entries.
inline HostRun run_program(const std::filesystem::path& dir, const std::string& program,
                           const std::vector<std::string>& env, const std::vector<std::string>& args,
                           int timeout_s = 60) {
    std::string cmd = "cd '";
    cmd.append(dir.string()).append("' && env");
    for (const std::string& e : env) cmd.append(" '").append(e).append("'");
    cmd.append(" timeout ").append(std::to_string(timeout_s)).append(" '").append(program).append("'");
    for (const std::string& a : args) cmd.append(" '").append(a).append("'");
    cmd.append(" > run.out 2> run.err");
    HostRun r;
    int status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(dir / "run.out");
    r.err = read_text(dir / "run.err");
    if (r.err.find("x11 not available") != std::string::npos) r.err += cyc_x_servers_report();
    return r;
}

// The launcher test host, when the build made one. Tests that run it skip
// with the reason otherwise, so they show in the results instead of vanishing.
#ifdef VOG_TEST_HOST
inline const char* vog_test_host_path() { return VOG_TEST_HOST; }
#else
inline const char* vog_test_host_path() { return nullptr; }
#endif
#define VOG_SKIP_WITHOUT_TEST_HOST()                                                                     \
    do {                                                                                                 \
        if (!vog_test_host_path())                                                                       \
            GTEST_SKIP() << "the launcher test host was not built (it needs the launcher shell and model " \
                            "libraries and tests/launcher/host/vog_test_host.cpp)";                       \
    } while (0)

// A private copy of a built program in a test's folder, under the given name,
// with the build's staged assets linked in: what the program keeps beside
// itself (rom.cfg, saves/) then stays in the test's folder.
inline std::filesystem::path private_program(const std::filesystem::path& dir, const std::string& build_names,
                                             const std::string& name) {
    namespace fs = std::filesystem;
    const std::string built = cyc_program_to_run(build_names);
    const fs::path copy = dir / name;
    std::error_code ec;
    if (!fs::exists(copy)) {
        fs::create_hard_link(built, copy, ec);
        if (ec) fs::copy_file(built, copy, ec);
        fs::create_directory_symlink(fs::path(built).parent_path() / "assets", dir / "assets", ec);
    }
    return copy;
}

// Runs the test host under timeout with extra environment entries, as a
// private copy in the test's folder.
inline HostRun run_host(const std::filesystem::path& dir, const std::vector<std::string>& env,
                        const std::vector<std::string>& args, int timeout_s = 60) {
    const char* built = vog_test_host_path();
    if (!built) return HostRun{};
    return run_program(dir, private_program(dir, built, "vog_test_host").string(), env, args, timeout_s);
}
