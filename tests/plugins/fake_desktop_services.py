#!/usr/bin/env python3
"""Fake desktop services on a test's private session bus.

  fake_desktop_services.py LOG [--portal ANSWER_FILE] [--file-manager]

--portal owns org.freedesktop.portal.Desktop with a FileChooser whose OpenFile answers through the
request object's Response signal with what ANSWER_FILE holds at the time of the call (JSON:
{"response": 0, "uris": [...]}). --file-manager owns org.freedesktop.FileManager1 (ShowItems).
Every call is appended to LOG as one JSON line; "ready" is written once all names are owned.
"""

import json
import sys

from gi.repository import Gio, GLib

PORTAL = """
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>"""

FILE_MANAGER = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>"""


def main():
    log_path = sys.argv[1]
    args = sys.argv[2:]
    answer_path = args[args.index("--portal") + 1] if "--portal" in args else None
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def log(entry):
        with open(log_path, "a") as out:
            out.write(json.dumps(entry) + "\n")

    def open_file(invocation, parameters):
        parent, title, options = parameters.unpack()
        if "current_folder" in options:
            options["current_folder"] = bytes(options["current_folder"]).rstrip(b"\0").decode()
        log({"call": "OpenFile", "parent": parent, "title": title, "options": options})
        sender = invocation.get_sender()[1:].replace(".", "_")
        handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender, options["handle_token"])
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        with open(answer_path) as source:
            answer = json.load(source)
        results = {"uris": GLib.Variant("as", answer.get("uris", []))}
        bus.emit_signal(invocation.get_sender(), handle, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", (answer["response"], results)))

    def show_items(invocation, parameters):
        uris, startup_id = parameters.unpack()
        log({"call": "ShowItems", "uris": uris, "startup_id": startup_id})
        invocation.return_value(None)

    services = []
    if answer_path:
        services.append(("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", PORTAL, open_file))
    if "--file-manager" in args:
        services.append(("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", FILE_MANAGER, show_items))

    for name, path, xml, method in services:
        interface = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        bus.register_object(path, interface, lambda c, s, p, i, m, params, invocation, method=method: method(invocation, params))
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            sys.exit("could not own " + name)
    log("ready")
    loop.run()


main()
