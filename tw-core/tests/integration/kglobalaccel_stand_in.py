#!/usr/bin/env python3
# Stands in for KDE's global shortcut service on the test's session bus. argv[1] is a JSON object
# of the keys each action holds, keyed "component/action", as lists of four key codes. Besides the
# service's calls it answers Writes(), the setForeignShortcutKeys calls so far as JSON. argv[2],
# when given, is a JSON list of "component/action" that the service gives no new key, as KDE does
# when its own settings keep a key elsewhere. As KDE does, a key another action holds is not given.
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

XML = """
<node><interface name="org.kde.KGlobalAccel">
  <method name="shortcutKeys"><arg type="as" direction="in"/><arg type="a(ai)" direction="out"/></method>
  <method name="actionList"><arg type="(ai)" direction="in"/><arg type="as" direction="out"/></method>
  <method name="doRegister"><arg type="as" direction="in"/></method>
  <method name="setForeignShortcutKeys"><arg type="as" direction="in"/><arg type="a(ai)" direction="in"/></method>
  <method name="Writes"><arg type="s" direction="out"/></method>
</interface></node>"""

keys = {k: [list(s) for s in v] for k, v in json.loads(sys.argv[1]).items()}
refused = set(json.loads(sys.argv[2])) if len(sys.argv) > 2 else set()
names = {}
writes = []


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == "shortcutKeys":
        action = params.unpack()[0]
        held = keys.get(action[0] + "/" + action[1], [])
        invocation.return_value(GLib.Variant("(a(ai))", ([(s,) for s in held],)))
    elif method == "actionList":
        wanted = list(params.unpack()[0][0])
        for key, held in keys.items():
            if wanted in held:
                component, action = key.split("/", 1)
                invocation.return_value(GLib.Variant("(as)", ([component, action, names.get(key, ""), ""],)))
                return
        invocation.return_value(GLib.Variant("(as)", ([],)))
    elif method == "doRegister":
        invocation.return_value(None)
    elif method == "setForeignShortcutKeys":
        action, sequences = params.unpack()
        key = action[0] + "/" + action[1]
        before = keys.get(key, [])
        wanted = [list(s[0]) for s in sequences]
        taken = [s for other, held in keys.items() if other != key for s in held]
        keys[key] = [s for s in wanted if s in before or (key not in refused and s not in taken)]
        writes.append({"action": action[1], "keys": wanted})
        invocation.return_value(None)
    elif method == "Writes":
        invocation.return_value(GLib.Variant("(s)", (json.dumps(writes),)))


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object("/kglobalaccel", node.interfaces[0], on_call, None, None)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, "org.kde.kglobalaccel", Gio.BusNameOwnerFlags.NONE, None, lambda *a: loop.quit())
loop.run()
