"""A minute at the line's own byte rate: the real Kestrix64 on Xvfb, connected
to a pseudo-terminal at the lowest and the highest speed added after 460800
(74880 and 4000000 baud), takes text as fast as that line would carry it,
8N1 being ten bits a byte: 7488 and 400 000 bytes/s. A pseudo-terminal has
no clock of its own: it holds the speed in its settings (read back with
TCGETS2 before the run) and this script paces the bytes, in 100 slices a
second.

The text is log lines (a running number, 1 to 100 printable bytes, CR LF)
with a cursor-position probe (ESC [ 6 n) at a random cell at the end of each
second; the last second starts on a cleared screen. Nothing may be lost:
every byte written must come out of the receive ring through the main tick
(the count the program prints for measuring scripts, KESTRIX_RING_STATS_MS), every
probe must be answered in order with its cell, and the screen read back
through "select/copy text" must match a model of the last second. Prints
per speed the bytes sent, taken out of the ring and lost, the rate reached,
the ring's peak fill, probe latency and the program's CPU time; exits 1 when
anything was lost or wrong.

    python3 bench/line_speeds.py [seconds, default 60] [baud ..., default 74880 4000000]

KESTRIX_BIN names the program (default build/Kestrix64)."""

import os
import random
import select
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as c  # noqa: E402
from test_port_failures import line_speed  # noqa: E402  (tests/e2e is on the path through e2e_common)

SLICES = 100
BITS_PER_BYTE = 10  # start bit, 8 data bits, stop bit
POOL = bytes(random.Random(7).randrange(0x21, 0x7F) for _ in range(1 << 16))


def second_of_text(rng, size, number, clear):
    """Exactly size bytes: log lines numbered from `number`, cut to fit, then
    a move to a random cell and the probe; a cleared screen first when
    clear. Returns (bytes, the probe's cell, the next line number)."""
    row, col = rng.randrange(1, 25), rng.randrange(1, 81)
    tail = b"\x1b[%d;%dH\x1b[6n" % (row, col)
    parts = [c.HOME] if clear else []
    room = size - len(tail) - sum(map(len, parts))
    while room > 0:
        n = rng.randrange(1, 101)
        at = rng.randrange(len(POOL) - n)
        line = (b"%08d " % number + POOL[at:at + n] + b"\r\n")[:room]
        parts.append(line)
        room -= len(line)
        number += 1
    return b"".join(parts) + tail, (row, col), number


class SpeedRun:
    """Xvfb, a pseudo-terminal as the port, and the program remembering the
    port at `baud`, connected by Ctrl+Space."""

    def __init__(self, baud):
        self.baud = baud
        self.tmp = tempfile.mkdtemp(prefix="kestrix-bench-speed-")
        self.x = c.k.XServer()
        self.device = c.k.Device(self.tmp)
        config = os.path.join(self.tmp, "config")
        os.makedirs(config)
        with open(os.path.join(config, "Kestrix64.cfg"), "w") as f:
            f.write(c.k.settings_text(port=self.device.path, baud=baud))
        self.app = c.k.Kestrix(self.x, config, {"KESTRIX_RING_STATS_MS": str(c.RING_STATS_MS)})
        self.pid = self.app.proc.pid

    def connect(self):
        self.app.chord("ctrl", "space")
        want = f"{self.device.path}:{self.baud}   "
        c.k.wait_for(lambda: self.app.name().startswith(want), timeout=5, what=f"caption {want!r}")
        held = line_speed(self.device.slave)[1:]
        if held != (self.baud, self.baud):
            raise AssertionError(f"the pseudo-terminal holds {held}, not {self.baud}")
        self.device.drain(0.3)

    def close(self):
        try:
            self.app.kill()
        finally:
            self.device.close()
            self.x.stop()
            shutil.rmtree(self.tmp, ignore_errors=True)


