"""The keys and buttons a browser gives, in the program's window: reload, history, find in page,
print, stop; a page that handles a key itself keeps it. Also the zoom a window keeps across
restarts and the language of the web view's own words."""

import os
import subprocess
import sys

from accessible import join_accessibility_bus
from desktop import Program, poll
from harness import HERE, E2ETestCase

HOME = "https://veskaro.ru/"
MODIFIERS = {"Control", "Shift", "Alt"}
SECOND = "https://veskaro.ru/keys.html?n=2"
EXIT_TIMEOUT = 20


def russian_locale():
    return os.environ.get("E2E_LOCALE", "C.UTF-8").startswith("ru_")


class BrowserKeys(E2ETestCase):
    def home_loads(self, since):
        return [e for e in self.env.site.page_requests(since) if e.path == "/"]

    def press(self, prog, combo, report="ready", pred=lambda e: True):
        """Presses keys in the active window and waits for the page's report of the outcome."""
        since = self.env.site.mark()
        self.env.desktop.key(combo)
        return self.env.site.wait_report(report, since, 20, pred), since

    def test_reload_keys_load_the_page_again_and_shift_skips_the_cache(self):
        prog = self.launch_here("keys.html")
        self.env.desktop.activate(prog.wid)
        for combo, bypass in [("F5", False), ("ctrl+r", False), ("ctrl+shift+r", True),
                              ("shift+F5", True)]:
            with self.subTest(combo=combo):
                ready, since = self.press(prog, combo)
                self.assertEqual(ready.value["href"], HOME)
                loads = self.home_loads(since)
                self.assertEqual(len(loads), 1, f"{combo}: one load of the page at the site")
                self.assertEqual("no-cache" in loads[0].cache_control, bypass,
                                 f"{combo}: Cache-Control {loads[0].cache_control!r}")

    def test_history_keys_and_mouse_side_buttons(self):
        site, desktop = self.env.site, self.env.desktop
        prog = self.launch_here("keys.html")
        desktop.activate(prog.wid)
        since = self.click_element(prog, prog.page, "next")
        page = site.wait_report("ready", since, 20, lambda e: e.value["href"] == SECOND)
        x, y = self.element_centre(prog, page, "first")
        steps = [("alt+Left", lambda: desktop.key("alt+Left"), HOME),
                 ("alt+Right", lambda: desktop.key("alt+Right"), SECOND),
                 ("back button", lambda: desktop.click(x, y, button=8), HOME),
                 ("forward button", lambda: desktop.click(x, y, button=9), SECOND)]
        for name, act, where in steps:
            with self.subTest(step=name):
                since = site.mark()
                act()
                self.assertEqual(site.wait_report("ready", since, 20).value["href"], where)
                # One step only: no second page follows.
                desktop.key("shift")
                self.assertEqual([e.value["href"] for e in site.reports("ready", since)], [where])

    def test_page_that_handles_a_key_keeps_it(self):
        site, desktop = self.env.site, self.env.desktop
        prog = self.launch_here("keys_kept.html")
        desktop.activate(prog.wid)
        since = site.mark()
        # Not Alt with an arrow: WebKit keeps arrow keys to itself, so those are taken first.
        combos = ["F5", "ctrl+r", "ctrl+shift+r", "shift+F5", "ctrl+f", "ctrl+p", "Escape"]
        for combo in combos:
            before = site.mark()
            desktop.key(combo)
            site.wait_report("kept", before, 20)
        # A plain key after them all: once the page has it, the program has acted on the rest.
        desktop.key("x")
        site.wait_report("kept", since, 20, lambda e: e.value["key"] == "x")
        self.assertEqual(self.home_loads(since), [], "no reload")
        self.assertEqual(desktop.visible_windows(prog.pid), [prog.wid], "no print dialog")
        kept = [e for e in site.reports("kept", since) if e.value["key"] not in MODIFIERS]
        self.assertEqual(len(kept), len(combos) + 1,
                         "every key reached the page, the find field took none")

    def test_find_bar_finds_next_and_previous_and_escape_closes_it(self):
        site, desktop = self.env.site, self.env.desktop
        prog = self.launch_here("keys.html")
        desktop.activate(prog.wid)
        since = site.mark()
        desktop.key("ctrl+f")
        desktop.xdotool("type", "--delay", "50", "needle")
        first = site.wait_report("selection", since, 20, lambda e: e.value["text"].lower() == "needle")
        self.assertEqual(first.value["element"], "first")
        # The typing went to the bar, not to the page.
        typed = [e.value["key"] for e in site.reports("key", since)
                 if e.value["key"] not in MODIFIERS and not e.value["ctrl"]]
        self.assertEqual(typed, [], "keys typed after Ctrl+F reached the page")
        seen = [(first.value["element"], first.value["offset"])]
        for combo in ["Return", "Return", "Return", "shift+Return"]:
            report, _ = self.press(prog, combo, "selection")
            seen.append((report.value["element"], report.value["offset"]))
        self.assertEqual([element for element, _ in seen],
                         ["first", "second", "second", "first", "second"])
        self.assertNotEqual(seen[1], seen[2], "the second line's two matches")
        self.assertEqual(seen[4], seen[2], "Shift+Enter goes back to the previous match")
        desktop.key("Escape")
        # The bar is closed and the page has the keyboard again.
        report, _ = self.press(prog, "z", "key")
        self.assertEqual(report.value["key"], "z")

    def test_print_key_opens_the_print_dialog(self):
        desktop = self.env.desktop
        prog = self.launch_here("keys.html")
        desktop.activate(prog.wid)
        desktop.key("ctrl+p")
        dialogs = poll(lambda: [w for w in desktop.visible_windows(prog.pid) if w != prog.wid], 20,
                       what="the print dialog")
        title = desktop.xdotool("getwindowname", dialogs[0]).strip()
        self.assertEqual(title, "Печать" if russian_locale() else "Print")
        desktop.key("Escape")
        poll(lambda: desktop.visible_windows(prog.pid) == [prog.wid], 20,
             what="the print dialog to close")
        self.assertTrue(prog.running())

    def test_escape_stops_a_load(self):
        site, desktop = self.env.site, self.env.desktop
        prog = self.launch_here("keys.html")
        desktop.activate(prog.wid)
        site.configure(home="keys.html", hold_home=True)
        since = site.mark()
        desktop.key("F5")
        site.wait(lambda e: e.path == "/", since, 20, what="the reload's request")
        desktop.key("Escape")
        # The page no longer waits for the answer: once it comes, nothing loads it.
        report, _ = self.press(prog, "q", "key")
        site.release_home()
        with self.assertRaises(AssertionError):
            site.wait_report("ready", since, 3)


