#!/usr/bin/env python3
"""The game's pace while a command-server client asks, back to back, for the
costly things: window ("ui") screenshots at a large window size, loads of
a 64 MiB file that is no save state, the screenshot shortcut pressed through
"key" F12, ring dumps of a full event ring (1,048,576 events), and writes
(save_state, ring_dump) into a qa_output folder that holds 16,000 files, then
60,000 (past its bound on files: refused); picture-layer screenshots and F12
presses by
cinderfist2 on the demo cartridge in its default presentation (a picture of
about 936 x 876), when it is built, with the screenshot shortcut pressed as
fast as it can be (RSS before, at its peak and after) and load_state in a loop
(what the game writes a second); then while the hostile clients of the
server tests run (a slow reader, a flood of 500 screenshots, 100 clients at
once, an idle connection and a second client). Each stretch runs SECONDS; the
pace is its frames per second against an undisturbed stretch of the same run
(1.0: the client costs the game nothing), with the requests answered per
second. The goal: no hostile client takes the game below 0.9.

Run as root, it then measures another account's connection storm on cyc_interp
and on cinderfist2 (when built): --processes of uid 65534 (default 2) connect
without pause for SECONDS (10 at least), each keeping its last 200 connections
open and closing older ones as --closing says (FIN, RST or both in turn),
in the session of this program and the game's, or each in a session of its
own as another account's login has (--storm-session own: the kernel shares
the CPU out by session first, so on a busy machine they then get more of it),
while the player's client, served first, pings every 1.3 s (past the idle
second), then leaves and connects anew. It reports the pace, the longest ping,
drops (the player's client closed), the lines the refusals wrote, the
player's new connections (how long the connect took at the median and at
most, how many took a second or more, how many failed, how long the first
reply took) and the load average;
then the same with the other account holding --table loopback connections of
its own first (a large socket table; 0: none).

Window changes on a real display (an Xvfb screen of 1920x1080, the window
shown), on cyc_interp and on cinderfist2 (when built): the pace while a
client sends window_size back and forth between two sizes (each request
after the last reply), the same size each time, one size change every
100 ms, and presses the fullscreen shortcut (key F11, then action
fullscreen) about 9 times a second; the changes answered (or presses sent)
a second, and the Fullscreen that config.ini keeps. Then the client's other
routes: the in-game menu by the menu command on the Fullscreen, Window
scale, Integer scaling and VSync rows (right, then left), every 0.1 s and
flat out, and by key presses (Escape, Return, Right or Left, Escape) every
0.1 s, each against the same loop changing nothing (a menu request that
presses nothing, a key bound to nothing, in place of the change; an open menu
pauses the game); video modes stock and 16:9 back and forth; and hle
auto-swap on and off back to back (each a settings change for config.ini).

Waiting connections and clients that take nothing, on cyc_interp and on
cinderfist2 (when built): while the player's client pings every 50 ms, 128
connections wait behind it, each having sent 16,000 bytes (past a line's
length), then 4,000 (within it), without a line end, adding a byte every 5 ms
for 10 s, then close: the main thread's CPU time a second (ms/s) before,
during and after, and how soon after their close their descriptors are
freed. Then a client with a 4 KiB receive buffer that asks for ring dumps,
screenshots, help and read_ram 4096 and never reads: how soon it is dropped,
the files written for it, and how soon a client waiting behind it is served.

Manual tool, not part of the test suite.
Usage: bench/server_pace.py BUILD_DIR [--seconds N] [--size WxH] [--xvfb] [--storm-only] [--waiting-only]
                             [--display-only] [--menu-only] [--table N]
                             [--processes N] [--closing fin|rst|both] [--storm-session shared|own]
                             [--programs cyc_interp,cinderfist2]
  BUILD_DIR holds cyc_interp; the game is the MMC3 clocking test ROM of the
  public test ROMs (CYC_TESTROMS_DIR, else ../shared/testroms).
  --size is the window size for the screenshots (default 1024x768, what SDL's
  dummy display allows); --xvfb runs under an Xvfb screen of that size (for
  sizes such as 1920x1080). --storm-only measures only the other account's
  storm; --table is how many connections it holds first (default 18000);
  --programs the storms' and the window changes' programs. --waiting-only
  measures only the waiting connections and the client that takes nothing;
  --display-only only the window changes on a real display. --menu-only
  only a client stepping through the menu flat out, on the dummy driver and
  under Xvfb, against a client that only pings.
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "server"))
from qa_client import QaClient, WindowRun  # noqa: E402
import hostile_clients  # noqa: E402

# The public test ROMs, beside the repository unless said otherwise.
ROMS = os.environ.get("CYC_TESTROMS_DIR") or os.path.join(HERE, "..", "..", "shared", "testroms")


def frames_per_second(qa, work, seconds):
    """Frames per second (by the window's frame counter) while work() runs
    until the stretch ends, and how many times it ran."""
    start_frame = qa.call("ping")["frame"]
    start = time.monotonic()
    done = 0
    while time.monotonic() - start < seconds:
        work()
        done += 1
    elapsed = time.monotonic() - start
    return (qa.call("ping")["frame"] - start_frame) / elapsed, done / elapsed


def picture_shots(build, seconds):
    """cinderfist2's large picture, screenshots sent 20 at a time before their
    replies are read."""
    binary, game = os.path.join(build, "cinderfist2"), os.path.join(build, "demo", "demo.nes")
    if not (os.path.exists(binary) and os.path.exists(game)):
        print("picture screenshots: skipped (cinderfist2 or demo/demo.nes not built)")
        return
    run = WindowRun(binary, game, plain_picture=False)
    try:
        qa = run.client()
        time.sleep(0.5)
        calm, _ = frames_per_second(qa, lambda: time.sleep(0.01), seconds)
        size = []

        def twenty():
            qa.send_raw("".join('{"cmd":"screenshot","path":"pp.png","id":%d}\n' % i for i in range(20)))
            for _ in range(20):
                reply = json.loads(qa.read_line())
                if not reply["ok"]:
                    raise SystemExit("picture screenshot: %s" % reply["err"])
                size[:] = reply["size"]
        fps, rate = frames_per_second(qa, twenty, seconds)
        print("picture screenshots %s (pipelined): pace %.2f (%.1f frames/s), %.1f answered/s" % (
            "x".join(map(str, size)), fps / calm, fps, 20 * rate))
        fps, rate = f12_presses(qa, seconds)
        report("F12 through key, picture %s" % "x".join(map(str, size)), fps, calm, rate, "presses/s")
        empty_output(run)
        screenshot_presses(qa, run, calm, seconds, "x".join(map(str, size)))
        empty_output(run)
        load_loop(qa, run, seconds)
        qa.close()
    finally:
        run.finish()


def empty_output(run):
    """qa_output emptied of the stretches' shots (the earlier ones fill it).
    The game counts the folder again a second after its last write, or after
    a refusal: what is removed after that count is seen at the next one."""
    for name in os.listdir(run.path("qa_output")):
        if name.startswith("cyc_shot_"):
            try:
                os.remove(run.path("qa_output", name))
            except FileNotFoundError:
                pass  # a temporary the writer has just renamed
    time.sleep(2.0)


def proc_value(run, name, key):
    """A number from /proc/PID/NAME ("VmRSS" of status in MiB, "wchar" of io in bytes)."""
    with open("/proc/%d/%s" % (run.proc.pid, name)) as f:
        for line in f:
            if line.startswith(key + ":"):
                value = int(line.split()[1])
                return value / 1024.0 if name == "status" else value
    raise SystemExit("no %s in /proc/%d/%s" % (key, run.proc.pid, name))


def settled_rss(run, limit=20.0):
    """RSS once it has stopped growing (the rewind history fills in the first seconds)."""
    last = proc_value(run, "status", "VmRSS")
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        time.sleep(1.0)
        now = proc_value(run, "status", "VmRSS")
        if abs(now - last) < 1.0:
            return now
        last = now
    return last


def screenshot_presses(qa, run, calm, seconds, size):
    """A client pressing the screenshot shortcut as fast as its edges allow,
    through "key" F12 and "action" screenshot in turn (one frame each): RSS
    before, at its peak (the kernel's high-water mark, reset first) and once
    the writer is done; the pace; presses sent, shots written, refusal lines."""
    before = settled_rss(run)
    with open("/proc/%d/clear_refs" % run.proc.pid, "w") as f:
        f.write("5")  # resets VmHWM to the RSS now
    shots_before = len(os.listdir(run.path("qa_output")))
    lines_before = len(run.err_lines)
    sent = [0]

    def press():
        qa.call("key", name="F12", frames=1)
        qa.call("action", name="screenshot", frames=1)
        sent[0] += 2
    fps, _ = frames_per_second(qa, press, seconds)
    peak = proc_value(run, "status", "VmHWM")
    # Done once the folder stops growing.
    count, still = -1, 0
    while still < 3:
        time.sleep(0.5)
        now = len(os.listdir(run.path("qa_output")))
        still = still + 1 if now == count else 0
        count = now
    after = proc_value(run, "status", "VmRSS")
    report("screenshot presses, picture %s (RSS %.0f MiB before, %.0f peak, %.0f after; %d press requests, %d written, "
           "%d stderr lines)" % (size, before, peak, after, sent[0], count - shots_before,
                                 len(run.err_lines) - lines_before), fps, calm, sent[0] / seconds, "requests/s")


def load_loop(qa, run, seconds):
    """load_state of one save state in a loop: what the game writes meanwhile
    (every write call of the process: the replay's segments and checkpoints,
    its logs, the replies), in MB a second."""
    # The game counts qa_output again off its main thread, a second after a
    # write or a refusal: the shots the last stretch left and empty_output
    # removed may still be counted, once.
    for _ in range(5):
        reply = qa.call("save_state", path="loop.cycstate")
        if reply["ok"] or "folder is full" not in reply["err"]:
            break
        time.sleep(1.2)
    if not reply["ok"]:
        raise SystemExit("save_state: %s" % reply["err"])
    state = os.path.getsize(run.path("qa_output", "loop.cycstate"))
    written = proc_value(run, "io", "wchar")
    # No pace: every load sets the frame counter back.
    _, rate = frames_per_second(qa, lambda: qa.call("load_state", path="loop.cycstate"), seconds)
    mb = (proc_value(run, "io", "wchar") - written) / 1e6 / seconds
    print("load_state loop (a %d KB state): %.1f loads/s, the game wrote %.2f MB/s" % (state // 1000, rate, mb))


def f12_presses(qa, seconds):
    """The screenshot shortcut pressed through "key" for a frame, about 20 times
    a second; returns the pace's frames per second and presses per second."""
    def press():
        qa.call("key", name="F12", frames=1)
        time.sleep(0.05)
    return frames_per_second(qa, press, seconds)


def fill_ring(qa):
    """Fills the event ring: pokes over the 8 KiB of work RAM, alternating two
    values, record one event per byte changed."""
    for i in range(130):
        reply = qa.call("cheat", text="POKE 6000-7FFF %02X" % (1 + i % 2))
        if not reply["ok"]:
            raise SystemExit("cheat: %s" % reply["err"])


def many_files(qa, run, count):
    """qa_output holding count files of its own (put there by someone else),
    counted again by the writer thread (due a second after a write)."""
    folder = run.path("qa_output", "many")
    os.makedirs(folder, exist_ok=True)
    have = len(os.listdir(folder))
    for i in range(have, count - 1):
        open(os.path.join(folder, "f%06d" % i), "w").close()
    qa.call("ring_dump", path="w.txt", first=1, last=0)
    time.sleep(1.5)


def writes(qa, answers):
    """One save_state and one ring dump of an empty frame range; answers
    counts the replies by their ok."""
    def both():
        for reply in (qa.call("save_state", path="w.cycstate"), qa.call("ring_dump", path="w.txt", first=1, last=0)):
            answers[reply["ok"]] = answers.get(reply["ok"], 0) + 1
    return both


def report(name, fps, calm, rate, unit="answered/s"):
    if calm <= 0:
        print("%s: %.1f frames/s against none undisturbed, %.1f %s" % (name, fps, rate, unit))
        return
    print("%s: pace %.2f (%.1f frames/s), %.1f %s%s" % (name, fps / calm, fps, rate, unit,
                                                       "" if fps >= 0.9 * calm else "  BELOW 0.9"))


PING_PATIENCE = 600  # seconds a ping of the storm stretch is waited for


def hold_sockets(count):
    """A process of uid 65534 holding count loopback connections of its own
    (a listener of its own and both ends of each; fewer when the descriptor
    limit cannot be raised that far); returns its pid, the pipe end whose
    close lets it go, and how many it holds."""
    import resource
    ready_r, ready_w = os.pipe()
    stop_r, stop_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        code = 3
        try:
            hostile_clients.keep_only(ready_w, stop_r)
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            try:
                resource.setrlimit(resource.RLIMIT_NOFILE, (2 * count + 64, 2 * count + 64))
            except (ValueError, OSError):
                resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
                count = (hard - 64) // 2
            uid = hostile_clients.OtherAccountStorm.UID
            os.setgroups([])
            os.setresgid(uid, uid, uid)
            os.setresuid(uid, uid, uid)
            import socket
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(4096)
            held = []
            for _ in range(count):
                c = socket.create_connection(listener.getsockname())
                held += [c, listener.accept()[0]]
            os.write(ready_w, b"%d\n" % count)
            os.read(stop_r, 1)
            code = 0
        finally:
            os._exit(code)
    os.close(ready_w)
    os.close(stop_r)
    with os.fdopen(ready_r) as f:
        held = f.readline()
    if not held:
        os.waitpid(pid, 0)
        raise PermissionError("no process of uid 65534 could hold %d connections" % count)
    return pid, stop_w, int(held)


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


def storm_stretch(binary, game, seconds, table, processes, closing, plain_picture=True, own_session=False):
    """Another account's storm against binary while the player's client pings
    past the idle second, then leaves and connects anew (blocking, as the
    kernel's SYN retries decide); table > 0: the other account first holds
    that many connections."""
    if not (os.path.exists(binary) and os.path.exists(game)):
        print("storm on %s: skipped (not built)" % os.path.basename(binary))
        return
    holder = None
    run = WindowRun(binary, game, plain_picture=plain_picture)
    try:
        qa = run.client()
        qa.sock.settimeout(PING_PATIENCE)
        time.sleep(0.5)
        calm, _ = frames_per_second(qa, lambda: time.sleep(0.01), min(seconds, 5))
        if table:
            holder = hold_sockets(table)
            table = holder[2]
        lines_before = len(hostile_clients.refusal_lines(run.err_lines))
        frame0, t0, load0 = qa.call("ping")["frame"], time.monotonic(), load_average()
        try:
            storm = hostile_clients.OtherAccountStorm(run.port, seconds, processes, closing=closing,
                                                      own_session=own_session)
        except PermissionError as e:
            print("another account's storm: skipped (%s)" % e)
            return
        longest, drops, pings, failures = 0.0, 0, 0, 0
        connects, first_replies = [], []
        while pings == 0 or storm.running():
            time.sleep(1.3)
            start = time.monotonic()
            try:
                qa.call("ping")
            except (ConnectionError, OSError):  # closed, or no answer in PING_PATIENCE
                drops += 1
            pings += 1
            longest = max(longest, time.monotonic() - start)
            # The player's client leaves and connects anew behind the storm's connections.
            qa.close()
            start = time.monotonic()
            try:
                sock = socket.create_connection(("127.0.0.1", run.port), timeout=None)
            except OSError:  # the kernel's SYN retries gave up
                failures += 1
                qa = QaClient(run.port, timeout=PING_PATIENCE)
                continue
            connects.append(time.monotonic() - start)
            qa = QaClient(run.port, PING_PATIENCE, sock)
            start = time.monotonic()
            qa.call("ping")
            first_replies.append(time.monotonic() - start)
        made = storm.finish()
        load1 = load_average()
        fps = (qa.call("ping")["frame"] - frame0) / (time.monotonic() - t0)  # the stretch and its aftermath
        said = hostile_clients.refusal_lines(run.err_lines)[lines_before:]
        print("storm on %s%s, %d process%s %s, closing with %s: %d connections in %.0f s (%.0f/s); pace %.2f "
              "(%.1f frames/s, undisturbed %.1f), longest of %d pings %.3f s, %d drops, %d refusal lines; "
              "the player's %d new connections: connect p50 %.3f s, max %.3f s, %d took a second or more, %d failures; "
              "first reply p50 %.3f s, max %.3f s; load average %.1f before, %.1f after%s" % (
                  os.path.basename(binary), " holding %d connections" % table if table else "", processes,
                  "" if processes == 1 else "es", "each in a session of its own" if own_session else "in the game's session",
                  "/".join(closing).upper(), made, seconds, made / seconds,
                  fps / calm, fps, calm, pings, longest, drops, len(said), len(connects),
                  percentile(connects, 0.5), max(connects, default=float("nan")),
                  sum(1 for c in connects if c >= 1.0), failures,
                  percentile(first_replies, 0.5), max(first_replies, default=float("nan")), load0, load1,
                  "" if fps >= 0.9 * calm else "  BELOW 0.9"))
        qa.close()
    finally:
        run.finish()
        if holder:
            os.close(holder[1])
            os.waitpid(holder[0], 0)


def waiting_stretch(binary, game, seconds, plain_picture=True):
    """128 waiting connections with long unfinished lines that close, then a
    client that takes nothing, behind and in front of the player's clients."""
    name = os.path.basename(binary)
    if not (os.path.exists(binary) and os.path.exists(game)):
        print("waiting connections on %s: skipped (not built)" % name)
        return
    run = WindowRun(binary, game, plain_picture=plain_picture)
    try:
        run.wait_listening()
        pinger = hostile_clients.Pinger(run.port)
        pid = run.proc.pid
        pinger.wait_served()
        for size in (16000, 4000):
            before = hostile_clients.main_thread_rate(pid, seconds)
            during = []
            done = threading.Event()

            def measure():
                time.sleep(1.0)
                during.append(hostile_clients.main_thread_rate(pid, 8.0))
                done.set()
            threading.Thread(target=measure, daemon=True).start()
            sockets = hostile_clients.server_socket_inodes(pid)
            closed_early, peers = hostile_clients.dead_waiting(run.port, 128, size, span=10.0)
            done.wait(30)
            freed = hostile_clients.let_go_within(run.port, peers, pid, sockets, 30)
            after = hostile_clients.main_thread_rate(pid, seconds)
            print("dead waiting connections on %s (128 x %d bytes, %d closed by the game while they sent): main thread "
                  "%.0f ms/s before, %.0f during, %.0f after; their descriptors freed %.2f s after they closed%s" % (
                      name, size, closed_early, before, during[0] if during else -1, after, freed,
                      "  STILL OPEN" if hostile_clients.still_held(run.port, peers, pid, sockets) else ""))
        pinger.stop()
        shots = len(os.listdir(run.path("qa_output")))
        dropped, second, start = hostile_clients.takes_nothing_with_one_behind(run.port, 60)
        second.sock.settimeout(120)
        second.read_line()
        answered = time.monotonic() - start
        second.close()
        time.sleep(1.0)
        files = len(os.listdir(run.path("qa_output"))) - shots
        print("a client that takes nothing on %s: %s; %d files written for it; the client behind it answered after "
              "%.1f s" % (name, "dropped after %.1f s" % dropped if dropped is not None else "NOT DROPPED in 60 s",
                          files, answered))
    finally:
        run.finish()


def start_xvfb(size):
    """A private X server of one screen: the process and the environment that reaches it."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%sx24" % size, "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        return xvfb, {"SDL_VIDEODRIVER": "x11", "DISPLAY": ":" + f.readline().strip()}


def window_changes_stretch(binary, game, seconds, plain_picture=True):
    """A client's window changes on a real display, the window shown."""
    name = os.path.basename(binary)
    if not (os.path.exists(binary) and os.path.exists(game)):
        print("window changes on %s: skipped (not built)" % name)
        return
    xvfb, env = start_xvfb("1920x1080")
    run = WindowRun(binary, game, env=env, plain_picture=plain_picture, hidden=False)
    try:
        qa = run.client()
        time.sleep(1.0)
        calm, _ = frames_per_second(qa, lambda: time.sleep(0.01), seconds)
        print("window changes on %s, undisturbed: %.1f frames/s" % (name, calm))
        turn = [0]

        def sizes(pause):
            def change():
                turn[0] ^= 1
                qa.call("window_size", w=800 if turn[0] else 640, h=600 if turn[0] else 480)
                time.sleep(pause)
            return change
        for label, work, unit in (("window_size back and forth", sizes(0), "answered/s"),
                                  ("window_size, the same size", lambda: qa.call("window_size", w=800, h=600),
                                   "answered/s"),
                                  ("window_size every 100 ms", sizes(0.1), "answered/s"),
                                  ("fullscreen key F11, 9 a second",
                                   lambda: (qa.call("key", name="F11", frames=1), time.sleep(0.11)), "presses/s"),
                                  ("fullscreen action, 9 a second",
                                   lambda: (qa.call("action", name="fullscreen", frames=1), time.sleep(0.11)),
                                   "presses/s")):
            fps, rate = frames_per_second(qa, work, seconds)
            report("%s on %s" % (label, name), fps, calm, rate, unit)
        menu_routes(qa, run, name, seconds)
        qa.request_line('{"cmd":"quit","id":0}')
        run.wait(60)
        with open(run.path("config.ini")) as f:
            kept = [line.strip() for line in f if line.startswith("Fullscreen")]
        print("window changes on %s: config.ini keeps %s" % (name, kept[0] if kept else "no Fullscreen"))
    finally:
        run.finish()
        xvfb.kill()
        xvfb.wait()


def menu_routes(qa, run, name, seconds):
    """A client's other routes to the window: the in-game menu (by the menu
    command, and by key presses) on the Fullscreen, Window scale, Integer
    scaling and VSync rows, every 0.1 s and flat out, each against the same
    loop changing nothing (the menu pauses the game while it is open); and
    video mode flips and hle settings, against the undisturbed pace."""
    turn = [0]

    def menu(section_downs, row_downs, adjust, pause):
        def loop():
            turn[0] ^= 1
            qa.call("menu", open=True)
            for nav in ["down"] * section_downs + ["accept"] + ["down"] * row_downs:
                qa.call("menu", nav=nav)
            # The same loop changing nothing sends a menu request that presses nothing.
            qa.call("menu", nav="right" if turn[0] else "left") if adjust else qa.call("menu")
            # The menu opens where it was left: back on the first section.
            for nav in ["back"] + ["up"] * section_downs:
                qa.call("menu", nav=nav)
            qa.call("menu", open=False)
            time.sleep(pause)
        return loop

    def windowed():
        # The Fullscreen row's choices wrap: step left from what config.ini
        # keeps, once the last change has landed (a client's change waits up
        # to 5 s for the one before it) and config.ini's thread has written it.
        for _ in range(4):
            time.sleep(6.0)
            kept = 0
            with open(run.path("config.ini")) as f:
                for line in f:
                    if line.startswith("Fullscreen"):
                        kept = int(line.split("=")[1])
            if kept == 0:
                return
            qa.call("menu", open=True)
            for nav in ["accept"] + ["left"] * kept + ["back"]:
                qa.call("menu", nav=nav)
            qa.call("menu", open=False)

    def menu_becomes(open_):
        deadline = time.monotonic() + 10
        while qa.call("state")["menu_open"] != open_ and time.monotonic() < deadline:
            time.sleep(0.005)

    def keys(pause, adjust=True):
        def loop():
            turn[0] ^= 1
            qa.call("key", name="Escape", frames=1)
            menu_becomes(True)
            # The same loop changing nothing presses a key bound to nothing.
            qa.call("key", name="Return" if adjust else "F9", frames=1)
            qa.call("key", name=("Right" if turn[0] else "Left") if adjust else "F9", frames=1)
            time.sleep(0.02)
            qa.call("key", name="Escape", frames=1)
            menu_becomes(False)
            time.sleep(pause)
        return loop

    rows = (("Fullscreen row", 0, 0), ("Window scale row", 0, 1), ("Integer scaling row", 1, 0),
            ("VSync row", 1, 2))
    for pause, how in ((0.1, "every 0.1 s"), (0, "flat out")):
        for label, section_downs, row_downs in rows:
            still, _ = frames_per_second(qa, menu(section_downs, row_downs, False, pause), seconds)
            fps, rate = frames_per_second(qa, menu(section_downs, row_downs, True, pause), seconds)
            windowed()
            report("menu command, %s, %s on %s (the loop changing nothing: %.1f frames/s)" % (label, how, name, still),
                   fps, still, rate, "loops/s")
    still, _ = frames_per_second(qa, keys(0.1, adjust=False), seconds)
    fps, rate = frames_per_second(qa, keys(0.1), seconds)
    windowed()
    report("keys Escape, Return, Right or Left, Escape every 0.1 s on %s (the loop pressing F9 twice instead: "
           "%.1f frames/s)" % (name, still), fps, still, rate, "loops/s")
    calm, _ = frames_per_second(qa, lambda: time.sleep(0.01), seconds)
    modes = ["stock", "16:9"]

    def flip():
        turn[0] ^= 1
        qa.call("video", mode=modes[turn[0]])
    fps, rate = frames_per_second(qa, flip, seconds)
    qa.call("video", mode="stock")
    report("video stock and 16:9 back and forth on %s" % name, fps, calm, rate, "answered/s")
    values = ["on", "off"]

    def hle():
        turn[0] ^= 1
        qa.call("hle", axis="auto-swap", value=values[turn[0]])
    fps, rate = frames_per_second(qa, hle, seconds)
    report("hle auto-swap on and off (config.ini written) on %s" % name, fps, calm, rate, "answered/s")


def menu_pace_stretch(binary, game, seconds, display, plain_picture=True):
    """A client stepping through the menu flat out, against the game's own
    pace: undisturbed, and with a client that only pings flat out. The loop
    menu open, menu close, ping: frames a second, loops a second and the loops
    whose ping saw no frame since the last loop's (no frame between the close
    and the next request); docs/command-server.md's loop (open, accept, down, a menu
    request that presses nothing, back, close): frames a second and how long
    each request with the menu open took."""
    name = os.path.basename(binary)
    if not (os.path.exists(binary) and os.path.exists(game)):
        print("menu pace on %s: skipped (not built)" % name)
        return
    xvfb, env = (None, None)
    if display == "x11":
        if shutil.which("Xvfb") is None:
            print("menu pace on %s under Xvfb: skipped (Xvfb is not installed)" % name)
            return
        xvfb, env = start_xvfb("1920x1080")
    run = WindowRun(binary, game, env=env, plain_picture=plain_picture, hidden=display != "x11")
    try:
        qa = run.client()
        time.sleep(1.0)
        where = "%s, %s video" % (name, display)
        calm, _ = frames_per_second(qa, lambda: time.sleep(0.01), seconds)
        pings, rate = frames_per_second(qa, lambda: qa.call("ping"), seconds)
        print("menu pace on %s: undisturbed %.1f frames/s; a client pinging flat out %.1f frames/s (%.0f pings/s)" % (
            where, calm, pings, rate))
        last = [qa.call("ping")["frame"], 0, 0]

        def open_close_ping():
            qa.call("menu", open=True)
            qa.call("menu", open=False)
            frame = qa.call("ping")["frame"]
            last[1] += 1
            last[2] += frame == last[0]
            last[0] = frame
        fps, rate = frames_per_second(qa, open_close_ping, seconds)
        print("menu pace on %s: open, close, ping flat out: %.1f frames/s (%.2f of the pinging client's pace), "
              "%.0f loops/s, %d of %d loops with no frame between the close and the next request" % (
                  where, fps, fps / pings, rate, last[2], last[1]))
        held = []

        def readme_loop():
            qa.call("menu", open=True)
            for fields in ({"nav": "accept"}, {"nav": "down"}, {}, {"nav": "back"}):
                start = time.monotonic()
                qa.call("menu", **fields)
                held.append(time.monotonic() - start)
            qa.call("menu", open=False)
        fps, rate = frames_per_second(qa, readme_loop, seconds)
        held.sort()
        print("menu pace on %s: open, accept, down, menu, back, close flat out: %.1f frames/s (%.2f of the pinging "
              "client's pace), %.0f loops/s, a request with the menu open took %.2f ms (median), %.2f ms (90%%)" % (
                  where, fps, fps / pings, rate, 1000 * percentile(held, 0.5), 1000 * percentile(held, 0.9)))
        qa.request_line('{"cmd":"quit","id":0}')
        run.wait(60)
    finally:
        run.finish()
        if xvfb:
            xvfb.kill()
            xvfb.wait()


def menu_pace(build, seconds, programs=("cyc_interp", "cinderfist2")):
    print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    for display in ("dummy", "x11"):
        if "cyc_interp" in programs:
            menu_pace_stretch(os.path.join(build, "cyc_interp"),
                              os.path.join(ROMS, "mmc3_test_2", "rom_singles", "1-clocking.nes"), seconds, display)
        if "cinderfist2" in programs:
            menu_pace_stretch(os.path.join(build, "cinderfist2"), os.path.join(build, "demo", "demo.nes"), seconds,
                              display, False)


def window_changes(build, seconds, programs=("cyc_interp", "cinderfist2")):
    if shutil.which("Xvfb") is None:
        print("window changes: skipped (Xvfb is not installed)")
        return
    print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    if "cyc_interp" in programs:
        window_changes_stretch(os.path.join(build, "cyc_interp"),
                               os.path.join(ROMS, "mmc3_test_2", "rom_singles", "1-clocking.nes"), seconds)
    if "cinderfist2" in programs:
        window_changes_stretch(os.path.join(build, "cinderfist2"), os.path.join(build, "demo", "demo.nes"), seconds,
                               False)


def waiting(build, seconds):
    print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    waiting_stretch(os.path.join(build, "cyc_interp"), os.path.join(ROMS, "mmc3_test_2", "rom_singles", "1-clocking.nes"),
                    seconds)
    waiting_stretch(os.path.join(build, "cinderfist2"), os.path.join(build, "demo", "demo.nes"), seconds, False)


def storms(build, seconds, table, processes, closing, programs, own_session):
    if os.geteuid() != 0:
        print("another account's storm: skipped (it needs root, to connect as uid 65534)")
        return
    seconds = max(seconds, 10.0)
    first = True
    for binary, game, plain in ((os.path.join(build, "cyc_interp"),
                                 os.path.join(ROMS, "mmc3_test_2", "rom_singles", "1-clocking.nes"), True),
                                (os.path.join(build, "cinderfist2"), os.path.join(build, "demo", "demo.nes"), False)):
        if os.path.basename(binary) not in programs:
            continue
        for held in sorted({0, table}):
            # The last storm's closed connections hold their ports for a
            # minute (TIME_WAIT): the next would connect far less.
            if not first:
                time.sleep(65)
            first = False
            storm_stretch(binary, game, seconds, held, processes, closing, plain, own_session)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--size", default="1024x768")
    parser.add_argument("--xvfb", action="store_true")
    parser.add_argument("--storm-only", action="store_true")
    parser.add_argument("--waiting-only", action="store_true")
    parser.add_argument("--display-only", action="store_true")
    parser.add_argument("--menu-only", action="store_true")
    parser.add_argument("--table", type=int, default=18000)
    parser.add_argument("--processes", type=int, default=2)
    parser.add_argument("--closing", choices=("fin", "rst", "both"), default="both")
    parser.add_argument("--storm-session", choices=("shared", "own"), default="shared")
    parser.add_argument("--programs", default="cyc_interp,cinderfist2")
    args = parser.parse_args()
    closing = ("fin", "rst") if args.closing == "both" else (args.closing,)
    storm_args = (args.table, args.processes, closing, args.programs.split(","), args.storm_session == "own")
    if args.storm_only:
        storms(args.build, args.seconds, *storm_args)
        return 0
    if args.waiting_only:
        waiting(args.build, args.seconds)
        return 0
    if args.display_only:
        window_changes(args.build, args.seconds, args.programs.split(","))
        return 0
    if args.menu_only:
        menu_pace(args.build, args.seconds, args.programs.split(","))
        return 0
    width, height = (int(v) for v in args.size.lower().split("x"))
    game = os.path.join(ROMS, "mmc3_test_2", "rom_singles", "1-clocking.nes")
    binary = os.path.join(args.build, "cyc_interp")
    for path in (binary, game):
        if not os.path.exists(path):
            print("not found: %s" % path, file=sys.stderr)
            return 2
    env = {}
    xvfb = None
    if args.xvfb:
        xvfb, env = start_xvfb("%dx%d" % (width, height))
    run = WindowRun(binary, game, env=env)
    try:
        qa = run.client()
        size = qa.call("window_size", w=width, h=height)
        if not size["ok"]:
            print("window_size %dx%d: %s" % (width, height, size["err"]), file=sys.stderr)
            return 2
        time.sleep(0.5)
        calm, _ = frames_per_second(qa, lambda: time.sleep(0.01), args.seconds)
        print("undisturbed: %.1f frames/s" % calm)

        def ui_shot():
            reply = qa.call("screenshot", layer="ui", path="pace.png")
            if not reply["ok"]:
                raise SystemExit("ui screenshot: %s" % reply["err"])
        fps, rate = frames_per_second(qa, ui_shot, args.seconds)
        print("ui screenshots %dx%d: pace %.2f (%.1f frames/s), %.1f answered/s" % (width, height, fps / calm, fps, rate))

        with open(run.path("qa_output", "junk.cycstate"), "wb") as f:
            f.write(b"JUNK" * 16)
            f.truncate(64 << 20)
        fps, rate = frames_per_second(qa, lambda: qa.call("load_state", path="junk.cycstate"), args.seconds)
        print("junk load_state (64 MiB): pace %.2f (%.1f frames/s), %.1f answered/s" % (fps / calm, fps, rate))
        fps, rate = f12_presses(qa, args.seconds)
        report("F12 through key", fps, calm, rate, "presses/s")
        fill_ring(qa)
        fps, rate = frames_per_second(qa, lambda: qa.call("ring_dump", path="full_ring.txt"), args.seconds)
        with open(run.path("qa_output", "full_ring.txt")) as f:
            head = f.readline().strip()
        report("ring dumps (%s)" % head.split(": ", 1)[1].split(",")[1].strip(), fps, calm, rate)
        os.remove(run.path("qa_output", "full_ring.txt"))
        for count in (16000, 60000):
            many_files(qa, run, count)
            answers = {}
            fps, rate = frames_per_second(qa, writes(qa, answers), args.seconds)
            report("writes into %d files (%d written, %d refused)" % (count, answers.get(True, 0),
                                                                     answers.get(False, 0)), fps, calm, 2 * rate)
        shutil.rmtree(run.path("qa_output", "many"))
        qa.close()
        picture_shots(args.build, args.seconds)

        for name, disturb in (("slow reader", hostile_clients.slow_reader),
                              ("500 screenshots", hostile_clients.screenshot_flood),
                              ("100 clients", hostile_clients.hundred_clients),
                              ("idle client", hostile_clients.idle_then_second)):
            frame0, t0 = hostile_clients.frame_now(run.port), time.monotonic()
            disturb(run.port, args.seconds)
            fps = (hostile_clients.frame_now(run.port) - frame0) / (time.monotonic() - t0)
            print("%s: pace %.2f (%.1f frames/s)%s" % (name, fps / calm, fps, "" if fps >= 0.9 * calm else "  BELOW 0.9"))
    finally:
        run.finish()
        if xvfb:
            xvfb.kill()
            xvfb.wait()
    window_changes(args.build, args.seconds)
    waiting(args.build, args.seconds)
    storms(args.build, args.seconds, *storm_args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
