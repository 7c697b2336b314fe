#!/usr/bin/env python3
"""Reference screens of the captures, from an emulator of our own choice:
pyte (Debian package python3-pyte), with the corrections listed in
fixtures/README.md, and tmux as a second opinion.

A .screen file holds the 24 rows of an 80 x 24 screen as UTF-8 text (blanks
at the ends of rows removed; line-drawing characters as their Unicode
forms), then "ROW COL" of the cursor, 1-based; a column of 81 means the
cursor waits after the last column for the next character (pending wrap).

    reference.py FILE.bin...            write FILE.screen beside each capture
    reference.py --tmux FILE.bin...     compare pyte's screen with tmux's, cell by cell
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

ROWS, COLS = 24, 80


def import_pyte():
    """pyte as Debian installs it, also from a Python of another prefix
    (a pyenv build, say), whose path does not hold Debian's packages."""
    try:
        import pyte
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import pyte
        except ImportError:
            return None
    return pyte


pyte = import_pyte()


# What pyte would draw as text although a VT220 (and tmux) swallows it:
# device control strings (ESC P ... ESC \; one left open runs to the end of
# the data) and control sequences with intermediate bytes (ESC [ 0 % m).
SWALLOWED = re.compile(rb"\x1bP.*?(?:\x1b\\|\Z)|\x1b\[[0-?]*[ -/]+[@-~]", re.DOTALL)


def without_swallowed(data):
    return SWALLOWED.sub(b"", data)


def reference_screen():
    """A pyte screen with the corrections the captures need (see the README
    of the fixtures folder for each and why)."""

    class Screen(pyte.Screen):
        def draw(self, data):
            super().draw(data)
            # Without autowrap the last column is overwritten in place: pyte
            # leaves the cursor after it, where a wrap would follow as soon as
            # autowrap is set again (htop writes the bottom right corner so).
            if pyte.modes.DECAWM not in self.mode and self.cursor.x == self.columns:
                self.cursor.x = self.columns - 1

        def report_device_status(self, mode=0, **kwargs):
            # pyte takes no keyword here and fails on ESC [ ? 6 n.
            if not kwargs.get("private"):
                super().report_device_status(mode)

    return Screen(COLS, ROWS)


def feed_pyte(data):
    """A pyte screen fed data, corrected as reference_screen says."""
    screen = reference_screen()
    stream = pyte.ByteStream(screen)
    # pyte's default decodes UTF-8 and then ignores charset designations and
    # SO/SI; the programs ran with LANG=C, so their output is 8-bit text in
    # which ESC ( 0 and SO select the line-drawing set.
    stream.use_utf8 = False
    stream.feed(without_swallowed(data))
    return screen


def emulate(data):
    """(rows, cursor row, cursor column) of the reference screen fed data."""
    screen = feed_pyte(data)
    rows = [line.rstrip() for line in screen.display]
    return rows, screen.cursor.y + 1, screen.cursor.x + 1


def cursor_report(data):
    """What a terminal that has shown data answers to ESC [ 6 n: a cursor
    waiting after the last column reports that column."""
    screen = feed_pyte(data)
    return f"\x1b[{screen.cursor.y + 1};{min(screen.cursor.x, COLS - 1) + 1}R".encode()


def format_screen(rows, row, col):
    return "".join(r + "\n" for r in rows) + f"{row} {col}\n"


def parse_screen(text):
    """(rows, row, col) of a .screen file's text."""
    lines = text.split("\n")
    if len(lines) != ROWS + 2 or lines[-1] != "":
        raise ValueError(f"expected {ROWS} rows and a cursor line, found {len(lines) - 1} lines")
    row, col = (int(v) for v in lines[ROWS].split())
    return lines[:ROWS], row, col


def screen_path(bin_path):
    return os.path.splitext(bin_path)[0] + ".screen"


def write_screen(bin_path):
    with open(bin_path, "rb") as f:
        text = format_screen(*emulate(f.read()))
    with open(screen_path(bin_path), "w", encoding="utf-8") as f:
        f.write(text)