class ZoomKept(E2ETestCase):
    def test_zoom_comes_back_after_a_restart(self):
        site, desktop = self.env.site, self.env.desktop
        site.configure(home="zoom.html")
        prog = Program(self.exe, desktop, self.env.artifacts / "runs" / self.id().split(".", 1)[1])
        self.addCleanup(prog.stop)

        def start():
            since = site.mark()
            prog.start()
            prog.wid = prog.window()
            return self.wait_ready(prog, since).value["innerWidth"]

        width = start()
        desktop.activate(prog.wid)
        for _ in range(2):
            since = site.mark()
            desktop.key("ctrl+plus")
            width = site.wait_report("resize", since, 20, lambda e, w=width: e.value["innerWidth"] < w)\
                .value["innerWidth"]
        desktop.key("alt+F4")
        self.assertEqual(prog.wait_exit(EXIT_TIMEOUT), 0, prog.stderr_tail())
        self.assertEqual(start(), width, "the page is as wide as at 125 % again")


class Language(E2ETestCase):
    def test_the_web_views_own_words_follow_the_users_language(self):
        prog = self.launch_here("language.html")
        widths = self.env.site.wait_report("button", prog.since, 20).value
        self.assertNotEqual(widths["en"], widths["ru"], widths)
        expected = "ru" if russian_locale() else "en"
        self.assertEqual(widths["plain"], widths[expected],
                         f"a submit button's own label is as wide as the {expected} one: {widths}")

    def test_the_words_inside_pages_follow_the_users_language(self):
        # WebKit's own Russian catalogue has none of these; the program brings them.
        prog = self.launch_here("language.html")
        words = self.env.site.wait_report("validation", prog.since, 20).value
        if russian_locale():
            self.assertEqual(words, {"field": "Заполните это поле", "file": "Выберите файл"})
        else:
            self.assertEqual(words, {"field": "Fill out this field", "file": "Select a file"})

    def test_the_context_menu_speaks_the_users_language(self):
        atspi = self.accessibility()
        prog = self.launch_here("language.html")
        self.env.desktop.activate(prog.wid)
        x, y, width, height = self.env.desktop.geometry(prog.wid)
        self.env.desktop.click(x + width - 40, y + height - 40, button=3)
        names = poll(lambda: self.menu_items(atspi), 20, interval=0.3, what="the context menu")
        self.env.desktop.key("Escape")
        expected = ["Назад", "Вперёд", "Обновить"] if russian_locale() else ["Back", "Forward", "Reload"]
        for name in expected:
            self.assertIn(name, names)

    def accessibility(self):
        """The accessibility bus, which the sandbox leaves out, and Atspi to read the window: one
        bus for the class, since a second launcher leaves the programs it serves unseen."""
        cls = type(self)
        if getattr(cls, "_atspi", None) is None:
            cls._atspi = join_accessibility_bus(cls)
        return cls._atspi

    def menu_items(self, atspi):
        """The names of the program's menu items that show now."""
        desktop = atspi.get_desktop(0)
        names = []

        def walk(node):
            for i in range(node.get_child_count()):
                child = node.get_child_at_index(i)
                if child is None:
                    continue
                if child.get_role() == atspi.Role.MENU_ITEM and \
                        child.get_state_set().contains(atspi.StateType.SHOWING):
                    names.append(child.get_name())
                walk(child)

        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == self.app_identifier:
                walk(app)
        return names


