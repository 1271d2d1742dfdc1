#!/usr/bin/env python3
"""Reads every text node of the process given as a screen reader walks a list: for each node
with a text interface its role, its name, its character count and its whole text, one line."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import each_node, read_app  # noqa: E402


def show(node):
    role = node.get_role_name()
    name = node.get_name() or ""
    text = node.get_text_iface()
    count = Atspi.Text.get_character_count(node) if text is not None else -1
    contents = Atspi.Text.get_text(node, 0, -1) if text is not None else ""
    if count >= 0:
        print("\t".join([role, name, str(count), contents or ""]))


sys.exit(read_app(lambda app: each_node(app, show)))
