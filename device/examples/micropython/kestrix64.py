# kestrix64.py - the device library (device/kestrix64.h) for MicroPython:
# the same calls under the same names without the k64_ prefix, the same
# bytes on the wire, the same refusals (results are the same K64 codes).
#
#   from machine import UART
#   import kestrix64
#   uart = UART(0, 115200)
#   term = kestrix64.Terminal(uart.write)
#   term.ink(kestrix64.rgb(0, 255, 0), 1)
#   term.line(10, 20, 300, 200)
#
# Each command is built whole and handed to write() in one call. Colours
# are 0xRRGGBB; a request for black ink draws 0x010101 (black is the
# transparent colour of the graphics layer); ink_erase() rubs out on purpose.
# Plain Python: it runs under CPython too, where the tests compare its bytes
# with the C header's.

MAX_COMMAND = 250
OK = 0
ERR_TOO_LONG = -1
ERR_ARGUMENT = -2
ERR_NO_WRITER = -3
BLACK_DRAWN = 0x010101

COLOUR_DEFAULT = -1
BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8)
STYLE_BOLD, STYLE_DIM, STYLE_UNDERLINE, STYLE_REVERSE = 1, 2, 4, 8

SIZE_IDLE, SIZE_PENDING, SIZE_ANSWER, SIZE_TIMEOUT = 0, 1, 2, 3

_OFF, _WIDTH, _BLANK, _HEIGHT = 0, 1, 2, 3


def rgb(r, g, b):
    return ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF)


def drawable(colour):
    colour &= 0xFFFFFF
    return BLACK_DRAWN if colour == 0 else colour


def _plausible(w, h):
    return w % 80 == 0 and h % 24 == 0 and 640 <= w <= 5120 and 192 <= h <= 3072


