"""The program as the Debian package installs it (run by tests/package/check_package.sh with
--exe <scratch root>/usr/bin/veskaro-desktop): it starts from there, says it came from a deb, and its
window carries the class that the installed desktop entry names, so docks group the two."""

from pathlib import Path

from desktop import poll
from harness import E2ETestCase

IDENTIFIER = "ru.veskaro.desktop"


def desktop_entry_value(path: Path, key: str) -> str:
    for line in path.read_text().splitlines():
        if line.startswith(key + "="):
            return line.split("=", 1)[1]
    raise AssertionError(f"{path} has no {key}")


class Installed(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        # <root>/usr/bin/veskaro-desktop -> <root>/usr/share/applications/...
        cls.entry = Path(cls.exe).parents[1] / "share" / "applications" / f"{IDENTIFIER}.desktop"
        cls.prog = cls.launch("bundle_type.html", "installed")

    def test_window_class_is_the_desktop_entrys_startup_wm_class(self):
        out = self.env.desktop.prop(self.prog.wid, "WM_CLASS")
        # WM_CLASS(STRING) = "instance", "class"
        instance, klass = [part.strip().strip('"') for part in out.split("=", 1)[1].split(",")]
        self.assertEqual(instance, IDENTIFIER)
        self.assertEqual(klass, desktop_entry_value(self.entry, "StartupWMClass"))

    def test_bundle_type_is_deb(self):
        reply = poll(lambda: next(iter(self.env.site.reports("channel-reply", self.prog.since)), None), 20,
                     what="the reply to app:bundle_type")
        self.assertEqual(reply.value, {"kind": "veskaro-reply", "id": "bundle", "ok": True, "value": "deb"})
