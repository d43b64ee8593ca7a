"""Start-up benchmark of the real program, in the e2e sandbox (see README.md here).

  tests/e2e/sandbox.sh -- /usr/bin/python3 bench/startup/startup_bench.py --exe build/linux/veskaro-desktop \
      [--runs 10] [--warmup 1] [--settle 1.0] [--second-starts 20] [--json FILE] [--workdir DIR]

Each run starts the program on a fresh profile ("cold") and then once more on the profile that run
left behind ("warm"), and measures, from the moment just before the program is started:
  map   the program's top-level window becoming viewable (X MapNotify events, read as they arrive),
  load  the home page's load event (the page's own clock: timeOrigin + loadEventStart),
  pss   the memory of the program and every process it started, `settle` seconds after the load
        event was reported (Pss from /proc/<pid>/smaps_rollup, summed).
Then, while one copy runs, it starts the program again `second-starts` times with that copy's window
minimized and as many times with it behind another window, and measures from just before each start:
  exit    the second process's exit (it hands off to the running copy),
  active  the running copy's window becoming active (_NET_ACTIVE_WINDOW on the root, as it changes).
"""

import argparse
import datetime
import json
import os
import platform
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from desktop import Desktop, Program, poll  # noqa: E402
from fixture_site import FixtureSite  # noqa: E402

HOME_PAGE = "startup.html"


class XMapWatcher:
    """A minimal X11 client that timestamps, as they arrive, the creation, reparenting and mapping of
    top-level windows: SubstructureNotify on the root, StructureNotify on each new top-level. Only
    ChangeWindowAttributes is sent, so the stream holds nothing but events and errors."""

    CW_EVENT_MASK = 1 << 11
    STRUCTURE_NOTIFY = 1 << 17
    SUBSTRUCTURE_NOTIFY = 1 << 19
    PROPERTY_CHANGE = 1 << 22
    CREATE_NOTIFY, MAP_NOTIFY, REPARENT_NOTIFY, PROPERTY_NOTIFY = 16, 19, 21, 28

    def __init__(self, display: str, root_properties=False):
        """root_properties: also timestamp changes of the root window's properties
        (_NET_ACTIVE_WINDOW among them)."""
        number = display.lstrip(":").split(".")[0]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        # The abstract name first, as Xlib does: it belongs to this network namespace, while
        # /tmp/.X11-unix is shared with other sandboxes, whose X servers may take the same number.
        try:
            self.sock.connect(f"\0/tmp/.X11-unix/X{number}")
        except OSError:
            self.sock.close()
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.connect(f"/tmp/.X11-unix/X{number}")
        self.sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise RuntimeError(f"the X server refused the connection (status {head[0]})")
        setup = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        vendor_len, = struct.unpack_from("<H", setup, 16)
        formats = setup[21]
        screens_at = 32 + (vendor_len + 3) // 4 * 4 + 8 * formats
        self.root, = struct.unpack_from("<I", setup, screens_at)
        self._cond = threading.Condition()
        self.log = []  # (monotonic s, event, window, other window: parent for create/reparent)
        self._select(self.root, self.SUBSTRUCTURE_NOTIFY | (self.PROPERTY_CHANGE if root_properties else 0))
        threading.Thread(target=self._pump, name="x-events", daemon=True).start()

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError("the X server closed the connection")
            data += chunk
        return data

    def _select(self, window, mask):
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, window, self.CW_EVENT_MASK, mask))

    def _pump(self):
        try:
            while True:
                packet = self._read(32)
                now = time.monotonic()
                code = packet[0] & 0x7F
                if code == self.CREATE_NOTIFY:
                    parent, window = struct.unpack_from("<II", packet, 4)
                    if packet[22]:
                        continue  # override-redirect: menus, tooltips, helpers; never a managed window
                    if parent == self.root:
                        # A new top-level window: also hear its own map (it is mapped inside a frame).
                        self._select(window, self.STRUCTURE_NOTIFY)
                    entry = (now, "create", window, parent)
                elif code == self.MAP_NOTIFY:
                    entry = (now, "map", struct.unpack_from("<I", packet, 8)[0], None)
                elif code == self.REPARENT_NOTIFY:
                    window, parent = struct.unpack_from("<II", packet, 8)
                    entry = (now, "reparent", window, parent)
                elif code == self.PROPERTY_NOTIFY:
                    window, atom = struct.unpack_from("<II", packet, 4)
                    entry = (now, "property", window, atom)
                else:
                    continue  # errors (a window gone before we selected on it) and other notices
                with self._cond:
                    self.log.append(entry)
                    self._cond.notify_all()
        except (EOFError, OSError):
            pass

    def wait_viewable(self, since, timeout):
        """The first managed top-level window created after `since` that became viewable, as
        (window, when): when is the later of its own map and its frame's map (openbox maps the
        client first, then the frame)."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                log = [e for e in self.log if e[0] >= since]
                maps = {}
                for t, kind, w, _ in log:
                    if kind == "map":
                        maps.setdefault(w, t)
                frame_of = {w: p for _, kind, w, p in log if kind == "reparent" and p != self.root}
                for _, kind, window, parent in log:
                    if kind == "create" and parent == self.root and window in frame_of:
                        own, frame = maps.get(window), maps.get(frame_of[window])
                        if own is not None and frame is not None:
                            return window, max(own, frame)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no window became viewable within {timeout} s")
                self._cond.wait(left)

    def top_level_windows_shown(self, since, until):
        """Top-level windows (not override-redirect) created in [since, until] and mapped by now.
        Windows that are created and never mapped (the web process makes some for drawing) are
        not counted."""
        with self._cond:
            created = {w for t, kind, w, parent in self.log
                       if kind == "create" and parent == self.root and since <= t <= until}
            return sorted({w for _, kind, w, _ in self.log if kind == "map" and w in created})

    def last_root_property_change(self, atom, since):
        """When the root window's property `atom` last changed after `since`, or None."""
        with self._cond:
            times = [t for t, kind, w, a in self.log if kind == "property" and w == self.root and a == atom
                     and t >= since]
        return times[-1] if times else None

    def close(self):
        self.sock.close()


