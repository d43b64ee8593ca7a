"""What every e2e test shares: the desktop, the fixture site, the file-manager stand-in, and helpers
to start the program on a given home page and to act on that page as a user would."""

import json
import os
import select
import subprocess
import sys
import unittest
import urllib.parse
from pathlib import Path

import outside_bar
from desktop import Desktop, Program, poll
from fixture_site import INTERNAL_HOSTS, FixtureSite

HERE = Path(__file__).resolve().parent
FILE_MANAGER = "org.freedesktop.FileManager1"
BARRIER_STARTUP_ID = "e2e-barrier"  # marks the harness's own calls to the file-manager stand-in
DARK = (5, 5, 10)  # the program's background colour, rgb(5,5,10)


class Environment:
    """Started once per run of the suite; tests start the program against it."""

    def __init__(self, artifacts: Path, display=None, echo=False):
        self.artifacts = Path(artifacts)
        self.display = display
        self.echo = echo
        self.desktop = self.site = self._fm = None

    def start(self):
        if "E2E_SANDBOX_DIR" not in os.environ:
            raise SystemExit("run this through tests/e2e/sandbox.sh")
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.desktop = Desktop(self.artifacts / "desktop", display=self.display).start()
        self.site = FixtureSite(os.environ["E2E_LEAF_CERT"], os.environ["E2E_LEAF_KEY"], quiet=not self.echo).start()
        self.showitems_log = self.artifacts / "file-manager-calls.jsonl"
        self.showitems_log.write_text("")
        self._fm = subprocess.Popen(
            [sys.executable, str(HERE / "filemanager_standin.py"), str(self.showitems_log)]
            + (["--echo"] if self.echo else []),
            stdout=subprocess.PIPE, env=self.desktop.env())
        ready, _, _ = select.select([self._fm.stdout], [], [], 20)
        if not ready or self._fm.stdout.readline().strip() != b"ready":
            raise RuntimeError("the file-manager stand-in did not take its bus name")
        return self

    def stop(self):
        if self._fm and self._fm.poll() is None:
            self._fm.terminate()
            self._fm.wait(5)
        if self.site:
            self.site.stop()
        if self.desktop:
            self.desktop.stop()

    def file_manager_calls(self) -> list:
        """What the program asked the file manager for (the barrier's own calls left out)."""
        calls = [json.loads(line) for line in self.showitems_log.read_text().splitlines() if line.strip()]
        return [c for c in calls if c["startup_id"] != BARRIER_STARTUP_ID]

    def file_manager_barrier(self):
        """Returns once the file-manager stand-in has answered a call of ours. The bus hands a
        destination the calls in the order it receives them, so a call that a program made before
        it ended has been logged by then: no waiting for a reveal that should not come."""
        self.desktop.x("gdbus", "call", "--session", "--dest", FILE_MANAGER, "--object-path",
                       "/org/freedesktop/FileManager1", "--method", f"{FILE_MANAGER}.ShowItems",
                       "['file:///e2e-barrier']", BARRIER_STARTUP_ID)


class E2ETestCase(unittest.TestCase):
    env: Environment = None  # set by the runner
    exe: str = None
    mock_capture_exe: str = None
    app_version: str = None  # config/identity.hpp's APP_VERSION and APP_IDENTIFIER, from the runner
    app_identifier: str = None

    # ---- starting the program -----------------------------------------------------------------
    @classmethod
    def launch(cls, home, name, exe=None, wait_page=True, cleanup=None, **site_options):
        """Starts the program with https://veskaro.ru/ serving fixtures/<home>; returns it with
        .window (its X window) and .page (the page's first "ready" report, if wait_page)."""
        env = cls.env
        env.site.configure(home=home, **site_options)
        since = env.site.mark()
        prog = Program(exe or cls.exe, env.desktop, env.artifacts / "runs" / name)
        prog.start()
        (cleanup or cls.addClassCleanup)(prog.stop)
        prog.since = since
        prog.wid = prog.window()
        prog.page = None
        if wait_page:
            prog.page = cls.wait_ready(prog, since)
        prog.note_processes()
        return prog

    @classmethod
    def start_notification_standin(cls, log_name):
        """Starts the desktop notification server stand-in on the private session bus, logging
        what it receives to artifacts/<log_name>; it is stopped when the class's tests end."""
        log = cls.env.artifacts / log_name
        log.write_text("")
        server = subprocess.Popen([sys.executable, str(HERE / "notifications_standin.py"),
                                   str(log)], stdout=subprocess.PIPE, env=cls.env.desktop.env())

        def stop():
            if server.poll() is None:
                server.terminate()
                server.wait(5)

        cls.addClassCleanup(stop)
        ready, _, _ = select.select([server.stdout], [], [], 20)
        if not ready or server.stdout.readline().strip() != b"ready":
            raise RuntimeError("the notification stand-in did not take its bus name")
        return log

    def launch_here(self, home, **kw):
        """launch() for one test method; the program is ended when the test ends."""
        return self.launch(home, self.id().split(".", 1)[1], cleanup=self.addCleanup, **kw)

    @classmethod
    def wait_ready(cls, prog, since, timeout=30, pred=lambda e: True):
        try:
            return cls.env.site.wait_report("ready", since, timeout, pred)
        except AssertionError as e:
            raise AssertionError(f"{e}\nprogram stderr:\n{prog.stderr_tail()}") from None

    # ---- acting on the page -------------------------------------------------------------------
    def element_centre(self, prog, page, element):
        """Screen position of the middle of a marked element of the page `page` reported."""
        rects = page.value["rects"]
        self.assertIn(element, rects, f"the fixture page has no element {element!r}")
        left, top, width, height = rects[element]
        x, y, client_width, _ = self.env.desktop.geometry(prog.wid)
        # Somebody else's top page sits below the bar that names it, which may have come after the
        # page reported its layout: its height is read off the screen now.
        top_page = page.value.get("innerWidth") == client_width
        if top_page and urllib.parse.urlsplit(page.value["href"]).hostname not in INTERNAL_HOSTS:
            y += outside_bar.height(self.env.desktop, prog.wid)
        return int(x + left + width / 2), int(y + top + height / 2)

    def click_element(self, prog, page, element, button=1):
        since = self.env.site.mark()
        self.env.desktop.click(*self.element_centre(prog, page, element), button=button)
        # The page confirms the click reached it, so a failure below is the program's doing.
        self.env.site.wait_report("click", since, 20, lambda e: e.value == element)
        return since

    # ---- on failure -----------------------------------------------------------------------------
    def another_program_in_front(self):
        """Starts another program's window and makes it the active one; returns it."""
        other = subprocess.Popen([sys.executable, str(HERE / "typing_window.py"), "other"],
                                 env=self.env.desktop.env())
        self.addCleanup(lambda: (other.terminate(), other.wait(5)))
        other_wid = poll(lambda: (self.env.desktop.visible_windows(other.pid) or [None])[0], 20,
                         what="the other window")
        self.env.desktop.activate(other_wid)
        return other_wid

    def on_failure(self):
        path = self.env.artifacts / "failures" / f"{self.id()}.png"
        path.parent.mkdir(parents=True, exist_ok=True)
        self.env.desktop.screenshot(path)
        print(f"    screenshot: {path}", file=sys.stderr)

