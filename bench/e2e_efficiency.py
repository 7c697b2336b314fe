"""CPU cost at the fastest line speed, 460800 baud (8N1: 46 080 bytes/s),
against xterm. The same scrolling lines, with a cursor-position probe after
every 4 KiB, go to Kestrix64 through a pseudo-terminal and to xterm (written
by bench/xterm_feed.py to its terminal), each on an Xvfb of its own. A USB
serial adapter hands the bytes to the host in packets, so the stream is
delivered in two sizes, like two kinds of adapter:

    1 ms deliveries:  46 bytes every 1 ms    (CP210x-like)
    10 ms deliveries: 461 bytes every 10 ms  (FTDI-like)

Counted on each side, from the first byte to the answer to the last probe:
the CPU time (utime + stime of all threads, /proc/<pid>/stat) of the
terminal and of its X server, since drawing costs the server too. The
feeder's own CPU time is never counted. For each delivery size the runs
alternate (Kestrix64, xterm, Kestrix64, xterm...) so that both sides see the
same load on a shared machine; each pair gives the ratio
(Kestrix64 + its X server) / (xterm + its X server), and the goal is a
median of at most 0.5. After each of its runs, outside the measured time,
Kestrix64's screen text (through "select/copy text") and last cursor answer
are compared with a model of the stream: a run that leaves the screen behind
says so in the table (the pixels are not checked).

    python3 bench/e2e_efficiency.py [--size MB] [--runs N] [--deliveries 1,10]

KESTRIX_BIN names the program (default build/Kestrix64)."""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as c  # noqa: E402
from pacing import CpuMeter, Deliveries  # noqa: E402

BAUD = 460800
RATE = BAUD // 10  # bytes per second: 8 data bits, a start and a stop bit
GOAL = 0.5
ADAPTERS = {1: "CP210x-like", 10: "FTDI-like"}


def deliveries(ms):
    """Every `ms` milliseconds, what the line brought in meanwhile."""
    return Deliveries(round(RATE * ms / 1000), ms / 1000)


class Reading:
    """One side's figures from one run."""

    def __init__(self, spent, seconds, answers, writes, size, screen="-"):
        self.program = spent["terminal"]
        self.xserver = spent["xserver"]
        self.seconds = seconds
        self.answers = answers
        self.mean_write = size / writes if writes else 0
        self.screen = screen  # whether the screen ended as the stream leaves it
        self.load = c.load_average()

    @property
    def total(self):
        return self.program + self.xserver


def screen_check(run, fed, model):
    """After the measured time: the screen's text (read through "select/copy
    text") and the last answer's cursor against the model of the stream, so
    that a saving cannot come from leaving the screen behind."""
    want_text, want_cursor = model
    if fed.last != want_cursor:
        return f"NO: cursor {fed.last}, not {want_cursor}"
    time.sleep(0.3)
    text = run.screen_text()
    if text != want_text:
        print(f"  screen differs from the model\n--- got\n{text}\n--- model\n{want_text}", flush=True)
        return "NO: text differs"
    return "yes"


def kestrix_side(stream, pace, model):
    run = c.KestrixRun(baud=BAUD)
    try:
        time.sleep(2)  # past the window's fade-in
        run.connect()
        meter = CpuMeter({"terminal": run.pid, "xserver": run.x.proc.pid})
        fed = c.feed(run.device, stream, deliveries=pace, meter=meter)
        screen = screen_check(run, fed, model)
    finally:
        run.close()
    return Reading(meter.spent, fed.seconds, fed.answers, fed.writes, len(stream.data), screen)


def xterm_side(stream, pace, path):
    x = c.k.XServer()
    try:
        xt = c.XtermRun(x, "paced", path, pace.chunk, pace.interval * 1000)
        try:
            time.sleep(2)  # let xterm settle after mapping its window
            xt.go()
            r = xt.wait(timeout=len(stream.data) / RATE + 60)
        finally:
            xt.close()
    finally:
        x.stop()
    if r["pids"] != {"terminal": xt.pid, "xserver": x.proc.pid}:
        raise AssertionError(f"the feeder measured processes {r['pids']}, not xterm {xt.pid} "
                             f"and its X server {x.proc.pid}")
    return Reading(r["cpu"], r["seconds"], r["answers"], r["writes"], len(stream.data))


