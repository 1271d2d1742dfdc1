#!/usr/bin/env python3
"""Prints the name and the description of every row of the process given, as a screen reader
reads them, one row a line, separated by a tab."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import each_node, read_app  # noqa: E402


def show(node):
    if node.get_role() == Atspi.Role.TABLE_ROW:
        print("\t".join([node.get_name() or "", node.get_description() or ""]))


sys.exit(read_app(lambda app: each_node(app, show)))
