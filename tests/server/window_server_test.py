"""End-to-end tests of the command server: a real window run of cyc_interp (SDL's
dummy video driver; one case under Xvfb) driven over TCP by the Python client.

Run: python3 window_server_test.py [-k name]; CYC_BINARY_DIR names the build
folder (set by CTest); the public test ROMs are read from CYC_TESTROMS_DIR when
set, else from the folder the build was configured with (CYC_TESTROMS_DEFAULT).
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qa_client import QaClient, WindowRun, free_port, need_file  # noqa: E402
import hostile_clients  # noqa: E402

BINARY_DIR = os.environ.get("CYC_BINARY_DIR", "")
TESTROMS = os.environ.get("CYC_TESTROMS_DIR") or os.environ.get("CYC_TESTROMS_DEFAULT", "")
INTERP = os.path.join(BINARY_DIR, "cyc_interp")
BLARGG = os.path.join(TESTROMS, "mmc3_test_2", "rom_singles", "1-clocking.nes")
# cinderfist2 on the demo cartridge: the largest picture (936 x 876 in the
# game's default presentation).
CINDERFIST2 = os.path.join(BINARY_DIR, "cinderfist2")
DEMO = os.path.join(BINARY_DIR, "demo", "demo.nes")

N = "{N}"  # any integer in an expected reply


def matches(pattern, reply):
    regex = re.escape(pattern).replace(re.escape(N), "-?[0-9]+")
    return re.fullmatch(regex, reply) is not None


def doc_words(page):
    """A page of the documentation (README.md, docs/...) with every run of
    blanks one blank: a sentence is found wherever its lines break."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", page)) as f:
        return " ".join(f.read().split())


def need(path):
    need_file(path, TESTROMS)


def read_text(path):
    with open(path) as f:
        return f.read()


