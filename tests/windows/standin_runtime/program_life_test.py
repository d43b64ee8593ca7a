#!/usr/bin/env python3
"""The real Windows program through its life under Wine, with the stand-in WebView2 runtime beside
it: each case copies the program and the stand-in into a folder of its own, starts it, plays
events through the stand-in and reads back what the program asked of the web view.

usage: program_life_test.py --wine RUNNER --program EXE --standin DLL --bridge-printer EXE
       [unittest arguments]
"""
import argparse
import getpass
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

SITE = "https://veskaro.ru/"
IDENTIFIER = "ru.veskaro.desktop"
BACKGROUND = [5, 5, 10, 255]
START_FAILURE = "Failed to setup app: error encountered during setup hook: "
ABNORMAL_STATUS = 3
# The window-state file's record members, in the order every platform writes them (a zoom other
# than 100 % would follow; the Windows web view keeps no page zoom of the program's).
RECORD_MEMBERS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible",
                  "decorated", "fullscreen"]
LOGICAL_SIZE = [1280, 840]  # the client area on a first start at a scale of 1
MINIMUM_SIZE = [900, 600]
WAIT_SECONDS = 60

OPTIONS = None


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine_prefix():
    default = Path(os.environ.get("TMPDIR", "/tmp")) / f"veskaro-wine-{os.getuid()}"
    return Path(os.environ.get("VESKARO_WINEPREFIX", default))


def user_folder(kind):
    """The prefix's AppData folder of the given kind ("Local" or "Roaming")."""
    return wine_prefix() / "drive_c" / "users" / getpass.getuser() / "AppData" / kind


class Run:
    """One start of the program in a folder of its own, beside the stand-in."""

    def __init__(self, profile="current", wine_debug=None, **settings):
        self.folder = Path(tempfile.mkdtemp(prefix="veskaro-standin-"))
        shutil.copy(OPTIONS.program, self.folder / "veskaro-desktop.exe")
        shutil.copy(OPTIONS.standin, self.folder / "WebView2Loader.dll")
        self.log = self.folder / "calls.jsonl"
        self.events = self.folder / "events.jsonl"
        self.log.touch()
        self.events.touch()
        environment = dict(os.environ)
        environment.update({
            "VESKARO_STANDIN_LOG": windows_path(self.log),
            "VESKARO_STANDIN_EVENTS": windows_path(self.events),
            "VESKARO_STANDIN_PROFILE": profile,
        })
        environment.update({f"VESKARO_STANDIN_{name.upper()}": str(value)
                            for name, value in settings.items()})
        if wine_debug:
            environment["WINEDEBUG"] = wine_debug
        self.stderr_path = self.folder / "stderr.txt"
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([OPTIONS.wine, str(self.folder / "veskaro-desktop.exe")],
                                         env=environment, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=self.stderr)

    def calls(self):
        lines = self.log.read_text(encoding="utf-8").splitlines()
        return [json.loads(line) for line in lines if line.strip()]

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            ended = self.process.poll() is not None  # before reading: its last calls are in
            calls = self.calls()
            found = [call for call in calls if predicate(call)]
            if found:
                return found[0]
            if ended:
                raise AssertionError(f"the program ended ({self.process.returncode}) before "
                                     f"{what}: {self.errors()!r}")
            time.sleep(0.05)
        raise AssertionError(f"no {what} within {WAIT_SECONDS} s")

    def wait_for_call(self, name):
        return self.wait_for(lambda call: call["call"] == name, name)

    def play(self, **event):
        """Plays one event on the program's thread and waits until it has been handled."""
        done_before = len([c for c in self.calls() if c["call"] == "event_done"])
        with open(self.events, "a", encoding="utf-8") as events:
            events.write(json.dumps(event) + "\n")
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            ended = self.process.poll() is not None
            done = [c for c in self.calls() if c["call"] == "event_done"]
            if len(done) > done_before:
                if not done[done_before]["played"]:
                    raise AssertionError(f"the stand-in could not play {event}")
                return
            if ended:
                raise AssertionError(f"the program ended while playing {event}")
            time.sleep(0.05)
        raise AssertionError(f"{event} was not played within {WAIT_SECONDS} s")

    def wait_for_exit(self):
        try:
            return self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the program did not end") from None

    def errors(self):
        self.stderr.flush()
        return self.stderr_path.read_bytes().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def user_folder_of(name):
    """A folder in the prefix's user profile ("Downloads")."""
    return wine_prefix() / "drive_c" / "users" / getpass.getuser() / name


PERSONALIZE_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"


