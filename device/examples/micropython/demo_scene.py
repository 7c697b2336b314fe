# demo_scene.py - the demo picture of device/examples/demo_scene.h with the
# MicroPython module: the same calls in the same order, so the same bytes.
import kestrix64 as k64

WAVE = (0, 20, 38, 56, 71, 83, 92, 98, 100, 98, 92, 83, 71, 56, 38, 20,
        0, -20, -38, -56, -71, -83, -92, -98, -100, -98, -92, -83, -71, -56, -38, -20)


def tdiv(a, b):
    """Division truncating toward zero, as in C."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def clean(term):
    for call in (term.scroll_region_reset, term.reset_attributes, term.erase_screen, term.home, term.clear_all):
        r = call()
        if r != k64.OK:
            return r
    return k64.OK


def texts(term):
    steps = [
        lambda: term.attributes(k64.STYLE_BOLD, k64.YELLOW, k64.BLUE),
        lambda: term.text_at(1, 2, " Kestrix64 device library "),
        lambda: term.attributes(0, k64.CYAN, k64.COLOUR_DEFAULT),
        lambda: term.text_at(2, 2, "shapes, fills and a strip chart"),
        lambda: term.attributes(k64.STYLE_UNDERLINE, k64.GREEN, k64.COLOUR_DEFAULT),
        lambda: term.text_at(16, 2, "chart"),
        term.reset_attributes,
    ]
    return run(steps)


def shapes(term):
    frame = [(10, 60), (630, 60), (630, 250), (10, 250), (10, 60)]
    triangle = [(420, 230), (480, 90), (540, 230), (420, 230)]
    steps = [
        lambda: term.ink(k64.rgb(0, 255, 0), 1), lambda: term.polyline(frame),
        lambda: term.ink(k64.rgb(255, 0, 0), 3), lambda: term.circle(90, 150, 60),
        lambda: term.ink(k64.rgb(255, 255, 0), 2), lambda: term.ellipse(250, 150, 80, 40),
        lambda: term.ink(k64.rgb(0, 128, 255), 1), lambda: term.fill_rect(350, 90, 400, 230),
        lambda: term.ink(k64.rgb(255, 0, 255), 1), lambda: term.polyline(triangle),
        lambda: term.fill(480, 200),
        lambda: term.ink(k64.rgb(255, 255, 255), 1),
    ]
    steps += [(lambda x=x: term.plot(560 + x, 150 - tdiv(WAVE[x % 32] * 60, 100))) for x in range(64)]
    steps += [
        lambda: term.ink(k64.rgb(255, 128, 0), 4), lambda: term.arc(20, 70, 160, 230, 200, 340),
        # A request for black draws the nearest drawable colour.
        lambda: term.ink(0x000000, 2), lambda: term.line(20, 240, 620, 240),
    ]
    return run(steps)


def chart():
    return k64.Chart(20, 270, 620, 370, -100, 100, 6, k64.rgb(0, 255, 255))


def chart_value(n):
    return tdiv(WAVE[(n * 3) % 32] * (40 + (n % 7) * 10), 100)


def run(steps):
    for step in steps:
        r = step()
        if r != k64.OK:
            return r
    return k64.OK


def scene(term, pushes):
    c = chart()
    steps = [lambda: clean(term), lambda: texts(term), lambda: shapes(term)]
    steps += [(lambda n=n: c.push(term, chart_value(n))) for n in range(pushes)]
    steps.append(lambda: term.cursor(18, 1))
    return run(steps)
