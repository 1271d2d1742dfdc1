#!/usr/bin/env python3
"""Prints what AT-SPI shows of the quick preview card of the process given: for every node
below the dialog, one line with its role name and its name."""
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from atspi_app import read_app  # noqa: E402


def walk(node, inside, depth=0):
    if node is None or depth > 80:
        return
    try:
        role = node.get_role()
        name = node.get_name() or ""
    except Exception:  # a node that went away while we walked
        return
    if inside or role == Atspi.Role.DIALOG:
        text = ""
        if role == Atspi.Role.LABEL:
            try:
                text = node.get_text(0, -1) or ""
            except Exception:
                text = ""
        print("\t".join([node.get_role_name(), name, text]))
        inside = True
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), inside, depth + 1)


sys.exit(read_app(lambda app: walk(app, False)))