class SiteClock:
    """Timestamps every entry of the fixture site's log as the waiting thread is woken for it."""

    def __init__(self, site: FixtureSite):
        self.site = site
        self.arrived = {}  # seq -> monotonic s
        threading.Thread(target=self._follow, name="site-clock", daemon=True).start()

    def _follow(self):
        seq = self.site.mark()
        while True:
            try:
                self.site.wait(lambda e: True, seq, timeout=3600)  # returns at once if one is there
            except AssertionError:
                continue
            now = time.monotonic()
            entries = self.site.entries(seq)
            for e in entries:
                self.arrived[e.seq] = now
            seq += len(entries)


def memory(prog: Program) -> dict:
    """Pss/Rss (kB) of the program and every live process below it or carrying its home."""
    prog.note_processes()
    procs = {}
    for pid, cmd in prog.survivors().items():
        fields = {}
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1])
        except OSError:
            continue  # ended meanwhile
        procs[pid] = {"cmd": cmd.split(" ")[0].rsplit("/", 1)[-1], "pss_kb": fields.get("Pss", 0),
                      "rss_kb": fields.get("Rss", 0),
                      "uss_kb": fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)}
    return {"pss_kb": sum(p["pss_kb"] for p in procs.values()),
            "uss_kb": sum(p["uss_kb"] for p in procs.values()),
            "processes": sorted(procs.values(), key=lambda p: -p["pss_kb"])}


def cpu_time(prog: Program) -> float:
    """User + system CPU seconds used so far by the program and the live processes below it."""
    prog.note_processes()
    ticks = 0
    for pid in prog.survivors():
        try:
            raw = Path(f"/proc/{pid}/stat").read_text()
        except OSError:
            continue
        fields = raw[raw.rfind(")") + 2:].split()
        ticks += int(fields[11]) + int(fields[12])  # utime, stime
    return ticks / os.sysconf("SC_CLK_TCK")


def close_window(desktop: Desktop, prog: Program, wid: int):
    """As a user closes it (openbox's Alt+F4), so that the profile is written out as it would be."""
    try:
        desktop.activate(wid)
        desktop.key("alt+F4")
        prog.wait_exit(20)
        poll(lambda: not prog.survivors(), 10, what="the program's helpers to end")
    except AssertionError as e:
        print(f"  (closing did not end the program cleanly: {e}; killing it)", file=sys.stderr)
    prog.stop()


