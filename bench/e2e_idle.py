"""Idle cost: CPU time of the Kestrix64 process offline, then connected to a
silent pseudo-terminal, and whether the window is redrawn while nothing
changes. For the latter the X server's own CPU time over the same periods is
shown (every repaint of the 800 x 528 screen is an image upload the server
has to process), and the window's pixels (xwd) at the start and the end of
each period are compared: the differing pixels are reported with their
bounding box, so the blinking cursor block and the status strip's counters
can be told apart from a redrawn screen.

Connected, the status strip's receive and send ages count tenths of a
second for their first minute, so the connected idle that counts is
measured after that settling time (which is reported on its own). Then
bench/idle_floor runs the same timers and serial passes with nothing in
them, reading a silent pseudo-terminal of its own and then offline: the floor
the rhythm itself sets on this machine, in the same run. The goal: connected
and idle, at most 1.5 times the floor reading a silent pseudo-terminal.

Every figure is utime + stime of the whole process from /proc/<pid>/stat
(10 ms ticks), read from outside in the same way for both programs.

    python3 bench/e2e_idle.py [--period S] [--settle S]

KESTRIX_BIN names the program (default build/Kestrix64); bench/idle_floor is
taken from the same build folder."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as c  # noqa: E402

GOAL = 1.5
FLOOR_WARMUP = 2  # seconds idle_floor runs before it is measured (its start-up)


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


class Reading:
    """A process's CPU seconds over one measured period."""

    def __init__(self, label, cpu, wall, xserver=None, pixels="-"):
        self.label = label
        self.cpu = cpu
        self.wall = wall
        self.xserver = xserver
        self.pixels = pixels
        self.load = c.load_average()

    @property
    def share(self):
        """Percent of one core."""
        return 100 * self.cpu / self.wall

    def row(self):
        xs = "-" if self.xserver is None else f"{self.xserver:.2f}"
        return [self.label, f"{self.cpu:.2f}", f"{self.wall:.1f}", f"{self.share:.2f} %", xs, self.pixels,
                self.load]


def period(run, seconds, label):
    """Kestrix64 and its X server over `seconds`, and the pixels changed."""
    shot0 = run.app.screenshot()
    cpu0, x0, t0 = c.cpu_seconds(run.pid), c.cpu_seconds(run.x.proc.pid), time.monotonic()
    time.sleep(seconds)
    cpu1, x1, t1 = c.cpu_seconds(run.pid), c.cpu_seconds(run.x.proc.pid), time.monotonic()
    shot1 = run.app.screenshot()
    n, box = differences(shot0, shot1)
    where = "none" if box is None else f"{n} px in x {box[0]}-{box[2]}, y {box[1]}-{box[3]}"
    r = Reading(label, cpu1 - cpu0, t1 - t0, x1 - x0, where)
    print(f"  {label}: {r.cpu:.2f} CPU s in {r.wall:.1f} s = {r.share:.2f} % of a core; "
          f"Xvfb {r.xserver:.2f} CPU s; changed pixels: {where}; load {r.load}", flush=True)
    return r


def floor(run, seconds, label, with_port=False):
    """bench/idle_floor on the same X server, measured from outside like the
    program after its start-up: the same timers and passes with nothing done
    in them, the least the program's rhythm can cost here."""
    binary = os.path.join(os.path.dirname(c.k.BIN), "bench", "idle_floor")
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary} not found: build it first (cmake --build build --target idle_floor)")
    env = dict(os.environ, DISPLAY=run.x.display, QT_QPA_PLATFORM="xcb")
    with tempfile.TemporaryDirectory() as folder:
        device = c.k.Device(folder) if with_port else None
        cmd = [binary, str(int(seconds + FLOOR_WARMUP + 1))] + ([device.path] if device else [])
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(FLOOR_WARMUP)
            cpu0, t0 = c.cpu_seconds(proc.pid), time.monotonic()
            time.sleep(seconds)
            cpu1, t1 = c.cpu_seconds(proc.pid), time.monotonic()
            own, errors = (text.strip() for text in proc.communicate(timeout=60))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if device:
                device.close()
    if proc.returncode != 0:
        raise AssertionError(f"{label}: idle_floor ended with {proc.returncode}: {own} {errors}")
    r = Reading(label, cpu1 - cpu0, t1 - t0)
    print(f"  {label}: {r.cpu:.2f} CPU s in {r.wall:.1f} s = {r.share:.2f} % of a core; load {r.load} "
          f"(its own figure over its whole run: {own})", flush=True)
    return r


def arguments():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--period", type=float, default=30, help="seconds of each measured period, default 30")
    p.add_argument("--settle", type=float, default=60,
                   help="seconds connected before the connected idle is measured, default 60 "
                        "(the status strip's ages count tenths for their first minute)")
    a = p.parse_args()
    if a.period < 1 or a.settle < 0:
        p.error("--period must be at least 1 second and --settle not negative")
    return a


def main():
    a = arguments()
    c.require_binary()
    print(c.machine(), flush=True)
    print("uptime:", c.uptime(), flush=True)
    run = c.KestrixRun()
    try:
        time.sleep(3)  # past the fade-in
        w, h = run.app.geometry()[2:]
        print(f"  window {w} x {h}; screen panel from y {h - 24 * 22 - 2}", flush=True)
        readings = [period(run, a.period, "offline")]
        run.connect()
        if a.settle:
            readings.append(period(run, a.settle, f"connected, its first {a.settle:g} s (not the goal's)"))
        idle = period(run, a.period, f"connected, silent device, after {a.settle:g} s")
        readings.append(idle)
        base = floor(run, a.period, "idle_floor reading a silent device", with_port=True)
        readings.append(base)
        readings.append(floor(run, a.period, "idle_floor offline"))
    finally:
        run.close()
    print()
    print(c.table(["State", "CPU s", "wall s", "of one core", "Xvfb CPU s", "pixels changed (first vs last xwd)",
                   "load"], [r.row() for r in readings]))
    print(f"uptime at the end: {c.uptime()}")
    ratio = idle.share / base.share if base.cpu else float("inf")
    verdict = "met" if ratio <= GOAL else "not met"
    print(f"\nconnected idle / idle_floor reading a silent device: {ratio:.2f}; goal: at most {GOAL} ({verdict})")
    if a.settle < 60:
        print(f"(measured {a.settle:g} s after connecting: the goal counts only after the first minute, "
              "while the status strip's ages count tenths)")


if __name__ == "__main__":
    main()
