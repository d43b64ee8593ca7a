"""What a page may ask the program through its page commands, and from where (fixtures/pages.js)."""

import os
import re
import time
from pathlib import Path

from desktop import poll
from fixture_site import FixtureSite
from harness import E2ETestCase

IDENTITY = Path(__file__).resolve().parents[2] / "config" / "identity.hpp"
OTHER_PORT = 8443


def identity_constant(name):
    """A constant of config/identity.hpp, the one place that states who the application is."""
    match = re.search(rf'\b{name}\s*=\s*"([^"]*)"', IDENTITY.read_text())
    if not match:
        raise AssertionError(f"no {name} in {IDENTITY}")
    return match.group(1)


# The calls fixtures/pages.js makes, by name, in order.
GRANTED = ["title", "inner_size", "webview_size", "webview_position", "monitors", "current_monitor",
           "primary_monitor", "scale_factor", "windows", "version", "join"]
REFUSED = {"set_size": "window:set_size", "close": "window:close", "open_url": "opener:open_url",
           "save_state": "window_state:save"}
MALFORMED = ["nul_title", "nul_open_url", "surrogate_title", "surrogate_open_url", "tostring_null"]
CALLS = GRANTED + list(REFUSED) + MALFORMED


class PageCommands(E2ETestCase):
    """Each test starts the program and lets pages.js run its calls where the test puts it. Every
    call carries a forged "origin" naming the site: only the frame's own origin may count."""

    @classmethod
    def setUpClass(cls):
        cls.version = identity_constant("APP_VERSION")
        cls.product = identity_constant("PRODUCT_NAME")
        # The same pages on https://veskaro.ru:8443, a server of their own with a log of its own.
        cls.other_port = FixtureSite(os.environ["E2E_LEAF_CERT"], os.environ["E2E_LEAF_KEY"],
                                     https_port=OTHER_PORT, http_port=OTHER_PORT + 1).start()
        cls.addClassCleanup(cls.other_port.stop)

    # ---- what the pages reported ---------------------------------------------------------------
    def replies(self, site, since, context, extra=()):
        """name -> the reply to that call from the page running in `context`, once it is done."""
        expected = sorted([*CALLS, *extra])
        done = site.wait_report("done", since, 30, lambda e: e.value["context"] == context)
        # The page counted the replies it got: one each, also for the malformed calls.
        self.assertEqual(done.value["counts"], {name: 1 for name in expected}, f"replies in {context}")

        def answered():
            out = {e.value["name"]: e.value for e in site.reports("reply", since)
                   if e.value["context"] == context}
            return out if sorted(out) == expected else None
        # Each report is a request of its own, so they may reach the site in any order.
        return poll(answered, 20, what=f"the reports of every reply in {context}")

    def assert_refused(self, reply, what):
        self.assertIs(reply["ok"], False, f"{what}: {reply}")
        self.assertIsInstance(reply.get("error"), str, f"{what}: {reply}")
        self.assertNotIn("value", reply, f"{what}: {reply}")

    # ---- nothing the pages asked for happened ----------------------------------------------------
    def snapshot(self, prog):
        return {"geometry": self.env.desktop.geometry(prog.wid),
                "windows": self.env.desktop.visible_windows(prog.pid)}

    def assert_nothing_changed(self, prog, before):
        self.assertTrue(prog.running(), "the program still runs")
        self.assertEqual(self.snapshot(prog), before, "the window's place, size and count")
        self.assertEqual(prog.captured(), [], "nothing handed to the system's URL handler")
        self.assertEqual(list(prog.dir.rglob("*window-state*")), [], "no window-state file written")
        self.assertEqual(prog.stderr_text(), "", "nothing on stderr")

    def assert_all_refused(self, replies, context):
        for name in CALLS:
            with self.subTest(context=context, call=name):
                self.assert_refused(replies[name], f"{context}: {name}")
                if name not in MALFORMED:
                    self.assertRegex(replies[name]["error"], r"^command \S+ not allowed$")

    # ---- the site's own page -------------------------------------------------------------------
    def test_own_page_reads_the_window_and_is_refused_what_acts(self):
        prog = self.launch("pages.html", "own", wait_page=False, cleanup=self.addCleanup)
        before = self.snapshot(prog)
        replies = self.replies(self.env.site, prog.since, "top", extra=["listen"])
        values = {name: replies[name].get("value") for name in GRANTED}
        for name in GRANTED:
            self.assertIs(replies[name]["ok"], True, replies[name])

        _, _, width, height = before["geometry"]
        screen_w, screen_h = self.env.desktop.screen_size()
        monitor = values["monitors"][0] if values["monitors"] else None
        self.assertEqual(values["title"], self.product)
        self.assertEqual(values["version"], self.version)
        self.assertEqual(values["join"], "a/b.txt")
        self.assertEqual(values["scale_factor"], 1)
        self.assertEqual(values["windows"], ["main"])
        # The web view fills the client area, which is what the window manager sees of the window.
        self.assertEqual(values["inner_size"], {"width": width, "height": height})
        self.assertEqual(values["webview_size"], values["inner_size"])
        self.assertEqual(values["webview_position"], {"x": 0, "y": 0})
        self.assertEqual(len(values["monitors"]), 1, values["monitors"])
        self.assertEqual({k: monitor[k] for k in ("position", "size", "scale_factor")},
                         {"position": {"x": 0, "y": 0}, "size": {"width": screen_w, "height": screen_h},
                          "scale_factor": 1})
        self.assertIsInstance(monitor["name"], str)
        self.assertEqual(values["current_monitor"], monitor)
        self.assertEqual(values["primary_monitor"], monitor)

        for name, command in REFUSED.items():
            with self.subTest(call=name):
                self.assert_refused(replies[name], name)
                self.assertEqual(replies[name]["error"], f"command {command} not allowed")
        # Refused whole: cut at its NUL or lone surrogate, "nul_title" or "surrogate_title" would
        # have been window:title and answered.
        for name in MALFORMED:
            with self.subTest(call=name):
                self.assert_refused(replies[name], name)

        # Another page of the site, a frame of this one, emits; this page's listener gets it.
        event = self.env.site.wait_report("event", prog.since, 20, lambda e: e.value["context"] == "top")
        self.assertEqual(event.value["event"], "pages/ping")
        self.assertEqual(event.value["payload"], {"from": "emitter", "n": 7})
        emitted = self.env.site.wait_report("reply", prog.since, 20, lambda e: e.value["name"] == "emit")
        self.assertIs(emitted.value["ok"], True, emitted.value)
        self.assert_nothing_changed(prog, before)

    # ---- every other origin --------------------------------------------------------------------
    def test_other_origins_are_refused_everything(self):
        cases = [  # context, where the page is, the site that logs its reports
            ("www", "https://www.veskaro.ru/pages.html", self.env.site),
            ("http", "http://veskaro.ru/pages.html", self.env.site),
            ("idp", "https://id.vk.com/pages.html", self.env.site),
            ("port", f"https://veskaro.ru:{OTHER_PORT}/pages.html", self.other_port),
        ]
        for context, address, site in cases:
            with self.subTest(context):
                since = site.mark()
                # Run names stay short: the program's socket lives under the run's folder, and
                # a socket path has at most 107 bytes.
                prog = self.launch("pages.html", context, wait_page=False, cleanup=self.addCleanup,
                                   redirect_home=f"{address}?context={context}")
                before = self.snapshot(prog)
                replies = self.replies(site, since, context)
                self.assert_all_refused(replies, context)
                self.assert_nothing_changed(prog, before)
                prog.stop()

    def test_outside_and_sandboxed_frames_are_refused_everything(self):
        prog = self.launch("pages_frames.html", "frame", wait_page=False, cleanup=self.addCleanup)
        before = self.snapshot(prog)
        for context in ("outside-frame", "sandboxed-frame"):
            replies = self.replies(self.env.site, prog.since, context)
            self.assert_all_refused(replies, context)
        hosts = {e.host for e in self.env.site.reports("done", prog.since)}
        self.assertEqual(hosts, {"outside.example", "veskaro.ru"}, "where the frames reported from")
        self.assert_nothing_changed(prog, before)


