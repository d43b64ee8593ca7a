"""The fixture web site: https://veskaro.ru/ and the other test hosts, served from loopback.

One threaded server answers HTTPS on :443 and plain HTTP on :80 for every host (the page is chosen by
path; the Host header only matters for the home page). Every request is logged so that tests can
see what the program loaded; pages beacon what they observe to /__report?name=...&value=....
"""

import json
import socket
import ssl
import struct
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

INTERNAL_HOSTS = [
    "veskaro.ru", "www.veskaro.ru", "api.veskaro.ru",
    "oauth.yandex.ru", "passport.yandex.ru",
    "id.vk.com", "oauth.vk.com", "login.vk.com",
    "appleid.apple.com",
]
# Hosts that belong to somebody else; the last one only looks like ours.
OUTSIDE_HOSTS = ["outside.example", "www.outside.example", "veskaro.ru.outside.example"]
ALL_HOSTS = INTERNAL_HOSTS + OUTSIDE_HOSTS
HOME_HOST = "veskaro.ru"

PAGES = Path(__file__).resolve().parent / "fixtures"
BROKEN_DOWNLOAD_SIZE = 4 * 1024 * 1024
BROKEN_DOWNLOAD_SENT = 64 * 1024
SLOW_DOWNLOAD_SIZE = 4_000_000
SLOW_DOWNLOAD_CHUNK = 64 * 1024


def slow_download_body(size: int) -> bytes:
    """What /download-slow/<name> serves, so that tests can compare the saved file."""
    return bytes(i % 251 for i in range(size))


def download_body(name: str) -> bytes:
    """What /download/<name> serves, so that tests can compare the saved file."""
    return (f"Veskaro e2e download {name}\n" * 64).encode()


@dataclass
class Entry:
    seq: int
    kind: str  # "request", or what happened to one: "aborted"
    scheme: str
    host: str
    path: str
    query: dict = field(default_factory=dict)
    # Who asked: a load the page starts carries its address; one the program starts carries none.
    referer: str = ""
    # The request's Cache-Control header: a reload that skips the cache says "no-cache".
    cache_control: str = ""

    @property
    def value(self):
        """A report's value, decoded from JSON when it is JSON."""
        raw = self.query.get("value", "")
        try:
            return json.loads(raw)
        except ValueError:
            return raw

    def __str__(self):
        q = ("?" + urllib.parse.urlencode(self.query)) if self.query else ""
        return f"#{self.seq} {self.kind} {self.scheme}://{self.host}{self.path}{q}"


