#!/usr/bin/env python3
"""Captures what full-screen programs write to an 80 x 24 terminal.

Each program runs alone on a fresh pseudo-terminal (24 rows, 80 columns)
under TERM vt100, vt220 and linux, in a private HOME with no rc files. The
script types what the program needs to show its screen and to quit, waiting
each time for the output to settle, and keeps two captures per program and
TERM in the fixtures folder:

  <program>-<term>-running.bin   the bytes up to the moment the screen is shown
  <program>-<term>-after.bin     every byte through quitting

The queries the programs send (where is the cursor?) are answered as the
reference screen says, as a terminal would. Then it writes the reference
screen of each capture (reference.py).

    capture.py [--only PROGRAM[,PROGRAM...]] [--terms vt100,vt220,linux] [--out DIR]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time
from dataclasses import dataclass, field

import reference

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS, COLS = 24, 80
TERMS = ("vt100", "vt220", "linux")

# Quiet time that counts as "the screen is drawn", and the longest any one
# step may take before the capture is given up as broken.
SETTLE_SECONDS = 0.8
STEP_TIMEOUT = 20.0

# The prompt: coloured user and folder parts, fixed text so that every
# capture of it is the same (a plain "$", where \$ would show "#" for root).
PS1 = r"\[\e[1;32m\]kestrix@board\[\e[0m\]:\[\e[1;34m\]\W\[\e[0m\]$ "
PROMPT_END = rb"\$ "

# Queries a terminal answers: the cursor position (ESC [ 6 n) and the status
# (ESC [ 5 n). vim asks where the cursor is after probing how the terminal
# treats a byte above 127, a device control string and an unknown sequence.
QUERY = re.compile(rb"\x1b\[([56])n")
QUERY_LONGEST = 4


@dataclass
class Step:
    """Bytes to type, then what must appear (a regular expression over the
    output since the keys were sent) before the output may settle."""
    keys: bytes
    expect: bytes = b""


@dataclass
class Program:
    name: str
    argv: list
    show: list                     # steps until the screen to keep is shown
    quit: list                     # steps that end the program
    first: bytes = b""             # what the first screen must contain
    env: dict = field(default_factory=dict)
    needs: str = ""                # the command that must be installed (argv[0] when empty)


def programs():
    """The programs and how to drive them."""
    return [
        Program("bash", ["bash", "--norc", "--noprofile", "-i"],
                first=PROMPT_END,
                show=[Step(b"ls --color=always\r", PROMPT_END)],
                quit=[Step(b"exit\r")],
                env={"PS1": PS1, "HISTFILE": "/dev/null"}),
        # -d: a refresh slower than the settle time, so the screen settles;
        # -p: only the program's own process, a short list.
        Program("top", ["sh", "-c", "exec top -d 60 -p $$"],
                first=rb"PID",
                show=[], quit=[Step(b"q")], needs="top"),
        Program("vi", ["vim.tiny", "-u", "NONE", "-i", "NONE", "-N", "notes.txt"],
                first=rb"notes\.txt",
                show=[], quit=[Step(b":q!\r")]),
        Program("nano", ["nano", "--ignorercfiles", "notes.txt"],
                first=rb"Exit",
                show=[], quit=[Step(b"\x18")]),
        Program("less", ["less", "notes.txt"],
                first=rb"notes\.txt",
                show=[], quit=[Step(b"q")],
                env={"LESSHISTFILE": "-"}),
        Program("dialog", ["dialog", "--msgbox", "The board is ready.\nPress Enter.", "8", "40"],
                first=rb"Press Enter\.",
                show=[], quit=[Step(b"\r")]),
        Program("htop", ["sh", "-c", "exec htop -d 600 -p $$"],
                first=rb"PID",
                show=[], quit=[Step(b"q")], needs="htop"),
        Program("python", ["python3", "-i"],
                first=rb">>> ",
                show=[Step(b"x = 6 * 7\r", rb">>> "), Step(b"print('answer', x)\r", rb"answer 42\r\n>>> ")],
                quit=[Step(b"exit()\r")],
                env={"PYTHONNOUSERSITE": "1"}),
    ]


NOTES = "".join(f"line {n:2}: the board answers on its serial console\n" for n in range(1, 31))


def prepare_home():
    """A private HOME with a folder of a few files of each kind for ls."""
    home = tempfile.mkdtemp(prefix="kestrix-capture-")
    work = os.path.join(home, "demo")
    os.mkdir(work)
    os.mkdir(os.path.join(work, "firmware"))
    with open(os.path.join(work, "notes.txt"), "w") as f:
        f.write(NOTES)
    script = os.path.join(work, "flash.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\necho flashing\n")
    os.chmod(script, 0o755)
    os.symlink("notes.txt", os.path.join(work, "readme"))
    return home, work


def environment(home, term, extra):
    env = {
        "HOME": home, "TERM": term, "PATH": "/usr/local/bin:/usr/bin:/bin",
        "LANG": "C", "LC_ALL": "C", "TZ": "UTC",
        "COLUMNS": str(COLS), "LINES": str(ROWS),
        "SHELL": "/bin/bash", "USER": "kestrix", "LOGNAME": "kestrix",
    }
    env.update(extra)
    return env


class Session:
    """One program on the slave side of a pseudo-terminal; every byte it
    writes is kept in order."""

    def __init__(self, argv, cwd, env):
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.output = bytearray()
        self.answered = 0  # output before this offset holds no open query
        self.closed = False

    def read_some(self, timeout):
        """Reads what arrives within timeout; False when nothing did."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # EIO: the program has ended and closed the terminal
            data = b""
        if not data:
            self.closed = True
            return False
        self.output += data
        self.answer_queries()
        return True

    def answer_queries(self):
        """Answers each query as the reference screen at that point would."""
        for query in QUERY.finditer(self.output, self.answered):
            if query.group(1) == b"6":
                answer = reference.cursor_report(bytes(self.output[:query.end()]))
            else:
                answer = b"\x1b[0n"
            os.write(self.fd, answer)
            self.answered = query.end()
        self.answered = max(self.answered, len(self.output) - QUERY_LONGEST + 1)

    def wait(self, since, expect, what):
        """Waits until expect appears after offset since (if given), then
        until the output has been quiet for SETTLE_SECONDS."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while expect and not re.search(expect, bytes(self.output[since:])):
            if self.closed or time.monotonic() > deadline:
                raise RuntimeError(f"{what}: {expect!r} did not appear; last output {bytes(self.output[-200:])!r}")
            self.read_some(0.1)
        while self.read_some(SETTLE_SECONDS):
            if time.monotonic() > deadline:
                raise RuntimeError(f"{what}: the output did not settle within {STEP_TIMEOUT} s")

    def type_keys(self, step, what):
        since = len(self.output)
        os.write(self.fd, step.keys)
        self.wait(since, step.expect, what)

    def finish(self, what):
        """Reads to the end of the program's output."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while not self.closed:
            if time.monotonic() > deadline:
                raise RuntimeError(f"{what}: the program did not end after its quit keys")
            self.read_some(0.2)

    def close(self):
        """Ends the program if it still runs (a capture that failed) and
        releases the terminal."""
        if os.waitpid(self.pid, os.WNOHANG) == (0, 0):
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def capture(program, term, home, work):
    """The two captures (running, after) of one program under one TERM."""
    what = f"{program.name} ({term})"
    command = program.needs or program.argv[0]
    if shutil.which(command) is None:
        raise RuntimeError(f"{what}: {command} is not installed")
    session = Session(program.argv, work, environment(home, term, program.env))
    try:
        session.wait(0, program.first, what)
        for step in program.show:
            session.type_keys(step, what)
        running = bytes(session.output)
        for step in program.quit:
            os.write(session.fd, step.keys)
        session.finish(what)
    finally:
        session.close()
    return running, bytes(session.output)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--only", help="programs to capture, separated by commas")
    parser.add_argument("--terms", default=",".join(TERMS))
    parser.add_argument("--out", default=os.path.join(HERE, "fixtures"))
    args = parser.parse_args()

    home, work = prepare_home()
    chosen = [p for p in programs() if not args.only or p.name in args.only.split(",")]
    os.makedirs(args.out, exist_ok=True)
    failed = 0
    try:
        for program in chosen:
            for term in args.terms.split(","):
                try:
                    running, after = capture(program, term, home, work)
                except (RuntimeError, OSError) as err:
                    print(f"FAILED {err}", file=sys.stderr)
                    failed += 1
                    continue
                for stage, data in (("running", running), ("after", after)):
                    base = os.path.join(args.out, f"{program.name}-{term}-{stage}")
                    with open(base + ".bin", "wb") as f:
                        f.write(data)
                    reference.write_screen(base + ".bin")
                    print(f"{os.path.basename(base)}.bin: {len(data)} bytes")
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
