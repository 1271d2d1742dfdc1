#!/usr/bin/env python3
# Stands in for the desktop portal's Background service on the test's session bus. argv[1] is a
# JSON object: "code" and "results" of the Response to send, "decoy" to answer another request's
# path first, "silent" to never answer. Each request's options are printed as one JSON line.
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

XML = """
<node><interface name="org.freedesktop.portal.Background">
  <method name="RequestBackground">
    <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
  </method>
</interface></node>"""

answer = json.loads(sys.argv[1])


def request_path(sender, token):
    return "/org/freedesktop/portal/desktop/request/" + sender[1:].replace(".", "_") + "/" + token


def respond(conn, sender, path, code, results):
    values = {k: GLib.Variant("b", v) if isinstance(v, bool) else GLib.Variant("s", v) for k, v in results.items()}
    conn.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                     GLib.Variant("(ua{sv})", (code, values)))
    return GLib.SOURCE_REMOVE


def on_call(conn, sender, path, iface, method, params, invocation):
    parent, options = params.unpack()
    print(json.dumps({"parent": parent, "options": options}), flush=True)
    handle = request_path(sender, options.get("handle_token", "t"))
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if answer.get("silent"):
        return
    if answer.get("decoy"):
        GLib.timeout_add(20, respond, conn, sender, request_path(sender, "other"), 0, {"autostart": True})
    GLib.timeout_add(60, respond, conn, sender, handle, answer.get("code", 0), answer.get("results", {}))


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call, None, None)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, None,
                               lambda *a: loop.quit())
loop.run()
