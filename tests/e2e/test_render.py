"""kestrix64-render beside the real window: the same bytes sent to Kestrix64
over a pseudo-terminal and rendered by the tool (with DISPLAY unset) give the
same screen pixels (the cursor cell aside), the same text as the select/copy
view, and the same answers on the wire. Then the tool as a command: its exit
statuses and error lines for bad options, unreadable inputs and outputs that
cannot be written, a full disk among them."""

import os
import pwd
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (BIN, PATIENCE, Kestrix, Session, program, run_tests, screen_panel_origin,  # noqa: E402
                         selection_view_text, settings_text, wait_for)

RENDER = os.environ.get("KESTRIX_RENDER", os.path.join(os.path.dirname(BIN), "kestrix64-render"))
DLE, ESC = b"\x10", b"\x1b"


def gfx(*commands):
    return b"".join(DLE + c.encode() + b"\r" for c in commands)


def csi(text):
    return ESC + b"[" + text.encode()


def drawing_stream():
    """Text in every colour and attribute, code page 437 bytes, a scrolled
    screen, and lines, arcs, a fill, plots, a polyline, a scroll and a clear
    on the graphics layer; ENQ and both reports for the answers."""
    s = csi("2J") + csi("H")
    for n in range(30):  # the first lines scroll off the top
        s += b"line %d of the text that scrolls\r\n" % n
    s += csi("2;1H") + csi("0J")
    for fg in range(8):
        s += csi(f"{30 + fg};{40 + (7 - fg)}m") + b" fg %d " % fg
    s += csi("0m") + b"\r\n"
    for attrs in ("1", "2", "4", "7", "1;4", "2;7", "1;33;44", "2;36"):
        s += csi(attrs + "m") + b"[" + attrs.encode() + b"]" + csi("0m") + b" "
    s += b"\r\n" + bytes(range(0xB0, 0xE0)) + b"\x7f\xfe\r\n"
    s += csi("6;10H") + b"insert" + csi("6;10H") + csi("3@") + csi("6;30H") + b"xyz" + csi("6;30H") + csi("2P")
    s += csi("8;5H") + csi("41m") + b"erase me" + csi("8;7H") + csi("3X") + csi("0m")
    s += b"\x05" + csi("6n") + gfx("?")
    s += gfx("INK 0 255 0 1", "LINE 10 200 790 200", "LINE 10 210 790 520",
             "INK 255 128 0 3", "LINE 20 500 700 260", "ARC 300 220 500 420 0 0",
             "INK 0 128 255 5", "ARC 520 220 780 420 45 200",
             "INK 255 0 255 1", "M 100 300", "D 200 250", "D 250 400", "D 100 300", "F 180 310",
             "INK 255 255 0 1")
    s += gfx(*(f"P {x} {300 + (x * 7) % 90}" for x in range(20, 400, 3)))
    s += gfx("INK 200 200 255 2", "S 0 180 400 300 -13 7", "C 600 100 700 150", "I 0 0 0 1", "L 0 200 799 200")
    s += csi("12;40H") + b"end"
    return s


# ---------------------------------------------------------------- PNG

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def unfilter(kind, line, prev, bpp):
    out = bytearray(line)
    for i in range(len(out)):
        left = out[i - bpp] if i >= bpp else 0
        up = prev[i]
        upleft = prev[i - bpp] if i >= bpp else 0
        pred = (0, left, up, (left + up) // 2, paeth(left, up, upleft))[kind]
        out[i] = (out[i] + pred) & 0xFF
    return out


class Png:
    """An 8-bit RGB or RGBA PNG, not interlaced, as 0xRRGGBB pixels."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
        pos, idat = 8, b""
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            pos += 12 + length
            if kind == b"IHDR":
                self.width, self.height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat += body
        assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        bpp = 3 if colour == 2 else 4
        raw, stride = zlib.decompress(idat), self.width * bpp
        prev, self.rows = bytearray(stride), []
        for y in range(self.height):
            at = y * (stride + 1)
            prev = unfilter(raw[at], raw[at + 1:at + 1 + stride], prev, bpp)
            self.rows.append([(prev[i] << 16) | (prev[i + 1] << 8) | prev[i + 2] for i in range(0, stride, bpp)])

    def pixel(self, x, y):
        return self.rows[y][x]


# ---------------------------------------------------------------- the tool

def render(args, stdin=b"", preexec_fn=None):
    """Runs the tool with DISPLAY unset; (exit status, stdout, stderr)."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    p = subprocess.run(program(RENDER, *args), input=stdin, capture_output=True, env=env, preexec_fn=preexec_fn,
                       timeout=120)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def render_ok(args, stdin=b""):
    status, out, err = render(args, stdin)
    assert status == 0 and err == "", f"kestrix64-render {args} exited {status}: {err!r}"
    return out


