"""The desktop the program runs on inside the sandbox, and the program itself as a user sees it.

Desktop: an X display (Xvfb + openbox, or the user's own display for the demo), with helpers that
look at windows the way a user or a window manager would (xdotool, xwininfo, xprop, xwd).
Program: one run of the executable with a fresh home, a URL handler that records what it is asked
to open, stderr in a file, and a view of its process tree.
"""

import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import time
import urllib.parse
from pathlib import Path

CONVERT = "/usr/bin/convert"


def poll(fn, timeout, interval=0.1, what="condition"):
    """fn() until it returns something truthy; AssertionError after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class Desktop:
    def __init__(self, workdir: Path, screen=(1920, 1080), display=None):
        self.workdir = Path(workdir)
        self.screen = screen
        self.display = display  # an existing display to use instead of starting one
        self._procs = []

    # ---- life ------------------------------------------------------------------------------
    def start(self):
        self.workdir.mkdir(parents=True, exist_ok=True)
        if self.display is None:
            read_fd, write_fd = os.pipe()
            w, h = self.screen
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24", "-dpi", "96", "-br",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                stderr=open(self.workdir / "xvfb.log", "wb"))
            self._procs.append(xvfb)
            os.close(write_fd)
            with os.fdopen(read_fd) as f:
                number = f.readline().strip()
            if not number:
                raise RuntimeError(f"Xvfb did not start; see {self.workdir / 'xvfb.log'}")
            self.display = ":" + number
            self._procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                                stdout=subprocess.DEVNULL,
                                                stderr=open(self.workdir / "openbox.log", "wb")))
            # openbox names itself on the root window before it manages windows.
            poll(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                 20, what="openbox to manage the screen")
            self.wait_for_window_manager()
        return self

    def wait_for_window_manager(self, attempts=20):
        """A window mapped before openbox manages new windows stays without a frame for good:
        map probe windows until one gets a frame."""
        for _ in range(attempts):
            probe = subprocess.Popen(["xmessage", "-name", "veskaro-wm-probe", "probe"], env=self.env(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 1
                while time.monotonic() < deadline:
                    wins = self.xdotool("search", "--classname", "veskaro-wm-probe", check=False).split()
                    if any(self.frame_extents(w) != (0, 0, 0, 0) for w in wins):
                        return
                    time.sleep(0.05)
            finally:
                probe.kill()
                probe.wait()
        raise RuntimeError("the window manager does not manage new windows")

    def stop(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self._procs.clear()

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        return env

    # ---- X tools -----------------------------------------------------------------------------
    def x(self, *cmd, check=True, timeout=20, input=None) -> str:
        result = subprocess.run(cmd, env=self.env(), capture_output=True, timeout=timeout, input=input)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(map(str, cmd))} failed ({result.returncode}): "
                                 f"{result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args, check=True) -> str:
        return self.x("xdotool", *map(str, args), check=check)

    def screen_size(self):
        out = self.x("xwininfo", "-root")
        return int(_field(out, "Width")), int(_field(out, "Height"))

    def visible_windows(self, pid) -> list:
        """Mapped top-level windows that say they belong to process `pid` (_NET_WM_PID)."""
        done = self.walk(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)])
        # No match is exit status 1 with nothing said.
        if done.returncode != 0 and done.stderr.strip():
            raise AssertionError(f"xdotool search failed: {done.stderr.decode(errors='replace')}")
        return [int(w) for w in done.stdout.split()]

    def geometry(self, wid):
        """The client area (inside the window manager's frame): x, y, width, height in root pixels."""
        out = self.x("xwininfo", "-id", str(wid))
        return tuple(int(_field(out, k)) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                   "Width", "Height"))

    def frame_extents(self, wid):
        """left, right, top, bottom of the frame openbox draws around the window."""
        out = self.x("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS", check=False)
        numbers = re.findall(r"\d+", out.split("=", 1)[1]) if "=" in out else []
        return tuple(map(int, numbers)) if len(numbers) == 4 else (0, 0, 0, 0)

    def prop(self, wid, name, *fmt) -> str:
        return self.x("xprop", "-id", str(wid), *fmt, name)

    def pixels(self, points, window="-root") -> list:
        """(r, g, b) at each (x, y): absolute for the root window, else relative to `window`."""
        command = ["xwd", "-silent", *(["-root"] if window == "-root" else ["-id", str(window)])]
        done = self.walk(command, window)
        if done.returncode != 0:
            raise AssertionError(f"xwd failed: {done.stderr.decode(errors='replace')}")
        return _xwd_pixels(done.stdout, points)

    def walk(self, command, window="-root") -> subprocess.CompletedProcess:
        """Runs a command that walks every window on the screen (xwd, to sort out visuals; xdotool's
        search), again while it fails only because a window other than `window`, which some client
        destroyed during the walk, went away under it (BadWindow naming that window)."""
        for _ in range(WALK_ATTEMPTS - 1):
            done = subprocess.run(command, env=self.env(), capture_output=True, timeout=20)
            if done.returncode == 0 or not _lost_another_window(done.stderr, window):
                return done
        return subprocess.run(command, env=self.env(), capture_output=True, timeout=20)

    def screenshot(self, path: Path):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env(), capture_output=True, timeout=20).stdout
        subprocess.run([CONVERT, "xwd:-", str(path)], input=xwd, capture_output=True, timeout=30)

    # ---- input, as a user gives it -------------------------------------------------------------
    def activate(self, wid):
        self.xdotool("windowactivate", "--sync", wid)
        poll(lambda: self.xdotool("getactivewindow", check=False).strip() == str(wid), 10,
             what=f"window {wid} to become active")

    def click(self, x, y, button=1, modifier=None):
        args = ["mousemove", x, y]
        if modifier:
            args += ["keydown", modifier]
        args += ["click", button]
        if modifier:
            args += ["keyup", modifier]
        self.xdotool(*args)

    def key(self, *combos):
        self.xdotool("key", "--clearmodifiers", *combos)