class Feeder:
    """Writes the stream at its pace, reads the probe answers, and samples
    the receive ring while it waits."""

    def __init__(self, device, ring):
        self.fd = device.master
        self.ring = ring
        self.pending = []     # (time the probe was written, cell)
        self.latencies = []
        self.wrong = []
        self.buffer = b""
        self.sent = 0

    def collect(self, timeout):
        r, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if r:
            try:
                self.buffer += os.read(self.fd, 65536)
            except (BlockingIOError, OSError):
                pass
        now = time.monotonic()
        answers = list(c.ANSWER.finditer(self.buffer))
        for m in answers:
            sent, want = self.pending.pop(0) if self.pending else (now, None)
            got = (int(m.group(1)), int(m.group(2)))
            if got != want:
                self.wrong.append((want, got))
            self.latencies.append(now - sent)
        if answers:
            self.buffer = self.buffer[answers[-1].end():]
        self.ring.sample()

    def write(self, piece):
        view = memoryview(piece)
        while view:
            try:
                n = os.write(self.fd, view)
                view = view[n:]
                self.sent += n
            except BlockingIOError:
                self.collect(0.002)

    def until(self, t):
        while time.monotonic() < t:
            self.collect(t - time.monotonic())

    def second(self, data, cell, start):
        step = -(-len(data) // SLICES)
        for i in range(SLICES):
            piece = data[i * step:(i + 1) * step]
            if i == SLICES - 1:
                # The probe's clock starts when the probe itself is written.
                self.write(piece[:-4])
                self.pending.append((time.monotonic(), cell))
                self.write(piece[-4:])
            else:
                self.write(piece)
            self.until(start + (i + 1) / SLICES)


def measure(baud, seconds, seed=1):
    rate = baud // BITS_PER_BYTE
    run = SpeedRun(baud)
    try:
        run.connect()
        ring = c.RingWatch(run.app.stdout_path)
        feeder = Feeder(run.device, ring)
        rng = random.Random(seed)
        number = 0
        cpu0 = c.cpu_seconds(run.pid)
        t0 = time.monotonic()
        ring.start()
        for s in range(seconds):
            data, cell, number = second_of_text(rng, rate, number, clear=s == seconds - 1)
            feeder.second(data, cell, t0 + s)
        wrote = time.monotonic() - t0
        # Everything written is taken out of the ring and every probe answered.
        deadline = time.monotonic() + 15
        while (feeder.pending or ring.consumed < feeder.sent) and time.monotonic() < deadline:
            feeder.collect(0.01)
        cpu = c.cpu_seconds(run.pid) - cpu0
        span = time.monotonic() - t0
        want_text, _ = c.model_screen(data)
        text = c.k.selection_view_text(run.app)
        ring.close()
        return {
            "baud": baud, "rate": rate, "sent": feeder.sent, "taken": ring.consumed,
            "lost": feeder.sent - ring.consumed, "wrote": wrote, "seconds": seconds,
            "peak": 100 * ring.max_fill / c.RING_SIZE, "skip": ring.skip_seen,
            "probes": seconds, "answered": len(feeder.latencies), "wrong": feeder.wrong,
            "latency": sorted(feeder.latencies), "cpu": cpu, "span": span,
            "screen_ok": text == want_text, "alive": run.app.alive(),
        }
    finally:
        run.close()


def verdict(r):
    return (r["lost"] == 0 and r["sent"] == r["rate"] * r["seconds"] and r["answered"] == r["probes"]
            and not r["wrong"] and r["screen_ok"] and r["alive"])


def main():
    args = sys.argv[1:]
    seconds = int(args[0]) if args else 60
    bauds = [int(a) for a in args[1:]] or [74880, 4000000]
    c.require_binary()
    print(c.machine(), flush=True)
    rows, ok = [], True
    for baud in bauds:
        print(f"{baud} baud: {baud // BITS_PER_BYTE} bytes/s for {seconds} s ...", flush=True)
        r = measure(baud, seconds)
        good = verdict(r)
        ok &= good
        lat = r["latency"]
        rows.append([baud, r["sent"], r["taken"], r["lost"], f"{r['sent'] / r['wrote']:.0f}",
                     f"{r['wrote']:.1f}", f"{r['peak']:.1f} %", f"{r['answered']}/{r['probes']}",
                     f"{1000 * c.percentile(lat, 50):.0f} / {1000 * c.percentile(lat, 99):.0f} ms" if lat else "-",
                     "yes" if r["screen_ok"] else "NO",
                     f"{r['cpu']:.1f} s ({100 * r['cpu'] / r['span']:.1f} %)", "ok" if good else "FAIL"])
        for want, got in r["wrong"][:5]:
            print(f"  wrong answer: expected {want}, got {got}", flush=True)
    print()
    print(c.table(["baud", "bytes sent", "taken from the ring", "lost", "bytes/s reached", "seconds writing",
                   "RxRing peak", "probes answered", "probe p50 / p99", "screen = model",
                   "Kestrix64 CPU (of one core)", ""], rows))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
