#!/usr/bin/env python3
"""Prints what AT-SPI shows of the process given: one line per showing node with the name of its
window, its role, its name, "focused" when it holds the keyboard, and the names of its named
ancestors below the window (joined by "/"), separated by tabs."""
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from atspi_app import read_app  # noqa: E402


def walk(node, window, depth=0, within=()):
    if node is None or depth > 80:
        return
    try:
        role = node.get_role()
        name = node.get_name() or ""
        states = node.get_state_set()
        showing = states.contains(Atspi.StateType.SHOWING)
        focused = states.contains(Atspi.StateType.FOCUSED)
        count = node.get_child_count()
    except Exception:  # a node that went away while we walked
        return
    if role in (Atspi.Role.FRAME, Atspi.Role.WINDOW) and depth == 1:
        window = name
    if not showing and depth > 0:
        return
    if depth > 1:
        print("\t".join([window, node.get_role_name(), name, "focused" if focused else "", "/".join(within)]))
    if depth > 1 and name:
        within = within + (name.replace("/", " "),)
    for i in range(count):
        walk(node.get_child_at_index(i), window, depth + 1, within)


sys.exit(read_app(lambda app: walk(app, "")))
