#!/usr/bin/env python3
"""Does a control's first action as a screen reader does it: the second argument is the
control's name. Prints the control's role and its action names, then "done" once the action
was asked for, or nothing when no control has that name."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import find_node, read_app  # noqa: E402

name = sys.argv[2]


def find(app):
    return find_node(app, lambda node: node.get_name() == name and node.get_role() != Atspi.Role.LABEL)


def act(app):
    control = find(app)
    if control is None:
        return
    action = control.get_action_iface()
    names = [] if action is None else [action.get_action_name(i) for i in range(action.get_n_actions())]
    print("%s\t%s" % (control.get_role_name(), ",".join(names)))
    if names:
        action.do_action(0)
        print("done")


sys.exit(read_app(act))
