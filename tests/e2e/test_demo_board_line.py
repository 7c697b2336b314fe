"""The demo board (tools/demo-device) on its own line, without the terminal:
the test opens the board's pseudo-terminal as the terminal does and sends
the bytes the terminal's keys, wheel and mouse reports are made of. Every key
ends MOUSE (an escape sequence taken whole) and the board answers the next
command; the last words of QUIT wait for a terminal that reads slowly."""

import contextlib
import os
import sys
import termios
import time
import tty

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import PATIENCE, DemoBoard, Device, run_tests  # noqa: E402

MOUSE_OFF = rb"Mouse reporting off\.\r\ndemo> "
HELP_ANSWER = rb"HELP\r\nCommands \(any case\):\r\n.*QUIT      ends the board.*?\r\ndemo> "

# What one key press (or wheel turn) sends, as the terminal writes it.
ENDING_KEYS = [
    ("Up", b"\x1b[A"),
    ("Right", b"\x1b[C"),
    ("Home", b"\x1b[1~"),
    ("Page Down", b"\x1b[6~"),
    ("F1", b"\x1b[11~"),
    ("F10", b"\x1b[21~"),
    ("Shift+F3", b"\x1b[25~"),
    ("wheel away from the user", b"\x1b[A"),
    ("wheel towards the user", b"\x1b[B"),
    ("Shift+wheel", b"\x1b[D"),
    ("Escape", b"\x1b"),
    ("Escape, then Enter", b"\x1b\r"),
    ("a letter", b"q"),
    ("Enter", b"\r"),
    ("Backspace", b"\x08"),
    ("Delete", b"\x7f"),
    ("Ctrl+C", b"\x03"),
    ("a control string byte above 127", b"\xe4"),
]

# Reports the board prints without leaving MOUSE: the SGR form the board asks
# for and the byte form, whose bytes may lie above 127.
REPORTS = [
    ("SGR press", b"\x1b[<0;5;3M", rb"Mouse \(SGR\): 0;5;3 press\r\n"),
    ("SGR release with Ctrl", b"\x1b[<16;80;24m", rb"Mouse \(SGR\): 16;80;24 release\r\n"),
    ("byte form", b"\x1b[M #$", rb"Mouse \(byte form\): button 0 at column 3 row 4\r\n"),
    ("byte form, column 200", b"\x1b[M\x23\xe8\x38", rb"Mouse \(byte form\): button 3 at column 200 row 24\r\n"),
]


class BoardLine(Device):
    """The terminal's end of the board's line: the board's pseudo-terminal
    opened through its link, raw, as Kestrix64 opens a port."""

    def __init__(self, link):
        self.master = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.master)
        self.received = b""
        # The board greets a terminal that opens its line once the terminal
        # has set its mode; the banner written before that is thrown away.
        termios.tcflush(self.master, termios.TCIOFLUSH)
        self.expect(rb"Type HELP for the commands\.\r\n\r\ndemo> ")

    def command(self, text):
        self.send(text + "\r")

    def close(self):
        os.close(self.master)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


@contextlib.contextmanager
def case(label):
    """Names the case of a table in its failure."""
    try:
        yield
    except AssertionError as e:
        raise AssertionError(f"{label}: {e}") from None


def start_mouse(line):
    line.command("MOUSE")
    line.expect(rb"\x1b\[\?1000h\x1b\[\?1006hMouse reporting on: .*?\r\n")


def test_every_key_ends_mouse_and_help_is_answered():
    with DemoBoard() as demo, BoardLine(demo.link) as line:
        for name, key in ENDING_KEYS:
            start_mouse(line)
            line.send(key)
            with case(f"{name} ({key!r})"):
                line.expect(rb"\x1b\[\?1000l\x1b\[\?1006l" + MOUSE_OFF, timeout=PATIENCE)
                line.command("HELP")
                line.expect(HELP_ANSWER, timeout=PATIENCE)


def test_reports_keep_mouse_on_until_a_key():
    with DemoBoard() as demo, BoardLine(demo.link) as line:
        start_mouse(line)
        for name, report, printed in REPORTS:
            line.send(report)
            with case(name):
                line.expect(printed, timeout=PATIENCE)
        # A report split over two writes is still one report.
        line.send(b"\x1b[<0;1")
        time.sleep(0.05)
        line.send(b"2;7M")
        line.expect(rb"Mouse \(SGR\): 0;12;7 press\r\n", timeout=PATIENCE)
        assert b"off" not in line.drain(), "a report ended MOUSE"
        line.send(b"\x1b[B")
        line.expect(MOUSE_OFF, timeout=PATIENCE)


def test_quit_last_words_reach_a_slow_reader():
    with DemoBoard() as demo, BoardLine(demo.link) as line:
        line.command("QUIT")
        # A terminal reads in passes; this one takes its time.
        time.sleep(0.3)
        line.expect(rb"QUIT\r\nBye\.\r\n", timeout=PATIENCE)
        assert demo.proc.wait(timeout=PATIENCE) == 0
        assert not os.path.lexists(demo.link), "the board left its link behind"


if __name__ == "__main__":
    run_tests(globals())
