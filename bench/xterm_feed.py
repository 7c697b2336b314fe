"""Runs inside xterm (xterm -e python3 xterm_feed.py MODE RESULT READY ...)
and plays the device: writes a stream to its terminal and times the answers
to cursor-position probes, or times typed keys. Its figures go to RESULT as
JSON. It creates READY once set up and starts when READY.go appears, so the
driver can read xterm's CPU time at the start.

  throughput RESULT READY STREAM         as fast as xterm takes it
  paced      RESULT READY STREAM RATE    RATE bytes per second
  probes     RESULT READY COUNT          COUNT probe round trips, one at a time
  keys       RESULT READY COUNT          arrival time of COUNT typed bytes
"""

import fcntl
import json
import os
import re
import select
import sys
import time
import tty

PROBE = b"\x1b[6n"
ANSWER = re.compile(rb"\x1b\[(\d+);(\d+)R")


def nonblocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def write_stream(data, rate=None):
    """Writes data to the terminal (at rate bytes/s if given), reading the
    probe answers meanwhile so neither direction can block the other.
    Returns (seconds until the last answer, answers)."""
    expected = data.count(PROBE)
    view = memoryview(data)
    sent = answers = 0
    pending = b""
    t0 = time.monotonic()
    while answers < expected:
        now = time.monotonic()
        allowed = len(data) if rate is None else min(len(data), int((now - t0) * rate) + 1)
        want = sent < allowed
        r, w, _ = select.select([0], [1] if want else [], [], 0.001 if rate or want else 0.05)
        if w:
            try:
                sent += os.write(1, view[sent:min(allowed, sent + 65536)])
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
    return time.monotonic() - t0, answers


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
    if mode == "throughput":
        out["seconds"], out["answers"] = write_stream(data)
        out["bytes"] = len(data)
    elif mode == "paced":
        out["seconds"], out["answers"] = write_stream(data, float(args[1]))
        out["bytes"] = len(data)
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
