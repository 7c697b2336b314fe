"""Drives the real Kestrix64 on a real X server (Xvfb), the way a person
would: keys and clicks through xdotool, the clipboard through xclip, pixels
through xwd, and the serial wire through a pseudo-terminal whose slave is the
port the program opens."""

import fcntl
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import shlex
import tempfile
import termios
import threading
import time
import tty

BIN = os.environ.get("KESTRIX_BIN", "build/Kestrix64")
# How long any wait for the program may take before it counts as failed. It
# only bounds waits for something that must happen, so it can be generous: a
# passing run never waits it out, and a loaded machine or the 32-bit program
# under qemu-i386 may take many times longer than an idle one.
PATIENCE = 30.0

# Every X client of a scenario is handed the display of that scenario's own
# Xvfb. Without a display of its own, a helper (the accessibility bus's
# launcher, for one) must not fall back on the desktop's.
for _name in ("DISPLAY", "WAYLAND_DISPLAY"):
    os.environ.pop(_name, None)
# A program that runs the binary, e.g. qemu-i386 for a 32-bit build.
LAUNCHER = shlex.split(os.environ.get("KESTRIX_LAUNCHER", ""))


def program(binary=BIN, *args):
    """The command line that starts one of the built binaries."""
    return [*LAUNCHER, binary, *args]
DEMO = os.environ.get("KESTRIX_DEMO", "build/tools/demo-device/demo-device")
SOURCE_DIR = os.environ.get("KESTRIX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def package_version():
    """The version of the newest entry of the Debian changelog: the one the
    build gives the programs."""
    with open(os.path.join(SOURCE_DIR, "packaging", "changelog"), encoding="utf-8") as f:
        return re.match(r"kestrix64 \(([^)]+)\) ", f.readline()).group(1)


# The main window's caption while offline: the program and its version.
OFFLINE = "Kestrix64 " + package_version()


def wait_for(predicate, timeout=PATIENCE, interval=0.02, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}")


X_SETUP_REQUEST = struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0)  # little-endian, X11.0, no authorisation


