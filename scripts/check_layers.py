#!/usr/bin/env python3
"""Lists the includes between the folders of src/ and fails on one that
points the wrong way: each folder may include only itself and the folders
below it. Exits 1 and names every such include, 0 when there is none."""

import pathlib
import re
import sys

# What each folder may include besides itself. The screen may use the serial
# folder only for the log of displayed text; the renderer, a program beside
# the window, takes the receive dispatcher from app/ and none of its windows.
ALLOWED = {
    "base": set(),
    "serial": {"base"},
    "colour": {"base"},
    "screen": {"base", "colour", "serial/log.h"},
    "interp": {"base", "colour", "screen"},
    "input": {"base", "colour", "screen", "interp", "serial"},
    "options": {"base", "colour", "screen", "interp", "input", "serial"},
    "app": {"base", "colour", "screen", "interp", "input", "serial", "options"},
    "render": {"base", "colour", "screen", "interp", "input", "serial", "options", "app/receive.h"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"', re.M)


def allowed(folder, target, header):
    rules = ALLOWED[folder]
    return target == folder or target in rules or f"{target}/{header}" in rules


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    unknown = sorted(p.name for p in src.iterdir() if p.is_dir() and p.name not in ALLOWED)
    upward = []
    crossing = 0
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        for target, header in INCLUDE.findall(path.read_text(errors="replace")):
            if target == folder:
                continue
            crossing += 1
            if folder not in ALLOWED or not allowed(folder, target, header):
                upward.append(f"{path.relative_to(src)}: {target}/{header}")
    for name in unknown:
        print(f"src/{name}/: a folder without a place in the layers")
    for line in upward:
        print(f"upward include: {line}")
    print(f"{crossing} includes between folders, {len(upward)} pointing the wrong way")
    return 1 if upward or unknown else 0


if __name__ == "__main__":
    sys.exit(main())
