"""The example firmware of device/ on an emulated Cortex-M3 (QEMU's
mps2-an385) with its UART0 on a pseudo-terminal, and the real window
connected to it as to a board: DEMO draws the same pixels in the window as
kestrix64-render draws from the bytes the firmware sent (QEMU's log of the
UART), SIZE prints the size the window answered, and a paste of over 20 KB
into RECV arrives complete (the firmware's line count and checksum on the
screen). PLOT and CLEAR are compared with the renderer too. The paste's
speed is measured by bench/firmware_paste.py."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (BIN, PATIENCE, Session, own_clipboard, pasting, read_line, run_tests,  # noqa: E402
                         screen_panel_origin, selection_view_text, settings_text, wait_for)
from test_render import Png, cursor_cell, render_ok, screen_differences  # noqa: E402

QEMU = shutil.which("qemu-system-arm")
FIRMWARE = os.environ.get("KESTRIX_FIRMWARE",
                          os.path.join(os.path.dirname(BIN), "device", "kestrix64-m3-demo.elf"))
PROMPT = b"m3> "


def unavailable():
    """Why the scenario cannot run here, or None."""
    if not QEMU:
        return "qemu-system-arm is not installed (Debian package qemu-system-arm)"
    return None


class Firmware:
    """QEMU running the firmware, UART0 on a pseudo-terminal published as a
    link in `folder`; QEMU logs every byte the firmware sends."""

    def __init__(self, folder):
        assert os.path.exists(FIRMWARE), f"firmware not built: {FIRMWARE}"
        self.log = os.path.join(folder, "uart0.log")
        self.proc = subprocess.Popen(
            [QEMU, "-M", "mps2-an385", "-display", "none", "-monitor", "none",
             "-chardev", f"pty,id=uart0,logfile={self.log}", "-serial", "chardev:uart0", "-kernel", FIRMWARE],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = read_line(self.proc.stdout, PATIENCE)
        found = re.search(r"(/dev/pts/\d+)", line)
        if not found:
            self.close()
            raise AssertionError(f"QEMU did not offer a pseudo-terminal: {line!r}")
        self.path = os.path.join(folder, "m3")
        os.symlink(found.group(1), self.path)

    def sent(self):
        """Everything the firmware has sent so far."""
        with open(self.log, "rb") as f:
            return f.read()

    def wait_sent(self, since, pattern, timeout=PATIENCE):
        """Waits until what the firmware sent after byte `since` matches the
        regular expression; returns the match."""
        rx = re.compile(pattern, re.S)
        return wait_for(lambda: rx.search(self.sent()[since:]), timeout=timeout, interval=0.05,
                        what=f"firmware output {pattern!r}")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class Board:
    """Xvfb, the firmware in QEMU and the window connected to it."""

    def __init__(self):
        self.session = Session(device=False, start=False)
        try:
            self.firmware = Firmware(self.session.tmp)
            self.app = self.session.start_program(settings=settings_text(port=self.firmware.path, baud=115200))
            self.app.chord("ctrl", "space")
            wait_for(lambda: self.app.name().startswith(self.firmware.path), what="connected caption")
            # The first line typed through the window proves both directions.
            since = len(self.firmware.sent())
            self.app.key("Return")
            self.firmware.wait_sent(since, re.escape(b"\r\n" + PROMPT) + b"$")
        except BaseException:
            self.close()
            raise

    def command(self, text, until):
        """Types a command into the window; returns what the firmware sent
        in answer once it matches `until`."""
        since = len(self.firmware.sent())
        self.app.type(text)
        self.app.key("Return")
        self.firmware.wait_sent(since, until, timeout=2 * PATIENCE)
        return self.firmware.sent()[since:]

    def close(self):
        try:
            self.session.close()
        finally:
            if getattr(self, "firmware", None):
                self.firmware.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def expect_window_shows(board, stream, work):
    """The window's screen equals the renderer's picture of the stream (the
    cursor cell aside); returns the picture."""
    stream_path, png_path = os.path.join(work, "stream.bin"), os.path.join(work, "screen.png")
    with open(stream_path, "wb") as f:
        f.write(stream)
    out = render_ok(["-o", png_path, "--cursor", stream_path])
    png = Png(png_path)
    cursor = cursor_cell(out)
    origin = screen_panel_origin(board.app, png.height // 24)
    last = []

    def same():
        last[:] = screen_differences(board.app.screenshot(), origin, png, cursor)
        return not last
    try:
        wait_for(same, interval=0.5, what="the window's screen to match the renderer's picture")
    except AssertionError:
        raise AssertionError(f"{len(last)} pixels differ (x, y, window, picture), first {last[:8]}") from None
    return png


def colours_in(png, top=0, bottom=None):
    return {c for row in png.rows[top:bottom] for c in row}


def test_demo_plot_and_clear_draw_what_the_renderer_draws_and_size_is_answered():
    reason = unavailable()
    if reason:
        print(f"SKIP: {reason}", flush=True)
        return
    with Board() as board, tempfile.TemporaryDirectory(prefix="kestrix-m3-") as work:
        # DEMO starts from a clean screen, graphics layer and attributes, so
        # the bytes from there on give the whole picture.
        since = len(board.firmware.sent())
        stream = board.command("DEMO", re.escape(b"\x1b[18;1H" + PROMPT) + b"$")
        assert stream.count(b"\x10") > 100, stream[:200]
        png = expect_window_shows(board, stream, work)
        # The drawing is there, not a blank screen on both sides.
        assert {0x00FF00, 0xFF0000, 0x0080FF, 0xFF00FF, 0x00FFFF} <= colours_in(png)

        answer = board.command("SIZE", rb"Graphics \d+ x \d+ pixels, cells \d+ x \d+\r\n" + re.escape(PROMPT))
        assert b"\x10?\r" in answer, answer
        assert re.search(rb"Graphics %d x %d pixels, cells %d x %d\r\n" % (
            png.width, png.height, png.width // 80, png.height // 24), answer), answer

        # PLOT scrolls the chart 120 times at its own pace.
        board.command("PLOT", rb"Plotted 120 values\.\r\n" + re.escape(PROMPT))
        plotted = expect_window_shows(board, board.firmware.sent()[since:], work)
        assert plotted.rows != png.rows, "PLOT changed nothing"
        # CLEAR leaves the prompt alone on the screen, no drawing.
        board.command("CLEAR", re.escape(PROMPT) + b"$")
        cleared = expect_window_shows(board, board.firmware.sent()[since:], work)
        assert not colours_in(cleared) & {0x00FF00, 0xFF0000, 0x0080FF, 0xFF00FF, 0x00FFFF}


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def paste_text(size):
    """Numbered lines of varied length, LF-ended, at least `size` bytes,
    then the closing "." line."""
    lines, total, n = [], 0, 0
    while total < size:
        n += 1
        line = f"{n:05d} " + "the quick brown fox jumps over the lazy dog "[: 10 + n * 7 % 35] + f"{n * 7919 % 100000}"
        lines.append(line)
        total += len(line) + 1
    return lines, "\n".join(lines) + "\n.\n"


def paste_into_recv(board, lines, text, timeout):
    """Types RECV, pastes text (its lines) from the clipboard and waits for
    the firmware's result line. Returns that line, the line it should be and
    the seconds from Alt+P to it."""
    joined = "\r".join(lines).encode()
    expected = b"Received %d lines, %d bytes, FNV-1a %08X" % (len(lines), len(joined), fnv1a(joined))
    board.command("RECV", rb'only "\."\r\n$')
    own_clipboard(board.app, text)
    since = len(board.firmware.sent())
    start = time.monotonic()
    board.app.chord("alt", "p")
    got = board.firmware.wait_sent(since, rb"Received \d+ lines, \d+ bytes, FNV-1a [0-9A-F]{8}", timeout=timeout)
    return got.group(0), expected, time.monotonic() - start


def test_paste_of_20_kb_arrives_complete():
    reason = unavailable()
    if reason:
        print(f"SKIP: {reason}", flush=True)
        return
    lines, text = paste_text(20 * 1024)
    with Board() as board:
        got, expected, _ = paste_into_recv(board, lines, text, timeout=10 * PATIENCE)
        assert got == expected, (got, expected)
        wait_for(lambda: not pasting(board.app), what="paste label gone")
        screen = selection_view_text(board.app)
        assert expected.decode() in screen, screen


if __name__ == "__main__":
    run_tests(globals())