class XServer:
    """An Xvfb of our own, on the lowest display number no running server
    holds (-displayfd). Started with -noreset: by default Xvfb resets when
    its last set-up client leaves, and the reset closes every connection
    still in its handshake, so a program that connected just as an xdotool
    query ended would find the display gone ("could not connect")."""

    def __init__(self, size="1280x1024x24"):
        self.folder = tempfile.mkdtemp(prefix="kestrix-xvfb-")
        self.log_path = os.path.join(self.folder, "Xvfb.log")
        self.proc = None
        self.display = None
        try:
            self.number = self._start(size)
            self.display = f":{self.number}"
            wait_for(self._answers, what=f"Xvfb answering on {self.display}")
        except BaseException:
            self.stop()
            raise

    def _start(self, size):
        """Starts the server; returns the display number it reports once it
        listens."""
        r, w = os.pipe()
        try:
            with open(self.log_path, "wb") as log:
                self.proc = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
                    pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        finally:
            os.close(w)
        with os.fdopen(r, "rb") as pipe:
            line = read_line(pipe, PATIENCE)
        if not line.strip().isdigit():
            raise AssertionError(f"Xvfb reported no display number ({line!r}): {self.log()}")
        return int(line)

    def _answers(self):
        """True once the server on our display number is our own process
        and has completed an X handshake."""
        self.check()
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(PATIENCE)
            try:
                # The abstract socket, which X clients on Linux try first.
                s.connect(f"\0/tmp/.X11-unix/X{self.number}")
            except (ConnectionRefusedError, FileNotFoundError):
                return False
            pid = struct.unpack("3i", s.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]
            if pid != self.proc.pid:
                raise AssertionError(f"{self.display} is served by process {pid}, not by our Xvfb {self.proc.pid}")
            try:
                s.sendall(X_SETUP_REQUEST)
                return s.recv(1) == b"\x01"  # Success
            except OSError:  # closed before it answered
                return False

    def check(self):
        """Raises once our server has gone: its display number may by then
        belong to another program's server."""
        if self.proc.poll() is not None:
            raise AssertionError(f"Xvfb on {self.display} exited with {self.proc.returncode}: {self.log()}")

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("latin-1")[-2000:]

    def stop(self):
        """Ends the server and waits until it is gone, so its display number
        is free again before anyone can be handed it."""
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def read_line(pipe, timeout):
    """One line from a pipe, or what came before its end or the timeout."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([pipe], [], [], max(0.0, deadline - time.monotonic()))
        chunk = pipe.read1(64) if ready else b""
        if not chunk:
            break
        line += chunk
    return line.decode("latin-1")


class Device:
    """A pseudo-terminal whose slave, reached through a symlink, is the
    serial port; the test reads and writes the master as the device."""

    def __init__(self, folder):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        fl = fcntl.fcntl(self.master, fcntl.F_GETFL)
        fcntl.fcntl(self.master, fcntl.F_SETFL, fl | os.O_NONBLOCK)
        self.slave_path = os.ttyname(self.slave)
        self.path = os.path.join(folder, "port")
        os.symlink(self.slave_path, self.path)
        # Keep our slave descriptor open so the pair survives the program's
        # close; the program opens its own.
        self.received = b""

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        view = memoryview(data)
        while view:
            try:
                n = os.write(self.master, view)
                view = view[n:]
            except BlockingIOError:
                time.sleep(0.005)

    def pump(self, timeout=0.05):
        r, _, _ = select.select([self.master], [], [], timeout)
        if r:
            try:
                self.received += os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                pass

    def expect(self, pattern, timeout=PATIENCE):
        """Waits until the bytes received so far match pattern (bytes regex);
        returns the match and drops what it consumed."""
        rx = re.compile(pattern, re.S)
        deadline = time.monotonic() + timeout
        while True:
            m = rx.search(self.received)
            if m:
                self.received = self.received[m.end():]
                return m
            if time.monotonic() > deadline:
                raise AssertionError(f"device did not receive {pattern!r}; got {self.received!r}")
            self.pump()

    def drain(self, quiet=0.3):
        end = time.monotonic() + quiet
        while time.monotonic() < end:
            self.pump(0.02)
        data, self.received = self.received, b""
        return data

    def unplug(self):
        if os.path.lexists(self.path):
            os.unlink(self.path)

    def close(self):
        self.unplug()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class DeviceReader(threading.Thread):
    """Plays a board on the device's master in a thread of its own: every
    chunk that arrives is handed to on_data(data, now)."""

    def __init__(self, device):
        super().__init__(daemon=True)
        self.device = device
        self.running = True

    def run(self):
        while self.running:
            r, _, _ = select.select([self.device.master], [], [], 0.05)
            if not r:
                continue
            try:
                data = os.read(self.device.master, 65536)
            except (BlockingIOError, OSError):
                continue
            self.on_data(data, time.monotonic())

    def on_data(self, data, now):
        raise NotImplementedError

    def stop(self):
        self.running = False
        self.join(timeout=2)


def settings_text(port="", baud=0, font="Monospace", size=12, colour=7, dim=0, volume=50, palette=None):
    palette = palette or [0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                          0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF]
    lines = ["v4b", port, str(baud), font, str(size), str(colour), str(dim), str(volume)]
    lines += ["0x%06X" % v for v in palette]
    return "\n".join(lines) + "\n"


class Kestrix:
    """The program under test with its own configuration folder, started
    with `argv` (the built program by default). Unless told not to wait, it
    returns once the main window shows and its tick runs."""

    MAIN_WINDOW = r"^Kestrix64( |$)|^/"

    def __init__(self, x, config_dir, extra_env=None, argv=None, wait=True):
        self.x = x
        self.config_dir = config_dir
        env = dict(os.environ)
        env.update({"DISPLAY": x.display, "XDG_CONFIG_HOME": config_dir, "QT_QPA_PLATFORM": "xcb",
                    "ALSA_CONFIG_PATH": env.get("KESTRIX_TEST_ALSA", "/nonexistent-alsa.conf")})
        env.pop("QT_QPA_PLATFORMTHEME", None)
        if extra_env:
            env.update(extra_env)
        self.env = env
        self.stdout_path = os.path.join(config_dir, "stdout.txt")
        self.out = open(self.stdout_path, "wb")
        self.proc = subprocess.Popen(argv or program(), env=env, stdout=self.out, stderr=subprocess.STDOUT)
        if wait:
            self.wait_ready()

    def wait_ready(self):
        """Waits for the main window, focuses it and waits for the tick; a
        program that does not get there is ended."""
        try:
            try:
                self.wid = wait_for(self._main_window, timeout=2 * PATIENCE, what="main window")
            except AssertionError as e:
                windows = self.xdo("search", "--name", ".", check=False).split()
                names = [self.xdo("getwindowname", w, check=False) for w in windows]
                raise AssertionError(f"{e}; windows {names}; output {self.stdout()!r}") from None
            self.focus()
            # The timers start at the first activation; wait until the tick runs.
            wait_for(lambda: self.name() != "Kestrix64", what="main tick")
        except BaseException:
            self.kill()
            raise

    def _main_window(self):
        """This process's main window (another instance may share the
        display)."""
        if not self.alive():
            raise AssertionError(f"Kestrix64 exited with {self.proc.returncode}: {self.stdout()!r}")
        ids = self.xdo("search", "--onlyvisible", "--pid", str(self.proc.pid), check=False).split()
        named = [w for w in ids if re.match(self.MAIN_WINDOW, self.xdo("getwindowname", w, check=False))]
        return named[0] if named else None

    def _find(self, pattern):
        r = self.xdo("search", "--onlyvisible", "--name", pattern, check=False)
        ids = r.split()
        return ids[0] if ids else None

    def x_client(self, argv, **kwargs):
        """Runs an X client on our own display (never on a server that took
        the number after ours went)."""
        self.x.check()
        return subprocess.run(argv, env=self.env, **kwargs)

    def xdo(self, *args, check=True):
        p = self.x_client(["xdotool", *args], capture_output=True, text=True)
        if check and p.returncode != 0:
            raise AssertionError(f"xdotool {args} failed: {p.stderr}")
        return p.stdout.strip()

    def name(self):
        return self.xdo("getwindowname", self.wid, check=False)

    def focus(self, wid=None):
        """Gives a window (the main one by default) the keyboard focus, as a
        window manager would; returns once the server has moved it there.
        Keys sent afterwards reach the window after its focus event."""
        wid = wid or self.wid
        self.xdo("windowfocus", "--sync", wid)

    def geometry(self):
        out = self.xdo("getwindowgeometry", "--shell", self.wid)
        values = dict(line.split("=") for line in out.splitlines())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def key(self, *keys):
        self.xdo("key", "--clearmodifiers", *keys)

    def keydown(self, k):
        self.xdo("keydown", k)

    def keyup(self, k):
        self.xdo("keyup", k)

    def chord(self, modifier, key):
        """Holds the modifier while the key goes down and up, as a person
        does (xdotool's key releases the modifier first)."""
        self.xdo("keydown", modifier)
        self.xdo("key", key)
        self.xdo("keyup", modifier)

    def type(self, text):
        self.xdo("type", "--delay", "20", text)

    def click(self, x, y, button=1, wid=None):
        """Clicks at pixel (x, y) of a window (the main one by default)."""
        self.xdo("mousemove", "--sync", "--window", wid or self.wid, str(x), str(y))
        self.xdo("click", str(button))

    def screenshot(self):
        raw = self.x_client(["xwd", "-silent", "-id", str(self.wid)], capture_output=True, check=True).stdout
        return Screenshot.of_xwd(raw)

    def clipboard_set(self, text):
        # xclip stays behind as the clipboard's owner until another takes it
        # or the server goes.
        self.x_client(["xclip", "-selection", "clipboard", "-i"], input=text.encode("latin-1"),
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def clipboard_get(self):
        return self.x_client(["xclip", "-selection", "clipboard", "-o"], capture_output=True).stdout.decode("latin-1")

    def dialog(self, title, timeout=PATIENCE):
        """Waits for the window of this title and gives it the keyboard
        focus, as a person looking at it would; returns its id."""
        wid = wait_for(lambda: self._find("^" + re.escape(title) + "$"), timeout=timeout, what=f"dialog {title!r}")
        self.focus(wid)
        return wid

    def alive(self):
        return self.proc.poll() is None

    def dismiss_boxes(self, title="Kestrix - Error", quiet=0.7):
        """Presses OK on every box with this title until none has shown for
        `quiet` seconds; returns how many were dismissed."""
        count = 0
        while True:
            end = time.monotonic() + quiet
            box = None
            while box is None and time.monotonic() < end:
                box = self._find("^" + re.escape(title) + "$")
                if box is None:
                    time.sleep(0.05)
            if box is None:
                return count
            self.focus(box)
            self.key("Return")
            self.wait_closed(box, "box closed")
            count += 1

    def wait_closed(self, wid, what="window closed"):
        wait_for(lambda: wid not in visible_windows(self), what=what)

    def stdout(self):
        self.out.flush()
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def quit(self, timeout=PATIENCE):
        """Closes the window as a person would (the exit path saves settings)."""
        if self.alive():
            request_close(self)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("Kestrix64 did not exit")
        self.out.close()
        return self.proc.returncode

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()
        self.out.close()


class Screenshot:
    """A window's pixels from xwd (ZPixmap, 32 bits per pixel)."""

    def __init__(self, width, height, data, bpl, byte_order):
        self.width, self.height, self.data, self.bpl = width, height, data, bpl
        self.byte_order = byte_order

    @staticmethod
    def of_xwd(raw):
        header = struct.unpack(">25I", raw[:100])
        header_size, width, height = header[0], header[4], header[5]
        byte_order, bpp, bpl, ncolors = header[7], header[11], header[12], header[19]
        if bpp != 32:
            raise AssertionError(f"unexpected xwd depth {bpp}")
        offset = header_size + ncolors * 12
        return Screenshot(width, height, raw[offset:offset + bpl * height], bpl, byte_order)

    def pixel(self, x, y):
        """The pixel as 0xRRGGBB."""
        i = y * self.bpl + x * 4
        b0, b1, b2, b3 = self.data[i:i + 4]
        if self.byte_order == 0:  # LSBFirst: B G R x
            return (b2 << 16) | (b1 << 8) | b0
        return (b1 << 16) | (b2 << 8) | b3

    def count(self, colour, x0=0, y0=0, x1=None, y1=None):
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if self.pixel(x, y) == colour)


class DemoBoard:
    """tools/demo-device publishing its port as a link in a folder of its
    own; the link exists once the board has printed its path."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kestrix-demo-")
        self.link = os.path.join(self.folder, "demo")
        self.proc = subprocess.Popen(program(DEMO, self.link), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        first = self.proc.stdout.readline().decode().strip()
        if first != self.link:
            self.close()
            raise AssertionError(f"demo board did not start: {first!r}")

    def quit(self):
        """SIGTERM, as a person ending the board; returns its exit code."""
        if self.proc.poll() is None:
            self.proc.terminate()
        return self.proc.wait(timeout=PATIENCE)

    def close(self):
        self.quit()
        self.proc.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _python_with_dbus():
    for python in (shutil.which("python3") or "", "/usr/bin/python3"):
        if python and subprocess.run([python, "-c", "import dbus"], capture_output=True).returncode == 0:
            return python
    return None


class A11yBus:
    """A private D-Bus session bus on which Qt's accessibility bridge
    (AT-SPI) shows the program's widgets, so a test can read texts that are
    only drawn, such as a message box's. Pass .env to the program
    (Session(extra_env=bus.env)). Without dbus-daemon, at-spi2-core or a
    Python with the dbus module, .available is False and .env is empty."""

    SERVICE = "/usr/share/dbus-1/services/org.a11y.Bus.service"
    DUMP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_dump.py")

    def __init__(self):
        self.proc = None
        self.env = {}
        self.python = _python_with_dbus()
        if not (self.python and shutil.which("dbus-daemon") and os.path.exists(self.SERVICE)):
            return
        # A runtime folder of its own: the accessibility bus launcher puts its
        # socket there (else in ~/.cache/at-spi, shared by every bus).
        self.runtime = tempfile.mkdtemp(prefix="kestrix-a11y-")
        os.chmod(self.runtime, 0o700)
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime))
        address = self.proc.stdout.readline().strip()
        self.env = {"DBUS_SESSION_BUS_ADDRESS": address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "XDG_RUNTIME_DIR": self.runtime}

    @property
    def available(self):
        return self.proc is not None

    def tree(self):
        """[(depth, role, name)] of every accessible object on the bus."""
        p = subprocess.run([self.python, self.DUMP], env=dict(os.environ, **self.env), capture_output=True,
                           text=True, timeout=PATIENCE)
        if p.returncode != 0:
            raise AssertionError(f"accessibility tree unreadable: {p.stderr[-500:]}")
        import json
        return [tuple(json.loads(line)) for line in p.stdout.splitlines() if line.strip()]

    def texts_of(self, title):
        """The names (texts) of everything inside the window named title;
        empty while no such window is in the tree."""
        rows = self.tree()
        for i, (depth, _, name) in enumerate(rows):
            if name == title and depth <= 2:
                inside = []
                for d, _, n in rows[i + 1:]:
                    if d <= depth:
                        break
                    inside.append(n)
                return inside
        return []

    def close(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(timeout=PATIENCE)
            self.proc.stdout.close()
            self.proc = None
            shutil.rmtree(self.runtime, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Session:
    """Xvfb, a device and the program, torn down in the right order. With
    start=False the test starts its programs itself (start_program)."""

    def __init__(self, settings=None, device=True, extra_env=None, start=True):
        self.tmp = tempfile.mkdtemp(prefix="kestrix-e2e-")
        os.chmod(self.tmp, 0o755)  # a program run as another user may reach the port; only its own mode decides
        self.config = os.path.join(self.tmp, "config")
        os.makedirs(self.config)
        self.x = self.device = self.app = None
        self.apps = []
        try:
            self.x = XServer()
            self.device = Device(self.tmp) if device else None
            if start:
                if settings is None and self.device:
                    settings = settings_text(port=self.device.path, baud=115200)
                self.app = self.start_program(settings=settings, extra_env=extra_env)
        except BaseException:
            self.close()
            raise

    def start_program(self, argv=None, settings=None, extra_env=None, wait=True):
        """Starts the program (argv, else the built one) on this session's
        display, with `settings` as its settings file when given."""
        if settings is not None:
            with open(os.path.join(self.config, "Kestrix64.cfg"), "w") as f:
                f.write(settings)
        app = Kestrix(self.x, self.config, extra_env, argv=argv, wait=False)
        self.apps.append(app)
        if wait:
            app.wait_ready()
        return app

    def connect(self):
        connect(self.app, self.device)

    def close(self):
        try:
            for app in self.apps:
                app.kill()
        finally:
            if self.device:
                self.device.close()
            if self.x:
                self.x.stop()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def connect(app, device):
    """Ctrl+Space: reconnects to the remembered port without the dialog."""
    app.chord("ctrl", "space")
    wait_for(lambda: app.name().startswith(device.path), what="connected caption")


def request_close(app):
    """Asks the window to close the way a window manager does when its close
    button is clicked (WM_DELETE_WINDOW). xdotool's windowclose destroys the
    X window instead, which a toolkit does not take as a request to quit."""
    import ctypes
    import ctypes.util

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    app.x.check()
    dpy = x11.XOpenDisplay(app.x.display.encode())
    if not dpy:
        raise AssertionError("cannot open the X display")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(app.wid)
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(dpy, int(app.wid), 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def own_clipboard(app, text):
    """Puts text on the clipboard and waits until it can be read back, so a
    paste that follows cannot see the clipboard before xclip owns it."""
    app.clipboard_set(text)
    wait_for(lambda: app.clipboard_get() == text, what="clipboard owned")


# Left edge and width of status strip labels in the window: their design
# place, moved 2 pixels right.
STATUS_LABELS = {"online": (312, 65), "logging": (384, 65), "paste": (456, 65)}
LIME, YELLOW, AQUA = 0x00FF00, 0xFFFF00, 0x00FFFF


def status_label_count(app, label, *colours, cell_h=22):
    """Pixels of these colours in one label of the status strip; none while
    the label is hidden."""
    left, width = STATUS_LABELS[label]
    shot = app.screenshot()
    _, _, _, h = app.geometry()
    top = h - 24 * cell_h - 8
    return sum(shot.count(c, left, 0, left + width, top) for c in colours)


def pasting(app):
    """The paste label shows while a paste runs."""
    return status_label_count(app, "paste", AQUA, LIME) > 0


def logging(app):
    """The yellow "logging" label shows while logging."""
    return status_label_count(app, "logging", YELLOW) > 0


def screenshot_when(app, condition, what, **kwargs):
    """Waits for a picture of the window for which condition holds (the
    window repaints after the program takes in what changed it); returns
    that picture."""
    def shot():
        picture = app.screenshot()
        return picture if condition(picture) else None
    return wait_for(shot, what=what, **kwargs)


def visible_windows(app):
    return set(app.xdo("search", "--onlyvisible", "--name", "", check=False).split())


def choose_from_menu(app, entry, subentry=None):
    """Opens the popup menu with Alt+M and chooses its entry `entry` visible
    entries down (1: CONNECT or DISCONNECT) and, for a submenu, the submenu's
    entry `subentry` (1: its first), with the keys a person would use."""
    before = visible_windows(app)
    app.chord("alt", "m")
    # The popup is a new window named after the application.
    wait_for(lambda: any(app.xdo("getwindowname", w, check=False) == "Kestrix64"
                         for w in visible_windows(app) - before), what="popup menu")
    keys = ["Down"] * entry
    if subentry:
        keys += ["Right"] + ["Down"] * (subentry - 1)
    for k in keys + ["Return"]:
        app.key(k)


def screen_panel_origin(app, cell_h=22):
    """Window-relative top-left pixel of the screen panel."""
    _, _, _, h = app.geometry()
    return 2, h - 24 * cell_h - 2


def selection_view_shown(app, cell_w=10, cell_h=22):
    """The view lays a silver text box over the screen: most of the panel
    turns silver, which the terminal's own background never is."""
    x0, y0 = screen_panel_origin(app, cell_h)
    shot = app.screenshot()
    samples = [shot.pixel(x, y) for x in range(x0 + 5, x0 + 80 * cell_w, 23) for y in range(y0 + 5, y0 + 24 * cell_h, 19)]
    return samples.count(0xC0C0C0) > len(samples) // 2


def selection_view_text(app, close_key="Escape"):
    """The screen's text read as a person would: "select/copy text", Ctrl+A,
    Ctrl+C, the clipboard; then close_key (None leaves the view open)."""
    sentinel = "nothing copied yet"
    own_clipboard(app, sentinel)
    choose_from_menu(app, 3)
    wait_for(lambda: selection_view_shown(app), what="selection view")
    app.chord("ctrl", "a")
    app.chord("ctrl", "c")
    text = wait_for(lambda: (lambda t: t if t != sentinel else None)(app.clipboard_get()), what="copied text")
    if close_key:
        app.key(close_key)
        wait_for(lambda: not selection_view_shown(app), what="selection view closed")
    return text


def run_tests(namespace):
    """Runs every function named test_* in the module; prints the closing
    line 'N passed, N failed' and exits non-zero on any failure."""
    import sys
    import traceback
    passed = failed = 0
    names = sorted(n for n in namespace if n.startswith("test_") and callable(namespace[n]))
    only = sys.argv[1:]
    for name in names:
        if only and name not in only:
            continue
        start = time.monotonic()
        try:
            namespace[name]()
            passed += 1
            print(f"PASS {name} ({time.monotonic() - start:.1f}s)", flush=True)
        except Exception:
            failed += 1
            print(f"FAIL {name} ({time.monotonic() - start:.1f}s)", flush=True)
            traceback.print_exc()
    print(f"{passed} passed, {failed} failed", flush=True)
    sys.exit(1 if failed or not passed else 0)
