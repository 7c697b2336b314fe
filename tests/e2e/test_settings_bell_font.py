"""Options that outlive the run, the bell as the sound device receives it, the
screen font dialog, and the terminal reset."""

import fcntl
import math
import os
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (PATIENCE, YELLOW, Session, choose_from_menu, request_close, run_tests,  # noqa: E402
                         screen_panel_origin, selection_view_text, status_label_count, wait_for)

CELL_W, CELL_H = 10, 22
SCREEN_FONT_ENTRY = 5
FONT_COLOUR_ENTRY, GREEN = 6, 2
DIMMING_ENTRY, BRIGHT_1 = 7, 2
EXIT_ENTRY = 11


def settings_lines(folder):
    with open(os.path.join(folder, "Kestrix64.cfg")) as f:
        return f.read().split("\n")


def wait_for_exit(app):
    app.proc.wait(timeout=PATIENCE)
    app.out.close()
    assert app.proc.returncode == 0


def exit_by_menu(app):
    choose_from_menu(app, EXIT_ENTRY)
    wait_for_exit(app)


def cell_pixels(shot, origin, col, row, cell_w=CELL_W, cell_h=CELL_H):
    x0, y0 = origin[0] + (col - 1) * cell_w, origin[1] + (row - 1) * cell_h
    return [shot.pixel(x, y) for y in range(y0, y0 + cell_h) for x in range(x0, x0 + cell_w)]


def pure_green_text(pixels):
    """Glyph pixels only in shades of pure green, the brightest full green."""
    lit = [p for p in pixels if p]
    return bool(lit) and all(p & 0xFF00FF == 0 for p in lit) and max(p >> 8 for p in lit) == 0xFF


def test_colour_dimming_volume_and_port_survive_a_restart():
    with Session() as s:
        s.connect()
        choose_from_menu(s.app, FONT_COLOUR_ENTRY, GREEN)
        choose_from_menu(s.app, DIMMING_ENTRY, BRIGHT_1)
        s.app.chord("alt", "period")
        s.app.chord("alt", "period")
        exit_by_menu(s.app)
        lines = settings_lines(s.config)
        assert len(lines) == 25 and lines[24] == "", lines  # 24 lines, each ended by LF
        assert lines[:8] == ["v4b", s.device.path, "115200", "Monospace", "12", "2", "1", "60"], lines[:8]
        assert lines[8] == "0x000000" and lines[10] == "0x008000" and lines[23] == "0xFFFFFF"

        s.app = s.start_program()
        s.connect()
        # Plain text in green, and dim text bright as well ("bright #1").
        s.device.send(b"G\x1b[2mD\x1b[6n")
        s.device.expect(rb"\x1b\[1;3R")
        origin = screen_panel_origin(s.app)

        def both_cells_green():
            shot = s.app.screenshot()
            return all(pure_green_text(cell_pixels(shot, origin, col, 1)) for col in (1, 2))
        wait_for(both_cells_green, what="green text, dim text bright")
        # The volume came back as 60: one step down is saved as 55. This time
        # the window is closed as a window manager closes it.
        s.app.chord("alt", "comma")
        request_close(s.app)
        wait_for_exit(s.app)
        assert settings_lines(s.config)[7] == "55"


F_SETPIPE_SZ = 1031
PIPE_SIZE = 4096  # the smallest pipe, shorter than one tone


def alsa_capture_config(folder):
    """A test-only ALSA configuration: the default playback device writes
    every frame raw into a pipe and plays into the null device. Returns the
    configuration file and the pipe's read end. The pipe holds less than a
    tone, so a tone cannot end before the test reads it."""
    capture = os.path.join(folder, "bell.raw")
    os.mkfifo(capture)
    reader = os.open(capture, os.O_RDONLY | os.O_NONBLOCK)
    assert fcntl.fcntl(reader, F_SETPIPE_SZ, PIPE_SIZE) == PIPE_SIZE
    config = os.path.join(folder, "asound-bell.conf")
    with open(config, "w") as f:
        f.write('pcm.!default {\n    type file\n    slave { pcm { type null } }\n'
                f'    file "{capture}"\n    format "raw"\n}}\n')
    return config, reader


