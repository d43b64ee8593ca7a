"""Downloads the user can see: the strip across the top of the window while files download, and a
desktop notification when one ends (a stand-in server on the private session bus records them).

The slow fixture download stops at 25 % and 60 % of its size until the test lets it go on, so each
reading of the strip is taken while the download stands still."""

import json
import subprocess
import sys

import gi

from desktop import file_uri_to_path, poll
from fixture_site import SLOW_DOWNLOAD_SIZE, slow_download_body
from harness import HERE, E2ETestCase

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

FILL = (0x3D, 0x8F, 0xE0)  # the strip's fill colour (gtk_download_strip.cpp)
STRIP_ROWS = 40  # the strip sits in the top rows of the client area
TOLERANCE = 4  # per colour channel
FINISHED = "Файл загружен"
FAILED = "Не удалось загрузить файл"


def near(pixel, colour):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel, colour))


class Downloads(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        cls.notices_log = cls.start_notification_standin("notifications.jsonl")
        cls.prog = cls.launch("download_progress.html", "downloads")
        _, _, cls.width, _ = cls.env.desktop.geometry(cls.prog.wid)

    # ---- reading the strip ----------------------------------------------------------------------
    def fill(self):
        """(first x, width) of the fill in the strip's fullest row, or None while there is none."""
        points = [(x, y) for y in range(STRIP_ROWS) for x in range(self.width)]
        pixels = self.env.desktop.pixels(points, window=self.prog.wid)
        best = None
        for y in range(STRIP_ROWS):
            xs = [x for x in range(self.width) if near(pixels[y * self.width + x], FILL)]
            if xs and (best is None or len(xs) > best[1]):
                best = (xs[0], len(xs))
        return best

    def strip_pixels(self):
        return self.env.desktop.pixels([(x, y) for y in range(STRIP_ROWS) for x in range(self.width)],
                                       window=self.prog.wid)

    def wait_fill(self, pred, what):
        return poll(lambda: (lambda f: f if f and pred(f) else None)(self.fill()), 30, interval=0.3, what=what)

    def wait_no_strip(self):
        poll(lambda: self.fill() is None, 30, interval=0.3, what="the strip to go once nothing downloads")

    # ---- notifications --------------------------------------------------------------------------
    def notices(self):
        return [json.loads(line) for line in self.notices_log.read_text().splitlines() if line.strip()]

    def wait_notice(self, before, what):
        return poll(lambda: self.notices()[before] if len(self.notices()) > before else None, 30, what=what)

    def click_notification(self, nid):
        """Plays the user's click on a notification through the stand-in server."""
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                      "org.freedesktop.Notifications", "InvokeAction", GLib.Variant("(us)", (nid, "default")),
                      None, Gio.DBusCallFlags.NONE, 20000, None)

    def held(self, since, count):
        """Waits until the slow download stands at its `count`-th hold."""
        return poll(lambda: len(self.env.site.entries(since, lambda e: e.kind == "held")) >= count, 30,
                    what=f"hold {count}")

    HOLDS = 2  # of each slow download on the fixture page

    def start(self, element):
        since = self.env.site.mark()
        self.click_element(self.prog, self.prog.page, element)
        self.holds_left = self.HOLDS
        # A failed test leaves nothing waiting, and a passed one leaves no release for the next.
        self.addCleanup(lambda: self.env.site.release_download(self.holds_left))
        return since

    def go_on(self):
        """Lets the slow download go on past the hold it stands at."""
        self.holds_left -= 1
        self.env.site.release_download()

    # ---- tests ------------------------------------------------------------------------------------
    def test_known_size_fills_the_strip_then_a_click_on_the_notification_reveals_the_file(self):
        notices_before, calls_before = len(self.notices()), len(self.env.file_manager_calls())
        since = self.start("known")
        self.held(since, 1)
        # The fill spans the strip less its side padding; at the hold it stands at 25 %.
        first = self.wait_fill(lambda f: abs(f[1] / self.width - 0.25) < 0.03, "the strip at 25 %")
        # The strip lies over the page's top edge and lets clicks through (click_element waits for
        # the page's own report of the click).
        self.click_element(self.prog, self.prog.page, "top")
        self.go_on()
        self.held(since, 2)
        second = self.wait_fill(lambda f: abs(f[1] / self.width - 0.60) < 0.03, "the strip at 60 %")
        self.assertGreater(second[1], first[1])
        self.go_on()

        notice = self.wait_notice(notices_before, "a notification about the finished download")
        self.assertEqual(notice["summary"], FINISHED)
        self.assertEqual(notice["app_name"], "Veskaro")
        self.assertEqual(notice["app_icon"], "ru.veskaro.desktop")
        self.assertEqual(notice["hints"].get("desktop-entry"), "ru.veskaro.desktop")
        self.assertEqual(notice["body"], "veskaro-video.bin")
        self.assertEqual(notice["actions"][0], "default")
        self.wait_no_strip()

        # The finished download is revealed as before; a click on the notification reveals it again.
        calls = poll(lambda: self.env.file_manager_calls()[calls_before:] or None, 20, what="the reveal")
        path = file_uri_to_path(calls[0]["uris"][0])
        self.assertEqual(path, self.prog.downloads / "veskaro-video.bin")
        self.assertEqual(path.read_bytes(), slow_download_body(SLOW_DOWNLOAD_SIZE))
        self.click_notification(notice["id"])
        again = poll(lambda: self.env.file_manager_calls()[calls_before + 1:] or None, 20,
                     what="the reveal asked for by the notification")
        self.assertEqual(again[0]["uris"], calls[0]["uris"])

    def test_unknown_size_shows_a_moving_block_that_changes_as_data_arrives(self):
        notices_before = len(self.notices())
        since = self.start("unknown")
        self.held(since, 1)
        first = self.wait_fill(lambda f: True, "the strip")
        self.assertLess(first[1], self.width * 0.5, "a block, not a fill: the size is unknown")
        self.wait_fill(lambda f: f[0] != first[0], "the block to move while the size is unknown")
        at_first_hold = self.strip_pixels()
        self.go_on()
        self.held(since, 2)
        # The byte count it shows (and the block) change with the data.
        poll(lambda: self.fill() and self.strip_pixels() != at_first_hold, 30, interval=0.3,
             what="the strip to change as data arrives")
        self.go_on()
        notice = self.wait_notice(notices_before, "a notification about the finished download")
        self.assertEqual((notice["summary"], notice["body"]), (FINISHED, "veskaro-stream.bin"))
        self.wait_no_strip()

    def test_failed_download_says_so_with_the_reason(self):
        notices_before, calls_before = len(self.notices()), len(self.env.file_manager_calls())
        since = self.env.site.mark()
        self.click_element(self.prog, self.prog.page, "broken")
        self.env.site.wait(lambda e: e.kind == "aborted", since, 30, what="the server to break off")
        notice = self.wait_notice(notices_before, "a notification about the failed download")
        self.assertEqual(notice["summary"], FAILED)
        self.assertEqual(notice["app_name"], "Veskaro")
        self.assertRegex(notice["body"], r"^veskaro-archive\.bin: \S")
        self.assertEqual(notice["actions"], [], "nothing to reveal")
        self.wait_no_strip()
        self.assertEqual(self.env.file_manager_calls()[calls_before:], [], "a failed download is not revealed")
