// Running the built programs as window sessions: a scratch folder, a child
// process with its own environment (always under `timeout`), and a private
// X server for tests that type real keys.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/programs_dir.h"
#include "../support/x_server.h"
#include "../support/x_tools.h"

extern char** environ;

inline std::string win_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void win_write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct WinScratch {
  std::string dir;
  WinScratch() {
    char name[] = "/tmp/cyc_window_XXXXXX";
    dir = mkdtemp(name);
  }
  ~WinScratch() { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name) const { return dir + "/" + name; }
};

// The environment of a window session: the caller's, without anything that
// would reach a real display, sound card, launcher or replay folder, plus the
// given entries (NAME=value; later entries win).
inline std::vector<std::string> win_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("SDL_", 0) == 0 || v.rfind("BRASSLYRE_", 0) == 0) continue;
    env.push_back(v);
  }
  for (const char* d : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "BRASSLYRE_NO_LAUNCHER=1",
                        "BRASSLYRE_REPLAY_RECORD=0"})
    env.push_back(d);
  for (const auto& v : extra) {
    const std::string key = v.substr(0, v.find('=') + 1);
    for (auto it = env.begin(); it != env.end();)
      it = it->rfind(key, 0) == 0 ? env.erase(it) : it + 1;
    env.push_back(v);
  }
  return env;
}

// The program a window session of a test runs: one of the build's own as a
// hard link in the test's folder (cwd), since a session keeps its settings,
// saves and logs beside the program it runs, and the sessions of tests
// running side by side must never share the build's saves/ (two windows of a
// game there tell each other so on screen). The build's assets/ stays
// reachable beside it. Any other program, or a file of that name the test
// put there itself, runs as it is.
inline std::string win_program_beside(const std::string& program, const std::string& cwd) {
  const std::string build = cyc_programs_dir();
  const size_t slash = program.rfind('/');
  if (cwd.empty() || cwd == build || slash == std::string::npos || program.substr(0, slash) != build) return program;
  const std::string linked = cwd + "/" + program.substr(slash + 1);
  struct stat own, there;
  if (stat(program.c_str(), &own) != 0) return program;
  if (stat(linked.c_str(), &there) == 0)
    return there.st_dev == own.st_dev && there.st_ino == own.st_ino ? linked : program;
  if (link(program.c_str(), linked.c_str()) != 0) return program;
  std::error_code ignored;
  if (!std::filesystem::exists(cwd + "/assets", ignored))
    std::filesystem::create_directory_symlink(build + "/assets", cwd + "/assets", ignored);
  return linked;
}

class WinProcess {
 public:
  // Starts `program args` under `timeout seconds`, in folder cwd, with stdout
  // and stderr going to files in that folder (the build's programs as a link
  // there: win_program_beside).
  bool start(const std::string& given, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& cwd, int seconds = 60) {
    program_ = win_program_beside(given, cwd);
    const std::string& program = program_;
    static int count = 0;
    const std::string n = std::to_string(count++);
    out_path_ = cwd + "/stdout" + n + ".txt";
    err_path_ = cwd + "/stderr" + n + ".txt";
    const int out_fd = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    std::vector<std::string> all = {"timeout", "-k", "5", std::to_string(seconds), program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    env_ = env;
    for (auto& e : env_) envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool ok = posix_spawnp(&pid_, "timeout", &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out_fd);
    close(err_fd);
    if (!ok) pid_ = 0;
    return ok;
  }
  // Exit code (128 + signal when killed); 124 means the timeout struck.
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = 0;
    return false;
  }
  int code() const { return code_; }
  // The program's own process id (not that of `timeout` around it), 0 while
  // there is none.
  long program_pid() {
    if (pid_ <= 0) return 0;
    const std::string children =
        win_read_file("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    return std::atol(children.c_str());
  }
  // Sends a signal to the program itself (not to `timeout` around it).
  bool signal_program(int sig) {
    const long child = program_pid();
    return child > 0 && kill(static_cast<pid_t>(child), sig) == 0;
  }
  // SDL turns SIGTERM into a quit request: the session ends normally. The
  // signal goes to the program itself: `timeout -k 5`, given one, would also
  // start its five seconds before SIGKILL, and a session that takes longer to
  // end on a loaded machine (its files synced) would be killed. The time
  // limit around the program still ends one that hangs.
  void terminate() {
    if (pid_ > 0 && !signal_program(SIGTERM)) kill(pid_, SIGTERM);
  }
  std::string out() const { return win_read_file(out_path_); }
  std::string err() const { return win_read_file(err_path_); }
  // The program it runs (its files are beside it).
  const std::string& program() const { return program_; }
  ~WinProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      wait();
    }
  }

 private:
  pid_t pid_ = 0;
  int code_ = -1;
  std::string out_path_, err_path_, program_;
  std::vector<std::string> env_;
};

