"""What the end-to-end measuring scripts share: the streams, a model of the
screen they leave, the program on Xvfb behind a pseudo-terminal, xterm running
bench/xterm_feed.py, readings from /proc (CPU time, peak memory) and the
receive ring's figures the program prints when asked to (KESTRIX_RING_STATS_MS)."""

import collections
import fcntl
import json
import os
import random
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("KESTRIX_BIN", os.path.join(ROOT, "build", "Kestrix64"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import kestrix_e2e as k  # noqa: E402
import pacing  # noqa: E402

cpu_seconds = pacing.cpu_seconds

FEED = os.path.join(ROOT, "bench", "xterm_feed.py")
PROBE = b"\x1b[6n"
ANSWER = re.compile(rb"\x1b\[(\d+);(\d+)R")
RING_SIZE = 262144
HOME = b"\x1b[2J\x1b[1;1H"  # every stream starts on a clear screen, cursor home


# ---------------------------------------------------------------- machine

def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), {model}"


def load_average():
    """The 1-minute load average: how busy the shared machine was."""
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def uptime():
    """What `uptime` prints: the time and the three load averages."""
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def ensure_xterm():
    if shutil.which("xterm"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "install", "-y", "xterm"], check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def require_binary():
    if not os.access(k.BIN, os.X_OK):
        sys.exit(f"{k.BIN} not found: build it first (cmake --build build --target Kestrix64) "
                 "or point KESTRIX_BIN at it")


# ---------------------------------------------------------------- /proc

def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


# The least interval between two of the program's receive-ring lines: every
# main tick (15 ms) gives one.
RING_STATS_MS = 10


class RingWatch:
    """Follows the receive ring through the lines the program prints on its
    standard output when started with KESTRIX_RING_STATS_MS ("ring fill F
    taken T skipdraw S", one a tick at most): the bytes held, the bytes the
    main tick has taken out since the start, and whether drawing is skipped.
    Reading them does not stop or slow the program."""

    def __init__(self, stdout_path):
        self.f = open(stdout_path, "rb")
        self.partial = b""
        self.fill = 0
        self.taken = 0
        self.skip = False
        self._read_lines()
        self.start()

    def _read_lines(self):
        chunk = self.f.read()
        if not chunk:
            return
        lines = (self.partial + chunk).split(b"\n")
        self.partial = lines.pop()
        for line in lines:
            parts = line.split()
            if len(parts) == 7 and parts[0] == b"ring":
                self.fill, self.taken = int(parts[2]), int(parts[4])
                self.skip = parts[6] == b"1"
                self.max_fill = max(getattr(self, "max_fill", 0), self.fill)
                self.skip_seen = getattr(self, "skip_seen", False) or self.skip

    def start(self):
        """Counts from here: the peak fill, a fill that turns SkipDraw on, and `consumed`, the
        bytes the main tick has taken out of the ring since."""
        self.max_fill = 0
        self.skip_seen = False
        self.samples = 0
        self.consumed = 0
        self.taken_at_start = self.taken

    def sample(self):
        self._read_lines()
        self.consumed = self.taken - self.taken_at_start
        self.samples += 1
        return self.fill

    def close(self):
        self.f.close()


# ---------------------------------------------------------------- streams

def _plain(rng, size):
    for _ in range(size // 64):
        yield bytes(rng.randrange(0x20, 0x7F) for _ in range(64))


def _lines(rng, size):
    done = 0
    while done < size:
        n = rng.randrange(1, 80)
        b = bytes(rng.randrange(0x21, 0x7F) for _ in range(n)) + b"\r\n"
        done += len(b)
        yield b


def _addressing(rng, size):
    done = 0
    while done < size:
        b = b"\x1b[%d;%dH\x1b[%d;%dm" % (rng.randrange(1, 25), rng.randrange(1, 81),
                                          rng.randrange(30, 38), rng.randrange(40, 48))
        b += bytes(rng.randrange(0x21, 0x7F) for _ in range(rng.randrange(1, 7)))
        done += len(b)
        yield b


def _graphics(rng, size):
    done = 0
    while done < size:
        if rng.randrange(2):
            b = b"\x10L %d %d %d %d\r" % (rng.randrange(800), rng.randrange(528), rng.randrange(800),
                                           rng.randrange(528))
        else:
            b = b"\x10P %d %d\r" % (rng.randrange(800), rng.randrange(528))
        done += len(b)
        yield b


def _nul(rng, size):
    for _ in range(size // 4096):
        yield bytes(4096)


KINDS = {
    "plain text": _plain,
    "scrolling lines": _lines,
    "addressing + colour": _addressing,
    "graphics commands": _graphics,
}


class Stream:
    """The bytes of one stream with a cursor-position probe after roughly
    every `probe_every` bytes (between tokens, never inside a sequence), and
    the offsets at which each probe ends."""

    def __init__(self, kind, size, probe_every=4096, seed=1):
        gen = _nul if kind == "nul" else KINDS[kind]
        parts = [HOME]
        probes = []
        length = len(HOME)
        since = 0
        for token in gen(random.Random(seed), size):
            parts.append(token)
            length += len(token)
            since += len(token)
            if since >= probe_every:
                parts.append(PROBE)
                length += len(PROBE)
                probes.append(length)
                since = 0
        parts.append(PROBE)
        length += len(PROBE)
        probes.append(length)
        self.kind = kind
        self.data = b"".join(parts)
        self.probe_ends = probes


# ---------------------------------------------------------------- screen model

def model_screen(data):
    """The 24 rows the selection view shows after `data` on a full-screen
    scroll region, and the cursor (row, column; column 81 is a pending wrap):
    printable ASCII, CR, LF, cursor addressing, SGR, clear, cursor report (no
    effect); graphics commands leave the text alone."""
    rows = [[" "] * 80 for _ in range(24)]
    col, row = 1, 1
    i, n = 0, len(data)
    csi = re.compile(rb"\x1b\[([0-9;]*)([A-Za-z])")

    def line_feed():
        nonlocal row
        if row == 24:
            rows.pop(0)
            rows.append([" "] * 80)
        else:
            row += 1

    while i < n:
        b = data[i]
        if b == 0x1B:
            m = csi.match(data, i)
            params, final = m.group(1), m.group(2)
            if final == b"H":
                r, c = (params.split(b";") + [b"", b""])[:2]
                row = min(max(int(r or 1), 1), 24)
                col = min(max(int(c or 1), 1), 80)
            elif final == b"J" and params == b"2":
                rows = [[" "] * 80 for _ in range(24)]
            i = m.end()
            continue
        if b == 0x10:
            i = data.index(b"\r", i) + 1
            if i < n and data[i] == 0x0A:
                i += 1
            continue
        if b == 0x0D:
            col = 1
        elif b == 0x0A:
            line_feed()
        elif b >= 0x20:
            if col > 80:
                col = 1
                line_feed()
            rows[row - 1][col - 1] = chr(b)
            col += 1
        i += 1
    return "\n".join("".join(r).rstrip() for r in rows), (row, col)


# ---------------------------------------------------------------- Kestrix64

class KestrixRun:
    """Xvfb, a pseudo-terminal as the port and the program connected to it."""

    def __init__(self, ring_stats=False, baud=115200):
        # ring_stats: the program prints the receive ring's lines RingWatch reads.
        env = {"KESTRIX_RING_STATS_MS": str(RING_STATS_MS)} if ring_stats else None
        self.session = k.Session(start=False)
        try:
            settings = k.settings_text(port=self.session.device.path, baud=baud)
            self.session.app = self.session.start_program(settings=settings, extra_env=env)
        except BaseException:
            self.session.close()
            raise
        self.app = self.session.app
        self.device = self.session.device
        self.pid = self.app.proc.pid
        self.x = self.session.x

    def connect(self):
        self.session.connect()
        self.device.drain(0.3)

    def screen_text(self):
        if hasattr(k, "selection_view_text"):
            return k.selection_view_text(self.app)
        return self.app.screen_text()

    def menu(self, entry, subentry=None):
        if hasattr(k, "choose_from_menu"):
            k.choose_from_menu(self.app, entry, subentry)
        else:
            self.app.menu(entry)

    def close(self):
        self.session.close()


Fed = collections.namedtuple("Fed", "seconds answers last writes")


def feed(device, stream, ring=None, deliveries=None, window=None, quiet=10.0, meter=None):
    """Writes the stream to the pseudo-terminal's master while reading the
    probe answers: as fast as the program takes it, or as `deliveries`
    (pacing.Deliveries) hands it over, or keeping at most `window` bytes
    written but not yet taken out of RxRing by the main tick (flow control, as
    a device that watches the terminal's buffer would do; needs `ring`).
    `meter` (pacing.CpuMeter) runs from the first byte to the last answer.
    Returns the seconds from the first byte written to the last answer, the
    number of answers, the last answer (row, column) and the number of writes;
    samples `ring` all along. Gives up `quiet` seconds after the last answer
    or write with answers still missing."""
    fd = device.master
    data = memoryview(stream.data)
    total = len(data)
    expected = len(stream.probe_ends)
    deliveries = deliveries or pacing.Deliveries()
    sent = answers = writes = 0
    pending = b""
    last = None
    if ring:
        ring.start()
    if meter:
        meter.start()
    t0 = time.monotonic()
    progress = t0
    while answers < expected:
        now = time.monotonic()
        if now - progress > quiet:
            raise AssertionError(f"{stream.kind}: {answers} of {expected} probe answers")
        allowed = deliveries.due(now - t0, total)
        if window is not None:
            allowed = min(allowed, ring.consumed + window)
        want_write = sent < allowed
        if deliveries.chunk is None:
            wait = 0.001 if window is not None or want_write else 0.05
        else:
            wait = deliveries.wait(now - t0)
        r, w, _ = select.select([fd], [fd] if want_write else [], [], wait)
        if w:
            try:
                sent += os.write(fd, data[sent:min(allowed, sent + 65536)])
                writes += 1
                progress = now
            except BlockingIOError:
                pass
        if r:
            try:
                pending += os.read(fd, 65536)
            except (BlockingIOError, OSError):
                pass
            found = ANSWER.findall(pending)
            if found:
                answers += len(found)
                last = tuple(int(v) for v in found[-1])
                pending = pending[pending.rfind(b"R") + 1:]
                progress = now
        if ring:
            ring.sample()
    seconds = time.monotonic() - t0
    if meter:
        meter.stop()
    return Fed(seconds, answers, last, writes)


def pty_drain_rate(device, size):
    """Floods the port with `size` NUL bytes (which the screen ignores) and
    returns the rate in bytes per second at which the program's serial thread
    empties the pseudo-terminal: from the first byte written until the
    slave's input queue is empty with everything written. The receive ring may
    overflow meanwhile; that does not slow the serial thread."""
    fd = device.master
    data = bytes(size)
    sent = 0
    t0 = time.monotonic()
    while sent < size:
        select.select([], [fd], [], 0.01)
        try:
            sent += os.write(fd, data[sent:sent + 65536])
        except BlockingIOError:
            pass
    while input_queued(device.slave) > 0:
        time.sleep(0.0005)
    return size / (time.monotonic() - t0)


def input_queued(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


# ---------------------------------------------------------------- xterm

class XtermRun:
    """xterm on the given X server, 80 x 24, running bench/xterm_feed.py with
    the given arguments; the feeder writes its figures as JSON (with the CPU
    time of xterm and of that X server while it streams)."""

    def __init__(self, x, mode, *args, font="Monospace", size=12):
        self.tmp = tempfile.mkdtemp(prefix="kestrix-bench-xterm-")
        self.result = os.path.join(self.tmp, "result.json")
        self.ready = os.path.join(self.tmp, "ready")
        env = dict(os.environ, DISPLAY=x.display, KESTRIX_BENCH_XSERVER_PID=str(x.proc.pid))
        cmd = ["xterm", "-geometry", "80x24", "-fa", font, "-fs", str(size), "-title", "bench-xterm",
               "-e", sys.executable, FEED, mode, self.result, self.ready, *map(str, args)]
        self.proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.proc.pid
        self.env = env
        k.wait_for(lambda: os.path.exists(self.ready), timeout=20, what="xterm feeder ready")

    def go(self):
        with open(self.ready + ".go", "w"):
            pass

    def wait(self, timeout=180):
        k.wait_for(lambda: os.path.exists(self.result), timeout=timeout, interval=0.05, what="xterm result")
        time.sleep(0.05)
        with open(self.result) as f:
            return json.load(f)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


def write_stream_file(folder, stream):
    path = os.path.join(folder, stream.kind.replace(" ", "_").replace("+", "") + ".bin")
    with open(path, "wb") as f:
        f.write(stream.data)
    return path


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def median(values):
    return statistics.median(values)


def table(headers, rows):
    widths = [max(len(str(h)), *(len(str(r[i])) for r in rows)) for i, h in enumerate(headers)]
    line = "| " + " | ".join(str(h).ljust(w) for h, w in zip(headers, widths)) + " |"
    out = [line, "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    for r in rows:
        out.append("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")
    return "\n".join(out)
