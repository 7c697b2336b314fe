"""A Linux board's console as a person meets it with --linux-console: the
window, connected to a pseudo-terminal on which bash runs under TERM vt220,
shows a clean prompt (bash's bracketed paste switch is not drawn), the arrow
keys move nano's cursor (nano sets cursor key mode, and the keys follow it),
and a paste reaches bash framed for bracketed paste, so that two pasted lines
land as one edit and run only on Enter.

The port is one pseudo-terminal; bash runs on a second one, and the test
relays between the two masters, keeping what the terminal sent."""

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
import fcntl
import threading

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (BIN, Session, connect, own_clipboard, program, run_tests,  # noqa: E402
                         selection_view_text, settings_text, wait_for)

NOTES = "".join(f"line {n:2}: the board answers\n" for n in range(1, 11))


class Board:
    """bash on a pseudo-terminal of 24 x 80 under TERM vt220, in a folder
    holding notes.txt; relayed to the port's master by a thread."""

    def __init__(self, port_master):
        self.folder = tempfile.mkdtemp(prefix="kestrix-board-")
        with open(os.path.join(self.folder, "notes.txt"), "w") as f:
            f.write(NOTES)
        env = {"TERM": "vt220", "HOME": self.folder, "PATH": "/usr/bin:/bin", "LANG": "C", "LC_ALL": "C",
               "PS1": "board$ ", "HISTFILE": "/dev/null", "INPUTRC": "/dev/null"}
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.chdir(self.folder)
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.port = port_master
        self.sent = b""  # everything the terminal sent to the board
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._relay, daemon=True)
        self.thread.start()

    def _relay(self):
        while self.running:
            r, _, _ = select.select([self.port, self.master], [], [], 0.05)
            for fd in r:
                try:
                    data = os.read(fd, 4096)
                except (BlockingIOError, OSError):
                    continue
                if fd == self.port:
                    with self.lock:
                        self.sent += data
                    os.write(self.master, data)
                else:
                    os.write(self.port, data)

    def sent_so_far(self):
        with self.lock:
            return self.sent

    def close(self):
        self.running = False
        self.thread.join(timeout=2)
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.master)
        shutil.rmtree(self.folder, ignore_errors=True)


def screen_matching(app, pattern, what):
    """Reads the screen through the selection view until pattern matches;
    returns that screen."""
    rx = re.compile(pattern, re.M)
    last = [""]

    def matching_screen():
        last[0] = selection_view_text(app)
        return last[0] if rx.search(last[0]) else None
    try:
        return wait_for(matching_screen, interval=0.5, what=what)
    except AssertionError as e:
        raise AssertionError(f"{e}; the screen:\n{last[0]}") from None


def type_command(app, text):
    """Types a command line and Enter. xdotool's typing of "-" and "=" is
    lost on the bare X server, so those go as named keys."""
    named = {"-": "minus", "=": "equal"}
    for part in re.split(r"([-=])", text):
        if part in named:
            app.key(named[part])
        elif part:
            app.type(part)
    app.key("Return")


def arrows_move_nano(app, board, term, down_key):
    """nano under TERM term: two Down and three Right put its cursor on line
    3, column 4; the Down key went out as down_key; quitting leaves a clean
    prompt."""
    type_command(app, f"TERM={term} nano -c --ignorercfiles notes.txt")
    screen_matching(app, r"Read 10 lines", f"nano's first screen under {term}")
    before = len(board.sent_so_far())
    for key in ("Down", "Down", "Right", "Right", "Right"):
        app.key(key)
    screen = screen_matching(app, r"line +3/11.*col +4/", f"nano's cursor on line 3, column 4 under {term}")
    assert board.sent_so_far()[before:].count(down_key) == 2, board.sent_so_far()[before:]
    assert "(B" not in screen and "[?" not in screen and "(0" not in screen, screen
    app.chord("ctrl", "x")
    screen = screen_matching(app, r"^board\$ ?$", f"bash's prompt after nano under {term}")
    assert "[?1l" not in screen and "2004" not in screen, screen


def test_bash_and_nano_on_a_linux_console():
    s = Session(start=False)
    board = None
    try:
        app = s.start_program(argv=program(BIN, "--linux-console"),
                              settings=settings_text(port=s.device.path, baud=115200))
        wait_for(lambda: app.name().endswith("(Linux console)"), what="the mode in the title")
        connect(app, s.device)
        assert app.name().endswith("(Linux console)"), app.name()
        board = Board(s.device.master)
        app.focus()

        # The prompt, clean: bash switches bracketed paste on before it.
        screen = screen_matching(app, r"^board\$ ?$", "bash's prompt")
        assert "2004" not in screen and "[?" not in screen, screen

        # A paste of two lines goes out framed; bash takes it as one edit and
        # runs nothing until Enter.
        own_clipboard(app, "echo one\necho two\n")
        app.chord("alt", "p")
        wait_for(lambda: b"\x1b[201~" in board.sent_so_far(), what="the end of the pasted frame")
        assert b"\x1b[200~echo one\recho two\r\x1b[201~" in board.sent_so_far(), board.sent_so_far()
        screen = screen_matching(app, r"echo two", "the pasted lines in bash's line")
        assert not re.search(r"^one$", screen, re.M), screen
        app.key("Return")
        screen = screen_matching(app, r"^one\n(.*\n)?two$", "both pasted commands run")

        # nano: the arrow keys move its cursor (its status bar tells where).
        # Under vt220 it leaves cursor key mode alone; under vt100 it sets
        # it, and the keys follow.
        arrows_move_nano(app, board, "vt220", b"\x1b[B")
        arrows_move_nano(app, board, "vt100", b"\x1bOB")
    finally:
        if board:
            board.close()
        s.close()


def test_without_the_mode_the_sequences_show_as_text():
    s = Session(start=False)
    board = None
    try:
        app = s.start_program(settings=settings_text(port=s.device.path, baud=115200))
        connect(app, s.device)
        assert "(Linux console)" not in app.name(), app.name()
        board = Board(s.device.master)
        app.focus()
        screen_matching(app, r"\[\?2004hboard\$", "the bracketed paste switch as text")
    finally:
        if board:
            board.close()
        s.close()


if __name__ == "__main__":
    run_tests(globals())