struct WinResult {
  int code = -1;
  std::string out, err;
};

// Runs a program to its end.
inline WinResult win_run(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd, int seconds = 60) {
  WinProcess p;
  WinResult r;
  if (!p.start(program, args, env, cwd, seconds)) return r;
  r.code = p.wait();
  r.out = p.out();
  r.err = p.err();
  return r;
}

inline std::string win_program(const char* name) { return cyc_programs_dir() + "/" + name; }

// The headless picture of a ROM after pressing the given buttons one after
// the other (an input script from frame 60, 30 frames apart).
inline std::string win_headless_picture(const WinScratch& s, const std::string& rom,
                                        const std::vector<std::string>& buttons) {
  std::string script;
  int frame = 60;
  for (const auto& b : buttons) {
    script += std::to_string(frame) + " " + b + "\n" + std::to_string(frame + 10) + " -\n";
    frame += 30;
  }
  win_write_file(s.file("in.txt"), script);
  WinResult h = win_run(win_program("cyc_interp"),
                        {rom, "--frames", std::to_string(frame + 60), "--input", s.file("in.txt"), "--screenshot",
                         s.file("head.png")},
                        win_environment({}), s.dir);
  return h.code == 0 ? win_read_file(s.file("head.png")) : std::string();
}

// The game module's options that turn every presentation feature off, so the
// window presents the console picture as it is (pixel for pixel like headless).
// They are cinderfist2's: cyc_interp has no game presentation and refuses them.
inline std::vector<std::string> win_plain_picture_args() {
  return {"--overscan", "0,0,0,0", "--smooth", "0", "--hud-split-fix", "0", "--no-sprite-limit", "0",
          "--char-smooth", "0", "--present-scale", "1"};
}

// Runs a shell command line with the environment of a window session.
inline WinResult win_shell(const std::string& command, const std::vector<std::string>& env, const std::string& cwd,
                           int seconds = 20) {
  return win_run("sh", {"-c", command}, env, cwd, seconds);
}

inline bool win_tool_exists(const char* name) { return cyc_tool_on_path(name); }

