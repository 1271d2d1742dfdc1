#!/usr/bin/env python3
"""Reads the folder tree of the process given as a screen reader walks it: each node below the
tree that can open, with its role, its name and whether it is open, one line."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import read_app  # noqa: E402


def rows(node, depth=0):
    if node is None or depth > 40:
        return
    try:
        states = node.get_state_set()
        if states.contains(Atspi.StateType.EXPANDABLE):
            shown = "expanded" if states.contains(Atspi.StateType.EXPANDED) else "collapsed"
            print("\t".join([node.get_role_name(), node.get_name() or "", shown]))
        for i in range(node.get_child_count()):
            rows(node.get_child_at_index(i), depth + 1)
    except Exception:  # a node that went away while we walked
        return


def find_tree(node, depth=0):
    if node is None or depth > 80:
        return False
    try:
        if node.get_name() == "Folder tree":
            rows(node)
            return True
        return any(find_tree(node.get_child_at_index(i), depth + 1) for i in range(node.get_child_count()))
    except Exception:  # a node that went away while we walked
        return False


sys.exit(read_app(find_tree))
