"""The window's own screen when a page cannot be loaded, and its way back: the site down and up
again, a TLS failure, a 5xx answer, an outside page that fails, and a web process that is killed."""

import os
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import gi

from accessible import application, join_accessibility_bus, showing
from desktop import poll
from harness import DARK, E2ETestCase

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

BUTTON = (0x3A, 0x5B, 0xD9)  # the screen's button (window/failure_screen.cpp)
TOLERANCE = 6
UNREACHABLE = "Нет соединения с Veskaro"
OUTSIDE_FAILED = "Страница не открылась"
RETRY = "Повторить"
BACK = "Вернуться на Veskaro"


def near(pixel, colour):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel, colour))


class BadCertificateServer:
    """HTTPS on a port of its own with a certificate nobody signed: every handshake fails."""

    def __init__(self, port):
        self.port = port
        self.handshakes = 0
        self.requests = 0
        self._dir = tempfile.TemporaryDirectory()
        cert, key = Path(self._dir.name) / "cert.pem", Path(self._dir.name) / "key.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=veskaro.ru", "-addext", "subjectAltName=DNS:veskaro.ru",
                        "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
        self._ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._ctx.load_cert_chain(str(cert), str(key))
        self._sock = socket.create_server(("127.0.0.1", port), reuse_port=False)
        self._sock.settimeout(0.5)
        self._stop = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop:
            try:
                conn, _ = self._sock.accept()
            except OSError:
                continue
            self.handshakes += 1
            try:
                with self._ctx.wrap_socket(conn, server_side=True) as tls:
                    tls.settimeout(2)
                    if tls.recv(1):
                        self.requests += 1
            except (OSError, ssl.SSLError):
                pass

    def stop(self):
        self._stop = True
        self._thread.join(5)
        self._sock.close()
        self._dir.cleanup()


