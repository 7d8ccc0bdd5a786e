"""A client for the game window's command server, and a helper that starts a
window run of a built program to drive with it.

Every wait is bounded: connecting, reading a reply and waiting for the
program's "listening" line all give up after a timeout instead of hanging.
"""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time


# The off words of every switch (core/env_switch.h), in any letter case.
SWITCH_OFF = ("0", "off", "false", "no")


def need_file(path, testroms):
    """A missing build product fails the test; a missing public test ROM (a file
    under testroms) skips it, or fails it where CYC_REQUIRE_TESTROMS is on (CI
    always has them): not empty, not starting with 0 and no off word."""
    import unittest
    if os.path.exists(path):
        return
    if not (testroms and path.startswith(testroms + os.sep)):
        raise AssertionError("not built: %s" % path)
    required = os.environ.get("CYC_REQUIRE_TESTROMS", "")
    if required and not required.startswith("0") and required.lower() not in SWITCH_OFF:
        raise AssertionError("public test ROM not found: %s (CYC_REQUIRE_TESTROMS is set)" % path)
    raise unittest.SkipTest("public test ROM not found: %s (the public test ROMs belong in ../shared/testroms beside "
                            "the repository; set CYC_TESTROMS_DIR to read them elsewhere)" % path)


def free_port():
    """A loopback port nobody listens on right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class QaClient:
    """One connection: send request lines, read reply lines."""

    def __init__(self, port, timeout=60.0, sock=None):
        """sock: a connection made already (to the port), else one is made,
        tried again until the timeout."""
        deadline = time.monotonic() + timeout
        self.sock = sock
        while not self.sock:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.sock.settimeout(timeout)
        self.buffer = b""
        self.next_id = 1

    def close(self):
        self.sock.close()

    def send_raw(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode())

    def read_line(self):
        """The next reply line as text; raises socket.timeout when none comes."""
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the server closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def request_line(self, line):
        self.send_raw(line + "\n")
        return self.read_line()

    def call(self, cmd, **fields):
        """Sends {"cmd":cmd,"id":N,...} and returns the parsed reply."""
        rid = self.next_id
        self.next_id += 1
        request = {"cmd": cmd, "id": rid}
        request.update(fields)
        reply = json.loads(self.request_line(json.dumps(request)))
        if reply.get("id") != rid:
            raise AssertionError("reply id %r for request %r" % (reply.get("id"), request))
        return reply

    def closed_by_server(self, timeout=5.0):
        """True when the server closes the connection within the timeout."""
        self.sock.settimeout(timeout)
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return True
                self.buffer += chunk
        except (socket.timeout, ConnectionResetError):
            return False


# The game module's options that turn every presentation feature off: the
# window then presents the console picture as it is (256 x 240, pixel for pixel).
PLAIN_PICTURE = ["--overscan", "0,0,0,0", "--smooth", "0", "--hud-split-fix", "0", "--no-sprite-limit", "0",
                 "--char-smooth", "0", "--present-scale", "1"]


class WindowRun:
    """A built program started in a window (SDL's dummy video driver unless told
    otherwise) from a private folder: the executable is hard-linked there, so
    config.ini, saves and the qa_output folder stay inside it."""

    def __init__(self, binary, game, extra_args=(), env=None, exit_after=36000, port=None, tcp_option=True,
                 open_files=None, prepare=None, plain_picture=True, hidden=True):
        """open_files: a lower descriptor limit for the run (ulimit -n); prepare:
        called with the run's folder before the program starts; plain_picture:
        the game's presentation features off (False: its own defaults); hidden:
        the window is not shown (False: shown, as a hidden window never goes
        fullscreen)."""
        self.folder = tempfile.mkdtemp(prefix="cyc_qa_")
        self.exe = os.path.join(self.folder, os.path.basename(binary))
        try:
            os.link(binary, self.exe)
        except OSError:
            shutil.copy2(binary, self.exe)
        self.game = os.path.join(self.folder, os.path.basename(game))
        shutil.copy2(game, self.game)
        self.port = port or free_port()
        run_env = dict(os.environ)
        run_env.update({"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "BRASSLYRE_NO_LAUNCHER": "1"})
        run_env.pop("BRASSLYRE_CYC_TCP", None)
        if env:
            run_env.update(env)
        # --hidden: no window takes focus here, and SDL ignores controller
        # input of an unfocused window unless background events are allowed,
        # which the window does for hidden runs.
        # Without the option the port comes from the environment (env).
        args = [self.exe, self.game] + (["--tcp", str(self.port)] if tcp_option else [])
        args += ["--exit-after", str(exit_after)] + (["--hidden"] if hidden else [])
        # The presentation options are the game's; cyc_interp has none (and shows the plain picture).
        if plain_picture and os.path.basename(binary).startswith("cinderfist2"):
            args += PLAIN_PICTURE
        args += list(extra_args)
        if prepare:
            prepare(self.folder)

        def limit_files():
            import resource
            resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))

        self.proc = subprocess.Popen(args, cwd=self.folder, env=run_env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True,
                                     preexec_fn=limit_files if open_files else None)
        self.out_lines = []
        self.err_lines = []
        self.listening = threading.Event()
        threading.Thread(target=self._pump, args=(self.proc.stdout, self.out_lines, True), daemon=True).start()
        threading.Thread(target=self._pump, args=(self.proc.stderr, self.err_lines, False), daemon=True).start()

    def _pump(self, stream, lines, watch):
        for line in stream:
            lines.append(line)
            if watch and line.startswith("[cyc tcp] listening on 127.0.0.1:"):
                self.listening.set()
        if watch:
            self.listening.set()

    def wait_listening(self, timeout=120.0):
        if not self.listening.wait(timeout) or self.proc.poll() is not None:
            raise AssertionError("no listening line; stdout:\n%s\nstderr:\n%s" % (
                "".join(self.out_lines), "".join(self.err_lines)))

    def client(self):
        self.wait_listening()
        return QaClient(self.port)

    def wait(self, timeout=120.0):
        """The exit code, killing the program when it does not end in time."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def finish(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)
