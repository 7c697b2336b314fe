"""The host example (device/examples/host) through kestrix64-render: its
screen text and cursor equal the checked-in host_demo.txt, and its picture
holds each shape where the library was told to draw it: the filled
rectangle filled to its corners and no further, the triangle filled, the
request for black drawn as 0x010101, the strip chart inside its area. And
the terminal accepts every call of the library."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from kestrix_e2e import program, run_tests  # noqa: E402
from test_render import Png  # noqa: E402

HOST_DEMO = os.environ["KESTRIX_HOST_DEMO"]
EVERY_CALL = os.environ["KESTRIX_EVERY_CALL"]
RENDER = os.environ["KESTRIX_RENDER"]

GREEN, RED, YELLOW, BLUE, MAGENTA = 0x00FF00, 0xFF0000, 0xFFFF00, 0x0080FF, 0xFF00FF
CYAN, ORANGE, NEAR_BLACK, BLACK = 0x00FFFF, 0xFF8000, 0x010101, 0x000000


def demo_bytes(binary=HOST_DEMO):
    p = subprocess.run(program(binary), capture_output=True, timeout=60)
    assert p.returncode == 0 and p.stderr == b"", (p.returncode, p.stderr)
    return p.stdout


def render(args, stream):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    p = subprocess.run(program(RENDER, *args, "-"), input=stream, capture_output=True, env=env, timeout=120)
    assert p.returncode == 0 and p.stderr == b"", (args, p.returncode, p.stderr)
    return p.stdout


def near(png, x, y, colour, radius=2):
    """The colour is within `radius` pixels of (x, y): a pen's exact pixels
    are the drawing surface's business."""
    return any(png.pixel(x + dx, y + dy) == colour
               for dx in range(-radius, radius + 1) for dy in range(-radius, radius + 1))


def test_text_and_cursor_match_the_checked_in_screen():
    with open(os.path.join(HERE, "host_demo.txt"), "rb") as f:
        expected = f.read()
    got = render(["--text", "--cursor"], demo_bytes())
    assert got == expected, f"screen text differs:\n{got.decode('latin-1')}"


def test_shapes_are_where_they_were_drawn():
    with tempfile.TemporaryDirectory(prefix="kestrix-host-demo-") as work:
        png_path = os.path.join(work, "demo.png")
        render(["-o", png_path], demo_bytes())
        png = Png(png_path)
    assert (png.width, png.height) == (800, 528)
    checks = [
        ("frame, top edge", near(png, 300, 60, GREEN, 0)),
        ("frame, left edge", near(png, 10, 200, GREEN, 0)),
        ("circle, right side", near(png, 150, 150, RED)),
        ("circle, top", near(png, 90, 90, RED)),
        ("circle, inside empty", png.pixel(90, 150) == BLACK),
        ("ellipse, right end", near(png, 330, 150, YELLOW)),
        ("ellipse, bottom", near(png, 250, 190, YELLOW)),
        ("arc, left side", near(png, 20, 150, ORANGE, 4)),
        ("triangle filled", png.pixel(480, 200) == MAGENTA),
        ("triangle apex", near(png, 480, 92, MAGENTA)),
        ("request for black drawn as 0x010101", png.pixel(300, 240) == NEAR_BLACK),
    ]
    # The filled rectangle covers its corners and its inside, and nothing
    # beside it.
    for x, y in [(350, 90), (400, 90), (350, 230), (400, 230), (375, 160), (351, 91)]:
        checks.append((f"rectangle at ({x}, {y})", png.pixel(x, y) == BLUE))
    for x, y in [(349, 160), (401, 160), (375, 89), (375, 231)]:
        checks.append((f"beside the rectangle at ({x}, {y})", png.pixel(x, y) != BLUE))
    failed = [name for name, ok in checks if not ok]
    assert not failed, failed
    # The strip chart: its ink inside its area, in most of its columns, and
    # nowhere below or beside it.
    chart_columns = {x for y in range(270, 371) for x in range(20, 621) if png.pixel(x, y) == CYAN}
    assert len(chart_columns) > 500, len(chart_columns)
    outside = [(x, y) for y in list(range(371, 528)) for x in range(0, 800) if png.pixel(x, y) == CYAN]
    assert not outside, outside[:5]


def test_the_terminal_accepts_every_call():
    """A rejected command or sequence would show as text on the screen."""
    stream = demo_bytes(EVERY_CALL)
    rows = render(["--text", "--cursor"], stream).decode("latin-1").split("\n")
    assert rows[:24] == [""] * 23 + ["END"], rows
    assert rows[24] == "24 4", rows[24]
    # The size query was answered, and nothing else.
    with tempfile.TemporaryDirectory(prefix="kestrix-every-call-") as work:
        replies = os.path.join(work, "replies.bin")
        render(["--replies", replies], stream)
        with open(replies, "rb") as f:
            assert f.read() == b"800, 528\r"


if __name__ == "__main__":
    run_tests(globals())
