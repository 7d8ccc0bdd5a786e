#!/usr/bin/env python3
"""Runs one command and prints the CPU time (user + system) its process used,
in microseconds, from the kernel's rusage of the reaped child (wait4), which
is finer than /usr/bin/time's centiseconds. Output of the command is dropped.
Prints "failed" and exits 1 when the command cannot start or exits non-zero.
Usage: child_cpu.py COMMAND [ARG ...]
"""
import os
import sys


def main():
    if len(sys.argv) < 2:
        print("usage: child_cpu.py COMMAND [ARG ...]", file=sys.stderr)
        return 2
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_RDWR)
            os.dup2(null, 0)
            os.dup2(null, 1)
            os.dup2(null, 2)
            os.execvp(sys.argv[1], sys.argv[1:])
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        print("failed")
        return 1
    print(round((usage.ru_utime + usage.ru_stime) * 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
