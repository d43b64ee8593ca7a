"""The program on a Linux desktop: its window, first paint, zoom, page bridge, downloads and exit."""

import re
import sys
import time
from pathlib import Path

from desktop import file_uri_to_path, poll
from fixture_site import HOME_HOST, download_body
from harness import DARK, E2ETestCase

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "icons"))
from ico_to_rgba_source import decode_png_rgba, first_ico_image  # noqa: E402

ICO = Path(__file__).resolve().parents[2] / "resources" / "icons" / "icon.ico"

BLACK = (0, 0, 0)

WIDTH, HEIGHT = 1280, 840
MIN_WIDTH, MIN_HEIGHT = 900, 600


class Window(E2ETestCase):
    """The window as the window manager sees it; one run of the program serves every check."""

    @classmethod
    def setUpClass(cls):
        cls.prog = cls.launch("blank.html", "window")
        cls.initial = cls.env.desktop.geometry(cls.prog.wid)

    def test_title_is_veskaro(self):
        for prop in ("_NET_WM_NAME", "WM_NAME"):
            out = self.env.desktop.prop(self.prog.wid, prop)
            self.assertRegex(out, r'= "Veskaro"$', prop)

    def test_client_area_is_1280x840_and_centred_on_the_screen(self):
        x, y, w, h = self.initial
        self.assertEqual((w, h), (WIDTH, HEIGHT), "client area size")
        left, right, top, bottom = self.env.desktop.frame_extents(self.prog.wid)
        sw, sh = self.env.desktop.screen_size()
        # Centring places the frame, so the client may sit off centre by at most the frame's edges.
        dx, dy = x + w / 2 - sw / 2, y + h / 2 - sh / 2
        self.assertLessEqual(abs(dx), left + right + 1, f"horizontal offset from the screen centre; client {self.initial}")
        self.assertLessEqual(abs(dy), top + bottom + 1, f"vertical offset from the screen centre; client {self.initial}")

    def test_window_cannot_be_made_smaller_than_900x600(self):
        desktop, wid = self.env.desktop, self.prog.wid
        hints = desktop.prop(wid, "WM_NORMAL_HINTS")
        m = re.search(r"program specified minimum size: (\d+) by (\d+)", hints)
        self.assertIsNotNone(m, f"no minimum size in WM_NORMAL_HINTS:\n{hints}")
        self.assertEqual((int(m[1]), int(m[2])), (MIN_WIDTH, MIN_HEIGHT))
        self.addCleanup(desktop.xdotool, "windowsize", wid, WIDTH, HEIGHT)
        # Requested size -> size the window manager must end up with.
        cases = [((400, 300), (MIN_WIDTH, MIN_HEIGHT)),
                 ((1000, 500), (1000, MIN_HEIGHT)),
                 ((1100, 700), (1100, 700))]
        for asked, expected in cases:
            with self.subTest(asked=asked):
                desktop.xdotool("windowsize", wid, *asked)
                poll(lambda: desktop.geometry(wid)[2:] == expected, 20,
                     what=f"size {expected} after asking for {asked}; it is {desktop.geometry(wid)[2:]}")

    def test_window_icon_is_the_first_image_of_icon_ico(self):
        out = self.env.desktop.prop(self.prog.wid, "_NET_WM_ICON", "-notype", "32c")
        self.assertIn("=", out, f"no _NET_WM_ICON: {out}")
        data = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
        icons = {}
        while len(data) >= 2:
            w, h = data[0], data[1]
            icons[(w, h)] = data[2:2 + w * h]
            data = data[2 + w * h:]
        self.assertIn((32, 32), icons, f"icon sizes: {sorted(icons)}")
        # The window shows the first image of the shipped icon file, pixel for pixel (as ARGB).
        width, _, rows = decode_png_rgba(first_ico_image(ICO.read_bytes())[2])
        self.assertEqual(width, 32)
        rgba = b"".join(rows)
        expected = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
                    for i in range(0, len(rgba), 4)]
        self.assertEqual(icons[(32, 32)], expected, "the 32x32 icon differs from icon.ico")

    def test_web_profile_lives_in_folders_named_after_the_identifier(self):
        data, cache = self.prog.xdg["XDG_DATA_HOME"], self.prog.xdg["XDG_CACHE_HOME"]
        ident = self.app_identifier
        poll(lambda: (data / ident / "storage").is_dir() and (cache / ident / "WebKitCache").is_dir(), 20,
             what=f"the web view's storage and cache under {ident}")
        # Nothing of ours lands under another name (the program's file name, say). The URL
        # handler is the harness's; the shader cache is the graphics driver's.
        self.assertEqual({p.name for p in data.iterdir()} - {"applications"}, {ident})
        self.assertEqual({p.name for p in cache.iterdir()} - {"mesa_shader_cache"}, {ident})


