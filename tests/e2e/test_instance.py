"""One copy per user: a second start hands off to the running copy and ends; the main window comes
back where, and as large as, it was left."""

import ctypes
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from desktop import Program, poll
from harness import HERE, E2ETestCase

sys.path.insert(0, str(HERE.parents[1] / "bench" / "startup"))
from startup_bench import XMapWatcher  # noqa: E402  (the X event reader the start-up bench uses)

IDENTIFIER = "ru.veskaro.desktop"
STATE_FILE = ".window-state.json"
SOCKET_FILE = "instance.sock"
MAIN = "main"
RECORD_MEMBERS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
                  "fullscreen"]
WIDTH, HEIGHT = 1280, 840  # the window's size on a first start
NOBODY = 65534
HANDOFF_ACK = b"\x06"

# A second start ends before it opens the display; this bounds the wait for its exit.
SECOND_START_TIMEOUT = 20
# A user closes the window with openbox's Alt+F4; this bounds the wait for the exit that follows.
EXIT_TIMEOUT = 20


# ---- what the window manager says ----------------------------------------------------------------
def root_windows(desktop, prop) -> list:
    out = desktop.x("xprop", "-root", prop, check=False)
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out.split("#", 1)[1])] if "#" in out else []


def active_window(desktop):
    wins = root_windows(desktop, "_NET_ACTIVE_WINDOW")
    return wins[0] if wins else None


def client_windows(desktop) -> list:
    """Every top-level window openbox manages, in stacking order, bottom first."""
    return root_windows(desktop, "_NET_CLIENT_LIST_STACKING")


def net_wm_state(desktop, wid) -> set:
    return set(re.findall(r"_NET_WM_STATE_\w+", desktop.x("xprop", "-id", str(wid), "_NET_WM_STATE",
                                                           check=False)))


def is_iconic(desktop, wid):
    return "Iconic" in desktop.x("xprop", "-id", str(wid), "WM_STATE", check=False)


def is_in_front(desktop, wid):
    """Active, topmost of the managed windows, and mapped (not minimized)."""
    return (active_window(desktop) == wid and client_windows(desktop)[-1:] == [wid]
            and not is_iconic(desktop, wid) and "_NET_WM_STATE_HIDDEN" not in net_wm_state(desktop, wid))


def is_maximized(desktop, wid):
    return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= net_wm_state(desktop, wid)


def outer_place(desktop, wid):
    """(x, y) of the frame's corner and (width, height) of the client area, as the store keeps them."""
    x, y, w, h = desktop.geometry(wid)
    left, _, top, _ = desktop.frame_extents(wid)
    return (x - left, y - top), (w, h)


CLIENT_MESSAGE, NET_WM_STATE_TOGGLE, SOURCE_PAGER = 33, 2, 2
SUBSTRUCTURE_NOTIFY, SUBSTRUCTURE_REDIRECT = 1 << 19, 1 << 20


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]  # XEvent is 24 longs; XSendEvent copies all of it