class Terminal:
    def __init__(self, write):
        self.write = write
        self.cell_w, self.cell_h = 10, 22
        self.width = self.height = 0
        self.ink_colour, self.pen, self.ink_known = 0, 0, False
        self.keys = b""
        self._state = _OFF
        self._held = b""
        self._start = self._timeout = 0

    # ---------------------------------------------------------- sending
    def _send(self, data):
        if self.write is None:
            return ERR_NO_WRITER
        if len(data) > MAX_COMMAND:
            return ERR_TOO_LONG
        self.write(data)
        return OK

    def set_cell_size(self, cell_w, cell_h):
        if cell_w < 1 or cell_h < 1:
            return ERR_ARGUMENT
        self.cell_w, self.cell_h = cell_w, cell_h
        return OK

    def cell_x(self, column):
        return (column - 1) * self.cell_w

    def cell_y(self, row):
        return (row - 1) * self.cell_h

    def layer_width(self):
        return 80 * self.cell_w

    def layer_height(self):
        return 24 * self.cell_h

    # ---------------------------------------------------------- graphics
    def command(self, keyword, *params):
        text = "\x10" + keyword + "".join(" %d" % p for p in params) + "\r"
        return self._send(text.encode())

    def clear(self, x1, y1, x2, y2):
        return self.command("C", x1, y1, x2, y2)

    def clear_all(self):
        return self.clear(0, 0, 32767, 32767)

    def _ink_exact(self, colour, width):
        r = self.command("I", (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, width)
        if r == OK:
            self.ink_colour, self.pen, self.ink_known = colour & 0xFFFFFF, width, True
        return r

    def ink(self, colour, width):
        if width < 1:
            return ERR_ARGUMENT
        return self._ink_exact(drawable(colour), width)

    def ink_erase(self, width):
        if width < 1:
            return ERR_ARGUMENT
        return self._ink_exact(0, width)

    def line(self, x1, y1, x2, y2):
        return self.command("L", x1, y1, x2, y2)

    def moveto(self, x, y):
        return self.command("M", x, y)

    def drawto(self, x, y):
        return self.command("D", x, y)

    def plot(self, x, y):
        return self.command("P", x, y)

    def fill(self, x, y):
        return self.command("F", x, y)

    def scroll(self, x1, y1, x2, y2, dx, dy):
        return self.command("S", x1, y1, x2, y2, dx, dy)

    def arc(self, x1, y1, x2, y2, bearing1, bearing2):
        return self.command("A", x1, y1, x2, y2, bearing1, bearing2)

    def ellipse(self, cx, cy, rx, ry):
        if rx < 0 or ry < 0:
            return ERR_ARGUMENT
        return self.arc(cx - rx, cy - ry, cx + rx, cy + ry, 0, 0)

    def circle(self, cx, cy, r):
        return self.ellipse(cx, cy, r, r)

    def polyline(self, points):
        """points: a sequence of (x, y)."""
        if len(points) < 2:
            return ERR_ARGUMENT
        r = self.moveto(*points[0])
        for x, y in points[1:]:
            if r != OK:
                break
            r = self.drawto(x, y)
        return r

    def fill_rect(self, x1, y1, x2, y2):
        if not self.ink_known:
            return ERR_ARGUMENT
        x1, x2 = min(x1, x2), max(x1, x2)
        y1, y2 = min(y1, y2), max(y1, y2)
        pen = self.pen
        r = self.clear(x1, y1, x2, y2)
        if r != OK or self.ink_colour == 0:
            return r
        if pen != 1:
            r = self._ink_exact(self.ink_colour, 1)
        steps = [(self.moveto, x1, y1), (self.drawto, x2, y1), (self.drawto, x2, y2), (self.drawto, x1, y2),
                 (self.drawto, x1, y1)]
        if x2 - x1 >= 2 and y2 - y1 >= 2:
            steps.append((self.fill, x1 + 1, y1 + 1))
        for call, x, y in steps:
            if r != OK:
                return r
            r = call(x, y)
        if r == OK and pen != 1:
            r = self._ink_exact(self.ink_colour, pen)
        return r

    # ---------------------------------------------------------- text
    def text(self, text):
        return self._send(text.encode())

    def cursor(self, row, column):
        if row < 1 or column < 1:
            return ERR_ARGUMENT
        return self.text("\x1b[%d;%dH" % (row, column))

    def text_at(self, row, column, text):
        if row < 1 or column < 1:
            return ERR_ARGUMENT
        return self.text("\x1b[%d;%dH" % (row, column) + text)

    def _csi(self, parameters, final):
        return self.text("\x1b[" + parameters + final)

    def erase_screen(self):
        return self._csi("2", "J")

    def erase_below(self):
        return self._csi("", "J")

    def erase_line(self):
        return self._csi("2", "K")

    def erase_line_end(self):
        return self._csi("", "K")

    def home(self):
        return self._csi("", "H")

    def attributes(self, styles, foreground, background):
        if not (-1 <= foreground <= 7 and -1 <= background <= 7 and 0 <= styles <= 15):
            return ERR_ARGUMENT
        p = "0"
        for bit, code in ((STYLE_BOLD, ";1"), (STYLE_DIM, ";2"), (STYLE_UNDERLINE, ";4"), (STYLE_REVERSE, ";7")):
            if styles & bit:
                p += code
        p += ";%d" % (39 if foreground == COLOUR_DEFAULT else 30 + foreground)
        p += ";%d" % (49 if background == COLOUR_DEFAULT else 40 + background)
        return self._csi(p, "m")

    def colour(self, foreground, background):
        return self.attributes(0, foreground, background)

    def reset_attributes(self):
        return self._csi("0", "m")

    def scroll_region(self, top, bottom):
        if top < 1 or bottom > 24 or top >= bottom:
            return ERR_ARGUMENT
        return self._csi("%d;%d" % (top, bottom), "r")

    def scroll_region_reset(self):
        return self._csi("", "r")

    def save_cursor(self):
        return self.text("\x1b7")

    def restore_cursor(self):
        return self.text("\x1b8")

    def cursor_visible(self, visible):
        return self._csi("?25", "h" if visible else "l")

    # ---------------------------------------------------------- size query
    def size_request(self, now_ms, timeout_ms):
        r = self.command("?")
        if r != OK:
            return r
        self._held, self.keys = b"", b""
        self._start, self._timeout = now_ms, timeout_ms
        self._restart()
        return OK

    def _restart(self):
        self._state, self._digits, self._w, self._h = _WIDTH, 0, 0, 0

    def _step(self, c):
        digit = 0x30 <= c <= 0x39
        number_digit = digit and not (self._digits == 0 and c == 0x30) and self._digits < 5
        if self._state == _WIDTH:
            if number_digit:
                self._w, self._digits = self._w * 10 + c - 0x30, self._digits + 1
                return 0
            if c == 0x2C and self._digits > 0:
                self._state, self._digits = _BLANK, 0
                return 0
            return -1
        if self._state == _BLANK:
            if c != 0x20:
                return -1
            self._state = _HEIGHT
            return 0
        if number_digit:
            self._h, self._digits = self._h * 10 + c - 0x30, self._digits + 1
            return 0
        if c == 0x0D and self._digits > 0 and _plausible(self._w, self._h):
            return 1
        return -1

    def _scan(self, c):
        seq = self._held + bytes([c])
        start, i = 0, 0
        self._restart()
        while i < len(seq):
            r = self._step(seq[i])
            if r < 0:
                self.keys += seq[start:start + 1]
                start += 1
                i = start
                self._restart()
                continue
            i += 1
            if r > 0:
                self.width, self.height = self._w, self._h
                self.cell_w, self.cell_h = self._w // 80, self._h // 24
                self._held, self._state = b"", _OFF
                self.keys += seq[i:]
                return SIZE_ANSWER
        self._held = seq[start:]
        return SIZE_PENDING

    def _expired(self, now_ms):
        return ((now_ms - self._start) & 0xFFFFFFFF) >= self._timeout

    def _give_up(self):
        self.keys += self._held
        self._held, self._state = b"", _OFF

    def size_feed(self, byte, now_ms):
        """One received byte; afterwards self.keys holds the bytes that are
        typed keys, not the answer."""
        self.keys = b""
        if self._state == _OFF:
            self.keys = bytes([byte])
            return SIZE_IDLE
        if self._expired(now_ms):
            self._give_up()
            self.keys += bytes([byte])
            return SIZE_TIMEOUT
        return self._scan(byte)

    def size_poll(self, now_ms):
        self.keys = b""
        if self._state == _OFF:
            return SIZE_IDLE
        if not self._expired(now_ms):
            return SIZE_PENDING
        self._give_up()
        return SIZE_TIMEOUT


class Chart:
    """A strip chart: an area (corners included), a value range (low at the
    bottom), a step in pixels per value and an ink."""

    def __init__(self, x1, y1, x2, y2, low, high, step, colour):
        if x2 <= x1 or y2 <= y1 or x2 - x1 > 0x7FFF or y2 - y1 > 0x7FFF or high <= low or step < 1 \
                or step > x2 - x1:
            raise ValueError("strip chart: empty area, empty range or a step outside the area")
        self.x1, self.y1, self.x2, self.y2 = x1, y1, x2, y2
        self.low, self.high, self.step = low, high, step
        self.colour = drawable(colour)
        self.last_y = None

    def y(self, value):
        if value <= self.low:
            return self.y2
        if value >= self.high:
            return self.y1
        span, offset = self.high - self.low, value - self.low
        # The same rounding as the C header's 32-bit arithmetic.
        while span > 0xFFFF:
            span >>= 1
            offset >>= 1
        return self.y2 - offset * (self.y2 - self.y1) // span

    def push(self, term, value):
        y = self.y(value)
        r = term.scroll(self.x1, self.y1, self.x2, self.y2, -self.step, 0)
        if r == OK and not (term.ink_known and term.ink_colour == self.colour and term.pen == 1):
            r = term._ink_exact(self.colour, 1)
        if r == OK:
            if self.last_y is None:
                r = term.plot(self.x2, y)
            else:
                r = term.line(self.x2 - self.step, self.last_y, self.x2, y)
        if r == OK:
            self.last_y = y
        return r
