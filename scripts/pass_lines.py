#!/usr/bin/env python3
"""Passes the lines of its standard input on to its standard output, never
waiting for that output's reader: run.sh's own lines and its build's go
through it, as the programs' go through their line writer.

A pipe, FIFO, socket or terminal is written through a description of its own
that never waits (the one the shell shares keeps its flags); a file or
/dev/null is written as it comes. What the reader does not take at once waits,
up to 64 KiB; past that whole lines are dropped, and once the reader takes
lines again their count is said in their place. Its input is always read, so
the writers never wait for it. At the end of its input what still waits goes
out while the reader takes it; a reader that takes nothing for a second is
given up.

With a file named (python3 pass_lines.py COUNT_FILE), the count of lines it
dropped and could not say is left there at its end, and a count found there
at its start is said first: the next passer on the same output says it.
"""
import collections
import errno
import os
import select
import signal
import socket
import stat
import sys
import time

WAITING_BYTES = 64 * 1024
LONGEST_LINE = 4096
PATIENCE_S = 1.0


def dropped_line(count):
    return ("[output] %d line%s dropped here: nobody was reading them\n"
            % (count, "" if count == 1 else "s")).encode()


class Destination:
    def __init__(self, fd):
        st = os.fstat(fd)
        mode = st.st_mode
        self.plain = (stat.S_ISREG(mode) or stat.S_ISBLK(mode)
                      or (stat.S_ISCHR(mode) and not os.isatty(fd)))
        self.sock = None
        self.fd = fd
        self.gone = False
        self.polled = False
        if self.plain:
            return
        try:
            self.fd = os.open("/proc/self/fd/%d" % fd,
                              os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
        except OSError as e:
            if e.errno == errno.ENXIO and stat.S_ISFIFO(mode):
                self.gone = True  # a pipe nobody reads any more
            elif stat.S_ISSOCK(mode):
                self.sock = socket.socket(fileno=os.dup(fd))
            else:
                self.polled = True

    def put(self, data):
        """Bytes taken now; None once the reader is gone."""
        if self.gone:
            return None
        try:
            if self.plain:
                os.write(self.fd, data)
                return len(data)
            if self.sock is not None:
                return self.sock.send(data, socket.MSG_DONTWAIT)
            if self.polled:
                p = select.poll()
                p.register(self.fd, select.POLLOUT)
                ready = p.poll(0)
                if not ready or not ready[0][1] & select.POLLOUT:
                    if ready and ready[0][1] & (select.POLLERR | select.POLLHUP):
                        self.gone = True
                        return None
                    return 0
                data = data[:select.PIPE_BUF]
            return os.write(self.fd, data)
        except BlockingIOError:
            return 0
        except InterruptedError:
            return 0
        except OSError:
            # A full disk drops what it cannot take; anything else is a reader gone.
            if self.plain:
                return len(data)
            self.gone = True
            return None


class Passer:
    def __init__(self, out):
        self.out = out
        self.waiting = collections.deque()  # bytes, or an int: lines dropped there
        self.front_done = 0
        self.bytes = 0
        self.since = time.monotonic()
        self.partial = b""
        self.dropped_at_end = 0  # waiting when the reader went away

    def push(self):
        """Writes what waits as far as the reader takes it now."""
        while self.waiting:
            piece = self.waiting[0]
            text = dropped_line(piece) if isinstance(piece, int) else piece
            n = self.out.put(text[self.front_done:])
            if n is None:
                self.dropped_at_end = self.unsaid()
                self.waiting.clear()
                self.bytes = self.front_done = 0
                return
            if n > 0:
                self.since = time.monotonic()
            self.front_done += n
            if self.front_done < len(text):
                return
            if not isinstance(piece, int):
                self.bytes -= len(piece)
            self.front_done = 0
            self.waiting.popleft()

    def add(self, line):
        if self.out.gone:
            return
        if not self.waiting:
            self.since = time.monotonic()
            n = self.out.put(line)
            if n is None or n == len(line):
                return
            if n > 0:
                # The rest of a line begun goes whatever the bound: a line is never cut.
                self.waiting.append(line[n:])
                self.bytes += len(line) - n
                return
        if self.bytes + len(line) <= WAITING_BYTES:
            self.waiting.append(line)
            self.bytes += len(line)
        elif self.waiting and isinstance(self.waiting[-1], int):
            self.waiting[-1] += 1
        else:
            self.waiting.append(1)

    def take(self, data):
        self.partial += data
        while True:
            end = self.partial.find(b"\n")
            if end < 0:
                if len(self.partial) > LONGEST_LINE:
                    self.add(self.partial)
                    self.partial = b""
                return
            self.add(self.partial[:end + 1])
            self.partial = self.partial[end + 1:]

    def run(self, source):
        poller = select.poll()
        while True:
            self.push()
            poller = select.poll()
            poller.register(source, select.POLLIN)
            if self.waiting and not self.out.gone and not self.out.plain:
                poller.register(self.out.sock.fileno() if self.out.sock else self.out.fd, select.POLLOUT)
            try:
                poller.poll(200 if self.out.polled else -1)
            except InterruptedError:
                continue
            try:
                data = os.read(source, 65536)
            except BlockingIOError:
                continue
            except InterruptedError:
                continue
            if not data:
                break
            self.take(data)
        if self.partial:
            self.add(self.partial)
        # The end: what waits goes out while the reader takes it.
        while self.waiting and not self.out.gone:
            self.push()
            if not self.waiting or time.monotonic() - self.since > PATIENCE_S:
                break
            time.sleep(0.02)

    def unsaid(self):
        """Lines dropped and not said, those still waiting included (a line
        or a count begun counts as said)."""
        count = 0
        for k, piece in enumerate(self.waiting):
            if k == 0 and self.front_done:
                continue
            count += piece if isinstance(piece, int) else piece.count(b"\n") or 1
        return count + self.dropped_at_end


def main():
    # Only the end of its input ends it: the signals that stop the script (a
    # terminal's Ctrl+C reaches its whole group) leave the lines to pass.
    for name in ("SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGPIPE", "SIGTTOU"):
        signal.signal(getattr(signal, name), signal.SIG_IGN)
    source = sys.stdin.fileno()
    os.set_blocking(source, False)
    passer = Passer(Destination(sys.stdout.fileno()))
    carry = sys.argv[1] if len(sys.argv) > 1 else None
    if carry:
        try:
            with open(carry) as f:
                count = int(f.read() or 0)
        except (OSError, ValueError):
            count = 0
        if count > 0:
            passer.waiting.append(count)
    passer.run(source)
    if carry:
        try:
            with open(carry, "w") as f:
                f.write(str(passer.unsaid()))
        except OSError:
            pass


if __name__ == "__main__":
    main()