def cursor_cell(out):
    row, col = map(int, out.decode().splitlines()[-1].split())
    return min(col, 80), row


def screen_differences(shot, origin, png, cursor):
    """Pixels of the window's screen panel that differ from the picture,
    outside the cursor block's cell, as (x, y, window, picture)."""
    cw, ch = png.width // 80, png.height // 24
    cx0, cy0 = (cursor[0] - 1) * cw, (cursor[1] - 1) * ch
    ox, oy = origin
    diffs = []
    for y in range(png.height):
        row = png.rows[y]
        for x in range(png.width):
            if cx0 <= x < cx0 + cw and cy0 <= y < cy0 + ch:
                continue
            got = shot.pixel(ox + x, oy + y)
            if got != row[x]:
                diffs.append((x, y, got, row[x]))
    return diffs


def expect_window_answers(device, stream, replies):
    """Sends the stream, then a cursor report request that the window answers
    only after everything before it: what the window sends back must be
    exactly the tool's replies, then that report."""
    device.drain(0.05)
    device.send(stream)
    device.send(ESC + b"[6n")
    device.expect(b"^" + re.escape(replies) + rb"\x1b\[\d+;\d+R$", timeout=PATIENCE)


def restart_with_settings(session, **settings):
    """The program again, started with these settings (and the session's
    port, so Ctrl+Space connects)."""
    session.app.kill()
    with open(os.path.join(session.config, "Kestrix64.cfg"), "w") as f:
        f.write(settings_text(port=session.device.path, baud=115200, **settings))
    session.app = Kestrix(session.x, session.config)


