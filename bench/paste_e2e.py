#!/usr/bin/env python3
"""Paste benchmark on the real program: a BASIC-like program of about 100 KB
pasted from the clipboard (Alt+P) to a board that echoes every line.

A pseudo-terminal has no baud rate, so the board here models the line at
115200 bits per second (8N1, ten bits a byte): a line takes len/11520 s to
arrive, and the board echoes it (CR as CR LF) once it has. Printed: the total
paste time against the time the text needs on the wire, alone and followed by
its echo, and the terminal's reaction time from an echo to the next line.

    KESTRIX_BIN=build/Kestrix64 python3 bench/paste_e2e.py [kilobytes]
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from kestrix_e2e import DeviceReader, Session, own_clipboard, wait_for  # noqa: E402

BAUD = 115200
BYTES_PER_SECOND = BAUD / 10


def basic_program(size):
    """Numbered lines of a plausible program, at least size bytes."""
    statements = ['PRINT "VALUE OF X IS ";X', "FOR I=1 TO 100:S=S+I*I:NEXT I", "IF A>B THEN GOSUB 1000",
                  'INPUT "NAME";N$', "DIM A(100),B$(20)", "X=SIN(T)*COS(T)+SQR(ABS(Y))",
                  "GOTO 200", 'OPEN "DATA.TXT" FOR INPUT AS #1', "REM ---- main loop ----",
                  "POKE 53280,0:POKE 53281,6"]
    lines, total, n = [], 0, 10
    while total < size:
        line = f"{n} {statements[(n // 10) % len(statements)]}"
        lines.append(line)
        total += len(line) + 1
        n += 10
    return lines


class PacedBoard(DeviceReader):
    """Receives lines and echoes each after its time on a 115200 line."""

    def __init__(self, device):
        super().__init__(device)
        self.received = 0
        self.line = bytearray()
        self.echo_times = []       # when each echo was written
        self.first_byte_times = []  # when each line's first byte arrived
        self.start()

    def on_data(self, data, now):
        for b in data:
            if not self.line:
                self.first_byte_times.append(now)
            self.line.append(b)
            if b == 0x0D:
                time.sleep(len(self.line) / BYTES_PER_SECOND)
                self.device.send(bytes(self.line[:-1]) + b"\r\n")
                self.echo_times.append(time.monotonic())
                self.line.clear()
        self.received += len(data)


def main():
    size = int(float(sys.argv[1]) * 1024) if len(sys.argv) > 1 else 100 * 1024
    lines = basic_program(size)
    text = "\n".join(lines) + "\n"
    sent_bytes = len(text)  # each LF becomes one CR
    echo_bytes = sent_bytes + len(lines)  # each CR comes back as CR LF
    with Session() as s:
        s.connect()
        board = PacedBoard(s.device)
        try:
            own_clipboard(s.app, text)
            start = time.monotonic()
            s.app.chord("alt", "p")
            wait_for(lambda: board.received >= sent_bytes, timeout=1800, interval=0.05, what="whole paste")
            total = time.monotonic() - start
        finally:
            board.stop()
    wire = sent_bytes / BYTES_PER_SECOND
    wire_and_echo = (sent_bytes + echo_bytes) / BYTES_PER_SECOND
    reactions = [b - a for a, b in zip(board.echo_times, board.first_byte_times[1:])]
    reactions_ms = sorted(r * 1000 for r in reactions)
    print(f"text: {len(lines)} lines, {sent_bytes} bytes (mean line {sent_bytes / len(lines):.1f} bytes)")
    print(f"paste time:                 {total:8.1f} s  ({sent_bytes / total:7.0f} bytes/s, "
          f"{len(lines) / total:5.1f} lines/s)")
    print(f"wire time, text alone:      {wire:8.1f} s  ({BYTES_PER_SECOND:7.0f} bytes/s)  ratio {total / wire:5.2f}")
    print(f"wire time, text then echo:  {wire_and_echo:8.1f} s  ratio {total / wire_and_echo:5.2f}")
    if reactions_ms:
        print(f"echo to next line: median {statistics.median(reactions_ms):.1f} ms, "
              f"p90 {reactions_ms[int(len(reactions_ms) * 0.9)]:.1f} ms, max {reactions_ms[-1]:.1f} ms")
    print(f"first line's echo after {board.echo_times[0] - start:.2f} s (the first second is paced byte by byte)")


if __name__ == "__main__":
    main()
