"""Hostile local clients of the command server, each a few seconds long: what
they do, and what they were answered. The server tests check the answers;
bench/server_pace.py measures the game's pace while they run.

Each disturbance takes the port and the stretch in seconds, closes its
connections before it returns, and returns what the test checks. A loaded
machine may answer nothing within the stretch: a disturbance that reads
replies goes on past it until the first comes (LIMIT at the most).
"""
import collections
import errno
import os
import selectors
import socket
import struct
import time

from qa_client import QaClient

LIMIT = 180.0

READ_ERR = '"ok":false,"err":"read_ram: addr 0..65535, len 1..4096, addr + len at most 65536"'
WRITE_ERR = '"ok":false,"err":"write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255"'
# Overflowing and inexact numbers, each with the one reply it must get.
NUMBERS = [
    ('"cmd":"read_ram","addr":9223372036854775807,"len":1', READ_ERR),
    ('"cmd":"read_ram","addr":18446744073709551615,"len":1', READ_ERR),
    ('"cmd":"read_ram","addr":"12345678901234567890123","len":1', READ_ERR),
    ('"cmd":"read_ram","addr":9223372036854775800,"len":4096', READ_ERR),
    ('"cmd":"read_ram","addr":1e300', READ_ERR),
    ('"cmd":"read_ram","addr":768.7', READ_ERR),
    ('"cmd":"write_ram","addr":768.7,"val":1', WRITE_ERR),
    ('"cmd":"write_ram","addr":4294968064,"val":1', WRITE_ERR),
    ('"cmd":"write_ram","addr":32768,"val":1',
     '"ok":false,"err":"write_ram: $8000 is not RAM on this cartridge; nothing written"'),
    ('"cmd":"cheat","text":"POKE 8000 01"',
     '"ok":false,"err":"cheat: $8000 is not RAM on this cartridge; nothing written"'),
    ('"cmd":"cheat","text":"HOLD C000-C001 01"',
     '"ok":false,"err":"cheat: $C000 is not RAM on this cartridge; nothing written"'),
    ('"cmd":"window_size","w":4294967936,"h":480', '"ok":false,"err":"window_size: w, h"'),
    ('"cmd":"key","name":"Return","frames":1.5', '"ok":false,"err":"key: frames must be a whole number"'),
    ('"cmd":"zapper","x":4294967296', '"ok":false,"err":"no Zapper attached"'),
]


def frame_now(port):
    """The frame counter, read by a client that leaves at once."""
    qa = QaClient(port)
    try:
        return qa.call("ping")["frame"]
    finally:
        qa.close()


def slow_reader(port, span):
    """Sends pings without pause and reads 64 KiB every 200 ms. What a
    non-blocking send does not take goes first next time, so the server only
    ever sees whole lines. Returns the reply lines read."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        s.setblocking(False)
        pings = b'{"cmd":"ping","id":7}\n' * 4096
        unsent = b""
        received = b""
        end = time.monotonic() + span
        next_read = time.monotonic() + 0.2
        while time.monotonic() < end or (b"\n" not in received and time.monotonic() < end - span + LIMIT):
            try:
                unsent = unsent or pings
                unsent = unsent[s.send(unsent):]
            except BlockingIOError:
                pass
            if time.monotonic() >= next_read:
                next_read += 0.2
                try:
                    received += s.recv(65536)
                except BlockingIOError:
                    pass
            time.sleep(0.005)
    finally:
        s.close()
    return [line.decode() for line in received.split(b"\n")[:-1]]


def screenshot_flood(port, span):
    """One segment of 500 screenshot requests, the replies read as they come
    for the stretch. Returns the reply lines read."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        s.sendall(b"".join(b'{"cmd":"screenshot","id":%d,"path":"flood_%03d.png"}\n' % (i, i) for i in range(500)))
        s.settimeout(0.1)
        received = b""
        end = time.monotonic() + span
        while time.monotonic() < end or (b"\n" not in received and time.monotonic() < end - span + LIMIT):
            try:
                received += s.recv(65536)
            except socket.timeout:
                pass
    finally:
        s.close()
    return [line.decode() for line in received.split(b"\n")[:-1]]