class FrameEvents(E2ETestCase):
    """Events reach the document that listened, a frame included, and no other document: not the
    top page of another site around a site frame, nor the next page after one that left with
    replies and events still on their way (fixtures/frame_events.html)."""

    # How long after the frame's last event a copy sent elsewhere would have been reported too.
    SETTLE_S = 1.5

    def messages(self, since, role):
        return [e.value for e in self.env.site.reports("channel-message", since)
                if e.value["role"] == role]

    def frame_event(self, since, event):
        return self.env.site.wait_report(
            "channel-message", since, 20,
            lambda e: e.value["role"] == "frame" and e.value["event"] == event).value

    def test_a_framed_site_pages_events_reach_the_frame_and_not_the_outside_top_page(self):
        prog = self.launch("frame_events.html", "frame-events", wait_page=False,
                           cleanup=self.addCleanup,
                           redirect_home="https://outside.example/frame_events.html?role=top")
        site = self.env.site
        self.assertEqual(site.wait_report("top-listen", prog.since, 30).value, [False, False],
                         "the outside top page may not listen")
        self.assertEqual(site.wait_report("frame-listen", prog.since, 30).value, [True, True])
        self.assertEqual(self.frame_event(prog.since, "frames/ping")["payload"], {"n": 1})

        self.env.desktop.activate(prog.wid)
        self.another_program_in_front()
        self.assertEqual(self.frame_event(prog.since, "app:window-blurred")["payload"],
                         {"label": "main"})
        time.sleep(self.SETTLE_S)
        self.assertEqual(self.messages(prog.since, "top"), [], "what reached the outside top page")
        self.assertTrue(prog.running())

    def test_replies_and_events_pending_when_a_page_leaves_never_reach_the_next_page(self):
        prog = self.launch("frame_events.html", "frame-backlog", wait_page=False,
                           cleanup=self.addCleanup,
                           redirect_home="https://veskaro.ru/frame_events.html?role=backlog")
        done = self.env.site.wait_report("next-done", prog.since, 60).value
        self.assertEqual(done, {"received": 0})
        self.assertEqual(self.messages(prog.since, "next"), [])
        self.assertTrue(prog.running())


