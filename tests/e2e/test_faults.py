"""Faults end to end: a device that stops reading, floods of text and of
never-ending escape sequences, a port the user may not open, a port another
Kestrix64 holds, corrupt settings and palette files, and no sound device.
Each case checks what the user sees (a box or none, the link state in the
caption), that nothing that must be kept is lost, and that the program still
answers ESC [ 6 n afterwards.

Scenarios that need an unprivileged user (root opens any port and ignores
exclusive use) run Kestrix64 as nobody through setpriv; without setpriv they
are skipped with the reason printed."""

import contextlib
import errno
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (BIN, OFFLINE, PATIENCE, A11yBus, Kestrix, Session, connect, own_clipboard,  # noqa: E402
                         pasting, program, run_tests, screen_panel_origin, selection_view_text, settings_text, wait_for)
from test_link import connect_via_menu, connected_caption  # noqa: E402
from test_paste_log_view import paste_conversion  # noqa: E402

ERROR_BOX = "Kestrix - Error"
PLAIN_BOX = "Kestrix64"
NOBODY = 65534
SETPRIV = shutil.which("setpriv")


# ---------------------------------------------------------------- helpers

def answers_probe(device, row=3, col=7):
    device.drain(0.05)
    device.send(b"\x1b[%d;%dH\x1b[6n" % (row, col))
    device.expect(rb"\x1b\[%d;%dR" % (row, col))


def no_window(app, title, quiet=1.0):
    """True when no window of this title shows within `quiet` seconds."""
    end = time.monotonic() + quiet
    while time.monotonic() < end:
        if app._find("^" + title + "$"):
            return False
        time.sleep(0.05)
    return True


def box_text(a11y, title, needle):
    """The box's text that contains needle, read over the accessibility bus;
    None when the bus is missing."""
    if not a11y.available:
        print("note: no AT-SPI bus; the box's text is not read", flush=True)
        return None
    return wait_for(lambda: next((t for t in a11y.texts_of(title) if needle in t), None),
                    what=f"box text with {needle!r}")


