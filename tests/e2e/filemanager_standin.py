"""Stands in for the desktop's file manager on the session bus (org.freedesktop.FileManager1).

Each call is appended to a log file as one JSON line: {"method": ..., "uris": [...], "startup_id": ...}.
A call about a file whose name holds "unshown" is logged and answered with an error, as a file
manager that cannot show it would.
Usage: filemanager_standin.py LOG [--echo]   (--echo also tells the terminal, for the demo)
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.FileManager1"
UNSHOWN = "unshown"
XML = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


def main():
    log_path, echo = sys.argv[1], "--echo" in sys.argv[2:]
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]

    def on_call(conn, sender, path, iface, method, params, invocation):
        uris, startup_id = params.unpack()
        with open(log_path, "a") as log:
            log.write(json.dumps({"method": method, "uris": uris, "startup_id": startup_id}) + "\n")
        if echo:
            print(f"[demo] the file manager would show: {' '.join(uris)}", file=sys.stderr, flush=True)
        if any(UNSHOWN in uri for uri in uris):
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "cannot show the item")
            return
        invocation.return_value(None)

    def on_bus(conn, _name):
        conn.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda *_: print("ready", flush=True), lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
