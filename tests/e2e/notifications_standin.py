"""Stands in for the desktop's notification server on the session bus (org.freedesktop.Notifications).

Each Notify call is appended to a log file as one JSON line: {"id", "app_name", "replaces_id", "app_icon",
"summary", "body", "actions", "hints", "expire_timeout"} (hints keep their string, byte and boolean
values). Tests play the user's click through the extra method InvokeAction(id, key), which emits
ActionInvoked and then NotificationClosed, as a server does when a notification is clicked. A
CloseNotification call is logged as {"close": id}.
Usage: notifications_standin.py LOG
"""

import itertools
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <method name="InvokeAction"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""
CLOSED_BY_USER = 2


def main():
    log_path = sys.argv[1]
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    ids = itertools.count(1)

    def emit(conn, signal, args):
        conn.emit_signal(None, PATH, NAME, signal, args)

    def on_call(conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = params.unpack()
            nid = next(ids)
            plain = {k: v for k, v in hints.items() if isinstance(v, (str, int, bool))}
            with open(log_path, "a") as log:
                log.write(json.dumps({"id": nid, "app_name": app_name, "replaces_id": replaces_id,
                                      "app_icon": app_icon, "summary": summary, "body": body,
                                      "actions": actions, "hints": plain, "expire_timeout": timeout},
                                     ensure_ascii=False) + "\n")
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "InvokeAction":
            nid, key = params.unpack()
            emit(conn, "ActionInvoked", GLib.Variant("(us)", (nid, key)))
            emit(conn, "NotificationClosed", GLib.Variant("(uu)", (nid, CLOSED_BY_USER)))
            invocation.return_value(None)
        elif method == "CloseNotification":
            (nid,) = params.unpack()
            with open(log_path, "a") as log:
                log.write(json.dumps({"close": nid}) + "\n")
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "veskaro-e2e", "1", "1.2")))

    def on_bus(conn, _name):
        conn.register_object(PATH, info, on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda *_: print("ready", flush=True), lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