def tmux_emulate(bin_path):
    """(rows, cursor row, cursor column) of a tmux pane of 80 x 24 that
    has been fed the capture by cat, with no output processing on the way
    (the capture already holds what the terminal received)."""
    with tempfile.TemporaryDirectory(prefix="kestrix-tmux-") as tmp:
        socket = os.path.join(tmp, "socket")
        tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
        script = f"stty -opost -echo; cat {shlex.quote(os.path.abspath(bin_path))}; tmux wait-for -S fed; exec sleep 600"
        subprocess.run(tmux + ["new-session", "-d", "-x", str(COLS), "-y", str(ROWS), script], check=True,
                       env=dict(os.environ, TERM="xterm"))
        try:
            subprocess.run(tmux + ["wait-for", "fed"], check=True, timeout=30)
            time.sleep(0.1)
            text = subprocess.run(tmux + ["capture-pane", "-p", "-e", "-N"], check=True, capture_output=True).stdout
            where = subprocess.run(tmux + ["display", "-p", "#{cursor_y} #{cursor_x} #{pane_height} #{pane_width}"],
                                   check=True, capture_output=True, text=True).stdout.split()
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)
    if where[2:] != [str(ROWS), str(COLS)]:
        raise RuntimeError(f"tmux made a pane of {where[3]} x {where[2]}, not {COLS} x {ROWS}")
    rows = [tmux_row_text(r) for r in text.decode("utf-8", "replace").split("\n")[:ROWS]]
    rows += [""] * (ROWS - len(rows))
    return [r.rstrip() for r in rows], int(where[0]) + 1, int(where[1]) + 1


SGR = re.compile(r"\x1b\[[0-9;:]*m")


def tmux_row_text(line):
    """The characters of one row of capture-pane -e: tmux keeps a cell of
    the line-drawing set as its ASCII letter and marks the run with SO ... SI,
    which become their Unicode forms here as in pyte."""
    text, graphics = [], False
    for char in SGR.sub("", line):
        if char in "\x0e\x0f":
            graphics = char == "\x0e"
        else:
            text.append(char.translate(pyte.charsets.VT100_MAP) if graphics else char)
    return "".join(text)


def differing_cells(a, b):
    """Cells (row, col, 1-based) whose characters differ between two lists of rows."""
    cells = []
    for r, (x, y) in enumerate(zip(a, b), 1):
        x, y = x.ljust(COLS), y.ljust(COLS)
        cells += [(r, c) for c in range(1, COLS + 1) if x[c - 1] != y[c - 1]]
    return cells


def cross_check(bin_path):
    """One line per capture: where pyte and tmux disagree."""
    with open(bin_path, "rb") as f:
        ours = emulate(f.read())
    theirs = tmux_emulate(bin_path)
    cells = differing_cells(ours[0], theirs[0])
    name = os.path.basename(bin_path)
    report = f"{name}: {len(cells)} cells differ"
    # tmux gives a cursor waiting after the last column as that column.
    if (ours[1], min(ours[2], COLS)) != theirs[1:]:
        report += f", cursor pyte {ours[1]} {ours[2]} tmux {theirs[1]} {theirs[2]}"
    elif ours[2] > COLS:
        report += f" (the cursor waits after the last column, {ours[1]} {ours[2]}: tmux cannot tell)"
    for r in sorted({r for r, _ in cells}):
        report += f"\n  row {r:2} pyte |{ours[0][r - 1]}|\n         tmux |{theirs[0][r - 1]}|"
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tmux", action="store_true", help="compare with tmux instead of writing")
    parser.add_argument("captures", nargs="+")
    args = parser.parse_args()
    if pyte is None:
        print("reference.py: pyte is not installed (Debian package python3-pyte)", file=sys.stderr)
        return 1
    for path in args.captures:
        try:
            if args.tmux:
                print(cross_check(path))
            else:
                write_screen(path)
        except (OSError, RuntimeError, subprocess.SubprocessError) as err:
            print(f"reference.py: {path}: {err}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
