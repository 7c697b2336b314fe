"""Through the wire: connecting by Ctrl+Space, the cursor position report,
keys and mouse reports arriving at the device."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import OFFLINE, Session, run_tests, wait_for  # noqa: E402

CELL_W, CELL_H = 10, 22


def screen_origin(app):
    _, _, _, h = app.geometry()
    return 2, h - 24 * CELL_H - 2


def test_cursor_report_keys_and_function_keys():
    with Session() as s:
        s.connect()
        dev = s.device
        dev.send(b"\x1b[5;10H\x1b[6n")
        dev.expect(rb"\x1b\[5;10R")
        s.app.key("Up")
        dev.expect(rb"\x1b\[A")
        s.app.key("F1")
        dev.expect(rb"\x1b\[11~")
        s.app.type("ok")
        dev.expect(rb"ok")
        # Enqueued answers stop while disconnected: ENQ gets no ACK.
        s.app.chord("ctrl", "space")
        wait_for(lambda: s.app.name() == OFFLINE, what="offline caption")
        dev.drain()
        dev.send(b"\x05")
        assert dev.drain(0.5) == b""


def test_mouse_click_reports_press_and_release():
    with Session() as s:
        s.connect()
        dev = s.device
        dev.send(b"\x1b[?1000h")
        x0, y0 = screen_origin(s.app)
        dev.send(b"\x1b[6n")  # a round trip proves the mode switch was processed
        dev.expect(rb"\x1b\[1;1R")
        s.app.click(x0 + 4 * CELL_W + 3, y0 + 2 * CELL_H + 5)  # column 5, row 3
        m = dev.expect(rb"\x1b\[M(.)(.)(.)\x1b\[M(.)(.)(.)")
        assert m.group(1) == b" " and m.group(2) == bytes([32 + 5]) and m.group(3) == bytes([32 + 3]), m.groups()
        assert m.group(4) == b"#" and m.group(5) == bytes([32 + 5]), m.groups()
        # SGR encoding.
        dev.send(b"\x1b[?1006h\x1b[6n")
        dev.expect(rb"R")
        s.app.click(x0 + 79 * CELL_W + 1, y0 + 23 * CELL_H + 1)
        dev.expect(rb"\x1b\[<0;80;24M\x1b\[<0;80;24m")


if __name__ == "__main__":
    run_tests(globals())
