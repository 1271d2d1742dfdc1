#!/usr/bin/env python3
"""Prints the chosen rows of the process given as AT-SPI shows them: one line per selected
table row or list item that is showing, with the name of its window, its role and its name,
separated by tabs."""
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from atspi_app import read_app  # noqa: E402

ROWS = (Atspi.Role.TABLE_ROW, Atspi.Role.LIST_ITEM)


def walk(node, window, depth=0):
    if node is None or depth > 80:
        return
    try:
        role = node.get_role()
        name = node.get_name() or ""
        states = node.get_state_set()
        count = node.get_child_count()
    except Exception:  # a node that went away while we walked
        return
    if depth == 1:
        window = name
    if depth > 0 and not states.contains(Atspi.StateType.SHOWING):
        return
    if role in ROWS and states.contains(Atspi.StateType.SELECTED):
        print("\t".join([window, node.get_role_name(), name]))
    for i in range(count):
        walk(node.get_child_at_index(i), window, depth + 1)


sys.exit(read_app(lambda app: walk(app, "")))
