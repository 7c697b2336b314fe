#!/usr/bin/env python3
"""The screens the terminal shows for the captures without the Linux console
mode, kept in one file (default_screens.txt) so that the default behaviour,
which shows what it does not understand as text, stays exactly as it is.

    default_screens.py [--render COMMAND] [--write]

Without --write: renders every capture (kestrix64-render --text --cursor)
and compares with the stored screens; exit status 1 naming each capture
whose screen changed, row by row; 2 when the renderer or a file cannot be
used. --write stores the screens of the renderer given (after a deliberate
change of the default behaviour).
"""
import argparse
import glob
import os
import shlex
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import compare  # noqa: E402
import reference  # noqa: E402

STORED = os.path.join(HERE, "default_screens.txt")
FIXTURES = os.path.join(HERE, "fixtures")


def render_all(render):
    """{capture name: screen text as reference.format_screen writes it}."""
    screens = {}
    for bin_path in sorted(glob.glob(os.path.join(FIXTURES, "*.bin"))):
        rows, row, col = compare.rendered_screen(render, [], bin_path)
        screens[os.path.basename(bin_path)[:-len(".bin")]] = reference.format_screen([r.rstrip() for r in rows], row, col)
    return screens


def write_stored(screens, path=STORED):
    with open(path, "w", encoding="utf-8") as f:
        for name, screen in screens.items():
            f.write(f"== {name}\n{screen}")


def read_stored(path=STORED):
    screens, name, lines = {}, None, []
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.startswith("== "):
                if name is not None:
                    screens[name] = "\n".join(lines) + "\n"
                name, lines = line[3:], []
            else:
                lines.append(line)
    if name is not None:
        screens[name] = "\n".join(lines[:-1] if lines and lines[-1] == "" else lines) + "\n"
    return screens


def changes(stored, now):
    """Lines naming each capture whose screen is not the stored one."""
    out = []
    for name in sorted(set(stored) | set(now)):
        if name not in stored:
            out.append(f"{name}: no stored screen (run with --write after checking it)")
        elif name not in now:
            out.append(f"{name}: stored, but its capture is gone")
        elif stored[name] != now[name]:
            out.append(f"{name}: the screen changed")
            for r, (a, b) in enumerate(zip(stored[name].split("\n"), now[name].split("\n")), 1):
                if a != b:
                    out.append(f"  {r:2} stored   |{a}|\n     rendered |{b}|")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", default=os.environ.get("KESTRIX_RENDER", os.path.join(os.path.dirname(os.path.dirname(HERE)), "build", "kestrix64-render")))
    parser.add_argument("--write", action="store_true", help="store the screens rendered now")
    args = parser.parse_args()
    render = shlex.split(args.render)
    try:
        now = render_all(render)
        if args.write:
            write_stored(now)
            print(f"default_screens.py: {len(now)} screens written to {STORED}")
            return 0
        stored = read_stored()
    except (RuntimeError, OSError, ValueError) as err:
        print(f"default_screens.py: {err}", file=sys.stderr)
        return 2
    found = changes(stored, now)
    for line in found:
        print(line)
    print(f"default_screens.py: {len(now)} captures, {sum(1 for l in found if not l.startswith(' '))} screens changed")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
