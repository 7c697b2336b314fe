"""The demo board (tools/demo-device) as the device: its banner and HELP
text arrive on the screen, GRAPHICS draws on the graphics layer, SIZE gets
the terminal's answer, and ending the board looks like an unplugged adapter."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (A11yBus, DemoBoard, Session, run_tests, screen_panel_origin,  # noqa: E402
                         selection_view_text, settings_text, wait_for)

OFFLINE = "Norvalis (LINUX)   (build: 21-september-2021)  test"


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


def test_demo_board_help_graphics_size_and_unplug():
    with A11yBus() as a11y, DemoBoard() as demo, \
            Session(device=False, settings=settings_text(port=demo.link, baud=115200), extra_env=a11y.env) as s:
        app = s.app
        app.chord("ctrl", "space")
        wait_for(lambda: app.name() == demo.link + ":115200   " + OFFLINE, what="connected to the demo board")

        text = screen_with(app, "demo>")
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
