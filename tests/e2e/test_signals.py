"""Ending the program by a signal runs the same shutdown as closing its
window: a kill, Ctrl+C in the terminal that started it, or a logout keep the
session's settings."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import LAUNCHER, PATIENCE, Session, run_tests, screen_panel_origin, wait_for  # noqa: E402

VOLUME_LINE = 7


def bell_overlay_shown(app, cell_w=10, cell_h=22):
    """The volume keys lay a silver panel over the middle of the screen,
    which the black screen never is."""
    x0, y0 = screen_panel_origin(app, cell_h)
    cx, cy = x0 + 40 * cell_w, y0 + 12 * cell_h
    shot = app.screenshot()
    samples = [shot.pixel(cx + dx, cy + dy) for dx in range(-30, 31, 10) for dy in range(-6, 7, 6)]
    return samples.count(0xC0C0C0) > len(samples) // 2


def volume_in_settings(folder):
    with open(os.path.join(folder, "Kestrix64.cfg")) as f:
        return f.read().split("\n")[VOLUME_LINE]


def test_quit_signals_save_the_settings():
    if LAUNCHER:
        # Under qemu-user the handler runs (its byte reaches the pipe), then
        # the emulated main thread waits on a futex for ever and never reads
        # the pipe; a small program with the same handler and poll loop does
        # not, so the cause lies between the emulator and the toolkit's loop.
        print("SKIP: signals are not delivered reliably to a program under an emulator", flush=True)
        return
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        with Session(device=False) as s:
            s.app.chord("alt", "period")
            wait_for(lambda: bell_overlay_shown(s.app), what="volume overlay")
            s.app.proc.send_signal(number)
            s.app.proc.wait(timeout=PATIENCE)
            assert s.app.proc.returncode == 0, (number, s.app.proc.returncode, s.app.stdout())
            assert volume_in_settings(s.config) == "55", number


if __name__ == "__main__":
    run_tests(globals())