def one_run(desktop, site, clock, watcher, prog, settle, close=True) -> dict:
    """close: as a user closes it (for a warm run on the profile it leaves); else it is ended."""
    since = site.mark()
    wall0, t0 = time.time(), time.monotonic()
    prog.start()
    t_exec = time.monotonic()  # Popen returns once exec has succeeded

    # Nothing else makes windows now; the X events name the window and when it became viewable.
    wid, t_map = watcher.wait_viewable(t0, 60)
    if not prog.running():
        raise AssertionError(f"the program exited ({prog.proc.returncode}); stderr:\n{prog.stderr_tail()}")
    poll(lambda: desktop.visible_windows(prog.pid) == [wid], 10, what=f"window {wid} to be the program's one")
    report = site.wait_report("startup", since, 60)
    cpu = cpu_time(prog)  # less at the mercy of other work on the machine than the times above
    t_seen = poll(lambda: clock.arrived.get(report.seq), 5, 0.01, "the site clock")
    home = site.wait(lambda e: e.path == "/" and e.host == "veskaro.ru", since, 5, "the home page request")
    value = report.value
    load_wall = (value["timeOrigin"] + value["nav"]["loadEventStart"]) / 1000
    time.sleep(settle)
    mem = memory(prog)
    if close:
        close_window(desktop, prog, wid)
    else:
        prog.stop()
    return {
        "popen_ms": (t_exec - t0) * 1000,
        "map_ms": (t_map - t0) * 1000,
        "home_request_ms": (clock.arrived[home.seq] - t0) * 1000,
        "navigation_start_ms": (value["timeOrigin"] / 1000 - wall0) * 1000,
        "load_ms": (load_wall - wall0) * 1000,
        "load_beacon_ms": (t_seen - t0) * 1000,
        # The page's clock against ours: when the page says it sent the request vs when it arrived.
        "clock_check_ms": (clock.arrived[home.seq] - t0) * 1000
                          - ((value["timeOrigin"] + value["nav"]["requestStart"]) / 1000 - wall0) * 1000,
        "cpu_ms": cpu * 1000,
        "nav": value["nav"],
        "pss_kb": mem["pss_kb"],
        "uss_kb": mem["uss_kb"],
        "processes": mem["processes"],
    }


def atom_id(desktop: Desktop, name: str) -> int:
    """The X server's number for an atom that already exists (openbox interns the EWMH ones)."""
    out = desktop.x("xlsatoms", "-name", name).split()
    if len(out) != 2 or out[1] != name:
        raise RuntimeError(f"no atom {name}: {out}")
    return int(out[0])


