"""The serial link as a person meets it: connecting through the popup menu
and the connect dialog, reading the device's text back through the
selection view, disconnecting, and the faults: an unplugged adapter, a
device that hangs up while keys wait to be sent, a port that is not a
terminal and one that does not exist. After each fault the program must
still be alive and answer the device again."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import (OFFLINE, A11yBus, Device, Session, choose_from_menu, run_tests,  # noqa: E402
                         selection_view_text, settings_text, wait_for)

ERROR_BOX = "Kestrix - Error"


def type_port_in_dialog(app, a11y, path):
    """In the open connect dialog: tick "edit", type the path, press OK.
    The machine's own ports are listed too; the typed path is checked before
    OK so that a missed click can never open one of them."""
    dialog = app.dialog("Connect . . .")
    app.click(13 + 20, 74 + 15, wid=dialog)  # "edit"
    app.click(13 + 90, 34 + 14, wid=dialog)  # the port's edit field
    app.chord("ctrl", "a")
    app.type(path)
    if a11y.available:
        wait_for(lambda: path in a11y.texts_of("Connect . . ."), what="typed port in the dialog")
    app.click(251 + 42, 74 + 15, wid=dialog)  # OK
    wait_for(lambda: app._find(r"^Connect \. \. \.$") is None, what="dialog closed")


def connect_via_menu(s, a11y, path):
    s.app.focus()
    choose_from_menu(s.app, 1)  # CONNECT
    type_port_in_dialog(s.app, a11y, path)


def connected_caption(app, path, baud=115200):
    return wait_for(lambda: app.name().startswith(f"{path}:{baud}   Kestrix64 ") and app.name(),
                    what="connected caption")


def offline(app):
    wait_for(lambda: app.name() == OFFLINE, what="offline caption")


def answers_cursor_report(device):
    device.drain(0.1)
    device.send(b"\x1b[3;7H\x1b[6n")
    device.expect(rb"\x1b\[3;7R")


def box_lines(s, a11y):
    """Waits for the error box; returns its text lines (empty list when the
    accessibility bus is missing and the text cannot be read)."""
    s.app.dialog(ERROR_BOX)
    if not a11y.available:
        print("note: no AT-SPI bus; the box's text is not read", flush=True)
        return []
    texts = wait_for(lambda: [t for t in a11y.texts_of(ERROR_BOX) if "\n" in t], what="box text")
    return texts[0].split("\n")


def assert_box(lines, *expected):
    """Each expected line appears framed by six blanks, as the box shows it."""
    for text in expected:
        framed = "      " + text + "      "
        assert not lines or framed in lines, (framed, lines)


def test_connect_through_menu_and_dialog_then_disconnect():
    with A11yBus() as a11y, Session(extra_env=a11y.env) as s:
        dev = s.device
        connect_via_menu(s, a11y, dev.path)
        caption = connected_caption(s.app, dev.path)
        assert caption == dev.path + ":115200   " + OFFLINE, caption
        dev.send(b"\x1b[2J\x1b[1;1HHello from the device\r\n  second line\r\n")
        answers_cursor_report(dev)
        lines = selection_view_text(s.app).split("\n")
        assert lines[0] == "Hello from the device", lines[:3]
        assert lines[1] == "  second line", lines[:3]
        assert len(lines) == 24, len(lines)
        # Keys go to the device while connected.
        s.app.type("hi")
        dev.expect(rb"hi")
        choose_from_menu(s.app, 1)  # DISCONNECT
        offline(s.app)
        dev.drain(0.1)
        s.app.type("z")
        assert dev.drain(0.4) == b""
        assert s.app.alive()


def test_unplugged_device_closes_the_link_with_a_box():
    with A11yBus() as a11y, Session(extra_env=a11y.env) as s:
        dev = s.device
        s.connect()
        answers_cursor_report(dev)
        dev.unplug()
        lines = box_lines(s, a11y)
        assert_box(lines, "Serial device symlink missing:", dev.path, "been unplugged.")
        assert s.app.dismiss_boxes() == 1
        offline(s.app)
        # Plugged in again: the keyboard toggle reconnects to the remembered port.
        os.symlink(dev.slave_path, dev.path)
        s.app.focus()
        s.connect()
        answers_cursor_report(dev)


def test_device_hanging_up_fails_the_write_and_closes_the_link():
    with A11yBus() as a11y, Session(extra_env=a11y.env) as s:
        old = s.device
        s.connect()
        answers_cursor_report(old)
        # The path stays valid (it now leads to a fresh device) while the
        # open descriptor's far end hangs up, so only the write can tell.
        fresh_dir = os.path.join(s.tmp, "fresh")
        os.makedirs(fresh_dir)
        fresh = Device(fresh_dir)
        swap = old.path + ".new"
        os.symlink(fresh.slave_path, swap)
        os.replace(swap, old.path)
        for fd in (old.master, old.slave):
            os.close(fd)
        s.device = fresh
        s.app.type("abc")
        lines = box_lines(s, a11y)
        assert_box(lines, "Communications Error", "Error writing data to serial port:", old.path,
                   "Connection has been Closed")
        assert s.app.dismiss_boxes() == 1
        offline(s.app)
        # Reconnecting reaches the fresh device behind the same path.
        fresh.path = old.path
        s.app.focus()
        s.connect()
        answers_cursor_report(fresh)
        fresh.path = os.path.join(fresh_dir, "port")


def test_not_a_terminal_then_missing_path_then_a_good_port():
    with A11yBus() as a11y:
        settings = settings_text(port="/dev/null", baud=115200)
        with Session(settings=settings, extra_env=a11y.env) as s:
            s.app.chord("ctrl", "space")
            lines = box_lines(s, a11y)
            assert lines == [] or any("Failed to flush serial port:" in l or "Failed to configure serial port:" in l
                                      for l in lines), lines
            assert_box(lines, "/dev/null")
            s.app.dismiss_boxes()
            assert s.app.name() == OFFLINE
            # The failed open forgot the remembered port: the toggle now asks.
            s.app.focus()
            s.app.chord("ctrl", "space")
            missing = os.path.join(s.tmp, "no-such-port")
            type_port_in_dialog(s.app, a11y, missing)
            lines = box_lines(s, a11y)
            assert_box(lines, "Communications Error", "Failed to open serial port:", missing)
            s.app.dismiss_boxes()
            assert s.app.name() == OFFLINE and s.app.alive()
            # Still answering: a good port connects and replies; with no port
            # remembered the dialog offers the default speed.
            connect_via_menu(s, a11y, s.device.path)
            connected_caption(s.app, s.device.path, baud=38400)
            answers_cursor_report(s.device)


if __name__ == "__main__":
    run_tests(globals())
