"""Memory: the Kestrix64 process's peak resident set (VmHWM) and current
resident set (VmRSS) from /proc/<pid>/status after start, after a 4 MB stream
(1 MB each of plain text, scrolling lines, addressing with colours and
graphics commands, flow-controlled as in e2e_throughput.py), after the same
stream again, and after cycles of opening and closing the palette editor and
changing the screen font (size 14, then back to 12) through the popup menu.
Steady memory shows as the same figures after the second stream and after
repeated cycles.

    python3 bench/e2e_memory.py [stream size in MB, default 4] [cycles, default 3]

KESTRIX_BIN names the program (default build/Kestrix64)."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as c  # noqa: E402

SCREEN_FONT_ENTRY = 5  # connected: DISCONNECT, LOG, select/copy, paste, screen font
PALETTE_EDITOR_ENTRY = 8


def mixed(size):
    parts = [c.Stream(kind, size // 4, seed=i + 10) for i, kind in enumerate(c.KINDS)]
    s = parts[0]
    for p in parts[1:]:
        s.probe_ends += [len(s.data) + e for e in p.probe_ends]
        s.data += p.data
    s.kind = "mixed"
    return s


def reading(run, label):
    hwm, rss = c.status_kb(run.pid, "VmHWM"), c.status_kb(run.pid, "VmRSS")
    print(f"  {label}: VmHWM {hwm / 1024:.1f} MiB, VmRSS {rss / 1024:.1f} MiB", flush=True)
    return [label, f"{hwm / 1024:.1f}", f"{rss / 1024:.1f}"]


def palette_editor(app):
    c.k.choose_from_menu(app, PALETTE_EDITOR_ENTRY)
    box = app.dialog("Palette Editor")
    time.sleep(0.3)
    app.xdo("windowfocus", "--sync", box, check=False)
    app.key("Escape")
    c.k.wait_for(lambda: not app._find("^Palette Editor$"), what="palette editor closed")


def font_size(app, points):
    c.k.choose_from_menu(app, SCREEN_FONT_ENTRY)
    app.dialog("Select Screen Font")
    app.chord("alt", "s")  # the dialog's "Size" field
    app.chord("ctrl", "a")
    app.type(str(points))
    app.key("Return")
    c.k.wait_for(lambda: not app._find("^Select Screen Font$"), what="font dialog closed")
    time.sleep(0.5)
    app.focus()


def main():
    size = int(float(sys.argv[1] if len(sys.argv) > 1 else 4) * 1e6)
    cycles = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    c.require_binary()
    print(c.machine(), flush=True)
    stream = mixed(size)
    run = c.KestrixRun(ring_stats=True)
    rows = []
    try:
        time.sleep(3)
        rows.append(reading(run, "after start"))
        run.connect()
        ring = c.RingWatch(run.app.stdout_path)
        for n in (1, 2):
            answers = c.feed(run.device, stream, ring, window=c.RING_SIZE // 4).answers
            assert answers == len(stream.probe_ends)
            time.sleep(0.5)
            rows.append(reading(run, f"after {len(stream.data) / 1e6:.1f} MB stream #{n}"))
        ring.close()
        for n in range(1, cycles + 1):
            palette_editor(run.app)
            font_size(run.app, 14)
            font_size(run.app, 12)
            time.sleep(0.5)
            rows.append(reading(run, f"after palette editor + font change cycle #{n}"))
        assert run.app.alive()
    finally:
        run.close()
    print()
    print(c.table(["Moment", "VmHWM MiB", "VmRSS MiB"], rows))


if __name__ == "__main__":
    main()
