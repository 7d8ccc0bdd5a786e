"""Save-state slots and replay recording in real window runs of cyc_interp
(SDL's dummy video driver), driven through the command server, checked
against headless runs of the same ROM.

Run: window_states_test.py [-v] [CaseName]; CYC_BINARY_DIR names the build; the
public test ROMs are read from CYC_TESTROMS_DIR when set, else from
CYC_TESTROMS_DEFAULT (the configured folder, set by CTest).
"""
import glob
import hashlib
import os
import re
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from qa_client import WindowRun, need_file  # noqa: E402

BINARY_DIR = os.environ.get("CYC_BINARY_DIR", "build")
TESTROMS = (os.environ.get("CYC_TESTROMS_DIR") or os.environ.get("CYC_TESTROMS_DEFAULT") or
            os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "testroms"))
INTERP = os.path.join(BINARY_DIR, "cyc_interp")
# A ROM that reads the controller and runs on by itself.
ROM = os.path.join(TESTROMS, "AccuracyCoin", "AccuracyCoin.nes")


def need(path):
    need_file(path, TESTROMS)


def headless(*args, timeout=120):
    result = subprocess.run(["timeout", str(timeout), INTERP] + list(args), capture_output=True, text=True,
                            env=dict(os.environ, BRASSLYRE_REPLAY_RECORD="0"))
    if result.returncode != 0:
        raise AssertionError("headless run failed: %s\n%s" % (args, result.stderr))
    return result


def state_frame(path):
    """The frame number in a CYCSTATE header (offset 28, little-endian)."""
    with open(path, "rb") as f:
        head = f.read(32)
    assert head[:8] == b"CYCSTATE", path
    return struct.unpack_from("<I", head, 28)[0]


def hash_lines(path):
    # A window run does not trace, so its states carry no running trace hash.
    with open(path) as f:
        return [re.sub(r" trace=[0-9A-F]+", "", l) for l in f.read().splitlines()]


class WindowCase(unittest.TestCase):
    env = {"BRASSLYRE_REPLAY_RECORD": "0"}

    def setUp(self):
        need(INTERP)
        need(ROM)
        self.run_ = WindowRun(INTERP, ROM, env=self.env)
        self.addCleanup(self.finish)
        self.qa = self.run_.client()

    def finish(self):
        try:
            self.qa.call("quit")
        except Exception:
            pass
        self.qa.close()
        self.run_.wait()

    def wait_frame(self, frame, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = self.qa.call("ping")["frame"]
            if now >= frame:
                return now
            time.sleep(0.02)
        self.fail("the window never reached frame %d" % frame)

    def wait_status(self, key, value, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            state = self.qa.call("state")
            if state.get(key) == value:
                return state
            time.sleep(0.02)
        self.fail("%s never became %r: %r" % (key, value, self.qa.call("state")))


class SlotThroughKeys(WindowCase):
    def test_f7_then_s_writes_slot_1_whose_load_continues_like_the_headless_run(self):
        self.wait_frame(90)
        self.assertTrue(self.qa.call("key", name="F7")["ok"])
        self.wait_status("state_panel", "states")
        self.assertTrue(self.qa.call("key", name="S")["ok"])
        stem = os.path.splitext(os.path.basename(ROM))[0]
        slot = os.path.join(self.run_.folder, "saves", stem + ".slot01.cycstate")
        thumb = slot + ".thumb"
        deadline = time.monotonic() + 30
        while not os.path.exists(thumb) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(slot), os.listdir(self.run_.folder))
        with open(slot, "rb") as f:
            state_bytes = f.read()
        with open(thumb, "rb") as f:
            thumb_bytes = f.read()
        self.assertEqual(len(thumb_bytes), 82964)
        self.assertEqual(hashlib.sha1(state_bytes).digest(), thumb_bytes[:20])
        # The status line is printed after the files are written: give the
        # output reader a moment to see it.
        deadline = time.monotonic() + 10
        while not any("[cyc states]" in l and "State saved" in l for l in self.run_.out_lines) \
                and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(any("[cyc states]" in l and "State saved" in l for l in self.run_.out_lines),
                        "".join(self.run_.out_lines))
        # Escape closes the panel and the game runs on.
        self.assertTrue(self.qa.call("key", name="Escape")["ok"])
        self.wait_status("state_panel", "closed")

        # The slot, loaded headless, continues exactly as an uninterrupted run.
        frame = state_frame(slot)
        a = os.path.join(self.run_.folder, "a.txt")
        b = os.path.join(self.run_.folder, "b.txt")
        headless(ROM, "--frames", str(frame + 40), "--hash-out", a)
        headless(ROM, "--load-state", slot, "--frames", str(frame + 40), "--hash-out", b)
        full, resumed = hash_lines(a), hash_lines(b)
        self.assertGreaterEqual(len(resumed), 39)
        self.assertEqual(resumed, full[len(full) - len(resumed):])


class ReplaySegments(WindowCase):
    env = {"BRASSLYRE_REPLAY_SEGMENT_FRAMES": "40"}

    def setUp(self):
        self.replay_dir = None
        super().setUp()

    def test_segments_replayed_headless_from_their_checkpoints_reproduce_every_hash_line(self):
        # Some input, so the recorded I lines matter.
        self.wait_frame(20)
        for name in ("Down", "Down", "Up"):
            self.qa.call("key", name=name, frames=4)
            self.wait_frame(self.qa.call("ping")["frame"] + 10)
        self.wait_frame(170)
        self.qa.call("quit")
        self.assertEqual(self.run_.wait(), 0)
        folder = os.path.join(self.run_.folder, "diagnostics")
        segments = sorted(glob.glob(os.path.join(folder, "*.cycreplay")))
        self.assertGreaterEqual(len(segments), 4, os.listdir(self.run_.folder))
        for segment in segments[1:3]:
            with self.subTest(segment=os.path.basename(segment)):
                self.replay_segment(segment)

    def replay_segment(self, segment):
        with open(segment) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "CYCREPLAY 2")
        first = int(next(l for l in lines if l.startswith("FIRST_FRAME ")).split()[1])
        inputs = [l.split() for l in lines if l.startswith("I ")]
        hashes = [l.split() for l in lines if l.startswith("H ")]
        self.assertEqual(len(inputs), 40)
        self.assertEqual(len(hashes), 40)
        # The headless driver takes the latched pad bytes as an input script.
        names = ["RIGHT", "LEFT", "DOWN", "UP", "START", "SELECT", "B", "A"]
        script = os.path.join(self.run_.folder, "replay_input.txt")
        with open(script, "w") as f:
            for fields in inputs:
                frame, latched = int(fields[1]), int(fields[8], 16)
                pressed = [names[bit] for bit in range(8) if latched & (1 << bit)]
                f.write("%d %s\n" % (frame, "+".join(pressed) if pressed else "-"))
        out = os.path.join(self.run_.folder, "replayed.txt")
        headless(ROM, "--load-state", segment + ".state", "--input", script, "--frames", str(first + 40),
                 "--hash-out", out)
        replayed = {}
        with open(out) as f:
            produced = f.read().splitlines()
        for line in produced:
            m = re.match(r"(\d+) trace=\S+ mem=([0-9A-F]+) .* hw=([0-9A-F]+)", line)
            if m:
                replayed[int(m.group(1))] = (m.group(2), m.group(3))
        for fields in hashes:
            frame = int(fields[1])
            self.assertIn(frame, replayed, "no headless hash line for frame %d" % frame)
            self.assertEqual(replayed[frame], (fields[2], fields[3]), "frame %d" % frame)


if __name__ == "__main__":
    unittest.main()