class NobodyHome:
    """A world-writable folder for a program run as nobody: a copy of the
    binary, its configuration, home and runtime folders."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kestrix-nobody-")
        os.chmod(self.root, 0o755)
        self.bin = os.path.join(self.root, "Kestrix64")
        shutil.copy(BIN, self.bin)
        self.config = self.folder("config")
        self.run = self.folder("run", 0o700)
        self.apps = []
        self.env = {"HOME": self.root, "XDG_RUNTIME_DIR": self.run, "USER": "nobody", "LOGNAME": "nobody"}

    def folder(self, name, mode=0o755):
        path = os.path.join(self.root, name)
        os.makedirs(path)
        os.chmod(path, mode)
        os.chown(path, NOBODY, NOBODY)
        return path

    def as_nobody(self, argv):
        return [SETPRIV, f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + argv

    def start(self, x, settings, a11y_env):
        with open(os.path.join(self.config, "Kestrix64.cfg"), "w") as f:
            f.write(settings)
        os.chown(os.path.join(self.config, "Kestrix64.cfg"), NOBODY, NOBODY)
        app = Kestrix(x, self.config, dict(self.env, **a11y_env), argv=self.as_nobody(program(self.bin)))
        self.apps.append(app)
        return app

    def can_open(self, path):
        """errno of an open of path by nobody (0: it opened)."""
        code = "import os,sys\ntry: os.close(os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK))\n" \
               "except OSError as e: sys.exit(e.errno)\n"
        return subprocess.run(self.as_nobody([sys.executable, "-c", code, path])).returncode

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class NobodyA11yBus(A11yBus):
    """The accessibility bus run as nobody, so a program run as nobody may
    join it (a session bus admits its own user only)."""

    def __init__(self, home):
        self.home = home
        self.proc = None
        self.env = {}
        from kestrix_e2e import _python_with_dbus
        self.python = _python_with_dbus()
        if not (self.python and shutil.which("dbus-daemon") and os.path.exists(self.SERVICE)):
            return
        self.runtime = home.folder("a11y", 0o700)
        self.proc = subprocess.Popen(home.as_nobody(["dbus-daemon", "--session", "--nofork", "--print-address=1"]),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     env=dict(os.environ, **dict(home.env, XDG_RUNTIME_DIR=self.runtime)))
        address = self.proc.stdout.readline().strip()
        self.env = {"DBUS_SESSION_BUS_ADDRESS": address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "XDG_RUNTIME_DIR": self.runtime}

    def tree(self):
        import json
        p = subprocess.run(self.home.as_nobody([self.python, self.DUMP]),
                           env=dict(os.environ, **dict(self.home.env, **self.env)), capture_output=True, text=True,
                           timeout=PATIENCE)
        if p.returncode != 0:
            raise AssertionError(f"accessibility tree unreadable: {p.stderr[-500:]}")
        return [tuple(json.loads(line)) for line in p.stdout.splitlines() if line.strip()]


def need_setpriv():
    if SETPRIV is None or os.geteuid() != 0:
        print("SKIP: needs setpriv and root to run Kestrix64 as an unprivileged user "
              f"(setpriv {'found' if SETPRIV else 'missing'}, euid {os.geteuid()})", flush=True)
        return False
    return True


def fill_towards_device(device):
    """Writes into the pseudo-terminal towards the device (through our own
    slave descriptor) until no byte more fits, as a device that stopped
    reading leaves it; returns the filler written."""
    os.set_blocking(device.slave, False)
    written = 0
    quiet_since = time.monotonic()
    while time.monotonic() - quiet_since < 0.3:
        moved = 0
        for size in (4096, 256, 16, 1):  # the last few bytes of room too
            try:
                moved = os.write(device.slave, b"F" * size)
                break
            except BlockingIOError:
                pass
        if moved:
            written += moved
            quiet_since = time.monotonic()
        else:
            time.sleep(0.02)
    os.set_blocking(device.slave, True)
    return b"F" * written


def cell_pixels(app, row, col, cells=5, cell_w=10, cell_h=22):
    """The pixels of `cells` cells starting at (row, col), 1-based."""
    x0, y0 = screen_panel_origin(app, cell_h)
    x0 += (col - 1) * cell_w
    y0 += (row - 1) * cell_h
    shot = app.screenshot()
    return [shot.pixel(x, y) for y in range(y0 + 2, y0 + cell_h - 2, 3) for x in range(x0 + 1, x0 + cells * cell_w, 3)]


# ---------------------------------------------------------------- scenarios

def test_device_that_never_reads_while_keys_and_a_paste_wait():
    typed = "0123456789abcdefghijklmnop"
    pasted = "first pasted line\nsecond one\n"
    with Session() as s:
        dev, app = s.device, s.app
        s.connect()
        answers_probe(dev)
        dev.send(b"\x1b[2J\x1b[1;1H")
        filler = fill_towards_device(dev)
        assert len(filler) > 1000, len(filler)
        # Keys: a few fill the transmit ring, each one after waits its bounded
        # time and is dropped; then a paste that cannot move at all.
        t0 = time.monotonic()
        app.type(typed)
        typing = time.monotonic() - t0
        own_clipboard(app, pasted)
        app.chord("alt", "p")
        # The window is not frozen: it takes received text and draws it.
        before = cell_pixels(app, 1, 1)
        dev.send(b"\x1b[1;1H\x1b[7m     \x1b[0m")
        t0 = time.monotonic()
        wait_for(lambda: cell_pixels(app, 1, 1) != before, interval=0.05,
                 what="received text drawn while the device does not read")
        drawn = time.monotonic() - t0
        assert app.name().startswith(dev.path), app.name()
        assert no_window(app, ERROR_BOX, quiet=0.5)
        print(f"  stalled: typing took {typing:.1f}s, received text drawn {drawn:.2f}s after it arrived",
              flush=True)
        # The device reads again: the filler, the keys that were queued (a
        # prefix of what was typed, in order), then the whole paste.
        want_paste = paste_conversion(pasted)
        got = b""
        deadline = time.monotonic() + PATIENCE
        while not got.endswith(want_paste) and time.monotonic() < deadline:
            got += dev.drain(0.1)
        assert got.startswith(filler), got[:80]
        rest = got[len(filler):]
        assert rest.endswith(want_paste), rest[-80:]
        keys = rest[:-len(want_paste)].decode("latin-1")
        assert typed.startswith(keys), keys
        assert 16 <= len(keys) < len(typed), (len(keys), keys)
        print(f"  {len(filler)} bytes of filler, {len(keys)} of {len(typed)} keys queued, paste whole", flush=True)
        # Probes are not answered while a paste runs.
        wait_for(lambda: not pasting(app), what="paste label gone")
        answers_probe(dev)
        app.type("k")
        dev.expect(rb"^k$")


def test_ten_megabyte_flood_without_a_line_break():
    pattern = b"".join(bytes([c]) for c in range(0x21, 0x21 + 61))
    size = 10 * 2 ** 20 + 37
    flood = (pattern * (size // len(pattern) + 1))[:size]
    with A11yBus() as a11y, Session(extra_env=a11y.env) as s:
        dev, app = s.device, s.app
        s.connect()
        dev.send(b"\x1b[2J\x1b[1;1H")
        answers_probe(dev, 1, 1)
        dev.send(b"\x1b[1;1H")
        done = threading.Event()
        waits = []

        def watch():
            # The window answers while the flood runs: questions that its
            # user-interface thread itself must answer.
            while not done.is_set():
                t0 = time.monotonic()
                if a11y.available:
                    a11y.tree()
                else:
                    app.name()
                waits.append(time.monotonic() - t0)
                time.sleep(0.5)

        watcher = threading.Thread(target=watch, daemon=True)
        t0 = time.monotonic()
        watcher.start()
        dev.send(flood)
        sent = time.monotonic() - t0
        answered_while_flooding = len(waits)
        # Every probe after the flood is answered; the first one finds the
        # cursor after the flood's last character.
        dev.send(b"\x1b[6n")
        dev.expect(rb"\x1b\[24;38R")
        done.set()
        watcher.join(timeout=2 * PATIENCE)
        for row, col in ((1, 1), (12, 40), (24, 80), (5, 9)):
            answers_probe(dev, row, col)
        assert no_window(app, ERROR_BOX, quiet=0.3)
        print(f"  flood of {size} bytes written in {sent:.1f}s ({size / sent / 1e6:.2f} MB/s); "
              f"{answered_while_flooding} window queries answered meanwhile, slowest {max(waits):.2f}s", flush=True)
        # A window that stopped answering until the flood was taken in would
        # have answered none of them.
        assert answered_while_flooding >= 2, waits
        rows = selection_view_text(app).split("\n")
        assert rows[23] == flood[-37:].decode(), rows[23]
        assert rows[22] == flood[-117:-37].decode(), rows[22]
        answers_probe(dev)


def test_escape_sequence_that_never_ends_is_shown_as_text():
    units, digits = 2003, 997
    body = b"".join(b"\x1b[" + bytes(0x30 + (i + j) % 10 for j in range(digits)) for i in range(units))
    # The ESC of each unit is a control byte, the rest is drawn.
    shown = body.replace(b"\x1b", b"")
    assert len(shown) % 80 == 34
    with Session() as s:
        dev, app = s.device, s.app
        s.connect()
        dev.send(b"\x1b[2J\x1b[1;1H")
        answers_probe(dev, 1, 1)
        dev.send(b"\x1b[1;1H")
        t0 = time.monotonic()
        dev.send(body)
        dev.send(b"\x1b[6n")
        dev.expect(rb"\x1b\[24;35R")
        print(f"  {len(body)} bytes of unfinished sequences answered after {time.monotonic() - t0:.1f}s",
              flush=True)
        rows = selection_view_text(app).split("\n")
        assert rows[23] == shown[-34:].decode(), rows[23]
        assert rows[22] == shown[-114:-34].decode(), rows[22]
        assert no_window(app, ERROR_BOX, quiet=0.3)
        answers_probe(dev, 7, 70)


def expect_open_failed_box(app, a11y, path):
    """Ctrl+Space on a port that cannot be opened: the open-failed box naming
    the port, dismissed, and the program offline."""
    app.chord("ctrl", "space")
    app.dialog(ERROR_BOX)
    text = box_text(a11y, ERROR_BOX, "Failed to open serial port:")
    assert text is None or path in text, text
    assert app.dismiss_boxes() == 1
    assert app.name() == OFFLINE, app.name()


@contextlib.contextmanager
def as_nobody():
    """A home for a program run as nobody, its accessibility bus, and an X
    server with a device: yields (home, a11y, bare session)."""
    home = NobodyHome()
    try:
        with NobodyA11yBus(home) as a11y, Session(start=False) as s:
            yield home, a11y, s
    finally:
        home.close()


def test_port_without_permission_reports_the_failed_open():
    if not need_setpriv():
        return
    with as_nobody() as (home, a11y, s):
        dev = s.device
        os.chown(dev.slave_path, 0, 0)
        os.chmod(dev.slave_path, 0o600)
        assert home.can_open(dev.path) == errno.EACCES
        app = home.start(s.x, settings_text(port=dev.path, baud=115200), a11y.env)
        try:
            expect_open_failed_box(app, a11y, dev.path)
            # The program goes on: the port made accessible, it connects
            # through the dialog and answers.
            os.chmod(dev.slave_path, 0o666)
            connect_via_menu(type("S", (), {"app": app})(), a11y, dev.path)
            connected_caption(app, dev.path, baud=38400)
            answers_probe(dev)
        finally:
            app.kill()


def test_second_instance_on_a_held_port_gets_the_open_failed_box():
    if not need_setpriv():
        return
    with as_nobody() as (home, a11y, s):
        dev = s.device
        os.chmod(dev.slave_path, 0o666)
        assert home.can_open(dev.path) == 0
        first = s.start_program(settings=settings_text(port=dev.path, baud=115200))
        connect(first, dev)
        answers_probe(dev)
        assert home.can_open(dev.path) == errno.EBUSY  # held exclusively
        second = home.start(s.x, settings_text(port=dev.path, baud=115200), a11y.env)
        try:
            expect_open_failed_box(second, a11y, dev.path)
            # The first one keeps the link and works on.
            assert first.name().startswith(dev.path), first.name()
            answers_probe(dev, 9, 9)
            first.focus()
            first.type("still")
            dev.expect(rb"still")
            # (Exclusive use lasts until the terminal's last close; the
            # test's own descriptor keeps it open, so it is not undone here.)
        finally:
            second.kill()


def test_garbage_settings_file_starts_with_defaults_and_no_box():
    garbage = bytes((i * 97 + 13) % 256 for i in range(3000)).replace(b"\n", b"\xff")
    garbage = b"v4b\n" + garbage[:1500] + b"\n" + b"9" * 500 + b"\n-1\n" + garbage[1500:]
    with A11yBus() as a11y, Session(settings=garbage.decode("latin-1"), extra_env=a11y.env) as s:
        app = s.app
        assert no_window(app, ERROR_BOX) and no_window(app, PLAIN_BOX, quiet=0.2)
        assert app.name() == OFFLINE, app.name()
        # Defaults: no port remembered; the dialog offers the default speed.
        connect_via_menu(s, a11y, s.device.path)
        connected_caption(app, s.device.path, baud=38400)
        answers_probe(s.device)


def test_broken_palette_file_beside_the_program_shows_its_box_then_works():
    folder = tempfile.mkdtemp(prefix="kestrix-pal-")
    try:
        binary = os.path.join(folder, "Kestrix64")
        shutil.copy(BIN, binary)
        with open(os.path.join(folder, "Kestrix64.pal"), "wb") as f:
            f.write(b"JASC-PAL\r\n0100\r\n16\r\n255 0 0\r\nnot a colour\r\n")
        with A11yBus() as a11y, Session(start=False) as s:
            app = s.start_program(program(binary), settings_text(port=s.device.path, baud=115200), a11y.env,
                                  wait=False)
            box = app.dialog(PLAIN_BOX, timeout=2 * PATIENCE)
            text = box_text(a11y, PLAIN_BOX, "Error reading .PAL file")
            assert text is None or "Error reading .PAL file, using default VT palette" in text, text
            assert app._find(r"^Kestrix64 ") is None  # the window waits for the OK
            app.key("Return")
            app.wait_closed(box, "box closed")
            app.wait_ready()
            connect(app, s.device)
            answers_probe(s.device)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def test_missing_sound_device_counts_bells_off_silently():
    folder = tempfile.mkdtemp(prefix="kestrix-alsa-")
    config = os.path.join(folder, "asound-none.conf")
    with open(config, "w") as f:
        f.write("pcm.!default { type hw card 97 device 0 }\nctl.!default { type hw card 97 }\n")
    try:
        with Session(extra_env={"ALSA_CONFIG_PATH": config}) as s:
            dev = s.device
            s.connect()
            answers_probe(dev)
            t0 = time.monotonic()
            dev.send(b"\x07" * 40 + b"\x1b[6n")
            dev.expect(rb"\x1b\[3;7R")
            print(f"  40 BELs and the probe answered after {1000 * (time.monotonic() - t0):.0f} ms", flush=True)
            assert no_window(s.app, ERROR_BOX) and no_window(s.app, PLAIN_BOX, quiet=0.2)
            assert s.app.name().startswith(dev.path)
            dev.send(b"\x07" * 5)
            answers_probe(dev, 20, 2)
            assert s.app.alive()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
