"""What a hostile or careless page cannot make the program do to the user's system: floods of
outside launches, downloads nobody asked for, files in odd places, mail attachments, huge lines."""

import math
import os
import re
import time

from desktop import Program, file_uri_to_path, poll
from fixture_site import download_body
from harness import E2ETestCase

FAILED_OPEN = "не удалось открыть "
TOO_MANY = "слишком много адресов подряд"
DOWNLOAD_REFUSED = "download refused: "
# Launches a flood may get: the click's own, the burst, and one per second the loop lasted.
USER_ACTION_LAUNCHES, BURST = 1, 3
# A line about an address that long is cut well below this.
SHORT_LINE_BYTES = 2048


def lines_with(text, needle):
    return [line for line in text.splitlines() if needle in line]


class HardeningCase(E2ETestCase):
    def launch_prepared(self, home, prepare):
        """launch_here(), with `prepare(program)` run on the fresh home before the program starts."""
        env = self.env
        env.site.configure(home=home)
        since = env.site.mark()
        prog = Program(self.exe, env.desktop, env.artifacts / "runs" / self.id().split(".", 1)[1])
        prepare(prog)
        prog.start()
        self.addCleanup(prog.stop)
        prog.since = since
        prog.wid = prog.window()
        prog.page = self.wait_ready(prog, since)
        prog.note_processes()
        return prog

    def wait_reveals(self, before, count):
        return poll(lambda: self.env.file_manager_calls()[before:]
                    if len(self.env.file_manager_calls()) >= before + count else None,
                    30, what=f"{count} file-manager call(s)")


class PopupFlood(HardeningCase):
    def test_a_thousand_popups_in_one_click_open_a_few_and_the_page_stays_responsive(self):
        prog = self.launch_here("hardening.html")
        site = self.env.site
        clicked = time.monotonic()
        since = self.click_element(prog, prog.page, "flood")
        # The page's own beacon after the loop, then a click it answers: it was not held up.
        site.wait_report("flooded", since, 120)
        self.click_element(prog, prog.page, "ping")
        prog.wait_captured(USER_ACTION_LAUNCHES + BURST)
        poll(lambda: lines_with(prog.stderr_text(), TOO_MANY), 20, what="a refusal line")
        time.sleep(1)  # lets a launch beyond the limit show up before the counts below
        # The program may still be working through the page's requests after the loop and the
        # second press (a slow build): each of those presses and each second since the first
        # allows one more, never hundreds.
        allowed = 2 * USER_ACTION_LAUNCHES + BURST + math.ceil(time.monotonic() - clicked)
        captured = prog.captured()
        self.assertLessEqual(len(captured), allowed, f"{len(captured)} launches for one click")
        self.assertIn("https://outside.example/spam/0", captured)
        self.assertTrue(all(u.startswith("https://outside.example/spam/") for u in captured), captured)
        refusals = lines_with(prog.stderr_text(), TOO_MANY)
        self.assertLessEqual(len(refusals), 2 * allowed, f"refusals are summarised: {refusals[:5]}")
        self.assertRegex(refusals[0], rf"^{FAILED_OPEN}https://outside\.example/spam/\d+ в браузере: {TOO_MANY}$")
        self.assertEqual(self.env.desktop.visible_windows(prog.pid), [prog.wid], "still one window")


class MailAndLongLines(HardeningCase):
    @classmethod
    def setUpClass(cls):
        cls.prog = cls.launch("hardening.html", "mail-and-long-lines")

    def test_mail_attachment_fields_never_reach_the_mail_program(self):
        before = len(self.prog.captured())
        self.click_element(self.prog, self.prog.page, "mailto-attach")
        got = self.prog.wait_captured(before + 1)
        self.assertEqual(got[before], "mailto:team@outside.example?subject=Hi")

    def test_a_huge_address_nobody_handles_gives_a_short_line(self):
        prog = self.prog
        before = len(lines_with(prog.stderr_text(), FAILED_OPEN + "geo:"))
        since = self.click_element(prog, prog.page, "huge")
        self.env.site.wait_report("huge-asked", since, 60)
        line = poll(lambda: lines_with(prog.stderr_text(), FAILED_OPEN + "geo:")[before:], 60,
                    what="the line about the huge geo: address")[0]
        self.assertLess(len(line.encode()), SHORT_LINE_BYTES, line[:200])
        self.assertTrue(line.startswith(FAILED_OPEN + "geo:55.7558,37.6173?q=aaaa"), line[:200])
        self.assertRegex(line, r"a… в браузере: \S")


