#!/usr/bin/env python3
# A python3-gi object at /org/freedesktop/FileManager1 that refuses every ShowItems call as the
# program refuses an empty one; it owns the name given as argv[1] until it is killed.
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

XML = """
<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


def on_call(conn, sender, path, iface, method, params, invocation):
    invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", "Expected 1–100 file locations.")


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object("/org/freedesktop/FileManager1", node.interfaces[0], on_call, None, None)
Gio.bus_own_name_on_connection(bus, sys.argv[1], Gio.BusNameOwnerFlags.NONE, None, None)
GLib.MainLoop().run()
