"""Text in and out of the terminal as a person moves it: the select/copy view
and the clipboard, a clipboard paste paced by an echoing device (and by the
demo board, whose PASTE command checks what arrived), and logging through the
save dialog."""

import os
import re
import sys
import threading

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (PATIENCE, DemoBoard, DeviceReader, Session, choose_from_menu, logging, own_clipboard,  # noqa: E402
                         pasting, run_tests, selection_view_shown, selection_view_text, settings_text,
                         wait_for)

# Menu entries, counted from the top of the visible ones.
LOG_ENTRY = 2  # "LOG to file" or "STOP logging"


def paste_conversion(text):
    """What the terminal sends for a pasted text."""
    data = bytes(b & 0x7F for b in text.encode("latin-1"))
    data = data.replace(b"\r\n", b"\r").replace(b"\n", b"\r")
    data = bytes(b for b in data if b >= 0x20 or b in (0x09, 0x0D, 0x1A))
    data = re.sub(rb" +\r", b"\r", data)
    return data.rstrip(b" ")


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def program_text(lines):
    """A numbered program with the untidiness of a real clipboard: trailing
    blanks, CR LF and LF line ends, TABs, a stray control byte, blank tail."""
    out = []
    for n in range(1, lines + 1):
        line = f'{n * 10} PRINT "ROW {n}";TAB({n % 40});{n * 7 % 1000}'
        if n % 7 == 0:
            line += "   "
        if n % 11 == 0:
            line = line.replace(";TAB", "\t;TAB")
        if n % 13 == 0:
            line += "\x02"
        out.append(line + ("\r\n" if n % 3 == 0 else "\n"))
    return "".join(out) + "  \n\n  "


class EchoingDevice(DeviceReader):
    """Plays a board that echoes every byte, a CR as CR LF, so the fast
    paste mode sees each line answered."""

    def __init__(self, device):
        super().__init__(device)
        self.received = bytearray()
        self.lock = threading.Lock()
        self.start()

    def on_data(self, data, now):
        with self.lock:
            self.received += data
        self.device.send(data.replace(b"\r", b"\r\n"))

    def count(self):
        with self.lock:
            return len(self.received)

    def take(self):
        with self.lock:
            data, self.received = bytes(self.received), bytearray()
        return data


def test_selection_view_copies_the_screen_and_keys_send_nothing():
    with Session() as s:
        s.connect()
        dev = s.device
        dev.send(b"Hello world   \r\nSecond\tline\r\n\x1b[5;10HAt row 5\x1b[24;75Hend\x1b[6n")
        dev.expect(rb"\x1b\[24;78R")
        text = selection_view_text(s.app, close_key=None)
        rows = text.split("\n")
        assert len(rows) == 24, rows
        assert rows[0] == "Hello world"
        assert rows[1] == "Second  line"  # the TAB became blanks on the screen
        assert rows[4] == " " * 9 + "At row 5"
        assert rows[23] == " " * 74 + "end"
        assert all(r == "" for i, r in enumerate(rows) if i not in (0, 1, 4, 23))
        # The view takes the keys: nothing reaches the device.
        s.app.type("xyz")
        s.app.key("Up")
        s.app.key("F1")
        assert dev.drain(0.4) == b""
        assert selection_view_shown(s.app)
        s.app.key("Escape")
        wait_for(lambda: not selection_view_shown(s.app), what="view closed")
        assert dev.drain(0.3) == b""  # Escape closed the view, it was not sent
        s.app.type("q")
        dev.expect(rb"^q$")


def test_clipboard_paste_arrives_complete_and_in_order():
    raw = program_text(300)
    expected = paste_conversion(raw)
    assert expected.count(b"\r") == 302 and b"\x02" not in expected and b"\t" in expected
    with Session() as s:
        s.connect()
        echo = EchoingDevice(s.device)
        try:
            own_clipboard(s.app, raw)
            s.app.chord("alt", "p")
            wait_for(lambda: echo.count() >= len(expected), timeout=4 * PATIENCE, interval=0.2, what="whole paste")
            wait_for(lambda: not pasting(s.app), what="paste label gone")
            # The paste is over: keys are sent again, and a key marks the end
            # of whatever the paste sent.
            s.app.type("k")
            wait_for(lambda: echo.count() > len(expected), what="key after the paste")
            received = echo.take()
            assert received == expected + b"k", (len(received), len(expected), received[-40:])
        finally:
            echo.stop()


