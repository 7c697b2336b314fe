#!/usr/bin/env python3
"""Paste into the device library's example firmware: the Cortex-M3 firmware
(device/examples/qemu-mps2-an385) runs in QEMU's mps2-an385 with its UART0
on a pseudo-terminal, the real program is connected to it, RECV is typed and
a text is pasted from the clipboard (Alt+P). The firmware answers each line
with a line feed and prints the line count and FNV-1a at the end, which must
match. Printed per run: the time from Alt+P to the firmware's result, lines
per second and bytes per second; then the median.

    KESTRIX_BIN=build/Kestrix64 python3 bench/firmware_paste.py [kilobytes [line length [runs]]]

Defaults: 20 KB, lines of 19 to 49 bytes (as in the end-to-end test), 3 runs.
A line length of 0 keeps those varied lines."""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from kestrix_e2e import pasting, wait_for  # noqa: E402
from test_device_firmware import Board, paste_into_recv, paste_text, unavailable  # noqa: E402


def fixed_lines(size, length):
    """Numbered lines of exactly `length` bytes, at least `size` bytes."""
    lines, n = [], 0
    while sum(len(x) + 1 for x in lines) < size:
        n += 1
        lines.append((f"{n:06d} " + "0123456789abcdef" * (length // 16 + 1))[:length])
    return lines, "\n".join(lines) + "\n.\n"


def one_paste(lines, text):
    with Board() as board:
        got, expected, seconds = paste_into_recv(board, lines, text, timeout=3600)
        if got != expected:
            raise SystemExit(f"the paste arrived damaged: {got!r}, expected {expected!r}")
        wait_for(lambda: not pasting(board.app), what="paste label gone")
    return seconds


def main():
    kilobytes = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    length = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    reason = unavailable()
    if reason:
        raise SystemExit(reason)
    size = int(kilobytes * 1024)
    lines, text = fixed_lines(size, length) if length else paste_text(size)
    print(f"{len(text)} bytes in {len(lines)} lines of {min(map(len, lines))} to {max(map(len, lines))} bytes")
    times = []
    for run in range(runs):
        seconds = one_paste(lines, text)
        times.append(seconds)
        print(f"run {run + 1}: {seconds:.1f} s, {len(lines) / seconds:.1f} lines/s, {len(text) / seconds:.0f} bytes/s",
              flush=True)
    median = statistics.median(times)
    print(f"median: {median:.1f} s, {len(lines) / median:.1f} lines/s, {len(text) / median:.0f} bytes/s")


if __name__ == "__main__":
    main()