def peak_and_current_kib(pid):
    """VmHWM and VmRSS of the process, in KiB."""
    fields = dict(line.split(":", 1) for line in Path(f"/proc/{pid}/status").read_text().splitlines() if ":" in line)
    return int(fields["VmHWM"].split()[0]), int(fields["VmRSS"].split()[0])


class OversizedCalls(E2ETestCase):
    """A call over the arguments' bound is refused in the page's own process: the program's main
    process never holds it, whether the caller may call or not."""

    GROWTH_KIB = 256 * 1024  # generous; the call itself is 512 MiB

    def test_an_oversized_call_never_reaches_the_main_process(self):
        for context, home in (("own", "big_call.html"), ("outside-frame", "big_call_frame.html")):
            with self.subTest(context):
                prog = self.launch(home, f"oversized-{context}", cleanup=self.addCleanup)
                _, before = peak_and_current_kib(prog.pid)
                reply = self.env.site.wait_report("big-reply", prog.since, 120,
                                                  lambda e: e.value["context"] == context).value
                self.assertIs(reply["ok"], False, reply)
                self.assertEqual(reply["error"], "the arguments are too large")
                peak, _ = peak_and_current_kib(prog.pid)
                self.assertLess(peak - before, self.GROWTH_KIB,
                                f"the main process grew from {before} KiB to a peak of {peak} KiB")
                self.assertTrue(prog.running())
                prog.stop()