def hundred_clients(port, span):
    """100 clients connect at once, each sends one hostile number and leaves
    once answered (LIMIT at the most: the server looks up whose each one is,
    which a loaded machine takes long for). Returns {expected reply: reply}
    and how many were never answered."""
    del span  # it ends when every client is answered
    sel = selectors.DefaultSelector()
    pending = {}
    try:
        for i in range(100):
            fields, expected = NUMBERS[i % len(NUMBERS)]
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            pending[s] = [('{"id":%d,%s}\n' % (i, fields)).encode(), '{"id":%d,%s}' % (i, expected), b""]
            sel.register(s, selectors.EVENT_WRITE)
        deadline = time.monotonic() + LIMIT
        replies = {}
        while pending and time.monotonic() < deadline:
            for key, events in sel.select(timeout=0.1):
                s = key.fileobj
                request, expected, got = pending[s]
                if events & selectors.EVENT_WRITE:
                    s.send(request)
                    sel.modify(s, selectors.EVENT_READ)
                    continue
                chunk = s.recv(65536)
                pending[s][2] = got = got + chunk
                if b"\n" in got or not chunk:
                    replies[expected] = got.split(b"\n")[0].decode()
                    sel.unregister(s)
                    s.close()
                    del pending[s]
    finally:
        for s in pending:
            s.close()
        sel.close()
    return replies, len(pending)


def idle_then_second(port, span):
    """An idle connection, then a second client. Returns the second client's
    ping reply and what the idle one then reads (b"" once it was closed to
    make room)."""
    idle = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        time.sleep(0.2)
        second = QaClient(port)
        try:
            reply = second.call("ping")
        finally:
            second.close()
        idle.settimeout(LIMIT)
        left = idle.recv(100)
    finally:
        idle.close()
    time.sleep(max(0.0, span - 1.5))
    return reply, left


def main_thread_cpu_ms(pid):
    """The CPU time (user and system) the process's main thread has used, in ms."""
    with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def main_thread_rate(pid, seconds):
    """The main thread's CPU time a second (ms/s) over the next `seconds`."""
    start, t0 = main_thread_cpu_ms(pid), time.monotonic()
    time.sleep(seconds)
    return (main_thread_cpu_ms(pid) - start) / (time.monotonic() - t0)


def server_socket_inodes(pid):
    """The inodes of the sockets the process holds open."""
    inodes = set()
    for name in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, name))
        except OSError:
            continue  # closed meanwhile
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def still_held(port, peers, pid, before):
    """How many of the connections from the local ports `peers` to the
    server's `port` the server `pid` has not let go. Either it holds a
    descriptor of it: a socket opened since `before` (the inodes it held
    then) that is one of them, or that the kernel no longer lists (a
    connection reset by its peer keeps its descriptor but leaves the list);
    or the connection is still open in the kernel's queue, not taken yet.
    Only these connections count: the server's other sockets (its player's
    client, its socket lookup) come and go on their own."""
    ours, others, queued = set(), set(), 0
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            local, remote, state, inode = fields[1], fields[2], fields[3], fields[9]
            if int(local.split(":")[1], 16) != port:
                continue
            if int(remote.split(":")[1], 16) not in peers:
                others.add(inode)
            elif inode != "0":
                ours.add(inode)
            elif state in ("01", "08"):  # ESTABLISHED, CLOSE_WAIT: waiting in the queue
                queued += 1
    held = [i for i in server_socket_inodes(pid) - before if i in ours or i not in others]
    return queued + len(held)


def let_go_within(port, peers, pid, before, limit):
    """Waits, up to `limit` seconds, until the server has let every one of
    the connections from `peers` go; the seconds it waited."""
    start = time.monotonic()
    while still_held(port, peers, pid, before) and time.monotonic() - start < limit:
        time.sleep(0.02)
    return time.monotonic() - start


