#!/usr/bin/env python3
"""Renders every capture with kestrix64-render and compares the screen with
its reference: per capture, the cells whose characters differ and whether
the cursor is where the reference has it.

    compare.py [--render COMMAND] [--fixtures DIR] [--show NAME...] [--strict] [-- RENDER-ARGS...]

RENDER-ARGS go to the renderer before its own --text --cursor (a mode of
the terminal, say). The renderer writes one byte per cell; bytes above 127
are read as the code page 437 characters the terminal shows for them, so a
line-drawing character compares equal to the same character in the
reference. Exit status 0, or with --strict 1 when any capture differs; 2
when the renderer or a file cannot be used.
"""
import argparse
import glob
import os
import shlex
import subprocess
import sys

import reference

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
STAGES = ("running", "after")


def rendered_screen(render, extra, bin_path):
    """(rows, row, col) that the renderer (a command: a list of words) gives
    for a capture."""
    done = subprocess.run([*render, *extra, "--text", "--cursor", bin_path], capture_output=True)
    name = shlex.join(render)
    if done.returncode != 0:
        raise RuntimeError(f"{name} failed on {bin_path}: {done.stderr.decode(errors='replace').strip()}")
    lines = done.stdout.split(b"\n")
    if len(lines) != reference.ROWS + 2 or lines[-1] != b"":
        raise RuntimeError(f"{name} wrote {len(lines) - 1} lines for {bin_path}, not {reference.ROWS} rows and a cursor line")
    rows = [line.decode("cp437") for line in lines[:reference.ROWS]]
    row, col = (int(v) for v in lines[reference.ROWS].split())
    return rows, row, col


def stored_screen(bin_path):
    with open(reference.screen_path(bin_path), encoding="utf-8") as f:
        return reference.parse_screen(f.read())


def compare(render, extra, bin_path):
    """(cells differing, cursor equal, rendered screen, reference screen)."""
    ours = rendered_screen(render, extra, bin_path)
    expected = stored_screen(bin_path)
    cells = reference.differing_cells(ours[0], expected[0])
    return len(cells), ours[1:] == expected[1:], ours, expected


def fixture_name(bin_path):
    """(program, term, stage) of fixtures/<program>-<term>-<stage>.bin."""
    return tuple(os.path.basename(bin_path)[:-len(".bin")].rsplit("-", 2))


def table(results):
    """Program x TERM, each cell "running / after" as cells differing, with
    a * when the cursor is elsewhere."""
    programs = list(dict.fromkeys(p for p, _, _ in results))
    terms = list(dict.fromkeys(t for _, t, _ in results))
    width = max(len("running / after"), 13)
    out = ["program  " + "".join(f"| {t:<{width}} " for t in terms)]
    out.append("-" * len(out[0]))
    for p in programs:
        cells = []
        for t in terms:
            parts = []
            for stage in STAGES:
                if (p, t, stage) in results:
                    n, cursor_ok = results[(p, t, stage)]
                    parts.append(f"{n}{'' if cursor_ok else '*'}")
                else:
                    parts.append("-")
            cells.append(f"| {' / '.join(parts):<{width}} ")
        out.append(f"{p:<9}" + "".join(cells))
    out.append("cells differing, running / after; * the cursor differs too")
    return "\n".join(out)


def side_by_side(name, ours, expected):
    lines = [f"{name}: cursor rendered {ours[1]} {ours[2]}, reference {expected[1]} {expected[2]}"]
    for r, (a, b) in enumerate(zip(ours[0], expected[0]), 1):
        if a.rstrip() != b.rstrip():
            lines.append(f"  {r:2} rendered  |{a}|\n     reference |{b}|")
    return "\n".join(lines)


def main():
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        extra = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", default=os.environ.get("KESTRIX_RENDER", os.path.join(ROOT, "build", "kestrix64-render")),
                        help="the renderer, with the program that runs it if any (\"qemu-i386 build-i386/kestrix64-render\")")
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--show", nargs="*", default=[], help="captures (e.g. bash-vt100-running) to print row by row")
    parser.add_argument("--strict", action="store_true", help="exit 1 when any capture differs")
    args = parser.parse_args(argv)

    render = shlex.split(args.render)
    if not render or not os.access(render[-1], os.X_OK):
        print(f"compare.py: no renderer at {args.render} (build the target kestrix64-render or give --render)", file=sys.stderr)
        return 2
    captures = sorted(glob.glob(os.path.join(args.fixtures, "*.bin")))
    if not captures:
        print(f"compare.py: no captures (*.bin) in {args.fixtures}", file=sys.stderr)
        return 2
    results, shown, differing = {}, [], 0
    for bin_path in captures:
        try:
            n, cursor_ok, ours, expected = compare(render, extra, bin_path)
        except (RuntimeError, OSError, ValueError) as err:
            print(f"compare.py: {err}", file=sys.stderr)
            return 2
        results[fixture_name(bin_path)] = (n, cursor_ok)
        differing += n > 0 or not cursor_ok
        name = os.path.basename(bin_path)[:-len(".bin")]
        if name in args.show:
            shown.append(side_by_side(name, ours, expected))
    print(table(results))
    print(f"{differing} of {len(captures)} captures differ from their reference")
    for text in shown:
        print(text)
    return 1 if args.strict and differing else 0


if __name__ == "__main__":
    sys.exit(main())
