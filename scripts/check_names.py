#!/usr/bin/env python3
"""Fails when the form designer's default names (Label1, Timer3Timer,
MenuItem6A, TForm1, Panel1, TCheckThread ...) appear in the code, its tests,
fuzz targets, benchmarks or tools: every widget, handler and thread is named
for its role. Lives outside the folders it checks, which would otherwise
contain its own pattern. Exits 1 and lists every match, 0 when there is none.

Usage: check_names.py [ROOT]   (ROOT defaults to the checkout holding this file)"""

import pathlib
import re
import sys

PATTERN = re.compile(
    r"\b(T?Form[0-9]|Label[0-9]|MenuItem[0-9]|Timer[0-9]|Image[0-9]|Memo[0-9]|Panel[0-9]|"
    r"Bevel[0-9]|Shape[0-9]|PopupMenu[0-9]|TCheckThread)")
FOLDERS = ("src", "tests", "fuzz", "bench", "tools")


def matches(root):
    """(path, line number, line) of every match below the checked folders."""
    found = []
    for folder in FOLDERS:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if not path.is_file():
                continue
            try:
                text = path.read_text(encoding="utf-8")
            except (UnicodeDecodeError, OSError):
                continue  # pictures, fuzzer inputs
            for number, line in enumerate(text.splitlines(), 1):
                if PATTERN.search(line):
                    found.append((path.relative_to(root), number, line.strip()))
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = matches(root)
    for path, number, line in found:
        print(f"{path}:{number}: {line}")
    if found:
        print(f"{len(found)} form designer name(s) left; name each thing for its role")
        return 1
    print("no form designer names")
    return 0


if __name__ == "__main__":
    sys.exit(main())
