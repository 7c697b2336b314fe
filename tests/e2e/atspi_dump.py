"""Prints the accessibility tree of the desktop on the AT-SPI bus of the
session bus named by DBUS_SESSION_BUS_ADDRESS, as JSON lines
[depth, role, name]. Run by a Python that has the dbus module (the tests'
own interpreter may not)."""

import json
import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"


def walk(bus, name, path, depth, out):
    obj = bus.get_object(name, path)
    props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
    out.append([depth, str(obj.GetRoleName(dbus_interface=ACCESSIBLE)), str(props.Get(ACCESSIBLE, "Name"))])
    if depth < 12:
        for child_name, child_path in obj.GetChildren(dbus_interface=ACCESSIBLE):
            walk(bus, child_name, child_path, depth + 1, out)


def main():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    bus = dbus.bus.BusConnection(str(address))
    out = []
    walk(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", 0, out)
    for row in out:
        sys.stdout.write(json.dumps(row) + "\n")


if __name__ == "__main__":
    main()
