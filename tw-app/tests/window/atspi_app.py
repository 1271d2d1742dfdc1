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
