#!/usr/bin/env python3
"""The Linux console fixtures are consistent: every capture has its
reference screen and every screen its capture, each screen is 24 rows of at
most 80 cells and a cursor on the screen, and pyte (with our corrections)
fed the capture again gives exactly the stored screen. Without pyte the
file checks run and the test then reports itself skipped (exit status 77)."""

import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import compare  # noqa: E402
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


FAKE_RENDERER = """
import sys
with open(sys.argv[1], "w") as f:
    f.write(" ".join(sys.argv[2:]))
sys.stdout.buffer.write(open(sys.argv[2], "rb").read())
sys.exit(int(sys.argv[3]))
"""


class CompareTool(unittest.TestCase):
    """compare.py against a renderer that writes given output."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.capture = os.path.join(self.folder, "box-vt100-running.bin")
        with open(self.capture, "wb") as f:
            f.write(b"not read by the fake renderer")
        rows = ["\u250c\u2500\u2510 ok"] + [""] * 22 + ["last"]
        with open(reference.screen_path(self.capture), "w", encoding="utf-8") as f:
            f.write(reference.format_screen(rows, 24, 5))

    def renderer(self, output, status=0):
        """The fake renderer's command: it records its arguments, writes
        output and exits with status."""
        script = os.path.join(self.folder, "fake.py")
        with open(script, "w") as f:
            f.write(FAKE_RENDERER)
        out = os.path.join(self.folder, "output")
        with open(out, "wb") as f:
            f.write(output)
        self.args = os.path.join(self.folder, "args")
        return [sys.executable, script, self.args, out, str(status)]

    def test_cells_and_cursor_are_counted_with_line_drawing_read_as_code_page_437(self):
        rows = b"\xda\xc4\xbf ok\n" + b"\n" * 22 + b"last\n"
        cases = [  # (renderer output, cells differing, cursor equal)
            (rows + b"24 5\n", 0, True),
            (rows + b"24 6\n", 0, False),
            (rows.replace(b"ok", b"OK") + b"24 5\n", 2, True),
            (b"lqk ok\n" + rows[rows.index(b"\n") + 1:] + b"24 5\n", 3, True),
            (b"\xda\xc4\xbf ok\n" + b"x" * 80 + b"\n" + b"\n" * 21 + b"\n24 5\n", 84, True),
        ]
        for output, cells, cursor_ok in cases:
            with self.subTest(output=output[:20]):
                n, ok, _, _ = compare.compare(self.renderer(output), [], self.capture)
                self.assertEqual((cells, cursor_ok), (n, ok))

    def test_extra_arguments_come_before_text_and_cursor(self):
        output = b"\n" * 24 + b"1 1\n"
        compare.compare(self.renderer(output), ["--linux-console"], self.capture)
        with open(self.args) as f:
            words = f.read().split()
        self.assertEqual(["--linux-console", "--text", "--cursor", self.capture], words[2:])

    def test_a_failing_or_short_renderer_is_an_error_naming_the_capture(self):
        for output, status in ((b"", 1), (b"\n" * 10 + b"1 1\n", 0), (b"\n" * 24 + b"1 1", 0)):
            with self.subTest(status=status, lines=output.count(b"\n")):
                with self.assertRaisesRegex(RuntimeError, re.escape(self.capture)):
                    compare.compare(self.renderer(output, status), [], self.capture)


class DefaultScreens(unittest.TestCase):
    """default_screens.py: the stored screens read back as written, and every
    kind of change named."""

    def test_stored_screens_read_back_and_changes_are_named(self):
        import default_screens
        screens = {"a-vt100-running": reference.format_screen(["x"] + [""] * 23, 1, 2),
                   "b-vt100-running": reference.format_screen([""] * 23 + ["last"], 24, 5)}
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "stored.txt")
            default_screens.write_stored(screens, path)
            self.assertEqual(screens, default_screens.read_stored(path))
        self.assertEqual([], default_screens.changes(screens, dict(screens)))
        now = dict(screens, **{"a-vt100-running": reference.format_screen(["y"] + [""] * 23, 1, 2)})
        del now["b-vt100-running"]
        now["c-vt100-running"] = screens["a-vt100-running"]
        found = default_screens.changes(screens, now)
        self.assertEqual(["a-vt100-running: the screen changed", "   1 stored   |x|\n     rendered |y|",
                          "b-vt100-running: stored, but its capture is gone"], found[:3])
        self.assertTrue(found[3].startswith("c-vt100-running: no stored screen"))


@unittest.skipUnless(os.environ.get("KESTRIX_RENDER"), "KESTRIX_RENDER does not name the renderer")
class CompareWithTheRenderer(unittest.TestCase):
    def test_the_renderer_takes_every_capture(self):
        # Only that the comparison runs: the terminal does not yet show
        # these screens as the reference does.
        done = subprocess.run([sys.executable, os.path.join(HERE, "compare.py"), "--render",
                               os.environ["KESTRIX_RENDER"]], capture_output=True, text=True)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertIn(f"of {len(stems('.bin'))} captures differ", done.stdout)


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
