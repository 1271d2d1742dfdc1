#!/usr/bin/env python3
# Stands in for xdg-desktop-portal on the test's session bus: runs the steps given as a JSON list
# in argv[2] against the back end named in argv[1] and prints one JSON list of outcomes.
#   {"op": "own", "conn": 0}                    take org.freedesktop.portal.Desktop
#   {"op": "release", "conn": 0}                give it up
#   {"op": "call", "conn": 0, "method": "OpenFile", "handle": "/...", "app_id": "", "title": "",
#    "options": "{'multiple': <true>}"}        a FileChooser call; its reply is awaited at the end
#   {"op": "close", "conn": 0, "handle": "/..."} a Request.Close, awaited at once
#   a handle "auto" is made from the connection's own unique name
#   {"op": "wait", "ms": 200}
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

PORTAL = "org.freedesktop.portal.Desktop"
target, steps = sys.argv[1], json.loads(sys.argv[2])
address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
connections = {}
loop = GLib.MainLoop()
outcomes = []
waiting = []


def connection(index):
    if index not in connections:
        connections[index] = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    return connections[index]


def handle_of(step, conn):
    # "auto" is a handle made from this connection's own name, as the portal makes them.
    if step["handle"] != "auto":
        return step["handle"]
    return "/org/freedesktop/portal/desktop/request/" + conn.get_unique_name()[1:].replace(".", "_") + "/t1"


def describe(conn, result):
    try:
        reply = conn.call_finish(result)
        return {"reply": reply.print_(True) if reply is not None else None}
    except GLib.Error as error:
        name = Gio.DBusError.get_remote_error(error)
        message = error.message
        if name and message.startswith("GDBus.Error:" + name + ": "):
            message = message[len("GDBus.Error:" + name + ": "):]
        return {"error": name, "message": message}


def bus_call(conn, name, path, interface, method, args, timeout=20000):
    done = {}

    def finished(source, result, _):
        done["outcome"] = describe(source, result)

    conn.call(name, path, interface, method, args, None, Gio.DBusCallFlags.NONE, timeout, None, finished, None)
    return done


def spin_until(check):
    context = GLib.MainContext.default()
    while not check():
        context.iteration(True)


for step in steps:
    conn = connection(step.get("conn", 0))
    op = step["op"]
    if op in ("own", "release"):
        method = "RequestName" if op == "own" else "ReleaseName"
        args = GLib.Variant("(su)", (PORTAL, 4)) if op == "own" else GLib.Variant("(s)", (PORTAL,))
        done = bus_call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args)
        spin_until(lambda: "outcome" in done)
    elif op == "call":
        options = GLib.Variant.parse(GLib.VariantType.new("a{sv}"), step.get("options", "@a{sv} {}"), None, None)
        args = GLib.Variant.new_tuple(GLib.Variant("o", handle_of(step, conn)), GLib.Variant("s", step.get("app_id", "")),
                                      GLib.Variant("s", step.get("parent", "")), GLib.Variant("s", step.get("title", "")),
                                      options)
        done = bus_call(conn, target, "/org/freedesktop/portal/desktop", "org.freedesktop.impl.portal.FileChooser",
                        step["method"], args)
        waiting.append(done)
        outcomes.append(done)
    elif op == "close":
        done = bus_call(conn, target, handle_of(step, conn), "org.freedesktop.impl.portal.Request", "Close", None)
        spin_until(lambda: "outcome" in done)
        outcomes.append(done)
    elif op == "wait":
        deadline = GLib.get_monotonic_time() + step["ms"] * 1000
        GLib.timeout_add(step["ms"], lambda: False)
        spin_until(lambda: GLib.get_monotonic_time() >= deadline)

spin_until(lambda: all("outcome" in done for done in waiting))
print(json.dumps([done["outcome"] for done in outcomes]))