class FirstPaint(E2ETestCase):
    def test_window_is_dark_before_and_after_the_first_page_arrives(self):
        site, desktop = self.env.site, self.env.desktop
        prog = self.launch_here("blank.html", wait_page=False, hold_home=True)
        # From the moment the window is mapped until the program has asked for https://veskaro.ru/
        # (which the site holds back), every look at the client area must find the dark colour.
        _, _, w, h = desktop.geometry(prog.wid)
        points = [(w // 2, h // 2), (10, 10), (w - 11, 10), (10, h - 11), (w - 11, h - 11)]
        requested = lambda: site.entries(prog.since, lambda e: e.host == HOME_HOST and e.path == "/")
        samples, deadline = [], time.monotonic() + 30
        while sum(1 for asked, _ in samples if asked) < 10:
            self.assertLess(time.monotonic(), deadline, "the program never asked for the home page")
            asked = bool(requested())
            samples.append((asked, desktop.pixels(points, window=prog.wid)))
        # Pure black is the bare screen of a window nobody has drawn yet (Xvfb -br).
        drawn = [px for _, px in samples if any(p != BLACK for p in px)]
        self.assertTrue(drawn, "the window was never drawn")
        self.assertEqual([px for px in drawn if any(p != DARK for p in px)], [],
                         f"looks at the client area before the first paint must all show {DARK}")
        self.assertEqual(site.entries(prog.since, lambda e: e.path == "/__report"), [],
                         "the page must not have arrived yet")

        site.release_home()
        self.wait_ready(prog, prog.since)
        # A page with no background of its own leaves the program's colour showing.
        seen = []

        def dark():
            seen[:] = desktop.pixels(points, window=prog.wid)
            return all(p == DARK for p in seen)

        try:
            poll(dark, 10, what="the page to be painted")
        except AssertionError:
            self.fail(f"after the first paint of a page without background the client area shows {seen}")


class Zoom(E2ETestCase):
    def test_keyboard_and_ctrl_wheel_zoom_in_out_and_reset(self):
        site, desktop = self.env.site, self.env.desktop
        prog = self.launch_here("zoom.html")
        start_width = prog.page.value["innerWidth"]
        self.assertEqual(start_width, WIDTH, "page width at 100 %")
        desktop.activate(prog.wid)
        cx, cy = self.element_centre(prog, prog.page, "text")

        def wheel(button):
            return lambda: desktop.click(cx, cy, button=button, modifier="ctrl")

        steps = [  # action, how the page's width must change
            ("ctrl+plus", lambda: desktop.key("ctrl+plus"), "in"),
            ("ctrl+equal", lambda: desktop.key("ctrl+equal"), "in"),
            ("ctrl+KP_Add", lambda: desktop.key("ctrl+KP_Add"), "in"),
            ("ctrl+minus", lambda: desktop.key("ctrl+minus"), "out"),
            ("ctrl+KP_Subtract", lambda: desktop.key("ctrl+KP_Subtract"), "out"),
            ("ctrl+0", lambda: desktop.key("ctrl+0"), "reset"),
            ("ctrl+wheel up", wheel(4), "in"),
            ("ctrl+wheel up", wheel(4), "in"),
            ("ctrl+wheel down", wheel(5), "out"),
            ("ctrl+0", lambda: desktop.key("ctrl+0"), "reset"),
            ("ctrl+minus", lambda: desktop.key("ctrl+minus"), "out"),
            ("ctrl+0", lambda: desktop.key("ctrl+0"), "reset"),
        ]
        width = start_width
        for name, act, change in steps:
            since = site.mark()
            act()
            report = site.wait_report("resize", since, 20, lambda e: e.value["innerWidth"] != width)
            new = report.value["innerWidth"]
            if change == "in":
                self.assertLess(new, width, f"{name}: zooming in must narrow the page")
            elif change == "out":
                self.assertGreater(new, width, f"{name}: zooming out must widen the page")
            else:
                self.assertEqual(new, start_width, f"{name}: must return to 100 %")
            width = new


class Bridge(E2ETestCase):
    FRAMES = {  # frame -> origin it is loaded from
        "top": "https://veskaro.ru",
        "same-origin": "https://veskaro.ru",
        "cross-origin-internal": "https://api.veskaro.ru",
        "cross-origin-outside": "https://outside.example",
    }

    def test_bridge_object_is_there_before_the_first_script_of_every_frame(self):
        site = self.env.site
        prog = self.launch_here("bridge.html", wait_page=False)
        poll(lambda: {r.value["frame"] for r in site.reports("bridge", prog.since)} >= set(self.FRAMES), 30,
             what="a report from the top document and each iframe")
        reports = {r.value["frame"]: r.value for r in site.reports("bridge", prog.since)}
        for frame, origin in self.FRAMES.items():
            with self.subTest(frame=frame):
                r = reports[frame]
                self.assertEqual(r["origin"], origin)
                probe = r["probe"]
                self.assertEqual(probe["readyState"], "loading", "the probe runs as the document's first script")
                self.assertEqual(probe["type"], "object", "window.__VESKARO_DESKTOP__")
                self.assertEqual((probe["version"], probe["os"]), (self.app_version, "linux"))
                self.assertTrue(probe["frozen"], "the object is frozen")
                self.assertEqual(probe["afterWrite"], {"version": self.app_version, "os": "linux", "added": False},
                                 "writes to the frozen object change nothing")


class Downloads(E2ETestCase):
    """One run of the program; each test counts only the file-manager calls made during it."""

    @classmethod
    def setUpClass(cls):
        cls.prog = cls.launch("downloads.html", "downloads")

    def download(self, element):
        self.click_element(self.prog, self.prog.page, element)

    def wait_reveals(self, before, count):
        """File-manager calls made since `before` (a count), once there are `count` of them."""
        calls = poll(lambda: self.env.file_manager_calls()[before:] if len(self.env.file_manager_calls())
                     >= before + count else None, 20, what=f"{count} file-manager call(s)")
        return calls

    def assert_saved(self, call):
        self.assertEqual(call["method"], "ShowItems")
        self.assertEqual(len(call["uris"]), 1, call)
        path = file_uri_to_path(call["uris"][0])
        self.assertEqual(path.parent, self.prog.downloads, "saved into the user's download folder")
        self.assertEqual(path.read_bytes(), download_body("veskaro-report.txt"), f"content of {path}")
        return path

    def test_completed_download_is_revealed_and_a_second_one_gets_a_new_name(self):
        before = len(self.env.file_manager_calls())
        self.download("good")
        first = self.assert_saved(self.wait_reveals(before, 1)[0])
        self.download("good")
        calls = self.wait_reveals(before, 2)
        second = self.assert_saved(calls[1])
        self.assertNotEqual(first, second, "the second download of the same name needs a name of its own")
        self.assertEqual(first.read_bytes(), download_body("veskaro-report.txt"), "the first file is untouched")
        self.assertTrue(calls[0]["uris"][0].startswith("file:///"), calls[0])

    def test_failed_download_reveals_nothing(self):
        site = self.env.site
        before = len(self.env.file_manager_calls())
        since = site.mark()
        self.download("broken")
        site.wait(lambda e: e.kind == "aborted", since, 20, "the broken download to be cut off")
        # A good download afterwards marks the point by which a reveal of the broken one would be
        # seen: the broken one was cut off before the good one was asked for, so WebKit reports it
        # first, and the program's calls reach the file manager in the order it makes them.
        self.download("good")
        calls = self.wait_reveals(before, 1)
        self.assert_saved(calls[0])
        calls = self.env.file_manager_calls()[before:]
        self.assertEqual(len(calls), 1, f"only the good download is revealed; calls: {calls}")
        self.assertEqual([p.name for p in self.prog.downloads.glob("veskaro-archive*")], [],
                         "no part of the broken download is left")


class Exit(E2ETestCase):
    def test_closing_the_window_ends_the_program_and_all_it_started(self):
        desktop = self.env.desktop

        def wm_close(prog):
            desktop.activate(prog.wid)
            desktop.key("alt+F4")  # openbox's "Close" binding, as a user closes a window

        def destroy(prog):
            desktop.xdotool("windowclose", prog.wid)

        for how, close, clean_exit in [("window manager close", wm_close, True),
                                       ("window destroyed", destroy, False)]:
            with self.subTest(how=how):
                prog = self.launch("blank.html", f"Exit.{how.replace(' ', '-')}", cleanup=self.addCleanup)
                try:
                    poll(lambda: self._has_helpers(prog), 20, what="helpers")
                except AssertionError:
                    self.fail(f"no web and network helper processes below the program: {prog.tree()}")
                close(prog)
                code = prog.wait_exit(20)
                self.assertGreaterEqual(code, 0, f"the program died of signal {-code}")
                if clean_exit:
                    self.assertEqual(code, 0, f"exit status; stderr:\n{prog.stderr_tail()}")
                try:
                    poll(lambda: not prog.survivors(), 10, what="the program's helper processes to end")
                except AssertionError:
                    self.fail(f"left behind: {prog.survivors()}")

    @staticmethod
    def _has_helpers(prog):
        prog.note_processes()
        cmds = " ".join(prog.seen_processes().values())
        return "WebKitWebProcess" in cmds and "WebKitNetworkProcess" in cmds
