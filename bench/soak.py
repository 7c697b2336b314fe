"""Soak: Kestrix64 fed a mixed stream (text, colours and cursor moves, erases,
graphics commands; no BEL) at the byte rate of 460800 baud for a long time,
with a cursor-position probe every second.

Each one-second chunk ends with an absolute cursor move to a position drawn
at random and the probe ESC [ 6 n, so the answer expected for every probe is
known. Every 10 s the script samples the program's resident memory (VmRSS)
and CPU time; every probe's latency (probe written to answer read) is kept.

    python3 bench/soak.py [duration, default 4h]   (e.g. 120, 90s, 30m, 4h)
                          [--rate BYTES_PER_S, default 46080] [--seed N]

Passes (exit 0) when every probe was answered with the expected position,
memory did not grow (after a warm-up, the median VmRSS of the last quarter is
within 10 % or 5 MiB of the first quarter's) and latency stayed flat (p99 of
the last quarter at most twice the first quarter's plus 20 ms). Prints a
summary table either way. KESTRIX_BIN names the program (default
build/Kestrix64)."""

import argparse
import os
import random
import re
import select
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("KESTRIX_BIN", os.path.join(ROOT, "build", "Kestrix64"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import kestrix_e2e as k  # noqa: E402

ANSWER = re.compile(rb"\x1b\[(\d+);(\d+)R")
SAMPLE_EVERY = 10.0
SLICES_PER_SECOND = 10
PROBE_TIMEOUT = 5.0
CLK_TCK = os.sysconf("SC_CLK_TCK")


def duration_seconds(text):
    units = {"s": 1, "m": 60, "h": 3600}
    if text and text[-1] in units:
        return float(text[:-1]) * units[text[-1]]
    return float(text)


# ---------------------------------------------------------------- the stream

def _text(rng):
    n = rng.randrange(1, 90)
    return bytes(rng.randrange(0x20, 0x7F) for _ in range(n)) + (b"\r\n" if rng.randrange(3) else b"")


def _escapes(rng):
    choice = rng.randrange(6)
    if choice == 0:
        return b"\x1b[%d;%dm" % (rng.randrange(30, 38), rng.randrange(40, 48))
    if choice == 1:
        return b"\x1b[%d;%dH" % (rng.randrange(1, 25), rng.randrange(1, 81))
    if choice == 2:
        return b"\x1b[%d%s" % (rng.randrange(1, 10), bytes([rng.choice(b"ABCD")]))
    if choice == 3:
        return b"\x1b[%dK" % rng.randrange(3)
    if choice == 4:
        return b"\x1b[0m\x1b[%dL" % rng.randrange(1, 3) if rng.randrange(2) else b"\x1b[%dM" % rng.randrange(1, 3)
    return b"\x1b7\x1b[1;1Hsaved\x1b8" if rng.randrange(2) else b"\x1b[J"


def _graphics(rng):
    choice = rng.randrange(6)
    if choice == 0:
        return b"\x10INK %d %d %d %d\r" % (rng.randrange(256), rng.randrange(256), rng.randrange(256),
                                           rng.randrange(1, 4))
    if choice == 1:
        return b"\x10L %d %d %d %d\r" % (rng.randrange(800), rng.randrange(528), rng.randrange(800),
                                          rng.randrange(528))
    if choice == 2:
        return b"\x10P %d %d\r\n" % (rng.randrange(800), rng.randrange(528))
    if choice == 3:
        x, y = rng.randrange(700), rng.randrange(430)
        return b"\x10ARC %d %d %d %d %d %d\r" % (x, y, x + rng.randrange(5, 100), y + rng.randrange(5, 100),
                                                 rng.randrange(360), rng.randrange(360))
    if choice == 4:
        x, y = rng.randrange(700), rng.randrange(430)
        return b"\x10C %d %d %d %d\r" % (x, y, x + rng.randrange(100), y + rng.randrange(100))
    return b"\x10S 320 10 620 200 -4 0\r"


def chunk(rng, size):
    """About `size` bytes of mixed tokens (never a partial one), ending with
    a move to a random cell and the probe; returns (bytes, (row, col))."""
    makers = (_text, _text, _escapes, _graphics)
    parts, length = [], 0
    while length < size:
        token = rng.choice(makers)(rng)
        parts.append(token)
        length += len(token)
    row, col = rng.randrange(1, 25), rng.randrange(1, 81)
    parts.append(b"\x1b[0m\x1b[%d;%dH\x1b[6n" % (row, col))
    return b"".join(parts), (row, col)


# ---------------------------------------------------------------- /proc

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise KeyError("VmRSS")


def percentile(values, q):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(round(q / 100 * (len(s) - 1))))]


