# main.py - the example firmware's line editor for a MicroPython board
# (HELP, DEMO, PLOT, CLEAR, SIZE, RECV as in examples/qemu-mps2-an385).
# Copy kestrix64.py, demo_scene.py and this file to the board; set UART_ID
# to the port the terminal is connected to. Not run here: keep it in step
# with the C firmware by hand.
import time

from machine import UART

import demo_scene
import kestrix64 as k64

UART_ID = 0
PROMPT = "mp> "

uart = UART(UART_ID, 115200)
term = k64.Terminal(uart.write)
line = bytearray()


def say(text):
    uart.write(text.encode())


def next_byte():
    while True:
        b = uart.read(1)
        if b:
            return b[0]


def plot():
    c = demo_scene.chart()
    term.clear(c.x1, c.y1, c.x2, c.y2)
    for n in range(120):
        c.push(term, demo_scene.chart_value(n))
        time.sleep_ms(25)
    say("\r\nPlotted 120 values.\r\n")


def size():
    term.size_request(time.ticks_ms(), 2000)
    while True:
        b = uart.read(1)
        r = term.size_feed(b[0], time.ticks_ms()) if b else term.size_poll(time.ticks_ms())
        for key in term.keys:
            type_key(key)
        if r in (k64.SIZE_ANSWER, k64.SIZE_TIMEOUT):
            break
    if r == k64.SIZE_TIMEOUT:
        say("\r\nNo size answer from the terminal within 2 s.\r\n")
    else:
        say("\r\nGraphics %d x %d pixels, cells %d x %d\r\n" % (term.width, term.height, term.cell_w, term.cell_h))


def receive():
    """Lines up to a lone "."; FNV-1a of the lines joined with CR."""
    say('Paste now; end with a line holding only "."\r\n')
    lines, h, size_, current = 0, 0x811C9DC5, 0, bytearray()
    while True:
        b = next_byte()
        if b == 0x0A:
            continue
        if b != 0x0D:
            current.append(b)
            continue
        if current == b".":
            break
        for c in (b"\r" if lines else b"") + current:
            h = ((h ^ c) * 0x01000193) & 0xFFFFFFFF
            size_ += 1
        lines += 1
        current = bytearray()
        uart.write(b"\n")
    say("Received %d lines, %d bytes, FNV-1a %08X\r\n" % (lines, size_, h))


def run(command):
    command = command.upper()
    actions = {"HELP": lambda: say("Commands: HELP DEMO PLOT CLEAR SIZE RECV\r\n"),
               "DEMO": lambda: demo_scene.scene(term, 100), "PLOT": plot,
               "CLEAR": lambda: demo_scene.clean(term), "SIZE": size, "RECV": receive}
    if command in actions:
        actions[command]()
    elif command:
        say("Unknown command: %s (type HELP)\r\n" % command)


def type_key(c):
    global line
    if c == 0x0D:
        say("\r\n")
        command, line = line.decode(), bytearray()
        run(command)
        say(PROMPT)
        uart.write(line)
    elif c in (8, 127) and line:
        line = line[:-1]
        say("\b \b")
    elif 32 <= c < 127 and len(line) < 80:
        line.append(c)
        uart.write(bytes([c]))


say("\r\nKestrix64 device library on MicroPython.\r\nType HELP for the commands.\r\n" + PROMPT)
while True:
    type_key(next_byte())
