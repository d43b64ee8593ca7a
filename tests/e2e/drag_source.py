"""A file manager's window in miniature: one label that offers a file by drag and drop, as
text/uri-list over XDND, the way a user drags a file from a folder onto a window.

  drag_source.py FILE X Y

Shows the window at X,Y (root pixels) and prints "ready WIDTH HEIGHT" once it is mapped; prints
"dropped" when a drag ends with a drop and "cancelled" when nobody took it.
"""

import sys
import warnings
from pathlib import Path

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URI_LIST = 0
SIZE = 120


def main():
    path, x, y = Path(sys.argv[1]).resolve(), int(sys.argv[2]), int(sys.argv[3])
    window = Gtk.Window(title="drag-source")
    # The name the test finds the window by; GTK warns that this call is old, and it still works.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        window.set_wmclass("veskaro-drag-source", "veskaro-drag-source")
    window.set_default_size(SIZE, SIZE)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label=path.name))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                        [Gtk.TargetEntry.new("text/uri-list", 0, URI_LIST)],
                        Gdk.DragAction.COPY | Gdk.DragAction.LINK)

    def on_get(_widget, _context, data, _info, _time):
        data.set_uris([path.as_uri()])

    def on_end(_widget, context):
        # The drop's outcome is known once the target has finished with it.
        dropped = context.get_selected_action() != 0 and not getattr(on_end, "failed", False)
        print("dropped" if dropped else "cancelled", flush=True)

    def on_failed(_widget, _context, _result):
        on_end.failed = True
        return False

    box.connect("drag-data-get", on_get)
    box.connect("drag-failed", on_failed)
    box.connect("drag-end", on_end)
    window.connect("destroy", Gtk.main_quit)

    def on_map(widget, _event):
        GLib.idle_add(lambda: print(f"ready {widget.get_allocated_width()} "
                                    f"{widget.get_allocated_height()}", flush=True) and False)
        return False

    window.connect("map-event", on_map)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
