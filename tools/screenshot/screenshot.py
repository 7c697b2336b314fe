"""Makes the README's picture: Kestrix64 connected to the demo board on a
private X server, after the board's GRAPHICS and COLOURS commands.

    python3 tools/screenshot/screenshot.py PROGRAM DEMO_DEVICE OUT.png

The window's pixels come from xwd; ImageMagick's convert turns them into PNG."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import kestrix_e2e  # noqa: E402
from kestrix_e2e import DemoBoard, Kestrix, XServer, settings_text, wait_for  # noqa: E402

# Colours as xwd shows them (0xRRGGBB).
FRAME_GREEN = 0x00FF00  # the GRAPHICS frame
BLUE_BACKGROUND = 0x000080  # ESC[44m in the COLOURS table


def board_command(app, text):
    app.focus()
    app.type(text)
    app.key("Return")


def shows(app, colour, at_least):
    return app.screenshot().count(colour) >= at_least


def capture(app, out):
    with tempfile.NamedTemporaryFile(suffix=".xwd") as raw:
        subprocess.run(["xwd", "-silent", "-id", app.wid, "-out", raw.name], env=app.env, check=True)
        subprocess.run(["convert", "xwd:" + raw.name, "-strip", "png:" + out], check=True)


def main():
    program, demo_device, out = sys.argv[1:4]
    kestrix_e2e.BIN = program
    kestrix_e2e.DEMO = demo_device
    config = tempfile.mkdtemp(prefix="kestrix-screenshot-")
    x = XServer(size="1024x768x24")
    app = None
    try:
        with DemoBoard() as board:
            with open(os.path.join(config, "Kestrix64.cfg"), "w") as f:
                f.write(settings_text(port=board.link, baud=115200))
            app = Kestrix(x, config)
            app.chord("ctrl", "space")
            wait_for(lambda: app.name().startswith(board.link), what="connection to the demo board")
            time.sleep(1.0)  # the board's banner
            board_command(app, "GRAPHICS")
            wait_for(lambda: shows(app, FRAME_GREEN, 500), timeout=10, interval=0.3, what="the drawing")
            time.sleep(5.0)  # the scrolling plot runs for four seconds
            board_command(app, "COLOURS")
            wait_for(lambda: shows(app, BLUE_BACKGROUND, 100), timeout=10, interval=0.3, what="the colours")
            time.sleep(0.5)
            capture(app, out)
    finally:
        if app:
            app.kill()
        x.stop()
        shutil.rmtree(config, ignore_errors=True)
    print(out)


if __name__ == "__main__":
    main()
