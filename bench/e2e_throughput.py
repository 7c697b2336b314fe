"""End-to-end receive throughput: the real Kestrix64 on Xvfb, connected to a
pseudo-terminal, takes about 4 MB of each kind of stream; xterm on the same X
server takes the same bytes.

The serial thread's ceiling is the rate at which it empties the
pseudo-terminal when flooded with NUL bytes (which the screen ignores): its
rhythm, not the screen, sets that figure.

Each stream is then sent twice. First with flow control, as a device that
watches the terminal's buffer would send it: at most a quarter of RxRing
(64 KiB) is written but not yet taken out of the ring by the main tick, the
taken count being the one the program prints for measuring scripts. Kestrix64's MB/s
runs from the first byte written to the answer to the stream's last
cursor-position probe (ESC [ 6 n; one follows every 4 KiB and every answer
must arrive). Then flooded, without flow control, as fast as the serial
thread takes it. The ring's fill and SkipDraw are read from the
lines the program prints on its standard output for measuring scripts
(KESTRIX_RING_STATS_MS, one a main tick at most), without stopping it. After each flow-controlled stream the
screen text is read back through "select/copy text" and compared with a model
of the stream, and so is the last answer's cursor.

xterm runs bench/xterm_feed.py, which writes the same bytes to its terminal
as fast as xterm takes them and times the answer to the same probes.

    python3 bench/e2e_throughput.py [size in MB, default 4]

KESTRIX_BIN names the program (default build/Kestrix64)."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as c  # noqa: E402

# Bytes written but not yet taken out of RxRing: a quarter of the ring.
WINDOW = c.RING_SIZE // 4


def kestrix_side(streams, size):
    run = c.KestrixRun(ring_stats=True)
    results = {}
    try:
        run.connect()
        ring = c.RingWatch(run.app.stdout_path)
        ceiling = c.pty_drain_rate(run.device, size) / 1e6
        print(f"serial thread ceiling (NUL flood): {ceiling:.2f} MB/s", flush=True)
        time.sleep(0.5)
        run.device.drain(0.2)
        for s in streams:
            seconds, answers, last, _ = c.feed(run.device, s, ring, window=WINDOW)
            want_text, want_cursor = c.model_screen(s.data)
            time.sleep(0.2)
            text = run.screen_text()
            results[s.kind] = {
                "mbps": len(s.data) / seconds / 1e6,
                "seconds": seconds,
                "answers": f"{answers}/{len(s.probe_ends)}",
                "ring": 100 * ring.max_fill / c.RING_SIZE,
                "skip": ring.skip_seen,
                "samples": ring.samples,
                "text_ok": text == want_text,
                "last_line_ok": text.split("\n")[-1] == want_text.split("\n")[-1],
                "cursor_ok": last == want_cursor,
            }
            if text != want_text:
                print(f"  {s.kind}: screen differs from the model\n--- got\n{text}\n--- model\n{want_text}",
                      flush=True)
            print(f"  {s.kind}: {results[s.kind]}", flush=True)
            run.device.drain(0.2)
        for s in streams:
            run.device.drain(0.5)
            try:
                seconds, answers, _, _ = c.feed(run.device, s, ring, quiet=3.0)
                results[s.kind]["flood"] = f"{len(s.data) / seconds / 1e6:.2f} MB/s, {answers}/{len(s.probe_ends)}"
            except AssertionError as e:
                lost = str(e).split(": ", 1)[1].replace(" of ", "/").replace(" probe answers", "")
                results[s.kind]["flood"] = f"dropped: {lost} answers"
            results[s.kind]["flood"] += f", peak {100 * ring.max_fill / c.RING_SIZE:.0f} %"
            print(f"  {s.kind} flooded: {results[s.kind]['flood']}", flush=True)
        ring.close()
    finally:
        run.close()
    return ceiling, results


def xterm_side(streams):
    results = {}
    x = c.k.XServer()
    folder = tempfile.mkdtemp(prefix="kestrix-bench-")
    try:
        for s in streams:
            path = c.write_stream_file(folder, s)
            xt = c.XtermRun(x, "throughput", path)
            try:
                xt.go()
                r = xt.wait()
            finally:
                xt.close()
            ok = r["answers"] == len(s.probe_ends)
            results[s.kind] = r["bytes"] / r["seconds"] / 1e6 if ok else float("nan")
            print(f"  xterm {s.kind}: {results[s.kind]:.2f} MB/s, answers {r['answers']}/{len(s.probe_ends)}",
                  flush=True)
            os.unlink(path)
    finally:
        x.stop()
        os.rmdir(folder)
    return results


def main():
    size = int(float(sys.argv[1] if len(sys.argv) > 1 else 4) * 1e6)
    c.require_binary()
    c.ensure_xterm()
    print(c.machine(), flush=True)
    streams = [c.Stream(kind, size) for kind in c.KINDS]
    ceiling, ours = kestrix_side(streams, size)
    theirs = xterm_side(streams)
    rows = []
    for s in streams:
        r = ours[s.kind]
        check = "yes" if r["text_ok"] and r["cursor_ok"] else ("last line only" if r["last_line_ok"] else "NO")
        rows.append([s.kind, f"{r['mbps']:.2f}", f"{ceiling:.2f}", f"{r['ring']:.1f} %",
                     "yes" if r["skip"] else "no", r["answers"], check, r["flood"], f"{theirs[s.kind]:.2f}"])
    print()
    print(c.table(["Stream", "Kestrix64 MB/s (flow control)", "serial thread ceiling MB/s", "RxRing peak fill", "SkipDraw seen",
                   "probe answers", "screen = model", "flooded (no flow control)", "xterm MB/s"], rows))


if __name__ == "__main__":
    main()
