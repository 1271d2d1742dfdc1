"""The application of a process as AT-SPI shows it, for the reader scripts of the tests."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402,F401


def read_app(walk):
    """Calls `walk` on the application whose process id is the first argument; the exit code."""
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            walk(app)
            return 0
    print("no application with pid %d" % pid, file=sys.stderr)
    return 1


def each_node(node, visit, depth=0, limit=80):
    """Calls `visit` on the node and on every node below it, depth first; a node that goes away
    while it is read is left out with what lies below it."""
    if node is None or depth > limit:
        return
    try:
        visit(node)
        count = node.get_child_count()
    except Exception:  # a node that went away while we walked
        return
    for i in range(count):
        each_node(node.get_child_at_index(i), visit, depth + 1, limit)


def find_node(node, accept, depth=0, limit=80):
    """The first node, depth first, that `accept` takes; None when there is none. A node that goes
    away while it is read is left out with what lies below it."""
    if node is None or depth > limit:
        return None
    try:
        if accept(node):
            return node
        for i in range(node.get_child_count()):
            found = find_node(node.get_child_at_index(i), accept, depth + 1, limit)
            if found is not None:
                return found
    except Exception:  # a node that went away while we walked
        return None
    return None
