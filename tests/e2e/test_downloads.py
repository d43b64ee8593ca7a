"""Downloads the user can see: the strip across the top of the window while files download (its
text, its cancel button, the question before a close would stop one), the file manager showing a
finished file, and a desktop notification only when a download failed or its file could not be
shown (a stand-in server on the private session bus records them).

The slow fixture download stops at 25 % and 60 % of its size until the test lets it go on, so each
reading of the strip is taken while the download stands still."""

import json
import subprocess
import sys

import gi

import accessible
from desktop import Program, file_uri_to_path, poll
from fixture_site import SLOW_DOWNLOAD_SIZE, download_body, slow_download_body
from harness import HERE, E2ETestCase

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

FILL = (0x3D, 0x8F, 0xE0)  # the strip's fill colour (gtk_download_strip.cpp)
TROUGH = (0x26, 0x26, 0x33)  # the part of the bar still to fill
STRIP_ROWS = 40  # the strip sits in the top rows of the client area
TOLERANCE = 4  # per colour channel
FINISHED = "Файл загружен"
FAILED = "Не удалось загрузить файл"
NETWORK_REASON = "связь с сервером прервалась"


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
        """(first x, share of the bar) of the fill in the strip's fullest row, or None while there is
        none; the share is of the bar alone, which leaves room for the cancel button."""
        points = [(x, y) for y in range(STRIP_ROWS) for x in range(self.width)]
        pixels = self.env.desktop.pixels(points, window=self.prog.wid)
        best = None
        for y in range(STRIP_ROWS):
            row = pixels[y * self.width:(y + 1) * self.width]
            xs = [x for x in range(self.width) if near(row[x], FILL)]
            if xs and (best is None or len(xs) > best[1]):
                trough = sum(1 for p in row if near(p, TROUGH))
                best = (xs[0], len(xs), len(xs) / (len(xs) + trough))
        return best and (best[0], best[2])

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
    def test_known_size_fills_the_strip_and_the_finished_file_is_shown_without_a_notice(self):
        notices_before, calls_before = len(self.notices()), len(self.env.file_manager_calls())
        since = self.start("known")
        self.held(since, 1)
        # The fill spans the bar less its side padding; at the hold it stands at 25 %.
        first = self.wait_fill(lambda f: abs(f[1] - 0.25) < 0.03, "the strip at 25 %")
        # The strip lies over the page's top edge and lets clicks through (click_element waits for
        # the page's own report of the click).
        self.click_element(self.prog, self.prog.page, "top")
        self.go_on()
        self.held(since, 2)
        second = self.wait_fill(lambda f: abs(f[1] - 0.60) < 0.03, "the strip at 60 %")
        self.assertGreater(second[1], first[1])
        self.go_on()

        # The finished download is shown in the file manager, and that says all.
        calls = poll(lambda: self.env.file_manager_calls()[calls_before:] or None, 20, what="the reveal")
        path = file_uri_to_path(calls[0]["uris"][0])
        self.assertEqual(path, self.prog.downloads / "veskaro-video.bin")
        self.assertEqual(path.read_bytes(), slow_download_body(SLOW_DOWNLOAD_SIZE))
        self.wait_no_strip()
        self.env.file_manager_barrier()
        self.assertEqual(self.notices()[notices_before:], [], "no notice beside the file manager")

    def test_a_name_too_long_for_the_disk_is_shortened_keeping_its_extension(self):
        long_name = "veskaro-" + "x" * 240 + ".txt"  # fixtures/download_progress.html's "long"
        calls_before = len(self.env.file_manager_calls())
        self.click_element(self.prog, self.prog.page, "long")
        calls = poll(lambda: self.env.file_manager_calls()[calls_before:] or None, 20, what="the reveal")
        path = file_uri_to_path(calls[0]["uris"][0])
        self.assertEqual(path.parent, self.prog.downloads)
        self.assertTrue(path.name.startswith("veskaro-xxx") and path.name.endswith("x.txt"), path.name)
        self.assertLess(len(path.name.encode()), len(long_name))
        self.assertEqual(path.read_bytes(), download_body(long_name))

    def test_unknown_size_shows_a_moving_block_that_changes_as_data_arrives(self):
        notices_before, calls_before = len(self.notices()), len(self.env.file_manager_calls())
        since = self.start("unknown")
        self.held(since, 1)
        first = self.wait_fill(lambda f: True, "the strip")
        self.assertLess(first[1], 0.5, "a block, not a fill: the size is unknown")
        self.wait_fill(lambda f: f[0] != first[0], "the block to move while the size is unknown")
        at_first_hold = self.strip_pixels()
        self.go_on()
        self.held(since, 2)
        # The byte count it shows (and the block) change with the data.
        poll(lambda: self.fill() and self.strip_pixels() != at_first_hold, 30, interval=0.3,
             what="the strip to change as data arrives")
        self.go_on()
        calls = poll(lambda: self.env.file_manager_calls()[calls_before:] or None, 20, what="the reveal")
        self.assertEqual(file_uri_to_path(calls[0]["uris"][0]), self.prog.downloads / "veskaro-stream.bin")
        self.wait_no_strip()
        self.env.file_manager_barrier()
        self.assertEqual(self.notices()[notices_before:], [], "a finished download is shown, not notified")

    def test_failed_download_says_so_with_the_reason(self):
        notices_before, calls_before = len(self.notices()), len(self.env.file_manager_calls())
        since = self.env.site.mark()
        self.click_element(self.prog, self.prog.page, "broken")
        self.env.site.wait(lambda e: e.kind == "aborted", since, 30, what="the server to break off")
        notice = self.wait_notice(notices_before, "a notification about the failed download")
        self.assertEqual(notice["summary"], FAILED)
        self.assertEqual(notice["app_name"], "Veskaro")
        self.assertIn(notice["body"], {f"veskaro-archive.bin: {NETWORK_REASON}", NETWORK_REASON})
        self.assertEqual(notice["actions"], [], "nothing to reveal")
        self.wait_no_strip()
        self.assertEqual(self.env.file_manager_calls()[calls_before:], [], "a failed download is not revealed")


