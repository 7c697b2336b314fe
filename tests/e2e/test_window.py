"""The main window on a real X server: caption, size from the cell, the
black screen inside a frame drawn in palette entry 0, keys echoed offline."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (OFFLINE, Session, run_tests, screen_panel_origin, screenshot_when, settings_text,  # noqa: E402
                         wait_for)

CELL_W, CELL_H = 10, 22  # Noto Sans Mono at 16 pixels


def status_height(height):
    return height - 24 * CELL_H - 4 - 4


def test_window_size_caption_and_colours():
    with Session(device=False) as s:
        _, _, w, h = s.app.geometry()
        assert w == 80 * CELL_W + 4, w
        label = status_height(h)
        assert 10 <= label <= 20, h
        assert s.app.name() == OFFLINE, s.app.name()
        # Found by the program's name, as a desktop's tools look for it.
        assert s.app.wid in s.app.xdo("search", "--name", "Kestrix64", check=False).split()
        shot = screenshot_when(s.app, lambda sh: sh.pixel(w - 2, 2) == 0xC0C0C0, "window painted")
        top = label + 4
        assert shot.pixel(1, top + 1) == 0x000000  # frame, entry 0 of the default palette
        assert shot.pixel(w // 2, top + 2 + 100) == 0x000000  # screen


def test_frame_and_blank_screen_follow_palette_entry_zero():
    palette = [0x403020] + [0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                            0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF]
    with Session(device=False, settings=settings_text(palette=palette)) as s:
        _, _, w, h = s.app.geometry()
        top = status_height(h) + 4
        shot = screenshot_when(s.app, lambda sh: sh.pixel(0, top) == 0x203040, "frame in palette entry 0")
        assert shot.pixel(w - 1, h - 1) == 0x203040
        assert shot.pixel(w // 2, top + 2 + 300) == 0x203040


def test_typing_offline_echoes_on_the_screen():
    with Session(device=False) as s:
        s.app.type("AB")
        s.app.key("Up")
        # The status strip shows the last key byte; the screen shows the
        # preview of the cursor key, 'AB esc"[A"'. Read it back from the
        # pixels: the cells of both letters and the preview's last one hold
        # glyphs (white pixels), the rest of row 1 after the preview stays
        # black.
        _, _, w, h = s.app.geometry()
        top = status_height(h) + 4 + 2

        def drawn(col):
            shot = s.app.screenshot()
            return shot.count(0xFFFFFF, 2 + col * CELL_W, top, 2 + (col + 1) * CELL_W, top + CELL_H)

        wait_for(lambda: drawn(0) > 0 and drawn(1) > 0 and drawn(9) > 0, what="typed characters drawn")
        assert drawn(12) == 0


def test_cursor_block_is_lime_while_shift_and_caps_lock_disagree():
    """The cursor block is red, and lime while exactly one of Shift and
    Caps Lock is on, as the X server's keyboard has them."""
    RED, LIME = 0xFF0000, 0x00FF00
    with Session(device=False) as s:
        x0, y0 = screen_panel_origin(s.app)

        def block_shows(colour):
            # The block blinks: look until it is drawn in that colour.
            def drawn():
                return s.app.screenshot().count(colour, x0, y0, x0 + CELL_W, y0 + CELL_H) > CELL_W * CELL_H // 2
            wait_for(drawn, what=f"cursor block in {colour:06X}")

        block_shows(RED)
        s.app.keydown("shift")
        block_shows(LIME)
        s.app.keyup("shift")
        block_shows(RED)
        # Press and release as two steps: xdotool's "key" puts the lock back.
        def caps_lock():
            s.app.keydown("Caps_Lock")
            s.app.keyup("Caps_Lock")

        caps_lock()
        block_shows(LIME)
        s.app.keydown("shift")
        block_shows(RED)
        s.app.keyup("shift")
        block_shows(LIME)
        caps_lock()
        block_shows(RED)


if __name__ == "__main__":
    run_tests(globals())
