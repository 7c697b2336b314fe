"""Runs inside xterm (xterm -e python3 xterm_feed.py MODE RESULT READY ...)
and plays the device: writes a stream to its terminal and times the answers
to cursor-position probes, or times typed keys. Its figures go to RESULT as
JSON. It creates READY once set up and starts when READY.go appears, so the
driver can read xterm's CPU time at the start. When streaming, it reads the
CPU time of xterm (its parent) and of the X server whose process id is in
KESTRIX_BENCH_XSERVER_PID, if set, at the first byte and at the last answer;
its own CPU time is not among them.

  throughput RESULT READY STREAM                 as fast as xterm takes it
  paced      RESULT READY STREAM CHUNK MS        CHUNK bytes every MS milliseconds
  probes     RESULT READY COUNT                  COUNT probe round trips, one at a time
  keys       RESULT READY COUNT                  arrival time of COUNT typed bytes
"""

import fcntl
import json
import os
import re
import select
import sys
import time
import tty

from pacing import CpuMeter, Deliveries

PROBE = b"\x1b[6n"
ANSWER = re.compile(rb"\x1b\[(\d+);(\d+)R")


def nonblocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def write_stream(data, deliveries, meter):
    """Writes data to the terminal as `deliveries` hands it over, reading the
    probe answers meanwhile so neither direction can block the other; `meter`
    runs from the first byte to the last answer. Returns (seconds until the
    last answer, answers, writes)."""
    expected = data.count(PROBE)
    view = memoryview(data)
    sent = answers = writes = 0
    pending = b""
    meter.start()
    t0 = time.monotonic()
    while answers < expected:
        elapsed = time.monotonic() - t0
        allowed = deliveries.due(elapsed, len(data))
        want = sent < allowed
        r, w, _ = select.select([0], [1] if want else [], [], deliveries.wait(elapsed))
        if w:
            try:
                sent += os.write(1, view[sent:min(allowed, sent + 65536)])
                writes += 1
            except BlockingIOError:
                pass
        if r:
            try:
                pending += os.read(0, 65536)
            except BlockingIOError:
                pass
            found = ANSWER.findall(pending)
            if found:
                answers += len(found)
                pending = pending[pending.rfind(b"R") + 1:]
    seconds = time.monotonic() - t0
    meter.stop()
    return seconds, answers, writes


def stream_meter():
    """xterm and, when named, its X server."""
    pids = {"terminal": os.getppid()}
    if os.environ.get("KESTRIX_BENCH_XSERVER_PID"):
        pids["xserver"] = int(os.environ["KESTRIX_BENCH_XSERVER_PID"])
    return CpuMeter(pids)


def probes(count):
    times = []
    for _ in range(count):
        t0 = time.monotonic()
        os.write(1, PROBE)
        got = b""
        while not ANSWER.search(got):
            select.select([0], [], [], 1.0)
            try:
                got += os.read(0, 64)
            except BlockingIOError:
                pass
        times.append(time.monotonic() - t0)
    return times


def keys(count):
    arrivals = []
    while len(arrivals) < count:
        select.select([0], [], [], 1.0)
        try:
            chunk = os.read(0, 64)
        except BlockingIOError:
            continue
        now = time.monotonic()
        arrivals += [[now, b] for b in chunk]
    return arrivals


def main():
    mode, result, ready = sys.argv[1:4]
    args = sys.argv[4:]
    tty.setraw(0)
    nonblocking(0)
    nonblocking(1)
    data = b""
    if mode in ("throughput", "paced"):
        with open(args[0], "rb") as f:
            data = f.read()
    with open(ready, "w"):
        pass
    while not os.path.exists(ready + ".go"):
        time.sleep(0.005)
    out = {}
    if mode in ("throughput", "paced"):
        deliveries = Deliveries(int(args[1]), float(args[2]) / 1000) if mode == "paced" else Deliveries()
        meter = stream_meter()
        out["seconds"], out["answers"], out["writes"] = write_stream(data, deliveries, meter)
        out["bytes"] = len(data)
        out["cpu"], out["pids"] = meter.spent, meter.pids
    elif mode == "probes":
        out["times"] = probes(int(args[0]))
    elif mode == "keys":
        out["arrivals"] = keys(int(args[0]))
    tmp = result + ".tmp"
    with open(tmp, "w") as f:
        json.dump(out, f)
    os.rename(tmp, result)
    time.sleep(30)  # the driver reads xterm's CPU time, then ends it


if __name__ == "__main__":
    main()
