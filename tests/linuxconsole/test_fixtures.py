#!/usr/bin/env python3
"""The Linux console fixtures are consistent: every capture has its
reference screen and every screen its capture, each screen is 24 rows of at
most 80 cells and a cursor on the screen, and pyte (with our corrections)
fed the capture again gives exactly the stored screen. Without pyte the
file checks run and the test then reports itself skipped (exit status 77)."""

import glob
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import reference  # noqa: E402

FIXTURES = os.path.join(HERE, "fixtures")
NAME = re.compile(r"^[a-z0-9]+-(vt100|vt220|linux)-(running|after)$")
SKIPPED = 77


def stems(extension):
    return {os.path.basename(p)[:-len(extension)] for p in glob.glob(os.path.join(FIXTURES, "*" + extension))}


def read_screen(stem):
    with open(os.path.join(FIXTURES, stem + ".screen"), encoding="utf-8") as f:
        return f.read()


class FixtureFiles(unittest.TestCase):
    def test_every_capture_has_its_screen_and_every_screen_its_capture(self):
        captures, screens = stems(".bin"), stems(".screen")
        self.assertTrue(captures, f"no captures in {FIXTURES}")
        self.assertEqual(set(), captures - screens, "captures without a .screen")
        self.assertEqual(set(), screens - captures, "screens without a .bin")

    def test_names_say_program_term_and_stage_and_both_stages_exist(self):
        captures = stems(".bin")
        for stem in captures:
            self.assertRegex(stem, NAME)
            program_term = stem.rsplit("-", 1)[0]
            for stage in ("running", "after"):
                self.assertIn(f"{program_term}-{stage}", captures)

    def test_running_capture_is_the_start_of_after(self):
        # "running" ends where the screen was shown; the quitting keys only add.
        for stem in stems("-running.bin"):
            with open(os.path.join(FIXTURES, stem + "-running.bin"), "rb") as f:
                running = f.read()
            with open(os.path.join(FIXTURES, stem + "-after.bin"), "rb") as f:
                after = f.read()
            with self.subTest(stem):
                self.assertTrue(after.startswith(running))
                self.assertGreater(len(after), len(running))

    def test_screens_are_24_rows_of_80_cells_and_a_cursor_on_the_screen(self):
        for stem in stems(".screen"):
            with self.subTest(stem):
                rows, row, col = reference.parse_screen(read_screen(stem))
                self.assertTrue(all(len(r) <= reference.COLS and r == r.rstrip() for r in rows))
                self.assertTrue(1 <= row <= reference.ROWS and 1 <= col <= reference.COLS + 1, (row, col))


@unittest.skipIf(reference.pyte is None, "pyte is not installed")
class ReferenceScreens(unittest.TestCase):
    def test_pyte_gives_the_stored_screen_of_every_capture(self):
        for stem in sorted(stems(".bin")):
            with open(os.path.join(FIXTURES, stem + ".bin"), "rb") as f:
                data = f.read()
            with self.subTest(stem):
                self.assertEqual(read_screen(stem), reference.format_screen(*reference.emulate(data)))

    def test_corrections_of_pyte(self):
        # (bytes fed, first row expected, cursor expected)
        cases = [
            (b"a\x1bPzz\x1b\\b", "ab", (1, 3)),              # a device control string is swallowed
            (b"a\x1bPnever ends", "a", (1, 2)),             # ... also one left open
            (b"a\x1b[0%mb", "ab", (1, 3)),                   # a sequence with an intermediate byte too
            (b"\x1b)0\x0elqk\x0fx", "\u250c\u2500\u2510x", (1, 5)),  # G1 line drawing through SO / SI
            (b"\x1b(0x\x1b(Bx", "\u2502x", (1, 3)),          # G0 line drawing
            (b"\x1b[?6na", "a", (1, 2)),                     # ESC [ ? 6 n does not break the stream
            (b"x" * 80, "x" * 80, (1, 81)),                  # the cursor waits after the last column
            (b"x" * 79 + b"\x1b[?7lyz\x1b[?7h", "x" * 79 + "z", (1, 80)),  # without autowrap it stays on it
            (b"x" * 79 + b"\x1b[?7lyz\x1b[?7hw", "x" * 79 + "w", (1, 81)),  # and the next character overwrites it
        ]
        for data, first_row, cursor in cases:
            with self.subTest(data=data):
                rows, row, col = reference.emulate(data)
                self.assertEqual(first_row, rows[0])
                self.assertEqual(cursor, (row, col))

    def test_cursor_report_names_the_last_column_while_the_cursor_waits_there(self):
        cases = [(b"", b"\x1b[1;1R"), (b"ab\r\ncd", b"\x1b[2;3R"), (b"x" * 80, b"\x1b[1;80R")]
        for data, answer in cases:
            with self.subTest(data=data):
                self.assertEqual(answer, reference.cursor_report(data))

    def test_tmux_rows_read_line_drawing_runs_as_pyte_does(self):
        self.assertEqual("\u250c\u2500\u2510 ok", reference.tmux_row_text("\x1b[7m\x0elqk\x0f\x1b[0m ok"))


def main():
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        return 1
    if reference.pyte is None:
        print("SKIP: pyte is not installed (Debian package python3-pyte): the reference screens were not recomputed",
              flush=True)
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
