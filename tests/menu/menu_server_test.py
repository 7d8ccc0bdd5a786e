"""The in-game menu driven through the command server in a window run of
cinderfist2 on the demo cartridge (SDL's dummy video driver): the "menu" command opens and navigates
it, the frames stop while it is open, the "ui" screenshot shows the overlay
over the darkened game and the "picture" one the game alone.

Run by ctest with CYC_BINARY_DIR set.
"""
import os
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from qa_client import WindowRun  # noqa: E402

BINARY = os.path.join(os.environ.get("CYC_BINARY_DIR", "build"), "cinderfist2")
ROM = os.path.join(os.environ.get("CYC_BINARY_DIR", "build"), "demo", "demo.nes")
INTERP = os.path.join(os.environ.get("CYC_BINARY_DIR", "build"), "cyc_interp")


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height, channels = 8, b"", 0, 0, 3
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {2: 3, 6: 4}[colour]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class MenuThroughTheServer(unittest.TestCase):
    def setUp(self):
        for built in (BINARY, ROM):  # build products: missing is a failure
            self.assertTrue(os.path.exists(built), "not built: %s" % built)
        self.run = WindowRun(BINARY, ROM)
        self.qa = self.run.client()

    def tearDown(self):
        self.qa.close()
        self.run.finish()

    def frame(self):
        return self.qa.call("ping")["frame"]

    def test_open_menu_stops_the_frames_and_the_ui_screenshot_shows_it(self):
        deadline = time.monotonic() + 60
        while self.frame() < 60 and time.monotonic() < deadline:  # the demo draws its screen
            time.sleep(0.05)
        # The demo flashes: some frames are black where the darkening is
        # checked, so the menu is reopened until it stops on a bright frame.
        for attempt in range(40):
            self.assertTrue(self.qa.call("menu", open=True)["open"])
            self.assertTrue(self.qa.call("state")["menu_open"])
            self.assertTrue(self.qa.call("screenshot", layer="picture", path="game.png")["ok"])
            _, _, game = read_png(self.run.path("qa_output", "game.png"))
            if max(game[5][5]) > 60:
                break
            self.assertFalse(self.qa.call("menu", open=False)["open"])
            time.sleep(0.03 * (1 + attempt % 5))
        for nav in ("down", "down", "accept", "down"):  # Audio, then Volume
            self.assertTrue(self.qa.call("menu", nav=nav)["ok"])
        first = self.frame()
        time.sleep(0.5)
        self.assertEqual(self.frame(), first)

        self.assertTrue(self.qa.call("screenshot", layer="picture", path="game.png")["ok"])
        self.assertTrue(self.qa.call("screenshot", layer="ui", path="menu.png")["ok"])
        game_w, game_h, game = read_png(self.run.path("qa_output", "game.png"))
        w, h, ui = read_png(self.run.path("qa_output", "menu.png"))
        self.assertEqual((w, h), (768, 720))  # the window at scale 3
        # Outside the 720 x 672 menu window the game shows through, darkened by
        # black at alpha 150: each channel keeps 105/255 of its value.
        for x, y in ((5, 5), (5, 300), (400, 715), (762, 400)):
            seen, shown = ui[y][x], game[y * game_h // h][x * game_w // w]
            for a, b in zip(seen, shown):
                self.assertLessEqual(abs(a - b * 105 // 255), 2, ((x, y), seen, shown))
        self.assertGreater(max(game[5][5]), 60)  # a bright spot, so the darkening shows
        # Inside: the menu's dark background, and the title in the NES accent red.
        reds = sum(1 for row in ui[24:120] for (r, g, b) in row if r > 180 and g < 90 and b < 80)
        self.assertGreater(reds, 50)
        self.assertLess(max(ui[h // 2][w // 2 - 200]), 60)

        # A step left on Volume reaches config.ini, written off the game's loop
        # right after; the menu closes with "open": false.
        self.assertTrue(self.qa.call("menu", nav="left")["ok"])
        deadline = time.monotonic() + 60
        while True:
            with open(self.run.path("config.ini")) as f:
                text = f.read()
            if "Volume = 95\n" in text or time.monotonic() > deadline:
                break
            time.sleep(0.01)
        self.assertIn("Volume = 95\n", text)
        self.assertFalse(self.qa.call("menu", open=False)["open"])
        deadline = time.monotonic() + 30
        while self.frame() <= first and time.monotonic() < deadline:  # the game runs on
            time.sleep(0.05)
        self.assertGreater(self.frame(), first)

    def test_a_change_that_cannot_be_written_during_play_is_shown(self):
        # config.ini becomes a folder during play (which stops root too): the
        # change the client makes is answered at once, and the settings
        # writer's failure reaches the screen, in the menu and on the status
        # line, without another change.
        deadline = time.monotonic() + 60
        while self.frame() < 10 and time.monotonic() < deadline:
            time.sleep(0.05)
        os.remove(self.run.path("config.ini"))
        os.mkdir(self.run.path("config.ini"))
        self.assertTrue(self.qa.call("menu", open=True)["open"])
        for nav in ("down", "down", "accept", "down", "left"):  # Audio, Volume, a step left
            self.assertTrue(self.qa.call("menu", nav=nav)["ok"])
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            toast = self.qa.call("state")["toast"]
            if toast["visible"] and toast["title"] == "NOT SAVED":
                break
            time.sleep(0.02)
        self.assertEqual(toast["title"], "NOT SAVED")
        self.assertTrue(toast["body"].startswith("config.ini could not be written (it cannot be read"), toast)
        self.assertTrue(os.path.isdir(self.run.path("config.ini")))


class JapaneseNameInTheHeader(unittest.TestCase):
    """The menu's header draws a cartridge named in Japanese with the fonts the
    launcher uses (staged beside the program), not as question marks."""

    def header(self, name):
        folder = tempfile.mkdtemp(prefix="cyc_jp_")
        try:
            rom = os.path.join(folder, name)
            shutil.copy(ROM, rom)
            assets = os.path.abspath(os.path.join(os.environ.get("CYC_BINARY_DIR", "build"), "assets"))
            run = WindowRun(INTERP, rom, extra_args=["--scale", "2"],
                            prepare=lambda f: os.symlink(assets, os.path.join(f, "assets")))
            qa = run.client()
            try:
                self.assertTrue(qa.call("menu", open=True)["open"])
                self.assertTrue(qa.call("screenshot", layer="ui", path="menu.png")["ok"])
                w, h, ui = read_png(run.path("qa_output", "menu.png"))
                return [row[: w * 2 // 3] for row in ui[: h // 5]]  # the title, left of "NES"
            finally:
                qa.close()
                run.finish()
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_kana_are_drawn_as_themselves(self):
        fonts = os.path.join(os.environ.get("CYC_BINARY_DIR", "build"), "assets", "fonts")
        if not os.path.exists(os.path.join(fonts, "NotoSansCJK-Regular.ttc")):
            self.skipTest("fonts-noto-cjk is not installed (scripts/deps.sh installs it)")
        self.assertTrue(os.path.exists(INTERP), "not built: %s" % INTERP)
        kana = self.header("\u30b7\u30f3\u30c0\u30fc.nes")
        marks = self.header("????.nes")
        self.assertNotEqual(kana, marks)


if __name__ == "__main__":
    unittest.main()