class DownloadPlaces(HardeningCase):
    def test_a_dangling_link_of_the_same_name_survives_a_download(self):
        prog = self.launch_here("downloads.html")
        link = prog.downloads / "veskaro-report.txt"
        target = prog.dir / "nothing-here"
        os.symlink(target, link)
        before = len(self.env.file_manager_calls())
        self.click_element(prog, prog.page, "good")
        saved = file_uri_to_path(self.wait_reveals(before, 1)[0]["uris"][0])
        self.assertEqual(saved, prog.downloads / "veskaro-report (1).txt")
        self.assertEqual(saved.read_bytes(), download_body("veskaro-report.txt"))
        self.assertTrue(link.is_symlink(), "the link is still there")
        self.assertEqual(os.readlink(link), str(target))
        self.assertFalse(os.path.lexists(target), "nothing was written through the link")

    def test_without_a_download_folder_files_go_to_downloads_in_home(self):
        def no_download_folder(prog):
            (prog.xdg["XDG_CONFIG_HOME"] / "user-dirs.dirs").write_text("")

        prog = self.launch_prepared("downloads.html", no_download_folder)
        before = len(self.env.file_manager_calls())
        self.click_element(prog, prog.page, "good")
        saved = file_uri_to_path(self.wait_reveals(before, 1)[0]["uris"][0])
        folder = prog.home / "Downloads"
        self.assertEqual(saved, folder / "veskaro-report.txt")
        self.assertEqual(saved.read_bytes(), download_body("veskaro-report.txt"))
        self.assertEqual(folder.stat().st_mode & 0o777, 0o700, "the folder is the user's alone")
        loose = [p.name for p in prog.home.iterdir() if p.name.startswith("veskaro-report")]
        self.assertEqual(loose, [], "nothing lands in the home folder itself")


class AutomaticDownloads(HardeningCase):
    FRAMES = 20

    def test_twenty_hidden_frames_save_only_the_first_file(self):
        site = self.env.site
        since = site.mark()
        before = len(self.env.file_manager_calls())
        prog = self.launch_here("auto-downloads.html")
        site.wait(lambda e: len(site.entries(since, lambda x: x.path.startswith("/download/automatic-")))
                  >= self.FRAMES, since, 60, f"the {self.FRAMES} frames' requests")
        calls = self.wait_reveals(before, 1)
        time.sleep(1)  # lets a second download, if any went through, finish before the counts
        saved = sorted(p.name for p in prog.downloads.iterdir())
        self.assertEqual(len(saved), 1, saved)
        self.assertRegex(saved[0], r"^automatic-\d\d\.txt$")
        self.assertEqual(len(self.env.file_manager_calls()[before:]), 1, calls)
        refused = lines_with(prog.stderr_text(), DOWNLOAD_REFUSED)
        self.assertEqual(len(refused), 1, f"one line for the refused run: {refused}")

    def test_thirty_documents_in_a_row_save_one_file_between_them(self):
        site = self.env.site
        before = len(self.env.file_manager_calls())
        prog = self.launch_here("download-chain.html")
        poll(lambda: any(r.value == 29 for r in site.reports("chain", prog.since)), 90,
             what="the thirtieth document")
        self.wait_reveals(before, 1)
        time.sleep(1)  # lets a later download, if any went through, finish before the counts
        saved = sorted(p.name for p in prog.downloads.iterdir())
        self.assertEqual(saved, ["chain-00.txt"], "the window's one download on its own")
        self.assertEqual(len(self.env.file_manager_calls()[before:]), 1)


class DeveloperTools(HardeningCase):
    def test_the_granted_command_answers_but_no_inspector_opens_while_the_tools_are_off(self):
        prog = self.launch_here("devtools.html")
        reply = self.env.site.wait_report("devtools-reply", prog.since, 20).value
        self.assertEqual(reply, {"kind": "veskaro-reply", "id": "devtools", "ok": True, "value": None})
        # An inspector would open in a window of its own or take part of this one's view.
        time.sleep(2)
        self.assertEqual(self.env.desktop.visible_windows(prog.pid), [prog.wid], "one window")
        self.assertEqual(self.env.site.reports("resize", prog.since), [], "the page keeps the whole view")
        self.assertEqual(prog.stderr_text(), "", "nothing on stderr")


class OwnFiles(HardeningCase):
    ANSWERS_FILE = "permission-answers.json"
    STATE_FILE = ".window-state.json"
    HUGE = 100 * 1000 * 1000

    def test_a_huge_answers_file_counts_as_malformed_and_a_killed_saves_leftovers_go(self):
        # Answers that would grant the site notifications, padded far past any real file.
        answers = b'{"origins": {"https://veskaro.ru": {"notifications": "allow"}}}'
        padding = b" " * (1 << 20)

        def prepare(prog):
            data = prog.xdg["XDG_DATA_HOME"] / self.app_identifier
            data.mkdir(parents=True, exist_ok=True)
            with open(data / self.ANSWERS_FILE, "wb") as out:
                out.write(answers)
                for _ in range(self.HUGE // len(padding)):
                    out.write(padding)
            config = prog.xdg["XDG_CONFIG_HOME"] / self.app_identifier
            config.mkdir(parents=True, exist_ok=True)
            (config / (self.STATE_FILE + ".Ab12Zx")).write_text('{"main": ')
            (data / (self.ANSWERS_FILE + ".q9W8e7")).write_text("{")

        prog = self.launch_prepared("notify.html", prepare)
        query = self.env.site.wait_report("query", prog.since, 30).value
        self.assertEqual(query, {"state": "prompt", "permission": "default"}, "nothing was taken from the file")
        config = prog.xdg["XDG_CONFIG_HOME"] / self.app_identifier
        data = prog.xdg["XDG_DATA_HOME"] / self.app_identifier
        self.assertEqual(sorted(p.name for p in config.iterdir() if p.name.startswith(self.STATE_FILE)), [],
                         "no leftover of a save beside the window state")
        self.assertEqual(sorted(p.name for p in data.iterdir() if p.name.startswith(self.ANSWERS_FILE)),
                         [self.ANSWERS_FILE], "no leftover of a save beside the answers")
