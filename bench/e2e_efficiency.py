"""CPU cost at the fastest line speed: the same 1 MB of scrolling lines paced
at 46 080 bytes/s (460800 baud, 8N1) goes to Kestrix64 through a
pseudo-terminal and to xterm (written by bench/xterm_feed.py to its terminal),
one after the other on the same X server. Each process's CPU time (utime +
stime of all its threads, /proc/<pid>/stat) is taken from the first byte to
the answer to the stream's last cursor-position probe. The feeder's own CPU
is not counted on either side.

    python3 bench/e2e_efficiency.py [size in MB, default 1]

KESTRIX_BIN names the program (default build/Kestrix64)."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as c  # noqa: E402

RATE = 46080


def kestrix_side(stream):
    run = c.KestrixRun()
    try:
        run.connect()
        cpu0 = c.cpu_seconds(run.pid)
        seconds, answers, _ = c.feed(run.device, stream, rate=RATE)
        cpu = c.cpu_seconds(run.pid) - cpu0
    finally:
        run.close()
    return cpu, seconds, answers


def xterm_side(stream):
    x = c.k.XServer()
    folder = tempfile.mkdtemp(prefix="kestrix-bench-")
    path = c.write_stream_file(folder, stream)
    try:
        xt = c.XtermRun(x, "paced", path, RATE)
        try:
            time.sleep(0.5)  # let xterm settle after mapping its window
            cpu0 = c.cpu_seconds(xt.pid)
            xt.go()
            r = xt.wait(timeout=stream_seconds(stream) + 60)
            cpu = c.cpu_seconds(xt.pid) - cpu0
        finally:
            xt.close()
    finally:
        os.unlink(path)
        os.rmdir(folder)
        x.stop()
    return cpu, r["seconds"], r["answers"]


def stream_seconds(stream):
    return len(stream.data) / RATE


def main():
    size = int(float(sys.argv[1] if len(sys.argv) > 1 else 1) * 1e6)
    c.require_binary()
    c.ensure_xterm()
    print(c.machine(), flush=True)
    stream = c.Stream("scrolling lines", size)
    ours = kestrix_side(stream)
    print(f"  Kestrix64: {ours[0]:.2f} CPU s over {ours[1]:.1f} s, answers {ours[2]}/{len(stream.probe_ends)}",
          flush=True)
    theirs = xterm_side(stream)
    print(f"  xterm: {theirs[0]:.2f} CPU s over {theirs[1]:.1f} s, answers {theirs[2]}/{len(stream.probe_ends)}",
          flush=True)
    print()
    print(c.table(["Program", "CPU seconds", "wall seconds", "CPU % of one core", "probe answers"], [
        ["Kestrix64", f"{ours[0]:.2f}", f"{ours[1]:.1f}", f"{100 * ours[0] / ours[1]:.1f}",
         f"{ours[2]}/{len(stream.probe_ends)}"],
        ["xterm", f"{theirs[0]:.2f}", f"{theirs[1]:.1f}", f"{100 * theirs[0] / theirs[1]:.1f}",
         f"{theirs[2]}/{len(stream.probe_ends)}"],
    ]))
    ratio = ours[0] / theirs[0] if theirs[0] else float("inf")
    print(f"\nKestrix64 / xterm CPU: {ratio:.2f} (goal: at most 0.5)")


if __name__ == "__main__":
    main()
