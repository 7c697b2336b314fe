"""The graphics layer on a real screen: the size query, a line drawn over
text in the ink colour and erased again with black ink (the text beneath
comes back pixel for pixel), a flood fill that stays inside its outline,
and Alt+C clearing the layer while the text stays."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import Session, run_tests, screen_panel_origin, screenshot_when, wait_for  # noqa: E402

DLE = b"\x10"
GREEN, MAGENTA, WHITE = 0x00FF00, 0xFF00FF, 0xFFFFFF


def gfx(*commands):
    return b"".join(DLE + c.encode() + b"\r" for c in commands)


def processed(device):
    """A cursor report round trip: everything sent before it has been taken
    in by the main tick."""
    device.drain(0.05)
    device.send(b"\x1b[6n")
    device.expect(rb"\x1b\[\d+;\d+R")


def region(shot, origin, x0, y0, x1, y1):
    """Pixels of a panel rectangle (half-open), panel coordinates."""
    ox, oy = origin
    return [shot.pixel(ox + x, oy + y) for y in range(y0, y1) for x in range(x0, x1)]


def test_size_query_line_over_text_erase_fill_and_clear():
    with Session() as s:
        s.connect()
        dev, app = s.device, s.app
        origin = screen_panel_origin(app)

        dev.send(gfx("?"))
        dev.expect(rb"^800, 528\r$")

        # Text in row 1 (pixels 0..21) under where the line goes.
        dev.send(b"\x1b[2J\x1b[1;1H" + b"W" * 40)
        processed(dev)
        shot = screenshot_when(app, lambda sh: WHITE in region(sh, origin, 390, 0, 400, 22), "text drawn")
        before = region(shot, origin, 0, 0, 320, 22)
        assert WHITE in before[320 * 9:320 * 12]  # the glyphs cross the line's rows

        dev.send(gfx("INK 0 255 0 3", "LINE 10 10 300 10"))
        processed(dev)
        shot = screenshot_when(app, lambda sh: region(sh, origin, 20, 9, 291, 12).count(GREEN) == 271 * 3,
                               "green line over the text")
        # Only the line's rows changed; the text around it is untouched.
        assert region(shot, origin, 0, 0, 320, 7) == before[:320 * 7]
        assert region(shot, origin, 0, 14, 320, 22) == before[320 * 14:]

        dev.send(gfx("INK 0 0 0 3", "LINE 10 10 300 10"))
        processed(dev)
        wait_for(lambda: region(app.screenshot(), origin, 0, 0, 320, 22) == before, what="text shows through again")

        # An outline and a fill inside it: only the inside is painted.
        dev.send(gfx("INK 255 0 255 1", "LINE 400 100 500 100", "LINE 500 100 500 200", "LINE 500 200 400 200",
                     "LINE 400 200 400 100", "FILL 450 150"))
        processed(dev)
        shot = screenshot_when(app, lambda sh: sh.pixel(origin[0] + 450, origin[1] + 150) == MAGENTA, "fill drawn")
        assert region(shot, origin, 401, 101, 500, 200).count(MAGENTA) == 99 * 99
        assert region(shot, origin, 400, 100, 501, 101).count(MAGENTA) == 101  # the outline's top edge
        outside = (region(shot, origin, 380, 90, 400, 210) + region(shot, origin, 501, 90, 520, 210) +
                   region(shot, origin, 400, 80, 501, 100) + region(shot, origin, 400, 201, 501, 220))
        assert MAGENTA not in outside

        # Alt+C clears the layer; the text stays.
        app.focus()
        app.chord("alt", "c")
        wait_for(lambda: MAGENTA not in region(app.screenshot(), origin, 395, 95, 506, 206), what="layer cleared")
        assert region(app.screenshot(), origin, 0, 0, 320, 22) == before
        assert app.alive()


if __name__ == "__main__":
    run_tests(globals())