def expect_window_shows(session, stream, tool_args):
    """Renders the stream with these options, shows it in the session's
    window, and compares the screen pixels (the cursor cell aside) and the
    answers on the wire with the tool's."""
    with tempfile.TemporaryDirectory(prefix="kestrix-render-") as work:
        stream_path, png_path = os.path.join(work, "stream.bin"), os.path.join(work, "screen.png")
        replies_path = os.path.join(work, "replies.bin")
        with open(stream_path, "wb") as f:
            f.write(stream)
        out = render_ok(["-o", png_path, "--replies", replies_path, "--cursor", *tool_args, stream_path])
        png = Png(png_path)
        with open(replies_path, "rb") as f:
            replies = f.read()

    session.connect()
    expect_window_answers(session.device, stream, replies)
    origin = screen_panel_origin(session.app, png.height // 24)
    cursor = cursor_cell(out)
    last = []

    def same():
        last[:] = screen_differences(session.app.screenshot(), origin, png, cursor)
        return not last
    try:
        wait_for(same, timeout=PATIENCE, interval=0.5, what="the window's screen to match the picture")
    except AssertionError:
        raise AssertionError(f"{len(last)} pixels differ (x, y, window, picture), first {last[:8]}") from None
    assert replies.startswith(b"\x06\x1b[") and replies.endswith(b"\r"), replies
    # Not a blank picture: the drawing's inks are in it.
    inks = {0x00FF00, 0xFF8000, 0x0080FF, 0xFF00FF, 0xFFFF00}
    assert inks <= {c for row in png.rows for c in row}
    return png


CUSTOM_PALETTE = [0x102030, 0x000060, 0x006000, 0x006060, 0x600000, 0x600060, 0x606000, 0xA0A0A0,
                  0x404040, 0x4040FF, 0x40FF40, 0x40FFFF, 0xFF4040, 0xFF40FF, 0xFFFF40, 0xF0F0E0]


def test_design_font_pixels_answers_and_text_match_the_window():
    stream = drawing_stream()
    text = render_ok(["--text", "-"], stream).decode("latin-1")
    with Session() as s:
        png = expect_window_shows(s, stream, [])
        assert (png.width, png.height) == (800, 528)
        view = selection_view_text(s.app)
    assert text == view + "\n", (text, view)
    assert len(text.splitlines()) == 24 and "end" in text.splitlines()[11]


def test_font_size_and_palette_file_match_the_window_with_those_settings():
    stream = drawing_stream()
    with tempfile.TemporaryDirectory(prefix="kestrix-render-pal-") as work:
        palette = os.path.join(work, "custom.pal")
        with open(palette, "w") as f:
            f.write("".join("0x%06X colour %d\n" % (v, i) for i, v in enumerate(CUSTOM_PALETTE)))
        with Session() as s:
            restart_with_settings(s, size=15, palette=CUSTOM_PALETTE)  # 15 points: 20 pixels
            png = expect_window_shows(s, stream, ["--font-size", "15", "--palette", palette])
    assert png.width > 800 and png.width % 80 == 0 and png.height % 24 == 0
    assert png.pixel(png.width - 1, png.height - 1) == 0x302010  # blank cells in entry 0, 0xBBGGRR in the file


def test_settings_file_gives_the_windows_cells_colours_and_options():
    """The window and the tool read the same settings file: a 16-point font
    (the size the font dialog shows), a palette, "swap B/W" and "bright #2"."""
    stream = drawing_stream()
    with Session() as s:
        restart_with_settings(s, size=16, colour=8, dim=2, palette=CUSTOM_PALETTE)
        settings = os.path.join(s.config, "Kestrix64.cfg")
        png = expect_window_shows(s, stream, ["--settings", settings])
        _, _, width, _ = s.app.geometry()
    # 16 points are 21 pixels: the design font's cell grows from 10 x 22.
    assert png.width > 800 and width == png.width + 4, (png.width, width)
    assert png.pixel(png.width - 1, png.height - 1) == 0xFFFFFF - 0x302010  # entry 0, swapped


# ---------------------------------------------------------------- as a command

def no_leftovers(folder, expected):
    names = sorted(os.listdir(folder))
    assert names == sorted(expected), names


def test_exit_statuses_and_error_lines_of_the_real_program():
    with tempfile.TemporaryDirectory(prefix="kestrix-render-cmd-") as w:
        stream = os.path.join(w, "in.bin")
        with open(stream, "wb") as f:
            f.write(b"hello")
        old = os.path.join(w, "old.png")
        with open(old, "wb") as f:
            f.write(b"previous picture")
        cases = [
            ("unknown option", ["--colour", "red", stream], 2, "unknown option '--colour' (see --help)"),
            ("malformed number", ["--font-size", "twelve", "--text"], 2,
             "--font-size 'twelve': not a whole number of points from 1 to 72 (see --help)"),
            ("value missing", ["--text", "--replies"], 2, "option '--replies' needs a value (see --help)"),
            ("missing input", ["-o", old, stream, os.path.join(w, "gone.bin")], 1,
             f"cannot read '{w}/gone.bin': No such file or directory"),
            ("missing output folder", ["-o", os.path.join(w, "none", "s.png"), stream], 1,
             f"cannot write '{w}/none/s.png': No such file or directory"),
            ("output is a folder", ["--replies", w, stream], 1, f"cannot write '{w}': Is a directory"),
        ]
        for name, args, status, message in cases:
            got = render(args)
            assert got == (status, b"", f"kestrix64-render: {message}\n"), (name, got)
            no_leftovers(w, ["in.bin", "old.png"])

        # A full disk: the file size limit stops the picture part-way.
        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (512, resource.RLIM_INFINITY))
        got = render(["-o", old, stream], preexec_fn=small_files)
        assert got == (1, b"", f"kestrix64-render: cannot write '{old}': File too large\n"), got
        no_leftovers(w, ["in.bin", "old.png"])
        with open(old, "rb") as f:
            assert f.read() == b"previous picture"

        status, out, err = render(["--help"])
        assert (status, err) == (0, "") and out.startswith(b"Usage: kestrix64-render [options] [FILE...]\n"), out


def test_permission_denied_for_an_unprivileged_user():
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        print(f"SKIP: needs root and setpriv to run the tool as nobody (euid {os.geteuid()})", flush=True)
        return
    nobody = pwd.getpwnam("nobody").pw_uid
    with tempfile.TemporaryDirectory(prefix="kestrix-render-nobody-") as w:
        os.chmod(w, 0o755)  # readable, not writable, for nobody
        tool = os.path.join(w, "kestrix64-render")
        shutil.copy(RENDER, tool)
        secret = os.path.join(w, "secret.bin")
        with open(secret, "wb") as f:
            f.write(b"x")
        os.chmod(secret, 0o600)
        cases = [
            (["--text", secret], f"cannot read '{secret}': Permission denied"),
            (["-o", os.path.join(w, "s.png"), "-"], f"cannot write '{w}/s.png': Permission denied"),
        ]
        for args, message in cases:
            p = subprocess.run([shutil.which("setpriv"), f"--reuid={nobody}", f"--regid={nobody}", "--clear-groups",
                                *program(tool, *args)], input=b"x", capture_output=True, timeout=60,
                               env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": w})
            assert (p.returncode, p.stdout, p.stderr.decode()) == (1, b"", f"kestrix64-render: {message}\n"), (args, p)
        no_leftovers(w, ["kestrix64-render", "secret.bin"])


if __name__ == "__main__":
    run_tests(globals())
