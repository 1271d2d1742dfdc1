#!/usr/bin/env python3
"""Lists the source files whose texts go to the translation catalogue.

`potfiles.py SOURCE_ROOT` prints them; `potfiles.py SOURCE_ROOT --check` fails when
po/POTFILES.in is not that list, so a new file with texts cannot be left out of it.
"""
import re
import subprocess
import sys
from pathlib import Path

# The keywords po/meson.build hands to xgettext.
KEYWORDS = re.compile(
    r'\b(translate|translate_format|translate_in_context|translate_in_context_view|'
    r'find_context_translation|translate_plural|mark_translatable|'
    r'menu_entry|menu_entry_with_target|TW_WIDGET_TEXT|TW_WIDGET_TEXT_IN_CONTEXT)\s*\(\s*(u8)?"|^TW_WINDOWS_OPTION\(', re.M)


def wanted(root: Path) -> list[str]:
    try:
        listed = subprocess.run(['git', '-C', str(root), 'ls-files', '*.cpp', '*.hpp', '*.inc'],
                                check=True, capture_output=True, text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):  # a tree without git
        listed = [str(p.relative_to(root)) for suffix in ('*.cpp', '*.hpp', '*.inc')
                  for p in root.rglob(suffix) if p.is_file()]
    out = []
    for name in listed:
        if '/tests/' in name or name.startswith(('bench/', 'build')):
            continue
        text = (root / name).read_text(encoding='utf-8', errors='replace')
        if KEYWORDS.search(text):
            out.append(name)
    return sorted(out)


def main() -> int:
    root = Path(sys.argv[1])
    names = wanted(root)
    if '--check' not in sys.argv:
        print('\n'.join(names))
        return 0
    have = [line.strip() for line in (root / 'po' / 'POTFILES.in').read_text().splitlines()
            if line.strip() and not line.startswith('#')]
    missing = sorted(set(names) - set(have))
    extra = sorted(set(have) - set(names))
    for name in missing:
        print(f'po/POTFILES.in lacks {name}')
    for name in extra:
        print(f'po/POTFILES.in lists {name}, which has no texts to translate')
    return 1 if missing or extra else 0


if __name__ == '__main__':
    sys.exit(main())