def test_demo_board_counts_and_checksums_the_pasted_lines():
    raw = program_text(250) + "\n.\n"
    sent = paste_conversion(raw)
    lines = sent.split(b"\r")
    assert lines[-2:] == [b".", b""]
    body = lines[:-2]
    joined = b"\r".join(body)
    want = f"Pasted {len(body)} lines, {len(joined)} bytes, FNV-1a {fnv1a(joined):08X}"
    with DemoBoard() as demo, Session(device=False, settings=settings_text(port=demo.link, baud=115200)) as s:
        s.app.chord("ctrl", "space")
        wait_for(lambda: s.app.name().startswith(demo.link), what="connected to the demo board")
        wait_for(lambda: "demo>" in selection_view_text(s.app), what="demo prompt")
        s.app.type("paste")
        s.app.key("Return")
        wait_for(lambda: "Paste now" in selection_view_text(s.app), what="paste mode")
        own_clipboard(s.app, raw)
        s.app.chord("alt", "p")
        wait_for(lambda: pasting(s.app), what="paste label")
        wait_for(lambda: not pasting(s.app), timeout=4 * PATIENCE, interval=0.3, what="paste finished")
        # Read the answer; Enter closes the view this time.
        text = wait_for(lambda: (lambda t: t if "Pasted" in t else None)(
            selection_view_text(s.app, close_key="Return")), what="PASTE result")
        got = re.search(r"Pasted \d+ lines, \d+ bytes, FNV-1a [0-9A-F]{8}", text)
        assert got and got.group(0) == want, (got and got.group(0), want)


def save_dialogs(app):
    return app.xdo("search", "--onlyvisible", "--name", "^Save File As$", check=False).split()


def log_to_file(app, path, replace=False):
    """"LOG to file", the path typed into the save dialog's file name field;
    with replace, the dialog's question about the existing file is answered
    Yes."""
    choose_from_menu(app, LOG_ENTRY)
    dialog = app.dialog("Save File As")
    app.type(path)
    app.key("Return")
    if replace:
        # The question comes in a box of its own, titled like the dialog.
        question = wait_for(lambda: next(iter(set(save_dialogs(app)) - {dialog}), None),
                            what="question before overwriting")
        app.focus(question)
        app.chord("alt", "y")
    wait_for(lambda: not save_dialogs(app), what="save dialog closed")


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def test_log_holds_the_displayed_text_and_resumes_by_alt_l():
    with Session() as s:
        s.connect()
        dev = s.device
        path = os.path.join(s.tmp, "screen.log")
        with open(path, "wb") as f:
            f.write(b"an older log\r\n")
        log_to_file(s.app, path, replace=True)
        wait_for(lambda: file_bytes(path) == b"", what="the old log replaced by an empty one")
        wait_for(lambda: logging(s.app), what="logging label")
        # Escape sequences, graphics commands, BEL, BS and bytes from 0x80 up
        # reach the screen but not the file.
        dev.send(b"alpha\tbeta\r\n\x1b[1;31mred\x1b[0m\x07 x\x08y\r\n\x10PLOT 1 1\r\xe9z\x7f\r\ntail")
        first = b"alpha\tbeta\r\nred xy\r\nz\r"
        wait_for(lambda: file_bytes(path) == first, what="lines up to the last CR")
        choose_from_menu(s.app, LOG_ENTRY)  # "STOP logging"
        wait_for(lambda: file_bytes(path) == first + b"\ntail", what="the rest at the stop")
        wait_for(lambda: not logging(s.app), what="logging label gone")
        dev.send(b" not logged\r\n")
        dev.send(b"\x1b[6n")
        dev.expect(rb"R")
        s.app.chord("alt", "l")  # resumes, appending
        wait_for(lambda: logging(s.app), what="logging again")
        dev.send(b"\r\nagain\r\n")
        wait_for(lambda: file_bytes(path) == first + b"\ntail\r\nagain\r", what="appended line")
        s.app.chord("alt", "l")
        wait_for(lambda: file_bytes(path) == first + b"\ntail\r\nagain\r\n", what="stopped again")
        dev.send(b"after\r\n\x1b[6n")
        dev.expect(rb"R")
        assert file_bytes(path) == first + b"\ntail\r\nagain\r\n"


if __name__ == "__main__":
    run_tests(globals())
