"""Latency: the round trip of a cursor-position probe (ESC [ 6 n written to
the port until the answer ESC [ r ; c R is read back), 1000 probes one at a
time with a random pause of 0-20 ms between them so that they meet the serial
thread's 20 ms rhythm at every phase; and a typed key (xdotool key) until its
byte is read on the wire, timed from just before xdotool starts (so xdotool's
own start-up is included). The same two are measured on xterm, where
bench/xterm_feed.py plays the device inside the terminal.

    python3 bench/e2e_latency.py [probes, default 1000] [keys, default 100]

KESTRIX_BIN names the program (default build/Kestrix64)."""

import os
import random
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as c  # noqa: E402

rng = random.Random(1)


def probe_once(device):
    fd = device.master
    got = b""
    t0 = time.monotonic()
    os.write(fd, c.PROBE)
    while not c.ANSWER.search(got):
        if time.monotonic() - t0 > 5:
            raise AssertionError("probe not answered")
        select.select([fd], [], [], 0.5)
        try:
            got += os.read(fd, 256)
        except BlockingIOError:
            pass
    return time.monotonic() - t0


def key_once(env, device):
    fd = device.master
    t0 = time.monotonic()
    xdo = subprocess.Popen(["xdotool", "key", "a"], env=env)
    got = b""
    while b"a" not in got:
        if time.monotonic() - t0 > 5:
            raise AssertionError("key did not reach the wire")
        select.select([fd], [], [], 0.5)
        try:
            got += os.read(fd, 256)
        except BlockingIOError:
            pass
    elapsed = time.monotonic() - t0
    xdo.wait()
    return elapsed


def summary(values):
    ms = [1000 * v for v in values]
    return f"{c.median(ms):.1f}", f"{c.percentile(ms, 99):.1f}", f"{max(ms):.1f}"


def kestrix_side(probes, keys):
    run = c.KestrixRun()
    try:
        run.connect()
        run.app.focus()
        p = []
        for _ in range(probes):
            p.append(probe_once(run.device))
            time.sleep(rng.uniform(0, 0.02))
        k = []
        for _ in range(keys):
            k.append(key_once(run.app.env, run.device))
            time.sleep(rng.uniform(0.02, 0.06))
            run.device.drain(0.01)
    finally:
        run.close()
    return p, k


def xterm_side(probes, keys):
    x = c.k.XServer()
    try:
        xt = c.XtermRun(x, "probes", probes)
        try:
            xt.go()
            p = xt.wait(timeout=probes * 0.1 + 60)["times"]
        finally:
            xt.close()
        xt = c.XtermRun(x, "keys", keys)
        try:
            wid = c.k.wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^bench-xterm$"], env=xt.env,
                                                      capture_output=True, text=True).stdout.split(),
                               what="xterm window")[0]
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=xt.env)
            xt.go()
            time.sleep(0.3)
            sent = []
            for _ in range(keys):
                sent.append(time.monotonic())
                subprocess.run(["xdotool", "key", "a"], env=xt.env)
                time.sleep(rng.uniform(0.05, 0.1))
            arrivals = xt.wait(timeout=30)["arrivals"]
        finally:
            xt.close()
        k = [a[0] - s for s, a in zip(sent, arrivals)]
    finally:
        x.stop()
    return p, k


def main():
    probes = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    c.require_binary()
    c.ensure_xterm()
    print(c.machine(), flush=True)
    ours = kestrix_side(probes, keys)
    print("  Kestrix64 done", flush=True)
    theirs = xterm_side(probes, keys)
    print()
    print(c.table(["Measure", "Program", "median ms", "99th percentile ms", "max ms"], [
        [f"ESC [ 6 n round trip ({probes})", "Kestrix64", *summary(ours[0])],
        [f"ESC [ 6 n round trip ({probes})", "xterm", *summary(theirs[0])],
        [f"typed key to wire ({keys})", "Kestrix64", *summary(ours[1])],
        [f"typed key to wire ({keys})", "xterm", *summary(theirs[1])],
    ]))


if __name__ == "__main__":
    main()