def check_answers(name, reading, stream):
    if reading.answers != len(stream.probe_ends):
        raise AssertionError(f"{name}: {reading.answers} of {len(stream.probe_ends)} probes answered")


def describe(name, reading):
    checked = "" if reading.screen == "-" else f", screen = model: {reading.screen}"
    return (f"{name}: {reading.program:.2f} + X {reading.xserver:.2f} = {reading.total:.2f} CPU s "
            f"over {reading.seconds:.1f} s, {reading.mean_write:.0f} bytes a write, load {reading.load}{checked}")


def ratio(ours, theirs):
    return ours.total / theirs.total if theirs.total else float("inf")


def report(title, pairs):
    rows = []
    for n, (ours, theirs) in enumerate(pairs, 1):
        rows.append([n, f"{ours.program:.2f}", f"{ours.xserver:.2f}", f"{ours.total:.2f}",
                     f"{theirs.program:.2f}", f"{theirs.xserver:.2f}", f"{theirs.total:.2f}",
                     f"{ratio(ours, theirs):.2f}", f"{ours.load} / {theirs.load}", ours.screen])
    median = c.median([ratio(o, t) for o, t in pairs])
    print(f"\n{title}")
    print(c.table(["Run", "Kestrix64 CPU s", "its X server", "sum", "xterm CPU s", "its X server", "sum",
                   "(Kestrix64+X) / (xterm+X)", "load (K / x)", "Kestrix64 screen = model"], rows))
    verdict = "met" if median <= GOAL else "not met"
    print(f"median ratio {median:.2f}; goal: at most {GOAL} ({verdict})", flush=True)
    return median


def measure(stream, model, ms, runs, path):
    pace = deliveries(ms)
    title = f"{ms} ms deliveries ({pace.describe()}, {ADAPTERS.get(ms, 'adapter')})"
    print(f"\n{title}", flush=True)
    pairs = []
    for n in range(1, runs + 1):
        ours = kestrix_side(stream, pace, model)
        print(f"  run {n} {describe('Kestrix64', ours)}", flush=True)
        check_answers("Kestrix64", ours, stream)
        theirs = xterm_side(stream, pace, path)
        print(f"  run {n} {describe('xterm', theirs)}", flush=True)
        check_answers("xterm", theirs, stream)
        pairs.append((ours, theirs))
    return title, pairs


def arguments():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--size", type=float, default=1.0, help="MB (10^6 bytes) of scrolling lines, default 1")
    p.add_argument("--runs", type=int, default=3, help="pairs of runs per delivery size, default 3")
    p.add_argument("--deliveries", default="1,10",
                   help="milliseconds between deliveries, comma-separated, default 1,10")
    a = p.parse_args()
    if a.size <= 0 or a.runs < 1:
        p.error("--size must be above 0 and --runs at least 1")
    try:
        a.deliveries = [int(v) for v in a.deliveries.split(",")]
    except ValueError:
        p.error(f"--deliveries: whole milliseconds separated by commas, not {a.deliveries!r}")
    if any(ms < 1 for ms in a.deliveries):
        p.error("--deliveries: at least 1 ms")
    return a


def main():
    a = arguments()
    c.require_binary()
    c.ensure_xterm()
    print(c.machine(), flush=True)
    stream = c.Stream("scrolling lines", int(a.size * 1e6))
    print(f"{len(stream.data)} bytes of scrolling lines at {BAUD} baud ({RATE} bytes/s, "
          f"{len(stream.data) / RATE:.1f} s), {len(stream.probe_ends)} probes; uptime: {c.uptime()}",
          flush=True)
    model = c.model_screen(stream.data)
    with tempfile.TemporaryDirectory(prefix="kestrix-bench-") as folder:
        path = c.write_stream_file(folder, stream)
        for ms in a.deliveries:
            report(*measure(stream, model, ms, a.runs, path))
    print(f"\nuptime at the end: {c.uptime()}")


if __name__ == "__main__":
    main()