class Pinger:
    """The player's client keeping its turn: a ping every `every` seconds from
    a thread, until stop(). Counts the pings answered."""

    def __init__(self, port, every=0.05):
        import threading
        self.qa = QaClient(port)
        self.every = every
        self.answered = 0
        self.error = None
        self.served = threading.Event()  # a ping has been answered
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        try:
            while not self._stop.wait(self.every):
                self.qa.call("ping")
                self.answered += 1
                self.served.set()
        except Exception as e:  # noqa: BLE001 (told to the caller at stop)
            self.error = e

    def wait_served(self, limit=LIMIT):
        """Whether a ping was answered within `limit` seconds: the game has
        taken the connection and serves it (on a loaded machine a window
        that is still starting takes none for seconds)."""
        return self.served.wait(limit)

    def served_after(self, answered, limit=LIMIT):
        """Whether a ping past the first `answered` is answered within
        `limit` seconds."""
        end = time.monotonic() + limit
        while self.answered <= answered and self.error is None and time.monotonic() < end:
            time.sleep(0.02)
        return self.answered > answered

    def stop(self):
        self._stop.set()
        self._thread.join()
        self.qa.close()
        if self.error:
            raise AssertionError("the player's client failed: %r" % (self.error,))


def dead_waiting(port, count=128, size=16000, span=10.0, every=0.005):
    """count connections wait behind the served client, each having sent size
    bytes without a line end; each adds a byte every `every` seconds for the
    stretch, then all close. Returns how many the server had closed by then
    (a send failed, or the server's end was seen), and their local ports."""
    socks, unsent, closed = [], [], set()
    try:
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            s.setblocking(False)
            socks.append(s)
            unsent.append(b"x" * size)
        end = time.monotonic() + span
        while True:
            for i, s in enumerate(socks):
                if i in closed:
                    continue
                try:
                    if s.recv(4096) == b"":
                        closed.add(i)
                        continue
                except BlockingIOError:
                    pass
                except OSError:
                    closed.add(i)
                    continue
                try:
                    sent = s.send(unsent[i] or b"x")
                    unsent[i] = unsent[i][sent:]
                except BlockingIOError:
                    pass
                except OSError:
                    closed.add(i)
            if time.monotonic() >= end:
                break
            time.sleep(every)
        ports = {s.getsockname()[1] for s in socks}
    finally:
        for s in socks:
            s.close()
    return len(closed), ports

def takes_nothing(port, limit=60.0, connected=None):
    """A client with a 4 KiB receive buffer asks without pause for what
    writes files (ring dumps, screenshots, save states: nr_NNNNN.*) and for
    the largest replies (read_ram 4096, help, state), and never reads;
    connected() is called once it is connected. Returns the seconds until the
    server dropped it (None: not within limit)."""
    import select
    kinds = ['{"cmd":"ring_dump","id":%d,"path":"nr_%05d.txt"}', '{"cmd":"screenshot","id":%d,"path":"nr_%05d.png"}',
             '{"cmd":"save_state","id":%d,"path":"nr_%05d.cycstate"}', '{"cmd":"help","id":%d}',
             '{"cmd":"read_ram","id":%d,"addr":0,"len":4096}', '{"cmd":"state","id":%d}']
    stream = b"".join((kinds[i % 6] % ((i, i) if i % 6 < 3 else (i,)) + "\n").encode() for i in range(20000))
    hog = socket.socket()
    try:
        hog.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        hog.connect(("127.0.0.1", port))
        hog.setblocking(False)
        start = time.monotonic()
        # Its first requests go out before connected() runs, so that it is
        # served before the client connected there (which, served first and
        # then idle, would make way for it as an idle client).
        sent = hog.send(stream[:65536])
        if connected:
            connected()
        watch = select.poll()
        watch.register(hog, select.POLLRDHUP)
        while time.monotonic() - start < limit:
            if watch.poll(0):
                return time.monotonic() - start
            try:
                sent += hog.send(stream[sent:sent + 65536] or b"{}\n")
            except BlockingIOError:
                time.sleep(0.01)
            except OSError:
                return time.monotonic() - start
        return None
    finally:
        hog.close()


def takes_nothing_with_one_behind(port, limit=60.0):
    """takes_nothing, with a client of the player's connecting once it is
    connected and asking for a ping. Returns the seconds until it was
    dropped (None: not within limit), that client, and when it began."""
    behind = []

    def connected():
        behind.append(QaClient(port))
        behind[0].send_raw('{"cmd":"ping","id":1}\n')
    start = time.monotonic()
    dropped = takes_nothing(port, limit, connected)
    return dropped, behind[0], start


