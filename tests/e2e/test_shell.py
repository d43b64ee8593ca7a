"""What the shell does with each answer of a new-window handler, through a small program on the real
shell (tests/shell/new_window_main.cpp). Its window shows fixtures/new_window.html, and it answers by
the requested path: /allow... allow, /create... create (a window "Made by the app", 640x480),
anything else deny. Each kind is asked for by window.open, by a target=_blank link and by one with
rel=opener."""

import os

from desktop import poll
from harness import E2ETestCase

HOME = "new_window.html"
MADE_TITLE = "Made by the app"
MADE_SIZE = (640, 480)
# ?via= the page sends, element that asks, whether the opened page sees its opener (a plain
# target=_blank link means noopener; the other two need a window related to the opener's).
WAYS = [("button", "open-{}", True), ("link", "link-{}", False), ("opener-link", "opener-link-{}", True)]


class NewWindows(E2ETestCase):
    """A fresh program per case: the windows that open must be the only new ones."""

    def setUp(self):
        # shell_exe is set on E2ETestCase by run_tests.py.
        if not os.path.isfile(self.shell_exe):
            self.skipTest(f"{self.shell_exe} is not built yet")

    def start(self, name):
        return self.launch(HOME, name, exe=self.shell_exe, cleanup=self.addCleanup)

    # ---- what the site and the desktop saw ---------------------------------------------------
    def target_requests(self, since):
        """(path, via) of every request for a target page since `since`."""
        return [(e.path, e.query.get("via")) for e in self.env.site.page_requests(since)
                if e.path.endswith("-target.html")]

    def wait_target(self, prog, since, kind, via):
        """The target page's own report: it loaded, where, and whether it sees its opener."""
        try:
            return self.env.site.wait_report("target", since, 30, lambda e: e.value.get("kind") == kind
                                             and e.value.get("href", "").endswith(f"?via={via}"))
        except AssertionError as e:
            raise AssertionError(f"{e}\nprogram stderr:\n{prog.stderr_tail()}") from None

    def wait_windows(self, prog, count):
        """The program's visible top-level windows once there are at least `count`."""
        def enough():
            if not prog.running():
                raise AssertionError(f"the program ended ({prog.proc.returncode}); stderr:\n{prog.stderr_tail()}")
            wins = self.env.desktop.visible_windows(prog.pid)
            return wins if len(wins) >= count else None
        return poll(enough, 30, what=f"{count} windows of the program")

    def wait_only(self, prog, wins, what):
        """Until exactly `wins` are the program's visible windows; the program must keep running."""
        def only():
            if not prog.running():
                raise AssertionError(f"the program ended ({prog.proc.returncode}) waiting for {what}; "
                                     f"stderr:\n{prog.stderr_tail()}")
            return self.env.desktop.visible_windows(prog.pid) == wins
        poll(only, 20, what=what)

    def window_title(self, wid):
        return self.env.desktop.xdotool("getwindowname", wid).rstrip("\n")

    def close(self, wid):
        """As a user closes a window: openbox's Close binding on the active window."""
        self.env.desktop.activate(wid)
        self.env.desktop.key("alt+F4")

    def assert_still_works(self, prog, wid, page):
        """`page` (its "ready" report) in window `wid` still answers a click: window and program live."""
        desktop = self.env.desktop
        desktop.activate(wid)
        x, y, _, _ = desktop.geometry(wid)
        left, top, width, height = page.value["rects"]["ping"]
        since = self.env.site.mark()
        desktop.click(int(x + left + width / 2), int(y + top + height / 2))
        self.env.site.wait_report("click", since, 20, lambda e: e.query["page"] == page.query["page"])
        self.assertTrue(prog.running())

    def assert_ends_cleanly(self, prog):
        code = prog.wait_exit(20)
        self.assertEqual(code, 0, f"exit status; stderr:\n{prog.stderr_tail()}")
        try:
            poll(lambda: not prog.survivors(), 10, what="the program's helper processes to end")
        except AssertionError:
            self.fail(f"left behind: {prog.survivors()}")
        self.assertEqual(prog.stderr_text(), "", "the program prints nothing")

    # ---- the three answers -------------------------------------------------------------------
    def test_deny_opens_no_window_and_loads_nothing(self):
        site = self.env.site
        prog = self.start("deny")
        for via, element, _ in WAYS:
            with self.subTest(via):
                since = self.click_element(prog, prog.page, element.format("deny"))
                if via == "button":
                    opened = site.wait_report("opened", since, 20)
                    self.assertEqual(opened.value, {"path": "/deny-target.html?via=button", "window": False},
                                     "window.open gives the page no window")
                self.click_element(prog, prog.page, "ping")
                self.assertEqual(self.env.desktop.visible_windows(prog.pid), [prog.wid], "windows of the program")
                self.assertEqual(self.target_requests(since), [])
        # A request that does open a window: one a denied request had opened would be seen by now.
        since = self.click_element(prog, prog.page, "open-allow")
        self.wait_target(prog, since, "allow", "button")
        wins = self.wait_windows(prog, 2)
        self.assertEqual(len(wins), 2, "the allowed window is the only new one")
        self.assertEqual(self.target_requests(prog.since), [("/allow-target.html", "button")])
        self.assertEqual([r.value["kind"] for r in site.reports("target", prog.since)], ["allow"])
        for wid in sorted(wins, key=lambda w: w == prog.wid):  # the main window last
            self.close(wid)
        self.assert_ends_cleanly(prog)

    def test_allow_opens_one_related_window_of_the_web_views_own(self):
        site = self.env.site
        for via, element, opener in WAYS:
            with self.subTest(via):
                prog = self.start(f"allow-{via}")
                since = self.click_element(prog, prog.page, element.format("allow"))
                target = self.wait_target(prog, since, "allow", via)
                self.assertEqual(target.value, {"kind": "allow", "opener": opener,
                                                "href": f"https://veskaro.ru/allow-target.html?via={via}"})
                wins = self.wait_windows(prog, 2)
                self.assertEqual(len(wins), 2, "exactly one more window")
                self.assertIn(prog.wid, wins)
                popup = next(w for w in wins if w != prog.wid)
                self.assertNotEqual(self.window_title(popup), MADE_TITLE, "not a window of the application's")
                self.assertEqual(self.target_requests(since), [("/allow-target.html", via)], "loaded once")
                if via == "button":
                    self.assertTrue(site.wait_report("opened", since, 20).value["window"])
                # The popup goes alone: the application's window and process stay.
                self.close(popup)
                self.wait_only(prog, [prog.wid], "the popup to close")
                self.assert_still_works(prog, prog.wid, prog.page)
                self.close(prog.wid)
                self.assert_ends_cleanly(prog)

    def test_create_opens_the_applications_window_with_the_requested_page(self):
        desktop, site = self.env.desktop, self.env.site
        for via, element, opener in WAYS:
            with self.subTest(via):
                prog = self.start(f"create-{via}")
                since = self.click_element(prog, prog.page, element.format("create"))
                target = self.wait_target(prog, since, "create", via)
                href = f"https://veskaro.ru/create-target.html?via={via}"
                self.assertEqual(target.value, {"kind": "create", "opener": opener, "href": href})
                loaded = site.wait_report("ready", since, 30, lambda e: e.value["href"] == href)
                self.assertEqual((loaded.value["innerWidth"], loaded.value["innerHeight"]), MADE_SIZE,
                                 "the page fills the window")
                wins = self.wait_windows(prog, 2)
                self.assertEqual(len(wins), 2, "exactly one more window")
                made = next(w for w in wins if w != prog.wid)
                self.assertEqual(self.window_title(made), MADE_TITLE)
                poll(lambda: desktop.geometry(made)[2:] == MADE_SIZE, 10,
                     what=f"the made window's client area to be {MADE_SIZE}")
                self.assertEqual(self.target_requests(since), [("/create-target.html", via)], "loaded once")
                if via == "button":
                    self.assertTrue(site.wait_report("opened", since, 20).value["window"])
                # The made window counts as the application's: it keeps the program running.
                self.close(prog.wid)
                self.wait_only(prog, [made], "the main window to close")
                self.assert_still_works(prog, made, loaded)
                self.close(made)
                self.assert_ends_cleanly(prog)