def headless(*args, timeout=120):
    r = subprocess.run([INTERP] + list(args), capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise AssertionError("headless run failed (%d): %s" % (r.returncode, r.stderr))
    return r


class WindowCase(unittest.TestCase):
    game = BLARGG

    def setUp(self):
        need(INTERP)
        need(self.game)
        self.run_ = WindowRun(INTERP, self.game)
        self.addCleanup(self.run_.finish)
        self.qa = self.run_.client()
        self.addCleanup(self.qa.close)

    def state_becomes(self, key, value, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.qa.call("state")[key] == value:
                return True
            time.sleep(0.01)
        return False

    def wait_passes(self, count):
        """count whole passes of the window loop, also while a menu holds the
        frames: a ui screenshot is answered after the present of its pass."""
        for i in range(count):
            self.assertTrue(self.qa.call("screenshot", layer="ui", path="pass_%d.png" % i)["ok"])

    def wait_frames(self, count):
        start = self.qa.call("ping")["frame"]
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.qa.call("ping")["frame"] >= start + count:
                return
            time.sleep(0.01)
        self.fail("the frame counter did not advance by %d" % count)


class CommandTable(WindowCase):
    # (request fields after cmd and id, expected reply with {N} for any integer)
    TABLE = [
        ('"cmd":"ping"', '"ok":true,"frame":{N}'),
        ('"cmd":"zapper","x":10', '"ok":false,"err":"no Zapper attached"'),
        ('"cmd":"key","name":"Return","frames":3', '"ok":true'),
        ('"cmd":"key","name":"none"',
         '"ok":false,"err":"key: name must be an SDL key name (\\"D\\", \\"Return\\", \\"Escape\\", \\"F1\\")"'),
        ('"cmd":"key"',
         '"ok":false,"err":"key: name must be an SDL key name (\\"D\\", \\"Return\\", \\"Escape\\", \\"F1\\")"'),
        ('"cmd":"pad","buttons":"a+start","frames":2', '"ok":true'),
        ('"cmd":"pad","buttons":"leftx+"', '"ok":false,"err":"pad: unknown button names"'),
        ('"cmd":"pad"',
         '"ok":false,"err":"pad: buttons is SDL controller button names joined by + (\\"leftshoulder\\", \\"a+start\\")"'),
        ('"cmd":"action","name":"rewind"', '"ok":true'),
        ('"cmd":"action","name":"start","player":2,"frames":"0x2"', '"ok":true'),
        ('"cmd":"action","name":"a","player":3',
         '"ok":false,"err":"action: player is 1 or 2 for a button (a shortcut ignores it)"'),
        ('"cmd":"action"',
         '"ok":false,"err":"action: name is a shortcut, NES button (a ... right), or game button (l, r)"'),
        ('"cmd":"disk","do":"press"', '"ok":false,"err":"disk: not a disk program"'),
        ('"cmd":"hle"', '"ok":false,"err":"hle: axis (auto-swap, fast-load, ...) and value (on, off, default)"'),
        ('"cmd":"hle","axis":"turbo","value":"on"', '"ok":false,"err":"hle: unknown axis"'),
        ('"cmd":"hle","axis":"auto-swap","value":"maybe"', '"ok":true,"hle":""'),
        ('"cmd":"screenshot"', '"ok":false,"err":"screenshot: path is missing (the name of a file inside the qa_output folder beside the program)"'),
        ('"cmd":"screenshot","layer":"hud","path":"x.png"',
         '"ok":false,"err":"screenshot: layer is picture (the game alone) or ui (what the window presents)"'),
        ('"cmd":"read_ram","addr":65535,"len":1', '"ok":true,"hex":"{HEX2}"'),
        ('"cmd":"read_ram","addr":65535,"len":2', '"ok":false,"err":"read_ram: addr 0..65535, len 1..4096, addr + len at most 65536"'),
        ('"cmd":"read_ram","len":0', '"ok":false,"err":"read_ram: addr 0..65535, len 1..4096, addr + len at most 65536"'),
        ('"cmd":"read_ram","len":4097', '"ok":false,"err":"read_ram: addr 0..65535, len 1..4096, addr + len at most 65536"'),
        ('"cmd":"write_ram","addr":768,"val":171', '"ok":true,"holds":0,"active":""'),
        ('"cmd":"read_ram","addr":"0x300","len":1', '"ok":true,"hex":"AB"'),
        ('"cmd":"write_ram","addr":24832,"val":255', '"ok":true,"holds":0,"active":""'),
        ('"cmd":"write_ram","addr":8192,"val":1',
         '"ok":false,"err":"write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255"'),
        ('"cmd":"write_ram","addr":0,"val":256',
         '"ok":false,"err":"write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255"'),
        ('"cmd":"write_ram","addr":32768,"val":1',
         '"ok":false,"err":"write_ram: $8000 is not RAM on this cartridge; nothing written"'),
        ('"cmd":"cheat"', '"ok":true,"holds":0,"active":""'),
        ('"cmd":"cheat","text":"HOLD 0310 05"', '"ok":true,"holds":1,"active":"hold 0310-0310 05"'),
        ('"cmd":"cheat","text":"UNHOLD ALL"', '"ok":true,"holds":0,"active":""'),
        # Cut, a conditional hold would hold for ever, and a chord would lose its bad name.
        ('"cmd":"cheat","text":"HOLD 0310 05' + " " * 120 + 'IF 0300 == 01"', '"ok":false,"err":"cheat: text is too long"'),
        ('"cmd":"cheat"', '"ok":true,"holds":0,"active":""'),
        ('"cmd":"pad","buttons":"' + "a+" * 63 + 'bogus"', '"ok":false,"err":"pad: unknown button names"'),
        ('"cmd":"pad","buttons":"' + "a+" * 130 + 'b"', '"ok":false,"err":"pad: buttons is too long"'),
        ('"cmd":"ring_dump"', '"ok":false,"err":"ring_dump: path is missing (the name of a file inside the qa_output folder beside the program)"'),
        ('"cmd":"ring_dump","path":"ring.txt","first":0,"last":-5', '"ok":true'),
        ('"cmd":"save_state"', '"ok":false,"err":"save_state: path is missing (the name of a file inside the qa_output folder beside the program)"'),
        ('"cmd":"save_state","path":"table.cycstate"', '"ok":true,"frame":{N}'),
        ('"cmd":"load_state"', '"ok":false,"err":"load_state: path is missing (the name of a file inside the qa_output folder beside the program)"'),
        ('"cmd":"load_state","path":"table.cycstate"', '"ok":true,"frame":{N}'),
        ('"cmd":"video","mode":"bogus"', '"ok":false,"err":"video: mode is stock, 16:9, 21:9, 32:9 or fit"'),
        ('"cmd":"window_size","w":63,"h":100', '"ok":false,"err":"window_size: w, h"'),
        ('"cmd":"window_size","w":512,"h":60', '"ok":true'),
        ('"cmd":"window_size","w":8192,"h":8192',
         '"ok":false,"err":"window_size: larger than any display (the largest is {N}x{N})"'),
        ('"cmd":"mod_stats"',
         '"ok":true,"hook_sites":0,"armed":false,"fired":0,"handled":0,"mismatched":0,"scopes":0,"calls":0,'
         '"call_cycles":0,"call_failures":0,"composed":{N},"pillarboxed":{N},"native":{N}'),
        ('"cmd":"mod_feature","package":"p","feature":"f","enabled":true',
         '"ok":false,"err":"mod_feature: this program has no mod catalog"'),
        ('"cmd":"chat","text":"hi"', '"ok":false,"err":"Enable Twitch chat and effects in Mods first"'),
        ('"cmd":"chat_ram","addr":768', '"ok":false,"err":"Enable Twitch chat and effects in Mods first"'),
        ('"cmd":"chat_config","lines":0',
         '"ok":true,"show":true,"side":"left","valign":"bottom","offset":3,"lines":1,"ms":20000,"scale":0'),
        ('"cmd":"chat_clear"', '"ok":true'),
        ('"cmd":"chat_state"',
         '"ok":true,"enabled":false,"messages":0,"banner":false,"pad_effects":0,"ram_effects":0,"show":true'),
        ('"cmd":"no_such_command"', '"ok":false,"err":"unknown command (try help)"'),
    ]

    def test_every_command_answers_as_its_table_row_says(self):
        for number, (fields, expected) in enumerate(self.TABLE, start=1):
            reply = self.qa.request_line('{"id":%d,%s}' % (number, fields))
            pattern = '{"id":%d,%s}' % (number, expected)
            regex = re.escape(pattern).replace(re.escape(N), "-?[0-9]+").replace(re.escape("{HEX2}"), "[0-9A-F]{2}")
            self.assertRegex(reply, "^" + regex + "$", fields)
            json.loads(reply)

    def test_help_lists_every_row_in_registration_order(self):
        names = [c["name"] for c in self.qa.call("help")["commands"]]
        self.assertEqual(names, [
            "ping", "zapper", "state", "key", "pad", "action", "disk", "menu", "hle", "screenshot", "read_ram",
            "write_ram", "cheat", "ring_dump", "save_state", "load_state", "video", "window_size", "mod_stats",
            "mod_feature", "quit", "chat", "chat_banner", "chat_poll", "chat_pad", "chat_ram", "chat_call",
            "chat_config", "chat_clear", "chat_state", "help"])

    def test_state_is_valid_json_with_the_no_disk_no_panel_answers(self):
        self.qa.call("pad", buttons="a", frames=60)
        self.wait_frames(2)  # the controller reports the press once the loop pumped its events
        state = self.qa.call("state")
        self.assertTrue(state["ok"])
        for key, value in {"fds": False, "side": -1, "sides": 0, "motor": False, "writing": False, "hle": "",
                           "disk_save": "", "picture": [256, 240], "dev_ui": False, "halden_ui": True,
                           "native": True, "state_panel": "closed", "state_slot": 1,
                           "rewind_frame": -1}.items():
            self.assertEqual(state[key], value, key)
        self.assertIsInstance(state["rewind_count"], int)
        self.assertIn(state["audio_synthesis"], ("band-limited", "legacy"))
        self.assertEqual(state["toast"]["visible"], False)
        # The virtual controller is open and holds A.
        self.assertTrue(any(p["buttons"] & 1 for p in state["pads"]), state["pads"])

    def test_menu_without_or_with_the_runtime_menu(self):
        reply = self.qa.call("menu", nav="sideways")
        if not reply["ok"] and reply["err"] == "menu: this window has no runtime menu":
            return
        self.assertEqual(reply["err"], "menu: nav is toggle, back, up, down, left, right or accept")
        self.assertEqual(self.qa.call("menu", open=True)["open"], True)
        self.assertEqual(self.qa.call("menu", open=False)["open"], False)

    def test_the_menu_pauses_the_game_until_it_is_closed(self):
        """docs/command-server.md: the menu pauses the game by design, for a client as for
        the player, until it is closed; opened again, it holds the game again."""
        if not self.qa.call("menu")["ok"]:
            self.skipTest("no runtime menu in this build")
        self.assertIn("A client can slow the game, not stop it, but for the in-game menu. The menu pauses the game "
                      "by design, for a client as for the player. A `menu` `open:true` holds the game until the client "
                      "or the player closes the menu. A client that opens it again whenever it is closed keeps the "
                      "game held as long as it does so.", doc_words("docs/command-server.md"))
        for _ in range(2):
            self.assertTrue(self.qa.call("menu", open=True)["open"])
            held = self.qa.call("ping")["frame"]
            self.wait_passes(4)
            self.assertEqual(self.qa.call("ping")["frame"], held, "a frame ran while the menu was open")
            self.assertFalse(self.qa.call("menu", open=False)["open"])
            self.wait_frames(2)

    def test_a_held_key_presses_once_and_releases_when_its_frames_end(self):
        if not self.qa.call("menu")["ok"]:
            self.skipTest("no runtime menu in this build")
        self.assertFalse(self.qa.call("state")["menu_open"])
        # Escape's key-down opens the menu; a second request while the key is
        # held only extends the hold (a second key-down would close it again).
        # The hold is long enough for the second request to come within it
        # on a loaded machine.
        self.assertTrue(self.qa.call("key", name="Escape", frames=240)["ok"])
        self.assertTrue(self.state_becomes("menu_open", True))
        self.assertTrue(self.qa.call("key", name="Escape", frames=5)["ok"])
        self.wait_passes(3)
        self.assertTrue(self.qa.call("state")["menu_open"])
        # The loop counts the hold down while the menu pauses the game; after
        # the key-up a new request is a new press, which closes the menu.
        closed = False
        deadline = time.monotonic() + 60
        while not closed and time.monotonic() < deadline:
            self.qa.call("key", name="Escape", frames=2)
            closed = self.state_becomes("menu_open", False, timeout=0.2)
        self.assertTrue(closed)

    def test_pad_chord_presses_both_buttons_of_the_virtual_controller(self):
        self.assertTrue(self.qa.call("pad", buttons="a+start", frames=60)["ok"])
        self.wait_frames(2)
        pads = self.qa.call("state")["pads"]
        self.assertTrue(any(p["buttons"] & 0x41 == 0x41 for p in pads), pads)

    def test_screenshots_of_the_picture_and_of_the_window(self):
        # Replies name the path as it was sent; the file is in the qa_output folder.
        shot = self.qa.call("screenshot", path="picture.png")
        self.assertTrue(shot["ok"], shot)
        self.assertEqual(shot["size"], [256, 240])
        self.assertEqual(shot["path"], "picture.png")
        with open(self.run_.path("qa_output", "picture.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        # The ui layer answers after the next present, with the window's output size.
        ui = self.qa.call("screenshot", layer="ui", path="window.png")
        self.assertTrue(ui["ok"], ui)
        self.assertEqual(ui["path"], "window.png")
        self.assertTrue(os.path.exists(self.run_.path("qa_output", "window.png")))
        self.assertGreaterEqual(ui["size"][0], 256)

    def test_video_reports_and_accepts_mode_spellings(self):
        report = self.qa.call("video")
        self.assertTrue(report["ok"])
        self.assertEqual(report["mode"], "stock")
        self.assertEqual(report["compositor"], False)
        for spelling in ("16X9", "16-9", "16_9"):
            self.assertEqual(self.qa.call("video", mode=spelling)["mode"], "16:9")
        self.assertEqual(self.qa.call("video", mode="ADAPTIVE")["mode"], "fit")
        self.assertEqual(self.qa.call("video", mode="stock")["mode"], "stock")
        # The reply is the new mode's, though the width changes at the next present.
        for mode, width in (("21:9", 560), ("stock", 256), ("32:9", 854)):
            reply = self.qa.call("video", mode=mode)
            self.assertEqual((reply["mode"], reply["width"], reply["native_x0"]), (mode, width, (width - 256) // 2))

    def test_quit_answers_then_the_program_exits_0_and_writes_config_ini(self):
        self.assertEqual(self.qa.request_line('{"cmd":"quit","id":77}'), '{"id":77,"ok":true}')
        self.assertEqual(self.run_.wait(), 0, "".join(self.run_.err_lines))
        self.assertTrue(os.path.exists(self.run_.path("config.ini")))


class ZapperThroughTheServer(WindowCase):
    def setUp(self):
        need(INTERP)
        need(self.game)
        self.run_ = WindowRun(INTERP, self.game, extra_args=["--zapper-port", "2"])
        self.addCleanup(self.run_.finish)
        self.qa = self.run_.client()
        self.addCleanup(self.qa.close)

    def test_aim_trigger_and_handing_back_to_the_mouse(self):
        z = self.qa.call("zapper", x=100, y=50, trigger=True)
        self.assertEqual((z["port"], z["aim"], z["trigger"], z["mouse"]), (2, [100, 50], True, False))
        self.assertEqual((z["picture_width"], z["native_origin"]), (256, 0))
        z = self.qa.call("zapper", y=60, trigger=0)
        self.assertEqual((z["aim"], z["trigger"]), ([100, 60], False))
        self.assertTrue(self.qa.call("zapper", mouse=True)["mouse"])
        z = self.qa.call("zapper", window_x=0, window_y=0)
        self.assertTrue(z["ok"])
        self.assertFalse(z["mouse"])


class Framing(WindowCase):
    def test_two_requests_in_one_segment_and_one_split_across_segments(self):
        self.qa.send_raw('{"cmd":"ping","id":1}\n{"cmd":"read_ram","id":2,"addr":0,"len":2}\n')
        self.assertTrue(matches('{"id":1,"ok":true,"frame":{N}}', self.qa.read_line()))
        self.assertRegex(self.qa.read_line(), r'^\{"id":2,"ok":true,"hex":"[0-9A-F]{4}"\}$')
        self.qa.send_raw('{"cmd":"pi')
        time.sleep(0.2)
        self.qa.send_raw('ng","id":3}\n')
        self.assertTrue(matches('{"id":3,"ok":true,"frame":{N}}', self.qa.read_line()))
        self.assertEqual(self.qa.request_line("ping")[:20], '{"id":0,"ok":true,"f')


class SafeForm(WindowCase):
    def test_an_http_post_with_a_json_body_runs_no_command(self):
        self.qa.close()  # one client at a time: the first leaves
        web = QaClient(self.run_.port)
        body = '{"cmd":"quit","id":1}\n'
        web.send_raw("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                     "Content-Length: %d\r\n\r\n%s" % (len(body), body))
        self.assertTrue(web.closed_by_server())
        self.assertEqual(web.buffer, b"")
        web.close()
        self.qa = QaClient(self.run_.port)
        self.assertTrue(self.qa.call("ping")["ok"])
        self.assertIsNone(self.run_.proc.poll())

    def test_paths_outside_the_output_folder_are_refused(self):
        outside = tempfile.mkdtemp(prefix="cyc_qa_outside_")
        self.addCleanup(shutil.rmtree, outside, True)
        os.makedirs(self.run_.path("qa_output"), exist_ok=True)
        os.symlink(outside, self.run_.path("qa_output", "out_dir"))
        os.symlink(os.path.join(outside, "f.cycstate"), self.run_.path("qa_output", "out_file.cycstate"))
        for command in ("screenshot", "save_state", "load_state", "ring_dump"):
            for path in (os.path.join(outside, "abs"), "../x", "a/../../x", "out_dir/x", "out_file.cycstate"):
                reply = self.qa.call(command, path=path)
                self.assertFalse(reply["ok"], (command, path))
                self.assertTrue(reply["err"].startswith(command + ": " + path + ": path"), reply["err"])
        self.assertEqual(os.listdir(outside), [])
        # A subfolder inside is fine.
        os.makedirs(self.run_.path("qa_output", "sub"))
        self.assertTrue(self.qa.call("save_state", path="sub/s.cycstate")["ok"])

    def test_a_refused_path_says_what_is_wrong(self):
        """Every command that names a file says what is wrong with the name:
        the folder that is missing, no folder or a link, or the field itself
        missing (a misnamed field is not taken for it), empty or no string."""
        top = self.run_.path("qa_output")
        os.makedirs(os.path.join(top, "here"), exist_ok=True)
        with open(os.path.join(top, "plain.txt"), "w") as f:
            f.write("x")
        os.symlink("here", os.path.join(top, "alias"))
        about = " (the name of a file inside the qa_output folder beside the program)"
        cases = [
            ({"path": "nodir/x.cycstate"}, "nodir/x.cycstate: path has no such folder: nodir"),
            ({"path": "here/deeper/x.cycstate"}, "here/deeper/x.cycstate: path has no such folder: here/deeper"),
            ({"path": "plain.txt/x.cycstate"}, "plain.txt/x.cycstate: path goes through plain.txt, which is not a folder"),
            ({"path": "alias/x.cycstate"},
             "alias/x.cycstate: path goes through alias, a symbolic link (links are not followed)"),
            ({"path": ""}, "path is empty" + about),
            ({}, "path is missing" + about),
            ({"file": "x.cycstate"}, "path is missing" + about),
            ({"path": 5}, "path is a string"),
            ({"path": None}, "path is a string"),
        ]
        for command in ("screenshot", "save_state", "load_state", "ring_dump"):
            for fields, why in cases:
                reply = self.qa.call(command, **fields)
                self.assertEqual(reply, {"id": reply["id"], "ok": False, "err": command + ": " + why},
                                 (command, fields))
        self.assertEqual(sorted(os.listdir(top)), ["alias", "here", "plain.txt"])
        self.assertEqual(os.listdir(os.path.join(top, "here")), [])

    def test_a_client_that_never_reads_does_not_stop_the_frames(self):
        self.qa.close()
        hog = socket.create_connection(("127.0.0.1", self.run_.port))
        hog.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        request = b'{"cmd":"read_ram","addr":0,"len":4096}\n' * 2000
        hog.setblocking(False)
        sent = 0
        deadline = time.monotonic() + 10
        while sent < len(request) and time.monotonic() < deadline:
            try:
                sent += hog.send(request[sent:])
            except BlockingIOError:
                time.sleep(0.01)
            except OSError:
                break
        # Once the server gives up on it, a second client is served and frames run.
        self.qa = QaClient(self.run_.port)
        first = self.qa.call("ping")["frame"]
        self.wait_frames(10)
        self.assertGreater(self.qa.call("ping")["frame"], first)
        hog.close()


class BlarggThroughTheServer(WindowCase):
    def test_status_report_and_states_match_the_headless_run(self):
        # Poll the $6000 status until the test leaves "running" ($80).
        status = None
        deadline = time.monotonic() + 180
        while time.monotonic() < deadline:
            hexed = self.qa.call("read_ram", addr=0x6000, len=4)["hex"]
            if hexed[2:8] == "DEB061" and hexed[0:2] != "80":
                status = hexed[0:2]
                break
            time.sleep(0.01)
        self.assertIsNotNone(status, "the test never finished")
        text = bytes.fromhex(self.qa.call("read_ram", addr=0x6004, len=64)["hex"]).split(b"\0")[0]
        # The headless run reports the same status and text.
        mem = os.path.join(self.run_.folder, "mem.txt")
        headless(BLARGG, "--frames", "120", "--mem-out", mem, "--mem-frame", "119")
        dump = read_text(mem)
        line = next(l for l in dump.splitlines() if l.startswith("wram 0000:"))
        self.assertEqual(line.split()[2].upper(), status)
        self.assertIn(b"Passed", text)
        # A state saved from the window continues headless exactly as the
        # headless run does from the same frame.
        saved = self.qa.call("save_state", path="blargg.cycstate")
        self.assertTrue(saved["ok"], saved)
        frame = saved["frame"]
        loaded = self.qa.call("load_state", path="blargg.cycstate")
        self.assertEqual(loaded["frame"], frame)
        state = self.run_.path("qa_output", "blargg.cycstate")
        a = os.path.join(self.run_.folder, "a.txt")
        b = os.path.join(self.run_.folder, "b.txt")
        headless(BLARGG, "--frames", str(frame + 30), "--hash-out", a)
        headless(BLARGG, "--load-state", state, "--frames", str(frame + 30), "--hash-out", b)
        # The window runs without tracing, so its state carries no running trace
        # hash: every other member of the lines must agree.
        full = [re.sub(r" trace=[0-9A-F]+", "", l) for l in read_text(a).splitlines()]
        resumed = [re.sub(r" trace=[0-9A-F]+", "", l) for l in read_text(b).splitlines()]
        self.assertGreaterEqual(len(resumed), 29)
        self.assertEqual(resumed, full[len(full) - len(resumed):])


class HostileClients(unittest.TestCase):
    """Whatever local clients do, every reply is right and the game goes on:
    its frames move on across each disturbance, and it is still running at
    the end. How fast it goes meanwhile is bench/server_pace.py's to measure."""

    SPAN = 3.0  # seconds per disturbance

    def setUp(self):
        need(INTERP)
        need(BLARGG)
        self.run_ = WindowRun(INTERP, BLARGG)
        self.addCleanup(self.run_.finish)
        self.run_.wait_listening()

    def test_no_client_stops_the_game_and_every_reply_is_right(self):
        port = self.run_.port
        h = hostile_clients
        for name, disturb, check in (("slow reader", h.slow_reader, self.pings_answered),
                                     ("500 screenshots", h.screenshot_flood, self.screenshots_answered),
                                     ("100 clients", h.hundred_clients, self.numbers_refused),
                                     ("idle client", h.idle_then_second, self.idle_made_room)):
            with self.subTest(name):
                frame0 = h.frame_now(port)
                answers = disturb(port, self.SPAN)
                self.assertGreater(h.frame_now(port), frame0, "%s stopped the game" % name)
                check(answers)
        self.assertIsNone(self.run_.proc.poll())

    def pings_answered(self, lines):
        self.assertGreater(len(lines), 0)
        for line in lines:
            self.assertTrue(matches('{"id":7,"ok":true,"frame":{N}}', line), line)

    def screenshots_answered(self, lines):
        self.assertGreater(len(lines), 0)
        for i, line in enumerate(lines):
            self.assertEqual(json.loads(line), {"id": i, "ok": True, "path": "flood_%03d.png" % i, "size": [256, 240]})

    def numbers_refused(self, answers):
        replies, unanswered = answers
        self.assertEqual(unanswered, 0, "%d of 100 clients were not answered" % unanswered)
        self.assertEqual(len(replies), 100)
        for expected, reply in replies.items():
            self.assertEqual(reply, expected)

    def idle_made_room(self, answers):
        reply, left = answers
        self.assertEqual(reply["ok"], True)
        self.assertEqual(left, b"")  # the idle one was closed to make room


class AnotherAccountsStorm(WindowCase):
    """Another account (uid 65534) connects without pause from two processes,
    each keeping its last 200 connections open and closing older ones with
    FIN and RST in turn, while the player's client, served first, pings with
    more than the idle second between pings: every connection of the storm is
    refused, the player's client is answered each time and never closed, the
    frames go on, and the refusals write a few lines, not one each. With one
    storming process the player's new clients get in and are answered within
    seconds. How fast the game goes meanwhile is bench/server_pace.py's to
    measure."""

    SPAN = 5.0

    def test_the_players_client_is_never_closed_and_refusals_write_a_few_lines(self):
        self.qa.sock.settimeout(60)
        first = self.qa.call("ping")["frame"]
        try:
            storm = hostile_clients.OtherAccountStorm(self.run_.port, self.SPAN)
        except PermissionError as e:
            self.skipTest("another account's connections cannot be made here: %s" % e)
        frames = [first]
        try:
            while storm.running():
                time.sleep(1.2)
                frames.append(self.qa.call("ping")["frame"])
        finally:
            made = storm.finish()
        # The frames go on after the storm too, however soon after the last
        # ping the storm ended.
        deadline = time.monotonic() + 60
        frames.append(self.qa.call("ping")["frame"])
        while frames[-1] <= frames[-2] and time.monotonic() < deadline:
            time.sleep(0.05)
            frames[-1] = self.qa.call("ping")["frame"]
        self.assertEqual(frames, sorted(set(frames)), "the frames stood still between pings")
        self.assertEqual(self.qa.request_line('{"cmd":"quit","id":9}'), '{"id":9,"ok":true}')
        self.assertEqual(self.run_.wait(), 0)
        self.run_.listening.wait(5)  # set once stdout has ended
        deadline = time.monotonic() + 5
        while not self.run_.err_lines[-1:] and time.monotonic() < deadline:
            time.sleep(0.01)
        said = hostile_clients.refusal_lines(self.run_.err_lines)
        print("storm: %d connections made, %d frames, refusals said in %d lines" % (
            made, frames[-1] - first, len(said)), file=sys.stderr)
        self.assertFalse([l for l in self.run_.err_lines if "closed an idle client" in l], self.run_.err_lines)
        # The first in full, the rest counted: a line at most every 10 s, and
        # one at the quit. (Those the storm closed before they were taken have
        # no owner left to tell.)
        self.assertGreaterEqual(len(said), 1)
        self.assertLessEqual(len(said), 3, said)
        self.assertRegex(said[0], r"^\[cyc tcp\] refused a connection from 127\.0\.0\.[12]:[0-9]+: "
                                  r"(its socket belongs to uid 65534, not 0|the owner of its socket cannot be determined)$")
        for line in said[1:]:
            self.assertRegex(line, r"^\[cyc tcp\] refused [0-9]+ connections? .*in the last [0-9]+ s")

    # Seconds a new client of the player's may take to connect and be
    # answered while one process storms: taken as fast as they come, the
    # storm's connections never hold the kernel's queue full for long, so it
    # connects at once, or after a SYN retry or two on a loaded machine.
    PATIENCE = 5.0

    def test_the_players_new_clients_connect_and_are_answered_while_it_storms(self):
        """One process of the other account storms, from its first second on
        (long enough to fill the kernel's queue when it is not drained); the
        player's client leaves and connects anew, five times in a row: each
        connects and has its first reply within a few seconds."""
        self.qa.call("ping")
        try:
            storm = hostile_clients.OtherAccountStorm(self.run_.port, 120, processes=1)
        except PermissionError as e:
            self.skipTest("another account's connections cannot be made here: %s" % e)
        waits = []
        try:
            time.sleep(1.0)
            self.qa.close()
            while len(waits) < 5 and max(waits, default=0) <= self.PATIENCE:
                self.assertTrue(storm.running())
                start = time.monotonic()
                sock = socket.create_connection(("127.0.0.1", self.run_.port), timeout=60)
                qa = QaClient(self.run_.port, timeout=60, sock=sock)
                try:
                    self.assertEqual(qa.call("ping")["ok"], True)
                finally:
                    qa.close()
                waits.append(time.monotonic() - start)
                time.sleep(0.2)
        finally:
            storm.stop()
        print("storm: the player's new clients connected and were answered in %s s" % ", ".join(
            "%.3f" % w for w in waits), file=sys.stderr)
        self.assertLessEqual(max(waits), self.PATIENCE)


class DeadWaitingConnections(WindowCase):
    """128 connections wait behind the player's client, which keeps its turn
    (a ping every 50 ms); each has sent a long unfinished line (past the
    protocol's length, or within it) and adds a byte now and then, then they
    all close. The game lets each go while the player still has its turn,
    never holding one until that turn ends. How soon, and what the main
    thread spends before and after, are bench/server_pace.py's figures: on a
    loaded machine they say nothing, and only a hang is bounded here."""

    LET_GO = 60.0  # seconds: bounds a hang, nothing more
    STRETCH = 2.0  # seconds each CPU figure is taken over (printed only)

    def test_they_are_let_go_while_the_player_keeps_its_turn(self):
        run = self.run_
        self.qa.close()  # the pinger is the player's client
        pinger = hostile_clients.Pinger(run.port)
        self.addCleanup(pinger.stop)
        pid = run.proc.pid
        # The game serves before they come: a window still starting takes
        # no connection, and they would then go unlooked at.
        self.assertTrue(pinger.wait_served(), "the player's client was not answered in %d s" % hostile_clients.LIMIT)
        for size in (16000, 4000):
            with self.subTest(size=size):
                before = hostile_clients.main_thread_rate(pid, self.STRETCH)
                sockets = hostile_clients.server_socket_inodes(pid)
                _, peers = hostile_clients.dead_waiting(run.port, 128, size, span=2.0, every=0.02)
                freed = hostile_clients.let_go_within(run.port, peers, pid, sockets, self.LET_GO)
                held = hostile_clients.still_held(run.port, peers, pid, sockets)
                answered = pinger.answered
                after = hostile_clients.main_thread_rate(pid, self.STRETCH)
                print("dead waiting connections of %d bytes: freed in %.2f s; main thread %.0f ms/s before, %.0f after"
                      % (size, freed, before, after), file=sys.stderr)
                self.assertEqual(held, 0, "%d of them still held by the game after %d s" % (held, self.LET_GO))
                # The player's client was served all along: they were let go
                # while it kept its turn, not when it left.
                self.assertTrue(pinger.served_after(answered), "the player's client is no longer answered")
        self.assertIsNone(pinger.error)
        self.assertIsNone(run.proc.poll())


class ClientThatTakesNothing(WindowCase):
    """A client with a small receive buffer asks, in a loop, for ring dumps,
    screenshots, save states and the largest replies, and never reads. Its
    replies soon wait in the kernel, which counts: it is dropped within
    seconds for not reading, the files written for it stay few, and the
    player's other client, waiting meanwhile, is served soon after."""

    def test_it_is_dropped_within_seconds_and_its_files_stay_few(self):
        run = self.run_
        self.qa.close()  # the hog is served first
        dropped, second, start = hostile_clients.takes_nothing_with_one_behind(run.port, 60)
        self.addCleanup(second.close)
        self.assertIsNotNone(dropped, "still served after 60 s")
        second.sock.settimeout(60)
        self.assertEqual(json.loads(second.read_line())["id"], 1)
        answered = time.monotonic() - start
        time.sleep(1.0)  # the writer finishes what it was given
        files = [n for n in os.listdir(run.path("qa_output")) if n.startswith("nr_")]
        print("a client that takes nothing: dropped after %.1f s, %d files written for it, the next client answered "
              "after %.1f s" % (dropped, len(files), answered), file=sys.stderr)
        self.assertLess(dropped, 10)
        self.assertLess(answered, dropped + 10)
        self.assertLess(len(files), 100)
        # Said alone, or within the count of closes when another close (an
        # idle client's, say) was said in the 10 s before.
        self.assertTrue(wait_for_line(run.err_lines, ("[cyc tcp] client is not reading its replies; dropped it",
                                                      re.compile(r"\[cyc tcp\] closed clients \d+ more times? in the "
                                                                 r"last \d+ s \(the last: a client that is not reading "
                                                                 r"its replies\)$")), 60),
                        run.err_lines)
        self.assertIsNone(run.proc.poll())


class PortFromTheEnvironment(unittest.TestCase):
    """BRASSLYRE_CYC_TCP is read as --tcp is: a port is served, anything that is
    not wholly such a number fails the start instead of picking another port."""

    def test_a_port_is_served_and_junk_fails_the_start(self):
        need(INTERP)
        need(BLARGG)
        port = free_port()
        run = WindowRun(INTERP, BLARGG, env={"BRASSLYRE_CYC_TCP": str(port)}, port=port, tcp_option=False)
        self.addCleanup(run.finish)
        qa = run.client()
        self.addCleanup(qa.close)
        self.assertTrue(qa.call("ping")["ok"])
        for value in ("%dx" % port, " %d" % port, str(port + (1 << 32))):
            junk = WindowRun(INTERP, BLARGG, env={"BRASSLYRE_CYC_TCP": value}, tcp_option=False)
            self.addCleanup(junk.finish)
            self.assertEqual(junk.wait(), 2, value)
            junk.listening.wait(5)  # set once stdout has ended: every line is in
            deadline = time.monotonic() + 5
            while not any(l.startswith("BRASSLYRE_CYC_TCP: ") for l in junk.err_lines) and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(any(l.startswith("BRASSLYRE_CYC_TCP: ") for l in junk.err_lines), junk.err_lines)
            self.assertFalse(any("listening" in l for l in junk.out_lines), value)


class PathRace(unittest.TestCase):
    """A window run with a file outside qa_output that another process tries to
    have the commands write through."""

    SPAN = 3.0
    # A loaded machine may answer only a few requests within SPAN: the race
    # goes on until what is asserted has happened, up to this long.
    LIMIT = 180.0

    def racing(self, end, answered, frame0=None):
        """Whether to ask again: within SPAN, then until some requests were
        written and some refused (and a frame came), within LIMIT."""
        now = time.monotonic()
        if now < end:
            return True
        done = answered[True] > 0 and (frame0 is None or (answered[False] > 0 and self.qa.call("ping")["frame"] > frame0))
        return not done and now < end - self.SPAN + self.LIMIT

    def setUp(self):
        need(INTERP)
        need(BLARGG)
        self.run_ = WindowRun(INTERP, BLARGG)
        self.addCleanup(self.run_.finish)
        self.qa = self.run_.client()
        self.addCleanup(self.qa.close)
        self.outside = tempfile.mkdtemp(prefix="cyc_qa_outside_")
        self.addCleanup(shutil.rmtree, self.outside, True)
        self.victim = os.path.join(self.outside, "victim")
        with open(self.victim, "w") as f:
            f.write("victim")
        self.folder = self.run_.path("qa_output")
        os.makedirs(os.path.join(self.folder, "box"))

    def outside_is_untouched(self, before):
        self.assertEqual(os.listdir(self.outside), ["victim"])
        with open(self.victim, "rb") as f:
            self.assertEqual(f.read(), b"victim")
        after = os.stat(self.victim)
        self.assertEqual((after.st_ino, after.st_mtime_ns, after.st_nlink), (before.st_ino, before.st_mtime_ns, 1))


class SwappedPaths(PathRace):
    """While the writing commands run, another process swaps a file's name and a
    folder of its path between nothing, a link out of qa_output and a FIFO
    (nobody reading it, or a reader that leaves at once). Nothing outside
    qa_output changes, every request is answered, frames keep coming and the
    program is still running at the end. The stretch is a few seconds; what is
    asserted is what happened, not how fast."""

    def swap(self, stop):
        """Cycles swap.out through nothing, a link to the victim, a FIFO nobody
        reads and a FIFO whose reader leaves; and box between a folder and a
        link to the outside folder."""
        name = os.path.join(self.folder, "swap.out")
        temp = os.path.join(self.folder, "swap.tmp")
        box = os.path.join(self.folder, "box")
        parked = os.path.join(self.folder, "box.parked")
        step = 0
        while not stop.is_set():
            try:
                kind = step % 4
                if kind == 0:
                    os.unlink(name)
                elif kind == 1:
                    os.symlink(self.victim, temp)
                    os.replace(temp, name)
                else:
                    os.mkfifo(temp)
                    os.replace(temp, name)
                    if kind == 3:
                        os.close(os.open(name, os.O_RDONLY | os.O_NONBLOCK))
            except OSError:
                pass
            try:
                if step % 2:
                    os.rename(box, parked)
                    os.symlink(self.outside, box)
                else:
                    os.unlink(box)
                    os.rename(parked, box)
            except OSError:
                pass
            step += 1
            time.sleep(0)

    def test_a_screenshot_opens_its_file_when_it_writes_it(self):
        """Screenshots are written after their request, in turn: a name that
        becomes a link or a FIFO after the request was checked is refused
        then (or replaced by the new file), never written through."""
        before = os.stat(self.victim)
        first = os.path.join(self.folder, "first.png")
        name = os.path.join(self.folder, "later.png")
        for layer in ("ui", "picture"):
            for make in (lambda: os.symlink(self.victim, name), lambda: os.mkfifo(name)):
                swapped = False
                for _ in range(20):
                    # Both requests are checked at once; the second is written
                    # only after the first, so its name is swapped between.
                    self.qa.send_raw('{"cmd":"screenshot","id":1,"layer":"%s","path":"first.png"}\n'
                                     '{"cmd":"screenshot","id":2,"layer":"%s","path":"later.png"}\n' % (layer, layer))
                    deadline = time.monotonic() + 5
                    while not os.path.exists(first) and time.monotonic() < deadline:
                        pass
                    try:
                        make()
                        made = True
                    except FileExistsError:
                        made = False  # written already
                    replies = [json.loads(self.qa.read_line()) for _ in range(2)]
                    self.assertEqual([r["id"] for r in replies], [1, 2])
                    self.assertTrue(replies[0]["ok"], replies[0])
                    if not replies[1]["ok"]:
                        self.assertTrue(replies[1]["err"].startswith("screenshot: later.png: path is "), replies[1])
                    os.unlink(first)
                    os.unlink(name)
                    if made:
                        swapped = True
                        break
                self.assertTrue(swapped, "every %s screenshot was written before its name could be swapped" % layer)
        self.outside_is_untouched(before)
        self.assertIsNone(self.run_.proc.poll())

    def test_nothing_outside_changes_and_the_game_runs_on(self):
        before = os.stat(self.victim)
        stop = threading.Event()
        swapper = threading.Thread(target=self.swap, args=(stop,), daemon=True)
        frame0 = self.qa.call("ping")["frame"]
        swapper.start()
        self.addCleanup(stop.set)
        answered = {True: 0, False: 0}
        end = time.monotonic() + self.SPAN
        # The ui screenshot (written at the next present) only now and then:
        # it waits for a frame, the others run at once.
        requests = [(command, path, {}) for path in ("swap.out", "box/victim", "box/new.out")
                    for command in ("screenshot", "ring_dump", "save_state")]
        requests.append(("screenshot", "swap.out", {"layer": "ui"}))
        started = time.monotonic()
        while self.racing(end, answered, frame0):
            for command, path, fields in requests:
                reply = self.qa.call(command, path=path, **fields)
                answered[reply["ok"]] += 1
                if not reply["ok"]:
                    self.assertTrue(reply["err"].startswith((command + ": " + path + ": path", "cannot write")), reply)
        stop.set()
        swapper.join()
        frame1 = self.qa.call("ping")["frame"]
        self.assertIsNone(self.run_.proc.poll(), "".join(self.run_.err_lines))
        self.outside_is_untouched(before)
        self.assertGreater(answered[True], 0)
        self.assertGreater(answered[False], 0)
        self.assertGreater(frame1, frame0)
        print("swapped paths: %d written, %d refused, %.1f frames/s" % (
            answered[True], answered[False], (frame1 - frame0) / (time.monotonic() - started)), file=sys.stderr)


class HardLinkFlip(PathRace):
    """A name in qa_output flips between a hard link to a file outside and
    nothing while every writing command writes to it. The file outside never
    changes: no write opens the file a name has, each writes a new file and
    renames it over the name."""

    def flip(self, stop):
        name = os.path.join(self.folder, "flip.out")
        while not stop.is_set():
            for change in (lambda: os.link(self.victim, name), lambda: os.unlink(name)):
                try:
                    change()
                except OSError:
                    pass

    def test_no_write_reaches_the_file_a_hard_link_names(self):
        before = os.stat(self.victim)
        stop = threading.Event()
        flipper = threading.Thread(target=self.flip, args=(stop,), daemon=True)
        flipper.start()
        self.addCleanup(stop.set)
        answered = {True: 0, False: 0}
        requests = [("screenshot", {}), ("ring_dump", {}), ("save_state", {}), ("screenshot", {"layer": "ui"})]
        end = time.monotonic() + self.SPAN
        while self.racing(end, answered):
            for command, fields in requests:
                reply = self.qa.call(command, path="flip.out", **fields)
                answered[reply["ok"]] += 1
                if not reply["ok"]:
                    self.assertTrue(reply["err"].startswith(command + ": flip.out: path"), reply)
        stop.set()
        flipper.join()
        name = os.path.join(self.folder, "flip.out")
        if os.path.exists(name) and os.path.samefile(name, self.victim):
            os.unlink(name)
        self.assertIsNone(self.run_.proc.poll(), "".join(self.run_.err_lines))
        self.outside_is_untouched(before)
        self.assertGreater(answered[True], 0)
        print("hard link flip: %d written, %d refused" % (answered[True], answered[False]), file=sys.stderr)


class UiScreenshots(WindowCase):
    def test_every_pipelined_window_screenshot_is_answered_in_order(self):
        count = 24
        self.qa.send_raw("".join('{"cmd":"screenshot","id":%d,"layer":"ui","path":"ui_%02d.png"}\n' % (i, i)
                                 for i in range(1, count + 1)) + '{"cmd":"ping","id":99}\n')
        order = []
        replies = {}
        while len(replies) < count + 1:
            reply = json.loads(self.qa.read_line())
            replies[reply["id"]] = reply
            order.append(reply["id"])
        shots = [i for i in order if i != 99]
        self.assertEqual(shots, sorted(shots))
        for i in range(1, count + 1):
            reply = replies[i]
            self.assertTrue(reply["ok"], reply)
            self.assertEqual(reply["path"], "ui_%02d.png" % i)
            with open(self.run_.path("qa_output", "ui_%02d.png" % i), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual([int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")], reply["size"])
        self.assertTrue(replies[99]["ok"])

    def test_both_layers_and_other_requests_are_answered_in_request_order(self):
        layers = ["ui", "picture", "picture", "ui", "picture"]
        self.qa.send_raw("".join('{"cmd":"screenshot","id":%d,"layer":"%s","path":"mix_%d.png"}\n{"cmd":"ping","id":%d}\n'
                                 % (i, layer, i, 100 + i) for i, layer in enumerate(layers)))
        replies = [json.loads(self.qa.read_line()) for _ in range(2 * len(layers))]
        self.assertEqual([r["id"] for r in replies], [i for k in range(len(layers)) for i in (k, 100 + k)])
        for k, layer in enumerate(layers):
            self.assertTrue(replies[2 * k]["ok"], replies[2 * k])
            with open(self.run_.path("qa_output", "mix_%d.png" % k), "rb") as f:
                head = f.read(24)
            size = [int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")]
            self.assertEqual(size, replies[2 * k]["size"])
            if layer == "picture":
                self.assertEqual(size, [256, 240])

    def test_quit_answers_after_every_request_before_it_and_runs_none_after(self):
        self.qa.send_raw('{"cmd":"screenshot","layer":"ui","path":"q1.png","id":1}\n'
                         '{"cmd":"screenshot","layer":"ui","path":"q2.png","id":2}\n'
                         '{"cmd":"screenshot","path":"q3.png","id":3}\n'
                         '{"cmd":"quit","id":4}\n'
                         '{"cmd":"save_state","path":"after.cycstate","id":5}\n')
        replies = [json.loads(self.qa.read_line()) for _ in range(4)]
        self.assertEqual([r["id"] for r in replies], [1, 2, 3, 4])
        self.assertTrue(all(r["ok"] for r in replies), replies)
        with self.assertRaises(ConnectionError):
            self.qa.read_line()
        self.assertEqual(self.run_.wait(), 0, "".join(self.run_.err_lines))
        for k in (1, 2, 3):
            self.assertTrue(os.path.exists(self.run_.path("qa_output", "q%d.png" % k)))
        self.assertFalse(os.path.exists(self.run_.path("qa_output", "after.cycstate")))


def config_sections(path):
    """{section: {key: value}} of an ini file the program wrote."""
    sections, current = {}, None
    for line in read_text(path).splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif current is not None and "=" in line and not line.startswith(("#", ";")):
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
    return sections


def files_outside(folder, inside=("qa_output", "diagnostics")):
    """Every file and folder under folder but those under the named top folders
    (the clients' own, and the game's replays and logs, which grow by themselves)."""
    found = set()
    for root, dirs, files in os.walk(folder):
        rel = os.path.relpath(root, folder)
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in inside]
        found.update(os.path.normpath(os.path.join(rel, name)) for name in dirs + files)
    return found


class ClientShortcuts(WindowCase):
    """What a client presses through the game's own shortcuts writes under the
    client's file rules: in qa_output, within its bounds, or refused."""

    def wait_for(self, lines, text, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(text in line for line in lines):
                return True
            time.sleep(0.02)
        return False

    def toast_becomes(self, title, body=None):
        """The status line shows title (and body, when given) within a few
        passes; a toast of an earlier press may still stand at first."""
        deadline = time.monotonic() + 60.0
        while time.monotonic() < deadline:
            toast = self.qa.call("state")["toast"]
            if toast["title"] == title and (body is None or toast["body"] == body):
                return True
            time.sleep(0.01)
        return False

    def test_a_pressed_screenshot_goes_to_qa_output_never_beside_the_program(self):
        self.assertTrue(self.qa.call("key", name="F12", frames=1)["ok"])
        self.assertTrue(self.wait_for(self.run_.out_lines, "saved qa_output/cyc_shot_0000.png"),
                        "".join(self.run_.out_lines + self.run_.err_lines))
        self.wait_frames(5)  # a press held for one frame is one press
        self.assertTrue(self.qa.call("action", name="screenshot", frames=1)["ok"])
        self.assertTrue(self.wait_for(self.run_.out_lines, "saved qa_output/cyc_shot_0001.png"))
        for k in (0, 1):
            with open(self.run_.path("qa_output", "cyc_shot_%04d.png" % k), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertFalse([n for n in os.listdir(self.run_.folder) if n.startswith("cyc_shot")])
        self.assertTrue(self.toast_becomes("SCREENSHOT SAVED", "qa_output/cyc_shot_0001.png"),
                        self.qa.call("state")["toast"])

    def test_a_pressed_screenshot_past_the_folders_bound_is_refused(self):
        # The folder holds as many files as it may: the press writes nothing anywhere.
        folder = self.run_.path("qa_output")
        os.makedirs(folder, exist_ok=True)  # made by the server too, maybe not yet
        for i in range(16384):
            open(os.path.join(folder, "f%05d" % i), "w").close()
        before = files_outside(self.run_.folder)
        self.qa.call("save_state", path="nudge.cycstate")  # refused, and the folder is counted again
        time.sleep(1.2)
        self.assertTrue(self.qa.call("key", name="F12", frames=1)["ok"])
        # Refused as it is pressed, before its picture is copied.
        said = "cannot write a screenshot in qa_output (screenshot: the qa_output folder is full"
        self.assertTrue(self.wait_for(self.run_.err_lines, said), "".join(self.run_.out_lines + self.run_.err_lines))
        self.assertTrue(self.toast_becomes("NO SCREENSHOT"))
        line = next(l for l in self.run_.err_lines if said in l)
        self.assertIn("the qa_output folder is full (it may hold 16384 files and folders)", line)
        self.assertFalse(os.path.exists(os.path.join(folder, "cyc_shot_0000.png")))
        self.assertEqual(files_outside(self.run_.folder), before)

    def test_no_key_button_or_action_a_client_presses_writes_outside_qa_output(self):
        """Every shortcut and button the program names in config.ini, pressed
        through its key, its controller button and its action, one after the
        other; then every row of the menu accepted. No file appears or changes
        outside qa_output (the game's own replays and logs aside)."""
        self.assertEqual(self.qa.request_line('{"cmd":"quit","id":1}'), '{"id":1,"ok":true}')
        self.assertEqual(self.run_.wait(), 0)
        sections = config_sections(self.run_.path("config.ini"))
        run = WindowRun(INTERP, self.game)
        self.addCleanup(run.finish)
        qa = run.client()
        self.addCleanup(qa.close)
        self.wait_frames_of(qa, 10)
        before = files_outside(run.folder)
        stamps = {n: os.stat(os.path.join(run.folder, n)).st_mtime_ns for n in before
                  if os.path.isfile(os.path.join(run.folder, n))}
        presses = []
        for name, key in sections["Keyboard.Shortcuts"].items():
            presses.append(("key", {"name": key}) if key.lower() != "none" else None)
            presses.append(("action", {"name": name}))
        for name, button in sections["Gamepad.Shortcuts"].items():
            if button.lower() != "none":
                presses.append(("pad", {"buttons": button}))
        for name in list(sections["Keyboard.Player1"]):
            presses.append(("action", {"name": name}))
        menu = qa.call("menu")["ok"]
        shots = 0
        for press in [p for p in presses if p]:
            command, fields = press
            reply = qa.call(command, frames=1, **fields)
            if command == "pad" and fields["buttons"][-1:] in "+-" and not reply["ok"]:
                continue  # a trigger or stick direction: the virtual controller has buttons only
            self.assertTrue(reply["ok"], (press, reply))
            time.sleep(0.1)  # a few passes (the frames stand still while a menu is open)
            # Whatever it opened is closed again: the next press is seen as the game would see it.
            if menu and qa.call("state")["menu_open"]:
                qa.call("menu", open=False)
            shots += command != "pad" and fields["name"] in ("screenshot", sections["Keyboard.Shortcuts"]["screenshot"])
        if menu:
            # The rows of the menu, each accepted once; the menu closed and opened
            # between two (which forgets a first press of Quit).
            for row in range(40):
                qa.call("menu", open=True)
                for _ in range(row):
                    qa.call("menu", nav="down")
                qa.call("menu", nav="accept")
                time.sleep(0.05)
                qa.call("menu", open=False)
                self.assertIsNone(run.proc.poll(), "row %d ended the game" % row)
        deadline = time.monotonic() + 10
        while len([n for n in os.listdir(run.path("qa_output")) if n.startswith("cyc_shot")]) < shots:
            self.assertLess(time.monotonic(), deadline, os.listdir(run.path("qa_output")))
            time.sleep(0.05)
        self.assertEqual(files_outside(run.folder), before)
        for name, stamp in stamps.items():
            if name != "config.ini":  # the menu's and fullscreen's settings are the player's own file
                self.assertEqual(os.stat(os.path.join(run.folder, name)).st_mtime_ns, stamp, name)
        self.assertIsNone(run.proc.poll())

    def wait_frames_of(self, qa, count):
        start = qa.call("ping")["frame"]
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if qa.call("ping")["frame"] >= start + count:
                return
            time.sleep(0.01)
        self.fail("the frame counter did not advance by %d" % count)


class SlowWriter(unittest.TestCase):
    """With the output writer held back for seconds at each job, the frames go
    on and requests are answered meanwhile: no file is written on the main
    thread, the player's screenshot shortcut and the ring dump included."""

    def test_frames_run_while_a_write_is_held(self):
        need(INTERP)
        need(BLARGG)
        # Each job is held 3 s: a loaded machine runs the frames below well
        # within it (four frames a second would do), and the ring dump, held
        # behind the picture and then itself, is still answered within the
        # server's patience for a deferred reply (10 s).
        run = WindowRun(INTERP, BLARGG, env={"BRASSLYRE_WRITER_TEST_STALL_MS": "3000"})
        self.addCleanup(run.finish)
        qa = run.client()
        self.addCleanup(qa.close)
        shot = run.path("qa_output", "cyc_shot_0000.png")
        self.assertTrue(qa.call("key", name="F12", frames=1)["ok"])
        first = qa.call("ping")["frame"]
        # The shortcut's picture waits in the writer; the game runs on (a
        # write on the main thread would stop the frames for the 3 s).
        deadline = time.monotonic() + 60
        while qa.call("ping")["frame"] <= first + 10 and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertGreater(qa.call("ping")["frame"], first + 10)
        self.assertFalse(os.path.exists(shot), "written before 10 frames ran")
        # A ring dump is answered in its turn, after the writer's jobs before it.
        qa.send_raw('{"cmd":"ring_dump","id":7,"path":"ring.txt"}\n')
        deadline = time.monotonic() + 60
        while not os.path.exists(shot) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(shot))
        self.assertEqual(json.loads(qa.read_line()), {"id": 7, "ok": True})
        with open(run.path("qa_output", "ring.txt")) as f:
            self.assertTrue(f.readline().startswith("# cyc event ring: "))


def proc_status(pid, key):
    """A "kB" value of /proc/PID/status, in MiB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0
    raise AssertionError("no %s for process %d" % (key, pid))


def cinderfist2_run(case, env=None):
    """cinderfist2 on the demo cartridge in its own presentation (the largest
    picture) without the rewind history, whose memory grows by itself for its
    first seconds: the run and a client."""
    need(CINDERFIST2)
    need(DEMO)

    def without_rewind(folder):
        with open(os.path.join(folder, "config.ini"), "w") as f:
            f.write("[Rewind]\nEnabled = 0\n")
    run = WindowRun(CINDERFIST2, DEMO, env=env, plain_picture=False, prepare=without_rewind)
    case.addCleanup(run.finish)
    qa = run.client()
    case.addCleanup(qa.close)
    return run, qa


def rss_from_now(run):
    """The run's RSS in MiB, with its high-water mark (VmHWM) started again from it."""
    with open("/proc/%d/clear_refs" % run.proc.pid, "w") as f:
        f.write("5")
    return proc_status(run.proc.pid, "VmRSS")


class ScreenshotPresses(unittest.TestCase):
    """A client pressing the screenshot shortcut over and over on the largest
    picture, while the writer falls behind: the memory the presses hold stays
    within the bound of pictures that may wait, each press past it is refused
    as it is pressed (said once on stderr), and every picture that waited is
    written in the end."""

    def test_presses_hold_a_bounded_memory(self):
        # A writer held long enough that presses outrun it at any frame rate.
        run, qa = cinderfist2_run(self, env={"BRASSLYRE_WRITER_TEST_STALL_MS": "2000"})
        size = qa.call("screenshot", path="size.png")["size"]
        self.assertEqual(size, [936, 876])
        before = rss_from_now(run)
        for i in range(80):
            reply = (qa.call("key", name="F12", frames=1) if i % 2 == 0 else
                     qa.call("action", name="screenshot", frames=1))
            self.assertTrue(reply["ok"], reply)
            start = qa.call("ping")["frame"]
            deadline = time.monotonic() + 60
            while qa.call("ping")["frame"] < start + 2:  # released for a frame: the next one is a press
                self.assertLess(time.monotonic(), deadline, "the game stopped running frames")
                time.sleep(0.005)
        peak = proc_status(run.proc.pid, "VmHWM")
        # Four pictures waiting, one being written and its PNG: about 19 MiB.
        self.assertLess(peak - before, 40, "RSS %.0f MiB before, %.0f at the peak" % (before, peak))
        said = [l for l in run.err_lines if "pressed before it still wait to be written" in l]
        self.assertTrue(said, "".join(run.err_lines))
        self.assertTrue(said[0].startswith("cannot write a screenshot in qa_output: 4 pressed before it"), said[0])
        # What waited is written, whole, and nothing else appears.
        self.assertEqual(qa.request_line('{"cmd":"quit","id":9}'), '{"id":9,"ok":true}')
        self.assertEqual(run.wait(60), 0, "".join(run.err_lines))
        shots = sorted(n for n in os.listdir(run.path("qa_output")) if n.startswith("cyc_shot_"))
        saved = [l for l in run.out_lines if l.startswith("saved qa_output/cyc_shot_")]
        self.assertEqual(len(shots), len(saved))
        self.assertLess(len(shots), 80)
        for name in shots:
            with open(run.path("qa_output", name), "rb") as f:
                data = f.read()
            self.assertEqual(data[-12:-4], b"\x00\x00\x00\x00IEND", name)


class ClientCosts(unittest.TestCase):
    """What a client's requests leave behind, each kind made over and over on
    the largest picture: loads and saves write at most one replay checkpoint
    a second outside qa_output; the replies a client awaits (screenshots of
    both layers, ring dumps, pipelined), and every shortcut the program names
    pressed again and again, hold a bounded memory, say at most two lines
    each and write nothing outside qa_output."""

    def checkpoints(self, run):
        return {n for n in os.listdir(run.path("diagnostics")) if n.endswith(".state")}

    def test_loads_and_saves_write_at_most_a_checkpoint_a_second(self):
        run, qa = cinderfist2_run(self)
        self.assertTrue(qa.call("save_state", path="s.cycstate")["ok"])
        before, outside = self.checkpoints(run), files_outside(run.folder)
        start = time.monotonic()
        for command in ("load_state", "save_state"):
            for _ in range(40):
                reply = qa.call(command, path="s.cycstate")
                self.assertTrue(reply["ok"], reply)
        elapsed = time.monotonic() - start
        self.assertEqual(qa.request_line('{"cmd":"quit","id":9}'), '{"id":9,"ok":true}')
        self.assertEqual(run.wait(60), 0, "".join(run.err_lines))
        # The last load's segment too is written, at the end.
        new = self.checkpoints(run) - before
        self.assertGreater(len(new), 0)
        self.assertLessEqual(len(new), elapsed + 2, "%d checkpoints in %.1f s" % (len(new), elapsed))
        # Nothing new (the save states' lock, there while the game ran, goes with it).
        self.assertEqual(files_outside(run.folder) - outside, set())
        self.assertEqual(os.listdir(run.path("qa_output")), ["s.cycstate"])

    def test_awaited_replies_and_every_press_hold_bounded_memory_and_lines(self):
        # The program's own list of shortcuts (its settings file), then a run to press them.
        run, qa = cinderfist2_run(self)
        self.assertEqual(qa.request_line('{"cmd":"quit","id":1}'), '{"id":1,"ok":true}')
        self.assertEqual(run.wait(60), 0)
        shortcuts = config_sections(run.path("config.ini"))["Keyboard.Shortcuts"]
        run, qa = cinderfist2_run(self)
        first = qa.call("ping")["frame"]
        deadline = time.monotonic() + 120
        while qa.call("ping")["frame"] < first + 120:  # past the start's own growth
            self.assertLess(time.monotonic(), deadline, "the game stopped running frames")
            time.sleep(0.05)
        before, outside = rss_from_now(run), files_outside(run.folder)
        checkpoints, start = self.checkpoints(run), time.monotonic()
        lines = len(run.out_lines) + len(run.err_lines)
        # Awaited replies, all sent before any is read: at most two wait at a time.
        kinds = [("screenshot", ', "path":"p.png"'), ("screenshot", ', "layer":"ui", "path":"u.png"'),
                 ("ring_dump", ', "path":"r.txt"')]
        qa.send_raw("".join('{"cmd":"%s","id":%d%s}\n' % (kinds[i % 3][0], i, kinds[i % 3][1]) for i in range(60)))
        for i in range(60):
            reply = json.loads(qa.read_line())
            self.assertEqual((reply["id"], reply["ok"]), (i, True), reply)
        # Every shortcut, through its action and its key, each pressed again and again.
        presses = closes = 0
        for name, key in sorted(shortcuts.items()):
            for _ in range(6):
                for command, fields in (("action", {"name": name}), ("key", {"name": key})):
                    if command == "key" and key.lower() == "none":
                        continue
                    self.assertTrue(qa.call(command, frames=1, **fields)["ok"], (command, fields))
                    presses += 1
                    time.sleep(0.05)  # released for a few passes: the next one is a press
                    if qa.call("state")["menu_open"]:
                        qa.call("menu", open=False)
                        closes += 1
        elapsed = time.monotonic() - start
        peak = proc_status(run.proc.pid, "VmHWM")
        self.assertIsNone(run.proc.poll(), "".join(run.err_lines))
        # Two awaited pictures, four pressed ones waiting, one written and its PNG, a menu's textures.
        self.assertLess(peak - before, 64, "RSS %.0f MiB before, %.0f at the peak" % (before, peak))
        # A line or two for each press or close of what it opened (a panel says it opened and closed).
        said = len(run.out_lines) + len(run.err_lines) - lines
        self.assertLessEqual(said, 2 * (presses + closes), "".join(run.out_lines[-20:] + run.err_lines[-20:]))
        new = self.checkpoints(run) - checkpoints
        self.assertLessEqual(len(new), elapsed + 2, "%d checkpoints in %.1f s" % (len(new), elapsed))
        # The save-state browser makes its (empty) folder if the start has not.
        self.assertEqual(files_outside(run.folder) - {"saves"}, outside - {"saves"})


def wait_for_line(lines, start, timeout=60.0):
    """The first line of lines (filled by a reader thread) that starts with
    start (or one of a tuple of starts and compiled patterns), or None."""
    starts = start if isinstance(start, tuple) else (start,)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for line in list(lines):
            if any(line.startswith(s) if isinstance(s, str) else s.match(line.rstrip("\n")) for s in starts):
                return line
        time.sleep(0.01)
    return None


class DescriptorLimit(unittest.TestCase):
    """With few descriptors (ulimit -n 40) and a hundred connections waiting
    behind a client at work, the server takes only the connections the game
    can spare: every file command works, and the replay recording runs on."""

    def test_connections_leave_the_game_its_descriptors(self):
        need(INTERP)
        need(BLARGG)
        run = WindowRun(INTERP, BLARGG, open_files=40)
        self.addCleanup(run.finish)
        qa = run.client()
        self.addCleanup(qa.close)
        self.assertTrue(qa.call("ping")["ok"])
        # They wait while the client works, taken in as far as the game can spare.
        idle = [socket.create_connection(("127.0.0.1", run.port), timeout=10) for _ in range(100)]
        for s in idle:
            self.addCleanup(s.close)
        self.assertTrue(qa.call("ping")["ok"])
        for command, fields in (("screenshot", {"path": "a.png"}), ("save_state", {"path": "s.cycstate"}),
                                ("load_state", {"path": "s.cycstate"}), ("ring_dump", {"path": "r.txt"}),
                                ("screenshot", {"path": "u.png", "layer": "ui"})):
            reply = qa.call(command, **fields)
            self.assertTrue(reply["ok"], (command, reply, "".join(run.err_lines)))
        self.assertEqual(qa.request_line('{"cmd":"quit","id":5}'), '{"id":5,"ok":true}')
        self.assertEqual(run.wait(), 0, "".join(run.err_lines))
        run.listening.wait(5)
        self.assertIsNotNone(wait_for_line(run.err_lines, "[cyc tcp] at most "), run.err_lines)
        self.assertRegex(wait_for_line(run.err_lines, "[cyc tcp] at most "),
                         r"^\[cyc tcp\] at most [0-9]+ connections at once: the descriptor limit is 40$")
        self.assertFalse(any("recording stopped" in line for line in run.err_lines), run.err_lines)
        self.assertTrue(any(n.endswith(".cycreplay") for n in os.listdir(run.path("diagnostics"))))


class PortInUse(unittest.TestCase):
    """A port asked for (--tcp or BRASSLYRE_CYC_TCP) that another program
    listens on stops the start with exit 2, naming the port and the reason:
    played on, the game would let a client drive the other program. The
    debug.ini port is a convenience: the game says it cannot listen and plays."""

    def test_an_asked_port_in_use_stops_the_start_and_debug_ini_plays_on(self):
        need(INTERP)
        need(BLARGG)
        first = WindowRun(INTERP, BLARGG)
        self.addCleanup(first.finish)
        qa = first.client()
        self.addCleanup(qa.close)
        port = first.port
        for env, option in ((None, True), ({"BRASSLYRE_CYC_TCP": str(port)}, False)):
            second = WindowRun(INTERP, BLARGG, port=port, env=env, tcp_option=option, exit_after=60)
            self.addCleanup(second.finish)
            self.assertEqual(second.wait(60), 2, "".join(second.err_lines))
            line = wait_for_line(second.err_lines, "[cyc tcp] ")
            self.assertEqual(line, "[cyc tcp] cannot listen on port %d: Address already in use\n" % port)
            second.listening.wait(5)
            self.assertFalse(any("listening" in l for l in second.out_lines))
        # The debug.ini port, held here unless another program holds it already.
        holder = socket.socket()
        self.addCleanup(holder.close)
        try:
            holder.bind(("127.0.0.1", 4370))
            holder.listen(1)
        except OSError:
            pass
        debug = WindowRun(INTERP, BLARGG, tcp_option=False, exit_after=60,
                          prepare=lambda folder: open(os.path.join(folder, "debug.ini"), "w").close())
        self.addCleanup(debug.finish)
        self.assertEqual(debug.wait(60), 0, "".join(debug.err_lines))
        self.assertEqual(wait_for_line(debug.err_lines, "[cyc tcp] "), "[cyc tcp] cannot listen on port 4370\n")
        self.assertTrue(qa.call("ping")["ok"])


class WindowChanges(unittest.TestCase):
    """Helpers of the window-change cases: the run's window as SDL draws it
    ("video"'s drawable) and passes of its loop."""

    def drawable(self):
        return self.qa.call("video")["drawable"]

    def drawable_becomes(self, wanted):
        """The drawable once wanted(drawable) holds (a size: equal to it)."""
        test = wanted if callable(wanted) else (lambda d: d == list(wanted))
        deadline = time.monotonic() + 60
        while True:
            now = self.drawable()
            if test(now):
                return now
            self.assertLess(time.monotonic(), deadline, "the window stayed %r" % (now,))
            time.sleep(0.01)

    def passes_go_by(self, count):
        start = self.qa.call("ping")["frame"]
        deadline = time.monotonic() + 60
        while self.qa.call("ping")["frame"] < start + count:
            self.assertLess(time.monotonic(), deadline, "the frame counter stood still")
            time.sleep(0.005)

    def fullscreen_in_config(self, run):
        """Quits the run and reads [Display] Fullscreen from its config.ini."""
        self.assertEqual(self.qa.request_line('{"cmd":"quit","id":99}'), '{"id":99,"ok":true}')
        self.assertEqual(run.wait(), 0, "".join(run.err_lines))
        return config_sections(run.path("config.ini"))["Display"]["Fullscreen"]


class PaceClock:
    """cyc_interp_test_clock's pacing clock: a file of milliseconds, each
    value written whole (aside, then renamed over it)."""

    def __init__(self, case):
        folder = tempfile.mkdtemp(prefix="cyc_clock_")
        case.addCleanup(shutil.rmtree, folder, True)
        self.path = os.path.join(folder, "pace-clock")
        self.set(0)

    def set(self, ms):
        with open(self.path + ".next", "w") as f:
            f.write("%d\n" % ms)
        os.replace(self.path + ".next", self.path)


class ClientWindowChanges(WindowChanges):
    """A client's window changes while the window's pacing clock stands
    still and its passes run unpaced: a change is made, and the next waits
    for it to settle however many passes run (a window_size unanswered, the
    client's later requests behind it; fullscreen presses, by every way a
    client can press the shortcut, coalesced: the window stays as it is).
    When the clock moves on, the state last asked for is made, and
    config.ini keeps it as it keeps the player's."""

    def test_a_change_waits_for_the_last_to_settle_and_presses_meanwhile_coalesce(self):
        binary = os.path.join(BINARY_DIR, "cyc_interp_test_clock")
        need(binary)
        need(BLARGG)
        clock = PaceClock(self)

        def bindings(folder):
            # The controller's way too: fullscreen has no button by default.
            with open(os.path.join(folder, "config.ini"), "w") as f:
                f.write("[Keyboard.Shortcuts]\nfullscreen = F10\n[Gamepad.Shortcuts]\nfullscreen = y\n")
        # Shown: a hidden window does not go fullscreen. A shown window of
        # the dummy driver has no focus: its controllers count all the same.
        run = WindowRun(binary, BLARGG, extra_args=["--uncapped"], prepare=bindings, hidden=False,
                        env={"CYC_TEST_PACE_CLOCK": clock.path, "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS": "1"})
        self.addCleanup(run.finish)
        self.qa = run.client()
        self.addCleanup(self.qa.close)
        windowed = self.drawable()

        # The first size is made at once; the second waits, and the ping behind it.
        self.qa.send_raw('{"cmd":"window_size","id":1,"w":600,"h":500}\n{"cmd":"ping","id":2}\n')
        self.assertEqual(json.loads(self.qa.read_line()), {"id": 1, "ok": True})
        first = json.loads(self.qa.read_line())["frame"]
        # Each change lands (two presents) before the clock moves on: the
        # window times what a landing present takes by this clock, and one
        # that spanned a move would be charged it (seconds), holding the
        # next change for five. (Under load the test's move once came while
        # the second present was still drawing.)
        self.passes_go_by(3)
        self.qa.send_raw('{"cmd":"window_size","id":3,"w":700,"h":560}\n{"cmd":"ping","id":4}\n')
        self.qa.sock.settimeout(1.0)
        with self.assertRaises(socket.timeout, msg="a window change did not wait for the last one to settle"):
            self.qa.read_line()
        self.qa.sock.settimeout(60)
        clock.set(1000)
        self.assertEqual(json.loads(self.qa.read_line()), {"id": 3, "ok": True})
        # Made after the last one's two presents.
        self.assertGreaterEqual(json.loads(self.qa.read_line())["frame"], first + 2)
        self.drawable_becomes((700, 560))
        # The size it has is no change: answered while the last one settles.
        self.assertTrue(self.qa.call("window_size", w=700, h=560)["ok"])
        self.passes_go_by(3)  # landed, as above

        # Every way a client presses the fullscreen shortcut, each press one
        # edge; the first is made, the four after it coalesce to nothing, the
        # fifth waits.
        ways = [[("key", {"name": "F10"})], [("action", {"name": "fullscreen"})], [("pad", {"buttons": "y"})],
                [("key", {"name": "Left Alt", "frames": 30}), ("key", {"name": "Return"})]]  # whatever the bindings say
        clock.set(3000)
        for i, press in enumerate([ways[0]] + ways + [ways[0]]):
            # Sent together: the passes run unpaced, Alt is still held when Return comes.
            self.qa.send_raw("".join(json.dumps(dict({"cmd": command, "id": 50 + n, "frames": 1}, **fields)) + "\n"
                                     for n, (command, fields) in enumerate(press)))
            for n, step in enumerate(press):
                self.assertEqual(json.loads(self.qa.read_line()), {"id": 50 + n, "ok": True}, step)
            self.passes_go_by(40)  # released: the next is a new press
            if i == 0:
                full = self.drawable()
                self.assertNotEqual(full, [700, 560], "the first press switched nothing")
            else:
                self.assertEqual(self.drawable(), full, "press %d (%r) switched at once" % (i, press))
        clock.set(10000)
        self.drawable_becomes(windowed)
        self.assertEqual(self.fullscreen_in_config(run), "0")


class ClientFullscreenPresses(WindowChanges):
    """docs/command-server.md: fullscreen presses count, not requests: a
    request that comes while the last one's hold lasts makes that hold
    longer, one press, and the window switches once."""

    def test_requests_within_one_hold_are_one_press(self):
        need(INTERP)
        need(BLARGG)
        self.assertIn("an odd number switches once. Presses count, not requests: a press is where a hold starts, "
                      "and a request that comes while the last one's hold lasts (in the same pass, or the next) "
                      "makes that hold longer.", doc_words("docs/command-server.md"))
        # Shown: a hidden window does not go fullscreen.
        run = WindowRun(INTERP, BLARGG, hidden=False)
        self.addCleanup(run.finish)
        self.qa = run.client()
        self.addCleanup(self.qa.close)
        self.passes_go_by(2)
        windowed = self.drawable()
        # Sent together, the two are not always served in one pass: a request
        # that overruns the pass's time (any, on a loaded machine) leaves the
        # next to a later pass, and the switch the first press makes is charged
        # to the client, which then waits up to the debt cap's payback (about
        # ten passes). A hold of 600 passes outlasts that many times over, so
        # the second request always comes while the first one's hold lasts.
        self.qa.send_raw('{"cmd":"action","id":1,"name":"fullscreen","frames":600}\n'
                         '{"cmd":"action","id":2,"name":"fullscreen","frames":600}\n')
        for rid in (1, 2):
            self.assertEqual(json.loads(self.qa.read_line()), {"id": rid, "ok": True})
        # The switch lands when the window's changes allow (later under load);
        # the quit must not come before it.
        self.drawable_becomes(lambda d: d != windowed)
        self.passes_go_by(10)
        # Counted as two presses, the window would have stayed windowed.
        self.assertEqual(self.fullscreen_in_config(run), "1")


class ClientWindowRoutes(WindowChanges):
    """Every route a client has to the window, walked while the pacing clock
    stands still after a change of its: the window takes nothing of what it
    asks (the size stays, config.ini is not written) until the clock moves
    on; then the settings it left are taken together, a fullscreen switched
    back and forth coming to nothing, and a request that changes the window
    itself (video) waits behind them."""

    def barrier(self):
        """Answered at a present: the events of the pass before it are handled."""
        self.shots += 1
        self.assertTrue(self.qa.call("screenshot", layer="ui", path="pass%d.png" % self.shots)["ok"])

    def menu(self, *navs):
        self.assertTrue(self.qa.call("menu", open=True)["open"])
        for nav in navs:
            self.assertTrue(self.qa.call("menu", nav=nav)["ok"], nav)
        self.assertFalse(self.qa.call("menu", open=False)["open"])

    def inputs(self, command, names, field):
        """Each a press of one pass, then a pass to hand them on."""
        for name in names:
            self.assertTrue(self.qa.call(command, frames=1, **{field: name})["ok"], name)
            self.barrier()

    def config(self, run):
        return read_text(run.path("config.ini")) if os.path.exists(run.path("config.ini")) else ""

    def test_a_clients_every_route_waits_for_the_last_change_and_what_it_left_is_taken_together(self):
        binary = os.path.join(BINARY_DIR, "cyc_interp_test_clock")
        need(binary)
        need(BLARGG)
        clock = PaceClock(self)
        run = WindowRun(binary, BLARGG, extra_args=["--uncapped"], hidden=False,
                        env={"CYC_TEST_PACE_CLOCK": clock.path, "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS": "1"})
        self.addCleanup(run.finish)
        self.qa = run.client()
        self.addCleanup(self.qa.close)
        self.shots = 0
        self.assertTrue(self.qa.call("window_size", w=600, h=500)["ok"])
        self.drawable_becomes((600, 500))
        self.passes_go_by(10)
        config = self.config(run)
        # Display: Fullscreen, Window scale; Graphics: Integer scaling, Linear
        # filter, VSync. The menu opens on the section list where it was left.
        # The Window scale row is only there while windowed: first.
        routes = [
            ("the menu command, Window scale", lambda: self.menu("accept", "down", "left")),
            ("the menu command, Fullscreen", lambda: self.menu("accept", "right")),  # fullscreen
            ("keys, Fullscreen", lambda: (self.inputs("key", ["Escape"], "name"),  # exclusive
                                          self.inputs("key", ["Return", "Right", "Escape"], "name"))),
            ("controller buttons, Fullscreen", lambda: (self.qa.call("menu", open=True),  # fullscreen
                                                        self.inputs("pad", ["a", "dpleft"], "buttons"),
                                                        self.qa.call("menu", open=False))),
            ("the menu command, Integer scaling", lambda: self.menu("down", "accept", "left")),
            ("the menu command, Linear filter", lambda: self.menu("accept", "down", "right")),
            ("the menu command, VSync", lambda: self.menu("accept", "down", "down", "right")),
            ("the fullscreen action", lambda: self.inputs("action", ["fullscreen"], "name")),  # windowed
        ]
        for name, route in routes:
            route()
            self.assertFalse(self.qa.call("state")["menu_open"], name)
            self.passes_go_by(20)
            self.assertEqual(self.drawable(), [600, 500], "%s changed the window at once" % name)
            self.assertEqual(self.config(run), config, "%s was taken at once (config.ini written)" % name)
        # Taken together: windowed at scale 2, the rest as asked.
        clock.set(1000)
        self.drawable_becomes((512, 480))
        # config.ini is written off the window loop: soon after.
        wanted = {"Fullscreen": "0", "WindowScale": "2", "IntegerScale": "0", "LinearFilter": "1", "VSync": "1"}
        deadline = time.monotonic() + 60
        while True:
            display = config_sections(run.path("config.ini")).get("Display", {}) if self.config(run) else {}
            kept = {k: display.get(k) for k in wanted}
            if kept == wanted or time.monotonic() > deadline:
                break
            time.sleep(0.01)
        self.assertEqual(kept, wanted)
        # Another presented width waits for that change to settle, and the
        # client's later requests with it.
        self.qa.send_raw('{"cmd":"video","id":1,"mode":"16:9"}\n{"cmd":"ping","id":2}\n')
        self.qa.sock.settimeout(1.0)
        with self.assertRaises(socket.timeout, msg="a video mode did not wait for the last change to settle"):
            self.qa.read_line()
        self.qa.sock.settimeout(60)
        clock.set(3000)
        self.assertEqual(json.loads(self.qa.read_line())["mode"], "16:9")
        self.assertTrue(json.loads(self.qa.read_line())["ok"])
        # The mode it has is no change: answered while the last one settles.
        self.assertEqual(self.qa.call("video", mode="16:9")["mode"], "16:9")


@unittest.skipIf(shutil.which("Xvfb") is None or shutil.which("xdotool") is None, "Xvfb and xdotool are needed")
class WindowChangesUnderXvfb(WindowChanges):
    """The same on a real X server with the real clock: sizes asked back to
    back are made one at a time, each after the window presented the last
    one twice, and the last one asked is the window's in X; a burst of
    fullscreen presses ends in the state last asked for, kept in config.ini."""

    def test_changes_asked_back_to_back_are_made_one_at_a_time_and_the_last_holds(self):
        need(INTERP)
        need(BLARGG)
        display = start_xvfb(self, "1024x768")
        run = WindowRun(INTERP, BLARGG, env={"SDL_VIDEODRIVER": "x11", "DISPLAY": display}, hidden=False)
        self.addCleanup(run.finish)
        self.qa = run.client()
        self.addCleanup(self.qa.close)
        sizes = [(640, 480), (800, 600)] * 3 + [(720, 540)]
        self.qa.send_raw("".join('{"cmd":"window_size","id":%d,"w":%d,"h":%d}\n{"cmd":"ping","id":%d}\n' % (
            2 * i, w, h, 2 * i + 1) for i, (w, h) in enumerate(sizes)))
        frames = []
        for i in range(len(sizes)):
            self.assertEqual(json.loads(self.qa.read_line()), {"id": 2 * i, "ok": True})
            frames.append(json.loads(self.qa.read_line())["frame"])
        for i in range(1, len(frames)):
            self.assertGreaterEqual(frames[i], frames[i - 1] + 2, "change %d made before the last presented twice: %r"
                                    % (i, frames))
        self.drawable_becomes((720, 540))
        env = dict(os.environ, DISPLAY=display)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "1-clocking"], env=env,
                                capture_output=True, text=True, timeout=60).stdout.split()[0]
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True,
                                  text=True, timeout=60).stdout
        self.assertIn("WIDTH=720\nHEIGHT=540", geometry)
        # Five presses as fast as their edges allow: fullscreen in the end.
        for _ in range(5):
            self.assertTrue(self.qa.call("key", name="F11", frames=1)["ok"])
            self.passes_go_by(2)
        self.drawable_becomes((1024, 768))
        self.assertEqual(self.fullscreen_in_config(run), "1")


@unittest.skipIf(shutil.which("Xvfb") is None or shutil.which("xdotool") is None, "Xvfb and xdotool are needed")
class PlayerFirstUnderXvfb(WindowChanges):
    """The player's own keys through a real X server, while the pacing clock
    stands still after a client's change (a change of the client's can then
    never be made): with the client holding the fullscreen shortcut (its key
    and the action), the player's F11 is a press of its own and switches at
    once, dropping the client's switch that waits; the player's use of the
    menu changes the window at once too."""

    def focus(self):
        """As a player clicks the window: with no window manager, a switch
        out of fullscreen can leave the keyboard's focus elsewhere."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env, check=True, timeout=60)

    def tap(self, key):
        for step in ("keydown", "keyup"):
            subprocess.run(["xdotool", step, key], env=self.env, check=True, timeout=60)
            time.sleep(0.1)

    def test_the_players_press_and_menu_change_the_window_at_once_whatever_a_client_holds(self):
        binary = os.path.join(BINARY_DIR, "cyc_interp_test_clock")
        need(binary)
        need(BLARGG)
        clock = PaceClock(self)
        display = start_xvfb(self, "1024x768")
        self.env = dict(os.environ, DISPLAY=display)
        run = WindowRun(binary, BLARGG, extra_args=["--uncapped"], hidden=False,
                        env={"SDL_VIDEODRIVER": "x11", "DISPLAY": display, "CYC_TEST_PACE_CLOCK": clock.path})
        self.addCleanup(run.finish)
        self.qa = run.client()
        self.addCleanup(self.qa.close)
        self.window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "1-clocking"],
                                     env=self.env, capture_output=True, text=True, timeout=60).stdout.split()[0]
        self.focus()
        self.assertTrue(self.qa.call("window_size", w=640, h=480)["ok"])
        self.drawable_becomes((640, 480))
        # The client holds the shortcut both ways; its press waits.
        self.assertTrue(self.qa.call("key", name="F11", frames=36000)["ok"])
        self.assertTrue(self.qa.call("action", name="fullscreen", frames=36000)["ok"])
        self.passes_go_by(20)
        self.assertEqual(self.drawable(), [640, 480])
        self.tap("F11")
        self.drawable_becomes((1024, 768))
        self.focus()
        self.tap("F11")
        windowed = self.drawable_becomes(lambda d: d != [1024, 768])
        self.focus()
        # The menu: Display, its Fullscreen row right, then left.
        for key in ("Escape", "Return", "Right"):
            self.tap(key)
        self.drawable_becomes((1024, 768))
        self.focus()
        self.tap("Left")
        self.drawable_becomes(windowed)
        self.focus()
        self.tap("Escape")
        self.assertFalse(self.qa.call("state")["menu_open"])
        # Nothing of the client's waits: the window stays as the player left it.
        clock.set(100000)
        self.passes_go_by(40)
        self.assertEqual(self.drawable(), windowed)


def start_xvfb(case, size="800x600"):
    """A private X server with one screen of size, ended with the case: its display (":N")."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size + "x24", "-nolisten", "tcp",
                             "-noreset"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    case.addCleanup(lambda: (xvfb.kill(), xvfb.wait()))
    with os.fdopen(read_fd) as f:
        display = f.readline().strip()
    case.assertTrue(display)
    return ":" + display


@unittest.skipIf(shutil.which("Xvfb") is None, "Xvfb is not installed")
class UnderXvfb(unittest.TestCase):
    def test_a_real_x_window_answers_and_quits(self):
        need(INTERP)
        need(BLARGG)
        display = start_xvfb(self)
        run = WindowRun(INTERP, BLARGG, env={"SDL_VIDEODRIVER": "x11", "DISPLAY": display})
        self.addCleanup(run.finish)
        qa = run.client()
        self.addCleanup(qa.close)
        self.assertTrue(qa.call("ping")["ok"])
        # The screen is the only display: a window fits it or is refused.
        self.assertTrue(qa.call("window_size", w=800, h=600)["ok"])
        self.assertEqual(qa.call("window_size", w=801, h=600)["err"],
                         "window_size: larger than any display (the largest is 800x600)")
        ui = qa.call("screenshot", layer="ui", path="x11.png")
        self.assertTrue(ui["ok"], ui)
        self.assertEqual(qa.request_line('{"cmd":"quit","id":5}'), '{"id":5,"ok":true}')
        self.assertEqual(run.wait(), 0)


if __name__ == "__main__":
    unittest.main()
