#!/usr/bin/env python3
"""Generates the preference tables of tw-core/settings/model from the design document.

Usage: gen_preference_tables.py DESIGN.md OUTDIR

Reads, from the markdown text:
  - the preference field table (150 rows: #, field, JSON key, type, default, written rule),
  - the Windows behaviour option table (82 rows: #, key, title, Windows value),
  - the table of read forms of the preferences reader (keys -> form),
  - the list of plain patch entries and the table of checked patch entries,
and writes C++ X-macro include files into OUTDIR. The generated files are committed; rerun this
script when the document changes and review the diff.
"""
import re
import sys
from pathlib import Path


def fail(msg):
    sys.exit(f"gen_preference_tables: {msg}")


def section(text, title_start):
    """Text of the top-level section whose heading starts with '# ' + title_start."""
    lines = text.split("\n")
    start = None
    for i, line in enumerate(lines):
        if line.startswith("# ") and line[2:].split(": ", 1)[-1].startswith(title_start):
            start = i
            break
    if start is None:
        fail(f"no section {title_start!r}")
    end = len(lines)
    for j in range(start + 1, len(lines)):
        if lines[j].startswith("# "):
            end = j
            break
    return lines[start:end]


def table_after(lines, header_prefix):
    """Rows (lists of cells) of the first markdown table whose header row starts with header_prefix."""
    for i, line in enumerate(lines):
        if line.startswith(header_prefix):
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                cells = [c.strip() for c in row.strip().strip("|").split("|")]
                rows.append(cells)
            return rows
    fail(f"no table {header_prefix!r}")


def snake_to_camel(name):
    head, *rest = name.split("_")
    return head + "".join(p[:1].upper() + p[1:] for p in rest)


def camel_to_snake(name):
    return re.sub(r"([A-Z])", lambda m: "_" + m.group(1).lower(), name)


CHOICE_TYPES = {"ThemeMode", "DefaultView", "ContextMenuStyle", "StripPosition", "ColumnHeaderStyle",
                "ZipOpening", "CopyVerify"}

TYPE_MAP = {
    "boolean": "bool",
    "unsigned 32-bit": "std::uint32_t",
    "unsigned 64-bit": "std::uint64_t",
    "optional unsigned 32-bit": "std::optional<std::uint32_t>",
    "optional unsigned 64-bit": "std::optional<std::uint64_t>",
    "optional `ColumnWidths`": "std::optional<ColumnWidths>",
    "optional `WindowSize`": "std::optional<WindowSize>",
    "`DetailsPaneOptions`": "DetailsPaneOptions",
    "`ViewOptions`": "ViewOptions",
    "`FolderTreeOptions`": "FolderTreeOptions",
    "list of text": "TextList",
    "optional text": "std::optional<std::string>",
    "map text → text": "TextMap",
    "map text → list of text": "ShortcutMap",
    "optional map text → JSON value": "std::optional<JsonSnapshot>",
    "optional `ViewProperties`": "std::optional<ViewProperties>",
    "list of `FolderView`": "FolderViewList",
    "optional `SortColumn`": "std::optional<SortColumn>",
}


def cxx_type(t):
    m = re.fullmatch(r"`(\w+)`", t)
    if m and m.group(1) in CHOICE_TYPES:
        return m.group(1)
    if t not in TYPE_MAP:
        fail(f"unknown type {t!r}")
    return TYPE_MAP[t]


def cxx_default(ctype, d):
    if ctype == "bool":
        if d not in ("true", "false"):
            fail(f"bad boolean default {d!r}")
        return d
    if ctype in CHOICE_TYPES:
        m = re.fullmatch(r"`(\w+)`", d)
        if not m:
            fail(f"bad choice default {d!r}")
        return f"{ctype}::{m.group(1)}"
    if ctype in ("std::uint32_t", "std::uint64_t"):
        if not d.isdigit():
            fail(f"bad number default {d!r}")
        return d
    if ctype.startswith("std::optional<"):
        if d != "none":
            fail(f"optional with default {d!r}")
        return "std::nullopt"
    if ctype in ("TextList", "TextMap", "ShortcutMap", "FolderViewList"):
        if d != "empty":
            fail(f"list with default {d!r}")
        return "{}"
    if ctype == "DetailsPaneOptions" and d == "empty list, flags off":
        return "DetailsPaneOptions{}"
    if ctype == "ViewOptions" and d == "`ViewOptions` default":
        return "ViewOptions{}"
    if ctype == "FolderTreeOptions":
        words = [w.strip() for w in d.split(",")]
        if len(words) != 5 or any(w not in ("on", "off") for w in words):
            fail(f"bad folder tree default {d!r}")
        return "FolderTreeOptions{" + ", ".join("true" if w == "on" else "false" for w in words) + "}"
    fail(f"no default mapping for {ctype} {d!r}")