class OfflineScreen(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        # The screen's text is read the way assistive technology reads it.
        cls.atspi = join_accessibility_bus(cls)

    # ---- what the window shows --------------------------------------------------------------
    def screen_shown(self, prog) -> bool:
        """The screen's button on the dark background, read from the window's pixels."""
        _, _, width, height = self.env.desktop.geometry(prog.wid)
        points = [(x, y) for y in range(0, height, 6) for x in range(0, width, 6)]
        pixels = self.env.desktop.pixels(points, window=prog.wid)
        dark = sum(1 for p in pixels if near(p, DARK))
        button = sum(1 for p in pixels if near(p, BUTTON))
        return dark * 2 > len(pixels) and button >= 20

    def each_node(self, visit):
        """Calls `visit` on every node of the program's accessible tree, web content included; a
        node that goes away while it is read is skipped."""
        def walk(node, depth=0):
            if node is None or depth > 40:
                return
            try:
                visit(node)
                for i in range(node.get_child_count()):
                    walk(node.get_child_at_index(i), depth + 1)
            except GLib.Error:
                pass

        walk(application(self.atspi, self.app_identifier))

    def texts(self):
        """Every name and text the program's accessible tree holds, web content included."""
        atspi = self.atspi
        out = []

        def visit(node):
            name = node.get_name()
            if name:
                out.append(name)
            text = node.get_text_iface()
            if text is not None:
                out.append(atspi.Text.get_text(text, 0, atspi.Text.get_character_count(text)))

        self.each_node(visit)
        return out

    def document_addresses(self):
        """The addresses of the web documents the program's accessible tree shows."""
        atspi = self.atspi
        found = []

        def visit(node):
            if node.get_role() in (atspi.Role.DOCUMENT_WEB, atspi.Role.DOCUMENT_FRAME):
                document = node.get_document_iface()
                if document is not None:
                    found.extend(v for k, v in atspi.Document.get_document_attributes(document).items()
                                 if k.lower() in ("uri", "docurl", "url"))

        self.each_node(visit)
        return found

    def wait_screen(self, prog, heading):
        poll(lambda: self.screen_shown(prog), 30, interval=0.3, what="the failure screen")
        poll(lambda: any(heading in t for t in self.texts()), 30, interval=0.5,
             what=f"the screen's heading {heading!r}")
        return self.texts()

    def launch_with_the_site_failing(self):
        """Starts the program while the site answers 503; returns the mark before the start and the
        program, once the failure screen shows."""
        since = self.env.site.mark()
        prog = self.launch_here("history.html", wait_page=False, home_status=503)
        self.wait_screen(prog, UNREACHABLE)
        return since, prog

    # ---- the site's own pages ---------------------------------------------------------------
    def test_site_down_shows_the_screen_and_comes_back_by_itself(self):
        site = self.env.site
        site.take_down()
        self.addCleanup(site.bring_up)
        prog = self.launch_here("history.html", wait_page=False)
        texts = self.wait_screen(prog, UNREACHABLE)
        self.assertTrue(any(RETRY in t for t in texts), texts)
        self.assertTrue(any("Не удалось подключиться к серверу." in t for t in texts), texts)
        # The screen is a document at an address of its own, whose opaque origin no page command
        # accepts, and on which no document-start script (the bridge) runs.
        self.assertEqual(self.document_addresses(), ["veskaro-screen://failure/"])
        since = site.mark()
        site.bring_up()
        # No key, no click: the next retry finds the site.
        ready = self.wait_ready(prog, since, 40)
        self.assertEqual(ready.value["href"], "https://veskaro.ru/")
        # The failed address stayed the one history entry; the screen left none of its own.
        self.assertEqual(site.wait_report("history", since, 20).value, 1)

    def test_server_error_shows_the_screen_until_the_site_answers(self):
        site = self.env.site
        since, prog = self.launch_with_the_site_failing()
        tries = len(site.entries(since, lambda e: e.path == "/" and e.kind == "request"))
        site.set_home_status(200)
        since = site.mark()
        self.wait_ready(prog, since, 40)
        self.assertGreaterEqual(tries, 1)
        self.assertEqual(site.wait_report("history", since, 20).value, 1)

    def test_network_coming_back_retries_at_once(self):
        site = self.env.site
        since, prog = self.launch_with_the_site_failing()

        def tries():
            return site.entries(since, lambda e: e.path == "/" and e.kind == "request")

        # Four tries in (0, 1, 3 and 8 s), the schedule waits 10 s before the fifth.
        poll(lambda: len(tries()) >= 4, 30, interval=0.2, what="four tries")
        fourth = time.monotonic()
        site.set_home_status(200)
        since = site.mark()
        # The namespace gets a default route: the system reports the network as available.
        route = subprocess.run(["ip", "route", "add", "default", "dev", "lo"], capture_output=True, text=True)
        self.assertEqual(route.returncode, 0, route.stderr)
        self.addCleanup(subprocess.run, ["ip", "route", "del", "default", "dev", "lo"], capture_output=True)
        self.wait_ready(prog, since, 30)
        self.assertLess(time.monotonic() - fourth, 9, "the try came on the schedule, not with the network")

    def test_tls_failure_shows_the_screen_without_a_way_to_accept_the_certificate(self):
        bad = BadCertificateServer(8445)
        self.addCleanup(bad.stop)
        prog = self.launch_here("history.html", wait_page=False, redirect_home="https://veskaro.ru:8445/")
        texts = self.wait_screen(prog, UNREACHABLE)
        self.assertTrue(any("сертификат сервера не прошёл проверку" in t for t in texts), texts)
        # It tries again by itself (1 s, then 2 s) and the certificate is refused every time.
        poll(lambda: bad.handshakes >= 3, 30, what="retries against the bad certificate")
        self.assertEqual(bad.requests, 0, "a request went over a connection with a refused certificate")
        # One way on: trying again. Nothing offers to accept the certificate.
        buttons = []
        self._buttons(buttons)
        self.assertEqual([b.get_name() for b in buttons], [RETRY])

    # ---- an outside page ---------------------------------------------------------------------
    def test_outside_page_that_fails_gets_a_way_back_to_the_site(self):
        # The site sends the window elsewhere (a 302), to a host where nothing answers.
        prog = self.launch_here("history.html", wait_page=False,
                                redirect_home="https://outside.example:8446/unreachable")
        self.wait_screen(prog, OUTSIDE_FAILED)
        self.env.site.configure(home="history.html")
        buttons = []

        def find_button():
            buttons.clear()
            self._buttons(buttons)
            return [b for b in buttons if b.get_name() == BACK]

        back = poll(find_button, 20, interval=0.5, what="the way back")[0]
        extents = back.get_extents(self.atspi.CoordType.SCREEN)
        since = self.env.site.mark()
        self.env.desktop.click(extents.x + extents.width // 2, extents.y + extents.height // 2)
        ready = self.wait_ready(prog, since, 30)
        self.assertEqual(ready.value["href"], "https://veskaro.ru/")

    def _buttons(self, out):
        """The push buttons the user can see in the program's window: a hidden bar's button is no
        way on."""
        atspi = self.atspi
        self.each_node(lambda node: out.append(node) if node.get_role() == atspi.Role.PUSH_BUTTON
                       and showing(atspi, node) else None)

    # ---- the web process ---------------------------------------------------------------------
    def test_killed_web_process_brings_the_site_back(self):
        prog = self.launch_here("history.html")
        web = [pid for pid, cmd in prog.tree().items() if "WebKitWebProcess" in cmd]
        self.assertTrue(web, prog.tree())
        since = self.env.site.mark()
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        self.wait_ready(prog, since, 30)
        poll(lambda: "the page's web process ended: reloading" in prog.stderr_text(), 10,
             what="the line on standard error")
        lines = [l for l in prog.stderr_text().splitlines() if "web process ended" in l]
        self.assertEqual(len(lines), 1, lines)

    def test_web_process_that_keeps_ending_is_explained_then_retried(self):
        prog = self.launch_here("history.html")
        for attempt in range(2):
            web = [pid for pid, cmd in prog.tree().items() if "WebKitWebProcess" in cmd]
            self.assertTrue(web, prog.tree())
            since = self.env.site.mark()
            for pid in web:
                os.kill(pid, signal.SIGKILL)
            # Within ten seconds of the reload, the second end is explained, then retried.
            self.wait_ready(prog, since, 30)
        lines = [l for l in prog.stderr_text().splitlines() if "web process ended" in l]
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("reloading", lines[0])
        self.assertIn("explaining", lines[1])
