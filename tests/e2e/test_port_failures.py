"""Ports that fail to open say why, and the fast and odd line speeds reach
the line. The open-failure box names its cause under the port's path: a
device that is gone, a port another program holds for exclusive use. A connection at 921600, 3000000, 250000 or 74880
baud shows the speed in the caption and leaves it on the pseudo-terminal:
the standard constant, or BOTHER with the speed in bits per second, read
back with TCGETS2 as a driver holds it.

The port held by another program needs an unprivileged user (root ignores
exclusive use): Kestrix64 runs as nobody there, as in
tests/e2e/test_faults.py; without setpriv it is skipped with the reason
printed."""

import errno
import fcntl
import os
import struct
import subprocess
import sys
import termios

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (LAUNCHER, PATIENCE, A11yBus, Session, choose_from_menu, connect, run_tests, settings_text,  # noqa: E402
                         wait_for)
from test_faults import ERROR_BOX, OFFLINE, answers_probe, as_nobody, need_setpriv  # noqa: E402
from test_link import connect_via_menu, connected_caption, type_port_in_dialog  # noqa: E402

NO_DEVICE = "The device does not exist (unplugged?)"
IN_USE = "The port is in use by another program"

# The kernel's struct termios2: four flag words, c_line, 19 control
# characters, then the input and output speeds (44 bytes), and the request
# that reads it, _IOR('T', 0x2A, struct termios2).
TERMIOS2 = struct.Struct("4IB19sII")
TCGETS2 = (2 << 30) | (TERMIOS2.size << 16) | (ord("T") << 8) | 0x2A
CBAUD = 0o010017
BOTHER = 0o010000
SPEED_BITS = {921600: 0o010007, 3000000: 0o010015, 250000: BOTHER, 74880: BOTHER}


# ---------------------------------------------------------------- helpers

def line_speed(fd):
    """(speed bits of c_cflag, input speed, output speed) of the terminal
    behind fd, as its driver holds them."""
    fields = TERMIOS2.unpack(fcntl.ioctl(fd, TCGETS2, bytes(TERMIOS2.size)))
    return fields[2] & CBAUD, fields[6], fields[7]


def open_failure_lines(app, a11y):
    """The lines of the open-failure box, read over the accessibility bus."""
    app.dialog(ERROR_BOX, timeout=PATIENCE)
    assert a11y.available, "no AT-SPI bus (dbus-daemon, at-spi2-core, python3-dbus): the box cannot be read"
    text = wait_for(lambda: next((t for t in a11y.texts_of(ERROR_BOX) if "Failed to open serial port:" in t),
                                 None), timeout=PATIENCE, what="open-failure box text")
    return text.split("\n")


def expect_open_failure(app, a11y, path, reason):
    """Ctrl+Space on a port that cannot be opened: the box names the port and
    below it the reason, each framed by six blanks; dismissed, the program is
    offline."""
    app.chord("ctrl", "space")
    lines = open_failure_lines(app, a11y)
    framed = ["      Failed to open serial port:      ", f"      {path}      ", f"      {reason}      "]
    assert framed[0] in lines, lines
    start = lines.index(framed[0])
    assert lines[start:start + 3] == framed, lines
    assert app.dismiss_boxes() == 1
    assert app.name() == OFFLINE, app.name()


class Holder:
    """Another program holding the port for exclusive use (TIOCEXCL), as a
    second terminal program does."""

    CODE = ("import fcntl, os, sys, termios, time\n"
            "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
            "fcntl.ioctl(fd, termios.TIOCEXCL)\n"
            "print('held', flush=True)\n"
            "time.sleep(600)\n")

    def __init__(self, path):
        self.proc = subprocess.Popen([sys.executable, "-c", self.CODE, path], stdout=subprocess.PIPE, text=True)
        assert self.proc.stdout.readline().strip() == "held"

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class AppOnly:
    """What connect_via_menu needs of a session: its program."""

    def __init__(self, app):
        self.app = app


# ---------------------------------------------------------------- scenarios

def test_unplugged_device_names_the_missing_device():
    with A11yBus() as a11y, Session(extra_env=a11y.env) as s:
        s.device.unplug()  # the remembered port's link is gone
        expect_open_failure(s.app, a11y, s.device.path, NO_DEVICE)


def test_port_held_by_another_program_is_in_use():
    if not need_setpriv():
        return
    with as_nobody() as (home, a11y, s):
        dev = s.device
        os.chmod(dev.slave_path, 0o666)
        holder = Holder(dev.slave_path)
        try:
            assert home.can_open(dev.path) == errno.EBUSY
            app = home.start(s.x, settings_text(port=dev.path, baud=3000000), a11y.env)
            try:
                expect_open_failure(app, a11y, dev.path, IN_USE)
                # The other program lets go (our own descriptor keeps the
                # terminal open, so its exclusive mode is lifted by hand).
                holder.stop()
                fcntl.ioctl(dev.slave, termios.TIOCNXCL)
                assert home.can_open(dev.path) == 0
                connect_via_menu(AppOnly(app), a11y, dev.path)
                connected_caption(app, dev.path, baud=38400)
                answers_probe(dev)
            finally:
                app.kill()
        finally:
            holder.stop()


def expect_speed_on_the_line(app, dev, baud):
    connected_caption(app, dev.path, baud=baud)
    assert line_speed(dev.slave) == (SPEED_BITS[baud], baud, baud), (baud, line_speed(dev.slave))
    answers_probe(dev)
    app.type("ok")
    dev.expect(rb"ok")


def test_fast_and_odd_speeds_reach_the_line():
    if LAUNCHER:
        print("SKIP: the program runs under an emulator; qemu-user passes on no speed above 460800 "
              "and no custom speed", flush=True)
        return
    with A11yBus() as a11y, Session(start=False) as s:
        dev = s.device
        # Remembered in the settings file, connected by Ctrl+Space.
        for baud in (3000000, 250000, 74880):
            app = s.start_program(settings=settings_text(port=dev.path, baud=baud), extra_env=a11y.env)
            connect(app, dev)
            expect_speed_on_the_line(app, dev, baud)
            app.kill()
        # Chosen in the connect dialog: the speed list (Tab from the port
        # list) nine entries down from 38400 to 921600, then the port typed
        # and OK.
        app = s.start_program(settings=settings_text(), extra_env=a11y.env)
        choose_from_menu(app, 1)  # CONNECT
        dialog = app.dialog("Connect . . .")
        app.xdo("windowfocus", "--sync", dialog)
        app.key("Tab")
        for _ in range(9):
            app.key("Down")
        wait_for(lambda: "921600" in a11y.texts_of("Connect . . ."), what="921600 chosen")
        type_port_in_dialog(app, a11y, dev.path)
        expect_speed_on_the_line(app, dev, 921600)


if __name__ == "__main__":
    run_tests(globals())