def cxx_written(ctype, default, rule):
    if rule == "always":
        return "Written::Always"
    if rule == "when true":
        if default != "false":
            fail("'when true' on a field whose default is not false")
        return "Written::WhenTrue"
    if rule == "when false":
        if default != "true":
            fail("'when false' on a field whose default is not true")
        return "Written::WhenFalse"
    m = re.fullmatch(r"when not `?(\w+)`?", rule)
    if m and rule != "when not empty" and rule != "when not default":
        word = m.group(1)
        if ctype in CHOICE_TYPES and default != f"{ctype}::{word}":
            fail(f"'{rule}' does not match default {default}")
        if ctype.startswith("std::uint") and default != word:
            fail(f"'{rule}' does not match default {default}")
        return "Written::WhenNotDefault"
    if rule == "when set":
        return "Written::WhenSet"
    if rule == "when not empty":
        return "Written::WhenNotEmpty"
    if rule == "when not default":
        return "Written::WhenNotDefault"
    fail(f"unknown written rule {rule!r}")


def parse_fields(text):
    lines = section(text, "Preferences record")
    rows = table_after(lines, "| # | Field | JSON key | Type | Default | Written |")
    fields = []
    for n, row in enumerate(rows, 1):
        if len(row) != 6:
            fail(f"field row {n}: {row}")
        num, field, key, typ, default, written = row
        if int(num) != n:
            fail(f"field row numbering at {n}")
        field = field.strip("`")
        key = key.strip('"')
        ctype = cxx_type(typ)
        cdef = cxx_default(ctype, default)
        cwritten = cxx_written(ctype, cdef, written)
        fields.append(dict(num=n, field=field, key=key, type=ctype, default=cdef, written=cwritten))
    if len(fields) != 150:
        fail(f"expected 150 fields, found {len(fields)}")
    exceptions = {"show_details_pane": "details", "strip_position": "menuStripPosition",
                  "compact_density": "compactView", "windows_mode_before": "behaveLikeWindows"}
    for f in fields:
        expected = exceptions.get(f["field"], snake_to_camel(f["field"]))
        if f["key"] != expected:
            fail(f"key of {f['field']} is {f['key']}, expected {expected}")
    return fields


# Read form of each row of the preferences reader's table, recognised by the start of its form text.
READ_FORMS = [
    ("JSON true or false", "Bool"),
    ("a JSON string equal to one of the type's words", "Choice"),
    ("a non-negative JSON integer below 4294967296", "U32"),
    ("a non-negative JSON integer | that number; values above", "U32Saturating"),
    ("a non-negative JSON integer | that number", "U64"),
    ("any JSON number whose value equals 30, 60 or 300", "NetworkInterval"),
    ("any JSON number | the number as a double", "Double"),
    ("any JSON number; or JSON null", "DoubleOrClear"),
    ("a JSON string | the text", "Text"),
    ("a JSON array whose elements are all strings", "TextList"),
    ("a JSON object | every member whose value is a string", "TextMap"),
    ("a JSON object | every member whose value is an array of strings", "ShortcutMap"),
    ("a JSON object; or JSON null or false", "Snapshot"),
    ("a JSON object, read by the sub-record's reader", "SubRecord"),
    ("a JSON object, read as a `ViewProperties`", "ViewProperties"),
    ("a JSON array, each element read as a `FolderView`", "FolderViews"),
    ("a JSON string that names a sort column", "SortColumn"),
]


def parse_read_forms(text, fields):
    lines = section(text, "Reading and writing preferences")
    rows = table_after(lines, "| Keys | Form read | Result |")
    by_key = {}
    for row in rows:
        keys_cell, form_cell, result_cell = row
        probe = form_cell + " | " + result_cell
        form = None
        for prefix, name in READ_FORMS:
            if probe.startswith(prefix):
                form = name
                break
        if form is None:
            fail(f"unknown read form {form_cell!r}")
        if keys_cell == "every boolean key":
            by_key["*bool*"] = form
            continue
        for key in re.findall(r'"(\w+)"', keys_cell):
            if key in by_key:
                fail(f"key {key} read twice")
            by_key[key] = form
    chosen = {"item_counts_chosen", "remote_previews_off_chosen", "classic_menu_chosen"}
    entries = []
    for f in fields:
        if f["field"] in chosen:
            continue
        if f["type"] == "bool":
            form = by_key["*bool*"]
            if f["key"] in by_key:
                fail(f"boolean key {f['key']} has its own row")
        else:
            form = by_key.pop(f["key"], None)
            if form is None:
                fail(f"no read form for {f['key']}")
        entries.append((f, form))
    by_key.pop("*bool*")
    if by_key:
        fail(f"read forms for unknown keys {sorted(by_key)}")
    if len(entries) != 147:
        fail(f"expected 147 patch entries, found {len(entries)}")
    return entries


def patch_type(f, form):
    t = f["type"]
    if form in ("Bool", "Choice"):
        return t
    if form in ("U32", "U32Saturating", "NetworkInterval"):
        return "std::uint32_t"
    if form == "U64":
        return "std::uint64_t"
    if form == "Double":
        return "double"
    if form == "DoubleOrClear":
        return "Clearable<double>"
    if form == "Text":
        return "std::string"
    if form == "TextList":
        return "TextList"
    if form == "TextMap":
        return "TextMap"
    if form == "ShortcutMap":
        return "ShortcutMap"
    if form == "Snapshot":
        return "Clearable<JsonSnapshot>"
    if form == "SubRecord":
        inner = t.removeprefix("std::optional<").removesuffix(">")
        return "ColumnWidthEntries" if inner == "ColumnWidths" else inner
    if form == "ViewProperties":
        return "ViewProperties"
    if form == "FolderViews":
        return "FolderViewList"
    if form == "SortColumn":
        return "SortColumn"
    fail(f"no patch type for {form}")


