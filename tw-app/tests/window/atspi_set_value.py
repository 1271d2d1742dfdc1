#!/usr/bin/env python3
"""Sets the value of a control of the process given as a screen reader sets it: the second
argument is "NAME=VALUE"; prints the control's value after the change, or nothing when no
control has that name."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import find_node, read_app  # noqa: E402

name, _, wanted = sys.argv[2].partition("=")


def find(app):
    return find_node(app, lambda node: node.get_name() == name and node.get_value_iface() is not None)


def set_value(app):
    control = find(app)
    if control is None:
        return
    value = control.get_value_iface()
    value.set_current_value(float(wanted))
    print(value.get_current_value())


sys.exit(read_app(set_value))