def active_window(desktop: Desktop):
    out = desktop.x("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
    return int(out.split("#", 1)[1].split(",")[0].strip(), 16) if "#" in out else None


def second_start(desktop, watcher, prog, wid, active_atom, from_state) -> dict:
    """One more start of the program while `prog` runs; `from_state` is how the running copy's
    window is left first: "minimized", or "behind" another window (which the caller made active)."""
    if active_window(desktop) == wid:
        raise AssertionError("the window must not be active before a second start")
    t0 = time.monotonic()
    second = subprocess.Popen([prog.exe], env=prog.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, cwd=prog.home, start_new_session=True)
    t_exec = time.monotonic()
    code = second.wait(30)
    t_exit = time.monotonic()
    # The window becomes active once the running copy has acted on the hand-off; the property
    # change's own event gives the moment.
    poll(lambda: active_window(desktop) == wid, 10, 0.01, "the running copy's window to become active")
    t_active = watcher.last_root_property_change(active_atom, t0)
    return {"from": from_state, "exit_status": code, "popen_ms": (t_exec - t0) * 1000,
            "exit_ms": (t_exit - t0) * 1000, "active_ms": (t_active - t0) * 1000,
            "windows_shown": len(watcher.top_level_windows_shown(t0, t_exit))}


def minimize_for_good(desktop, wid, attempts=5, quiet=0.3):
    """Minimizes the window and makes sure it stays so: the running copy may still be acting on the
    last hand-off (restore, show, focus are separate requests), and a late one brings it back."""
    for _ in range(attempts):
        desktop.xdotool("windowminimize", "--sync", wid)
        poll(lambda: active_window(desktop) != wid, 10, 0.01, "the window to lose the focus")
        time.sleep(quiet)
        if active_window(desktop) != wid:
            return
    raise AssertionError(f"the window came back each of {attempts} times it was minimized")


def second_start_series(desktop, site, watcher, exe, work, runs) -> list:
    """`runs` second starts with the window minimized, then `runs` with it behind another window."""
    active_atom = atom_id(desktop, "_NET_ACTIVE_WINDOW")
    site.configure(home=HOME_PAGE)
    prog = Program(exe, desktop, work / "second-start")
    other = subprocess.Popen(["xmessage", "-name", "veskaro-bench-other", "-geometry", "+700+400", "other"],
                             env=desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    results = []
    try:
        since = site.mark()
        prog.start()
        wid = prog.window()
        site.wait_report("startup", since, 60)  # the running copy is fully up before the series
        other_wid = int(poll(lambda: desktop.xdotool("search", "--onlyvisible", "--classname",
                                                     "veskaro-bench-other", check=False).split(), 20,
                             what="the other window")[0])
        for from_state in ("minimized", "behind"):
            for i in range(runs):
                if from_state == "minimized":
                    minimize_for_good(desktop, wid)
                else:
                    desktop.activate(other_wid)
                result = second_start(desktop, watcher, prog, wid, active_atom, from_state)
                results.append(result)
                print(f"second start {i + 1}/{runs} from {from_state}: exit {result['exit_ms']:.1f} ms, "
                      f"window active {result['active_ms']:.1f} ms", flush=True)
    finally:
        other.kill()
        other.wait()
        prog.stop()
    return results


ROUND_METRICS = ("map_ms", "load_ms", "pss_kb")


def baseline_rounds(desktop, site, clock, watcher, exe, baseline, work, rounds, settle) -> list:
    """`rounds` rounds, each one start of the program and one of the baseline on fresh profiles,
    which goes first alternating from round to round, so a drift of the machine's load weighs on
    both alike. Both are ended (not closed): nothing is measured on the profile they leave."""
    results = []
    for i in range(rounds):
        pair = [("ours", exe), ("baseline", baseline)]
        if i % 2:
            pair.reverse()
        runs = {}
        for name, program in pair:
            prog = Program(program, desktop, work / f"round-{i}-{name}")
            runs[name] = one_run(desktop, site, clock, watcher, prog, settle, close=False)
        ratios = {key: runs["ours"][key] / runs["baseline"][key] for key in ROUND_METRICS}
        results.append({"first": pair[0][0], "ours": runs["ours"], "baseline": runs["baseline"],
                        "ratio": ratios})
        print(f"round {i + 1}/{rounds} (first: {pair[0][0]}): "
              + ", ".join(f"{key} {runs['ours'][key]:.0f}/{runs['baseline'][key]:.0f} = {ratios[key]:.2f}"
                          for key in ROUND_METRICS), flush=True)
    return results


def summary(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", default=str(ROOT / "build" / "linux" / "veskaro-desktop"))
    parser.add_argument("--runs", type=int, default=10, help="cold+warm pairs to measure (default 10)")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured runs first (fills the OS file cache)")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds after the load report before memory")
    parser.add_argument("--json", help="write the results here")
    parser.add_argument("--workdir", help="program homes and logs (default: a folder in the sandbox)")
    parser.add_argument("--baseline", help="a bare WebKitGTK program to compare the first start with")
    parser.add_argument("--rounds", type=int, default=15,
                        help="rounds of the program against --baseline (default 15)")
    parser.add_argument("--second-starts", type=int, default=20,
                        help="second starts from minimized and as many from behind another window (default 20)")
    args = parser.parse_args()
    if "E2E_SANDBOX_DIR" not in os.environ:
        raise SystemExit("run this through tests/e2e/sandbox.sh (see bench/startup/README.md)")
    exe = Path(args.exe).resolve()
    if not exe.is_file():
        raise SystemExit(f"the program is not built: {exe}")
    work = Path(args.workdir or Path(os.environ["E2E_SANDBOX_DIR"]) / "bench-startup")

    desktop = Desktop(work / "desktop").start()
    site = FixtureSite(os.environ["E2E_LEAF_CERT"], os.environ["E2E_LEAF_KEY"]).start()
    site.configure(home=HOME_PAGE)
    clock, watcher = SiteClock(site), XMapWatcher(desktop.display, root_properties=True)
    samples = {"cold": [], "warm": [], "second": [], "rounds": []}
    baseline = Path(args.baseline).resolve() if args.baseline else None
    if baseline and not baseline.is_file():
        raise SystemExit(f"the baseline is not built: {baseline}")
    load_before = os.getloadavg()
    try:
        for i in range(args.warmup):
            one_run(desktop, site, clock, watcher, Program(exe, desktop, work / f"warmup-{i}"), args.settle)
        for i in range(args.runs):
            prog = Program(exe, desktop, work / f"run-{i}")  # a fresh profile
            for profile in ("cold", "warm"):
                result = one_run(desktop, site, clock, watcher, prog, args.settle)
                samples[profile].append(result)
                print(f"run {i + 1}/{args.runs} {profile}: window {result['map_ms']:.0f} ms, "
                      f"load {result['load_ms']:.0f} ms, PSS {result['pss_kb'] / 1024:.1f} MiB", flush=True)
        if baseline and args.rounds:
            samples["rounds"] = baseline_rounds(desktop, site, clock, watcher, exe, baseline, work,
                                                args.rounds, args.settle)
        if args.second_starts:
            samples["second"] = second_start_series(desktop, site, watcher, exe, work, args.second_starts)
    finally:
        watcher.close()
        site.stop()
        desktop.stop()

    metrics = [("map_ms", "exec -> window viewable", "ms", 1),
               ("navigation_start_ms", "exec -> navigation start (page clock)", "ms", 1),
               ("home_request_ms", "exec -> home page request at the server", "ms", 1),
               ("load_ms", "exec -> load event (page clock)", "ms", 1),
               ("load_beacon_ms", "exec -> load report at the server", "ms", 1),
               ("cpu_ms", "CPU time of the process tree at the load report", "ms", 1),
               ("pss_kb", f"PSS of the process tree {args.settle:g} s after load", "MiB", 1 / 1024)]
    out = {
        "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "machine": {"cpus": os.cpu_count(), "kernel": platform.release(),
                    "cpu": _cpu_model(), "webkitgtk": _pkg_version("webkit2gtk-4.1")},
        "conditions": {"runs": args.runs, "second_starts": args.second_starts, "warmup": args.warmup, "settle_s": args.settle, "home": HOME_PAGE,
                       "display": "Xvfb 1920x1080x24 + openbox", "exe": str(exe),
                       "baseline": str(baseline) if baseline else None,
                       "rounds": args.rounds if baseline else 0,
                       "loadavg_before": load_before, "loadavg_after": os.getloadavg()},
        "summary": {}, "runs": samples,
    }
    second_metrics = [("exit_ms", "exec -> exit of the second start"),
                      ("active_ms", "exec -> running copy's window active"),
                      ("popen_ms", "exec -> Popen returned")]
    if args.runs:
        print(f"\n{args.runs} runs each; median [min .. max]")
    for profile in ("cold", "warm") if args.runs else ():
        out["summary"][profile] = {}
        for key, label, unit, scale in metrics:
            s = summary([r[key] * scale for r in samples[profile]])
            out["summary"][profile][key] = s
            print(f"  {profile:4}  {label:50} {s['median']:8.1f} [{s['min']:.1f} .. {s['max']:.1f}] {unit}")
    if samples["rounds"]:
        rounds = samples["rounds"]
        out["summary"]["vs_baseline"] = {}
        print(f"\n{len(rounds)} rounds against the baseline; median [min .. max]")
        labels = {"map_ms": ("exec -> window viewable", "ms", 1), "load_ms": ("exec -> load event", "ms", 1),
                  "pss_kb": ("PSS of the process tree", "MiB", 1 / 1024)}
        for key in ROUND_METRICS:
            label, unit, scale = labels[key]
            ours = summary([r["ours"][key] * scale for r in rounds])
            base = summary([r["baseline"][key] * scale for r in rounds])
            ratio = summary([r["ratio"][key] for r in rounds])
            out["summary"]["vs_baseline"][key] = {"ours": ours, "baseline": base, "ratio": ratio}
            print(f"  {label:28} ours {ours['median']:7.1f} {unit}, baseline {base['median']:7.1f} {unit};"
                  f" ratio of each round: {ratio['median']:.2f} [{ratio['min']:.2f} .. {ratio['max']:.2f}]")
    for from_state in ("minimized", "behind") if args.second_starts else ():
        runs = [r for r in samples["second"] if r["from"] == from_state]
        out["summary"][f"second_from_{from_state}"] = {
            "exit_status_nonzero": sum(1 for r in runs if r["exit_status"] != 0),
            "windows_shown": sum(r["windows_shown"] for r in runs)}
        for key, label in second_metrics:
            s = summary([r[key] for r in runs])
            out["summary"][f"second_from_{from_state}"][key] = s
            print(f"  second, from {from_state:9} {label:38} {s['median']:8.1f} [{s['min']:.1f} .. {s['max']:.1f}] ms")
        print(f"  second, from {from_state:9} non-zero exits: {out['summary'][f'second_from_{from_state}']['exit_status_nonzero']},"
              f" windows shown: {out['summary'][f'second_from_{from_state}']['windows_shown']}")
    if args.json:
        Path(args.json).write_text(json.dumps(out, indent=1) + "\n")
        print(f"results: {args.json}")
    return 0


def _cpu_model():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.machine()


def _pkg_version(name):
    result = subprocess.run(["pkg-config", "--modversion", name], capture_output=True, text=True)
    return result.stdout.strip() or None


if __name__ == "__main__":
    sys.exit(main())
