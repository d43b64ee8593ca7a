"""Permission prompts in the window and pages' notifications on the desktop.

Where WebKit alone would refuse without a word, the program asks in a bar over the top of the page
("Разрешить" / "Запретить"), remembers the answer in the web view's profile, and shows a granted
page's notifications through the notification server (a stand-in on the private session bus).
The camera tests use the build with fake capture devices: WebKit asks only when it has devices."""

import json
import os
import time

import gi

import prompt_bar
from accessible import application, find_all, join_accessibility_bus, showing
from desktop import poll
from harness import E2ETestCase

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ANSWERS_FILE = "permission-answers.json"
OUTSIDE_CAMERA = "https://outside.example/camera.html"


def kept_answers(test, prog):
    """The answers the program keeps in the run's profile, by origin."""
    path = prog.xdg["XDG_DATA_HOME"] / test.app_identifier / ANSWERS_FILE
    return json.loads(path.read_text())["origins"] if path.exists() else {}


class Permissions(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        cls.notices_log = cls.start_notification_standin("page-notifications.jsonl")

    def setUp(self):
        self.assertTrue(os.path.isfile(self.mock_capture_exe),
                        f"{self.mock_capture_exe} is not built (target veskaro-desktop-mock-capture)")

    # ---- the prompt ---------------------------------------------------------------------------
    def prompt_shown(self, prog):
        return prompt_bar.shown(self.env.desktop, prog.wid)

    def wait_prompt(self, prog, shown=True):
        prompt_bar.wait(self.env.desktop, prog.wid, shown)
        # In the window, never a window of its own.
        self.assertEqual(self.env.desktop.visible_windows(prog.pid), [prog.wid])

    def answer(self, prog, keys):
        prompt_bar.answer(self.env.desktop, prog.wid, keys)

    def answers(self, prog):
        return kept_answers(self, prog)

    def restart(self, prog):
        prog.stop()
        since = self.env.site.mark()
        prog.start()
        prog.since = since
        prog.wid = prog.window()
        return since

    def media(self, prog, since):
        return self.env.site.wait_report("media", since, 30).value

    def outside_camera(self):
        return self.launch_here("camera.html", exe=self.mock_capture_exe, wait_page=False,
                                redirect_home=OUTSIDE_CAMERA)

    # ---- camera of an outside page ------------------------------------------------------------
    def test_allowing_gives_the_camera_and_the_answer_holds_after_a_restart(self):
        prog = self.outside_camera()
        self.wait_prompt(prog)
        self.assertEqual(self.env.site.entries(prog.since, lambda e: e.query.get("name") == "media"), [],
                         "the page waits for the user")
        self.assertEqual(self.env.site.wait_report("camera-query", prog.since, 30).value, "prompt")
        self.answer(prog, prompt_bar.ALLOW)
        result = self.media(prog, prog.since)
        self.assertEqual(result["origin"], "https://outside.example")
        self.assertEqual(result["result"], "granted", result)
        self.assertEqual(result["tracks"], ["audio", "video"])
        self.wait_prompt(prog, shown=False)
        self.assertEqual(self.answers(prog), {"https://outside.example": {"camera": "allow", "microphone": "allow"}})

        since = self.restart(prog)
        self.assertEqual(self.media(prog, since)["result"], "granted", "no question the second time")
        self.assertEqual(self.env.site.wait_report("camera-query", since, 30).value, "granted")
        self.assertFalse(self.prompt_shown(prog))

    def test_refusing_the_prompt_refuses_the_camera_and_holds(self):
        prog = self.outside_camera()
        self.wait_prompt(prog)
        self.answer(prog, prompt_bar.REFUSE)
        self.assertEqual(self.media(prog, prog.since)["result"], "NotAllowedError")
        self.wait_prompt(prog, shown=False)
        self.assertEqual(self.answers(prog)["https://outside.example"],
                         {"camera": "deny", "microphone": "deny"})
        since = self.restart(prog)
        self.assertEqual(self.media(prog, since)["result"], "NotAllowedError")
        # The program answers WebKit's query "denied"; WebKit shows a refused camera to the
        # page as "prompt", so that a refusal does not tell sites apart.
        self.assertIn(self.env.site.wait_report("camera-query", since, 30).value, ("denied", "prompt"))
        self.assertFalse(self.prompt_shown(prog))

    def test_closing_the_prompt_refuses_for_now_and_the_next_start_asks_again(self):
        prog = self.outside_camera()
        self.wait_prompt(prog)
        self.answer(prog, prompt_bar.CLOSE)
        self.assertEqual(self.media(prog, prog.since)["result"], "NotAllowedError")
        self.wait_prompt(prog, shown=False)
        self.assertEqual(self.answers(prog), {}, "closing is no answer to keep")
        since = self.restart(prog)
        self.wait_prompt(prog)
        self.assertEqual(self.env.site.entries(since, lambda e: e.query.get("name") == "media"), [],
                         "the page waits for the user again")

    def test_a_question_leaves_the_focus_with_the_program_the_user_is_in(self):
        prog = self.launch_here("camera.html", exe=self.mock_capture_exe, wait_page=False, hold_home=True,
                                redirect_home=OUTSIDE_CAMERA)
        self.addCleanup(self.env.site.release_home)
        other_wid = self.another_program_in_front()
        self.env.site.release_home()
        self.wait_prompt(prog)
        self.assertEqual(self.env.desktop.xdotool("getactivewindow").strip(), str(other_wid))
        self.answer(prog, prompt_bar.ALLOW)
        self.assertEqual(self.media(prog, prog.since)["result"], "granted")

    def test_one_answer_settles_the_same_question_asked_twice(self):
        prog = self.launch_here("camera_twice.html", exe=self.mock_capture_exe, wait_page=False,
                                redirect_home="https://outside.example/camera_twice.html")
        self.wait_prompt(prog)
        self.answer(prog, prompt_bar.REFUSE)
        results = poll(lambda: (lambda r: r if len(r) == 2 else None)(
            [e.value for e in self.env.site.entries(prog.since, lambda e: e.query.get("name") == "media")]),
            30, what="both calls to be answered")
        self.assertEqual(sorted((r["call"], r["result"]) for r in results),
                         [(1, "NotAllowedError"), (2, "NotAllowedError")])
        self.wait_prompt(prog, shown=False)

    def test_our_site_gets_the_camera_without_a_prompt(self):
        prog = self.launch_here("camera.html", exe=self.mock_capture_exe, wait_page=False)
        self.assertEqual(self.media(prog, prog.since)["result"], "granted")
        self.assertEqual(self.env.site.wait_report("camera-query", prog.since, 30).value, "granted")
        self.assertFalse(self.prompt_shown(prog))
        self.assertEqual(self.answers(prog), {}, "nothing asked, nothing kept")

    def test_leaving_the_page_takes_its_prompt_away(self):
        prog = self.launch_here("camera_leave.html", exe=self.mock_capture_exe,
                                redirect_home="https://outside.example/camera_leave.html")
        self.wait_prompt(prog)
        since = self.click_element(prog, prog.page, "leave")
        self.env.site.wait_report("ready", since, 30, lambda e: e.value["href"].endswith("/blank.html"))
        self.wait_prompt(prog, shown=False)
        self.assertEqual(self.answers(prog), {}, "a question nobody answered leaves nothing behind")

    def test_a_question_asked_while_the_next_page_loads_goes_with_its_page(self):
        prog = self.launch_here("camera_while_leaving.html", exe=self.mock_capture_exe,
                                redirect_home="https://outside.example/camera_while_leaving.html")
        since = self.click_element(prog, prog.page, "leave")
        self.wait_prompt(prog)
        self.wait_ready(prog, since, pred=lambda e: e.value["href"].endswith("/slow/blank.html?seconds=2"))
        self.wait_prompt(prog, shown=False)
        self.assertEqual(self.answers(prog), {}, "a question nobody answered leaves nothing behind")

    # ---- notifications of the site ------------------------------------------------------------
    def notices(self):
        return [json.loads(line) for line in self.notices_log.read_text().splitlines() if line.strip()]

    def click_notification(self, nid):
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                      "org.freedesktop.Notifications", "InvokeAction", GLib.Variant("(us)", (nid, "default")),
                      None, Gio.DBusCallFlags.NONE, 20000, None)

    def page_notification_event(self, since, value):
        return self.env.site.wait_report("notification", since, 30, lambda e: e.value == value)

    def show_notification(self, prog):
        before = len(self.notices())
        since = self.click_element(prog, prog.page, "show")
        self.page_notification_event(since, "show")
        return poll(lambda: self.notices()[before] if len(self.notices()) > before else None, 30,
                    what="the notification at the server")

    def test_site_asks_for_notifications_shows_one_and_a_click_raises_the_window(self):
        prog = self.launch_here("notify.html", exe=self.mock_capture_exe)
        query = self.env.site.wait_report("query", prog.since, 30).value
        self.assertEqual(query, {"state": "prompt", "permission": "default"})
        since = self.click_element(prog, prog.page, "ask")
        self.wait_prompt(prog)
        self.answer(prog, prompt_bar.ALLOW)
        self.assertEqual(self.env.site.wait_report("permission", since, 30).value, "granted")
        self.wait_prompt(prog, shown=False)

        notice = self.show_notification(prog)
        self.assertEqual((notice["summary"], notice["body"]), ("Новое сообщение", "Привет из Veskaro"))
        self.assertEqual(notice["app_name"], "Veskaro")
        self.assertEqual(notice["app_icon"], self.app_identifier)
        self.assertEqual(notice["hints"].get("desktop-entry"), self.app_identifier)
        self.assertEqual(notice["actions"][0], "default")

        # Another program's window has the focus when the user clicks the notification.
        other_wid = self.another_program_in_front()
        since = self.env.site.mark()
        self.click_notification(notice["id"])
        self.page_notification_event(since, "click")
        poll(lambda: self.env.desktop.xdotool("getactivewindow", check=False).strip() == str(prog.wid), 20,
             what="the window to come forward")

        # The page's close() takes its notification off the desktop.
        again = self.show_notification(prog)
        self.click_element(prog, prog.page, "close")
        poll(lambda: {"close": again["id"]} in self.notices(), 20, what="the notification to be withdrawn")

        since = self.restart(prog)
        query = self.wait_ready(prog, since) and self.env.site.wait_report("query", since, 30).value
        self.assertEqual(query, {"state": "granted", "permission": "granted"})
        self.assertFalse(self.prompt_shown(prog))

    def test_a_burst_of_notifications_shows_a_few_and_they_go_with_their_page(self):
        prog = self.launch_here("notify.html", exe=self.mock_capture_exe)
        since = self.click_element(prog, prog.page, "ask")
        self.answer(prog, prompt_bar.ALLOW)
        self.assertEqual(self.env.site.wait_report("permission", since, 30).value, "granted")
        before = len(self.notices())
        since = self.click_element(prog, prog.page, "burst")
        self.env.site.wait_report("burst", since, 30)
        time.sleep(2)  # what the program lets through is at the server by now
        shown = [n["id"] for n in self.notices()[before:] if n.get("summary") == "Много сообщений"]
        self.assertEqual(len(shown), 5, "a small burst, not twenty")

        since = self.click_element(prog, prog.page, "leave")
        self.wait_ready(prog, since, pred=lambda e: e.value["href"].endswith("/blank.html"))
        poll(lambda: all({"close": nid} in self.notices() for nid in shown), 20,
             what="the page's notifications to be withdrawn with it")