# ---------------------------------------------------------------- the run

class Soak:
    def __init__(self, device, pid, rate, seed):
        self.device = device
        self.pid = pid
        self.rate = rate
        self.rng = random.Random(seed)
        self.pending = []       # (sent time, expected (row, col)) in order
        self.latencies = []     # (sent time, seconds)
        self.wrong = []
        self.missed = 0
        self.probes = 0
        self.bytes_sent = 0
        self.samples = []       # (time, VmRSS KiB, CPU seconds)
        self.buffer = b""

    def collect(self, timeout):
        """Reads what the program sent within timeout; matches answers to the
        probes in order."""
        r, _, _ = select.select([self.device.master], [], [], max(0.0, timeout))
        if r:
            try:
                self.buffer += os.read(self.device.master, 65536)
            except (BlockingIOError, OSError):
                pass
        now = time.monotonic()
        while True:
            m = ANSWER.search(self.buffer)
            if not m or not self.pending:
                break
            self.buffer = self.buffer[m.end():]
            sent, want = self.pending.pop(0)
            got = (int(m.group(1)), int(m.group(2)))
            if got != want:
                self.wrong.append((want, got))
            self.latencies.append((sent, now - sent))
        while self.pending and now - self.pending[0][0] > PROBE_TIMEOUT:
            self.pending.pop(0)
            self.missed += 1

    def sleep_until(self, t):
        while True:
            left = t - time.monotonic()
            if left <= 0:
                return
            self.collect(left)

    def sample(self):
        self.samples.append((time.monotonic(), rss_kib(self.pid), cpu_seconds(self.pid)))

    def second(self, start):
        """One second of stream, written in even slices, the probe last."""
        data, want = chunk(self.rng, self.rate - 16)
        step = -(-len(data) // SLICES_PER_SECOND)
        for i in range(SLICES_PER_SECOND):
            piece = data[i * step:(i + 1) * step]
            if i == SLICES_PER_SECOND - 1:
                # The probe's clock starts when the probe itself is written.
                self.device.send(piece[:-4])
                self.pending.append((time.monotonic(), want))
                self.device.send(piece[-4:])
            else:
                self.device.send(piece)
            self.bytes_sent += len(piece)
            self.sleep_until(start + (i + 1) / SLICES_PER_SECOND)
        self.probes += 1

    def run(self, duration):
        t0 = time.monotonic()
        self.sample()
        next_sample = t0 + SAMPLE_EVERY
        n = 0
        while time.monotonic() - t0 < duration:
            self.second(t0 + n)
            n += 1
            if time.monotonic() >= next_sample:
                self.sample()
                next_sample += SAMPLE_EVERY
        end = time.monotonic() + PROBE_TIMEOUT
        while self.pending and time.monotonic() < end:
            self.collect(0.05)
        self.missed += len(self.pending)
        self.pending = []
        self.sample()
        self.wall = time.monotonic() - t0
        self.t0 = t0


def quarters(items, t0, duration, warmup):
    """Splits (time, ...) items after the warm-up into the first and last
    quarter of the rest of the run."""
    span = duration - warmup
    first = [x for x in items if warmup <= x[0] - t0 < warmup + span / 4]
    last = [x for x in items if x[0] - t0 >= duration - span / 4]
    return first, last


def judge(soak, duration):
    warmup = min(60.0, duration * 0.1)
    rows, ok = [], True
    answered = len(soak.latencies)
    correct = answered - len(soak.wrong)
    probes_ok = soak.probes > 0 and correct == soak.probes and soak.missed == 0
    ok &= probes_ok
    rows.append(("probes sent / answered / right", f"{soak.probes} / {answered} / {correct}",
                 "ok" if probes_ok else "FAIL"))

    first, last = quarters(soak.samples, soak.t0, soak.wall, warmup)
    if first and last:
        m1 = statistics.median(r for _, r, _ in first) / 1024
        m2 = statistics.median(r for _, r, _ in last) / 1024
        mem_ok = m2 <= m1 + max(5.0, 0.10 * m1)
        rows.append(("VmRSS median, first / last quarter", f"{m1:.1f} / {m2:.1f} MiB", "ok" if mem_ok else "FAIL"))
    else:
        mem_ok = False
        rows.append(("VmRSS median, first / last quarter", "too few samples", "FAIL"))
    ok &= mem_ok

    lat1 = [lat for _, lat in quarters(soak.latencies, soak.t0, soak.wall, warmup)[0]]
    lat2 = [lat for _, lat in quarters(soak.latencies, soak.t0, soak.wall, warmup)[1]]
    p1, p2 = percentile(lat1, 99) * 1000, percentile(lat2, 99) * 1000
    lat_ok = bool(lat1 and lat2) and p2 <= 2 * p1 + 20
    ok &= lat_ok
    rows.append(("probe latency p99, first / last quarter", f"{p1:.1f} / {p2:.1f} ms", "ok" if lat_ok else "FAIL"))
    return ok, rows


def report(soak, duration, rows, ok):
    all_lat = [lat * 1000 for _, lat in soak.latencies]
    cpu = soak.samples[-1][2] - soak.samples[0][2]
    span = soak.samples[-1][0] - soak.samples[0][0]
    facts = [
        ("duration", f"{soak.wall:.0f} s (asked {duration:.0f} s)", ""),
        ("bytes sent", f"{soak.bytes_sent} ({soak.bytes_sent / soak.wall:.0f} bytes/s)", ""),
        ("VmRSS start / end", f"{soak.samples[0][1] / 1024:.1f} / {soak.samples[-1][1] / 1024:.1f} MiB", ""),
        ("CPU time", f"{cpu:.1f} s ({100 * cpu / span:.1f} % of one core)", ""),
        ("probe latency p50 / p99 / max", f"{percentile(all_lat, 50):.1f} / {percentile(all_lat, 99):.1f} / "
                                          f"{max(all_lat) if all_lat else float('nan'):.1f} ms", ""),
    ] + rows
    width = max(len(a) for a, _, _ in facts)
    print()
    for a, b, c in facts:
        print(f"  {a:<{width}}  {b:<34} {c}")
    for want, got in soak.wrong[:5]:
        print(f"  wrong answer: expected {want}, got {got}")
    if soak.missed:
        print(f"  {soak.missed} probes unanswered")
    print("PASS" if ok else "FAIL", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("duration", nargs="?", default="4h")
    parser.add_argument("--rate", type=int, default=46080)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    duration = duration_seconds(args.duration)
    if not os.access(k.BIN, os.X_OK):
        sys.exit(f"{k.BIN} not found: build it first or point KESTRIX_BIN at it")
    with k.Session(settings=None) as s:
        s.connect()
        s.device.drain(0.2)
        soak = Soak(s.device, s.app.proc.pid, args.rate, args.seed)
        print(f"soak: {duration:.0f} s at {args.rate} bytes/s, probe every second, memory every "
              f"{SAMPLE_EVERY:.0f} s", flush=True)
        soak.run(duration)
        alive = s.app.alive()
    ok, rows = judge(soak, duration)
    if not alive:
        rows.append(("program alive at the end", "no", "FAIL"))
        ok = False
    report(soak, duration, rows, ok)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