class UnshownFile(E2ETestCase):
    """A finished file neither the file manager nor a folder program can show: then, and only then,
    a notice names it."""

    @classmethod
    def setUpClass(cls):
        cls.notices_log = cls.start_notification_standin("notifications-unshown.jsonl")

    def notices(self):
        return [json.loads(line) for line in self.notices_log.read_text().splitlines() if line.strip()]

    def wait_notice(self, before, what):
        return poll(lambda: self.notices()[before] if len(self.notices()) > before else None, 90, what=what)

    def click_notification(self, nid):
        Downloads.click_notification(self, nid)

    def launch_without_folder_program(self):
        """The program with no program for folders: the recorder no longer claims them."""
        env = self.env
        env.site.configure(home="download_progress.html")
        since = env.site.mark()
        prog = Program(self.exe, env.desktop, env.artifacts / "runs" / self.id().split(".", 1)[1])
        for path in (prog.xdg["XDG_DATA_HOME"] / "applications" / "open-url.desktop",
                     prog.xdg["XDG_CONFIG_HOME"] / "mimeapps.list"):
            text = path.read_text().replace("inode/directory;", "").replace("inode/directory=open-url.desktop\n", "")
            path.write_text(text)
        prog.start()
        self.addCleanup(prog.stop)
        prog.since = since
        prog.wid = prog.window()
        prog.page = self.wait_ready(prog, since)
        return prog

    def test_a_file_the_file_manager_cannot_show_gets_a_notice_that_names_it(self):
        notices_before, calls_before = len(self.notices()), len(self.env.file_manager_calls())
        self.prog = self.launch_without_folder_program()
        self.click_element(self.prog, self.prog.page, "unshown")
        notice = self.wait_notice(notices_before, "a notification about the finished download")
        self.assertEqual(notice["summary"], FINISHED)
        self.assertEqual(notice["app_name"], "Veskaro")
        self.assertEqual(notice["app_icon"], "ru.veskaro.desktop")
        self.assertEqual(notice["hints"].get("desktop-entry"), "ru.veskaro.desktop")
        self.assertEqual(notice["body"], "unshown-report.txt")
        self.assertEqual(notice["actions"][0], "default")
        calls = self.env.file_manager_calls()[calls_before:]
        self.assertEqual([file_uri_to_path(c["uris"][0]) for c in calls],
                         [self.prog.downloads / "unshown-report.txt"], "it was tried first")
        # A click on the notice asks the file manager again.
        self.click_notification(notice["id"])
        poll(lambda: len(self.env.file_manager_calls()) > calls_before + 1, 20,
             what="the reveal asked for by the notification")


