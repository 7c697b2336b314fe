"""The scenarios' own X server: a program that connects while the server's
last other client leaves still gets its connection. (Xvfb by default
resets when its last client goes, and the reset closes every connection
still in its handshake: the program then dies with "could not connect to
display".)"""

import os
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import PATIENCE, X_SETUP_REQUEST, XServer, run_tests  # noqa: E402


def x_client(x, *argv):
    """Runs an X client on the server to its end."""
    subprocess.run(argv, env=dict(os.environ, DISPLAY=x.display), capture_output=True, check=True,
                   timeout=PATIENCE)


def test_connection_in_its_handshake_outlives_the_last_client_leaving():
    with XServer() as x, socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(PATIENCE)
        # A program's connection, accepted but not yet set up.
        s.connect(f"\0/tmp/.X11-unix/X{x.number}")
        # The server accepts in order: this client's handshake completes
        # after our connection was accepted. When it leaves, it is the last
        # client set up.
        x_client(x, "xdotool", "getmouselocation")
        # A second one's round trip: the server has seen the first one go.
        x_client(x, "xdotool", "getmouselocation")
        try:
            s.sendall(X_SETUP_REQUEST)
            answer = s.recv(1)
        except (BrokenPipeError, ConnectionResetError):
            answer = b""
        assert answer == b"\x01", f"handshake answered {answer!r} (empty: the connection was closed)"


if __name__ == "__main__":
    run_tests(globals())
