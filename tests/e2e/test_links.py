"""Where links and new windows go, and who gets the camera."""

import os

import prompt_bar
from desktop import poll
from harness import E2ETestCase

FAILED_OPEN = "не удалось открыть "
AFTER_URL = "https://outside.example/news?id=7"  # what a plain click on "outside-https" hands over


def failed_open_lines(text):
    return [line for line in text.splitlines() if line.startswith(FAILED_OPEN)]


class Links(E2ETestCase):
    """One run of the program on the links page. Links to our own pages load links.html again,
    so every test starts from whichever copy of the page is current."""

    @classmethod
    def setUpClass(cls):
        cls.prog = cls.launch("links.html", "links")

    def current_page(self):
        return self.env.site.reports("ready", self.prog.since)[-1]

    def assert_page_stayed(self, page, since):
        """Nothing was loaded since `since`, and the page that answered `page`'s report still does."""
        self.click_element(self.prog, page, "ping")
        ping = self.env.site.reports("click", since)[-1]
        self.assertEqual(ping.query["page"], page.query["page"], "the page in the window was replaced")
        self.assertEqual(self.env.site.page_requests(since), [], "nothing may load in the window")
        self.assertEqual(self.env.desktop.visible_windows(self.prog.pid), [self.prog.wid], "windows of the program")

    def test_outside_links_go_to_the_default_handler_and_the_page_stays(self):
        cases = [  # element, URI the user's handler must receive
            ("outside-https", "https://outside.example/news?id=7"),
            ("outside-blank", "https://www.outside.example/"),
            ("outside-http", "http://outside.example/plain"),
            ("outside-messy", "https://outside.example/x?q=1#frag"),
            ("outside-lookalike", "https://veskaro.ru.outside.example/login"),
            ("mailto", "mailto:team@outside.example?subject=Hi%20there"),
            ("tel", "tel:+74950000000"),
        ]
        for element, expected in cases:
            with self.subTest(element):
                page, before = self.current_page(), len(self.prog.captured())
                since = self.click_element(self.prog, page, element)
                got = self.prog.wait_captured(before + 1)
                self.assertEqual(got[before], expected)
                self.assert_page_stayed(page, since)
                self.assertEqual(len(self.prog.captured()), before + 1, "handed over exactly once")

    def test_opener_failure_is_reported_once_and_the_next_click_still_works(self):
        prog = self.prog
        page, before = self.current_page(), len(prog.captured())
        errors_before = len(failed_open_lines(prog.stderr_text()))
        since = self.click_element(prog, page, "geo")
        poll(lambda: len(failed_open_lines(prog.stderr_text())) > errors_before, 15,
             what="a line on stderr about the geo: link nobody handles")
        self.click_element(prog, page, "outside-https")
        got = prog.wait_captured(before + 1)
        self.assertEqual(got[before:], ["https://outside.example/news?id=7"], "the next click still works")
        new = failed_open_lines(prog.stderr_text())[errors_before:]
        self.assertEqual(len(new), 1, f"one line per failure: {new}")
        self.assertRegex(new[0], r"^не удалось открыть geo:55\.7558,37\.6173 в браузере: \S")
        self.assert_page_stayed(page, since)

    def test_new_windows_for_other_schemes_open_nothing(self):
        cases = [  # element, address the program refuses
            ("open-about-blank", "about:blank"),
            ("blank-about", "about:blank"),
            ("open-file", "file:///etc/hostname"),
            ("open-custom", "veskaro-e2e:thing"),
        ]
        prog = self.prog
        for element, url in cases:
            with self.subTest(element):
                page, before = self.current_page(), prog.captured()
                errors_before = len(failed_open_lines(prog.stderr_text()))
                since = self.click_element(prog, page, element)
                poll(lambda: len(failed_open_lines(prog.stderr_text())) > errors_before, 15,
                     what=f"a line on stderr about {url}")
                self.assert_page_stayed(page, since)
                new = failed_open_lines(prog.stderr_text())[errors_before:]
                self.assertEqual(len(new), 1, f"one line per refused window: {new}")
                self.assertTrue(new[0].startswith(f"{FAILED_OPEN}{url} в браузере: "), new[0])
                self.assertEqual(prog.captured(), before, "nothing is handed to another application")

    def test_our_pages_asked_for_in_a_new_window_load_in_the_main_window(self):
        """A plain click on a target=_blank link to our pages is turned into a same-window load by
        the page script; every other way to ask for a new window reaches the program's new-window
        handler, which loads the page in the main window itself. A load the page starts carries
        the page's address as Referer; one the program starts carries none, which tells the two
        paths apart."""
        cases = [  # element, mouse button, ?from=, whether the page script does the load
            ("internal-blank", 1, "blank-link", True),
            ("open-internal", 1, "window-open", False),
            ("form-blank", 1, "blank-form", False),
            # A middle click raises no "click" event, so the page script never sees it.
            ("internal-blank", 2, "blank-link", False),
        ]
        prog = self.prog
        for element, button, origin, by_page_script in cases:
            with self.subTest(element=element, button=button):
                page, before = self.current_page(), prog.captured()
                errors_before = len(failed_open_lines(prog.stderr_text()))
                since = self.env.site.mark()
                self.env.desktop.click(*self.element_centre(prog, page, element), button=button)
                loaded = self.wait_ready(prog, since, 20, lambda e: f"from={origin}" in e.value["href"])
                self.assertEqual(loaded.value["href"], f"https://veskaro.ru/links.html?from={origin}")
                self.assertNotEqual(loaded.query["page"], page.query["page"])
                loads = [e for e in self.env.site.page_requests(since) if e.path == "/links.html"]
                self.assertEqual([e.query for e in loads], [{"from": origin}], "loaded exactly once")
                if by_page_script:
                    self.assertEqual(loads[0].referer, page.value["href"], "the page script's own load")
                else:
                    self.assertEqual(loads[0].referer, "", "a load the program started, not the page")
                self.assertEqual(self.env.desktop.visible_windows(prog.pid),
                                 [prog.wid], "still exactly one window")
                self.assertEqual(prog.captured(), before, "nothing is handed to another application")
                self.assertEqual(failed_open_lines(prog.stderr_text())[errors_before:], [])

    def test_modified_clicks_and_blank_downloads_do_nothing(self):
        cases = [  # element, modifier held during the primary-button click (None: a plain click)
            ("outside-https", "ctrl"),
            ("outside-https", "shift"),
            ("outside-http", "ctrl"),
            ("outside-blank", "shift"),
            ("mailto", "ctrl"),
            ("mailto", "shift"),
            ("tel", "ctrl"),
            ("tel", "shift"),
            ("internal-blank", "ctrl"),
            ("outside-blank-download", None),
        ]
        prog = self.prog
        for element, modifier in cases:
            with self.subTest(element=element, modifier=modifier):
                page, before = self.current_page(), prog.captured()
                stderr, downloads = prog.stderr_text(), sorted(prog.downloads.iterdir())
                since = self.env.site.mark()
                self.env.desktop.click(*self.element_centre(prog, page, element), modifier=modifier)
                self.env.site.wait_report("click", since, 20, lambda e: e.value == element)
                # A click the handler does get: had the click above started anything, it would be
                # in the record before (or with) this one.
                self.click_element(prog, page, "outside-https")
                got = prog.wait_captured(len(before) + 1)
                self.assertEqual(got[len(before):], [AFTER_URL], "only the plain click reaches the handler")
                self.assert_page_stayed(page, since)
                self.assertEqual(prog.stderr_text(), stderr, "nothing on stderr")
                self.assertEqual(sorted(prog.downloads.iterdir()), downloads, "nothing saved")


