"""Idle cost: CPU time of the Kestrix64 process over 30 s offline and then
30 s connected to a silent pseudo-terminal (goal: under 0.5 % of one core),
and whether the window is redrawn while nothing changes. For the latter the
X server's own CPU time over the same periods is shown (every repaint of the
800 x 528 screen is an image upload the server has to process), and the
window's pixels (xwd) at the start and the end of each period are compared:
the differing pixels are reported with their bounding box, so the blinking
cursor block and the seconds counters of the status strip can be told apart
from a redrawn screen. Last, bench/idle_floor runs the same timers and
serial passes with nothing in them, offline and reading a silent
pseudo-terminal of its own: the floor the rhythm itself sets on this machine.

    python3 bench/e2e_idle.py [seconds per period, default 30]

KESTRIX_BIN names the program (default build/Kestrix64)."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as c  # noqa: E402


def differences(a, b):
    """Count and bounding box of the pixels that differ."""
    n, box = 0, None
    for y in range(a.height):
        row_a = a.data[y * a.bpl:(y + 1) * a.bpl]
        row_b = b.data[y * b.bpl:(y + 1) * b.bpl]
        if row_a == row_b:
            continue
        for x in range(a.width):
            if row_a[4 * x:4 * x + 3] != row_b[4 * x:4 * x + 3]:
                n += 1
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y), max(box[2], x),
                                                        max(box[3], y))
    return n, box


def period(run, seconds, label):
    shot0 = run.app.screenshot()
    cpu0, x0, t0 = c.cpu_seconds(run.pid), c.cpu_seconds(run.x.proc.pid), time.monotonic()
    time.sleep(seconds)
    cpu1, x1, t1 = c.cpu_seconds(run.pid), c.cpu_seconds(run.x.proc.pid), time.monotonic()
    shot1 = run.app.screenshot()
    n, box = differences(shot0, shot1)
    where = "none" if box is None else f"{n} px in x {box[0]}-{box[2]}, y {box[1]}-{box[3]}"
    pct = 100 * (cpu1 - cpu0) / (t1 - t0)
    print(f"  {label}: {cpu1 - cpu0:.2f} CPU s in {t1 - t0:.1f} s = {pct:.2f} % of a core; "
          f"Xvfb {x1 - x0:.2f} CPU s; changed pixels: {where}", flush=True)
    return [label, f"{cpu1 - cpu0:.2f}", f"{pct:.2f} %", f"{x1 - x0:.2f}", where]


def floor(run, seconds, label, with_port=False):
    """bench/idle_floor on the same X server: the same timers and passes with
    nothing done in them, the least the program's rhythm can cost here."""
    binary = os.path.join(os.path.dirname(c.k.BIN), "bench", "idle_floor")
    env = dict(os.environ, DISPLAY=run.x.display, QT_QPA_PLATFORM="xcb")
    with tempfile.TemporaryDirectory() as folder:
        device = c.k.Device(folder) if with_port else None
        cmd = [binary, str(int(seconds))] + ([device.path] if device else [])
        try:
            out = subprocess.run(cmd, env=env, capture_output=True, text=True, check=True).stdout.strip()
        finally:
            if device:
                device.close()
    print(f"  {label}: {out}", flush=True)
    cpu, pct = out.split(" CPU s")[0], out.split("= ")[1].split(" of")[0]
    return [label, cpu, pct, "-", "-"]


def main():
    seconds = float(sys.argv[1] if len(sys.argv) > 1 else 30)
    c.require_binary()
    print(c.machine(), flush=True)
    run = c.KestrixRun()
    try:
        time.sleep(3)  # past the fade-in
        w, h = run.app.geometry()[2:]
        print(f"  window {w} x {h}; screen panel from y {h - 24 * 22 - 2}", flush=True)
        rows = [period(run, seconds, "offline")]
        run.connect()
        time.sleep(1)
        rows.append(period(run, seconds, "connected, silent device"))
        rows.append(floor(run, seconds, "the rhythm alone, offline"))
        rows.append(floor(run, seconds, "the rhythm alone, reading a silent device", with_port=True))
    finally:
        run.close()
    print()
    print(c.table(["State", "Kestrix64 CPU s", "of one core", "Xvfb CPU s", "pixels changed (first vs last xwd)"],
                  rows))


if __name__ == "__main__":
    main()