def bytes_waiting(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def read_until_closed(fd):
    """Everything written into the pipe until its writer closes it."""
    data = b""
    while True:
        if not select.select([fd], [], [], PATIENCE)[0]:
            raise AssertionError(f"the sound device was not closed; {len(data)} bytes so far")
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            continue
        if not chunk:
            return data
        data += chunk


def written_within(fd, quiet):
    """True when a writer opens the pipe again and writes within `quiet`
    seconds (a closed pipe reads as empty until then)."""
    end = time.monotonic() + quiet
    while time.monotonic() < end:
        try:
            if os.read(fd, 65536):
                return True
        except BlockingIOError:
            pass
        time.sleep(0.02)
    return False


def trunc_div(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def bell_tone(frequency=420, duration_ms=102, volume=50, pulsed=True):
    """The bell as it should reach the device: a sine from a table of whole
    degrees, 10 ms ramps, switched off every other 120 samples."""
    table = [round(math.sin(i * math.pi / 180) * volume) for i in range(360)]
    n = duration_ms * 48
    samples, phase, accu = [], 0, 0
    for k in range(n):
        entry, left = table[phase], n - k
        if k < 480:
            sample = trunc_div(entry * k, 480) + 128
        elif left < 480:
            sample = trunc_div(entry * left, 480) + 128
        else:
            sample = entry + 128
        if pulsed and (k // 120) % 2 == 1:
            sample = 128
        samples.append(sample)
        accu += frequency * 360
        while accu > 0:
            accu -= 48000
            phase += 1
        phase %= 360
    return bytes(samples)


def strongest_frequency(samples, rate=48000, candidates=range(300, 601, 10)):
    """The candidate frequency with the most energy (Goertzel)."""
    def power(f):
        w = 2 * math.pi * f / rate
        coeff, s1, s2 = 2 * math.cos(w), 0.0, 0.0
        for x in samples:
            s1, s2 = (x - 128) + coeff * s1 - s2, s1
        return s1 * s1 + s2 * s2 - coeff * s1 * s2
    return max(candidates, key=power)


def test_bell_reaches_the_sound_device_without_blocking_the_terminal():
    folder = tempfile.mkdtemp(prefix="kestrix-bell-")
    config, pipe = alsa_capture_config(folder)
    try:
        with Session(extra_env={"ALSA_CONFIG_PATH": config}) as s:
            s.connect()
            s.device.send(b"\x07")
            # The pipe is full before the tone's end: the bell is held in the
            # middle of its tone, and the terminal answers all the same.
            wait_for(lambda: bytes_waiting(pipe) >= PIPE_SIZE, what="tone filling the pipe")
            s.device.send(b"\x1b[6n")
            s.device.expect(rb"\x1b\[1;1R")
            played = read_until_closed(pipe)
            assert not written_within(pipe, 0.5)  # one BEL, one tone
        assert len(played) == 4896, len(played)  # 102 ms at 48000 samples a second
        assert max(played) == 128 + 50 and min(played) == 128 - 50  # volume 50
        assert strongest_frequency(played) == 420
        assert played == bell_tone()
    finally:
        os.close(pipe)
        shutil.rmtree(folder, ignore_errors=True)


def status_height(app):
    """The status strip's height, from the window at the design cell."""
    return app.geometry()[3] - 24 * CELL_H - 8


def window_cell(app, status):
    """The cell size the window was laid out for."""
    _, _, w, h = app.geometry()
    return (w - 4) / 80, (h - status - 8) / 24


def choose_font_size(app, points):
    choose_from_menu(app, SCREEN_FONT_ENTRY)
    app.dialog("Select Screen Font")
    app.chord("alt", "s")  # the dialog's "Size" field
    app.chord("ctrl", "a")
    app.type(str(points))
    app.key("Return")
    wait_for(lambda: not app._find("^Select Screen Font$"), what="font dialog closed")


def lit_pixels(app, cell_h=CELL_H):
    x0, y0 = screen_panel_origin(app, cell_h)
    shot = app.screenshot()
    return sum(1 for x in range(x0, shot.width - 2, 3) for y in range(y0, shot.height - 2, 3)
               if shot.pixel(x, y) not in (0x000000, 0xFF0000))  # the red cursor block may show


def test_screen_font_resizes_the_window_and_a_huge_one_is_refused():
    with Session() as s:
        s.connect()
        s.device.send(b"text before\x10INK 0 255 0 1\r\x10LINE 10 100 300 100\r\x1b[6n")
        s.device.expect(rb"R")
        wait_for(lambda: lit_pixels(s.app) > 0, what="text and a line drawn")
        _, _, w0, h0 = s.app.geometry()
        status = status_height(s.app)
        choose_font_size(s.app, 14)
        wait_for(lambda: s.app.geometry()[2] != w0, what="window resized")
        cw, ch = window_cell(s.app, status)
        assert cw == int(cw) and ch == int(ch) and cw > CELL_W and ch > CELL_H, (cw, ch)
        ch = int(ch)
        wait_for(lambda: lit_pixels(s.app, ch) == 0, what="both layers cleared")
        _, _, w1, h1 = s.app.geometry()

        s.device.send(b"kept\x1b[6n")
        s.device.expect(rb"\x1b\[1;5R")
        choose_font_size(s.app, 96)
        box = s.app.dialog("Kestrix - Error")
        s.app.key("Return")
        s.app.wait_closed(box, "error box closed")
        assert s.app.geometry()[2:] == (w1, h1)
        assert lit_pixels(s.app, ch) > 0  # the screen kept its content

        # The accepted size is what the settings file keeps and the next
        # start lays the window out for.
        exit_by_menu(s.app)
        assert settings_lines(s.config)[4] == "14"
        s.app = s.start_program()
        assert s.app.geometry()[2:] == (w1, h1)


def test_reset_clears_the_screen_drops_pending_bytes_and_mouse_reports():
    with Session() as s:
        s.connect()
        dev = s.device
        dev.send(b"\x1b[?1000h\x1b[5;5Hsome text\x10LINE 0 0 200 200\r\x1b[6n")
        dev.expect(rb"\x1b\[5;14R")
        s.app.chord("alt", "8")  # hold the display: what arrives now waits in the ring
        # The link lamp blinks yellow while the display is held.
        wait_for(lambda: status_label_count(s.app, "online", YELLOW) > 0, what="display held")
        dev.send(b"pending text\x1b[6n" * 20)
        assert dev.drain(0.4) == b""
        s.app.chord("alt", "r")
        wait_for(lambda: lit_pixels(s.app) == 0, what="screen cleared")
        s.app.chord("alt", "8")
        assert dev.drain(0.5) == b""  # the held bytes (and their queries) are gone
        assert lit_pixels(s.app) == 0
        x0, y0 = screen_panel_origin(s.app)
        s.app.click(x0 + 4 * CELL_W + 3, y0 + 2 * CELL_H + 5)
        assert dev.drain(0.5) == b""  # mouse reporting is off
        dev.send(b"\x1b[6n")
        dev.expect(rb"^\x1b\[1;1R$")


def test_reset_forgets_a_sequence_or_command_half_received():
    cases = [
        (b"\x1b[3", b"1mX", "1mX"),  # not red X: the escape sequence is gone
        (b"\x10LINE 1 2", b"HELLO", "HELLO"),  # not LINE 1 2HELLO: so is the command
    ]
    with Session() as s:
        s.connect()
        dev = s.device
        for unfinished, after, shown in cases:
            # One write, one read: once the report is back, the unfinished
            # part has been taken too.
            dev.send(b"before\x1b[6n" + unfinished)
            dev.expect(rb"\x1b\[\d+;7R")
            wait_for(lambda: lit_pixels(s.app) > 0, what="text drawn")
            s.app.chord("alt", "r")
            wait_for(lambda: lit_pixels(s.app) == 0, what="screen cleared")
            dev.send(after + b"\r\n\x1b[6n")
            dev.expect(rb"\x1b\[2;1R")
            assert selection_view_text(s.app).split("\n")[0] == shown


if __name__ == "__main__":
    run_tests(globals())