def set_app_theme(light):
    """Sets the system's app theme in Wine's registry (1 light, 0 dark, None: no setting), with
    Wine itself: the runner's start-up lock can be held while the program runs."""
    command = ["reg", "add", PERSONALIZE_KEY, "/v", "AppsUseLightTheme", "/t", "REG_DWORD",
               "/d", str(light), "/f"] if light is not None else \
        ["reg", "delete", PERSONALIZE_KEY, "/v", "AppsUseLightTheme", "/f"]
    environment = dict(os.environ, WINEPREFIX=str(wine_prefix()), WINEDEBUG="-all")
    subprocess.run(["wine", *command], stdin=subprocess.DEVNULL, env=environment,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


# Document identities as the channel script draws them (32 hexadecimal digits): the top
# document's and a frame's.
TOP_DOCUMENT = "0" * 31 + "1"
FRAME_DOCUMENT = "0" * 31 + "2"


def posted_messages(run):
    return [json.loads(c["json"]) for c in named(run.calls(), "ICoreWebView2.PostWebMessageAsJson")]


def reply_to(run, number):
    return next((m for m in posted_messages(run) if m.get("id") == number), None)


def assert_every_handler_removed(case, run):
    """Every handler the program added is removed by the time it has ended, each once."""
    calls = run.calls()
    added = sorted(c["token"] for c in named(calls, "add_handler") if "token" in c)
    removed = sorted(c["token"] for c in named(calls, "remove_handler") if c["found"])
    case.assertTrue(added)
    case.assertEqual(removed, added)


def window_report(run):
    """How the program's window stands now, as the stand-in reads it on the program's thread."""
    run.play(event="report_window")
    return named(run.calls(), "window_report")[-1]


def client_size(report):
    left, top, right, bottom = report["client"]
    return [right - left, bottom - top]


def outside_failure_screen(script):
    """A document-start script as the program registers it: it does nothing in a top document at
    an about: or data: address, as the failure screen is."""
    return ('if (window !== window.top || '
            f'(location.protocol !== "about:" && location.protocol !== "data:")) {{\n{script}\n}}\n')


def named(calls, name):
    return [call for call in calls if call["call"] == name]


def index_of(calls, predicate):
    return next(i for i, call in enumerate(calls) if predicate(call))


class ProgramCase(unittest.TestCase):
    def start(self, profile="current", wine_debug=None, **settings):
        run = Run(profile, wine_debug, **settings)
        self.addCleanup(run.close)
        # Wine only logs an exception inside a window procedure; the program must raise none.
        self.addCleanup(lambda: self.assertNotIn("err:seh", run.errors()))
        return run

    def assert_nothing_unimplemented(self, run):
        self.assertEqual(named(run.calls(), "unimplemented"), [])

    def close_and_expect_success(self, run):
        run.play(event="close_window")
        self.assertEqual(run.wait_for_exit(), 0, run.errors())
        self.assertEqual(run.errors(), "")


class StartUp(ProgramCase):
    def test_the_web_view_is_set_up_before_the_first_navigation(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        calls = run.calls()

        environment = named(calls, "CreateCoreWebView2EnvironmentWithOptions")
        self.assertEqual(len(environment), 1)
        profile = "C:\\users\\" + getpass.getuser() + "\\AppData\\Local\\" + IDENTIFIER
        self.assertEqual(environment[0]["user_data_folder"], profile)
        self.assertIsNone(environment[0]["browser_folder"])
        self.assertFalse(environment[0]["options"], "no browser arguments, no options")
        self.assertLess(index_of(calls, lambda c: c["call"] ==
                                 "GetAvailableCoreWebView2BrowserVersionString"),
                        calls.index(environment[0]))

        colours = named(calls, "ICoreWebView2Controller2.put_DefaultBackgroundColor")
        self.assertEqual([c["rgba"] for c in colours], [BACKGROUND])
        self.assertEqual([c["value"] for c in named(calls, "Settings.put_AreDevToolsEnabled")],
                         [False])
        self.assertEqual([c["value"] for c in named(calls, "Settings.put_IsZoomControlEnabled")],
                         [True])

        navigate = index_of(calls, lambda c: c["call"] == "ICoreWebView2.Navigate")
        self.assertEqual(calls[navigate]["uri"], SITE)
        scripts = [(i, c["script"]) for i, c in enumerate(calls)
                   if c["call"] == "ICoreWebView2.AddScriptToExecuteOnDocumentCreated"]
        self.assertEqual(scripts[0][1], outside_failure_screen(OPTIONS.bridge_script),
                         "the bridge script, filled, kept out of the failure screen")
        self.assertIn(f"version: '{app_version()}', os: 'windows'", scripts[0][1])
        self.assertIn("window.chrome.webview", scripts[-1][1], "the page channel comes last")
        self.assertTrue(all(i < navigate for i, _ in scripts), "every script before navigating")
        self.assertTrue(all(i < navigate for i, c in enumerate(calls)
                            if c["call"].startswith("Settings.put_")))

        bounds = named(calls, "ICoreWebView2Controller.put_Bounds")
        self.assertTrue(bounds)
        self.assertEqual(bounds[-1]["bounds"], bounds[-1]["parent_client"])
        self.assertGreater(bounds[-1]["bounds"][2], 0)
        drops = named(calls, "ICoreWebView2Controller4.put_AllowExternalDrop")
        self.assertEqual([c["value"] for c in drops], [True], "page drop zones get files")
        self.assertLess(calls.index(drops[0]), navigate)
        self.assert_nothing_unimplemented(run)

    def test_the_window_never_loads_a_local_file(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        for uri, cancelled in [("file:///C:/Users/me/dropped.html", True),
                               ("FILE:///C:/x.html", True), (SITE, False)]:
            with self.subTest(uri=uri):
                before = len(named(run.calls(), "NavigationStartingEventArgs.put_Cancel"))
                run.play(event="navigation", uri=uri)
                cancels = named(run.calls(), "NavigationStartingEventArgs.put_Cancel")[before:]
                self.assertEqual([c["value"] for c in cancels], [True] if cancelled else [])
        self.assertEqual(named(run.calls(), "ICoreWebView2.NavigateToString"), [],
                         "a refused address is no failure to explain")

    def test_the_web_view_follows_the_client_area(self):
        state_file = user_folder("Roaming") / IDENTIFIER / ".window-state.json"
        state_file.unlink(missing_ok=True)
        self.addCleanup(lambda: state_file.unlink(missing_ok=True))
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        first = window_report(run)
        outer = first["outer"]
        frame = [outer[2] - outer[0] - LOGICAL_SIZE[0], outer[3] - outer[1] - LOGICAL_SIZE[1]]
        # (the outer size the user drags the window to, the client area it then has)
        cases = [
            (None, LOGICAL_SIZE),
            ([1111 + frame[0], 777 + frame[1]], [1111, 777]),
            ([300, 200], MINIMUM_SIZE),  # the minimum stops the shrink
        ]
        for size, client in cases:
            with self.subTest(size=size):
                if size is not None:
                    run.play(event="resize_window", width=size[0], height=size[1])
                report = window_report(run)
                self.assertEqual(client_size(report), client, report)
                bounds = named(run.calls(), "ICoreWebView2Controller.put_Bounds")[-1]
                self.assertEqual(bounds["bounds"], report["client"])
        self.close_and_expect_success(run)

    def test_the_oldest_runtime_still_starts_and_navigates(self):
        run = self.start("oldest")
        run.wait_for_call("ICoreWebView2.Navigate")
        calls = run.calls()
        self.assertEqual(named(calls, "ICoreWebView2.Navigate")[0]["uri"], SITE)
        refused = [c for c in named(calls, "QueryInterface") if not c["answered"]]
        self.assertTrue(any(c["object"] == "Controller" for c in refused), refused)
        self.assertTrue(any(c["object"] == "WebView" for c in refused), refused)
        self.assertEqual(named(calls, "ICoreWebView2Controller2.put_DefaultBackgroundColor"), [])
        run.play(event="navigation", uri=SITE)
        run.play(event="web_message", source=SITE,
                 json=json.dumps({"id": 1, "command": "window:title", "args": "null",
                                  "document": TOP_DOCUMENT}))
        replies = named(run.calls(), "ICoreWebView2.PostWebMessageAsJson")
        self.assertEqual(json.loads(replies[-1]["json"])["value"], "Veskaro")
        self.assert_nothing_unimplemented(run)
        self.close_and_expect_success(run)


class Focus(ProgramCase):
    PROGRAMMATIC = 0  # COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC

    def focus_moves(self, run):
        return [c["reason"] for c in named(run.calls(), "ICoreWebView2Controller.MoveFocus")]

    def test_the_keyboard_focus_reaches_the_page(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.wait_for_call("ICoreWebView2Controller.MoveFocus")
        self.assertEqual(set(self.focus_moves(run)), {self.PROGRAMMATIC}, "at start")
        before = len(self.focus_moves(run))
        run.play(event="focus_window")
        self.assertGreater(len(self.focus_moves(run)), before, "back in the window")
        self.assertEqual(set(self.focus_moves(run)), {self.PROGRAMMATIC})

    def test_the_engine_hears_of_every_move(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        before = len(named(run.calls(), "ICoreWebView2Controller.NotifyParentWindowPositionChanged"))
        run.play(event="move_window", x=321, y=123)
        after = named(run.calls(), "ICoreWebView2Controller.NotifyParentWindowPositionChanged")
        self.assertGreater(len(after), before)
        self.close_and_expect_success(run)


class SecondStart(ProgramCase):
    def start_second_copy(self, run):
        """Starts the program again, as the user would, and returns how it ended."""
        log = run.folder / "second-calls.jsonl"
        # With Wine itself: the runner's start-up lock can be held while the first copy runs.
        environment = dict(os.environ, VESKARO_STANDIN_LOG=windows_path(log),
                           WINEPREFIX=str(wine_prefix()), WINEDLLOVERRIDES="mscoree,mshtml=")
        second = subprocess.run(["wine", str(run.folder / "veskaro-desktop.exe")],
                                env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=WAIT_SECONDS, check=False)
        self.assertFalse(log.is_file() and log.read_text(encoding="utf-8").strip(),
                         "the second copy made no web view")
        return second

    def test_a_second_start_restores_the_minimized_window_with_the_focus_in_the_page(self):
        state_file = user_folder("Roaming") / IDENTIFIER / ".window-state.json"
        self.addCleanup(lambda: state_file.unlink(missing_ok=True))
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        opened = window_report(run)
        run.play(event="show_window", how="minimize")
        self.assertTrue(window_report(run)["minimized"])
        focus_moves = len(named(run.calls(), "ICoreWebView2Controller.MoveFocus"))

        second = self.start_second_copy(run)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stderr, b"")
        deadline = time.monotonic() + WAIT_SECONDS
        report = window_report(run)
        while (report["minimized"] or not report["foreground"]) and time.monotonic() < deadline:
            time.sleep(0.1)
            report = window_report(run)
        self.assertEqual({key: report[key] for key in
                          ("minimized", "visible", "foreground", "focus_in_window")},
                         {"minimized": False, "visible": True, "foreground": True,
                          "focus_in_window": True}, report)
        self.assertEqual(report["outer"], opened["outer"], "where it was")
        self.assertGreater(len(named(run.calls(), "ICoreWebView2Controller.MoveFocus")),
                           focus_moves, "the keyboard focus moved into the page")
        self.assertEqual(named(run.calls(), "ICoreWebView2Controller.put_Bounds")[-1]["bounds"],
                         report["client"])
        self.close_and_expect_success(run)


class PageCalls(ProgramCase):
    # (where the call comes from, through a frame?, the reply expected)
    CASES = [
        ("https://veskaro.ru/account", False, {"ok": True, "value": "Veskaro"}),
        ("https://example.com/", False, {"ok": False, "error": "command window:title not allowed"}),
        ("https://veskaro.ru/embedded", True, {"ok": True, "value": "Veskaro"}),
        ("https://example.com/ad", True, {"ok": False, "error": "command window:title not allowed"}),
    ]

    def test_the_window_title_is_answered_for_the_site_only(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        run.play(event="frame_created", name="embedded")
        for number, (source, in_frame, expected) in enumerate(self.CASES, start=1):
            with self.subTest(source=source, in_frame=in_frame):
                document = FRAME_DOCUMENT if in_frame else TOP_DOCUMENT
                message = json.dumps({"id": number, "command": "window:title", "args": "null",
                                      "document": document})
                if in_frame:
                    run.play(event="frame_message", frame=0, source=source, json=message)
                else:
                    run.play(event="web_message", source=source, json=message)
                posted = "Frame.PostWebMessageAsJson" if in_frame else \
                    "ICoreWebView2.PostWebMessageAsJson"
                replies = [json.loads(c["json"]) for c in named(run.calls(), posted)]
                reply = next((r for r in replies if r.get("id") == number), None)
                self.assertEqual(reply, {"kind": "veskaro-native-reply", "id": number,
                                         "document": document, **expected})
        self.assert_nothing_unimplemented(run)

    def test_a_frames_events_reach_that_frame_only(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        run.play(event="frame_created", name="embedded")

        def from_frame(message):
            run.play(event="frame_message", frame=0, source="https://veskaro.ru/embedded",
                     json=json.dumps({**message, "document": FRAME_DOCUMENT}))

        from_frame({"id": 1, "command": "event:listen", "args": json.dumps({"event": "cart"})})
        from_frame({"id": 2, "channel": "events"})
        run.play(event="web_message", source=SITE,
                 json=json.dumps({"id": 3, "command": "event:emit", "document": TOP_DOCUMENT,
                                  "args": json.dumps({"event": "cart", "payload": {"n": 1}})}))
        self.assertEqual(reply_to(run, 3)["ok"], True)
        to_frame = [json.loads(c["json"]) for c in named(run.calls(), "Frame.PostWebMessageAsJson")]
        waited = next((r for r in to_frame if r.get("id") == 2), None)
        self.assertEqual(waited, {"kind": "veskaro-native-reply", "id": 2, "document": FRAME_DOCUMENT,
                                  "ok": True, "value": [{"kind": "veskaro-event", "event": "cart",
                                                         "payload": {"n": 1}}]})
        self.assertEqual([m for m in posted_messages(run) if m.get("id") != 3], [],
                         "nothing for the top document")
        self.close_and_expect_success(run)


class EngineEvents(ProgramCase):
    """The engine's requests reach the window's rules and their answers go back to the engine."""

    def opened(self):
        log = Path(os.environ["VESKARO_OPENER_LOG"])
        return log.read_text(encoding="utf-8").splitlines() if log.is_file() else []

    def test_new_windows_stay_in_the_window_or_go_to_the_system(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        run.play(event="new_window", uri="https://veskaro.ru/news", user_initiated=True)
        run.play(event="new_window", uri="https://example.com/outside", user_initiated=True)
        settled = named(run.calls(), "new_window_settled")
        self.assertEqual([s["handled"] for s in settled], [True, True], "never a second window")
        run.wait_for(lambda c: c["call"] == "ICoreWebView2.Navigate" and
                     c["uri"] == "https://veskaro.ru/news", "the internal address in the window")
        deadline = time.monotonic() + WAIT_SECONDS
        while "https://example.com/outside" not in self.opened() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("https://example.com/outside", self.opened())
        self.assertNotIn("https://veskaro.ru/news", self.opened())

    def test_a_flood_of_outside_windows_without_presses_is_limited_as_on_linux(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        flood = [f"https://example.com/flood/{n}" for n in range(10)]
        with open(run.events, "a", encoding="utf-8") as events:  # all at once, as a loop would
            for address in flood:
                events.write(json.dumps({"event": "new_window", "uri": address,
                                         "user_initiated": False}) + "\n")
        run.wait_for(lambda c: len(named(run.calls(), "new_window_settled")) == len(flood),
                     "every request settled")
        time.sleep(2)  # the opener runs in the background
        opened = [a for a in self.opened() if a.startswith("https://example.com/flood/")]
        self.assertGreaterEqual(len(opened), 1)
        self.assertLessEqual(len(opened), 4, "a burst of three, then one a second")
        self.assertIn("https://example.com/flood/", run.errors(), "the refusals have their line")
        run.play(event="close_window")
        self.assertEqual(run.wait_for_exit(), 0, run.errors())

    # (kind, address, the state the window leaves: 0 default (the engine asks), 1 allowed)
    PERMISSIONS = [
        ("camera", "https://veskaro.ru/call", 1),
        ("microphone", "https://veskaro.ru/call", 1),
        ("camera", "https://example.com/", 0),
        ("geolocation", "https://veskaro.ru/", 0),
    ]

    def test_permission_requests_follow_the_camera_rule(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        for kind, uri, state in self.PERMISSIONS:
            with self.subTest(kind=kind, uri=uri):
                run.play(event="permission", kind=kind, uri=uri)
                settled = named(run.calls(), "permission_settled")[-1]
                self.assertEqual((settled["uri"], settled["state"]), (uri, state))

    def downloads_folder(self):
        return user_folder_of("Downloads")

    def test_a_download_lands_in_the_downloads_folder_and_only_a_finished_one_is_revealed(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        name = f"veskaro-report-{os.getpid()}.pdf"
        self.addCleanup(lambda: (self.downloads_folder() / name).unlink(missing_ok=True))
        # The engine proposes a folder of its own; the program still saves into Downloads.
        run.play(event="download", uri="https://veskaro.ru/files/report.pdf",
                 path="C:\\users\\Public\\" + name, total=10)
        settled = named(run.calls(), "download_settled")[-1]
        self.assertEqual((settled["cancelled"], settled["handled"]), (False, False),
                         "the web view's own download UI stays on")
        expected = "C:\\users\\" + getpass.getuser() + "\\Downloads\\" + name
        self.assertEqual(settled["path"], expected)
        run.play(event="download_progress", download=0, bytes=10)
        run.play(event="download_end", download=0, state="completed")
        self.assertEqual((self.downloads_folder() / name).read_bytes(), b"x" * 10)
        reveals = named(run.calls(), "SHOpenFolderAndSelectItems")
        self.assertEqual([r["path"] for r in reveals], [expected])

        self.close_and_expect_success(run)
        assert_every_handler_removed(self, run)

        # A failed one reveals nothing. A new run: a window downloads on its own only once a
        # minute, whatever documents it loads.
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        run.play(event="download", uri="https://veskaro.ru/files/broken.pdf",
                 path="C:\\users\\Public\\broken.pdf", total=10)
        self.assertFalse(named(run.calls(), "download_settled")[-1]["cancelled"])
        run.play(event="download_end", download=0, state="interrupted")
        self.assertEqual(named(run.calls(), "SHOpenFolderAndSelectItems"), [])
        self.close_and_expect_success(run)
        assert_every_handler_removed(self, run)

    def test_the_theme_follows_the_systems_app_theme(self):
        self.addCleanup(set_app_theme, None)
        set_app_theme(1)
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        listen = {"event": "app:theme-changed"}

        def post(message):
            run.play(event="web_message", source=SITE,
                     json=json.dumps({**message, "document": TOP_DOCUMENT}))

        post({"id": 1, "command": "app:listen", "args": json.dumps(listen)})

        def theme(number):
            post({"id": number, "command": "window:theme", "args": "null"})
            return reply_to(run, number)

        def events_in(number):
            """The events the document's wait with this number was answered with."""
            reply = reply_to(run, number)
            return [(e["event"], e["payload"]) for e in reply["value"]] if reply else []

        self.assertEqual(theme(2), {"kind": "veskaro-native-reply", "id": 2, "ok": True,
                                    "document": TOP_DOCUMENT, "value": "light"})
        set_app_theme(0)
        self.assertEqual(theme(3)["value"], "dark", "read when asked")
        # The page's channel waits for its events, as it does once it listens.
        post({"id": 4, "channel": "events"})
        run.play(event="setting_change", setting="ImmersiveColorSet")
        run.play(event="setting_change", setting="ImmersiveColorSet")  # no change: no event
        run.play(event="setting_change", setting="intl")
        self.assertEqual(events_in(4), [("app:theme-changed", {"label": "main", "theme": "dark"})])
        post({"id": 5, "channel": "events"})
        self.assertEqual(events_in(5), [], "nothing more yet")
        set_app_theme(1)
        run.play(event="setting_change", setting="ImmersiveColorSet")
        self.assertEqual(events_in(5), [("app:theme-changed", {"label": "main", "theme": "light"})])
        self.close_and_expect_success(run)


class ProcessFailures(ProgramCase):
    BROWSER = 0  # COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
    RENDERER = 1  # COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
    GPU = 6  # COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED
    LINE = "web view process failed: "

    def test_a_failed_browser_process_brings_the_site_back_at_most_once_in_ten_seconds(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="process_failed", kind=self.BROWSER)
        run.wait_for(lambda c: c["call"] == "ICoreWebView2.Navigate" and
                     len(named(run.calls(), "ICoreWebView2.Navigate")) == 2,
                     "the site loaded in a new web view")
        calls = run.calls()
        self.assertEqual(len(named(calls, "CreateCoreWebView2EnvironmentWithOptions")), 2)
        self.assertEqual(named(calls, "ICoreWebView2.Navigate")[-1]["uri"], SITE)
        closed = index_of(calls, lambda c: c["call"] == "ICoreWebView2Controller.Close")
        second = [i for i, c in enumerate(calls)
                  if c["call"] == "CreateCoreWebView2EnvironmentWithOptions"][1]
        self.assertLess(closed, second, "the old web view closed first")
        scripts = named(calls, "ICoreWebView2.AddScriptToExecuteOnDocumentCreated")
        self.assertEqual(len(scripts) % 2, 0)
        half = len(scripts) // 2
        self.assertEqual([c["script"] for c in scripts[:half]],
                         [c["script"] for c in scripts[half:]], "the same scripts again")
        self.assertEqual(run.errors().count("\n"), 1, run.errors())
        self.assertTrue(run.errors().startswith(self.LINE), run.errors())

        # Again at once: left as it is, with its line.
        run.play(event="process_failed", kind=self.BROWSER)
        run.play(event="process_failed", kind=self.GPU)
        self.assertEqual(len(named(run.calls(), "CreateCoreWebView2EnvironmentWithOptions")), 2)
        self.assertEqual(run.errors().count(self.LINE), 3, run.errors())
        run.play(event="close_window")
        self.assertEqual(run.wait_for_exit(), 0, run.errors())
        assert_every_handler_removed(self, run)

    # (what fails from now on, whether the call itself refuses, its HRESULT; the error the line
    # gives, as start-up gives it)
    REMAKE_FAILURES = [
        ("environment", False, "0x80070002", "cannot create the web view (0x80070002)"),
        ("controller", False, "0x80070005", "cannot create the web view (0x80070005)"),
        ("controller", True, "0x8007000E", "cannot create the web view (0x8007000E)"),
        ("environment", True, "0x80004005", "cannot start the web view (0x80004005)"),
    ]

    def test_a_web_view_that_cannot_be_made_again_ends_the_program_with_its_line(self):
        state_file = user_folder("Roaming") / IDENTIFIER / ".window-state.json"
        self.addCleanup(lambda: state_file.unlink(missing_ok=True))
        for what, at_once, result, error in self.REMAKE_FAILURES:
            with self.subTest(what=what, at_once=at_once):
                state_file.unlink(missing_ok=True)
                run = self.start()
                run.wait_for_call("ICoreWebView2.Navigate")
                run.play(event="move_window", x=210, y=160)
                run.play(event="fail_creation", what=what, result=result, at_once=at_once)
                run.play(event="process_failed", kind=self.BROWSER)
                self.assertEqual(run.wait_for_exit(), ABNORMAL_STATUS)
                # Two lines (CR LF: standard error is in text mode): the failure and its remedy,
                # then the remedy's failure; the window is not left blank.
                self.assertEqual(run.errors(),
                                 self.LINE + "the browser process ended; making the web view "
                                 "again and loading the site\r\n" +
                                 self.LINE + error + "; the program ends\r\n")
                calls = run.calls()
                self.assertEqual(len(named(calls, "CreateCoreWebView2EnvironmentWithOptions")), 2)
                self.assertEqual(len(named(calls, "ICoreWebView2.Navigate")), 1)
                assert_every_handler_removed(self, run)
                # The window's place is kept, as on any exit.
                saved = json.loads(state_file.read_text(encoding="utf-8"))["main"]
                self.assertEqual((saved["x"], saved["y"]), (210, 160))

    def test_a_failed_render_process_reloads_the_page(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="process_failed", kind=self.RENDERER)
        self.assertEqual(len(named(run.calls(), "ICoreWebView2.Reload")), 1)
        self.assertEqual(len(named(run.calls(), "CreateCoreWebView2EnvironmentWithOptions")), 1)
        self.assertIsNone(run.process.poll())
        self.assertEqual(run.errors().count(self.LINE), 1, run.errors())
        run.play(event="close_window")
        self.assertEqual(run.wait_for_exit(), 0, run.errors())


class LoadFailures(ProgramCase):
    """A top document that did not load gives way to the window's own screen (the same document
    the Linux program shows), tried again on a timer in the screen's own place."""
    # (COREWEBVIEW2_WEB_ERROR_STATUS, a part of the reason the screen gives)
    REASONS = [
        (13, "Адрес сайта не найден"),  # HOST_NAME_NOT_RESOLVED
        (12, "Не удалось подключиться к серверу"),  # CANNOT_CONNECT
        (7, "Сервер не ответил вовремя"),  # TIMEOUT
        (5, "сертификат сервера не прошёл проверку"),  # CERTIFICATE_IS_INVALID
    ]
    CANCELLED = 14  # COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED
    CALL = json.dumps({"id": 7, "command": "window:title", "args": "null", "document": TOP_DOCUMENT})
    REFUSED = {"kind": "veskaro-native-reply", "id": 7, "document": TOP_DOCUMENT, "ok": False,
               "error": "command window:title not allowed"}

    def screens(self, run):
        return [c["html"] for c in named(run.calls(), "ICoreWebView2.NavigateToString")]

    def reply_to_call(self, run, source):
        before = len(named(run.calls(), "ICoreWebView2.PostWebMessageAsJson"))
        run.play(event="web_message", source=source, json=self.CALL)
        replies = named(run.calls(), "ICoreWebView2.PostWebMessageAsJson")[before:]
        self.assertEqual(len(replies), 1)
        return json.loads(replies[0]["json"])

    def visible_bars(self, run):
        run.play(event="describe_windows")
        children = named(run.calls(), "windows")[-1]["children"]
        return [w for w in children if w["class"] == "veskaro-outside-bar" and w["visible"]]

    def test_a_site_page_that_did_not_load_shows_the_screen_and_is_tried_again(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE, success=False, status=self.REASONS[0][0])
        run.wait_for_call("screen_committed")
        self.assertEqual(len(self.screens(run)), 1)
        screen = self.screens(run)[0]
        for text in ("Нет соединения с Veskaro", self.REASONS[0][1], "Повторить",
                     'lang="ru"', "rgb(5,5,10)"):
            self.assertIn(text, screen)
        self.assertEqual(self.visible_bars(run), [], "the screen stands for the site's page")

        retry = run.wait_for(lambda c: c["call"] == "ICoreWebView2.ExecuteScript", "a retry")
        self.assertEqual(retry["script"], f'location.replace("{SITE}")')

        # Nothing on the screen is answered, whatever origin a message claims.
        for source in ("about:blank", SITE):
            with self.subTest(source=source):
                self.assertEqual(self.reply_to_call(run, source), self.REFUSED)

        # Each failure in a row shows its reason; the site's page ends the screen.
        for status, reason in self.REASONS[1:]:
            with self.subTest(status=status):
                shown = len(self.screens(run))
                run.play(event="navigation", uri=SITE, success=False, status=status)
                self.assertEqual(len(self.screens(run)), shown + 1)
                self.assertIn(reason, self.screens(run)[-1])
        run.play(event="navigation", uri=SITE)
        self.assertEqual(self.reply_to_call(run, SITE)["value"], "Veskaro")
        self.assert_nothing_unimplemented(run)
        self.close_and_expect_success(run)

    def test_an_outside_page_that_did_not_load_leads_back_to_the_site(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri="https://id.example.com/sign-in", success=False,
                 status=self.REASONS[1][0])
        run.wait_for_call("screen_committed")
        screen = self.screens(run)[0]
        for text in ("Страница не открылась", "Вернуться на Veskaro",
                     f'location.replace("{SITE}")'):
            self.assertIn(text, screen)
        self.assertNotIn("Повторить", screen)
        self.assertEqual(len(self.visible_bars(run)), 1, "an outside page's screen keeps the bar")

    def test_a_cancelled_navigation_shows_nothing(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE, success=False, status=self.CANCELLED)
        self.assertEqual(self.screens(run), [])
        self.assert_nothing_unimplemented(run)


class OutsideBar(ProgramCase):
    """Somebody else's page in the window gets the bar that says whose it is."""

    def windows(self, run):
        run.play(event="describe_windows")
        return named(run.calls(), "windows")[-1]

    def bar(self, run):
        bars = [w for w in self.windows(run)["children"] if w["class"] == "veskaro-outside-bar"]
        return bars[0] if bars and bars[0]["visible"] else None

    def last_bounds(self, run):
        return named(run.calls(), "ICoreWebView2Controller.put_Bounds")[-1]

    def test_an_outside_page_shows_the_bar_and_the_site_hides_it(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        self.assertIsNone(self.bar(run))

        run.play(event="navigation", uri="https://example.com/landing")
        bar = self.bar(run)
        self.assertIsNotNone(bar)
        self.assertEqual(bar["text"], "Страница другого сайта")
        texts = {child["class"].lower(): child["text"] for child in bar["children"]}
        self.assertEqual(texts["button"], "Вернуться на Veskaro")
        self.assertIn("example.com", texts["static"])
        bounds = self.last_bounds(run)
        self.assertEqual(bounds["bounds"][1], bar["rect"][3], "the page starts below the bar")
        self.assertGreater(bar["rect"][3], 0)
        self.assertEqual(bounds["bounds"][3], bounds["parent_client"][3])

        navigations = len(named(run.calls(), "ICoreWebView2.Navigate"))
        run.play(event="click_button", text="Вернуться на Veskaro")
        self.assertEqual(named(run.calls(), "ICoreWebView2.Navigate")[navigations:][0]["uri"],
                         SITE)
        run.play(event="navigation", uri=SITE)
        self.assertIsNone(self.bar(run))
        bounds = self.last_bounds(run)
        self.assertEqual(bounds["bounds"], bounds["parent_client"])
        self.assert_nothing_unimplemented(run)
        self.close_and_expect_success(run)


class ChannelInChromium(ProgramCase):
    """The page side of the channel: the scripts the program registers, run in Chromium with a
    window.chrome.webview stand-in, and every message they post answered by the program."""

    DRIVER = Path(__file__).resolve().parent / "channel_in_chromium.mjs"
    FRAMES = {"own": 0, "other": 1}  # the stand-in's frames, in the order they were made

    def answer(self, run, message):
        """Plays one posted message to the program; what the program then posted to any of the
        documents (a reply, or a wait's answer for another frame), as [{frame, json}]."""
        posts = ("Frame.PostWebMessageAsJson", "ICoreWebView2.PostWebMessageAsJson")
        before = len([c for c in run.calls() if c["call"] in posts])
        if message["frame"] != "top":
            run.play(event="frame_message", frame=self.FRAMES[message["frame"]],
                     source=message["source"], json=message["json"])
        else:
            run.play(event="web_message", source=message["source"], json=message["json"])
        names = {number: name for name, number in self.FRAMES.items()}
        return [{"frame": names[c["frame"]] if c["call"] == posts[0] else "top", "json": c["json"]}
                for c in [c for c in run.calls() if c["call"] in posts][before:]]

    def test_the_registered_channel_works_in_chromium(self):
        run = self.start()
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="navigation", uri=SITE)
        for name in self.FRAMES:
            run.play(event="frame_created", name=name)
        scripts = [c["script"] for c in
                   named(run.calls(), "ICoreWebView2.AddScriptToExecuteOnDocumentCreated")]
        scripts_file = run.folder / "scripts.json"
        scripts_file.write_text(json.dumps(scripts), encoding="utf-8")
        repository = Path(__file__).resolve().parents[3]
        errors = run.folder / "node-stderr.txt"
        with open(errors, "wb") as error_file:
            driver = subprocess.Popen(["node", str(self.DRIVER), str(scripts_file)],
                                      cwd=repository, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=error_file, text=True,
                                      bufsize=1)
            done = False
            try:
                for line in driver.stdout:
                    message = json.loads(line)
                    if message.get("done"):
                        done = True
                        break
                    reply = self.answer(run, message)
                    driver.stdin.write(json.dumps({"seq": message["seq"], "reply": reply}) + "\n")
                    driver.stdin.flush()
            finally:
                driver.stdin.close()
                status = driver.wait(timeout=WAIT_SECONDS)
        self.assertTrue(done and status == 0, errors.read_text(encoding="utf-8", errors="replace"))
        self.close_and_expect_success(run)


class Taskbar(ProgramCase):
    # Wine 8 keeps neither the process's nor the window's AppUserModelID, so neither reads back;
    # its window property store logs each key it is given, which shows the window is given one.
    APP_USER_MODEL_ID_KEY = "{9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3},5"

    def test_the_window_is_given_the_taskbar_identifier(self):
        run = self.start(wine_debug="-all,err+seh,fixme+shell")
        run.wait_for_call("ICoreWebView2.Navigate")
        run.play(event="close_window")
        self.assertEqual(run.wait_for_exit(), 0, run.errors())
        given = re.findall(r"window_prop_store_SetValue [0-9A-Fa-f]+, \{(\{[^}]*\},\d+)\}",
                           run.errors())
        self.assertEqual(given, [self.APP_USER_MODEL_ID_KEY], run.errors())


class Ending(ProgramCase):
    def state_file(self):
        return user_folder("Roaming") / IDENTIFIER / ".window-state.json"

    def test_closing_the_window_writes_its_state_in_the_exact_layout_and_ends_with_success(self):
        self.addCleanup(lambda: self.state_file().unlink(missing_ok=True))
        # (what the user does before closing, as events; the record expected, from the window's
        # places before and after: the first, the one before the last change, the last)
        cases = [
            ("as it opened", [],
             lambda first, before, last: record(LOGICAL_SIZE, last, [0, 0], False)),
            ("moved", [dict(event="move_window", x=200, y=150)],
             lambda first, before, last: record(LOGICAL_SIZE, [200, 150], first, False)),
            ("resized, moved and maximized",
             [dict(event="resize_window", width=1000, height=700),
              dict(event="move_window", x=120, y=90),
              dict(event="show_window", how="maximize")],
             lambda first, before, last: record(client_size(before), last, [120, 90], True)),
        ]
        for name, events, expected in cases:
            with self.subTest(name):
                self.state_file().unlink(missing_ok=True)
                run = self.start()
                run.wait_for_call("ICoreWebView2.Navigate")
                first = window_report(run)
                before = first
                for event in events:
                    before = window_report(run)
                    run.play(**event)
                last = window_report(run)
                self.close_and_expect_success(run)
                self.assertTrue(named(run.calls(), "ICoreWebView2Controller.Close"))
                # Byte for byte as the Linux program writes it: two-space indents, LF line
                # breaks, none at the end.
                text = self.state_file().read_bytes().decode("utf-8")
                table = json.loads(text)
                self.assertEqual(list(table), ["main"])
                self.assertEqual(list(table["main"]), RECORD_MEMBERS, "members and their order")
                self.assertEqual(table["main"], expected(first["outer"][:2], before,
                                                         last["outer"][:2]), (first, before, last))
                self.assertEqual(text, json.dumps(table, indent=2), "layout of the file")

    # (what fails, its setting, the HRESULT)
    FAILURES = [
        ("environment", "environment_result", "0x80070002"),
        ("controller", "controller_result", "0x80070005"),
    ]

    def test_a_web_view_that_cannot_be_made_ends_the_program_with_the_failure_line(self):
        for what, setting, result in self.FAILURES:
            with self.subTest(what=what):
                run = self.start(**{setting: result})
                self.assertEqual(run.wait_for_exit(), ABNORMAL_STATUS)
                # One line; the C runtime writes standard error in text mode (CR LF).
                self.assertEqual(run.errors(),
                                 START_FAILURE + f"cannot create the web view ({result})\r\n")

    def test_closing_while_the_web_view_is_being_made_ends_with_success(self):
        # The user closes the window while the engine is still making its controller: a normal
        # end, with the window's state written, not a start-up failure.
        self.state_file().unlink(missing_ok=True)
        run = self.start(controller_delay_ms=3000)
        run.wait_for_call("ICoreWebView2Environment.CreateCoreWebView2Controller")
        self.close_and_expect_success(run)
        self.assertTrue(self.state_file().is_file())
        self.assertEqual(named(run.calls(), "ICoreWebView2.Navigate"), [])


def record(client, place, previous, maximized):
    """A window's record as the state file holds it."""
    return {"width": client[0], "height": client[1], "x": place[0], "y": place[1],
            "prev_x": previous[0], "prev_y": previous[1], "maximized": maximized,
            "visible": True, "decorated": True, "fullscreen": False}


class Restoring(ProgramCase):
    """A saved place, size and maximized state are there when the window is first shown."""

    # (saved record, what the first showing must be: outer left and top, client size, maximized)
    CASES = [
        ({"width": 1000, "height": 700, "x": 200, "y": 150, "prev_x": 200, "prev_y": 150,
          "maximized": False}, ([200, 150], [1000, 700], False)),
        ({"width": 900, "height": 600, "x": 0, "y": 0, "prev_x": 300, "prev_y": 200,
          "maximized": True}, (None, None, True)),
    ]

    def test_the_saved_state_is_applied_before_the_window_is_first_shown(self):
        state_file = user_folder("Roaming") / IDENTIFIER / ".window-state.json"
        state_file.parent.mkdir(parents=True, exist_ok=True)
        self.addCleanup(lambda: state_file.unlink(missing_ok=True))
        for saved, (place, client, maximized) in self.CASES:
            with self.subTest(saved=saved):
                record = {**saved, "visible": True, "decorated": True, "fullscreen": False}
                state_file.write_text(json.dumps({"main": record}), encoding="utf-8")
                run = self.start()
                run.wait_for_call("ICoreWebView2.Navigate")
                first = run.wait_for_call("window_shown")
                self.assertEqual(first["maximized"], maximized, first)
                if place is not None:
                    self.assertEqual(first["outer"][:2], place, first)
                    self.assertEqual(first["client_size"], client, first)
                self.close_and_expect_success(run)


class Scaling(ProgramCase):
    """The client area is the window's logical size at the display's scale, from the first
    showing on."""

    DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"

    def set_dpi(self, dpi):
        command = ["reg", "add", self.DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD",
                   "/d", str(dpi), "/f"] if dpi else \
            ["reg", "delete", self.DESKTOP_KEY, "/v", "LogPixels", "/f"]
        subprocess.run([OPTIONS.wine, *command], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    # (the display's DPI, None for Wine's default of 96; the client size first shown)
    CASES = [(None, [1280, 840]), (144, [1920, 1260])]

    def test_the_client_area_is_the_logical_size_at_every_scale(self):
        state_file = user_folder("Roaming") / IDENTIFIER / ".window-state.json"
        self.addCleanup(lambda: self.set_dpi(None))
        for dpi, client in self.CASES:
            with self.subTest(dpi=dpi):
                state_file.unlink(missing_ok=True)
                self.set_dpi(dpi)
                run = self.start()
                run.wait_for_call("ICoreWebView2.Navigate")
                first = run.wait_for_call("window_shown")
                self.assertEqual(first["client_size"], client, first)
                self.assertFalse(first["maximized"])
                self.close_and_expect_success(run)
        state_file.unlink(missing_ok=True)


def app_version():
    identity = (Path(__file__).resolve().parents[3] / "config" / "identity.hpp").read_text()
    return re.search(r'APP_VERSION = "([^"]+)"', identity).group(1)


def bridge_script():
    """The filled bridge script of this build, printed by the build's own program."""
    printed = subprocess.run([OPTIONS.wine, OPTIONS.bridge_printer], check=True,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE).stdout
    return printed.decode("utf-8")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--bridge-printer", required=True)
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.bridge_script = bridge_script()
    window_manager = None
    if os.environ.get("DISPLAY") and shutil.which("openbox"):
        window_manager = subprocess.Popen(["openbox"], stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    finally:
        if window_manager is not None:
            window_manager.terminate()
            window_manager.wait()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
