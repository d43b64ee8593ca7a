"""The program as assistive technology reaches it: the accessibility bus the sandbox otherwise
leaves out, and the program's widgets found by role, name and text."""

import os
import subprocess

import gi

from desktop import poll

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def join_accessibility_bus(case):
    """Starts the accessibility bus for a test class (stopped when its tests end: this process
    keeps its first connection to the bus) and lets programs started from now on join it; returns
    the Atspi module."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                env=case.env.desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    case.addClassCleanup(lambda: (launcher.terminate(), launcher.wait(5)))
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    poll(lambda: bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                               Gio.DBusCallFlags.NONE, 5000, None).unpack()[0], 20,
         what="the accessibility bus")
    # The program's toolkit joins the accessibility bus only when it is not told to stay away.
    saved = os.environ.pop("NO_AT_BRIDGE", None)
    if saved is not None:
        case.addClassCleanup(os.environ.__setitem__, "NO_AT_BRIDGE", saved)
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    return Atspi


def application(atspi, name):
    desktop = atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def names(atspi):
    """The names of the applications on the bus, for messages."""
    desktop = atspi.get_desktop(0)
    return [desktop.get_child_at_index(i) and desktop.get_child_at_index(i).get_name()
            for i in range(desktop.get_child_count())]


def find_all(node, role, out=None):
    """Every descendant of `node` with the role, depth first."""
    out = [] if out is None else out
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role() == role:
            out.append(child)
        find_all(child, role, out)
    return out


def showing(atspi, node):
    return node.get_state_set().contains(atspi.StateType.SHOWING)


def click(atspi, desktop, node):
    extents = node.get_extents(atspi.CoordType.SCREEN)
    desktop.click(extents.x + extents.width // 2, extents.y + extents.height // 2)