class FixtureSite:
    def __init__(self, cert: str, key: str, address="127.0.0.1", https_port=443, http_port=80, quiet=True):
        self.cert, self.key, self.address = cert, key, address
        self.ports = {"https": https_port, "http": http_port}
        self.quiet = quiet
        self._cond = threading.Condition()
        self._log: list[Entry] = []
        self._servers = []
        # Slow downloads wait here at each of their holds; tests let them go on one step at a time.
        self._download_steps = threading.Semaphore(0)
        self.configure()

    # ---- what the home page does -------------------------------------------------------------
    def configure(self, home="demo.html", hold_home=False, redirect_home=None, home_status=200):
        """home: page served at https://veskaro.ru/; hold_home: keep that answer back until
        release_home(); redirect_home: answer with a 302 to this URL instead; home_status: the
        status the home page is served with."""
        with self._cond:
            self.home, self.redirect_home, self.home_status = home, redirect_home, home_status
            self._home_gate = threading.Event()
            if not hold_home:
                self._home_gate.set()
            # /download-held/ answers stay unfinished until release_downloads().
            self._download_gate = threading.Event()

    def set_home_status(self, status):
        with self._cond:
            self.home_status = status

    def take_down(self):
        """Closes the HTTPS port: every site host then refuses connections, as a site that is down."""
        for server in [s for s in self._servers if s.scheme == "https"]:
            server.shutdown()
            server.server_close()
            self._servers.remove(server)

    def bring_up(self):
        """Opens the HTTPS port again after take_down()."""
        if not any(s.scheme == "https" for s in self._servers):
            self._serve("https", self.ports["https"])

    def release_home(self):
        self._home_gate.set()

    def release_downloads(self):
        self._download_gate.set()

    def release_download(self, steps=1):
        """Lets slow downloads go on past `steps` holds (see _Handler._slow_download)."""
        for _ in range(steps):
            self._download_steps.release()

    # ---- the request log ---------------------------------------------------------------------
    def mark(self) -> int:
        """The sequence number the next entry will get; pass it as `since`."""
        with self._cond:
            return len(self._log)

    def entries(self, since=0, pred=lambda e: True) -> list:
        with self._cond:
            return [e for e in self._log[since:] if pred(e)]

    def wait(self, pred, since=0, timeout=20.0, what="a request"):
        """The first entry from `since` on that satisfies pred; AssertionError after `timeout` s."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for e in self._log[since:]:
                    if pred(e):
                        return e
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = "\n  ".join(str(e) for e in self._log[since:][-15:]) or "(nothing)"
                    raise AssertionError(f"fixture site: no {what} within {timeout:.0f} s; it saw:\n  {seen}")
                self._cond.wait(left)

    def reports(self, name, since=0) -> list:
        return self.entries(since, lambda e: e.path == "/__report" and e.query.get("name") == name)

    def wait_report(self, name, since=0, timeout=20.0, pred=lambda e: True) -> Entry:
        return self.wait(lambda e: e.path == "/__report" and e.query.get("name") == name and pred(e),
                         since, timeout, what=f"report {name!r}")

    def page_requests(self, since=0) -> list:
        """Requests for documents and files, that is everything except beacons and scripts."""
        return self.entries(since, lambda e: e.kind == "request" and e.path not in ("/__report", "/e2e.js",
                                                                                   "/favicon.ico"))

    def _add(self, kind, scheme, host, path, query, referer="", cache_control=""):
        with self._cond:
            entry = Entry(len(self._log), kind, scheme, host, path, query, referer, cache_control)
            self._log.append(entry)
            self._cond.notify_all()
        if not self.quiet:
            print(f"[site] {entry}", flush=True)
        return entry

    # ---- serving -----------------------------------------------------------------------------
    def start(self):
        site = self

        class Handler(_Handler):
            pass

        Handler.site = site
        self._handler = Handler
        for scheme, port in self.ports.items():
            self._serve(scheme, port)
        return self

    def _serve(self, scheme, port):
        server = ThreadingHTTPServer((self.address, port), self._handler)
        server.daemon_threads = True
        if scheme == "https":
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(self.cert, self.key)
            server.socket = ctx.wrap_socket(server.socket, server_side=True)
        server.scheme = scheme
        thread = threading.Thread(target=server.serve_forever, name=f"site-{scheme}", daemon=True)
        thread.start()
        self._servers.append(server)

    def stop(self):
        self.release_home()
        self.release_downloads()
        self.release_download(100)
        for server in self._servers:
            server.shutdown()
            server.server_close()
        self._servers.clear()


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; without this each answer on a kept-alive
    # connection waits for the client's delayed ACK (about 40 ms).
    disable_nagle_algorithm = True
    site: FixtureSite

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            pass  # The program closed a connection it no longer needs; nothing to report.

    def do_POST(self):
        # Beacons arrive as POSTs; what they say is in the query, the body is empty.
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if urllib.parse.urlsplit(self.path).path != "/__report":
            return self._send(405, b"", "text/plain")
        self.do_GET()

    def do_GET(self):
        scheme = self.server.scheme
        host = (self.headers.get("Host") or "").split(":")[0].lower()
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        site = self.site
        site._add("request", scheme, host, url.path, query, self.headers.get("Referer") or "",
                  self.headers.get("Cache-Control") or "")

        if url.path == "/__report":
            return self._send(204, b"", "text/plain")
        if url.path == "/" and host == HOME_HOST:
            site._home_gate.wait(120)
            if site.redirect_home:
                return self._send(302, b"", "text/plain", [("Location", site.redirect_home)])
            return self._page(site.home, site.home_status)
        if url.path == "/":
            return self._page("demo.html" if host in INTERNAL_HOSTS else "outside.html")
        if url.path.startswith("/download/"):
            name = url.path.rsplit("/", 1)[1]
            return self._send(200, download_body(name), "application/octet-stream",
                              [("Content-Disposition", f'attachment; filename="{name}"')])
        if url.path.startswith("/download-broken/"):
            return self._broken_download(url.path.rsplit("/", 1)[1], scheme, host, url.path)
        if url.path.startswith("/download-held/"):
            return self._held_download(url.path.rsplit("/", 1)[1], scheme, host, url.path)
        if url.path.startswith("/download-slow/"):
            return self._slow_download(url.path.rsplit("/", 1)[1], query, scheme, host, url.path)
        if url.path.startswith("/slow/"):
            # A page that takes its time, so that its predecessor acts while it is on its way.
            time.sleep(min(float(query.get("seconds", "1")), 10))
            return self._page(url.path[len("/slow/"):])
        return self._page(url.path.lstrip("/"))

    def _page(self, name, status=200):
        path = (PAGES / name).resolve()
        if PAGES not in path.parents or not path.is_file():
            return self._send(404, b"<!doctype html><title>404</title><p>Not found", "text/html; charset=utf-8")
        kind = {".js": "application/javascript", ".css": "text/css"}.get(path.suffix, "text/html; charset=utf-8")
        return self._send(status, path.read_bytes(), kind)

    def _send(self, status, body, kind, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def _send_part_of_download(self, name):
        """Answers with a large file's headers and only the first part of its body."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(BROKEN_DOWNLOAD_SIZE))
        self.send_header("Content-Disposition", f'attachment; filename="{name}"')
        self.end_headers()
        self.wfile.write(b"x" * BROKEN_DOWNLOAD_SENT)
        self.wfile.flush()

    def _held_download(self, name, scheme, host, path):
        """Promises a large file, sends a little of it, then holds the rest back until the test
        releases it; then it ends the connection without sending the rest."""
        gate = self.site._download_gate
        self._send_part_of_download(name)
        self.site._add("held", scheme, host, path, {})
        gate.wait(120)
        self.close_connection = True

    def _slow_download(self, name, query, scheme, host, path):
        """slow_download_body(SLOW_DOWNLOAD_SIZE), sent up to each percentage in `holds` (for example
        "25,60"), where it logs "held" and waits for release_download(); `length=unknown` sends it
        chunked, without its size, as servers stream what they make on the fly."""
        holds = [int(h) for h in query.get("holds", "").split(",") if h]
        known = query.get("length") != "unknown"
        body = slow_download_body(SLOW_DOWNLOAD_SIZE)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", f'attachment; filename="{name}"')
        self.send_header("Cache-Control", "no-store")
        if known:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        sent = 0
        for hold in holds + [100]:
            stop = len(body) * hold // 100
            while sent < stop:
                chunk = body[sent:min(stop, sent + SLOW_DOWNLOAD_CHUNK)]
                self.wfile.write(chunk if known else b"%x\r\n%s\r\n" % (len(chunk), chunk))
                sent += len(chunk)
            self.wfile.flush()
            if hold < 100:
                self.site._add("held", scheme, host, path, {"at": str(hold)})
                self.site._download_steps.acquire(timeout=120)
        if not known:
            self.wfile.write(b"0\r\n\r\n")

    def _broken_download(self, name, scheme, host, path):
        """Promises a large file, sends a little of it, then drops the connection."""
        self._send_part_of_download(name)
        # Lets the program take the answer as a download before the reset, so the download fails
        # rather than the page load (the server cannot see that moment; either way nothing may be
        # revealed, so a slow machine weakens the case but cannot make it pass wrongly).
        time.sleep(0.3)
        self.close_connection = True
        try:
            # Linger 0: the close becomes a reset, as when a server dies mid-transfer.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.site._add("aborted", scheme, host, path, {})