# Tries of a command that walks every window on the screen before a failure counts.
WALK_ATTEMPTS = 5


def _lost_another_window(stderr: bytes, window) -> bool:
    """Whether a walk failed only because some window other than `window` went away under it."""
    text = stderr.decode(errors="replace")
    lost = re.search(r"Resource id in failed request:\s+0x([0-9a-fA-F]+)", text)
    if "BadWindow" not in text or not lost:
        return False
    return window == "-root" or int(lost.group(1), 16) != int(str(window), 0)


def _xwd_pixels(raw: bytes, points) -> list:
    """Reads pixels out of an xwd dump (a true-colour ZPixmap, as Xvfb at depth 24 gives)."""
    header = struct.unpack(">25I", raw[:100])
    header_size, fmt, depth, width, height = header[0], header[2], header[3], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    masks, ncolors = header[14:17], header[19]
    if fmt != 2 or bits_per_pixel not in (24, 32):
        raise AssertionError(f"unexpected xwd image: format {fmt}, depth {depth}, {bits_per_pixel} bpp")
    data = header_size + ncolors * 12
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    out = []
    for x, y in points:
        if not (0 <= x < width and 0 <= y < height):
            raise AssertionError(f"pixel {x},{y} is outside the {width}x{height} image")
        at = data + y * bytes_per_line + x * step
        value = int.from_bytes(raw[at:at + step], order)
        out.append(tuple((value & m) >> ((m & -m).bit_length() - 1) for m in masks))
    return out


def _field(text, name):
    m = re.search(rf"^\s*{re.escape(name)}:\s*(-?\d+)", text, re.M)
    if not m:
        raise AssertionError(f"no {name!r} in:\n{text}")
    return m.group(1)


# Schemes the recording URL handler takes; geo is deliberately left without a handler.
HANDLED_TYPES = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
                 "x-scheme-handler/tel", "inode/directory"]
DOWNLOAD_DIR_NAME = "Загрузки"  # non-ASCII on purpose: file URIs must be escaped correctly


