"""The MicroPython module (device/examples/micropython) under CPython: its
demo picture is byte for byte the C host example's, and its size parser and
refusals behave as the header's."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing left in the source tree, which is installed
sys.path.insert(0, os.path.join(HERE, "..", "..", "device", "examples", "micropython"))
import demo_scene  # noqa: E402
import kestrix64 as k64  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from kestrix_e2e import run_tests  # noqa: E402

HOST_DEMO = os.environ["KESTRIX_HOST_DEMO"]
LAUNCHER = os.environ.get("KESTRIX_LAUNCHER", "").split()


def recording():
    writes = []
    return writes, k64.Terminal(writes.append)


def test_demo_picture_is_the_c_library_bytes():
    writes, term = recording()
    assert demo_scene.scene(term, 100) == k64.OK
    c = subprocess.run([*LAUNCHER, HOST_DEMO], capture_output=True, timeout=60, check=True).stdout
    assert b"".join(writes) == c, "the module's bytes differ from the header's"
    assert all(len(w) <= k64.MAX_COMMAND for w in writes)


def test_size_parser_tells_the_answer_from_keys():
    cases = [
        ("answer alone", b"800, 528\r", k64.SIZE_ANSWER, b"", (800, 528)),
        ("a digit key before it", b"8800, 528\r", k64.SIZE_ANSWER, b"8", (800, 528)),
        ("digits and Enter", b"12\r", k64.SIZE_PENDING, b"12\r", (0, 0)),
        ("not whole cells", b"641, 384\r", k64.SIZE_PENDING, b"641, 384\r", (0, 0)),
    ]
    for name, received, result, keys, size in cases:
        _, term = recording()
        term.size_request(1000, 500)
        got_keys, got = b"", None
        for b in received:
            got = term.size_feed(b, 1200)
            got_keys += term.keys
        assert (got, got_keys, (term.width, term.height)) == (result, keys, size), name
    _, term = recording()
    term.size_request(0xFFFFFFF0, 100)  # the tick wraps during the wait
    term.size_feed(ord("6"), 0xFFFFFFF8)
    assert term.size_poll(0x00000053) == k64.SIZE_PENDING
    assert term.size_poll(0x00000054) == k64.SIZE_TIMEOUT and term.keys == b"6"


def test_refusals_write_nothing():
    writes, term = recording()
    assert term.command("Z" * 249) == k64.ERR_TOO_LONG
    assert term.text("x" * 251) == k64.ERR_TOO_LONG
    assert term.ink(0xFFFFFF, 0) == k64.ERR_ARGUMENT
    assert term.fill_rect(0, 0, 9, 9) == k64.ERR_ARGUMENT
    assert writes == []
    assert term.command("Z" * 246, 1) == k64.OK and len(writes[0]) == 250


if __name__ == "__main__":
    run_tests(globals())