class FileDrops(E2ETestCase):
    """A file dragged from another application's window (a real XDND drag, tests/e2e/drag_source.py)."""

    def drag_file(self, prog, page, target):
        desktop = self.env.desktop
        dropped = prog.dir / "dropped.html"
        dropped.write_text("<!doctype html><title>local</title><p>local file</p>"
                           "<script>fetch('https://veskaro.ru/__report?name=local&value=ran')</script>")
        source = subprocess.Popen([sys.executable, str(HERE / "drag_source.py"), str(dropped), "1500", "700"],
                                  env=desktop.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (source.kill(), source.wait()))
        ready = source.stdout.readline().split()
        self.assertEqual(ready[:1], ["ready"], "the drag source's window")
        wid = poll(lambda: desktop.xdotool("search", "--classname", "veskaro-drag-source", check=False).split(),
                   20, what="the drag source's window")[0]
        sx, sy, sw, sh = desktop.geometry(wid)
        tx, ty = self.element_centre(prog, page, target)
        start_x, start_y = sx + sw // 2, sy + sh // 2
        desktop.xdotool("mousemove", "--sync", start_x, start_y, "mousedown", 1)
        # The drag starts after a few pixels of motion, then travels to the target in steps.
        for step in range(1, 21):
            desktop.xdotool("mousemove", "--sync", start_x + (tx - start_x) * step // 20,
                            start_y + (ty - start_y) * step // 20, "sleep", "0.05")
        desktop.xdotool("sleep", "0.3", "mouseup", 1)
        return source, dropped

    def test_the_pages_drop_zone_receives_the_file(self):
        site = self.env.site
        prog = self.launch_here("drops.html")
        since = site.mark()
        source, dropped = self.drag_file(prog, prog.page, "zone")
        report = site.wait_report("dropped", since, 20).value
        self.assertEqual(report, [{"name": "dropped.html", "size": dropped.stat().st_size,
                                   "text": dropped.read_text()}],
                         [e.value for e in site.reports("drop", since)])
        self.assertEqual(source.stdout.readline().strip(), "dropped")
        self.assertEqual(site.reports("left", since), [], "the page was left")
        self.assertEqual(site.reports("local", since), [], "the dropped file ran")

    def test_a_file_dropped_elsewhere_never_replaces_the_site(self):
        site, desktop = self.env.site, self.env.desktop
        prog = self.launch_here("drops.html")
        since = site.mark()
        self.drag_file(prog, prog.page, "elsewhere")
        # Then a click on the page: it is still the site's page that gets it.
        self.click_element(prog, prog.page, "zone")
        self.assertEqual(site.reports("left", since), [], "the page was left")
        self.assertEqual(site.reports("local", since), [], "the dropped file ran")
        self.assertEqual(site.reports("ready", since), [])
        self.assertTrue(prog.running())
