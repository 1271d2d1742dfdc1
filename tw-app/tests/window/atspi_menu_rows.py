#!/usr/bin/env python3
"""Prints the menu rows that AT-SPI shows for the process given: one line per row with its
role, name, description and the states the menu tests read. A second argument names other
roles to print instead, separated by commas (list-item, push-button, text, toggle-button)."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import read_app  # noqa: E402

ROLES = {Atspi.Role.MENU_ITEM: "menu-item", Atspi.Role.CHECK_MENU_ITEM: "check-menu-item"}
OTHER_ROLES = {"list-item": Atspi.Role.LIST_ITEM, "push-button": Atspi.Role.PUSH_BUTTON,
               "text": Atspi.Role.TEXT, "toggle-button": Atspi.Role.TOGGLE_BUTTON}
if len(sys.argv) > 2:
    ROLES = {OTHER_ROLES[name]: name for name in sys.argv[2].split(",")}


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    try:
        role = node.get_role()
    except Exception:  # a node that went away while we walked
        return
    if role in ROLES:
        states = node.get_state_set()
        marks = [name for name, state in (("checked", Atspi.StateType.CHECKED),
                                          ("expandable", Atspi.StateType.EXPANDABLE),
                                          ("expanded", Atspi.StateType.EXPANDED),
                                          ("sensitive", Atspi.StateType.SENSITIVE))
                 if states.contains(state)]
        if role == Atspi.Role.TOGGLE_BUTTON and states.contains(Atspi.StateType.PRESSED):
            marks.append("pressed")
        if states.contains(Atspi.StateType.HAS_POPUP):
            marks.append("has-popup")
        print("\t".join([ROLES[role], node.get_name() or "", node.get_description() or "",
                         ",".join(marks)]))
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1)


sys.exit(read_app(walk))