def keep_only(*fds):
    """In a forked child: closes every descriptor but stdio and fds, so that
    nothing of the parent (the player's client, whose close would then not
    reach the game) stays open in the other account's process."""
    start = 3
    for fd in sorted(fds) + [os.sysconf("SC_OPEN_MAX")]:
        os.closerange(start, fd)
        start = fd + 1


def _storm(port, span, keep, closing):
    """Connects to the port without pause for the stretch (over 127.0.0.1,
    from 127.0.0.2, and through ::ffff:127.0.0.1 where IPv6 sockets exist),
    keeping the last `keep` connections open and closing the older ones in
    turn as `closing` names them ("fin": a plain close, "rst": a reset);
    returns how many connects the kernel took (it refuses some when the
    server's queue is full)."""
    ways = [(socket.AF_INET, ("127.0.0.1", port), None), (socket.AF_INET, ("127.0.0.1", port), ("127.0.0.2", 0))]
    try:
        socket.socket(socket.AF_INET6).close()
        ways.append((socket.AF_INET6, ("::ffff:127.0.0.1", port), None))
    except OSError:
        pass
    reset = struct.pack("ii", 1, 0)  # SO_LINGER on, 0 s: close sends RST
    kept = collections.deque()
    made = tried = 0
    end = time.monotonic() + span
    while time.monotonic() < end:
        family, to, source = ways[tried % len(ways)]
        s = socket.socket(family, socket.SOCK_STREAM)
        s.setblocking(False)
        if closing[tried % len(closing)] == "rst":
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, reset)
        tried += 1
        try:
            if source:
                s.bind(source)
            made += s.connect_ex(to) in (0, errno.EINPROGRESS)
        except OSError:
            pass
        kept.append(s)
        if len(kept) > keep:
            kept.popleft().close()
    for s in kept:
        s.close()
    return made


class OtherAccountStorm:
    """Processes of another user (uid 65534, forked as root) that connect to
    the port in a loop for the stretch, each keeping its last `keep`
    connections open and closing older ones with FIN and RST in turn (or as
    `closing` says); own_session: each in a session of its own, as another
    account's login has (the kernel shares the CPU out by session first),
    else in this one's. Starting raises PermissionError when this process
    cannot make them."""

    UID = 65534

    def __init__(self, port, span, processes=2, keep=200, closing=("fin", "rst"), own_session=False):
        if os.geteuid() != 0:
            raise PermissionError("running as uid %d: another user's processes need root to start" % os.geteuid())
        self.children = []
        try:
            for _ in range(processes):
                self.children.append(self._fork(port, span, keep, closing, own_session))
        except BaseException:
            self.finish()
            raise

    def _fork(self, port, span, keep, closing, own_session):
        read_end, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:
            keep_only(write_end)
            code = 3
            try:
                if own_session:
                    os.setsid()
                os.setgroups([])
                os.setresgid(self.UID, self.UID, self.UID)
                os.setresuid(self.UID, self.UID, self.UID)
                os.write(write_end, b"switched\n")
                code = 4
                os.write(write_end, b"%d\n" % _storm(port, span, keep, closing))
                code = 0
            finally:
                os._exit(code)
        os.close(write_end)
        reader = os.fdopen(read_end)
        if reader.readline() != "switched\n":
            reader.close()
            os.waitpid(pid, 0)
            raise PermissionError("cannot become uid %d" % self.UID)
        return pid, reader

    def running(self):
        """Whether one of them still connects (their count arrives as they end)."""
        import select
        return bool(self.children) and len(select.select([r for _, r in self.children], [], [], 0)[0]) < len(
            self.children)

    def stop(self):
        """Ends them now (their connections are then not counted)."""
        import signal
        for pid, _ in self.children:
            os.kill(pid, signal.SIGTERM)
        self.finish()

    def finish(self):
        """The connections made by all of them (each is waited for)."""
        made = 0
        for pid, reader in self.children:
            line = reader.readline()
            reader.close()
            os.waitpid(pid, 0)
            made += int(line or 0)
        self.children = []
        return made


def refusal_lines(err_lines):
    """The lines of a run's stderr that say it refused connections."""
    return [line for line in err_lines if line.startswith("[cyc tcp] refused ")]