def toggle_maximize(desktop, wid):
    """Asks openbox to maximize or restore the window, as its title-bar button or a pager does
    (a _NET_WM_STATE client message to the root window); this xdotool has no such command."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(desktop.display.encode())
    if not display:
        raise AssertionError(f"cannot open {desktop.display}")
    try:
        atom = lambda name: xlib.XInternAtom(display, name.encode(), 0)
        event = XClientMessageEvent(
            type=CLIENT_MESSAGE, send_event=1, window=wid, message_type=atom("_NET_WM_STATE"), format=32,
            data=(ctypes.c_long * 5)(NET_WM_STATE_TOGGLE, atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                     atom("_NET_WM_STATE_MAXIMIZED_HORZ"), SOURCE_PAGER, 0))
        xlib.XSendEvent(display, xlib.XDefaultRootWindow(display), 0,
                        SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY, ctypes.byref(event))
    finally:
        xlib.XCloseDisplay(display)  # flushes the request


# ---- the program, started more than once on one home ------------------------------------------------
def state_path(prog: Program) -> Path:
    return prog.xdg["XDG_CONFIG_HOME"] / IDENTIFIER / STATE_FILE


def instance_folder(prog: Program) -> Path:
    return prog.xdg["XDG_RUNTIME_DIR"] / IDENTIFIER


def record(width, height, x, y, prev_x=0, prev_y=0, maximized=False):
    return {"width": width, "height": height, "x": x, "y": y, "prev_x": prev_x, "prev_y": prev_y,
            "maximized": maximized, "visible": True, "decorated": True, "fullscreen": False}


def saved_text(table) -> str:
    """The file exactly as the store writes it: two-space indents, no line break at the end."""
    return json.dumps(table, indent=2)


_watcher = None


def window_creations():
    """Hears every top-level window the X server creates and maps, as it happens."""
    global _watcher
    if _watcher is None:
        _watcher = XMapWatcher(E2ETestCase.env.desktop.display)
    return _watcher


def tearDownModule():
    if _watcher is not None:
        _watcher.close()


class InstanceTestCase(E2ETestCase):
    def new_program(self, home="blank.html") -> Program:
        """A home and XDG folders of this test's own: no other test's copy or state file is seen."""
        self.env.site.configure(home=home)
        prog = Program(self.exe, self.env.desktop, self.env.artifacts / "runs" / self.id().split(".", 1)[1])
        self.addCleanup(prog.stop)
        return prog

    def start(self, prog: Program, wait_page=False):
        """Starts (or starts again) the program on its home and waits for its window."""
        since = self.env.site.mark()
        prog.start()
        prog.since = since
        prog.wid = prog.window()
        prog.page = self.wait_ready(prog, since) if wait_page else None
        return prog

    def close(self, prog: Program):
        desktop = self.env.desktop
        desktop.activate(prog.wid)
        desktop.key("alt+F4")
        code = prog.wait_exit(EXIT_TIMEOUT)
        self.assertEqual(code, 0, f"exit status after Alt+F4; stderr:\n{prog.stderr_tail()}")

    def second_start(self, prog: Program, *args, cwd=None, startup_id=None):
        """Runs the program again on `prog`'s home (as a launcher with start-up notification
        would, given `startup_id`); returns its exit status once it has ended, and fails if any
        window was created meanwhile."""
        desktop, creations = self.env.desktop, window_creations()
        before = set(client_windows(desktop))
        log = prog.dir / "second-starts.txt"
        started = time.monotonic()
        with open(log, "ab") as out:
            env = {**prog.env(), **({"DESKTOP_STARTUP_ID": startup_id} if startup_id else {})}
            second = subprocess.Popen([self.exe, *args], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=out, cwd=cwd or prog.home, start_new_session=True)
            try:
                code = second.wait(SECOND_START_TIMEOUT)
            except subprocess.TimeoutExpired:
                second.kill()
                second.wait()
                self.fail(f"a second start was still running after {SECOND_START_TIMEOUT} s")
        # Also one shown and gone again before the exit, which the window lists no longer have.
        self.assertEqual(creations.top_level_windows_shown(started, time.monotonic()), [],
                         "top-level windows created and mapped while the second start ran")
        self.assertEqual(desktop.visible_windows(second.pid), [], "windows of the second start")
        self.assertEqual(set(client_windows(desktop)) - before, set(), "windows that appeared with a second start")
        return code

    def other_window(self, name="veskaro-other", typing=False):
        """Another application's window, active and in front: a plain one, or one that the user
        has typed in (which the window manager guards against focus stealing)."""
        desktop = self.env.desktop
        command = ([sys.executable, str(HERE / "typing_window.py")] if typing else
                   ["xmessage", "-name", name, "-geometry", "+700+400", "another application"])
        name = "veskaro-typing" if typing else name
        proc = subprocess.Popen(command, env=desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        wid = int(poll(lambda: desktop.xdotool("search", "--onlyvisible", "--classname", name, check=False).split(),
                       20, what="the other application's window")[0])
        poll(lambda: wid in client_windows(desktop), 20, what="openbox to manage the other window")
        return wid

    def wait_in_front(self, prog, what):
        desktop = self.env.desktop
        try:
            poll(lambda: is_in_front(desktop, prog.wid), 10, what=what)
        except AssertionError:
            self.fail(f"{what}: active window {active_window(desktop)}, stacking {client_windows(desktop)}, "
                      f"ours {prog.wid} with state {net_wm_state(desktop, prog.wid)}")

    def wait_place(self, prog, place, size):
        desktop = self.env.desktop
        try:
            poll(lambda: outer_place(desktop, prog.wid) == (place, size), 10, what=f"the window at {place} {size}")
        except AssertionError:
            self.fail(f"the window is at {outer_place(desktop, prog.wid)}, expected {(place, size)}")

    def read_state(self, prog):
        text = state_path(prog).read_text()
        try:
            return json.loads(text), text
        except ValueError as e:
            self.fail(f"the state file is not whole JSON ({e}):\n{text}")


class SecondStart(InstanceTestCase):
    def test_second_start_brings_the_window_forward_from_minimized_and_from_behind(self):
        desktop = self.env.desktop
        prog = self.start(self.new_program())
        self.wait_in_front(prog, "the first window to come to the front")

        desktop.xdotool("windowminimize", "--sync", prog.wid)
        poll(lambda: is_iconic(desktop, prog.wid), 10, what="the window to be minimized")
        self.assertEqual(self.second_start(prog), 0, "exit status of the second start")
        self.wait_in_front(prog, "the minimized window to come back to the front")

        before_other = time.monotonic()
        other = self.other_window()
        # The window watcher the second starts are checked with does hear a new window.
        self.assertIn(other, window_creations().top_level_windows_shown(before_other, time.monotonic()))
        desktop.activate(other)
        self.assertEqual(client_windows(desktop)[-1], other, "the other window is in front")
        self.assertEqual(self.second_start(prog), 0, "exit status of the second start")
        self.wait_in_front(prog, "the window behind another one to come to the front")
        self.assertTrue(prog.running())
        self.assertEqual(desktop.visible_windows(prog.pid), [prog.wid], "the running copy has one window")

    def test_launcher_start_comes_in_front_of_a_window_the_user_just_typed_in(self):
        desktop = self.env.desktop
        prog = self.start(self.new_program())
        # The user worked in the program, then went on typing in another application.
        desktop.activate(prog.wid)
        desktop.key("shift")
        typing = self.other_window(typing=True)
        desktop.activate(typing)
        desktop.xdotool("type", "--delay", 20, "notes")
        user_time = int(poll(lambda: re.findall(r"= (\d+)", desktop.x(
            "xprop", "-id", str(typing), "_NET_WM_USER_TIME")), 10, what="the time of the user's last key")[0])
        # Then clicked the program's launcher: its start-up id carries the time of that click.
        startup_id = f"veskaro-e2e-launcher-{prog.pid}_TIME{user_time + 1}"
        self.assertEqual(self.second_start(prog, startup_id=startup_id), 0, "exit status of the second start")
        self.wait_in_front(prog, "the window to come in front of the one the user typed in")
        # The window takes the start's id, which ends the launcher's start-up notification.
        self.assertIn(f'"{startup_id}"', desktop.x("xprop", "-id", str(prog.wid), "_NET_STARTUP_ID"))

    def test_twenty_starts_in_a_row_each_bring_the_window_forward(self):
        desktop = self.env.desktop
        prog = self.start(self.new_program())
        other = self.other_window()
        for i in range(20):
            with self.subTest(start=i + 2):
                if i % 2:
                    desktop.activate(other)
                else:
                    desktop.xdotool("windowminimize", "--sync", prog.wid)
                    poll(lambda: is_iconic(desktop, prog.wid), 10, what="the window to be minimized")
                self.assertEqual(self.second_start(prog), 0, "exit status")
                self.wait_in_front(prog, f"start {i + 2} to bring the window forward")
        self.assertEqual(desktop.visible_windows(prog.pid), [prog.wid], "the running copy has one window")

    def test_arguments_and_another_folder_leave_the_page_where_it_was(self):
        site = self.env.site
        prog = self.start(self.new_program("links.html"), wait_page=True)
        page, since = prog.page, site.mark()
        elsewhere = prog.dir / "elsewhere"
        elsewhere.mkdir()
        cases = [  # arguments, working directory
            (["https://veskaro.ru/about.html"], None),
            (["https://outside.example/news?id=7", "--flag", "a|b"], None),
            ([str(prog.home / "file.html")], elsewhere),
        ]
        for args, cwd in cases:
            with self.subTest(args=args):
                self.assertEqual(self.second_start(prog, *args, cwd=cwd), 0, "exit status")
                self.wait_in_front(prog, "the window to come to the front")
        # The click's report comes from the document that was there before the second starts.
        self.click_element(prog, page, "ping")
        self.assertEqual(site.reports("click", since)[-1].query["page"], page.query["page"],
                         "the page in the window was replaced")
        self.assertEqual(site.page_requests(since), [], "nothing may load in the window")
        self.assertEqual(prog.captured(), [], "nothing may be handed to the user's URL handler")


class ForeignPeer(InstanceTestCase):
    def test_peer_of_another_user_is_refused_and_the_copy_keeps_working(self):
        desktop = self.env.desktop
        if os.geteuid() != 0:
            self.skipTest("needs root to act as another user")
        prog = self.new_program()
        # A runtime folder right in /tmp, so that three changes of mode below can let another user
        # all the way to the socket.
        runtime = Path(tempfile.mkdtemp(prefix="veskaro-rt-"))
        self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
        prog.xdg["XDG_RUNTIME_DIR"] = runtime
        self.start(prog)
        folder = instance_folder(prog)
        sock = folder / SOCKET_FILE
        poll(sock.exists, 10, what="the running copy's socket")
        desktop.xdotool("windowminimize", "--sync", prog.wid)
        poll(lambda: is_iconic(desktop, prog.wid), 10, what="the window to be minimized")

        # As the folders are, another user cannot even reach the socket.
        self.assertEqual(foreign_handoff(sock), "blocked: PermissionError")

        # Open the way, as a careless set-up might, so that the peer's uid is all that stops it.
        for path, mode in [(runtime, 0o711), (folder, 0o711), (sock, 0o666)]:
            original = path.stat().st_mode & 0o777
            path.chmod(mode)
            self.addCleanup(path.chmod, original)
        self.assertEqual(foreign_handoff(sock), "closed unanswered",
                         "the running copy must close another user's connection without an answer")
        # It was not acted on; a bound on how long an acted-on hand-off takes to show.
        self.assertRaises(AssertionError, poll, lambda: not is_iconic(desktop, prog.wid), 2)

        for path, mode in [(sock, 0o600), (folder, 0o700), (runtime, 0o700)]:
            path.chmod(mode)
        self.assertEqual(self.second_start(prog), 0, "exit status of a start by the same user")
        self.wait_in_front(prog, "the window to come forward for a start by the same user")


class HeldSocket(InstanceTestCase):
    HELD = 20  # more connections than the running copy reads at once

    def test_connections_held_open_do_not_make_a_second_start_run_a_second_copy(self):
        desktop = self.env.desktop
        prog = self.new_program()
        self.start(prog)
        sock = instance_folder(prog) / SOCKET_FILE
        poll(sock.exists, 10, what="the running copy's socket")
        desktop.xdotool("windowminimize", "--sync", prog.wid)
        poll(lambda: is_iconic(desktop, prog.wid), 10, what="the window to be minimized")
        # The same user's peers that connect and then stall: silent, or half a message sent.
        message = handoff_message(str(prog.home), [self.exe])
        held = []
        self.addCleanup(lambda: [peer.close() for peer in held])
        for n in range(self.HELD):
            peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            peer.connect(str(sock))
            if n % 2:
                peer.sendall(message[:len(message) // 2])
            held.append(peer)
        self.assertEqual(self.second_start(prog), 0, "exit status of a real second start")
        self.wait_in_front(prog, "the running copy's window to come forward")
        self.assertEqual(desktop.visible_windows(prog.pid), [prog.wid], "still the one window")


def handoff_message(cwd: str, args: list) -> bytes:
    """A well-formed hand-off, so that only the sender's uid can be the reason it is refused."""
    def field(text):
        data = text.encode()
        return struct.pack("<I", len(data)) + data
    body = field(cwd) + field("") + struct.pack("<I", len(args)) + b"".join(field(a) for a in args)
    return b"VKHO" + bytes([1]) + struct.pack("<I", len(body)) + body


