// A program run as a background job of a terminal that stops the writers of
// background jobs (`stty tostop`): a pseudo-terminal whose session leader
// keeps the foreground while the program runs in a process group of its own,
// its standard streams on the terminal. The leader tells whether the job was
// stopped (and ends it then) or how it ended.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

extern char** environ;

struct BackgroundJob {
  bool started = false;
  int stop_signal = 0;  // the signal that stopped the job (then ended by the leader)
  int code = -1;        // how it ended: its exit code, or 128 + N for signal N
  bool timed_out = false;
  std::string terminal;  // what reached the terminal ("\r\n" read as "\n")
};

// exe's arguments and this environment with env's entries replaced or
// added, as execve takes them: made before fork, since a forked child of a
// threaded process may only call what is safe there.
struct ExecArgs {
  std::vector<std::string> env_text, all;
  std::vector<char*> envp, argv;
  ExecArgs(const std::string& exe, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env) {
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (!env.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
    }
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
  }
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;
};

// In a forked child, as a shell starts a job: the job-control and stop
// signals at their defaults, none blocked.
inline void job_signal_defaults() {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs exe with args in dir, the environment's entries in env replaced or
// added; a job still running after timeout_s is ended.
inline BackgroundJob run_as_background_job(const std::string& exe, const std::vector<std::string>& args,
                                           const std::map<std::string, std::string>& env, const std::string& dir,
                                           int timeout_s = 120) {
  BackgroundJob job;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    if (master >= 0) close(master);
    return job;
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  const ExecArgs exec_args(exe, args, env);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(master);
    return job;
  }
  fcntl(report[0], F_SETFL, O_NONBLOCK);
  // From here to exec only what a forked child of a threaded process may call.
  const pid_t leader = fork();
  if (leader == 0) {
    close(master);
    close(report[0]);
    setsid();
    const int tty = open(name, O_RDWR);  // the session's controlling terminal
    termios mode{};
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0 || tcgetattr(tty, &mode) != 0) _exit(120);
    mode.c_lflag |= TOSTOP;
    if (tcsetattr(tty, TCSANOW, &mode) != 0) _exit(121);
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(tty, fd);
      if (tty > 2) close(tty);
      if (chdir(dir.c_str()) != 0) _exit(122);
      job_signal_defaults();
      execve(exe.c_str(), exec_args.argv.data(), exec_args.envp.data());
      _exit(127);
    }
    setpgid(child, child);  // a background job: the terminal's foreground stays the leader's
    int said[2] = {child, 0};
    ssize_t ignored = write(report[1], said, sizeof said);
    int status = 0;
    while (waitpid(child, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status)) {
      said[0] = -1;
      said[1] = WSTOPSIG(status);
      ignored = write(report[1], said, sizeof said);
      kill(child, SIGKILL);
      kill(child, SIGCONT);
      waitpid(child, &status, 0);
      _exit(0);
    }
    said[0] = 0;
    said[1] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ignored = write(report[1], said, sizeof said);
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  if (leader < 0) {
    close(report[0]);
    close(master);
    return job;
  }
  job.started = true;
  pid_t child = 0;
  std::string reported;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  bool reporting = true;
  const auto read_terminal = [&] {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) job.terminal.append(buffer, size_t(n));
  };
  while (reporting) {
    pollfd ready[2] = {{report[0], POLLIN, 0}, {master, POLLIN, 0}};
    poll(ready, 2, 100);
    read_terminal();
    char buffer[64];
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    if (n > 0) reported.append(buffer, size_t(n));
    else if (n == 0) reporting = false;
    if (!child && reported.size() >= 2 * sizeof(int)) child = reinterpret_cast<const int*>(reported.data())[0];
    if (reporting && std::chrono::steady_clock::now() > until) {
      job.timed_out = true;
      if (child > 0) kill(child, SIGKILL);
      kill(leader, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(leader, &status, 0);
  read_terminal();
  close(report[0]);
  close(master);
  if (reported.size() >= 4 * sizeof(int)) {
    const int* said = reinterpret_cast<const int*>(reported.data()) + 2;
    if (said[0] < 0) job.stop_signal = said[1];
    else job.code = said[1];
  }
  std::string plain;
  for (char c : job.terminal)
    if (c != '\r') plain += c;
  job.terminal = plain;
  return job;
}