class AccessiblePrompt(E2ETestCase):
    """The prompt as assistive technology and the mouse reach it, with the accessibility bus that
    the sandbox otherwise leaves out."""

    @classmethod
    def setUpClass(cls):
        # One accessibility bus for the class: a second launcher after the first has gone leaves
        # the programs it serves unseen.
        cls.atspi = join_accessibility_bus(cls)

    def setUp(self):
        self.assertTrue(os.path.isfile(self.mock_capture_exe),
                        f"{self.mock_capture_exe} is not built (target veskaro-desktop-mock-capture)")

    def prompt(self):
        """The shown info bar of the program: (description, {button name: accessible}), or None."""
        atspi = self.atspi
        app = application(atspi, self.app_identifier)
        if app is None:
            return None
        shown = [b for b in find_all(app, atspi.Role.INFO_BAR) if showing(atspi, b)]
        if not shown:
            return None
        self.assertEqual(len(shown), 1, "one question at a time")
        bar = shown[0]
        self.assertEqual(bar.get_name(), "Запрос разрешения")
        buttons = find_all(bar, atspi.Role.PUSH_BUTTON)
        return bar.get_description(), {b.get_name(): b for b in buttons}

    def centre(self, button):
        extents = button.get_extents(self.atspi.CoordType.SCREEN)
        return extents.x + extents.width // 2, extents.y + extents.height // 2

    def click(self, button):
        """Clicks a button of a question once the bar takes input."""
        time.sleep(prompt_bar.ARMED_AFTER)
        self.env.desktop.click(*self.centre(button))

    def next_question(self, after=None):
        return poll(lambda: (lambda p: p if p and p[0] != after else None)(self.prompt()), 30, interval=0.3,
                    what="the next question")

    def test_questions_come_one_at_a_time_named_and_answered_with_the_mouse(self):
        prog = self.launch_here("asks_two.html", exe=self.mock_capture_exe,
                                redirect_home="https://outside.example/asks_two.html")
        camera = "https://outside.example запрашивает: камера"
        text, buttons = self.next_question()
        self.assertEqual(text, camera)
        self.assertEqual(set(buttons), {"Разрешить", "Запретить", "Закрыть"})
        # A second question while the first is open waits behind it.
        since = self.click_element(prog, prog.page, "ask")
        self.assertEqual(self.next_question()[0], camera)
        self.assertEqual(self.env.site.entries(since, lambda e: e.query.get("name") == "permission"), [])

        self.click(buttons["Разрешить"])
        self.assertEqual(self.env.site.wait_report("media", prog.since, 30).value, "granted")
        text, buttons = self.next_question(after=camera)
        self.assertEqual(text, "https://outside.example запрашивает: показ уведомлений")
        self.click(buttons["Запретить"])
        self.assertEqual(self.env.site.wait_report("permission", since, 30).value, "denied")
        poll(lambda: self.prompt() is None, 20, what="the prompt to go once nothing is asked")

    def test_a_double_click_aimed_at_the_page_never_answers_the_question(self):
        """The page asks on the first press of a double-click and its own button lies under
        "Разрешить"; the second press, 80 ms or more later, must not answer for the user."""
        prog = self.launch_here("camera_double.html", exe=self.mock_capture_exe,
                                redirect_home="https://outside.example/camera_double.html")
        # Where "Разрешить" appears: ask once, read its place, and close the question.
        since = self.click_element(prog, prog.page, "bait")
        _, buttons = self.next_question()
        x, y = self.centre(buttons["Разрешить"])
        self.click(buttons["Закрыть"])
        self.assertEqual(self.env.site.wait_report("media", since, 30).value, "NotAllowedError")
        poll(lambda: self.prompt() is None, 20, what="the closed question to go")

        seen_by_the_bar = 0
        for delay_ms in (80, 200, 500):
            with self.subTest(delay_ms=delay_ms):
                since = self.env.site.mark()
                self.env.desktop.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", delay_ms, 1)
                _, buttons = self.next_question()
                time.sleep(1)  # time for an answer the press gave to reach the page
                self.assertEqual(self.env.site.reports("media", since), [], "the question is still open")
                self.env.site.wait_report("click", since, 20)
                # A second click the page did not see landed on the bar.
                seen_by_the_bar += len(self.env.site.reports("click", since)) == 1
                self.click(buttons["Закрыть"])
                self.assertEqual(self.env.site.wait_report("media", since, 30).value, "NotAllowedError")
                poll(lambda: self.prompt() is None, 20, what="the closed question to go")
        self.assertGreater(seen_by_the_bar, 0, "no second press ever met the question")
        self.assertEqual(kept_answers(self, prog), {})
