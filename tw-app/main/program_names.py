#!/usr/bin/env python3
"""Makes the link-time stand-in for what the program itself holds for the application module.

RE2 and Abseil come as archives built for programs (local-exec thread storage), which a shared
object cannot hold, so the program carries them and exports them. The module is linked against
this stand-in: a shared object named like the program, defining the same names, so the linker
takes nothing of those archives into the module and the loader binds the names to the program
(which carries the same name) at run time. The stand-in is never loaded.

usage: program_names.py STUB.so DYNAMIC_LIST C_COMPILER... -- ARCHIVE-OR-lNAME...
"""
import os
import re
import subprocess
import sys
import tempfile

# Mangled names of the two libraries' namespaces, and Abseil's C-linkage hooks.
OURS = re.compile(r"(3re2|4absl|^Absl|^absl)")
FUNCTION_TYPES = set("TWi")
OBJECT_TYPES = set("BDRVuGS")


def defined_names(archives):
    names = {}
    out = subprocess.run(["nm", "-g", "--defined-only", "-P", "-S", *archives], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if not OURS.search(name) or name in names:
            continue
        size = int(parts[3], 16) if len(parts) >= 4 else 0
        names[name] = (kind, size)
    return names


def main():
    stub, dynamic_list = sys.argv[1], sys.argv[2]
    split = sys.argv.index("--")
    compiler = sys.argv[3:split]
    archives = [subprocess.run([*compiler, f"-print-file-name=lib{a[2:]}.a"], check=True, capture_output=True,
                               text=True).stdout.strip() if a.startswith("-l") else a for a in sys.argv[split + 1:]]
    names = defined_names(archives)
    lines = []
    for i, (name, (kind, size)) in enumerate(sorted(names.items())):
        weak = " __attribute__((weak))" if kind in "WVv" else ""
        if kind in FUNCTION_TYPES:
            lines.append(f'void f{i}(void) __asm__("{name}"){weak};\nvoid f{i}(void) {{}}')
        elif kind in OBJECT_TYPES:
            lines.append(f'char d{i}[{max(size, 1)}] __asm__("{name}"){weak};')
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "names.c")
        with open(source, "w") as f:
            f.write("\n".join(lines) + "\nvoid tidewell_names_(void) {}\n")
        subprocess.run([*compiler, "-x", "c", "-shared", "-fPIC", "-w", "-o", stub, source,
                        "-Wl,-soname,tidewell", "-nostdlib"], check=True)
    with open(dynamic_list, "w") as f:
        f.write("{\n" + "".join(f"  {name};\n" for name in sorted(names)) + "};\n")


if __name__ == "__main__":
    main()
