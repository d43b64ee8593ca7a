"""Another application's window that the user types in: a GTK window with a text field. GTK tags
the window with the time of each key (_NET_WM_USER_TIME), as a terminal or an editor would, so the
window manager can tell that the user is busy there."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "typing")
window.set_wmclass("veskaro-typing", "veskaro-typing")
window.set_default_size(400, 200)
window.move(700, 400)
window.add(Gtk.Entry())
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