class ForgedChannelCalls(E2ETestCase):
    """Our own page calls the desktop channel itself; the program grants no command to anyone."""

    def test_calls_are_refused_and_nothing_is_opened(self):
        calls = ["x", "mail", "reveal", "unknown"]  # ids of the calls fixtures/forged_call.html makes
        fm_before = self.env.file_manager_calls()
        prog = self.launch_here("forged_call.html")
        poll(lambda: {e.value["id"] for e in self.env.site.reports("channel-reply", prog.since)} >= set(calls),
             20, what=f"replies to the calls {calls}")
        for reply in self.env.site.reports("channel-reply", prog.since):
            with self.subTest(reply.value["id"]):
                self.assertIs(reply.value["ok"], False, reply.value)
                self.assertIsInstance(reply.value.get("error"), str, reply.value)
                self.assertNotIn("value", reply.value)
        self.assertEqual(len(self.env.site.reports("channel-reply", prog.since)), len(calls), "one reply per call")
        # A click the handler does get: a call that had got through would be in the record first.
        self.click_element(prog, prog.page, "outside")
        self.assertEqual(prog.wait_captured(1), ["https://outside.example/after-forged-calls"])
        self.assertEqual(self.env.file_manager_calls(), fm_before, "no folder is shown")
        self.assertEqual([(e.host, e.path) for e in self.env.site.page_requests(prog.since)], [("veskaro.ru", "/")],
                         "nothing loads but the home page")
        self.assertEqual(self.env.desktop.visible_windows(prog.pid), [prog.wid], "windows of the program")
        self.assertEqual(prog.stderr_text(), "", "nothing on stderr")


class Camera(E2ETestCase):
    """Needs the test build that has fake cameras and microphones (WebKit asks only when it has devices)."""

    def setUp(self):
        # A missing build fails here, so that a run without it can never pass.
        self.assertTrue(os.path.isfile(self.mock_capture_exe),
                        f"{self.mock_capture_exe} is not built (target veskaro-desktop-mock-capture)")

    def media_result(self, answer_keys=(), **site_options):
        prog = self.launch_here("camera.html", exe=self.mock_capture_exe, wait_page=False, **site_options)
        if answer_keys:
            # The user's answer to the window's own question (test_permissions.py covers the prompt).
            prompt_bar.answer(self.env.desktop, prog.wid, answer_keys)
        report = self.env.site.wait_report("media", prog.since, 30)
        self.assertEqual(self.env.desktop.visible_windows(prog.pid), [prog.wid], "no prompt, no other window")
        return report.value

    def test_our_site_gets_camera_and_microphone_without_a_prompt(self):
        result = self.media_result()
        self.assertEqual(result["origin"], "https://veskaro.ru")
        self.assertEqual(result["result"], "granted", result)
        self.assertEqual(result["tracks"], ["audio", "video"])

    def test_other_sites_are_refused_unless_the_user_allows(self):
        result = self.media_result(answer_keys=prompt_bar.REFUSE,
                                   redirect_home="https://outside.example/camera.html")
        self.assertEqual(result["origin"], "https://outside.example")
        self.assertEqual(result["result"], "NotAllowedError", result)