class Program:
    """One run of the program with a home of its own."""

    def __init__(self, exe, desktop: Desktop, rundir: Path, handler_echo=False):
        self.exe = str(exe)
        self.desktop = desktop
        self.dir = Path(rundir)
        self.proc = None
        self._seen = {}  # pid -> (start time, description) of every process seen in our tree
        d = self.dir
        if d.exists():
            shutil.rmtree(d)
        self.home = d / "home"
        runtime = _runtime_dir(d)
        if runtime.exists():
            shutil.rmtree(runtime)
        self.xdg = {"XDG_CONFIG_HOME": d / "config", "XDG_DATA_HOME": d / "data",
                    "XDG_CACHE_HOME": d / "cache", "XDG_STATE_HOME": d / "state",
                    "XDG_RUNTIME_DIR": runtime}
        for path in [self.home, d / "empty", *self.xdg.values()]:
            path.mkdir(parents=True, mode=0o700)
        self.downloads = self.home / DOWNLOAD_DIR_NAME
        self.downloads.mkdir()
        config, data = self.xdg["XDG_CONFIG_HOME"], self.xdg["XDG_DATA_HOME"]
        (config / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="$HOME/{DOWNLOAD_DIR_NAME}"\n')

        # The "default browser / mail / phone app": a script that records each URI it is given.
        self.captured_file = d / "captured-urls.txt"
        self.stderr_file = d / "stderr.txt"
        self.stdout_file = d / "stdout.txt"
        handler = d / "open-url.sh"
        echo = 'printf "[demo] the system would open: %s\\n" "$1" >&2\n' if handler_echo else ""
        handler.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.captured_file}"\n{echo}')
        handler.chmod(0o755)
        apps = data / "applications"
        apps.mkdir()
        (apps / "open-url.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recorder\n"
            f"Exec={handler} %u\nMimeType={';'.join(HANDLED_TYPES)};\nNoDisplay=true\n")
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{t}=open-url.desktop\n" for t in HANDLED_TYPES))

    def env(self):
        env = self.desktop.env()
        env.update({k: str(v) for k, v in self.xdg.items()})
        # The locale the run was asked for (run_tests.py --locale), for every category.
        locale = os.environ.get("E2E_LOCALE", "C.UTF-8")
        env.update(HOME=str(self.home), XDG_DATA_DIRS=os.environ.get("XDG_DATA_DIRS", str(self.dir / "empty")),
                   XDG_CONFIG_DIRS=str(self.dir / "empty"), LANG=locale, LC_ALL=locale)
        return env

    # ---- life ------------------------------------------------------------------------------
    def start(self, stdio_to_terminal=False):
        out = None if stdio_to_terminal else open(self.stdout_file, "wb")
        err = None if stdio_to_terminal else open(self.stderr_file, "wb")
        self.proc = subprocess.Popen([self.exe], env=self.env(), stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=err, start_new_session=True, cwd=self.home)
        return self

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def window(self, timeout=30):
        """The program's one visible top-level window, once it is mapped."""
        def find():
            if not self.running():
                raise AssertionError(f"the program exited ({self.proc.returncode}) before showing a window;"
                                     f" stderr:\n{self.stderr_tail()}")
            self.note_processes()
            wins = self.desktop.visible_windows(self.pid)
            return wins[0] if len(wins) == 1 else None
        return poll(find, timeout, what="the program's window")

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program was still running {timeout} s after its window was closed")

    def stop(self):
        """Ends the program and all it started, whatever state it is in (test clean-up)."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        for pid in list(self._seen) + [self.proc.pid]:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        if self.proc.poll() is None:
            self.proc.wait()

    # ---- what it told the user's system ------------------------------------------------------
    def captured(self) -> list:
        try:
            return self.captured_file.read_text().splitlines()
        except FileNotFoundError:
            return []

    def wait_captured(self, count, timeout=20):
        """Waits until the URL handler has been given at least `count` URIs in total."""
        return poll(lambda: len(self.captured()) >= count and self.captured(), timeout,
                    what=f"the URL handler to receive URI #{count} (has {self.captured()})")

    def stderr_text(self) -> str:
        try:
            return self.stderr_file.read_bytes().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    def stderr_tail(self, lines=30) -> str:
        return "\n".join(self.stderr_text().splitlines()[-lines:]) or "(empty)"

    # ---- its processes -------------------------------------------------------------------------
    def tree(self) -> dict:
        """pid -> command line of the program and every process below it, right now."""
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                stat = _stat(int(entry))
                if stat:
                    children.setdefault(stat[1], []).append(int(entry))
        out, todo = {}, [self.pid]
        while todo:
            pid = todo.pop()
            out[pid] = _cmdline(pid)
            todo.extend(children.get(pid, []))
        return out

    def note_processes(self):
        for pid, cmd in self.tree().items():
            stat = _stat(pid)
            if stat and stat[0] != "Z":
                # Refreshed each time: right after fork a helper still shows the program's command line.
                self._seen[pid] = (stat[2], cmd)

    def seen_processes(self) -> dict:
        return {pid: cmd for pid, (_, cmd) in self._seen.items()}

    def survivors(self) -> dict:
        """Processes seen in the program's tree, or carrying its home in their environment,
        that still run (zombies count as gone)."""
        alive = {}
        for pid, (start, cmd) in self._seen.items():
            stat = _stat(pid)
            if stat and stat[2] == start and stat[0] != "Z":
                alive[pid] = cmd
        marker = f"HOME={self.home}\0".encode()
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) not in alive and int(entry) != os.getpid():
                try:
                    env = Path(f"/proc/{entry}/environ").read_bytes()
                except OSError:
                    continue
                stat = _stat(int(entry))
                if marker in env and stat and stat[0] != "Z":
                    alive[int(entry)] = _cmdline(int(entry))
        return alive


def _runtime_dir(rundir: Path) -> Path:
    """The run's runtime folder. The single-instance socket lives in it, and a socket's path holds
    at most 107 bytes, so it goes in the sandbox's short folder (as a session's /run/user/<uid>
    is short) rather than in the deep artifacts folder; the name stays the same for one run folder."""
    sandbox = os.environ.get("E2E_SANDBOX_DIR")
    if not sandbox:
        return rundir / "runtime"
    return Path(sandbox) / "runtime" / hashlib.sha1(str(rundir.resolve()).encode()).hexdigest()[:12]


def _stat(pid):
    """(state, ppid, start time) of a process, or None once it is gone."""
    try:
        raw = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    rest = raw[raw.rfind(")") + 2:].split()
    return rest[0], int(rest[1]), int(rest[19])


def _cmdline(pid):
    try:
        raw = Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return "?"
    return raw.replace(b"\0", b" ").decode(errors="replace").strip() or f"[{_comm(pid)}]"


def _comm(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def file_uri_to_path(uri: str) -> Path:
    parts = urllib.parse.urlsplit(uri)
    if parts.scheme != "file":
        raise AssertionError(f"not a file URI: {uri}")
    return Path(urllib.parse.unquote(parts.path))

