#!/usr/bin/env python3
"""Sets the value of a control of the process given as a screen reader sets it: the second
argument is "NAME=VALUE"; prints the control's value after the change, or nothing when no
control has that name."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import read_app  # noqa: E402

name, _, wanted = sys.argv[2].partition("=")


def find(node, depth=0):
    if node is None or depth > 80:
        return None
    try:
        if node.get_name() == name and node.get_value_iface() is not None:
            return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), depth + 1)
            if found is not None:
                return found
    except Exception:  # a node that went away while we walked
        return None
    return None


def set_value(app):
    control = find(app)
    if control is None:
        return
    value = control.get_value_iface()
    value.set_current_value(float(wanted))
    print(value.get_current_value())


sys.exit(read_app(set_value))
