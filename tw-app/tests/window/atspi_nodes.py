#!/usr/bin/env python3
"""Prints every node of the process given as a screen reader meets it: its role, its name and
the states the view tests read (selectable, selected, focusable), one line each."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import each_node, read_app  # noqa: E402

STATES = (("selectable", Atspi.StateType.SELECTABLE), ("selected", Atspi.StateType.SELECTED),
          ("focusable", Atspi.StateType.FOCUSABLE))


def show(node):
    states = node.get_state_set()
    marks = [word for word, state in STATES if states.contains(state)]
    print("\t".join([node.get_role_name(), node.get_name() or "", ",".join(marks)]))


sys.exit(read_app(lambda app: each_node(app, show)))