// The first window whose name matches `pattern` (xdotool's regular
// expression), looked for while the program runs, for up to `seconds`; ""
// when none appeared. Short searches again and again rather than one
// `search --sync`: xdotool ends with BadWindow when a window it walks goes
// away meanwhile, as SDL's windows of its own do while it starts.
inline std::string win_find_window(WinProcess& program, const std::string& pattern, bool only_visible,
                                   const std::vector<std::string>& env, const std::string& cwd, int seconds = 180) {
  const std::string search = std::string("xdotool search ") + (only_visible ? "--onlyvisible " : "") + "--name '" +
                             pattern + "' | head -n 1";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (program.running() && std::chrono::steady_clock::now() < until) {
    const WinResult found = win_shell(search, env, cwd, 15);
    const std::string id = found.out.substr(0, found.out.find('\n'));
    if (!id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return "";
}

// A private X server on a display it chooses itself (see CycXServer).
class WinXServer : public CycXServer {
 public:
  bool start() { return CycXServer::start("1280x1024x24"); }
};

// A port nobody listens on right now (the kernel's choice for a bound socket).
inline int win_free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// The next line the socket sends (without its LF), keeping what comes after
// it in pending; "" when none comes within the seconds or the peer closed.
inline std::string win_read_line(int fd, std::string* pending, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (pending->find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return "";
    pending->append(buffer, static_cast<size_t>(n));
  }
  const size_t end = pending->find('\n');
  if (end == std::string::npos) return "";
  const std::string line = pending->substr(0, end);
  pending->erase(0, end + 1);
  return line;
}

// One X session with a game window open and focused: a private X server,
// the program running a ROM with a private config.ini, xdotool for real keys,
// and the command server for the machine's frame counter, so that key presses
// are held for machine frames rather than wall-clock time (a loaded host runs
// fewer frames per second, and a key released within one pass is never seen).
class WinXSession {
 public:
  ~WinXSession() {
    if (sock_ >= 0) close(sock_);
  }
  // Opens the session; false with the reason and the program's output when
  // anything fails. Callers check the X tools first (CYC_REQUIRE_X_TOOLS) and
  // treat a false here as a failure: a window that does not open is a fault.
  bool open(const WinScratch& s, const std::string& rom, const std::string& title,
            const std::vector<std::string>& extra_args, std::string* why, int seconds = 600) {
    if (const std::string missing = cyc_x_tools_missing(true); !missing.empty()) {
      *why = missing;
      return false;
    }
    if (!x_.start()) {
      *why = "Xvfb is installed but did not start";
      return false;
    }
    std::vector<std::string> extra = extra_env_;
    extra.insert(extra.end(), {"DISPLAY=" + x_.display(), "SDL_VIDEODRIVER=x11"});
    env_ = win_environment(extra);
    dir_ = s.dir;
    port_ = win_free_port();
    std::vector<std::string> args = {rom, "--config", s.file("config.ini"), "--tcp", std::to_string(port_)};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // Only the game has the presentation options; cyc_interp shows the plain picture anyway.
    const std::string program = program_.empty() ? win_program("cyc_interp") : program_;
    if (plain_ && program.substr(program.rfind('/') + 1).rfind("cinderfist2", 0) == 0)
      for (const std::string& a : win_plain_picture_args()) args.push_back(a);
    if (!game_.start(program, args, env_, s.dir, seconds)) {
      *why = "the program could not be started";
      return false;
    }
    // A program that ended fails at once with what it printed.
    window_ = win_find_window(game_, "^" + title + "$", false, env_, s.dir);
    if (window_.empty()) {
      *why = "the game window \"" + title + "\" did not appear" + program_report();
      return false;
    }
    xdo("windowfocus --sync " + window_);
    // The window has taken the focus once the machine runs frames after it.
    if (!connect_server() || wait_frames(5) < 0) {
      *why = "the game's command server did not answer" + program_report();
      return false;
    }
    return true;
  }
  // Before open: another program than cyc_interp, and the game module's
  // presentation as the program chooses it instead of the plain picture.
  void use_program(const std::string& path) { program_ = path; }
  // Before open: more NAME=value entries for the program's environment.
  void use_environment(const std::vector<std::string>& extra) { extra_env_ = extra; }
  void keep_presentation() { plain_ = false; }
  const std::string& window_id() const { return window_; }
  WinResult xdo(const std::string& args) { return win_shell("xdotool " + args, env_, dir_, 60); }
  // One command-server request: the fields after "cmd" (a JSON fragment such
  // as "\"cmd\":\"state\""); the reply line, or "" when none came.
  std::string call(const std::string& fields) {
    if (sock_ < 0) return "";
    const std::string request = "{" + fields + ",\"id\":" + std::to_string(++request_id_) + "}\n";
    if (send(sock_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return "";
    return win_read_line(sock_, &pending_, 60);
  }
  // Several requests in one write, as a client that does not wait for each
  // reply sends them (one pass of the window may take them all); the replies
  // in order, "" for one that did not come.
  std::vector<std::string> call_all(const std::vector<std::string>& fields) {
    std::string requests;
    for (const std::string& f : fields) requests += "{" + f + ",\"id\":" + std::to_string(++request_id_) + "}\n";
    std::vector<std::string> replies;
    if (sock_ < 0 || send(sock_, requests.data(), requests.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(requests.size()))
      return std::vector<std::string>(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) replies.push_back(win_read_line(sock_, &pending_, 60));
    return replies;
  }
  // Presses and releases one key (an X key name), each held for a few
  // machine frames; while the machine is paused (a menu is open) the hold is
  // a fixed time instead.
  void tap(const std::string& key, int hold_ms = 150, int after_ms = 250) {
    xdo("keydown " + key);
    hold(hold_ms);
    xdo("keyup " + key);
    hold(after_ms);
  }
  static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Waits for a text on the game's stdout: up to `seconds`, and never less
  // than two minutes, which a loaded machine may take.
  bool wait_for_output(const std::string& text, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 120));
    while (std::chrono::steady_clock::now() < until) {
      if (game_.out().find(text) != std::string::npos) return true;
      pause(50);
    }
    return false;
  }
  // The machine's frame counter from the command server, or -1.
  int64_t frame() {
    const std::string line = call("\"cmd\":\"ping\"");
    const size_t at = line.find("\"frame\":");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + 8);
  }
  // Waits until the window has gone through one whole pass (events,
  // shortcuts, present) that began after this call, and so has read every
  // key event sent before it: a "ui" screenshot is answered only after the
  // present of the pass that took the request. A paused machine (a menu is
  // open) runs no frames to count passes by. False when no answer came.
  bool wait_pass() {
    static int count = 0;
    const std::string name = "pass-" + std::to_string(getpid()) + "-" + std::to_string(count++) + ".png";
    const std::string reply = call("\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"" + name + "\"");
    const std::string& program = game_.program();
    std::error_code ignored;
    std::filesystem::remove(program.substr(0, program.rfind('/')) + "/qa_output/" + name, ignored);
    return reply.find("\"ok\":true") != std::string::npos;
  }
  // Waits until the machine ran n more frames; the frame reached, or -1.
  int64_t wait_frames(int n, int seconds = 120) {
    const int64_t start = frame();
    if (start < 0) return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      const int64_t now = frame();
      if (now < 0) return -1;
      if (now >= start + n) return now;
      pause(20);
    }
    return -1;
  }
  WinProcess& game() { return game_; }
  // The X server goes away under the running program (see CycXServer::stop).
  void stop_display(int sig = SIGTERM) { x_.stop(sig); }
  // A signal to the X server that leaves it there (SIGSTOP: it stops answering).
  void signal_display(int sig) {
    if (x_.pid() > 0) kill(x_.pid(), sig);
  }

 private:
  // The program's state and output, for a failure message.
  std::string program_report() {
    std::string r = game_.running() ? " (cyc_interp still runs)" : " (cyc_interp ended with code " +
                                                                       std::to_string(game_.code()) + ")";
    r += "\n--- stdout ---\n" + game_.out() + "\n--- stderr ---\n" + game_.err();
    if (game_.err().find("x11 not available") != std::string::npos) r += "\n" + x_.report();
    return r;
  }
  bool connect_server() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (game_.running() && std::chrono::steady_clock::now() < until) {
      sock_ = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port_));
      if (connect(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
      close(sock_);
      sock_ = -1;
      pause(50);
    }
    return false;
  }
  // At least ms, and at least four machine frames when the machine runs. A
  // paused machine (a menu is open) has not moved after ms: the time alone
  // counts then, so a held key never reaches the keyboard's auto-repeat.
  void hold(int ms) {
    const int64_t start = frame();
    pause(ms);
    if (start < 0 || frame() == start) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      const int64_t now = frame();
      if (now < 0 || now >= start + 4) return;
      pause(10);
    }
  }
  WinXServer x_;
  WinProcess game_;
  std::vector<std::string> env_, extra_env_;
  std::string dir_, window_;
  std::string program_, pending_;
  bool plain_ = true;
  int port_ = 0;
  int sock_ = -1;
  int request_id_ = 0;
};