class StripForPeople(E2ETestCase):
    """The strip as a person reads and stops it (through assistive technology, the mouse and the
    keyboard), and the question a close asks while a download runs."""

    STRIP_NAME = "Загрузки"
    CANCEL = "Отменить загрузку"
    QUESTION = "Загрузка не завершена. Закрыть и прервать её?"

    @classmethod
    def setUpClass(cls):
        cls.notices_log = cls.start_notification_standin("notifications-strip.jsonl")
        cls.atspi = accessible.join_accessibility_bus(cls)

    def setUp(self):
        self.notices_before = len(self.notices())
        self.calls_before = len(self.env.file_manager_calls())
        self.prog = self.launch_here("download_progress.html")

    def app(self):
        return poll(lambda: accessible.application(self.atspi, self.app_identifier), 20,
                    what=f"the program on the accessibility bus ({accessible.names(self.atspi)})")

    def strip(self):
        """(the shown bar's text, the cancel button) or None while the strip is hidden."""
        app = self.app()
        bars = [b for b in accessible.find_all(app, self.atspi.Role.PROGRESS_BAR)
                if b.get_name() == self.STRIP_NAME and accessible.showing(self.atspi, b)]
        if not bars:
            return None
        buttons = [b for b in accessible.find_all(app, self.atspi.Role.PUSH_BUTTON)
                   if b.get_name() == self.CANCEL and accessible.showing(self.atspi, b)]
        # The bus's cache may still hold an earlier text.
        bars[0].clear_cache()
        return bars[0].get_description(), (buttons[0] if buttons else None)

    def wait_text(self, text):
        return poll(lambda: (lambda s: s if s and s[0] == text else None)(self.strip()), 30, interval=0.3,
                    what=f"the strip to say {text!r} (it says {self.strip()!r})")

    def start_held(self):
        since = self.env.site.mark()
        self.click_element(self.prog, self.prog.page, "known")
        # Lets the server's side of a download the test stopped go on from the hold it stands at,
        # and end at the closed connection: no release is left over for the next test.
        self.addCleanup(self.env.site.release_download)
        poll(lambda: self.env.site.entries(since, lambda e: e.kind == "held"), 30, what="the first hold")
        return self.wait_text("veskaro-video.bin — 1,0 МБ из 4,0 МБ, 25 %")

    def notices(self):
        return [line for line in self.notices_log.read_text().splitlines() if line.strip()]

    def assert_nothing_shown_or_kept(self):
        self.env.file_manager_barrier()
        self.assertEqual(self.env.file_manager_calls()[self.calls_before:], [], "nothing to show")
        self.assertEqual(self.notices()[self.notices_before:], [], "a download the user stopped is no failure")
        self.assertFalse((self.prog.downloads / "veskaro-video.bin").exists(), "no partial file is kept")

    def assert_stopped_quietly(self):
        poll(lambda: self.strip() is None, 30, interval=0.3, what="the strip to go")
        self.assert_nothing_shown_or_kept()

    def test_the_strip_names_the_file_in_russian_and_its_button_stops_the_download(self):
        _, cancel = self.start_held()
        self.assertIsNotNone(cancel, "a cancel button beside the text")
        accessible.click(self.atspi, self.env.desktop, cancel)
        self.assert_stopped_quietly()

    def test_f6_reaches_the_cancel_button_from_the_keyboard(self):
        self.start_held()
        desktop = self.env.desktop
        desktop.activate(self.prog.wid)
        desktop.key("F6")
        poll(lambda: self.strip()[1].get_state_set().contains(self.atspi.StateType.FOCUSED), 20,
             what="the cancel button to take the focus")
        desktop.key("Return")
        self.assert_stopped_quietly()

    def question(self):
        """(the dialog's buttons by name) once the close question is shown, else None."""
        app = self.app()
        for role in (self.atspi.Role.ALERT, self.atspi.Role.DIALOG):
            for dialog in accessible.find_all(app, role):
                labels = [label.get_name() for label in accessible.find_all(dialog, self.atspi.Role.LABEL)]
                if self.QUESTION in labels and accessible.showing(self.atspi, dialog):
                    buttons = accessible.find_all(dialog, self.atspi.Role.PUSH_BUTTON)
                    return {b.get_name(): b for b in buttons}
        return None

    def close_window(self):
        self.env.desktop.activate(self.prog.wid)
        self.env.desktop.key("alt+F4")
        return poll(self.question, 30, interval=0.3, what="the question before closing")

    def test_closing_while_a_download_runs_asks_first(self):
        self.start_held()
        buttons = self.close_window()
        self.assertEqual(set(buttons), {"Не закрывать", "Закрыть"})
        accessible.click(self.atspi, self.env.desktop, buttons["Не закрывать"])
        poll(lambda: self.question() is None, 20, what="the question to go")
        self.assertTrue(self.prog.running(), "the window stays")
        # The download goes on as before.
        self.env.site.release_download()
        self.wait_text("veskaro-video.bin — 2,4 МБ из 4,0 МБ, 60 %")

        buttons = self.close_window()
        accessible.click(self.atspi, self.env.desktop, buttons["Закрыть"])
        # Closing cancels the download: nothing revealed, no partial file, nothing on stderr.
        self.assertEqual(self.prog.wait_exit(20), 0, self.prog.stderr_tail())
        self.assert_nothing_shown_or_kept()
        self.assertEqual(self.prog.stderr_text(), "", "nothing on stderr")

    def test_closing_with_nothing_downloading_asks_nothing(self):
        self.env.desktop.activate(self.prog.wid)
        self.env.desktop.key("alt+F4")
        self.assertEqual(self.prog.wait_exit(20), 0, self.prog.stderr_tail())
