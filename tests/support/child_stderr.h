// Runs a callable in a forked child whose stderr comes back through a pipe:
// for what a process-wide change (another account, a private mount) must
// never leave in the test. The child's result is its exit code.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

template <typename Child>
std::string cyc_child_stderr(Child&& child, int* wait_status) {
  int pipe_fds[2];
  *wait_status = -1;
  if (pipe(pipe_fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], 2);
    const int code = child();
    std::fflush(stderr);
    _exit(code);
  }
  close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  waitpid(pid, wait_status, 0);
  return said;
}