def foreign_handoff(sock: Path) -> str:
    """Connects to the socket as uid 65534 in a child process, sends a hand-off and reports what
    happened: "blocked: <error>", "closed unanswered", "answered" or "no answer"."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:  # the other user
        os.close(read_end)
        outcome = "no answer"
        try:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                s.connect(str(sock))
            except OSError as e:
                outcome = f"blocked: {type(e).__name__}"
            else:
                s.settimeout(10)  # the running copy answers a good hand-off at once
                try:
                    s.sendall(handoff_message("/", ["veskaro-desktop"]))
                    answer = s.recv(1)
                    outcome = "answered" if answer == HANDOFF_ACK else "closed unanswered" if not answer \
                        else f"answered {answer!r}"
                except (ConnectionResetError, BrokenPipeError):
                    outcome = "closed unanswered"
                except socket.timeout:
                    outcome = "no answer"
        finally:
            os.write(write_end, outcome.encode())
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as f:
        outcome = f.read().decode()
    os.waitpid(pid, 0)
    return outcome


class WindowState(InstanceTestCase):
    def test_first_start_records_the_window_in_one_main_record(self):
        desktop = self.env.desktop
        prog = self.start(self.new_program())
        self.assertFalse(state_path(prog).exists(), "no state file before the first exit")
        self.wait_in_front(prog, "the first window to come to the front")
        (x, y), size = outer_place(desktop, prog.wid)
        self.assertEqual(size, (WIDTH, HEIGHT))
        self.close(prog)
        table, text = self.read_state(prog)
        self.assertEqual(list(table), [MAIN])
        self.assertEqual(list(table[MAIN]), RECORD_MEMBERS, "members and their order")
        self.assertEqual(table[MAIN], record(WIDTH, HEIGHT, x, y))
        self.assertEqual(text, saved_text(table), "layout of the file")

    def test_moved_and_resized_window_reopens_there(self):
        desktop = self.env.desktop
        prog = self.start(self.new_program())
        place, size = (200, 150), (1000, 700)
        desktop.xdotool("windowsize", "--sync", prog.wid, *size)
        # openbox places the frame's corner where the client asks to be (north-west gravity).
        desktop.xdotool("windowmove", "--sync", prog.wid, *place)
        self.wait_place(prog, place, size)
        self.close(prog)
        table, _ = self.read_state(prog)
        self.assertEqual((table[MAIN]["x"], table[MAIN]["y"]), place)
        self.assertEqual((table[MAIN]["width"], table[MAIN]["height"]), size)

        self.start(prog)
        self.wait_place(prog, place, size)
        self.wait_in_front(prog, "the restored window to come to the front")

    def test_maximized_window_reopens_maximized_and_unmaximizes_to_its_earlier_place(self):
        desktop = self.env.desktop
        # The page is up first: the window maps before the web view exists, and while the view is
        # being made the loop is busy, so a move and a maximize would reach the program as one
        # batch, in which the maximize's own moves cannot be told from the user's.
        prog = self.start(self.new_program(), wait_page=True)
        place, size = (300, 200), (1100, 700)
        desktop.xdotool("windowsize", "--sync", prog.wid, *size)
        desktop.xdotool("windowmove", "--sync", prog.wid, *place)
        self.wait_place(prog, place, size)
        # The program takes a place once the window has stayed there for its settle time (0.2 s:
        # a maximize's own moves arrive within it); a person never maximizes sooner than that.
        time.sleep(0.6)
        toggle_maximize(desktop, prog.wid)
        poll(lambda: is_maximized(desktop, prog.wid), 10, what="the window to be maximized")
        self.close(prog)
        table, _ = self.read_state(prog)
        saved = table[MAIN]
        self.assertTrue(saved["maximized"], saved)
        self.assertEqual((saved["prev_x"], saved["prev_y"]), place, f"place before maximizing: {saved}")
        self.assertEqual((saved["width"], saved["height"]), size, f"size before maximizing: {saved}")

        self.start(prog)
        poll(lambda: is_maximized(desktop, prog.wid), 10, what="the window to reopen maximized")
        toggle_maximize(desktop, prog.wid)
        poll(lambda: not is_maximized(desktop, prog.wid), 10, what="the window to be un-maximized")
        self.wait_place(prog, place, size)

    def test_malformed_file_is_ignored_and_rewritten_whole(self):
        desktop = self.env.desktop
        good = record(1000, 700, 200, 150)
        no_fullscreen = {k: v for k, v in good.items() if k != "fullscreen"}
        cases = [  # name, file content
            ("not JSON", '{"main": {"width": 10'),
            ("record without fullscreen", json.dumps({MAIN: no_fullscreen})),
            ("wrongly typed member", json.dumps({MAIN: {**good, "width": "1000"}})),
            ("array at the top", json.dumps([good])),
        ]
        for name, content in cases:
            with self.subTest(name):
                prog = self.new_program()
                state_path(prog).parent.mkdir(parents=True)
                state_path(prog).write_text(content)
                self.start(prog)
                # As on a first start: the size the program gives a new window.
                poll(lambda: outer_place(desktop, prog.wid)[1] == (WIDTH, HEIGHT), 10,
                     what=f"the first-start size; it is {outer_place(desktop, prog.wid)[1]}")
                place, _ = outer_place(desktop, prog.wid)
                self.close(prog)
                table, text = self.read_state(prog)
                self.assertEqual(table, {MAIN: record(WIDTH, HEIGHT, *place)})
                self.assertEqual(text, saved_text(table))

    def test_kill_at_any_moment_leaves_the_old_or_the_new_file_whole(self):
        desktop = self.env.desktop
        prog = self.new_program()
        folder = state_path(prog).parent
        size = (1000, 700)

        # While it runs nothing is written: a kill before any exit leaves no file.
        self.start(prog)
        self.kill(prog)
        self.assertFalse(folder.exists() and any(folder.iterdir()), "files after a kill of a first run")

        # A normal exit writes the file every later kill must keep whole; its length in time sets
        # the moments of the kills below.
        self.start(prog)
        desktop.activate(prog.wid)
        closed = time.monotonic()
        desktop.key("alt+F4")
        self.assertEqual(prog.wait_exit(EXIT_TIMEOUT), 0)
        exit_time = time.monotonic() - closed
        # Most of that time is the wait for the exit to be seen, and the save comes early in it:
        # the moments crowd at the start.
        moments = (["while it runs", "as the save's temporary file appears"]
                   + [round(f * exit_time, 3) for f in (0, 0.02, 0.05, 0.1, 0.2, 0.4, 0.8)])
        outcomes = []
        for i, moment in enumerate(moments):
            old, old_text = self.read_state(prog)
            place = (100 + 40 * i, 80 + 30 * i)
            self.start(prog)
            self.wait_place(prog, (old[MAIN]["x"], old[MAIN]["y"]), (old[MAIN]["width"], old[MAIN]["height"]))
            desktop.xdotool("windowsize", "--sync", prog.wid, *size)
            desktop.xdotool("windowmove", "--sync", prog.wid, *place)
            self.wait_place(prog, place, size)
            with self.subTest(moment=moment):
                desktop.activate(prog.wid)
                if moment != "while it runs":
                    desktop.key("alt+F4")
                if moment == "as the save's temporary file appears":
                    # Bounded by the program's own exit: it saves just before it ends.
                    while prog.running() and not [p for p in folder.iterdir() if p.name != STATE_FILE]:
                        pass
                elif not isinstance(moment, str):
                    kill_at = time.monotonic() + moment
                    while time.monotonic() < kill_at:
                        pass
                status = self.kill(prog)
                table, text = self.read_state(prog)
                expected_new = record(*size, *place)
                is_new = list(table) == [MAIN] and all(table[MAIN].get(k) == v for k, v in expected_new.items()
                                                      if k not in ("prev_x", "prev_y"))
                self.assertTrue(text == old_text or is_new,
                                f"killed at {moment!r} (s after Alt+F4): neither the old nor the new file:\n{text}")
                leftovers = sorted(p.name for p in folder.iterdir() if p.name != STATE_FILE)
                outcomes.append((moment, "new" if is_new else "old", status, leftovers))
                if leftovers:
                    # A temporary file cut short by the kill: litter, never read back.
                    for name in leftovers:
                        (folder / name).unlink()
        print(f"\n    kill -9 (moment: s after Alt+F4; file; exit status; leftovers): {outcomes}", flush=True)

    @staticmethod
    def kill(prog):
        """SIGKILL to the program (if it has not ended yet); its helpers are then ended too."""
        if prog.running():
            prog.proc.send_signal(signal.SIGKILL)
        status = prog.proc.wait()
        prog.stop()
        return status