def parse_patch_lists(text, fields):
    lines = section(text, "Applying a preferences patch")
    plain = None
    for i, line in enumerate(lines):
        if line.startswith("*Plain entries.*"):
            for follow in lines[i + 1:]:
                if follow.strip():
                    plain = [w.strip() for w in follow.strip().rstrip(".").split(",")]
                    break
            break
    if plain is None:
        fail("no plain entry list")
    checked = [row[0].strip("`") for row in table_after(lines, "| Field | Rule |")]
    names = {f["field"] for f in fields}
    chosen = {"item_counts_chosen", "remote_previews_off_chosen", "classic_menu_chosen"}
    for n in plain + checked:
        if n not in names:
            fail(f"patch list names unknown field {n}")
    if set(plain) & set(checked):
        fail(f"fields both plain and checked: {sorted(set(plain) & set(checked))}")
    if len(set(plain)) != len(plain) or len(set(checked)) != len(checked):
        fail("repeated field in a patch list")
    covered = set(plain) | set(checked)
    if covered != names - chosen:
        fail(f"patch lists miss {sorted(names - chosen - covered)}, extra {sorted(covered - (names - chosen))}")
    order = {f["field"]: f["num"] for f in fields}
    return sorted(plain, key=order.get), sorted(checked, key=order.get)


def windows_value(v):
    if v in ("true", "false"):
        return f"Json({v})"
    m = re.fullmatch(r'the word "(\w+)"', v)
    if m:
        return f'Json("{m.group(1)}")'
    if v == "0":
        return "Json(0u)"
    if v == "empty list":
        return "Json::array()"
    fail(f"unknown Windows value {v!r}")


def parse_windows(text, fields):
    lines = section(text, "Preferences record")
    rows = table_after(lines, "| # | Key | Title | Windows value |")
    by_key = {f["key"]: f for f in fields}
    out = []
    for n, row in enumerate(rows, 1):
        num, key, title, value = row
        if int(num) != n:
            fail(f"windows row numbering at {n}")
        key = key.strip("`")
        if not (title.startswith('"') and title.endswith('"')):
            fail(f"title of row {n}")
        title = title[1:-1]
        head, _, member = key.partition(".")
        if head not in by_key:
            fail(f"windows row {n} names unknown key {key}")
        access = by_key[head]["field"]
        if member:
            access += "." + camel_to_snake(member)
        out.append(dict(num=n, key=key, title=title, access=access, value=windows_value(value)))
    if len(out) != 82:
        fail(f"expected 82 Windows rows, found {len(out)}")
    return out


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


HEADER = "// Generated by tw-core/settings/gen_preference_tables.py; do not edit.\n"


def main():
    if len(sys.argv) != 3:
        fail("usage: gen_preference_tables.py DESIGN.md OUTDIR")
    text = Path(sys.argv[1]).read_text(encoding="utf-8")
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    fields = parse_fields(text)
    entries = parse_read_forms(text, fields)
    plain, checked = parse_patch_lists(text, fields)
    windows = parse_windows(text, fields)

    with open(out / "preference_fields.inc", "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write("// TW_PREFERENCE(number, field, json_key, type, default, written)\n")
        for x in fields:
            f.write(f"TW_PREFERENCE({x['num']}, {x['field']}, {c_string(x['key'])}, "
                    f"TW_PREF_TYPE({x['type']}), TW_PREF_DEFAULT({x['default']}), {x['written']})\n")
    with open(out / "patch_entries.inc", "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write("// TW_PATCH_ENTRY(field, json_key, value type, read form)\n")
        for x, form in entries:
            f.write(f"TW_PATCH_ENTRY({x['field']}, {c_string(x['key'])}, TW_PREF_TYPE({patch_type(x, form)}), "
                    f"ReadForm::{form})\n")
    with open(out / "patch_plain.inc", "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write("// Entries that replace their field without a check.\n")
        for n in plain:
            f.write(f"TW_PATCH_PLAIN({n})\n")
    with open(out / "patch_checked.inc", "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write("// Entries that are applied only when they pass their own rule.\n")
        for n in checked:
            f.write(f"TW_PATCH_CHECKED({n})\n")
    with open(out / "windows_options.inc", "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write("// TW_WINDOWS_OPTION(number, key, title, field access, Windows value)\n")
        for w in windows:
            f.write(f"TW_WINDOWS_OPTION({w['num']}, {c_string(w['key'])}, {c_string(w['title'])}, "
                    f"{w['access']}, {w['value']})\n")
    print(f"{len(fields)} fields, {len(entries)} patch entries ({len(plain)} plain, {len(checked)} checked), "
          f"{len(windows)} Windows options")


if __name__ == "__main__":
    main()
