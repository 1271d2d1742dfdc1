#!/usr/bin/env python3
"""Writes the source that puts the SHA-256 of each module into the program.

The program's build digest is the digest of its own file. The program is a small launcher and
the modules hold the code, so a module built differently must make a different program file:
the launcher carries one line "NAME DIGEST" per module.

usage: module_digests.py OUTPUT.cpp MODULE...
"""
import hashlib
import os
import sys


def digest(path):
    checksum = hashlib.sha256()
    with open(path, "rb") as module:
        for chunk in iter(lambda: module.read(1 << 20), b""):
            checksum.update(chunk)
    return checksum.hexdigest()


def main():
    output, modules = sys.argv[1], sys.argv[2:]
    lines = "".join(f"{os.path.basename(m)} {digest(m)}\\n" for m in modules)
    text = ("// Written by module_digests.py: the digests of the modules built with this program.\n"
            f'extern "C" [[gnu::used]] const char tidewell_module_digests[] = "{lines}";\n')
    with open(output, "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
