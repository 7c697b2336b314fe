"""The demo board (tools/demo-device) as the device: its banner and HELP
text arrive on the screen, GRAPHICS draws on the graphics layer, SIZE gets
the terminal's answer, MOUSE prints clicks until a key or a wheel turn ends
it, and ending the board (QUIT included) looks like an unplugged adapter."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (OFFLINE, A11yBus, DemoBoard, Session, run_tests, screen_panel_origin,  # noqa: E402
                         selection_view_text, settings_text, wait_for)

CELL_W, CELL_H = 10, 22


def screen_with(app, needle):
    """Reads the screen through the selection view until needle shows."""
    return wait_for(lambda: (lambda t: t if needle in t else None)(selection_view_text(app)),
                    interval=0.2, what=f"{needle!r} on the screen")


def command(app, text):
    app.focus()
    app.type(text)
    app.key("Return")


def panel_count(app, colour, x0, y0, x1, y1):
    ox, oy = screen_panel_origin(app)
    return app.screenshot().count(colour, ox + x0, oy + y0, ox + x1, oy + y1)


def connected_to_demo(app, demo):
    """Ctrl+Space to the remembered demo board; returns the screen once the
    board's prompt shows."""
    app.chord("ctrl", "space")
    wait_for(lambda: app.name() == demo.link + ":115200   " + OFFLINE, what="connected to the demo board")
    return screen_with(app, "demo>")


def click_cell(app, col, row, button=1):
    ox, oy = screen_panel_origin(app)
    app.click(ox + (col - 1) * CELL_W + CELL_W // 2, oy + (row - 1) * CELL_H + CELL_H // 2, button)


def lines_follow(lines, expected):
    """Whether the expected lines appear in this order (others between)."""
    rest = iter(lines)
    return all(any(line == e for line in rest) for e in expected)


# Keys and wheel turns that end MOUSE: what each sends is an escape sequence.
MOUSE_ENDINGS = [
    ("Up (ESC [ A)", lambda app: app.key("Up")),
    ("F1 (ESC [ 1 1 ~)", lambda app: app.key("F1")),
    ("wheel towards the user (ESC [ B)", lambda app: click_cell(app, 40, 12, button=5)),
]


def test_demo_board_mouse_ends_on_escape_sequence_keys_and_quit_says_bye():
    with DemoBoard() as demo, Session(device=False, settings=settings_text(port=demo.link, baud=115200)) as s:
        app = s.app
        connected_to_demo(app, demo)
        for name, end_mouse in MOUSE_ENDINGS:
            app.chord("alt", "d")  # a clear text layer for each round
            command(app, "MOUSE")
            screen_with(app, "Mouse reporting on")
            click_cell(app, 5, 3)
            screen_with(app, "Mouse (SGR): 0;5;3 release")
            app.focus()
            end_mouse(app)
            command(app, "HELP")
            lines = screen_with(app, "QUIT      ends the board").split("\n")
            assert lines_follow(lines, ["Mouse (SGR): 0;5;3 press", "Mouse reporting off.", "demo> HELP",
                                        "Commands (any case):"]), (name, lines)

        command(app, "QUIT")
        assert demo.proc.wait(timeout=10) == 0
        assert app.dismiss_boxes() >= 1
        wait_for(lambda: app.name() == OFFLINE, what="offline caption")
        lines = selection_view_text(app).split("\n")
        assert lines_follow(lines, ["demo> QUIT", "Bye."]), lines


def test_demo_board_help_graphics_size_and_unplug():
    with A11yBus() as a11y, DemoBoard() as demo, \
            Session(device=False, settings=settings_text(port=demo.link, baud=115200), extra_env=a11y.env) as s:
        app = s.app
        text = connected_to_demo(app, demo)
        assert "Kestrix demo board  v1.0  (pseudo-terminal)" in text, text
        assert "Type HELP for the commands." in text, text

        command(app, "HELP")
        lines = screen_with(app, "QUIT      ends the board").split("\n")
        assert "demo> HELP" in lines, lines
        assert "Commands (any case):" in lines, lines
        assert "  SIZE      asks the terminal for its graphics size (DLE ? CR)" in lines, lines

        # The drawing: a green frame (its top edge at y = 10 from x = 10 to
        # 300) and a red circle inside it.
        command(app, "GRAPHICS")
        wait_for(lambda: panel_count(app, 0x00FF00, 20, 10, 291, 11) == 271, what="green frame")
        wait_for(lambda: panel_count(app, 0xFF0000, 25, 25, 186, 186) > 300, what="red circle")

        command(app, "SIZE")
        screen_with(app, "Graphics size: 800, 528")

        # Ending the board removes its link and hangs up: the unplug box.
        assert demo.quit() == 0
        app.dialog("Kestrix - Error")
        if a11y.available:
            box = wait_for(lambda: [t for t in a11y.texts_of("Kestrix - Error") if "\n" in t], what="box text")
            lines = box[0].split("\n")
            assert "      Serial device symlink missing:      " in lines, lines
            assert "      " + demo.link + "      " in lines, lines
        assert app.dismiss_boxes() >= 1
        wait_for(lambda: app.name() == OFFLINE, what="offline caption")
        assert app.alive()


if __name__ == "__main__":
    run_tests(globals())
